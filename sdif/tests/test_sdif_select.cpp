// Selection syntax, element lists, masks and tests.
#include <climits>

#include "sdif_test_util.h"

namespace {

SdifSignature S(const char *s)
{
  return SdifStringToSignature(s);
}

// Parses one "file::selection" text on construction and keeps whatever the parser wrote to stderr
// in errors. Googletest allows one stderr capture at a time, so do not build a Selection while
// another capture is open.
struct Selection {
  SdifSelectionT *s;
  std::string errors;
  explicit Selection(const char *name)
  {
    s = SdifCreateSelection();
    testing::internal::CaptureStderr();
    SdifGetFilenameAndSelection(name, s);
    errors = testing::internal::GetCapturedStderr();
  }
  // The object owns s, so nothing reached through it, lists and masks included, may be used after
  // the Selection goes out of scope.
  ~Selection() { SdifFreeSelection(s); }
  // Renders a list as text: a plain value gives "1", a range "3-5", a delta "10+2". Passing 0 as
  // the last argument below keeps each element as it was typed; ElementTests passes 1 to get
  // resolved bounds.
  std::vector<std::string> ints(SdifListT *l)
  {
    std::vector<std::string> out;
    SdifSelectIntRangeT r;
    // The loop position lives in the list itself, so each walk must restart it and two walks over
    // one list cannot be interleaved.
    SdifListInitLoop(l);
    while (SdifSelectGetNextIntRange(l, &r, 0))
      out.push_back(r.rangetype ? std::to_string(r.low) + (r.rangetype == sst_range ? "-" : "+") +
                                      std::to_string(r.high)
                                : std::to_string(r.low));
    return out;
  }
};

} // namespace

using SdifSelect = SdifTest;

TEST_F(SdifSelect, ParsesLists)
{
  // Text after "::" with no leading symbol is read as frame signatures.
  Selection a("a.sdif::1FQ0");
  EXPECT_STREQ(a.s->filename, "a.sdif");
  EXPECT_EQ(SdifSelectGetFirstSignature(a.s->frame, 0), S("1FQ0"));
  EXPECT_EQ(a.errors, "");

  Selection b("dir/x.sdif::#1,3-5 @0.5+0.1");
  EXPECT_STREQ(b.s->basename, "x.sdif");
  EXPECT_EQ(b.ints(b.s->stream), (std::vector<std::string>{"1", "3-5"}));
  SdifSelectRealRangeT t;
  SdifListInitLoop(b.s->time);
  ASSERT_EQ(SdifSelectGetNextRealRange(b.s->time, &t, 0), 1);
  // A delta keeps its two numbers as written: high is the 0.1 on either side of low, not an upper
  // bound.
  EXPECT_EQ(t.low, 0.5);
  EXPECT_EQ(t.high, 0.1);
  EXPECT_EQ(t.rangetype, sst_delta);
  EXPECT_EQ(b.s->streammask.max, 5u);
  // num counts the selected integers, not the list elements: "1,3-5" has two elements but selects
  // 1, 3, 4 and 5. The loop below runs to 7 to look past max as well.
  EXPECT_EQ(b.s->streammask.num, 4u);
  for (uint32_t i = 0; i <= 7; i++)
    EXPECT_EQ(SdifSelectTestIntMask(&b.s->streammask, i), i == 1 || (i >= 3 && i <= 5)) << i;

  // The last "::" separates the file name from the selection, so the name may contain "::" itself.
  // The symbols are # stream, : frame, / matrix, . column, _ row and @ time.
  Selection c("f.sdif::a::b.sdif::#2 :1FQ0,1PIC /1FQ0 .1-2 _3 @0.5-2");
  EXPECT_STREQ(c.s->filename, "f.sdif::a::b.sdif");
  EXPECT_EQ(c.ints(c.s->stream), (std::vector<std::string>{"2"}));
  EXPECT_EQ(SdifListGetNbData(c.s->frame), 2u);
  EXPECT_EQ(SdifSelectGetFirstSignature(c.s->matrix, 0), S("1FQ0"));
  EXPECT_EQ(c.ints(c.s->column), (std::vector<std::string>{"1-2"}));
  EXPECT_EQ(c.ints(c.s->row), (std::vector<std::string>{"3"}));
  // Both ends of a time range belong to it: 0.5 and 2.0 match, 2.01 does not.
  EXPECT_EQ(SdifSelectTestReal(c.s->time, 0.5), 1);
  EXPECT_EQ(SdifSelectTestReal(c.s->time, 2.0), 1);
  EXPECT_EQ(SdifSelectTestReal(c.s->time, 2.01), 0);
  EXPECT_EQ(c.errors, "");

  // Without a selection every list is empty, and an empty list selects everything, even a negative
  // time.
  Selection none("plain.sdif");
  EXPECT_EQ(SdifSelectTestIntMask(&none.s->streammask, 12345), 1);
  EXPECT_EQ(SdifSelectTestReal(none.s->time, -1), 1);
}

