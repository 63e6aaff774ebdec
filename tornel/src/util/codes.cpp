/*
 * Translates between the names used in text and the enum codes for modules, masks and tremolo
 * waves, and gives display names for encodings and modes. Module names are read by chainetocode,
 * which strips option suffixes step by step, and written by codetochaine from a table of its own.
 * The two directions are therefore not exact inverses. Input that isn't recognised yields an
 * unknown code, an "invalid" text or a default with a warning, not an exception thrown here.
 */
#include "tornel/util/codes.h"

#include <cstring>

#include "tornel/data/brkpoint.h"
#include "tornel/util/langmessages.h"

namespace {

struct Named {
  const char *name;
  ModuleTypesE code;
};

// The names given back for each code.
const Named kNames[] = {
    {"num-num", MT_NUM_NUM},
    {"num-pos", MT_NUM_POS},
    {"num-mem", MT_NUM_MEM},
    {"fft", MT_FFT},
    {"ced", MT_CED},
    {"f0", MT_F0},
    {"formant_ced", MT_FORMANT_CED},
    {"lpc", MT_LPC},
    {"formant_lpc", MT_FORMANT_LPC},
    {"mask", MT_MASK},
    {"pic", MT_PIC},
    {"reasfft", MT_REASFFT},
    {"tenv", MT_TENV},
    {"formant_tenv", MT_FORMANT_TENV},
    {"dap", MT_DAP},
    {"ced_inv", MT_CED_INV},
    {"f0p", MT_F0P},
    {"lpc_inv", MT_LPC_INV},
    {"tenv_inv", MT_TENV_INV},
    {"dap_inv", MT_DAP_INV},
    {"bande", MT_BANDE},
    {"gabarit", MT_GABARIT},
    {"harmony", MT_HARMONY},
    {"breakpt", MT_BREAKPT},
    {"ar", MT_AR},
    {"surface", MT_SURFACE},
    {"fifof", MT_FIFOF},
    {"fof", MT_FOF},
    {"clip", MT_CLIP},
    {"fshift", MT_FSHIFT},
    {"sub", MT_SUB},
    {"envscal", MT_ENVSCAL},
    {"vconv", MT_VCONV},
    {"cross", MT_CROSS},
    {"add", MT_ADD},
    {"mul", MT_MUL},
    {"amul", MT_AMUL},
    {"pmul", MT_PMUL},
    {"envlop", MT_ENVELOP},
    {"gain", MT_GAIN},
    {"iir", MT_FILTER},
    {"tremolo", MT_TREMOLO},
};

// The names of the last comparison step, in its order.
const Named kPlain[] = {
    {"vconv", MT_VCONV},
    {"fft", MT_FFT},
    {"freeze", MT_FREEZE},
    {"newfreeze", MT_NEWFREEZE},
    {"lpc", MT_LPC},
    {"dap", MT_DAP},
    {"reasfft", MT_REASFFT},
    {"ced", MT_CED},
    {"tenv", MT_TENV},
    {"pic", MT_PIC},
    {"mask", MT_MASK},
    {"f0p", MT_F0P},
    {"f0", MT_F0},
    {"raw", MT_RAW},
    {"formant_lpc", MT_FORMANT_LPC},
    {"formant_ced", MT_FORMANT_CED},
    {"formant_tenv", MT_FORMANT_TENV},
    {"lpc_inv", MT_LPC_INV},
    {"dap_inv", MT_DAP_INV},
    {"ced_inv", MT_CED_INV},
    {"tenv_inv", MT_TENV_INV},
    {"cross", MT_CROSS},
    {"mul", MT_MUL},
    {"amul", MT_AMUL},
    {"pmul", MT_PMUL},
    {"add", MT_ADD},
};

// Removes the first occurrence only, wherever it stands in the name, so a repeated option needs a
// repeated call.
std::string without(std::string s, const char *option)
{
  const std::size_t p = s.find(option);
  if (p != std::string::npos)
    s.erase(p, std::strlen(option));
  return s;
}

} // namespace

// The order of the steps decides which options a name may carry, since s loses more of them on the
// way down. "sub-noex-det" becomes "sub-det" in the first stripping and matches MT_SUB once "-det"
// is removed for that comparison alone. Moving a comparison up or down changes which spellings it
// accepts.
ModuleTypesE chainetocode(const std::string &name)
{
  // Compared before anything is stripped, so these names take no options: "gain-noex" ends as
  // MT_UNKNOWN.
  const Named asGiven[] = {{"num-num", MT_NUM_NUM}, {"num-mem", MT_NUM_MEM},
                           {"num-pos", MT_NUM_POS}, {"tremolo", MT_TREMOLO},
                           {"gain", MT_GAIN},       {"envelop", MT_ENVELOP},
                           {"filter", MT_FILTER}};
  for (const Named &n : asGiven)
    if (name == n.name)
      return n.code;
  std::string s = without(without(name, "-noex"), "-transp");
  if (s == "gabarit")
    return MT_GABARIT;
  if (s == "comgab")
    return MT_COMGAB;
  // The inner calls work on copies; s keeps its options for the comparisons that follow.
  if (without(without(s, "-noex"), "-transp") == "breakpt")
    return MT_BREAKPT;
  if (without(without(without(s, "-noex"), "-ml"), "-en") == "envscal")
    return MT_ENVSCAL;
  if (s == "surface")
    return MT_SURFACE;
  if (s == "harmony")
    return MT_HARMONY;
  // From here on a second "-noex" or "-transp" is gone as well: "bande-noex-noex" is accepted,
  // while "surface-noex-noex" is not, its comparison being already past.
  s = without(without(s, "-noex"), "-transp");
  if (s == "bande")
    return MT_BANDE;
  if (s == "ar")
    return MT_AR;
  if (without(s, "-noex") == "fifof")
    return MT_FIFOF;
  if (without(s, "-noex") == "fof")
    return MT_FOF;
  if (without(s, "-norm") == "clip")
    return MT_CLIP;
  if (s == "denoise")
    return MT_DENOISE;
  if (without(without(s, "-noex"), "-det") == "sub")
    return MT_SUB;
  if (without(s, "-noex") == "fshift")
    return MT_FSHIFT;
  for (const Named &n : kPlain)
    if (s == n.name)
      return n.code;
  return MT_UNKNOWN;
}

