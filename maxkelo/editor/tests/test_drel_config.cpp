// Configuration strings of the base settings: the reader's clauses, the
// writers, the lookup of one clause and the write-read-write fixed point.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "rig/editor_rig.h"

namespace {

// Googletest builds a new fixture for each test, so the buffers, the container and the recorded
// calls start afresh every time. Inside one test, though, all views from make() share them: a
// background put into the container reaches the views made afterwards, and messages from several
// views pile up in one listener until a test clears it.
class DrelConfigTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    rig::initJuce();
    // The buffers must exist before make() runs, since it hands out the address of element 0.
    set.buffers.resize(3);
    // A fresh view takes its background from the container, which is why FreshWholeString expects
    // "bgcolor 227 227 227 1".
    container.background = juce::Colour(227, 227, 227);
  }

  // The view is owned through a pointer in the vector, so a returned reference stays valid when
  // later calls make the vector grow. Tests rely on this when they hold a writing view and a
  // reading view together.
  rig::TestEditor &make()
  {
    editors.push_back(
        std::make_unique<rig::TestEditor>(&set.buffers[0], &set, &listener, &container));
    container.views.add(editors.back().get());
    // With one column a depth clause keeps one pair: "depth 1 2 3" gives the minima {1} and the
    // maxima {2}, and the 3 finds no column.
    editors.back()->setColumnCount(1);
    return *editors.back();
  }

  rig::BufferSet set;
  rig::FakeContainer container;
  rig::RecordingListener listener;
  // Declared last and therefore destroyed first, while the buffers, the container and the listener
  // that the views point to still exist.
  std::vector<std::unique_ptr<rig::TestEditor>> editors;
};

// The clauses of a string, split as the reader splits them.
juce::StringArray clausesOf(const juce::String &s)
{
  juce::StringArray parts;
  parts.addTokens(s, ",", "");
  // The reference is needed for the trimmed text to land in the array. A string that starts with
  // ", " yields an empty first entry, which the tests of the basic string count on.
  for (auto &p : parts)
    p = p.trim();
  return parts;
}

// A new view is made for each clause, so a component that the clause leaves out cannot be filled
// from an earlier case.
TEST_F(DrelConfigTest, ColourClauses)
{
  // Components wrap at 256, so 300 becomes 300 - 256 = 44. Missing components read as 255: "10 20"
  // gives (10, 255, 255), fully opaque. The fourth number is the alpha as a fraction, and blanks
  // around the clause do not count.
  const struct {
    const char *clause;
    juce::Colour colour;
  } cases[] = {{"bgcolor red", juce::Colours::red},
               {"bgcolor 300 0 0 1.", juce::Colour(44, 0, 0)},
               {"bgcolor 10 20", juce::Colour(10, 255, 255)},
               {"bgcolor 1 2 3 0.5", juce::Colour(1, 2, 3).withAlpha(0.5f)},
               {"  bgcolor 4 5 6  ", juce::Colour(4, 5, 6)}};
  for (const auto &c : cases) {
    rig::TestEditor &e = make();
    e.setConfigByString(c.clause);
    EXPECT_EQ(e.getBackgroundColor(), c.colour) << c.clause;
  }
  rig::TestEditor &e = make();
  // One string sets four colours, one of them under the two-word key "highlight color". The
  // inactive colour is given explicitly, which ends its derivation from the foreground.
  e.setConfigByString("fgcolor blue, progresscolor 1 1 1, highlight color green, inactivecolor "
                      "9 9 9 0.25");
  EXPECT_EQ(e.getForegroundColor(), juce::Colours::blue);
  EXPECT_EQ(e.getProgressColor(), juce::Colour(1, 1, 1));
  EXPECT_EQ(e.getHighlightColor(), juce::Colours::green);
  EXPECT_EQ(e.getInactiveColor(), juce::Colour(9, 9, 9).withAlpha(0.25f));
  e.setForegroundColor(juce::Colours::red); // the inactive colour no longer follows
  EXPECT_EQ(e.getInactiveColor(), juce::Colour(9, 9, 9).withAlpha(0.25f));
}

