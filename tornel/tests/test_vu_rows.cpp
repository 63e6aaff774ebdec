// The voiced/unvoiced classification options through leccmd on a fresh
// engine state.
#include <gtest/gtest.h>

#include <cmath>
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
using Case = rowtest::CaseOf<std::function<void(A)>>;

// Hands each row's check the first set of analysis parameters only.
void runCases(const std::vector<Case> &cases)
{
  rowtest::runCases(cases, [](const auto &check, G g) { check(g.mAnalysisParams[0]); });
}

using List = std::vector<float>;
const std::string kPartials = kLeccmd + "-vu_repset:: partial numbers need to be >=1";
const std::string kRange = kLeccmd + "-vu_repset::range specification error";

} // namespace

TEST(VuRows, Table)
{
  trntest::roadInit();
  // A row gives the arguments, the expected error, empty for success, and a check. In the partial
  // lists a reversed range adds nothing, non-ASCII bytes separate numbers, and a repeated option
  // replaces the earlier list. The limit of 65536 holds for the whole list, so "1:65536 2" fails
  // by one entry. For "-vu_dem", 4 and 7 lie inside 0 to 11 but are refused because bit 4 is set.
  runCases({
      {{"-vu_repset", "1,3:5 8"},
       "",
       [](A a) {
         // Comma and space both separate entries, and 3:5 expands to 3, 4, 5 with both ends
         // included.
         EXPECT_EQ(a.mVuRepSet, (List{1, 3, 4, 5, 8}));
         EXPECT_TRUE(a.mVuRep);
       }},
      {{"-vu_repset", ""},
       "",
       [](A a) {
         // An empty list is accepted and leaves the repetition off.
         EXPECT_TRUE(a.mVuRepSet.empty());
         EXPECT_FALSE(a.mVuRep);
       }},
      {{"-vu_repset", "2", "-vu_repset",
        "5:3 \xc3\xa9"
        "7"},
       "",
       [](A a) { EXPECT_EQ(a.mVuRepSet, (List{7})); }},
      {{"-vu_repset", "0"}, kPartials, nullptr},
      {{"-vu_repset", "3:0"}, kPartials, nullptr},
      {{"-vu_repset", "3:"}, kRange, nullptr},
      {{"-vu_repset", "3:x"}, kRange, nullptr},
      // A range is bounded: no allocation without limit from one argument.
      {{"-vu_repset", "1:4000000000"}, kRange, nullptr},
      {{"-vu_repset", "1:65536"}, "", [](A a) { EXPECT_EQ(a.mVuRepSet.size(), 65536u); }},
      // A partial number beyond the int range names none.
      {{"-vu_repset", "99999999999999999999"}, kRange, nullptr},
      {{"-vu_repset", "2147483648"}, kRange, nullptr},
      {{"-vu_repset", "1:65536 2"}, kRange, nullptr},
      {{"-vu_rep", "6"},
       "",
       [](A a) {
         // The argument is in decibels: 10^(6 / 20) = 10^0.3, about 1.995.
         EXPECT_NEAR(a.mVuRepGain, std::pow(10.0, 0.3), 1e-6);
         EXPECT_TRUE(a.mVuRep);
       }},
      {{"-vu_repset", "4", "-vu_rep", "0"},
       "",
       [](A a) {
         // 0 dB is a gain of 1. It does not clear the flag that "-vu_repset" raised before it,
         // while -6 on its own does not raise it.
         EXPECT_EQ(a.mVuRepGain, 1.0f);
         EXPECT_TRUE(a.mVuRep) << "kept";
       }},
      {{"-vu_rep", "-6"}, "", [](A a) { EXPECT_FALSE(a.mVuRep); }},
      {{"-vu_fr", "5000"},
       "",
       [](A a) {
         EXPECT_EQ(a.mVuFr[0], 5000.0f);
         // The upper frequency stays at 12000 while it is above the lower one; otherwise it
         // becomes 1.01 times the lower, so 13000 gives 13130 and 3000,3000 gives 3030.
         EXPECT_EQ(a.mVuFr[1], 12000.0f);
       }},
      {{"-vu_fr", "13000"}, "", [](A a) { EXPECT_EQ(a.mVuFr[1], 13130.0f); }},
      {{"-vu_fr", "3000,3000"}, "", [](A a) { EXPECT_EQ(a.mVuFr[1], 3030.0f); }},
      {{"-vu_dem", "3"}, "", [](A a) { EXPECT_EQ(a.mVuDem, 3); }},
      {{"-vu_dem", "8"}, "", [](A a) { EXPECT_EQ(a.mVuDem, 8); }},
      {{"-vu_dem", "4"}, kLeccmd + "invalid parameter bit 4 set in -vu_dem 4\n", nullptr},
      {{"-vu_dem", "7"}, kLeccmd + "invalid parameter bit 4 set in -vu_dem 7\n", nullptr},
      {{"-vu_dem", "12"}, kLeccmd + text("leccmd:parameterranged", 0, 11, "-vu_dem", 12), nullptr},
      {{"-vu_dem", "-1"}, kLeccmd + text("leccmd:parameterranged", 0, 11, "-vu_dem", -1), nullptr},
      {{"-keepUV", "TD"},
       "",
       [](A a) {
         // The letters combine, but one unknown letter refuses the whole argument, as "Tx" shows.
         EXPECT_TRUE(a.mKeepUVT);
         EXPECT_TRUE(a.mKeepUVD);
       }},
      {{"-keepUV", "Tx"}, missing("-keepUV"), nullptr},
      {{"-keepUV", "-T"}, missing("-keepUV"), nullptr},
      {{"-vu_nument", "1.5"},
       kLeccmd + text("leccmd:parameterrangef", "-vu_nument", 2.0, 44000.0, 1.5),
       nullptr},
      {{"-vu_nument", "8x"}, missing("-vu_nument"), nullptr},
      {{"-vu_f0lim", "60,500"},
       "",
       [](A a) {
         // The limits are kept as text, and a missing upper one is an empty string.
         EXPECT_EQ(a.mVuF0Lim[0], "60");
         EXPECT_EQ(a.mVuF0Lim[1], "500");
       }},
      {{"-vu_f0lim", "60"}, "", [](A a) { EXPECT_EQ(a.mVuF0Lim[1], ""); }},
      {{"-vu_fac", "40001"},
       kLeccmd + text("leccmd:parameterrangef", "-vu_fac", 0.0, 40000.0, 40001.0),
       nullptr},
      {{"-vu_rth", "0.5"}, "", [](A a) { EXPECT_EQ(a.mVuRth, 0.5f); }},
      {{"-vu_rth", "1.5"},
       kLeccmd + text("leccmd:parameterrangef", "-vu_rth", 0.0, 1.0, 1.5),
       nullptr},
  });
  // The capital form fills the first channel's file name and the small form the second's, so
  // neither overwrites the other.
  Outcome o = parse({"-Vuf", "a.vuf", "-vuf", "b.vuf"});
  EXPECT_EQ(o.g->mChannelParams[0].mVufFileName, "a.vuf");
  EXPECT_EQ(o.g->mChannelParams[1].mVufFileName, "b.vuf");
}