// The names come from kNames, not from the tables used for reading: MT_FILTER is read from
// "filter" but written as "iir". Codes absent from kNames, such as MT_RAW or MT_DENOISE, give
// "BADTYPE".
const char *codetochaine(ModuleTypesE code)
{
  for (const Named &n : kNames)
    if (n.code == code)
      return n.name;
  return "BADTYPE";
}

const char *FFTencoding_to_string(int encoding)
{
  // Only bits 8 to 12 take part, and exactly one of the four known bits must be set: 0x403 gives
  // 0x400 and is named, whereas 0x300 has two bits and is invalid.
  switch (encoding & 0x1F00) {
  case 0x100:
    return LookupMessage("util:enc_complex");
  case 0x200:
    return LookupMessage("util:enc_ampphas");
  case 0x400:
    return LookupMessage("util:enc_ampfreq");
  case 0x800:
    return LookupMessage("util:enc_ampfreps");
  default:
    return LookupMessage("util:invalid");
  }
}

const char *GABenum_to_string(GabaritModeE mode)
{
  // Indexed by the enum value, so the order has to follow GabaritModeE from 0 to 7.
  static const char *const names[] = {
      "8-bit log-amp", "Amplitude only",           "Phase only", "amp+phase", "freq+amp",
      "real/imag",     "Amplitude only (replace)", "full frame"};
  if (mode >= 0 && mode < 8)
    return names[mode];
  return LookupMessage("util:invalid");
}

AnaMaskE chartomask(const char *text)
{
  // strcmp must not see a null pointer; null counts as unknown.
  if (!text)
    return ANAMASK_UNKNOWN;
  if (std::strcmp(text, "amp") == 0)
    return ANAMASK_AMP;
  if (std::strcmp(text, "freq") == 0)
    return ANAMASK_FREQ;
  if (std::strcmp(text, "weight") == 0)
    return ANAMASK_WEIGHT;
  if (std::strcmp(text, "all") == 0)
    return ANAMASK_ALL;
  return ANAMASK_UNKNOWN;
}

const char *masktochar(AnaMaskE mask)
{
  switch (mask) {
  case ANAMASK_AMP:
    return "amp";
  case ANAMASK_FREQ:
    return "freq";
  case ANAMASK_WEIGHT:
    return "weight";
  // ANAMASK_UNKNOWN lands here too, so it comes back as ANAMASK_ALL when the text is read again.
  default:
    return "all";
  }
}

int tremoloWaveCode(const char *text)
{
  // The position in this list is the code: "sinus" is 0 and "triangle" is 3. Null or other text
  // gives -1.
  const char *const forms[] = {"sinus", "carre", "scie", "triangle"};
  for (int i = 0; i < 4; ++i)
    if (text && std::strcmp(text, forms[i]) == 0)
      return i;
  return -1;
}

int ampliChaineToType(const char *text)
{
  const int code = tremoloWaveCode(text);
  if (code >= 0)
    return code;
  // Text that is not a known wave is reported and replaced by code 0, the sinus, so callers get a
  // usable code.
  ComplexWarning("\n*** WARNING: %s\n", LookupMessage("ampli:badtremtype"));
  return 0;
}

void Print_Transposition_Params(TranspositionMode mode, BreakPointDesc *desc)
{
  const char *how = mode == TRANSP_RESAMPLING ? "analyse-fft:resampling"
                    : mode == TRANSP_SPECTRAL ? "analyse-fft:spectraldomain"
                                              : "analyse-fft:automatic";
  ComplexParamMess(LookupMessage("analyse-fft:transpmode"), LookupMessage(how));
  // The mode is printed even without a descriptor; the pitch ranges need one.
  if (!desc)
    return;
  const struct {
    BPTypeE type;
    const char *one, *two;
  } rows[] = {{BP_TRANS, "resampler:changepitch", "resampler:changepitch2"},
              {BP_TRANS_NC, "resampler:changepitchnc", "resampler:changepitch2nc"}};
  for (const auto &r : rows) {
    const double lo = desc->readBPminval(r.type), hi = desc->readBPmaxval(r.type);
    // Equal limits mean a constant curve, which gets the message with one value instead of two.
    if (lo == hi)
      ComplexParamMess(LookupMessage(r.one), lo);
    else
      ComplexParamMess(LookupMessage(r.two), lo, hi);
  }
}
