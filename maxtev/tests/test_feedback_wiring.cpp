// Every outlet of the model externals, hx, kelo.pws and kelo.dtw wired back
// into the object's own inlet through a prepend, with each of the messages a
// user may put in front, while the object trains and while it recognises.
// Each case runs in its own maxhost under a timeout that only a hang reaches;
// it ends by itself, the object answers a message afterwards, and the process
// exits.
#include "host_scripts.h"
#include "testing/run.h"
#include "testing/tempdir.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The timeout of an await line, in ms, and the bound of a case's process, in
// seconds: bounds only a hang reaches.
const std::string kAwaitMs = tavotest::hangText(tavotest::kHangBound, 1000);
const std::string kProcessBound = tavotest::hangText();

struct External {
  const char *name;
  int outlets;
  // "g" is the object, FILE a file g can read; the prepends "tap" (no words,
  // unconnected: prints what it gets), "back", "cut" and "answer" exist
  // before it.
  std::string setup;
  std::string training;    // lines that make g train (or learn)
  std::string recognition; // lines that make g recognise (or follow)
  std::string probe;       // the lines sent once the loop is cut
  int probeOutlet;         // where its answer comes out
  std::string answer;      // what it holds
  // Trains on threads of its own: "answer" is connected before they run (the
  // layer's connections are made while no thread sends).
  bool threads = false;
};

void PrintTo(External const &e, std::ostream *os)
{
  *os << e.name;
}

// Two gestures of 200 frames (x, y) in track 1, a one-column track 2.
std::string appends(const char *container = "c")
{
  std::string a = std::string("send ") + container + " append 1 1";
  std::string b = std::string("send ") + container + " append 2 1";
  std::string s;
  char v[64];
  for (int t = 0; t < 200; ++t) {
    std::snprintf(v, sizeof v, " %.4f %.4f", std::sin(t / 10.), t / 100.);
    a += v;
    std::snprintf(v, sizeof v, " %.4f %.4f", std::cos(t / 7.), 1. - t / 100.);
    b += v;
    std::snprintf(v, sizeof v, " %.4f", t / 200.);
    s += v;
  }
  return a + "\n" + b + "\n" + "send " + container + " append 1 2" + s + "\nsend " + container +
         " append 2 2" + s + "\n";
}

using hostscripts::frames;

std::string container(const char *name)
{
  return std::string("obj c kelo ") + name +
         "\nsend c setnumbuffers 2\nsend c addtrack 1 motion 400 2\n"
         "send c addtrack 1 sound 400 1\n" +
         appends() + "send c setbufferinfo 1 label 1\nsend c setbufferinfo 2 label 2\n";
}

External model(const char *cls, bool bimodal, bool hmm)
{
  External e;
  e.name = cls;
  e.outlets = 5;
  e.setup = container("fbwire") + "obj g " + cls + " fbwire motion" + (bimodal ? " sound" : "") +
            " @EM_minsteps 30 @EM_maxsteps 30" + (hmm ? " @states 3" : " @gaussians 2") +
            "\nsend g train\nawait g[4] labels " + kAwaitMs + "\nsend g write FILE\n" +
            "await g[4] write " + kAwaitMs + "\n" +
            // Prints what outlet 4 sends from here on.
            "connect g 4 tap 0\n";
  // The first report of the training comes back, on its thread, and then
  // cuts the loop ("cut" sets back's words): a thousand-fold reply to it
  // would push the report out of the host's window of messages awaited.
  e.training = "connect g 4 cut 0\nconnect cut 0 back 0\nsend g train\n" + frames(3) +
               "send g bang\nawait tap[0] progression " + kAwaitMs + "\n";
  e.recognition = "send g play 1\n" + frames(3) + "send g bang\nsend g getlabels\n";
  e.probe = "send g dump\n";
  e.probeOutlet = 4;
  e.answer = "\"dump models\"";
  e.threads = true;
  return e;
}

std::vector<External> externals()
{
  std::vector<External> v = {model("kelo.gmm", false, false), model("kelo.gmr", true, false),
                             model("kelo.hhmm", false, true), model("kelo.tev", true, true)};
  External hx;
  hx.name = "hx";
  hx.outlets = 3;
  hx.setup =
      "obj g hx fbwirehx\nsend g learn 1\n" + frames(40) + "send g learn 0\nsend g writeall FILE\n";
  hx.training = "send g learn 2\n" + frames(40) + "send g learn 0\n";
  hx.recognition = "send g follow\n" + frames(20) + "send g bang\n";
  hx.probe = "send g getsize\n";
  hx.probeOutlet = 2;
  hx.answer = "size";
  v.push_back(hx);
  External pws;
  pws.name = "kelo.pws";
  pws.outlets = 3;
  pws.setup = container("fbwirepws") + "obj g kelo.pws fbwirepws motion @particles 50\n"
                                       "send c write FILE\n";
  pws.training = "send g train\n" + frames(3);
  // Each fed-back frame runs the filter, a thousand deep: few frames.
  pws.recognition = "send g train\nsend g follow\n" + frames(3);
  pws.probe = "send g train\nsend g follow\n"; // templates again after a clear
  pws.probeOutlet = 2;
  pws.answer = "dimensions";
  v.push_back(pws);
  External dtw;
  dtw.name = "kelo.dtw";
  dtw.outlets = 1;
  dtw.setup = container("fbwiredtw") +
              "obj g kelo.dtw fbwiredtw fbwiredtw @trackid motion\nsend c write FILE\n";
  dtw.training = "send g compute 2 1\nsend g classify 2\n";
  dtw.recognition = "send g getPath 2 1 1\nsend g classify 1\n";
  dtw.probe = "send g getPath 1 2 1\n";
  dtw.probeOutlet = 0;
  dtw.answer = "Alignment";
  v.push_back(dtw);
  return v;
}