// One view runs through the whole test, so each expectation also depends on the clauses read
// before it.
TEST_F(DrelConfigTest, WordAndNumberClauses)
{
  rig::TestEditor &e = make();
  e.setConfigByString("header fontstyle oblique");
  EXPECT_EQ(e.headerStyle, juce::Font::italic);
  e.setConfigByString("header fontstyle bold, header visible columns");
  EXPECT_EQ(e.headerStyle, juce::Font::bold);
  EXPECT_EQ(e.headerVisibility, DrelTypes::header_columns);
  // A word that is not known still counts as a request to show the header: the visibility goes
  // from header_columns to header_all.
  e.setConfigByString("header visible some");
  EXPECT_EQ(e.headerVisibility, DrelTypes::header_all);

  // "rect" and "rectangle" are two spellings of mode 0.
  const struct {
    const char *clause;
    int mode;
  } progressModes[] = {{"progressmode none", 1},
                       {"progressmode rect", 0},
                       {"progressmode rectangle", 0},
                       {"progressmode foreground", 2}};
  for (const auto &c : progressModes) {
    e.setConfigByString(c.clause);
    EXPECT_EQ(e.getProgressMode(), c.mode) << c.clause;
  }
  // "indexes" begins with "index" yet selects the other mode, so the reader has to compare the
  // whole word and not a prefix.
  e.setConfigByString("highlight mode indexes");
  EXPECT_EQ(e.getHighlightMode(), 1);
  e.setConfigByString("highlight mode index");
  EXPECT_EQ(e.getHighlightMode(), 0);

  e.setConfigByString("opacity 0.5");
  EXPECT_EQ(e.getViewOpacity(), 0.5f);
  // The value is refused and not cut to 1. The 0.5 set just before makes the difference visible.
  e.setConfigByString("opacity 2");
  EXPECT_EQ(e.getViewOpacity(), 0.5f);

  // A lone "-" stands for the empty text, the same form in which the writer puts an empty domain
  // alignment.
  e.setConfigByString("domainalign -");
  EXPECT_EQ(e.getDomainAlign(), "");
  e.setConfigByString("domainalign freq");
  EXPECT_EQ(e.getDomainAlign(), "freq");

  e.setConfigByString("bounds 0.25 8, displayorder 3, autobounds 2, progress 0.5, depth 1 2 3");
  double min, max;
  e.getViewBounds(&min, &max);
  EXPECT_EQ(min, 0.25);
  EXPECT_EQ(max, 8.0);
  EXPECT_EQ(e.getDisplayOrder(), 3);
  EXPECT_EQ(e.getViewAutoBounds(), DrelTypes::autobounds_reminmax);
  EXPECT_EQ(e.getProgress(), 0.5);
  EXPECT_EQ(e.getDepthMinima(), (juce::Array<double>{1}));
  EXPECT_EQ(e.getDepthMaxima(), (juce::Array<double>{2}));

  // Double precision, like every number of the reader; blanks and a plus
  // sign around a number do not matter, and a text that is not a finite
  // number leaves the bounds as they were.
  e.setConfigByString("bounds 0.1 0.2");
  e.getViewBounds(&min, &max);
  // The comparison is exact on purpose. A detour through single precision would turn 0.1 into
  // about 0.10000000149 and fail here.
  EXPECT_EQ(min, 0.1);
  EXPECT_EQ(max, 0.2);
  e.setConfigByString("  bounds +1e-300 1e300  ");
  e.getViewBounds(&min, &max);
  // Neither number fits single precision, where 1e-300 would become 0 and 1e300 infinity.
  EXPECT_EQ(min, 1e-300);
  EXPECT_EQ(max, 1e300);
  // The second clause starts with a valid 1, but the minimum stays at 1e-300: both numbers must
  // hold before either is stored.
  for (const char *clause : {"bounds 1e400 nan", "bounds 1 1e300x"}) {
    e.setConfigByString(clause);
    e.getViewBounds(&min, &max);
    EXPECT_EQ(min, 1e-300) << clause;
    EXPECT_EQ(max, 1e300) << clause;
  }
  // One message per refused clause, not per bad number: "bounds 1e400 nan" has two bad numbers and
  // is reported once.
  EXPECT_EQ(listener.count("postError configuration \"bounds "), 2);

  e.setConfigByString("visible 0");
  EXPECT_FALSE(e.getViewVisible());
  e.setConfigByString("visible 1, allbuffersvisible 1, layout columns, colormode rainbow");
  EXPECT_TRUE(e.getViewVisible());
  EXPECT_TRUE(e.getAllBuffersVisible());
  EXPECT_EQ(e.getViewLayout(), "columns");
  EXPECT_EQ(e.getColorMode(), "rainbow");
}

