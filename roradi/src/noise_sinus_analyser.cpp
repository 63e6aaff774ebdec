// One in-memory run of the phase-vocoder engine: a spectrum analysis with
// the sinusoid/noise classification and remix, collecting the amplitude
// spectrum of every frame.
#include <cstring>
#include <string>

#include "engine_frames.h"
#include "roradi/vuv_analyser.h"
#include "tornel/lib/multianalyses.h"
#include "tornel/lib/trn_dataframe.h"
#include "tornel/lib/trn_flat.h"

using dorix::DoriXVector;

namespace VUV {

using NSA = Analyser::NoiseSinusAnalyser;

NSA::NoiseSinusAnalyser() : NoiseSinusAnalyser(NoiseSinusAnalyserPreferences()) {}

NSA::NoiseSinusAnalyser(const NoiseSinusAnalyserPreferences &p)
    : RealtimeAnalyser(p),
      dataFrame(trn_2_103_6::createDataFrame())
{}

NSA::~NoiseSinusAnalyser()
{
  // This body releases only the frame made in the constructor; closing the engine is the work of
  // deinit().
  trn_2_103_6::destroyDataFrame(dataFrame);
}

std::string NSA::getTrnError(const std::string &text)
{
  char message[1024];
  message[0] = '\0';
  // The engine's message is added only when the call reports one and it is not empty. strnlen
  // bounds the copy to 1023 characters even if no terminator was written.
  if (trn_getErrorMessage(message, int(sizeof message)) && message[0] != '\0')
    return text + ": <" + std::string(message, strnlen(message, sizeof message - 1)) + ">";
  return text;
}

void NSA::init()
{
  trn_2_103_6::AnaSyntCommonParams common;
  common.windowType = preferences.windowType;
  common.windowSize = preferences.windowSize;
  common.fftSizeFactor = 1;
  common.sampleRate = roradi::engineRate(preferences.sampleRate);
  common.analysisRate = 0;
  common.interChannel.channelCount = 1;
  common.shape = false;
  common.transposeMode = 3;
  common.vuRemix = 1;
  common.preserveTransients = false;
  common.synthesis = false;
  common.verbosity = 0;
  trn_2_103_6::SpectrumParams spectrum;
  spectrum.vuFreq = -4.0;
  engine = trn_2_103_6::initMultiAnalyses(common, double(preferences.oversampling), &spectrum,
                                          nullptr, nullptr, nullptr, nullptr, 0.0, false);
  // Failures here are thrown as std::string, not as a std::exception, so a handler for
  // std::exception does not catch them.
  if (!engine)
    throw getTrnError("trn init error");
  trn_setSNReMixVal(engine, double(preferences.sinusGain), double(preferences.noiseGain),
                    double(preferences.errorLevel));
}

void NSA::collect(int n)
{
  // n is the engine's own return value: negative means failure, 0 means nothing to fetch. A
  // positive n only opens the loop; the number of frames comes from getOBufSizes.
  if (n < 0)
    throw getTrnError("trn processing error");
  if (n == 0)
    return;
  trn_2_103_6::BufferSizes sizes;
  trn_2_103_6::getOBufSizes(engine, sizes);
  for (int i = 0; i < sizes.spectrum; ++i) {
    // Each call fills the one reused dataFrame, so its amplitudes are taken before the next call.
    // A call that yields no frame ends the loop without an error.
    if (trn_2_103_6::getSpectralOutput(engine, &dataFrame, 1) != 1)
      break;
    spectra.push_back(roradi::amplitudeSpectrum(dataFrame));
  }
}

void NSA::process(const DoriXVector<float> &samples)
{
  // Set-up failed: no engine to run.
  if (!engine)
    throw std::string("trn processing error");
  collect(trn_process_f(engine, samples.data, samples.length));
}

void NSA::deinit()
{
  if (!engine)
    return;
  // The local pointer lets the member be cleared before the engine is closed, so a second deinit()
  // returns at once.
  trn_2_103_6::TRNConfigInfo *e = engine;
  std::string failure;
  try {
    int n;
    while ((n = trn_finish(e, 1)) > 0)
      collect(n);
    // The message is fetched while the engine is still open, and thrown only after closing.
    if (n < 0)
      failure = getTrnError("trn processing error");
  } catch (...) {
    // collect() can throw during the drain; the engine is closed before the exception goes on.
    engine = nullptr;
    trn_2_103_6::deinit(e);
    throw;
  }
  // The engine is closed whatever the drain gave.
  engine = nullptr;
  trn_2_103_6::deinit(e);
  if (!failure.empty())
    throw failure;
}

} // namespace VUV
