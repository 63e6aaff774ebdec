// Chain graph: parsing chain strings, creating, connecting and finding modules.
#include <gtest/gtest.h>

#include <cstdio>

#include "tavo/TaVoGraph.h"
#include "TaVoTestSupport.h"

using tavotest::Recorder;
using tavotest::RecorderFactory;
using tavotest::RecordingParent;

namespace {

// S[...] a series, P[...] a parallel, name or name(instance) a module.
std::string describe(const TaVoGraph &g)
{
  // Recursion ends here. The instance name is left out when it equals the module name, so "a" and
  // "a()" both print as a, while "mvavrg(m)" keeps its parentheses.
  if (g.getType() == TaVoGraph::Module) {
    const TaVoModuleSpec &s = g.getSpec();
    return s.instanceName == s.moduleName ? s.moduleName
                                          : s.moduleName + "(" + s.instanceName + ")";
  }
  // The "?[" form can turn up when a refused graph, which has no settled type, is printed in a
  // failure message.
  std::string d = g.getType() == TaVoGraph::Series     ? "S["
                  : g.getType() == TaVoGraph::Parallel ? "P["
                                                       : "?[";
  for (unsigned int i = 0; i < g.getNumChildren(); i++)
    d += (i ? " " : "") + describe(*g.getChild(i));
  return d + "]";
}

// Builds one flat parallel of n branches with distinct names: branches(3) gives "<b0,b1,b2>". It
// is used on both sides of the limit of 64 branches.
std::string branches(int n)
{
  std::string s = "<";
  for (int i = 0; i < n; i++)
    s += (i ? ",b" : "b") + std::to_string(i);
  return s + ">";
}

struct ParseCase {
  std::string chain;
  const char *tree; // null: the string is refused
};

// A chain without a top-level parallel yields a series even for one module, so "rms" is S[rms],
// whereas "<a,b>" makes the graph itself the parallel. Brackets around a single branch add no
// level: "<<a>>" is S[a] and "a:<b>" is S[a b]. A colon next to a bracket may be left out, so
// "x<a,b>y" equals "x:<a,b>:y". Spaces inside names vanish, as in "b c" to bc, but a space before
// an opening or after a closing bracket makes the string invalid.
const ParseCase kParseCases[] = {
    {"rms", "S[rms]"},
    {"mvavrg(m):scale(s)", "S[mvavrg(m) scale(s)]"},
    {"<a,b>", "P[a b]"},
    {"<<a>>", "S[a]"},
    {"<a:b>", "S[a b]"},
    {"a:<b>", "S[a b]"},
    {"x:<a,b>:y", "S[x P[a b] y]"},
    {"x<a,b>y", "S[x P[a b] y]"},
    {"<a,b>:<c,d>", "S[P[a b] P[c d]]"},
    {"<a,b><c,d>", "S[P[a b] P[c d]]"},
    {"<<a,b>:<c,d>>", "S[P[a b] P[c d]]"},
    {"slice : fft", "S[slice fft]"},
    {"slice:<fft:sum,<yin,moments(m1)>>", "S[slice P[S[fft sum] P[yin moments(m1)]]]"},
    {"<a, b c>", "P[a bc]"},
    {"a(x)junk", "S[a(x)]"},
    {"a()", "S[a]"},
    {"a)b(c", "S[a)b(c]"},
    {branches(64), nullptr}, // replaced below: 64 branches parse
    {"a,b", nullptr},
    {"<a,b", nullptr},
    {"a>b<c", nullptr},
    {"a::b", nullptr},
    {"a:", nullptr},
    {":a", nullptr},
    {":a:b", nullptr},
    {",a", nullptr},
    {",", nullptr},
    {"<,>", nullptr},
    {"<a,,b>", nullptr},
    {"<a,b,>", nullptr},
    {"", nullptr},
    {"<>", nullptr},
    {" <a,b>", nullptr},
    {"<a,b> :c", nullptr},
    {branches(65), nullptr},
};

class ChainParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ChainParseTest, Tree)
{
  // Parsing needs no factory: the graph gets a null one here, and names are not checked against
  // existing modules.
  const ParseCase &c = GetParam();
  RecordingParent parent;
  TaVoGraph graph(&parent, nullptr, true);
  const bool ok = graph.parse(c.chain);
  // This row carries a null tree, so it has to be caught before the test of c.tree, which would
  // otherwise expect a refusal.
  if (c.chain == branches(64)) {
    ASSERT_TRUE(ok);
    EXPECT_EQ(graph.getType(), TaVoGraph::Parallel);
    EXPECT_EQ(graph.getNumChildren(), 64u);
    return;
  }
  if (c.tree) {
    ASSERT_TRUE(ok) << c.chain;
    EXPECT_EQ(describe(graph), c.tree) << c.chain;
  } else {
    EXPECT_FALSE(ok) << c.chain << " gave " << describe(graph);
  }
}