// Each entry of paramcols is either a name or an index, kept in two arrays of equal length. A
// number stores its index with the name "-", a name stores the index -1, and a lone "-" stores the
// name "-" with the index 0.
TEST_F(DrelConfigTest, ParameterClauses)
{
  rig::TestEditor &e = make();
  e.setConfigByString("paramcols 2 x -");
  EXPECT_EQ(e.paramNames, (juce::StringArray{"-", "x", "-"}));
  EXPECT_EQ(e.paramIndexes, (juce::Array<int>{2, -1, 0}));
  // The blank at the end adds no entry, and the fraction of an index is cut off: 1.5 becomes 1.
  e.setConfigByString("paramcols a 1.5 ");
  EXPECT_EQ(e.paramNames, (juce::StringArray{"a", "-"}));
  EXPECT_EQ(e.paramIndexes, (juce::Array<int>{-1, 1}));

  e.setConfigByString("paramdefault width 10");
  ASSERT_EQ(e.defaults.size(), 1u);
  EXPECT_EQ(e.defaults[0], "width 10");
  // The recorded text holds the kind, the index, the quoted name and the values. A parameter given
  // by index has an empty name, as in "auto 1 '' 2"; one given by name has the index -1, as in
  // "display -1 'size' 0.5 4".
  e.setConfigByString("paramautodisplayrange 1 2, paramdisplayrange size 0.5 4, paramdatarange 3 "
                      "-1 1");
  ASSERT_EQ(e.ranges.size(), 3u);
  EXPECT_EQ(e.ranges[0], "auto 1 '' 2");
  EXPECT_EQ(e.ranges[1], "display -1 'size' 0.5 4");
  EXPECT_EQ(e.ranges[2], "data 3 '' -1 1");
}

// All clauses go to the same view and the whole string is compared once at the end, so a change
// made by one of them remains visible unless a later one undoes it. "interface wave" belongs in
// the list because the reader of the base settings passes over that clause, which strings written
// with an interface clause in front depend on.
TEST_F(DrelConfigTest, MalformedClausesAreIgnored)
{
  rig::TestEditor &e = make();
  const juce::String before = e.getWholeConfigAsString();
  for (const char *config :
       {"", ",", " , , ", "bgcolor", "nosuchkey 1 2", "interface wave", "thickness", "fontsize 0",
        "fontsize -3", "visibleindices a b", "header nosuch 1", "grid size 4", "toolbar nosuch 1",
        "scrollbars size 0"})
    e.setConfigByString(config);
  EXPECT_EQ(e.getWholeConfigAsString(), before);
}

TEST_F(DrelConfigTest, PropertyLookup)
{
  EXPECT_EQ(DrelEditor::getPropertyFromConfigString("interface summary", "interface"), "summary");
  EXPECT_EQ(DrelEditor::getPropertyFromConfigString("interface wave, bgcolor 1 2 3", "bgcolor"),
            "1 2 3");
  // The first matching clause wins, so the later "a 3" is not seen.
  EXPECT_EQ(DrelEditor::getPropertyFromConfigString("a 1, b 2, a 3", "a"), "1");
  EXPECT_EQ(DrelEditor::getPropertyFromConfigString("a 1, b 2", "c"), "");
  EXPECT_EQ(DrelEditor::getPropertyFromConfigString("   ", "a"), "");
  // The name ends at the first blank, so a leading blank gives an empty name and a caller has to
  // trim the clause first. The value, in contrast, is trimmed at both ends.
  EXPECT_EQ(DrelEditor::getPropertyName(" a 1"), "");
  EXPECT_EQ(DrelEditor::getPropertyValue("a   1  "), "1");
}

TEST_F(DrelConfigTest, FreshWholeString)
{
  rig::TestEditor &e = make();
  const juce::String s = e.getWholeConfigAsString();
  EXPECT_TRUE(s.startsWith("bgcolor 227 227 227 1, ")) << s;
  EXPECT_TRUE(s.contains(", domainalign time")) << s;
  EXPECT_TRUE(s.contains(", displayorder -1")) << s;
  EXPECT_TRUE(s.contains(", depth 0 0")) << s;
  EXPECT_TRUE(s.endsWith(", fgcolorgradient 0")) << s;
  // The order of the clauses is checked as well as their presence. "highlight" stands twice
  // because colour and mode are separate clauses under the same first word.
  const juce::StringArray clauses = clausesOf(s);
  const juce::StringArray keys = {
      "bgcolor",         "fgcolor",           "bounds",      "visible",       "autobounds",
      "hidenotforemost", "allbuffersvisible", "domainalign", "displayorder",  "colormode",
      "thickness",       "highlight",         "highlight",   "progresscolor", "progressmode",
      "progress",        "paramcols",         "shape",       "depth",         "fgcolorgradient"};
  // This has to stop the test on a mismatch, because the loop below indexes both arrays with the
  // same counter.
  ASSERT_EQ(clauses.size(), keys.size()) << s;
  // Trimming reduces a clause without a value to its bare key, so that form is accepted next to
  // the key followed by a blank.
  for (int i = 0; i < keys.size(); ++i)
    EXPECT_TRUE(clauses[i].startsWith(keys[i] + " ") || clauses[i] == keys[i])
        << clauses[i] << " " << keys[i];

  // An empty alignment is written as "-", so that the clause still has a value to read back.
  e.setDomainAlign("");
  EXPECT_TRUE(e.getWholeConfigAsString().contains(", domainalign -,"));

  // The basic string leaves the defaults out.
  rig::TestEditor &w = make();
  container.background = juce::Colours::white;
  // The view was made while the container was still grey. Resetting it fetches the white
  // background, after which the basic string has no bgcolor clause and starts with the separator.
  w.setDefaultConfig();
  const juce::String basic = w.getConfigAsString();
  EXPECT_TRUE(basic.startsWith(", colormode ")) << basic;
  EXPECT_FALSE(basic.contains("bounds")) << basic;
}

