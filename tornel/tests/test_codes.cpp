// Module codes and names both ways, with the Part's table typed as data; the
// other code tables.
#include <gtest/gtest.h>

#include <string>

#include "child.h"
#include "tornel/util/codes.h"
#include "tornel/util/langmessages.h"

namespace {

// One name with its code: name goes into chainetocode and must give code, then code goes into
// codetochaine and must give back.
struct Row {
  const char *name;
  int code;
  // Kept apart from name because the trip is not always an identity: "envelop" returns as
  // "envlop", "filter" as "iir", and "freeze" has its own code 0x106 but reads back as "BADTYPE".
  const char *back;
};

// Variants differ from their base module in the second hex digit: ced 0x101 and ced_inv 0x111, mul
// 0x302, amul 0x312 and pmul 0x322. The last row pins 0xB00 as the answer for an unknown name.
const Row kTable[] = {
    {"num-num", 0x001, "num-num"},
    {"num-pos", 0x002, "num-pos"},
    {"num-mem", 0x003, "num-mem"},
    {"fft", 0x100, "fft"},
    {"ced", 0x101, "ced"},
    {"f0", 0x102, "f0"},
    {"formant_ced", 0x103, "formant_ced"},
    {"lpc", 0x104, "lpc"},
    {"formant_lpc", 0x105, "formant_lpc"},
    {"freeze", 0x106, "BADTYPE"},
    {"mask", 0x107, "mask"},
    {"newfreeze", 0x108, "BADTYPE"},
    {"pic", 0x109, "pic"},
    {"reasfft", 0x10A, "reasfft"},
    {"tenv", 0x10B, "tenv"},
    {"formant_tenv", 0x10C, "formant_tenv"},
    {"dap", 0x10D, "dap"},
    {"ced_inv", 0x111, "ced_inv"},
    {"f0p", 0x112, "f0p"},
    {"lpc_inv", 0x114, "lpc_inv"},
    {"tenv_inv", 0x11B, "tenv_inv"},
    {"dap_inv", 0x11D, "dap_inv"},
    {"bande", 0x200, "bande"},
    {"gabarit", 0x201, "gabarit"},
    {"harmony", 0x202, "harmony"},
    {"breakpt", 0x203, "breakpt"},
    {"ar", 0x204, "ar"},
    {"surface", 0x205, "surface"},
    {"fifof", 0x206, "fifof"},
    {"fof", 0x207, "fof"},
    {"comgab", 0x208, "BADTYPE"},
    {"clip", 0x209, "clip"},
    {"denoise", 0x20A, "BADTYPE"},
    {"fshift", 0x20B, "fshift"},
    {"sub", 0x20C, "sub"},
    {"envscal", 0x20D, "envscal"},
    {"vconv", 0x20E, "vconv"},
    {"cross", 0x300, "cross"},
    {"add", 0x301, "add"},
    {"mul", 0x302, "mul"},
    {"amul", 0x312, "amul"},
    {"pmul", 0x322, "pmul"},
    {"envelop", 0x600, "envlop"},
    {"gain", 0x601, "gain"},
    {"filter", 0x602, "iir"},
    {"tremolo", 0x603, "tremolo"},
    {"raw", 0xA00, "BADTYPE"},
    {"no-such-module", 0xB00, "BADTYPE"},
};

TEST(Codes, TableBothWays)
{
  for (const Row &r : kTable) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(chainetocode(r.name), r.code);
    EXPECT_STREQ(codetochaine(static_cast<ModuleTypesE>(r.code)), r.back);
  }
  // A code that no row lists must still give a string, so callers can print the result.
  EXPECT_STREQ(codetochaine(static_cast<ModuleTypesE>(0x702)), "BADTYPE");
}

