// The spectral-envelope options through leccmd on a fresh engine state, and
// the completion of the scaling texts after the walk.
#include <gtest/gtest.h>

#include <functional>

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
using Case = rowtest::CaseOf<std::function<void(A, A)>>;

// Every check receives both records of mAnalysisParams, index 0 as a and index 1 as b, so a row
// can tell which channel an option wrote. A row holds the arguments, the expected text and the
// check.
void runCases(const std::vector<Case> &cases)
{
  // An empty std::function throws when called, so rows that expect an error text and pass nullptr
  // depend on this lambda not being reached for them.
  rowtest::runCases(
      cases, [](const auto &check, G g) { check(g.mAnalysisParams[0], g.mAnalysisParams[1]); });
}

} // namespace

TEST(EnvelopeRows, Table)
{
  trntest::roadInit();
  runCases({
      {{"-envtr", "3hz"},
       "",
       [](A a, A) {
         // Number and unit come from one argument: "3hz" gives 3 and sets the Hz flag, whatever
         // the case of the letters. The next row has the unit without a number, and there the flag
         // stays off.
         EXPECT_EQ(a.mEnvTr, 3.0f);
         EXPECT_TRUE(a.mEnvTrHz);
       }},
      {{"-envtr", "Hz"}, "", [](A a, A) { EXPECT_FALSE(a.mEnvTrHz); }},
      {{"-envtr"}, kLeccmd + text("leccmd:parametermissing", "-envtr"), nullptr},
      {{"-envtrx", "3"}, unknown("-envtrx"), nullptr},
      {{"-envmo", "7"},
       "",
       [](A a, A b) {
         // A value without "::" goes to both channels.
         EXPECT_EQ(a.mEnvMode, 7);
         EXPECT_EQ(b.mEnvMode, 7);
       }},
      {{"-envmo", "5::9"},
       "",
       [](A a, A b) {
         // "::" splits the argument by channel, the left part for a and the right part for b.
         EXPECT_EQ(a.mEnvMode, 5);
         EXPECT_EQ(b.mEnvMode, 9);
       }},
      {{"-envmo", "::9"},
       "",
       [](A a, A b) {
         // An empty left part is no error and does not copy the right one: a holds 513, which is
         // not in the argument, while b takes 9.
         EXPECT_EQ(a.mEnvMode, 513);
         EXPECT_EQ(b.mEnvMode, 9);
       }},
      {{"-envgl", "a,b,c,1::d,e,f,0"},
       "",
       [](A a, A b) {
         // The first three list fields are kept as texts and the fourth becomes the flag, so the 1
         // turns mEnvGlOption on for a and the 0 turns it off for b.
         EXPECT_EQ(a.mEnvGl[0], "a");
         EXPECT_EQ(a.mEnvGl[1], "b");
         EXPECT_EQ(a.mEnvGl[2], "c");
         EXPECT_TRUE(a.mEnvGlOption);
         EXPECT_EQ(b.mEnvGl[0], "d");
         EXPECT_EQ(b.mEnvGl[2], "f");
         EXPECT_FALSE(b.mEnvGlOption);
       }},
      {{"-envgl", "a,b"},
       "",
       [](A a, A) {
         // A list may stop early; the absent third field then reads as an empty text.
         EXPECT_EQ(a.mEnvGl[1], "b");
         EXPECT_EQ(a.mEnvGl[2], "");
       }},
      {{"-envrd", "x,1"},
       "",
       [](A a, A) {
         // The field after the comma sets the same flag as the fourth field of "-envgl", so the
         // two options share mEnvGlOption.
         EXPECT_EQ(a.mEnvRd, "x");
         EXPECT_TRUE(a.mEnvGlOption);
       }},
      {{"-envrd", "x", "-envrdnew", "p::q"},
       "",
       [](A a, A b) {
         EXPECT_EQ(a.mEnvRd, "x");
         EXPECT_EQ(a.mEnvRdNew, "p");
         EXPECT_EQ(b.mEnvRdNew, "q");
       }},
      {{"-envglnew", "u,v,w,z"},
       "",
       [](A a, A) {
         // There is no flag field here: after two commas the rest stays in one piece, so the third
         // text is "w,z".
         EXPECT_EQ(a.mEnvGlNew[0], "u");
         EXPECT_EQ(a.mEnvGlNew[1], "v");
         EXPECT_EQ(a.mEnvGlNew[2], "w,z");
       }},
      {{"-envrd_par", "a::b"}, "", [](A a, A) { EXPECT_EQ(a.mEnvRdPar, "a::b"); }},
      {{"-envwarp", "::w2"},
       "",
       [](A a, A b) {
         EXPECT_EQ(a.mEnvWarp, "");
         EXPECT_EQ(b.mEnvWarp, "w2");
       }},
      {{"-envpl", "1::0"},
       "",
       [](A a, A b) {
         EXPECT_TRUE(a.mEnvPl);
         EXPECT_FALSE(b.mEnvPl);
       }},
      {{"-envpl", "::1"},
       "",
       [](A a, A b) {
         // For this switch an empty part means off, not a copy of the other channel.
         EXPECT_FALSE(a.mEnvPl);
         EXPECT_TRUE(b.mEnvPl);
       }},
      {{"-envpl", "x"}, kLeccmd + text("leccmd:parametermissing", "-envpl"), nullptr},
      {{"-envglmrk", "2"}, "", [](A a, A b) { EXPECT_TRUE(a.mEnvGlMrk && b.mEnvGlMrk); }},
      {{"-envp", "-M2048"},
       "",
       [](A a, A b) {
         // An argument that looks like another option still turns the switch on, for both
         // channels. "-envpl" differs: it reports a missing parameter when "x" follows.
         EXPECT_TRUE(a.mEnvp);
         EXPECT_TRUE(b.mEnvp);
       }},
      {{"-envp", "1::0"},
       "",
       [](A a, A b) {
         EXPECT_TRUE(a.mEnvp);
         EXPECT_FALSE(b.mEnvp);
       }},
      {{"-envp", "::1"},
       "",
       [](A a, A b) {
         EXPECT_FALSE(a.mEnvp);
         EXPECT_TRUE(b.mEnvp);
       }},
      {{"-envp", "0"}, "", [](A a, A) { EXPECT_FALSE(a.mEnvp); }},
      {{"-envf0sc", "2"}, "", [](A a, A) { EXPECT_EQ(a.mEnvF0Sc, 2.0f); }},
      {{"-envf0sc", "2.01"},
       kLeccmd + text("leccmd:parameterrangef", "-envf0sc", 0.0, 2.0, double(2.01f)),
       nullptr},
      {{"-envscal-dl,250", "a"},
       "",
       [](A a, A b) {
         // The method is part of the option name: "dl" gives 3, "ml" 2 and "en" 1. The number
         // after the comma is the reference frequency, 700 when left out. With only "a" given, the
         // second text is completed to "1".
         EXPECT_EQ(a.mEnvScalMethod, 3);
         EXPECT_EQ(a.mEnvScalRefFreq, 250);
         EXPECT_EQ(b.mEnvScalMethod, 3);
         EXPECT_EQ(a.mEnvScal[0], "a");
         EXPECT_EQ(a.mEnvScal[1], "1");
       }},
      {{"-envscal-dl", "a"}, "", [](A a, A) { EXPECT_EQ(a.mEnvScalRefFreq, 700); }},
      {{"-envscal-ml", "a,b"},
       "",
       [](A a, A) {
         EXPECT_EQ(a.mEnvScalMethod, 2);
         EXPECT_EQ(a.mEnvScal[1], "b");
       }},
      {{"-envscal-en", "a"}, "", [](A a, A) { EXPECT_EQ(a.mEnvScalMethod, 1); }},
      {{"-envscal-xy", "a"}, unknown("-envscal-xy"), nullptr},
      {{"-envscal"}, kLeccmd + text("leccmd:parametermissing", "-envscal"), nullptr},
      {{"-envscal-no", "a"},
       "",
       [](A a, A b) {
         // The "no" form completes the missing second text to "0" where the "dl" row above got
         // "1".
         EXPECT_EQ(a.mEnvScal[1], "0");
         EXPECT_EQ(b.mEnvScal[1], "0");
       }},
      {{"-envorder", "::30"},
       "",
       [](A a, A b) {
         EXPECT_EQ(a.mTrueEnvOrderText, "");
         EXPECT_EQ(b.mTrueEnvOrderText, "30");
       }},
      {{"-envf0max", "500"},
       "",
       [](A a, A) {
         // "-envf0max" writes to the text that "-envorder" also uses, and the flag tells later
         // readers that it holds a frequency and not an order.
         EXPECT_EQ(a.mTrueEnvOrderText, "500");
         EXPECT_TRUE(a.mTrueEnvOrderIsF0);
       }},
      {{"-lpcorder", "20::30"},
       "",
       [](A a, A b) {
         EXPECT_EQ(a.mOrderText, "20");
         EXPECT_EQ(b.mOrderText, "30");
       }},
      {{"-lpcorder", "::30"}, "", [](A a, A) { EXPECT_EQ(a.mOrderText, ""); }},
      {{"-output_env"}, "", [](A a, A) { EXPECT_TRUE(a.mOutputEnv); }},
      // A longer element falls to the refused letter "-o".
      {{"-output_envx"},
       std::string("\n*** ERROR: ") + LookupMessage("leccmd:nooutfromchannel2") + "\n",
       nullptr},
  });
}

// The completion of the second scaling text follows the analysis kind.
TEST(EnvelopeRows, ScalingTextCompletion)
{
  trntest::roadInit();
  // With one text given, "-Atenv" completes the second to "0" and "-Afft" to "1"; "-envscal-no"
  // turns this round, so under "-Atenv" it gives "1". A second text that is given, such as the 7,
  // is kept as it is.
  runCases({
      {{"-Atenv", "-envscal", "a"}, "", [](A a, A) { EXPECT_EQ(a.mEnvScal[1], "0"); }},
      {{"-Afft", "-envscal", "a"}, "", [](A a, A) { EXPECT_EQ(a.mEnvScal[1], "1"); }},
      {{"-Atenv", "-envscal-no", "a"}, "", [](A a, A) { EXPECT_EQ(a.mEnvScal[1], "1"); }},
      {{"-Atenv", "-envscal", "a,7"}, "", [](A a, A) { EXPECT_EQ(a.mEnvScal[1], "7"); }},
  });
}