// A randomly configured view writes w1, a fresh view reads it and writes w2, and the two texts
// must be equal. Comparing text covers the clauses together, including the digits of the numbers.
TEST_F(DrelConfigTest, WriteReadWriteIsAFixedPoint)
{
  // Fresh views start from the defaults the basic string leaves out.
  container.background = juce::Colours::white;
  // The constant seed makes the generator deliver the same sequence on every run, so a failing
  // round can be repeated.
  std::mt19937 rng(11);
  // The cast to float and back leaves only values that single precision holds exactly.
  auto number = [&rng](double lo, double hi) {
    return (double)(float)std::uniform_real_distribution<double>(lo, hi)(rng);
  };
  // The fourth byte is the alpha, so translucent colours take part too.
  auto colour = [&rng]() {
    return juce::Colour((juce::uint8)(rng() & 255), (juce::uint8)(rng() & 255),
                        (juce::uint8)(rng() & 255), (juce::uint8)(rng() & 255));
  };
  // The empty word is included so that rounds also cover settings without text.
  const char *words[] = {"", "time", "freq", "a_b", "x1"};
  for (int round = 0; round < 200; ++round) {
    rig::TestEditor &e = make();
    if (rng() % 4 != 0) // else the default: the basic string starts with ", "
      e.setBackgroundColor(colour());
    e.setForegroundColor(colour());
    // The two numbers are drawn independently, so a can be greater than b.
    const double a = number(-1e6, 1e6), b = number(-1e6, 1e6);
    e.setViewBounds(a, b);
    // The remainder gives 0 to 3, the modes a clause accepts; 4 and -1 are refused by the reader.
    e.setViewAutoBounds((DrelTypes::autobounds_mode)(rng() % 4));
    e.setAllBuffersVisible(rng() % 2 == 0);
    e.setDomainAlign(words[rng() % 5]);
    e.setDisplayOrder((int)(rng() % 5) - 1);
    e.setColorMode(words[rng() % 5]);
    e.setHighlightColor(colour());
    e.setHighlightMode((int)(rng() % 2));
    e.setProgressColor(colour());
    e.setProgressMode((int)(rng() % 3));
    // The interval reaches beyond 0 and 1 on both sides, since a progress outside the unit
    // interval has to survive the round trip as well.
    e.setProgress(number(-1.0, 2.0));
    e.setInactiveColor(colour());
    e.setDepth({number(-10, 10), number(-10, 10)});
    // These pairs have the form the reader itself produces: an index goes with the name "-", a
    // name with the index -1. Another combination could not be told from the written text.
    e.setParameterColumnNames({"-", "x"}, {(int)(rng() % 4), -1});
    if (rng() % 3 == 0)
      e.setViewVisible(false);

    // The first pass takes the basic string, the second the whole string.
    for (int whole = 0; whole < 2; ++whole) {
      // The basic string follows an interface clause, as the kinds write it.
      const juce::String w1 =
          whole ? e.getWholeConfigAsString() : "interface test, " + e.getConfigAsString();
      // Reading into a new view matters: if the writing view read its own string, a clause that
      // the reader dropped would go unnoticed.
      rig::TestEditor &r = make();
      r.setConfigByString(w1);
      const juce::String w2 =
          whole ? r.getWholeConfigAsString() : "interface test, " + r.getConfigAsString();
      EXPECT_EQ(w2, w1) << "round " << round;
    }
  }
}

} // namespace