TEST_F(SdifSelect, InvalidSelectionsReportAndEnd)
{
  // A null detail marks input that must parse without a report: a list symbol with nothing after
  // it is accepted.
  struct Case {
    const char *name, *detail, *list;
  } cases[] = {
      {"x::/1FQ0-1FQ1", "Range only permitted with numerical values", "matrix"},
      {"x::#1 2", "No separator after value '2'", "stream"},
      {"x::.Frequency", "Can't read value from 'Frequency'", "column"},
      {"x::#1-", "Malformed range expression", "stream"},
      {"x::#1-3-4", "Another range symbol '-' after complete range", "stream"},
      {"x::#1-5 word", "No separator after value 'word'", "stream"},
      {"x::#", nullptr, nullptr},
      {"x::@x", "Can't read value from 'x'", "time"},
  };
  for (const Case &c : cases) {
    Selection s(c.name);
    if (!c.detail) {
      EXPECT_EQ(s.errors, "") << c.name;
      continue;
    }
    EXPECT_NE(s.errors.find(std::string("ERROR: SDIF selection: can't parse ") + c.list),
              std::string::npos)
        << c.name << ": " << s.errors;
    EXPECT_NE(s.errors.find(c.detail), std::string::npos) << c.name << ": " << s.errors;
  }
  // The whole report: the list, the input from the current token, the text
  // read before it, the detail.
  Selection gap("x::#1 2");
  // The report is compared in full, so its punctuation and line ends count: this one ends in three
  // newlines, the next in two.
  EXPECT_EQ(gap.errors,
            "ERROR: SDIF selection: can't parse stream from '2'\n(recently read: '#1 '):\n"
            "No separator after value '2'\n\n\n");
  Selection again("x::#1-3-4");
  EXPECT_EQ(again.errors,
            "ERROR: SDIF selection: can't parse stream from '-4'\n(recently read: '#1-3'):\n"
            "Another range symbol '-' after complete range\n\n");
  // A list symbol after a complete list would make no progress.
  SdifSelectionT *sel = SdifCreateSelection();
  SdifInitSelection(sel, "x", 1);
  testing::internal::CaptureStderr();
  // The result is 0 when parsing fails and 1 when it succeeds.
  EXPECT_EQ(SdifReplaceSelection("#1 :: #2", sel), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("No separator"), std::string::npos);
  // A null text is a valid request that empties the lists. The sel object is reused after the
  // failed parse, and its file name outlasts all these replacements.
  EXPECT_EQ(SdifReplaceSelection(nullptr, sel), 1);
  EXPECT_EQ(SdifListGetNbData(sel->stream), 0u);
  EXPECT_EQ(SdifReplaceSelection("#4", sel), 1);
  EXPECT_STREQ(sel->filename, "x");
  SdifFreeSelection(sel);
}