TEST(Codes, OptionsAppendedToNames)
{
  // An option counts only behind certain names: "fft-noex" keeps 0x100, but "envelop-noex" gives
  // 0xB00 although "envelop" alone is 0x600. A bad tail spoils a good option too, as "clip-norm-x"
  // shows. Matching is case-sensitive.
  const std::pair<const char *, int> cases[] = {
      {"gabarit-noex", 0x201},
      {"gabarit-transp-noex", 0x201},
      {"clip-norm", 0x209},
      {"clip-noex", 0x209},
      {"num-num-noex", 0xB00},
      {"envelop-noex", 0xB00},
      {"fft-noex", 0x100},
      {"sub-noex-det", 0x20C},
      {"sub-det", 0x20C},
      {"breakpt-transp", 0x203},
      {"envscal-ml-en", 0x20D},
      {"fof-noex", 0x207},
      {"fifof-noex", 0x206},
      {"fshift-noex", 0x20B},
      {"bande-transp", 0x200},
      {"clip-norm-x", 0xB00},
      {"", 0xB00},
      {"FFT", 0xB00},
  };
  for (const auto &c : cases)
    EXPECT_EQ(chainetocode(c.first), c.second) << c.first;
}

TEST(Codes, EncodingsTemplatesMasksWaveForms)
{
  // Exactly one encoding bit must be set: 0x0300 holds both 0x0100 and 0x0200 and is invalid. Bits
  // outside the encoding do not disturb it, so 0x0801 reads as 0x0800 and 0x2100 as 0x0100.
  const std::pair<int, const char *> encodings[] = {
      {0x0100, "util:enc_complex"},  {0x0200, "util:enc_ampphas"}, {0x0400, "util:enc_ampfreq"},
      {0x0801, "util:enc_ampfreps"}, {0x0300, "util:invalid"},     {0, "util:invalid"},
      {0x1F00, "util:invalid"},      {0x2100, "util:enc_complex"},
  };
  for (const auto &e : encodings)
    EXPECT_STREQ(FFTencoding_to_string(e.first), LookupMessage(e.second)) << e.first;

  EXPECT_STREQ(GABenum_to_string(GAB_LOG8), "8-bit log-amp");
  EXPECT_STREQ(GABenum_to_string(GAB_AMP_REPLACE), "Amplitude only (replace)");
  EXPECT_STREQ(GABenum_to_string(GAB_FULL), "full frame");
  // One value on each side of the valid range, since an enum argument can carry either.
  EXPECT_STREQ(GABenum_to_string(static_cast<GabaritModeE>(8)), LookupMessage("util:invalid"));
  EXPECT_STREQ(GABenum_to_string(static_cast<GabaritModeE>(-1)), LookupMessage("util:invalid"));

  EXPECT_EQ(chartomask("amp"), 1);
  EXPECT_EQ(chartomask("freq"), 2);
  EXPECT_EQ(chartomask("weight"), 4);
  EXPECT_EQ(chartomask("all"), 6);
  // 8 is the answer for an unknown word, distinct from the masks above.
  EXPECT_EQ(chartomask("ALL"), 8);
  EXPECT_STREQ(masktochar(static_cast<AnaMaskE>(6)), "all");
  // The two directions are not inverse: mask 3 prints "all", which chartomask turns into 6.
  EXPECT_STREQ(masktochar(static_cast<AnaMaskE>(3)), "all");
  EXPECT_STREQ(masktochar(static_cast<AnaMaskE>(1)), "amp");
  EXPECT_STREQ(masktochar(static_cast<AnaMaskE>(2)), "freq");
  EXPECT_STREQ(masktochar(static_cast<AnaMaskE>(4)), "weight");

  // The captured text is shared, so it must be emptied before the check that the four known names
  // print nothing.
  trntest::clearCaptured();
  EXPECT_EQ(ampliChaineToType("sinus"), 0);
  EXPECT_EQ(ampliChaineToType("carre"), 1);
  EXPECT_EQ(ampliChaineToType("scie"), 2);
  EXPECT_EQ(ampliChaineToType("triangle"), 3);
  EXPECT_EQ(trntest::capturedText(), "");
  // An unknown wave falls back to 0, the same value as "sinus"; only the warning tells them apart.
  EXPECT_EQ(ampliChaineToType("square"), 0);
  EXPECT_EQ(trntest::capturedText(),
            std::string("\n*** WARNING: ") + LookupMessage("ampli:badtremtype") + "\n");
}

} // namespace