namespace {

TEST_F(DrelConfigTest, BasicStringWritesOnlyWhatDiffers)
{
  container.background = juce::Colours::white;
  rig::TestEditor &e = make();
  e.setDefaultConfig();
  // Only the text before the first blank is kept, and a clause without a blank is kept whole. The
  // empty first clause therefore remains an empty key, and "highlight color" and "highlight mode"
  // both become "highlight".
  auto keysOf = [](const juce::String &s) {
    juce::StringArray keys;
    for (const auto &c : clausesOf(s))
      keys.add(c.upToFirstOccurrenceOf(" ", false, false));
    return keys;
  };
  // On its defaults a view writes only the clauses that are always written,
  // after an empty first clause.
  const juce::String fresh = e.getConfigAsString();
  EXPECT_TRUE(fresh.startsWith(", colormode ")) << fresh;
  // The inactive colour is in this list although the whole string of a fresh view does not contain
  // it, so the two writers do not differ merely by omitted defaults.
  EXPECT_EQ(keysOf(fresh),
            (juce::StringArray{"", "colormode", "progresscolor", "progressmode", "progress",
                               "inactivecolor", "paramcols", "depth", "fgcolorgradient"}))
      << fresh;

  // Each setting away from its default adds its clause, in the writer's order.
  e.setBackgroundColor(juce::Colour(1, 2, 3));
  e.setForegroundColor(juce::Colour(4, 5, 6));
  // Values are chosen away from the defaults, here (0, 1); a setting equal to its default would
  // leave its clause out and break the list below.
  e.setViewBounds(-2.0, 3.0);
  e.setViewVisible(false);
  e.setViewAutoBounds(DrelTypes::autobounds_reminmax);
  e.setHideWhenNotForemost(true);
  e.setAllBuffersVisible(true);
  e.setDomainAlign("freq");
  e.setDisplayOrder(0);
  e.setLineThickness(3);
  e.setHighlightColor(juce::Colour(7, 8, 9));
  e.setHighlightMode(1);
  e.setFontSize(12);
  e.setFontStyle(juce::Font::bold);
  e.setEnvelopeColor(juce::Colour(10, 11, 12));
  e.setColorPattern({juce::Colours::red, juce::Colours::blue}, {"r", "b"});
  const juce::String all = e.getConfigAsString();
  // With bgcolor written, the string begins with a real clause and the empty first key is gone.
  EXPECT_EQ(
      keysOf(all),
      (juce::StringArray{
          "bgcolor",         "fgcolor",           "bounds",      "visible",        "autobounds",
          "hidenotforemost", "allbuffersvisible", "domainalign", "displayorder",   "colormode",
          "thickness",       "highlight",         "highlight",   "progresscolor",  "progressmode",
          "progress",        "inactivecolor",     "paramcols",   "fontsize",       "fontstyle",
          "envelopecolor",   "colorpattern",      "depth",       "fgcolorgradient"}))
      << all;
  // The exact spelling matters here: an opaque colour ends in alpha 1, bold is written as the
  // number 1, and the colour pattern is saved by its names alone, without its colours.
  for (const char *clause :
       {"bgcolor 1 2 3 1", "fgcolor 4 5 6 1", "bounds -2 3", "visible 0", "autobounds 2",
        "hidenotforemost 1", "allbuffersvisible 1", "domainalign freq", "displayorder 0",
        "thickness 3", "highlight color 7 8 9 1", "highlight mode indexandbuffer", "fontsize 12",
        "fontstyle 1", "envelopecolor 10 11 12 1", "colorpattern r b"})
    EXPECT_TRUE(clausesOf(all).contains(clause)) << clause << " in " << all;

  // Every clause is read back, so that a saved view keeps its settings.
  rig::TestEditor &r = make();
  r.setDefaultConfig();
  // The interface clause is put in front because the basic string is meant to follow one.
  r.setConfigByString("interface test, " + all);
  EXPECT_EQ(r.getLineThickness(), 3);
  EXPECT_TRUE(r.getHideWhenNotForemost());
  EXPECT_EQ(r.getFontSize(), 12);
  EXPECT_EQ(r.getFontStyle(), juce::Font::bold);
  EXPECT_EQ(r.getColorPatternNames(), (juce::StringArray{"r", "b"}));
  EXPECT_EQ(r.getEnvelopeColor(), juce::Colour(10, 11, 12));
  EXPECT_EQ(r.getBackgroundColor(), juce::Colour(1, 2, 3));
  // The writer's word for mode 1 is "indexandbuffer", while the reader also takes "indexes" for
  // it.
  EXPECT_EQ(r.getHighlightMode(), 1);
}

} // namespace

