// The voiced/unvoiced analyser: two in-memory runs of the phase-vocoder
// engine on the same samples, one keeping the sinusoidal and one the noise
// part of each spectrum, kept as 8-bit level images and compared band by
// band on a mel or Bark filter bank at the end of a phrase.
#ifndef RORADI_VUV_ANALYSER_H
#define RORADI_VUV_ANALYSER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dorix/dorix_dense_vector"
#include "roradi/Preferences.h"
#include "roradi/loudness_analyser.h"

class DataFrame;
namespace trn_2_103_6 {
class TRNConfigInfo;
}

namespace VUV {

struct Return {
  dorix::DoriXMatrix<float> voicing; // bands x frames, 0..1
  dorix::DoriXVector<float> times;   // seconds, one per frame
};

// One level spectrum: a byte 0 (-116 dB and below) .. 255 (0 dB) per bin.
using LevelFrame = std::vector<std::uint8_t>;

class Analyser final : public RealtimeAnalyser<Preferences::VUVPreferences, Return> {
public:
  struct NoiseSinusAnalyserPreferences {
    float sinusGain = 0;
    float noiseGain = 0;
    float errorLevel = 0;
    float sampleRate = 44100;
    std::int32_t windowSize = 0;
    std::int32_t windowType = 2; // of the FFT library: 1 triangular, 2 hanning, 6 blackman
    float oversampling = 1;
    std::int32_t spare0 = 0;
  };

  // One engine run collecting the amplitude spectrum of every frame.
  class NoiseSinusAnalyser : public RealtimeAnalyser<NoiseSinusAnalyserPreferences,
                                                     std::vector<dorix::DoriXVector<float>>> {
  public:
    NoiseSinusAnalyser();
    explicit NoiseSinusAnalyser(const NoiseSinusAnalyserPreferences &p);
    NoiseSinusAnalyser(const NoiseSinusAnalyser &) = delete;
    NoiseSinusAnalyser &operator=(const NoiseSinusAnalyser &) = delete;
    virtual ~NoiseSinusAnalyser();

    // Starts the engine; throws "trn init error" (with the engine's message)
    // when it does not start. Not while an engine is open.
    void init();
    // Drains the engine into the spectra and closes it; nothing without one.
    void deinit();
    void process(const dorix::DoriXVector<float> &samples) override;
    std::vector<dorix::DoriXVector<float>> getResult() const override { return spectra; }
    void clearResult() override { spectra.clear(); }
    // The spectra by reference, for the owner that moves them on.
    std::vector<dorix::DoriXVector<float>> &collected() { return spectra; }

    // text + ": <" + the engine's last message + ">", or text alone.
    static std::string getTrnError(const std::string &text);

    bool isOpen() const { return engine != nullptr; }
    trn_2_103_6::TRNConfigInfo *handle() const { return engine; }

  private:
    void collect(int n);

    trn_2_103_6::TRNConfigInfo *engine = nullptr;
    DataFrame *dataFrame = nullptr;
    std::vector<dorix::DoriXVector<float>> spectra;
  };

  explicit Analyser(const Preferences::VUVPreferences &p);
  Analyser(const Analyser &) = delete;
  Analyser &operator=(const Analyser &) = delete;
  ~Analyser();

  // Window, hop, FFT size, filter bank and amplitude scale; the engines keep
  // their settings until deinit and init.
  void setPreferences(const Preferences::VUVPreferences &p) override;
  void init();
  void deinit();
  void process(const dorix::DoriXVector<float> &samples) override;
  void clearResult() override;
  Return getResult() const override;

  // The engine's window type for a window type of the preferences; throws
  // "unrecognised window" for another.
  static int windowTypeConverter(int type);
  // The level byte of an amplitude p = (a x scale)^2: 0 at -116 dB and below,
  // 255 at 0 dB and above.
  static std::uint8_t levelOf(float p);
  // The byte of a level L in dB.
  static std::uint8_t levelByte(float L);
  // The polynomial approximation of 10 log10 p (p > 0, finite).
  static float approximateDb(float p);

  NoiseSinusAnalyser sinusAnalyser;
  NoiseSinusAnalyser noiseAnalyser;
  int windowLength = 0;                 // W, odd
  int hopLength = 0;                    // H
  int fftSize = 0;                      // N
  dorix::DoriXMatrix<float> filterBank; // bands x (N/2 + 1)
  float amplitudeScale = 1;
  std::vector<LevelFrame> sinusFrames;
  std::vector<LevelFrame> noiseFrames;

private:
  void convert(NoiseSinusAnalyser &from, std::vector<LevelFrame> &to);
};

} // namespace VUV

#endif