INSTANTIATE_TEST_SUITE_P(Chains, ChainParseTest, ::testing::ValuesIn(kParseCases));

// One graph and one parent serve all three strings, so the error count adds up, and a refused
// string must not spoil the parse that follows.
TEST(ChainParse, LimitsAreReported)
{
  RecordingParent parent;
  TaVoGraph graph(&parent, nullptr, true);
  EXPECT_FALSE(graph.parse(branches(65)));
  // Has to hold before errors[0] is read, hence an assertion that ends the test.
  ASSERT_EQ(parent.errors.size(), 1u);
  EXPECT_NE(parent.errors[0].find("64"), std::string::npos);

  // Each pass adds a real level, because the extra branch x keeps the brackets from collapsing:
  // two passes give "<x,<x,a>>". At 500 levels the string is refused with one more report.
  std::string deep = "a";
  for (int i = 0; i < 500; i++)
    deep = "<x," + deep + ">";
  EXPECT_FALSE(graph.parse(deep));
  EXPECT_EQ(parent.errors.size(), 2u);

  // 5000 redundant pairs still parse to a single module, so it is nested parallels that are
  // limited and not the number of brackets.
  std::string wrapped = std::string(5000, '<') + "a" + std::string(5000, '>');
  ASSERT_TRUE(graph.parse(wrapped));
  EXPECT_EQ(describe(graph), "S[a]");
}

class ChainBuildTest : public ::testing::Test {
protected:
  // Takes a chain from text to a connected graph. The steps depend on each other in this order,
  // and && stops at the first that fails. The old chain is deleted before the capture starts.
  bool build(const std::string &chain)
  {
    graph.clear();
    ::testing::internal::CaptureStdout();
    bool ok = graph.parse(chain) && graph.instantiate() && graph.connect();
    fflush(stdout);
    // Stored before the result is looked at, so a test can read the error text after a failed
    // build too.
    printed = ::testing::internal::GetCapturedStdout();
    if (!ok) {
      // Modules created before the failing step are given up here at the latest, so a failed build
      // leaves an empty graph.
      graph.clear();
      return false;
    }
    graph.collectModules(&graph);
    // Frames sent into the graph end up in out.received, after the last module of the chain.
    graph.setReceiver(&out);
    return true;
  }

  RecordingParent parent;
  RecorderFactory factory;
  // Holds the addresses of parent and factory, so it is declared after them and destroyed before
  // them.
  TaVoGraph graph{&parent, &factory, true};
  Recorder out;
  std::string printed;
};

