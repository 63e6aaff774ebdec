// Codes and names of module kinds, frame encodings, filter-template modes,
// analysis masks and tremolo wave forms.
#ifndef TORNEL_UTIL_CODES_H
#define TORNEL_UTIL_CODES_H

#include <cstdint>
#include <string>

// Module kinds. The high byte groups them: channels, analysers (bit 0x10 the
// inverse forms), spectral filters, mixers, time-domain processors, raw
// data, unknown (also "no type").
enum ModuleTypesE : std::int32_t {
  MT_NUM_NUM = 0x001,
  MT_NUM_POS = 0x002,
  MT_NUM_MEM = 0x003,
  MT_FFT = 0x100,
  MT_CED = 0x101,
  MT_F0 = 0x102,
  MT_FORMANT_CED = 0x103,
  MT_LPC = 0x104,
  MT_FORMANT_LPC = 0x105,
  MT_FREEZE = 0x106,
  MT_MASK = 0x107,
  MT_NEWFREEZE = 0x108,
  MT_PIC = 0x109,
  MT_REASFFT = 0x10A,
  MT_TENV = 0x10B,
  MT_FORMANT_TENV = 0x10C,
  MT_DAP = 0x10D,
  MT_CED_INV = 0x111,
  MT_F0P = 0x112,
  MT_LPC_INV = 0x114,
  MT_TENV_INV = 0x11B,
  MT_DAP_INV = 0x11D,
  MT_BANDE = 0x200,
  MT_GABARIT = 0x201,
  MT_HARMONY = 0x202,
  MT_BREAKPT = 0x203,
  MT_AR = 0x204,
  MT_SURFACE = 0x205,
  MT_FIFOF = 0x206,
  MT_FOF = 0x207,
  MT_COMGAB = 0x208,
  MT_CLIP = 0x209,
  MT_DENOISE = 0x20A,
  MT_FSHIFT = 0x20B,
  MT_SUB = 0x20C,
  MT_ENVSCAL = 0x20D,
  MT_VCONV = 0x20E,
  MT_CROSS = 0x300,
  MT_ADD = 0x301,
  MT_MUL = 0x302,
  MT_AMUL = 0x312,
  MT_PMUL = 0x322,
  MT_ENVELOP = 0x600,
  MT_GAIN = 0x601,
  MT_FILTER = 0x602,
  MT_TREMOLO = 0x603,
  MT_RAW = 0xA00,
  MT_UNKNOWN = 0xB00,
};

// Filter-template modes.
enum GabaritModeE : int {
  GAB_LOG8 = 0,
  GAB_AMP = 1,
  GAB_PHASE = 2,
  GAB_AMP_PHASE = 3,
  GAB_FREQ_AMP = 4,
  GAB_REAL_IMAG = 5,
  GAB_AMP_REPLACE = 6,
  GAB_FULL = 7,
};

// Analysis mask kinds.
enum AnaMaskE : int {
  ANAMASK_AMP = 1,
  ANAMASK_FREQ = 2,
  ANAMASK_AMPFREQ = 3,
  ANAMASK_WEIGHT = 4,
  ANAMASK_ALL = 6,
  ANAMASK_UNKNOWN = 8,
};

// A module name, options appended ("gabarit-noex") ignored; MT_UNKNOWN for
// an unknown name.
ModuleTypesE chainetocode(const std::string &name);
// The name of a code; "BADTYPE" for the codes without one.
const char *codetochaine(ModuleTypesE code);
// The catalogue text naming the encoding in bits 0x1F00.
const char *FFTencoding_to_string(int encoding);
const char *GABenum_to_string(GabaritModeE mode);
AnaMaskE chartomask(const char *text);
const char *masktochar(AnaMaskE mask);
// How transpositions are carried out: 0 resampling, 2 in the spectral
// domain, any other value automatic.
enum TranspositionMode : int {
  TRANSP_RESAMPLING = 0,
  TRANSP_AUTOMATIC = 1,
  TRANSP_SPECTRAL = 2,
};

class BreakPointDesc;

// Prints the transposition mode and the range of both transpositions.
void Print_Transposition_Params(TranspositionMode mode, BreakPointDesc *desc);

// The tremolo wave form: sinus 0, carre 1, scie 2, triangle 3; a warning and
// 0 for any other text.
int ampliChaineToType(const char *text);

// The same without a word: -1 for any other text.
int tremoloWaveCode(const char *text);

#endif