namespace {

// Entries are separated by single blanks, so two blanks in a row enclose an empty entry. It is
// stored as a name with the index -1, which keeps the later columns in their places: "a  b" gives
// three columns, not two.
TEST_F(DrelConfigTest, EmptyParameterColumnsInsideTheListAreNames)
{
  const struct {
    const char *clause;
    juce::StringArray names;
    juce::Array<int> indexes;
  } cases[] = {{"paramcols a  b", {"a", "", "b"}, {-1, -1, -1}},
               {"paramcols 3  x", {"-", "", "x"}, {3, -1, -1}},
               {"paramcols -", {"-"}, {0}}};
  for (const auto &c : cases) {
    rig::TestEditor &e = make();
    e.setConfigByString(c.clause);
    EXPECT_EQ(e.paramNames, c.names) << c.clause;
    EXPECT_EQ(e.paramIndexes, c.indexes) << c.clause;
  }
}

// A view that records the gradient bounds it is given.
struct GradientEditor : rig::TestEditor {
  using rig::TestEditor::TestEditor;
  // The colours are only recorded and the base method is not called, so the test sees just what
  // the reader passes.
  void setColorGradientBounds(juce::Colour a, juce::Colour b) override
  {
    first = a;
    second = b;
    ++calls;
  }
  juce::Colour first, second;
  // The counter shows whether a clause reached the method at all, which the stored colours alone
  // would not tell.
  int calls = 0;
};

TEST_F(DrelConfigTest, ColourGradientClauseReadsTwoColours)
{
  GradientEditor e(&set.buffers[0], &set, &listener, &container);
  // Eight numbers make two colours of four. 260 wraps to 260 - 256 = 4, as in the plain colour
  // clauses.
  e.setConfigByString("colorgradient 1 2 3 0.5 260 5 6 1");
  EXPECT_EQ(e.calls, 1);
  EXPECT_EQ(e.first, juce::Colour(1, 2, 3).withAlpha(0.5f));
  EXPECT_EQ(e.second, juce::Colour(4, 5, 6));
  // The key is one letter too long and must not match; the call count staying at 1 proves that the
  // whole key is compared.
  e.setConfigByString("colorgradients 1 2 3 1 4 5 6 1");
  EXPECT_EQ(e.calls, 1);
}

} // namespace

namespace {

// Every setting a clause may touch, as one text.
juce::String stateOf(rig::TestEditor &e)
{
  // The whole string comes first, followed by values taken straight from the getters and from what
  // the rig recorded, so that a change is noticed even where the string does not show it.
  juce::String s = e.getWholeConfigAsString();
  s << " | " << e.getFontSize() << " " << (int)e.getFontStyle() << " " << e.getLineThickness()
    << " " << DrelUtilities::doubleToString(e.getPointDiameter()) << " " << e.getInsetValue() << " "
    << e.getForemostValue() << " " << e.getViewOpacity() << " " << e.getLinkedViewIndex() << " "
    << e.getLinkedViewName() << " " << (int)e.getHideWhenNotForemost() << " "
    << (int)e.getDrawMean() << " " << e.paramIndexes.size() << " "
    << e.paramNames.joinIntoString(" ") << " |";
  for (const auto &r : e.ranges)
    s << " " << r;
  for (const auto &d : e.defaults)
    s << " " << d;
  return s;
}

} // namespace