// The words put in front of what comes back (FILE: the file g can read).
const char *const kWords[] = {"", "0.5", "train", "abort", "clear", "remove 1", "read FILE"};

std::string replaced(std::string s, std::string const &file)
{
  for (std::size_t at = s.find("FILE"); at != std::string::npos; at = s.find("FILE", at))
    s.replace(at, 4, file);
  return s;
}

struct Case {
  int outlet;
  const char *words;
  bool training;
  std::string label() const
  {
    return "outlet " + std::to_string(outlet) + ", prepend \"" + words + "\", " +
           (training ? "training" : "recognition");
  }
};

class FeedbackWiring : public ::testing::TestWithParam<External> {};

TEST_P(FeedbackWiring, EveryLoopEndsAndTheObjectAnswers)
{
  External const &e = GetParam();
  std::vector<Case> cases;
  for (int o = 0; o < e.outlets; ++o)
    for (const char *w : kWords)
      for (bool training : {true, false})
        cases.push_back({o, w, training});
  tavotest::TempFolder dir;
  std::vector<std::string> failures(cases.size());
  std::vector<char> hung(cases.size(), 0);
  // ThreadSanitizer keeps the whole call stack of every allocation, so that a
  // loop of nested reads takes memory as the square of its depth: 9 GB at the
  // 500 reads that an 8 MB stack holds, 0.2 GB at the 66 of a 1 MB stack.
  // There the child's stack is 1 MB, which stops every loop sooner.
#ifdef __SANITIZE_THREAD__
  const int stackKiB = 1024;
#else
  const int stackKiB = 0;
#endif
  const unsigned workers = 4;
  hostscripts::inPool(cases.size(), workers, [&](std::size_t i) {
    Case const &c = cases[i];
    const std::string file = dir.file("model" + std::to_string(i) + ".json");
    // The prepends come first: the host frees the objects in the reverse
    // order, g (and the threads it still runs) before what it sends to.
    const std::string answer = "connect g " + std::to_string(e.probeOutlet) + " answer 0\n";
    std::string script = std::string("obj tap maxapi.prepend\nobj back maxapi.prepend ") + c.words +
                         "\nobj cut maxapi.prepend set nosuchword\n"
                         "obj answer maxapi.prepend\n" +
                         e.setup + (e.threads ? answer : "") + "connect g " +
                         std::to_string(c.outlet) + " back 0\nconnect back 0 g 0\n" +
                         (c.training ? e.training : e.recognition) +
                         // The loop is cut (whatever still comes back is refused) and "answer"
                         // hears the reply.
                         "send back set nosuchword\n" + (e.threads ? "" : answer) + e.probe +
                         "await answer[0] " + e.answer + " " + kAwaitMs + "\n";
    script = replaced(script, file);
    const std::string path = dir.file("case" + std::to_string(i) + ".maxhost");
    tavotest::writeFile(path, script);
    // Only a hang reaches the bound.
    const auto r = hostscripts::runBounded(path, kProcessBound, stackKiB);
    if (hostscripts::hung(r)) {
      hung[i] = 1;
      failures[i] = c.label() + ": hung";
    } else if (r.status != 0) {
      failures[i] = c.label() + ": status " + std::to_string(r.status) + "\n" +
                    hostscripts::tail(r.out, 2000);
    }
  });
  int hangs = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    hangs += hung[i];
    EXPECT_TRUE(failures[i].empty()) << failures[i];
  }
  EXPECT_EQ(hangs, 0) << "of " << cases.size() << " cases";
}

INSTANTIATE_TEST_SUITE_P(Externals, FeedbackWiring, ::testing::ValuesIn(externals()),
                         hostscripts::NameOf());

} // namespace

// Two models whose training events go, through one prepend, to both: once
// both train, the prepend's words become "clear". Each clear that arrives on
// the other model's training thread waits for the main thread, instead of
// for a training that waits for it.
// A training may end before the clear it set off reaches the other model
// ("alldone" then, not "allfailed"): either end will do, a hang will not;
// both are followed by the "labels" list, which the lines await.
TEST(FeedbackWiringAcross, TwoModelsClearEachOtherDuringTraining)
{
  tavotest::TempFolder dir;
  const std::string model = " kelo.gmm fbcross motion @EM_minsteps 100000 @EM_maxsteps 100000 "
                            "@gaussians 2\n";
  const std::string script =
      "obj both maxapi.prepend nosuchword\nobj one maxapi.prepend\nobj two maxapi.prepend\n" +
      container("fbcross") + "obj g1" + model + "obj g2" + model +
      "connect g1 4 both 0\nconnect g2 4 both 0\nconnect both 0 g1 0\nconnect both 0 g2 0\n"
      "connect g1 4 one 0\nconnect g2 4 two 0\nsend g1 train\nsend g2 train\n"
      "await one[0] progression " +
      kAwaitMs + "\nawait two[0] progression " + kAwaitMs +
      "\nsend both set clear\nawait one[0] labels " + kAwaitMs + "\nawait two[0] labels " +
      kAwaitMs + "\nsend both set nosuchword\nsend g1 getlabels\nawait one[0] labels " + kAwaitMs +
      "\n";
  const std::string path = dir.file("cross.maxhost");
  tavotest::writeFile(path, script);
  // Only a hang reaches the bound.
  const auto r = hostscripts::runBounded(path, kProcessBound);
  EXPECT_NE(r.status, 124) << "hung";
  EXPECT_EQ(r.status, 0) << hostscripts::tail(r.out, 2000);
}
