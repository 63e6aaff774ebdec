// The "-O" selectors through leccmd: settings per selector, the column
// format and data file name of the common tail, and their errors.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "option_rows.h"

namespace {

using rowtest::A;
using rowtest::G;
using rowtest::kLeccmd;
using rowtest::missing;
using rowtest::Outcome;
using rowtest::parse;
using rowtest::text;
using rowtest::unknown;
using Case = rowtest::CaseOf<std::function<void(G, A)>>;

// Gives each check the parsed settings as g and the first entry of g.mAnalysisParams as a, so a
// row can test both without looking the entry up itself. A row lists the arguments, the expected
// error text ("" for none) and the check, or nullptr where the error text is all that is compared.
void runCases(const std::vector<Case> &cases)
{
  rowtest::runCases(cases, [](const auto &check, G g) { check(g, g.mAnalysisParams[0]); });
}

// The message quotes the whole argument, so a bad letter after a valid selector reports "-OFx" and
// not just "x".
std::string unknownFormat(const char *e)
{
  return kLeccmd + text("leccmd:unknowndataformat", e);
}

} // namespace

TEST(OutputRows, Selectors)
{
  trntest::roadInit();
  // The rows build their expected texts while this list is evaluated, which is after roadInit has
  // run.
  runCases({
      {{"-Oa", "data.txt", "out"},
       "",
       [](G g, A a) {
         // With two names after the selector, the first is the data file and the last the output
         // file.
         EXPECT_EQ(g.mDataFileName, "data.txt");
         EXPECT_TRUE(g.mASelection);
         EXPECT_TRUE(a.mEnvp);
         EXPECT_TRUE(a.mDataOutput && a.mOMark);
         EXPECT_EQ(g.mParams.mOutName, "out");
       }},
      {{"-Oa", "null", "out"}, "", [](G g, A) { EXPECT_EQ(g.mDataFileName, ""); }},
      {{"-Oa", "out"},
       "",
       [](G g, A) {
         // A single name is the output file, so the data file name stays empty. The word "null" in
         // the row before also gives an empty name, but keeps its place in the argument order.
         EXPECT_EQ(g.mDataFileName, "");
         EXPECT_EQ(g.mParams.mOutName, "out");
       }},
      {{"-Oa:t,amp"},
       "",
       [](G g, A) {
         // The text after the colon is stored unchanged, and the flag records that the format was
         // given by the user.
         EXPECT_EQ(g.mColumnFormat, "t,amp");
         EXPECT_TRUE(g.mColumnFormatGiven);
       }},
      {{"-OS7"},
       "",
       [](G g, A) {
         // Mode 7 turns the full data frame output on. In the next row a following "-OS8" turns it
         // off again, so the later selector decides.
         EXPECT_EQ(g.mTemplateMode, 7);
         EXPECT_TRUE(g.mFullDataFrameOutput);
       }},
      {{"-OS7", "-OS8"}, "", [](G g, A) { EXPECT_FALSE(g.mFullDataFrameOutput); }},
      {{"-OS9"}, kLeccmd + text("leccmd:gabmodeerror", "-OS9", 9), nullptr},
      {{"-OS3d"},
       "",
       [](G g, A a) {
         // The digit is read as the mode and the rest as modifiers: 3 brings its own column
         // format, and d sets the sample type without touching that format.
         EXPECT_EQ(g.mColumnFormat, "t,amp,phase");
         EXPECT_TRUE(a.mEnvp);
         EXPECT_EQ(g.mOutSampleType, 'd');
       }},
      {{"-Og6"},
       "",
       [](G g, A) {
         EXPECT_EQ(g.mColumnFormat, "t,amp");
         EXPECT_TRUE(g.mTemplateSelection);
       }},
      {{"-Og7"},
       "",
       [](G g, A a) {
         // Unlike mode 6 above, mode 7 leaves the column format to others, yet it still switches
         // mEnvp on.
         EXPECT_FALSE(g.mColumnFormatGiven);
         EXPECT_TRUE(a.mEnvp);
       }},
      {{"-Og8"}, kLeccmd + text("leccmd:gabmodeerror", "-Og8", 7), nullptr},
      {{"-OM3"}, kLeccmd + text("leccmd:parameterranged", 1, 2, "-OM", 3), nullptr},
      {{"-OM2d"},
       "",
       [](G g, A) {
         // The number must be 1 or 2, as the refused "-OM3" above shows, and a type letter may
         // still follow it.
         EXPECT_EQ(g.mAveraging, 2);
         EXPECT_EQ(g.mOutSampleType, 'd');
       }},
      {{"-OF-d"},
       "",
       [](G g, A a) {
         // The sign and the type letter are separate modifiers in one argument: "-" gives the
         // table sign -1 and d the sample type. The next row shows that any letter such as x makes
         // the whole argument an unknown format.
         EXPECT_EQ(g.mTableSign, -1);
         EXPECT_EQ(g.mOutSampleType, 'd');
         EXPECT_EQ(g.mTableMode, 2);
         EXPECT_EQ(g.mOutFormat, 7);
         EXPECT_EQ(a.mEncoding, 512);
       }},
      {{"-OFx"}, unknownFormat("-OFx"), nullptr},
      {{"-OGc1", "-F0", "f.f0"},
       kLeccmd + "True-env analysis is necessary for GCI detection",
       nullptr},
      {{"-OGc", "-F0", "f.f0", "-Atenv"},
       "",
       [](G, A a) { EXPECT_TRUE(a.mTrueEnvelope && a.mEnvGlMrk); }},
      {{"-OG", "-F0", "f.f0"}, "", nullptr},
      {{"-OG"}, kLeccmd + "f0 file is necessary for any glottis analysis", nullptr},
      {{"-Og3"}, "", nullptr},
      {{"-OGc1", "-F0", "f.f0", "-Atenv"},
       "",
       [](G g, A a) {
         // This needs both an f0 file and the true envelope; the row above without "-Atenv" fails.
         // Here "-Atenv" comes after the selector and still counts, so the requirement can be
         // judged only once all arguments have been read.
         EXPECT_TRUE(g.mGciC);
         EXPECT_EQ(a.mGciAlgorithm, 1);
         // The mark is set in the second entry of mAnalysisParams as well as in the first one,
         // which the checks receive as a.
         EXPECT_TRUE(a.mEnvGlMrk && g.mAnalysisParams[1].mEnvGlMrk);
         // Both values are kept as text, so the sign in "+0" is part of what is compared.
         EXPECT_EQ(a.mEnvRd, "-1");
         EXPECT_EQ(a.mEnvRdNew, "+0");
         EXPECT_EQ(g.mOutFormat, 10);
       }},
      {{"-OG3"}, kLeccmd + "Selected GCI Algorithm is unknown '3'\n\n", nullptr},
      {{"-OGd", "-F0", "f.f0"}, "", [](G g, A) { EXPECT_EQ(g.mOutSampleType, 'd'); }},
      {{"-OGx"}, kLeccmd + "Unknown Glottal Pulse estimation modifier 'x'\n\n", nullptr},
      {{"-OL"},
       "",
       [](G g, A a) {
         // Without a number or method letter the order is 44 and the method 1.
         EXPECT_EQ(a.mLsfOrder, 44);
         EXPECT_EQ(a.mLsfMethod, 1);
         // Both flags are set here, but a later "-OE" clears a.mLsf again, as the row with the two
         // selectors shows.
         EXPECT_TRUE(a.mLsf && g.mLsfSelector);
       }},
      {{"-OL12n"},
       "",
       [](G, A a) {
         // The letter n chooses method 2, which takes even orders: 12 passes here, and 13 in the
         // next row is refused.
         EXPECT_EQ(a.mLsfOrder, 12);
         EXPECT_EQ(a.mLsfMethod, 2);
       }},
      {{"-OL13n"},
       kLeccmd + "LSF computation: Odd order with Newton's method is not yet implemented\n\n",
       nullptr},
      {{"-OLd20c"},
       "",
       [](G g, A a) {
         // The type letter may also stand before the number: d is the sample type, 20 the order,
         // and c names method 1, the same as the default.
         EXPECT_EQ(g.mOutSampleType, 'd');
         EXPECT_EQ(a.mLsfOrder, 20);
         EXPECT_EQ(a.mLsfMethod, 1);
       }},
      {{"-OL20q"}, kLeccmd + "LSF computation: Unknown method 'q'\n\n", nullptr},
      {{"-OL", "-OE"}, "", [](G, A a) { EXPECT_FALSE(a.mLsf); }},
      {{"-OT"},
       "",
       [](G g, A a) {
         EXPECT_EQ(g.mTableMode, 1);
         EXPECT_TRUE(a.mOTMark);
         EXPECT_EQ(a.mEncoding, 2048);
       }},
      {{"-OTEd"},
       "",
       [](G g, A) {
         // The E raises the table mode from the 1 of a plain "-OT" to 5, and the d after it is
         // still read as the sample type.
         EXPECT_EQ(g.mTableMode, 5);
         EXPECT_EQ(g.mOutSampleType, 'd');
       }},
      {{"-OV"},
       "",
       [](G g, A a) {
         EXPECT_EQ(g.mOutFormat, 8);
         EXPECT_TRUE(a.mOVMark);
       }},
      {{"-ONa"},
       "",
       [](G g, A a) {
         // The letter a sets the same selection flag as "-Oa", but no analysis output is
         // requested.
         EXPECT_TRUE(g.mASelection);
         EXPECT_FALSE(g.mAnalysisOutputRequest);
         EXPECT_EQ(g.mOutFormat, 9);
         EXPECT_TRUE(a.mONMarks[0] && a.mONMarks[1]);
       }},
      {{"-Of3d"},
       "",
       [](G g, A) {
         EXPECT_EQ(g.mF0Variant, 3);
         EXPECT_EQ(g.mOutSampleType, 'd');
         EXPECT_EQ(g.mOutFormat, 5);
       }},
      {{"-OK7", "-Ok3"},
       "",
       [](G g, A) {
         // Upper and lower case are two selectors with a value each, so both can stand in one
         // command without overwriting one another. Neither requests data output.
         EXPECT_EQ(g.mOKValue, 7);
         EXPECT_EQ(g.mOkValue, 3);
         EXPECT_FALSE(g.mDataOutputRequest);
       }},
      {{"-Osw24"},
       "",
       [](G g, A a) {
         // 24 bits are stored as 3 bytes per sample. Asking for sound output leaves the data
         // output off.
         EXPECT_EQ(g.mOutputRequest.mSampleSize, 3);
         EXPECT_EQ(g.mOutputRequest.mSampleCode, 1);
         EXPECT_TRUE(g.mOutputRequest.mSoundOutput);
         EXPECT_FALSE(a.mDataOutput);
       }},
      {{"-O"}, unknownFormat("-O"), nullptr},
      {{"-OX"}, unknownFormat("-OX"), nullptr},
  });
}

