// Factories of the module kinds this engine does not offer. Each has the
// signature the main driver calls and refuses: an InternalError, or a
// KernelExit through MessageDie, with a fixed text. None returns.
//
// The engine types are only named here; Combine_Mode, defined with the
// filters, must be declared `enum Combine_Mode : int`.
#ifndef TORNEL_UTIL_FACTORIES_H
#define TORNEL_UTIL_FACTORIES_H

#include <vector>

class Globals;
class Parametres;
class ParametresAnalyseur;
class ParametresFiltre;
class ParametresCanal;
class Module;
class Module_Canal_Base;
class APTransfer;
enum Combine_Mode : int;

// Time-domain processors.
[[noreturn]] Module *new_iir(const char *name, Globals *g, Parametres *p, int channel);
[[noreturn]] Module *new_tremolo(const char *name, Globals *g, Parametres *p, int channel);
[[noreturn]] Module *new_envfollow(const char *name, Globals *g, Parametres *p, int channel);
[[noreturn]] Module *new_gainfollow(const char *name, Globals *g, Parametres *p, int channel);

// Whether this engine offers the tremolo; new_tremolo refuses while it does not.
constexpr bool kTremoloOffered = false;

// Analysers.
#define TORNEL_REFUSED_ANALYSER(f)                                                                 \
  [[noreturn]] Module *f(ParametresAnalyseur *p, Globals *g, int channel, int track)
TORNEL_REFUSED_ANALYSER(new_reass_fft);
TORNEL_REFUSED_ANALYSER(new_freeze);
TORNEL_REFUSED_ANALYSER(new_newfreeze);
TORNEL_REFUSED_ANALYSER(new_pic);
TORNEL_REFUSED_ANALYSER(new_mask);
TORNEL_REFUSED_ANALYSER(new_f0p);
TORNEL_REFUSED_ANALYSER(new_ced);
TORNEL_REFUSED_ANALYSER(new_formant);
TORNEL_REFUSED_ANALYSER(new_formant_ced);
TORNEL_REFUSED_ANALYSER(new_formant_tenv);
#undef TORNEL_REFUSED_ANALYSER

// Spectral filters with transfer functions.
#define TORNEL_REFUSED_TRANSFER_FILTER(f)                                                          \
  [[noreturn]] Module *f(ParametresFiltre *p, std::vector<APTransfer> &transfers, bool &out,       \
                         bool flag, Combine_Mode mode, bool flag2, Globals *g, int channel,        \
                         int track)
TORNEL_REFUSED_TRANSFER_FILTER(new_ar);
TORNEL_REFUSED_TRANSFER_FILTER(new_bande);
TORNEL_REFUSED_TRANSFER_FILTER(new_breakpt);
TORNEL_REFUSED_TRANSFER_FILTER(new_envscal);
TORNEL_REFUSED_TRANSFER_FILTER(new_harmony);
TORNEL_REFUSED_TRANSFER_FILTER(new_gabarit);
TORNEL_REFUSED_TRANSFER_FILTER(new_comgab);
TORNEL_REFUSED_TRANSFER_FILTER(new_surface);
TORNEL_REFUSED_TRANSFER_FILTER(new_fifof);
TORNEL_REFUSED_TRANSFER_FILTER(new_fof);
TORNEL_REFUSED_TRANSFER_FILTER(new_vconv);
#undef TORNEL_REFUSED_TRANSFER_FILTER

// Simple spectral filters.
#define TORNEL_REFUSED_FILTER(f)                                                                   \
  [[noreturn]] Module *f(ParametresFiltre *p, bool flag, Globals *g, int channel, int track)
TORNEL_REFUSED_FILTER(new_fshift);
TORNEL_REFUSED_FILTER(new_subtract);
TORNEL_REFUSED_FILTER(new_clipping);
TORNEL_REFUSED_FILTER(new_denoise);
#undef TORNEL_REFUSED_FILTER

// Input channels.
[[noreturn]] Module *new_canal_num_num(Globals *g, ParametresCanal *p, int channel, int track);
[[noreturn]] Module *new_canal_num_pos(Globals *g, ParametresCanal *p, int channel, int track);
[[noreturn]] Module *new_canal_data(ParametresAnalyseur *a, Module_Canal_Base **source, Globals *g,
                                    ParametresCanal *p, int channel, int track);

// Output channels.
#define TORNEL_REFUSED_OUTPUT(f) [[noreturn]] Module *f(Globals *g, int channel)
TORNEL_REFUSED_OUTPUT(new_ocanal_son);
TORNEL_REFUSED_OUTPUT(new_oca_data_transient);
TORNEL_REFUSED_OUTPUT(new_oca_data_vuf);
TORNEL_REFUSED_OUTPUT(new_oca_data_ampfreq);
TORNEL_REFUSED_OUTPUT(new_oca_data_ampphase);
TORNEL_REFUSED_OUTPUT(new_oca_data_complex);
TORNEL_REFUSED_OUTPUT(new_oca_data_f0);
TORNEL_REFUSED_OUTPUT(new_oca_data_formant);
TORNEL_REFUSED_OUTPUT(new_oca_data_mask);
TORNEL_REFUSED_OUTPUT(new_oca_data_glottis);
#undef TORNEL_REFUSED_OUTPUT
[[noreturn]] Module *new_oca_data_lpc(Globals *g, int channel, int order);

#endif
