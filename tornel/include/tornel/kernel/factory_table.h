// The module factories the main driver builds patches with, as one table of
// pointers: each module kind fills its entry once it exists; an empty entry
// refuses with "<name> not built yet\n". Tests fill entries with modules of
// their own. The kinds this engine never offers are plain refusing
// factories (tornel/util/factories.h); the filter entries start with those.
#ifndef TORNEL_KERNEL_FACTORY_TABLE_H
#define TORNEL_KERNEL_FACTORY_TABLE_H

#include <vector>

class APTransfer;
class Globals;
class Module;
class Parametres;
class ParametresAnalyseur;
class ParametresCanal;
class ParametresFiltre;
enum Combine_Mode : int;

namespace trn_internal {

struct TRNFactoryTable {
  using InputFactory = Module *(*)(Globals *, ParametresCanal *, int channel, int track);
  using DataInputFactory = Module *(*)(Globals *, ParametresCanal *, ParametresAnalyseur *,
                                       int channel, int track);
  using SpecInputFactory = Module *(*)(Globals *, int channel, int track, ParametresCanal *);
  using RawFftFactory = Module *(*)(Globals *, int channel, int track, ParametresAnalyseur &,
                                    bool spectralInput);
  using AnalyserFactory = Module *(*)(ParametresAnalyseur *, Globals *, int channel, int track);
  using OutputFactory = Module *(*)(Globals *, int channel);
  using MixerFactory = Module *(*)(Globals *, const char *file, Parametres *, int channel);

  InputFactory canal_num_mem = nullptr;
  DataInputFactory canal_data_mem = nullptr;
  SpecInputFactory canal_analysisdata = nullptr;
  SpecInputFactory canal_specdata = nullptr;
  RawFftFactory raw_fft = nullptr;
  AnalyserFactory fft = nullptr;
  AnalyserFactory lpc = nullptr;
  AnalyserFactory tenv = nullptr;
  AnalyserFactory f0 = nullptr;
  OutputFactory ocanal_mem = nullptr;
  OutputFactory ocanal_data_mem = nullptr;
  OutputFactory synthetiseur = nullptr;
  OutputFactory resampler = nullptr;
  MixerFactory spmul = nullptr;
  MixerFactory spadd = nullptr;
  MixerFactory cross = nullptr;

  // Spectral filters with the transfer list and flag of their input, and the
  // time-domain and simple filters.
  using TransferFilterFactory = Module *(*)(ParametresFiltre *, std::vector<APTransfer> &transfers,
                                            bool &transfer, bool isLast, Combine_Mode,
                                            bool backward, Globals *, int channel, int track);
  using FilterFactory = Module *(*)(ParametresFiltre *, bool backward, Globals *, int channel,
                                    int track);
  TransferFilterFactory bande = nullptr;
  TransferFilterFactory gabarit = nullptr;
  TransferFilterFactory harmony = nullptr;
  TransferFilterFactory breakpt = nullptr;
  TransferFilterFactory ar = nullptr;
  TransferFilterFactory surface = nullptr;
  TransferFilterFactory fifof = nullptr;
  TransferFilterFactory fof = nullptr;
  TransferFilterFactory comgab = nullptr;
  TransferFilterFactory envscal = nullptr;
  TransferFilterFactory vconv = nullptr;
  FilterFactory clipping = nullptr;
  FilterFactory denoise = nullptr;
  FilterFactory subtract = nullptr;
  FilterFactory fshift = nullptr;

  // Whether a module is an input channel, with its reading direction and
  // sample rate (0 when it does not tell); an empty entry recognises none.
  using ChannelTest = bool (*)(Module *, bool &forward, double &sampleRate);
  ChannelTest inputChannel = nullptr;
};

// Filled before the first engine starts; read by the driver.
extern TRNFactoryTable gTRNFactories;

// Throws the refusal of an empty entry: an InternalError "<name> not built
// yet\n".
[[noreturn]] void refuseNotBuilt(const char *name);

} // namespace trn_internal

#endif