TEST(OutputRows, Warnings)
{
  trntest::roadInit();
  Outcome w12 = parse({"-Osw12"});
  EXPECT_EQ(w12.error, "");
  // A size of 12 bits is not refused: the parser warns, goes on with 16 bits, which is 2 bytes,
  // and reports no error.
  EXPECT_EQ(w12.printed, text("leccmd:SampleSizeUnknown", "12", 16));
  EXPECT_EQ(w12.g->mOutputRequest.mSampleSize, 2);

  // One command can give both a warning and an error, and the two are kept in separate fields of
  // the outcome.
  Outcome skipped = parse({"-Osw", "x", "out"});
  EXPECT_EQ(skipped.printed,
            "\n*** WARNING: " + std::string(LookupMessage("leccmd:outputflagskipped")) + "\n");
  EXPECT_EQ(skipped.error, kLeccmd + text("leccmd:outputfilepos", "x"));

  // Mode 3 has its own columns, so the format after the colon is dropped with a warning and
  // "t,amp,phase" stays.
  Outcome columns = parse({"-OS3:t,amp"});
  EXPECT_EQ(columns.error, "");
  EXPECT_EQ(columns.printed,
            "\n*** WARNING: " + std::string(LookupMessage("leccmd:gabaritformaterror")) + "\n");
  EXPECT_EQ(columns.g->mColumnFormat, "t,amp,phase");
}

