/*
 * Answers requests for modules that this build does not offer: every factory here takes the full
 * argument list of its kind, reads none of it and ends in an error instead of handing back a
 * Module. The effect, analysis and filter factories go through refuse, which throws an
 * InternalError, while the channel and output factories call MessageDie. Families that share a
 * signature are generated by macros, each undefined after its last use, so adding a name to a
 * family takes one line.
 */
#include "tornel/util/factories.h"

#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

namespace {

// [[noreturn]] is what lets the factories declare a Module * result without a return statement. If
// refuse could come back, they would run off the end of a non-void function, which is undefined
// behaviour. The message is passed on unchanged, so callers supply their own line end.
[[noreturn]] void refuse(const char *message)
{
  throw trn_2_103_6::InternalError(message, -1);
}

} // namespace

// The parameters stay unnamed because none is read. Nothing is allocated before the throw, so
// there is nothing to release.
Module *new_iir(const char *, Globals *, Parametres *, int)
{
  refuse("iir filter not available in this version of Tornel!\n");
}
Module *new_tremolo(const char *, Globals *, Parametres *, int)
{
  refuse("tremolo effect not available in this version of Tornel!\n");
}
Module *new_envfollow(const char *, Globals *, Parametres *, int)
{
  refuse("env follower not available in this version of Tornel!\n");
}
Module *new_gainfollow(const char *, Globals *, Parametres *, int)
{
  refuse("gain follower not available in this version of Tornel!\n");
}

// text must be a string literal, because it is joined to the rest of the message at compile time:
// "pic" becomes "pic analysis is not available in this version of Tornel!\n". The parameter types
// must match the declaration exactly; a different list would define another overload and leave the
// declared function without a body.
#define TORNEL_ANALYSER(f, text)                                                                   \
  Module *f(ParametresAnalyseur *, Globals *, int, int)                                            \
  {                                                                                                \
    refuse(text " analysis is not available in this version of Tornel!\n");                        \
  }
// The word in the message is independent of the function name: new_f0p reports "percussive f0".
TORNEL_ANALYSER(new_reass_fft, "reassigned fft")
TORNEL_ANALYSER(new_freeze, "freeze")
TORNEL_ANALYSER(new_newfreeze, "newfreeze")
TORNEL_ANALYSER(new_pic, "pic")
TORNEL_ANALYSER(new_mask, "mask")
TORNEL_ANALYSER(new_f0p, "percussive f0")
TORNEL_ANALYSER(new_ced, "ced")
TORNEL_ANALYSER(new_formant, "formant")
TORNEL_ANALYSER(new_formant_ced, "formant_ced")
TORNEL_ANALYSER(new_formant_tenv, "formant_tenv")
#undef TORNEL_ANALYSER

#define TORNEL_TRANSFER_FILTER(f, text)                                                            \
  Module *f(ParametresFiltre *, std::vector<APTransfer> &, bool &, bool, Combine_Mode, bool,       \
            Globals *, int, int)                                                                   \
  {                                                                                                \
    refuse(text " filter is not available in this version of Tornel!\n");                          \
  }
TORNEL_TRANSFER_FILTER(new_ar, "ar")
TORNEL_TRANSFER_FILTER(new_bande, "band")
TORNEL_TRANSFER_FILTER(new_breakpt, "breakpt")
TORNEL_TRANSFER_FILTER(new_envscal, "envscal")
TORNEL_TRANSFER_FILTER(new_harmony, "harmony")
TORNEL_TRANSFER_FILTER(new_gabarit, "gabarit")
TORNEL_TRANSFER_FILTER(new_comgab, "comgab")
TORNEL_TRANSFER_FILTER(new_surface, "surface")
TORNEL_TRANSFER_FILTER(new_fifof, "fifof")
TORNEL_TRANSFER_FILTER(new_fof, "fof")
TORNEL_TRANSFER_FILTER(new_vconv, "Voice conversion")
#undef TORNEL_TRANSFER_FILTER

#define TORNEL_FILTER(f, text)                                                                     \
  Module *f(ParametresFiltre *, bool, Globals *, int, int)                                         \
  {                                                                                                \
    refuse(text " filter is not available in this version of Tornel!\n");                          \
  }
TORNEL_FILTER(new_fshift, "fshift")
TORNEL_FILTER(new_subtract, "subtract")
TORNEL_FILTER(new_clipping, "clipping")
TORNEL_FILTER(new_denoise, "denoise")
#undef TORNEL_FILTER

Module *new_canal_num_num(Globals *, ParametresCanal *, int, int)
{
  // MessageDie is given a format elsewhere, so a literal passed as its first argument should hold
  // no stray percent sign.
  MessageDie(" ica-num-num  module not available! \n");
}
Module *new_canal_num_pos(Globals *, ParametresCanal *, int, int)
{
  MessageDie(" ica-num-pos  module not available! \n");
}
Module *new_canal_data(ParametresAnalyseur *, Module_Canal_Base **, Globals *, ParametresCanal *,
                       int, int)
{
  MessageDie(" icadata  module not available! \n");
}

// The literals join as above, so "oca-data-f0" reports "ocanal/outfile/oca-data-f0 not available".
// These texts carry no line end, unlike those passed to refuse.
#define TORNEL_OUTPUT(f, text)                                                                     \
  Module *f(Globals *, int)                                                                        \
  {                                                                                                \
    MessageDie("ocanal/outfile/" text " not available");                                           \
  }
TORNEL_OUTPUT(new_ocanal_son, "ocanal-son")
TORNEL_OUTPUT(new_oca_data_transient, "oca-data-transients")
TORNEL_OUTPUT(new_oca_data_vuf, "oca-data-vuf")
TORNEL_OUTPUT(new_oca_data_ampfreq, "oca-data-ampfreq")
TORNEL_OUTPUT(new_oca_data_ampphase, "oca-data-ampphase")
TORNEL_OUTPUT(new_oca_data_complex, "oca-data-cxx")
TORNEL_OUTPUT(new_oca_data_f0, "oca-data-f0")
TORNEL_OUTPUT(new_oca_data_formant, "oca-data-formant")
TORNEL_OUTPUT(new_oca_data_mask, "oca-data-mask")
TORNEL_OUTPUT(new_oca_data_glottis, "oca-data-glottis")
#undef TORNEL_OUTPUT

Module *new_oca_data_lpc(Globals *, int, int)
{
  // Written out by hand because of its extra int parameter, which the signature in TORNEL_OUTPUT
  // does not have.
  MessageDie("ocanal/outfile/oca-data-lpc not available");
}