// Numbers are clipped to 0..2147483647 before they enter the mask. "-3-2" selects 0, 1 and 2, so
// num is 3; "-2147483648+2147483647" reaches up to -1 and selects nothing; 4000000000 becomes
// 2147483647. A mask whose elements were all negative matches nothing, though its num is 0 just as
// for an empty list, which matches everything; num alone cannot tell the two apart.
TEST_F(SdifSelect, MasksNeverWrap)
{
  struct Case {
    const char *text;
    uint32_t num, max;
    std::vector<uint32_t> in, out;
  } cases[] = {
      {"#10+2", 5, 12, {8, 12}, {7, 13}},
      {"#-5", 0, 0, {}, {0, 5, 0xFFFFFFFFu}},
      {"#-3-2", 3, 2, {0, 2}, {3}},
      {"#-2147483648+2147483647", 0, 0, {}, {0, 1}},
      {"#4000000000", 1, 2147483647, {2147483647}, {0, 4000000000u}},
      {"#0-2147483647", 0xFFFFFFFFu, 2147483647, {0, 5, 2000000, 2147483647}, {}},
      {"#3,2000000-2000002", 4, 2000002, {3, 2000000, 2000002}, {4, 1999999, 2000003}},
  };
  for (const Case &c : cases) {
    Selection s((std::string("f::") + c.text).c_str());
    SdifSelectIntMaskT &m = s.s->streammask;
    // 0xFFFFFFFF in the table is a marker, not an expected count: "0-2147483647" covers 2147483648
    // values, one more than a signed 32-bit count can hold, so only that excess is checked.
    if (c.num != 0xFFFFFFFFu)
      EXPECT_EQ(m.num, c.num) << c.text;
    else
      EXPECT_GT(m.num, 2147483647u) << c.text;
    EXPECT_EQ(m.max, c.max) << c.text;
    EXPECT_LE(m.masksize, SDIF_MASK_LIMIT + 1) << c.text;
    for (uint32_t i : c.in)
      EXPECT_EQ(SdifSelectTestIntMask(&m, i), 1) << c.text << " " << i;
    for (uint32_t i : c.out)
      EXPECT_EQ(SdifSelectTestIntMask(&m, i), 0) << c.text << " " << i;
  }
}

TEST_F(SdifSelect, PrintedSelection)
{
  Selection s("d/x.sdif::#1,3-5 :1FQ0 @0.5+0.1");
  FILE *out = tmpfile();
  // Mode 0 prints ranges as typed, mode 1 resolves deltas to bounds, so 0.5 + 0.1 becomes 0.4 -
  // 0.6. The stream list looks the same both times because 3-5 is already a range.
  SdifPrintSelection(out, s.s, 0);
  SdifPrintSelection(out, s.s, 1);
  // C requires a repositioning call between writing and reading the same stream.
  rewind(out);
  std::string text;
  for (int c; (c = getc(out)) != EOF;)
    text += (char)c;
  fclose(out);
  const std::string once = "selection: file d/x.sdif  basename x.sdif\n"
                           "   stream: 1, 3 - 5\n"
                           "   frame : 1FQ0\n"
                           "   matrix: any\n"
                           "   column: any\n"
                           "   row   : any\n";
  EXPECT_EQ(text, once + "   time  : 0.5 + 0.1\n" + once + "   time  : 0.4 - 0.6\n");
}

TEST_F(SdifSelect, CallerMaskFromAList)
{
  SdifListT *l = SdifCreateList(SdifKillSelectElement);
  SdifSelectIntMaskT mask;
  memset(&mask, 0xAB, sizeof mask); // the caller's record needs no preparation
  SdifSelectGetIntMask(l, &mask);
  EXPECT_EQ(mask.num, 0u);
  EXPECT_EQ(SdifSelectTestIntMask(&mask, 99), 1);
  SdifSelectAddInt(l, 1);
  SdifSelectAddIntRange(l, 3, sst_range, 5);
  // The same record is filled again with no free in between, and must now describe the list as it
  // stands: 1 and 3 to 5, four values.
  SdifSelectGetIntMask(l, &mask);
  EXPECT_EQ(mask.num, 4u);
  EXPECT_EQ(mask.max, 5u);
  EXPECT_EQ(SdifSelectTestIntMask(&mask, 6), 0);
  SdifSelectFreeIntMask(&mask);
  SdifKillList(l);
}

