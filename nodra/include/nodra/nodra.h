// The descriptor library's one entry point: parameters, the selection of the
// 48 public descriptors, the build of the analysis and the push of samples
// with one callback round per analysis frame.
#ifndef NODRA_NODRA_H
#define NODRA_NODRA_H

namespace nodra {

class nodra {
public:
  // data(descriptor, variation, number of values, values, user): values point
  // into the descriptor's own frame storage, valid during the call.
  typedef void (*data_callback)(int descriptor, int variation, int count, float *values,
                                void *user);
  // begin/end(time of the frame's window centre in seconds, user).
  typedef void (*frame_callback)(double time, void *user);

  // Throws std::domain_error "invalid sampling rate", "invalid window size"
  // or "invalid hop size" for values that are not finite and > 0.
  nodra(double sampleRate, double windowDuration, double hopDuration);
  ~nodra();
  nodra(const nodra &) = delete;
  nodra &operator=(const nodra &) = delete;

  static int get_num_descriptors();
  // Null unless 0 <= i < 48.
  static const char *get_descriptor_name(int i);
  // 0 for a public descriptor, else -1.
  static int get_default_variation(int i);
  // One-time initialisation of the partial routines; true.
  static bool init_library();

  void set_window(const char *name);
  void set_ResampleTo(int rate);
  void set_FFTPadding(int padding);
  void set_NumAutoCorrCoeffs(int n);
  void set_NumHarmonics(int n);
  void set_NumMFCCs(int n);
  void set_MfccFftBandNormMax(bool on);
  void set_MfccRemoveEnergy(bool on);
  void set_F0MaxFreq(float f);
  void set_F0Min(float f);
  void set_F0Max(float f);
  void set_F0AmpThreshold(float a);
  void set_SpectralRolloffThreshold(float t);
  void set_HarmonicSpectralDeviationStopBand(int n);
  void set_HarmonicSpectralRolloffThreshold(float t);
  void set_PerceptualSpectralDeviationStopBand(int n);
  void set_PerceptualSpectralRolloffThreshold(float t);

  // Caching setters: a new value empties the matching band-limit cache.
  void set_NumBands(int n);
  void set_NumReducedBands(int n);
  // n pairs (lower, upper) in Hz; n <= 0 or null empties the limits.
  void set_mel_band_limits(int n, float *limits);
  void set_reduced_band_limits(int n, float *limits);
  void set_ChromaResolution(double r);
  void set_ChromaTuning(double t);
  void set_ChromaRange(double low, double high);

  int get_mel_band_num();
  void get_mel_band_limits(float *out);
  int get_reduced_band_num();
  void get_reduced_band_limits(float *out);
  int get_chroma_band_num();
  void get_chroma_band_limits(float *out);

  // Adds variation of descriptor i to the selection; false for a bad pair.
  bool set_descriptor(int i, int variation);
  // Values per frame of descriptor i; -1 where the parameters give none.
  // Throws std::logic_error "internal error in get_dimensions" for a bad i.
  int get_dimensions(int i);
  // Validates the parameters the selection uses and builds the analysis;
  // false (and nothing changed) when nothing is selected. Throws on a bad
  // parameter, leaving the previous build in place.
  bool build_descriptors();
  // Pushes n samples; calls begin, data (once per selected descriptor and
  // variation) and end for every completed frame; returns the number of
  // frames reported, -1 without a build. n <= 0 or no samples: end of input
  // (flush, last frame, then the analysis is cleared until the next build).
  int compute(int n, float *samples, data_callback data, frame_callback begin, frame_callback end,
              void *user);

  class Impl;

private:
  Impl *impl;
};

} // namespace nodra

#endif