// The help's list of "-O" selectors names exactly the selectors the parser
// takes: each listed one parses, every other letter ("d" among them) is an
// unknown format.
TEST(OutputRows, TheHelpListsEverySelectorTheParserTakes)
{
  trntest::roadInit();
  // Maps each accepted letter to an argument that parses, with a number added for some of them. A
  // new selector in the parser needs an entry here and a mention in the help text, or the test
  // fails.
  const std::map<char, std::string> taken = {
      {'E', "-OE"}, {'F', "-OF"},  {'G', "-OG"},  {'K', "-OK1"},  {'L', "-OL"}, {'M', "-OM1"},
      {'N', "-ON"}, {'S', "-OS0"}, {'T', "-OT"},  {'V', "-OV"},   {'a', "-Oa"}, {'b', "-Ob"},
      {'f', "-Of"}, {'g', "-Og0"}, {'k', "-Ok1"}, {'s', "-Osw16"}};
  const std::string help = LookupMessage("leccmd:usagebody-Odatatable");
  std::set<char> listed;
  // Counts "-O" just at the start of the text or after a blank, and when a letter follows, so a
  // "-O" inside a word or at the very end is passed over. The length test comes before the read at
  // at + 2, and the set drops repeated mentions.
  for (std::size_t at = help.find("-O"); at != std::string::npos; at = help.find("-O", at + 1))
    if ((at == 0 || help[at - 1] == ' ') && at + 2 < help.size() &&
        std::isalpha((unsigned char)help[at + 2]))
      listed.insert(help[at + 2]);
  std::set<char> expected;
  for (const auto &t : taken)
    expected.insert(t.first);
  EXPECT_EQ(listed, expected) << help;
  // In ASCII six other characters lie between 'Z' and 'a', which the isalpha test skips.
  for (char c = 'A'; c <= 'z'; ++c) {
    if (!std::isalpha((unsigned char)c))
      continue;
    const auto it = taken.find(c);
    // Letters outside the map are tried bare, such as "-OX", and must come back as unknown
    // formats.
    const std::string e = it != taken.end() ? it->second : std::string("-O") + c;
    SCOPED_TRACE(e);
    // Glottal closures are checked against the missing f0 file, after the walk.
    const std::string error = it == taken.end() ? unknownFormat(e.c_str())
                              : c == 'G' ? kLeccmd + "f0 file is necessary for any glottis analysis"
                                         : "";
    EXPECT_EQ(parse({e, "out"}).error, error);
  }
}