TEST_F(ChainBuildTest, SeriesAndParallelCarryFrames)
{
  ASSERT_TRUE(build("a:<b(x),c>:d"));
  // The factory is asked by module name in the order of the text, while the graph lists instance
  // names: b is requested, x is listed.
  EXPECT_EQ(factory.requested, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(graph.getInstanceNames(), (std::vector<std::string>{"a", "x", "c", "d"}));
  EXPECT_EQ(graph.getModules().size(), 4u);
  for (TaVo *m : graph.getModules())
    EXPECT_EQ(m->getParent(), &parent);
  EXPECT_NE(printed.find("tavo::getVersion -> 0.400000\n"), std::string::npos);

  static const char *labels[] = {"in"};
  ASSERT_EQ(
      graph.streamAttributes(false, 50, 0, 1, 1, const_cast<const char **>(labels), false, 0, 1),
      0);
  // One input column reaches both x and c, and each hands on one column, so the merged width is 1
  // + 1 = 2 and the label appears twice.
  EXPECT_EQ(out.sa.width(), 2u); // the two branches side by side
  EXPECT_EQ(out.labels_, (std::vector<std::string>{"in", "in"}));
  float v[1] = {0.5f};
  ASSERT_EQ(graph.frames(20, 1, v, 1, 1), 0);
  ASSERT_EQ(out.received.size(), 1u);
  EXPECT_EQ(out.received[0], (std::vector<float>{0.5f, 0.5f}));
  // Modules are collected in the order of the text, a, x, c, d, which puts x at index 1.
  EXPECT_EQ(graph.findModule("x"), graph.getModules()[1]);
}

TEST_F(ChainBuildTest, FindsInstancesByExactName)
{
  ASSERT_TRUE(build("mvavrg(m):scale(s)"));
  ASSERT_EQ(factory.created.size(), 2u);
  EXPECT_EQ(graph.findModule("m"), factory.created[0]);
  EXPECT_EQ(factory.created[0]->name, "mvavrg(m)");
  EXPECT_EQ(graph.findModule("s"), factory.created[1]);
  // The lookup is case-sensitive and covers instance names only. "mvavrg" would be found only if
  // no other instance name had been given.
  EXPECT_EQ(graph.findModule("M"), nullptr);
  EXPECT_EQ(graph.findModule("mvavrg"), nullptr);
}

TEST_F(ChainBuildTest, MissingModuleFailsAndFreesTheOthers)
{
  factory.missing = {"b"};
  EXPECT_FALSE(build("a:b:c"));
  EXPECT_NE(printed.find("TaVo Host ERROR: can't create TaVo b, not found.\n"), std::string::npos);
  // Creation stops at the first missing module, so c is never requested.
  EXPECT_EQ(factory.requested, (std::vector<std::string>{"a", "b"}));
  // The module already created is deleted by the time build returns. Its name a(a) shows the
  // instance name falling back to the module name.
  EXPECT_EQ(factory.deleted, std::vector<std::string>{"a(a)"});
  EXPECT_EQ(graph.getCreated(), nullptr);
  // An empty graph answers -1 to both calls, and the null labels and values go with a call that
  // has nothing to pass them to.
  EXPECT_EQ(graph.streamAttributes(false, 1, 0, 1, 1, nullptr, false, 0, 1), -1);
  EXPECT_EQ(graph.frames(0, 1, nullptr, 0, 0), -1);
}

TEST_F(ChainBuildTest, RebuildingDeletesTheOldChain)
{
  ASSERT_TRUE(build("a:<b,c>"));
  ASSERT_TRUE(build("d"));
  // The second build clears a, b and c before it creates d. The final clear then brings the count
  // to four.
  EXPECT_EQ(factory.deleted.size(), 3u);
  EXPECT_EQ(graph.getModules().size(), 1u);
  RecordingParent other;
  // A new parent also reaches modules that already exist, not just those created later.
  graph.setParent(&other);
  EXPECT_EQ(graph.getModules()[0]->getParent(), &other);
  graph.clear();
  EXPECT_EQ(factory.deleted.size(), 4u);
  EXPECT_EQ(graph.findModule("d"), nullptr);
}

// A null factory gives the same message and failure as a factory that lacks the module, and the
// null parent does not get in the way.
TEST(ChainBuild, WithoutFactoryNothingIsCreated)
{
  TaVoGraph graph(nullptr, nullptr, true);
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(graph.parse("a"));
  EXPECT_FALSE(graph.instantiate());
  fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "TaVo Host ERROR: can't create TaVo a, not found.\n");
  // Without a parsed chain there is nothing to create or connect, and both steps count this as
  // success.
  TaVoGraph unparsed(nullptr, nullptr, true);
  EXPECT_TRUE(unparsed.instantiate());
  EXPECT_TRUE(unparsed.connect());
}

} // namespace