TEST_F(SdifSelect, ElementTests)
{
  SdifListT *l = SdifCreateList(SdifKillSelectElement);
  // A delta spans both sides of its centre: 10 with 2 covers 8 to 12.
  SdifSelectAddIntRange(l, 10, sst_delta, 2);
  SdifListInitLoop(l);
  SdifSelectElementT *e = (SdifSelectElementT *)SdifListGetNext(l);
  EXPECT_EQ(SdifSelectTestIntRange(e, 8), 1);
  EXPECT_EQ(SdifSelectTestIntRange(e, 12), 1);
  EXPECT_EQ(SdifSelectTestIntRange(e, 13), 0);
  EXPECT_EQ(SdifSelectTestIntRange(nullptr, 1), 0);
  // The bounds may come in descending order; 5 to 3 still contains 4.
  SdifSelectAddIntRange(l, 5, sst_range, 3);
  EXPECT_EQ(SdifSelectTestInt(l, 4), 1);
  EXPECT_EQ(SdifSelectTestInt(l, 6), 0);
  SdifSelectIntRangeT r;
  SdifListInitLoop(l);
  SdifSelectGetNextIntRange(l, &r, 1);
  EXPECT_EQ(r.low, 8);
  EXPECT_EQ(r.high, 12);
  SdifListT *copy = SdifCreateList(SdifKillSelectElement);
  // Both lists free their elements when killed, so the append has to give the copy elements of its
  // own.
  SdifSelectAppendList(copy, l);
  EXPECT_EQ(SdifListGetNbData(copy), 2u);
  SdifKillList(copy);
  SdifKillList(l);

  SdifSelectionT *sel = SdifCreateSelection();
  SdifInitSelection(sel, "f", 1);
  SdifReplaceSelection("#2", sel);
  SdifFrameHeaderT h = {S("1FQ0"), 16, 0, 0xFFFFFFFFu, 1.0};
  // A frame whose stream number is 0xFFFFFFFF passes even though the selection names stream 2
  // alone; 3 is turned away.
  EXPECT_EQ(SdifFrameIsSelected(&h, sel), 1);
  h.NumID = 3;
  EXPECT_EQ(SdifFrameIsSelected(&h, sel), 0);
  h.NumID = 2;
  EXPECT_EQ(SdifFrameIsSelected(&h, sel), 1);
  SdifFreeSelection(sel);

  SdifListT *sigs = SdifCreateList(SdifKillSelectElement);
  EXPECT_EQ(SdifParseSignatureList(sigs, "1FQ0,1PIC"), 1);
  EXPECT_EQ(SdifSelectTestSignature(sigs, S("1PIC")), 1);
  EXPECT_EQ(SdifSelectTestSignature(sigs, S("1TRC")), 0);
  SdifKillList(sigs);
}

// Random selection texts: every parse ends, masks stay small.
TEST_F(SdifSelect, RandomSelectionsEnd)
{
  const char alphabet[] = ":#/._@,-+0123456789 1FQ0ab\t-+e.";
  int rounds = FuzzRounds();
  FuzzRandom next{4242};
  SdifSelectionT *sel = SdifCreateSelection();
  SdifInitSelection(sel, "f", 1);
  testing::internal::CaptureStderr();
  for (int round = 0; round < rounds; round++) {
    std::string text;
    size_t length = next() % 40;
    // Taking one off sizeof leaves out the terminating zero, which would otherwise cut the text
    // short for the parser.
    for (size_t i = 0; i < length; i++)
      text += alphabet[next() % (sizeof alphabet - 1)];
    // One selection serves all rounds, so each parse also has to replace whatever the previous
    // text, broken or not, left behind.
    SdifReplaceSelection(text.c_str(), sel);
    EXPECT_LE(sel->streammask.masksize, SDIF_MASK_LIMIT + 1);
    SdifSelectTestIntMask(&sel->rowmask, next());
  }
  testing::internal::GetCapturedStderr();
  SdifFreeSelection(sel);
}