// A value that does not hold (not a number, not finite, out of the range of
// its type, missing, with trailing text) changes nothing, not even the
// entries of its clause that came before it, and the owner is told; a size
// beyond its limits is brought within them, and the owner is told too.
TEST_F(DrelConfigTest, HostileValuesAreRefusedOrLimitedWithAMessage)
{
  // Settings are moved to values of their own, such as opacity 0.5 instead of 1, so that a refused
  // clause which fell back to a default would show up as a change.
  const auto prepared = [this]() -> rig::TestEditor & {
    rig::TestEditor &e = make();
    e.setConfigByString("thickness 2, fontsize 12, fontstyle 1, inset 3, pointdiam 5, foremost 1, "
                        "displayorder 2, autobounds 1, hidenotforemost 1, showmean 0, opacity "
                        "0.5, bounds -2.5 7.25, progress 0.25, depth 1 2, linkedviewid 2, "
                        "allbuffersvisible 1, paramcols a b, paramdisplayrange a 0 1, "
                        "paramdefault a 4");
    // The listener is shared by all views of the test. Clearing it here lets the checks below
    // count only the messages of the clause under test.
    listener.calls.clear();
    return e;
  };
  // Whole-number settings refuse fractions, exponents and hexadecimal forms. 2147483648 and
  // -2147483649 lie one step beyond the two ends of a 32-bit int.
  const char *integers[] = {"nan",
                            "inf",
                            "-inf",
                            "1e308",
                            "1.5",
                            "abc",
                            "3px",
                            "0x10",
                            "2147483648",
                            "-2147483649",
                            "99999999999999999999",
                            "\xc3\xa9"};
  // 1e309 is beyond the largest double, about 1.8e308. 1e308 is missing from this list because it
  // is a valid number here, though not a valid integer.
  const char *numbers[] = {"nan",    "NaN", "inf",  "-inf", "1e309",
                           "-1e309", "abc", "1.5x", "--1",  "\xc3\xa9"};
  std::vector<juce::String> refused;
  for (const char *key :
       {"thickness", "fontsize", "fontstyle", "inset", "foremost", "displayorder", "autobounds",
        "hidenotforemost", "showmean", "visible", "allbuffersvisible", "fgcolorgradient",
        "grid visible", "scrollbars visible", "visibleindices 1", "paramautodisplayrange a"})
    for (const char *v : integers)
      refused.push_back(juce::String(key) + " " + juce::String::fromUTF8(v));
  // Keys with entries already filled in, such as "bounds 1", place the bad value last, after
  // something valid that must not be applied alone.
  for (const char *key : {"progress", "pointdiam", "opacity", "bounds 1", "depth 1",
                          "paramdefault a", "paramdisplayrange a 0", "paramdatarange a 0"})
    for (const char *v : numbers)
      refused.push_back(juce::String(key) + " " + juce::String::fromUTF8(v));
  // Several of these are correct up to their last group: "paramdatarange b 0 1 a 0" has a complete
  // range for b, but the one for a lacks its maximum, so b is not set either. "paramcols 1
  // 2147483648.5" shows that cutting off a fraction does not excuse an index out of range.
  for (const char *clause : {"bounds 1",
                             "bounds nan 1",
                             "bounds 1 2x",
                             "bounds 1 \xc3\xa9",
                             "fontsize 0",
                             "fontsize -3",
                             "fontstyle 8",
                             "fontstyle -1",
                             "autobounds 4",
                             "autobounds -1",
                             "opacity 2",
                             "opacity -0.5",
                             "linkedviewid 99999999999",
                             "paramcols x 99999999999",
                             "paramcols 1 2147483648.5",
                             "paramdisplayrange a",
                             "paramdisplayrange 99999999999 0 1",
                             "paramdatarange b 0 1 a 0",
                             "paramautodisplayrange a 3",
                             "paramautodisplayrange b 1 a",
                             "paramdefault b 1 a",
                             "paramdefault b 1 a inf",
                             "depth 1 2 3 nan"})
    refused.push_back(juce::String::fromUTF8(clause));
  for (const juce::String &clause : refused) {
    rig::TestEditor &e = prepared();
    const juce::String before = stateOf(e);
    e.setConfigByString(clause);
    EXPECT_EQ(stateOf(e), before) << clause;
    ASSERT_EQ(listener.calls.size(), 1u) << clause;
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // message begins with the quoted clause.
    EXPECT_EQ(
        listener.calls[0].rfind("postError configuration \"" + clause.toStdString() + "\": ", 0),
        0u)
        << listener.calls[0];
  }

  // These are whole, finite numbers of the right type that merely exceed a size limit. Each
  // expected limit differs from the prepared value, for instance thickness 2 against 1, so a
  // refused clause would fail. Compare fontsize: 1000000 is cut to 10000, while 0 is refused.
  const struct {
    const char *clause;
    std::function<double(rig::TestEditor &)> get;
    double value;
  } limited[] = {
      {"thickness 0", [](rig::TestEditor &e) { return e.getLineThickness(); }, 1},
      {"thickness 2147483647", [](rig::TestEditor &e) { return e.getLineThickness(); }, 10000},
      {"fontsize 1000000", [](rig::TestEditor &e) { return e.getFontSize(); }, 10000},
      {"inset 2147483647", [](rig::TestEditor &e) { return e.getInsetValue(); }, 10000},
      {"inset -2147483648", [](rig::TestEditor &e) { return e.getInsetValue(); }, 0},
      {"pointdiam 1e300", [](rig::TestEditor &e) { return e.getPointDiameter(); }, 10000},
      {"pointdiam -1", [](rig::TestEditor &e) { return e.getPointDiameter(); }, 3},
  };
  for (const auto &c : limited) {
    rig::TestEditor &e = prepared();
    e.setConfigByString(c.clause);
    EXPECT_EQ(c.get(e), c.value) << c.clause;
    ASSERT_EQ(listener.calls.size(), 1u) << c.clause;
    EXPECT_NE(listener.calls[0].find(" limited to "), std::string::npos) << listener.calls[0];
  }

  // Numbers at the ends of their types are values like any other.
  rig::TestEditor &e = prepared();
  // 1e-320 is below the smallest normal double, about 2.2e-308, but still representable, so it
  // must not be treated as a failed conversion.
  e.setConfigByString("displayorder -2147483648, foremost 2147483647, bounds -1e308 0, progress "
                      "1e-320, paramdefault a -1e308");
  EXPECT_TRUE(listener.calls.empty());
  double min = 0.0, max = 0.0;
  e.getViewBounds(&min, &max);
  EXPECT_EQ(min, -1e308);
  EXPECT_EQ(max, 0.0);
  EXPECT_EQ(e.getDisplayOrder(), -2147483648);
  EXPECT_EQ(e.getForemostValue(), 2147483647);
  EXPECT_EQ(e.getProgress(), 1e-320);
  // The prepared view already holds the default "a 4", hence the look at the last entry.
  EXPECT_EQ(e.defaults.back(), "a -1e+308");
  // Bounds whose range a double cannot hold are bounds too, as the container
  // takes them.
  e.setConfigByString("bounds -1e308 1e308");
  EXPECT_TRUE(listener.calls.empty());
  e.getViewBounds(&min, &max);
  EXPECT_EQ(min, -1e308);
  EXPECT_EQ(max, 1e308);
}

