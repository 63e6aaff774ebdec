// The loudness analyser: one magnitude spectrum per analysis window of the
// signal of a phrase, mapped at the end of the phrase onto a mel or Bark
// filter bank and turned into specific loudness.
#ifndef RORADI_LOUDNESS_ANALYSER_H
#define RORADI_LOUDNESS_ANALYSER_H

#include <utility>
#include <vector>

#include "dorix/dorix_dense_vector"
#include "roradi/Preferences.h"
#include "roradi/hop_buffers.h"

// The base of the per-window analysers: P their preference record, R their
// result. Instances are owned by their concrete type.
template <class P, class R> class RealtimeAnalyser {
public:
  virtual void setPreferences(const P &p) { preferences = p; }
  virtual void process(const dorix::DoriXVector<float> &samples) = 0;
  virtual void clearResult() = 0;
  virtual R getResult() const = 0;

protected:
  explicit RealtimeAnalyser(const P &p) : preferences(p) {}
  ~RealtimeAnalyser() = default;
  P preferences;
};

namespace Loudness {

struct Return {
  dorix::DoriXMatrix<float> specificLoudness; // bands x windows
  dorix::DoriXVector<float> times;            // seconds, one per window
};

class Analyser final : public RealtimeAnalyser<Preferences::LoudnessPreferences, Return> {
public:
  explicit Analyser(const Preferences::LoudnessPreferences &p);

  // Window, FFT size, hop and filter bank of the preferences; the windowing
  // restarts while the sample count and the collected windows stay. A
  // filter-bank type other than 0 .. 2 throws "fbtype not recognized", a
  // window type outside the three "unrecognised window type"; on failure
  // nothing changes.
  void setPreferences(const Preferences::LoudnessPreferences &p) override;
  void process(const dorix::DoriXVector<float> &samples) override;
  void clearResult() override;
  Return getResult() const override;

  dorix::DoriXVector<float> analysisWindow;
  int windowLength = 0;                 // W, odd
  int fftSize = 0;                      // N, a power of two
  int binCount = 0;                     // N/2 + 1
  dorix::DoriXMatrix<float> filterBank; // bands x binCount
  Windower windower;
  std::vector<dorix::DoriXVector<float>> spectra; // binCount magnitudes per window
  dorix::DoriXVector<float> times;

private:
  // Per band, the bins from its first to past its last non-zero weight.
  std::vector<std::pair<int, int>> bandBins;
  float windowSum = 0; // sum of |analysisWindow|
  dorix::DoriXVector<float> windowed;
};

} // namespace Loudness

#endif