// Names keep their UTF-8 text through a read and a write, and a clause that
// is not UTF-8 changes nothing. Long clauses cost as much as their length: a list of 200000 tokens
// and a string of 100000 clauses read at once.
TEST_F(DrelConfigTest, NamesAndLongClauses)
{
  // The names take one, three and four bytes per character, and the same list serves as colour
  // pattern and as parameter columns.
  const juce::String names = juce::String::fromUTF8("rouge \xe9\x9d\x92 \xf0\x9f\x8e\xb5");
  rig::TestEditor &e = make();
  e.setConfigByString("colorpattern " + names + ", colormode " +
                      juce::String::fromUTF8("arc-en-ciel\xc3\xa9") + ", domainalign " +
                      juce::String::fromUTF8("fr\xc3\xa9quence") + ", paramcols " + names);
  EXPECT_EQ(e.getColorPatternNames(), juce::StringArray::fromTokens(names, " ", ""));
  EXPECT_EQ(e.paramNames, juce::StringArray::fromTokens(names, " ", ""));
  const juce::String written = "interface test, " + e.getConfigAsString();
  rig::TestEditor &f = make();
  f.setConfigByString(written);
  // The raw bytes are compared, so the written text has to be identical down to its encoding.
  EXPECT_EQ(std::string(("interface test, " + f.getConfigAsString()).toRawUTF8()),
            std::string(written.toRawUTF8()));
  EXPECT_EQ(std::string(f.getColorMode().toRawUTF8()), "arc-en-ciel\xc3\xa9");
  EXPECT_EQ(std::string(f.getDomainAlign().toRawUTF8()), "fr\xc3\xa9quence");

  // A clause that is not UTF-8 is refused; the message does not repeat it.
  for (const char *bytes : {"\xff\xfe", "ab\xc3", "\xed\xa0\x80", "\xc0\xaf"}) {
    rig::TestEditor &g = make();
    const juce::String before = stateOf(g);
    // Two clauses carry the bad bytes and the third is sound, which shows that a refused clause
    // does not stop the rest of the string.
    g.setConfigByString("domainalign " + juce::String::fromUTF8(bytes) + ", colormode x" +
                        juce::String::fromUTF8(bytes) + ", thickness 3");
    EXPECT_EQ(g.getLineThickness(), 3);
    // Undoes the one valid clause, so that the state can be compared with the one taken before.
    g.setLineThickness(1);
    EXPECT_EQ(stateOf(g), before);
    // One message for each of the two refused clauses. In the first round this also shows that the
    // valid names read earlier caused none.
    ASSERT_EQ(listener.calls.size(), 2u);
    for (const std::string &m : listener.calls)
      EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(m.c_str(), (int)m.size())) << bytes;
    listener.calls.clear();
  }

  const int count = 200000;
  std::string depth = "depth", cols = "paramcols", many;
  // Even positions get -1 and odd ones 2.5, so the single column takes the first pair, and the
  // columns are named c0 to c199999.
  for (int i = 0; i < count; ++i) {
    depth += i % 2 == 0 ? " -1" : " 2.5";
    cols += " c" + std::to_string(i);
  }
  for (int i = 0; i < count / 2; ++i)
    many += "progress " + std::to_string(i) + ", ";
  many += "thickness 4";
  rig::TestEditor &h = make();
  h.setConfigByString(juce::String(depth + ", " + cols));
  EXPECT_EQ(h.getDepthMinima(), (juce::Array<double>{-1}));
  EXPECT_EQ(h.getDepthMaxima(), (juce::Array<double>{2.5}));
  ASSERT_EQ(h.paramNames.size(), count);
  EXPECT_EQ(h.paramNames[count - 1], "c" + juce::String(count - 1));
  h.setConfigByString(juce::String(many));
  // The last of the repeated clauses wins: 200000 / 2 - 1 = 99999. Progress is stored as given,
  // without a cut to 1.
  EXPECT_EQ(h.getProgress(), count / 2 - 1);
  EXPECT_EQ(h.getLineThickness(), 4);
  // A number of a million digits is out of range.
  h.setConfigByString(juce::String("bounds " + std::string(1000000, '9') + " 1"));
  EXPECT_EQ(listener.count("postError configuration \"bounds 999"), 1);
  // The listener was last cleared before the long strings, so this single message also proves that
  // they were read without complaint.
  EXPECT_TRUE(listener.calls.size() == 1u);
}
