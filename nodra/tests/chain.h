// Test descriptors over the one template: a fixture source writing given
// frames, a recorder of another descriptor's frames, and the chain windowed
// frame -> FFT -> magnitude -> limited multi-spectrum, the reduced transform,
// the band-reduced model and the energies.
#ifndef NODRA_TESTS_CHAIN_H
#define NODRA_TESTS_CHAIN_H

#include <functional>
#include <vector>

#include "nodra/FD_Spectrum.h"
#include "nodra/LowLevelDescriptor.h"

namespace chain {
using namespace quenordescriptor_float;
using quenordescriptor_float::utils::MultiVariationDescriptor;
using Reader = ModelingSpace::FrameReader;
using Writer = ModelingSpace::FrameWriter;

// The first argument is the descriptor itself and the rest are its sources; their order fixes the
// order of the Reader arguments of compute().
template <class F, class... S>
using LLD = LowLevelDescriptor<TemporalDescription, Algorithm<F, S...>>;

// Writes frames[k] on its k-th computation (the last one again afterwards).
// Frames are column-major (rows x variations); a frame shorter than that
// shrinks the written frame to its size / variations rows (variable rows).
template <int Tag> struct Source_t : LLD<Source_t<Tag>> {
  // Tag only makes distinct types, so BRM_t can read Source_t<1> while HE_t reads Source_t<2>.
  Source_t(ModelingSpace *s, int dims, std::vector<std::vector<float>> f, int vars = 1)
      : LLD<Source_t<Tag>>(s, dims, vars),
        frames(std::move(f))
  {}
  const char *name() const override { return "Source"; }
  void compute(const Writer &w)
  {
    auto &out = w.frame();
    // With three frames, successive calls pick indices 0, 1, 2, 2. The list needs at least one
    // frame, because size() - 1 wraps around on an empty one.
    const auto &f = frames[std::min(calls++, frames.size() - 1)];
    // Ten values over two columns give five rows; max() keeps a frame without columns from
    // dividing by zero.
    const int rows = static_cast<int>(f.size()) / std::max(out.cols, 1);
    if (rows != out.rows && resizeRows)
      out.resize(rows, out.cols);
    // Bounded by both sizes: six values for a 4 x 2 frame set the first six cells and leave the
    // last two as they were.
    for (int i = 0; i < out.rows * out.cols && i < static_cast<int>(f.size()); ++i)
      out.data[i] = f[static_cast<size_t>(i)];
  }
  // Unless a test sets this, the written frame keeps its row count whatever the size of the
  // fixture frame.
  bool resizeRows = false;
  std::vector<std::vector<float>> frames;
  size_t calls = 0;
};

struct PAS_t : LLD<PAS_t> {
  PAS_t(ModelingSpace *s, windowTypes type) : LLD<PAS_t>(s, s->frameLength, 1)
  {
    // Done in the constructor, so window and gain are ready before the init() of any dependent
    // reads them.
    gain = utils::FD_Window(type, s->frameLength, window);
  }
  const char *name() const override { return "PreprocessedAudioSignal"; }
  void compute(const Writer &w) { utils::FD_PreprocessedLoading(*space, window.data, false, w); }
  dorix::DoriXVector<float> window;
  float gain = 0;
};

struct FFT_t : LLD<FFT_t, PAS_t> {
  // The size computed here becomes dimensions, which dependents read back as the FFT length.
  explicit FFT_t(ModelingSpace *s, int padding = 1)
      : LLD<FFT_t, PAS_t>(s, utils::FD_ForwardFFTSize(s->frameLength, padding), 1)
  {}
  const char *name() const override { return "ForwardFourierTransform"; }
  void init(fft_list_s *ffts) override { utils::FD_ForwardFFTInit(ffts, dimensions); }
  void compute(const Reader &r, const Writer &w) { utils::FD_ForwardFFT(r, w); }
};

struct MS_t : LLD<MS_t, FFT_t>, private AbstractSpectrum, MultiVariationDescriptor<2> {
  // The row count of -1 is a placeholder until init() calls defineSize(), since it depends on the
  // FFT length.
  explicit MS_t(ModelingSpace *s) : LLD<MS_t, FFT_t>(s, -1, 2) {}
  const char *name() const override { return "MagnitudeSpectrum"; }
  void init(fft_list_s *) override
  {
    // Called here and not in the request phase because dependents such as LMS_t and Record_t still
    // add marks to map during that phase; the count is final only now.
    variations = complete();
    const int n = source<FFT_t>().dimensions;
    // PAS_t is not a direct source; source<>() also reaches it through FFT_t.
    spec.init(source<PAS_t>().gain, n, space->sampleRate, map);
    // A length of 1024 gives 513 rows.
    defineSize(n / 2 + 1);
  }
  void compute(const Reader &r, const Writer &w) { spec(r, w); }
  utils::FD_SpectrumEstimation spec;
};

struct LMS_t : LLD<LMS_t, MS_t>, public AbstractSpectrum, MultiVariationDescriptor<5> {
  explicit LMS_t(ModelingSpace *s) : LLD<LMS_t, MS_t>(s, -1, 5), lms(true) { spectrumFlag = true; }
  const char *name() const override { return "LimitedMultiSpectrum"; }
  void requestVariations() override
  {
    // Own marks are completed first, as the request passed on to MS_t is built from them.
    // Dependents must therefore make their requests before their sources do, whereas init() needs
    // the sources set up first.
    variations = complete();
    MS_t &ms = source<MS_t>();
    lms.request_variations(ms.spec, ms, *this);
  }
  void init(fft_list_s *) override
  {
    // The same row count goes to lms.init() and defineSize(), so the routine and the frame it
    // writes agree.
    const int rows = computeLimit(space->sampleRate, source<FFT_t>().dimensions,
                                  space->maxFrequency, spectrumFlag);
    lms.init(source<MS_t>().spec, source<MS_t>().map, rows);
    defineSize(rows);
  }
  void compute(const Reader &r, const Writer &w) { lms(r, w); }
  utils::FD_LimitedMultiSpectrum lms;
};

struct RFT_t : LLD<RFT_t, FFT_t>, private AbstractSpectrum {
  explicit RFT_t(ModelingSpace *s) : LLD<RFT_t, FFT_t>(s, -1, 1) {}
  const char *name() const override { return "ReducedFourierTransform"; }
  void init(fft_list_s *) override
  {
    // Two values are kept for each row within the limit, so a limit of 100 gives 200 rows.
    defineSize(2 * computeLimit(space->sampleRate, source<FFT_t>().dimensions, space->maxFrequency,
                                false));
  }
  void compute(const Reader &r, const Writer &w) { utils::FD_FFTReduction(r, w); }
};

// Band flatness and crest over a fixture source standing for the middle-ear spectrum.
struct BRM_t : LLD<BRM_t, Source_t<1>>, MultiVariationDescriptor<2> {
  // b.cols is still valid here: the base is initialised before the member that moves b away. The
  // frame gets one row for each column of b.
  BRM_t(ModelingSpace *s, dorix::DoriXMatrix<float> b)
      : LLD<BRM_t, Source_t<1>>(s, b.cols, 2),
        bands(std::move(b))
  {}
  const char *name() const override { return "BandReducedModel"; }
  void init(fft_list_s *) override
  {
    variations = complete();
    // The fixture source has no FFT behind it, so the limit is taken from the space's own fftSize
    // rather than from a source's dimensions.
    meas.init(bands, space->maxFrequency,
              AbstractSpectrum::computeLimit(space->sampleRate, space->fftSize, space->maxFrequency,
                                             false),
              map);
  }
  void compute(const Reader &r, const Writer &w) { meas(r, w); }
  dorix::DoriXMatrix<float> bands;
  utils::FD_SpectrumMeasurement meas;
};

struct TE_t : LLD<TE_t, PAS_t> {
  explicit TE_t(ModelingSpace *s) : LLD<TE_t, PAS_t>(s, 1, 1) {}
  const char *name() const override { return "TotalEnergy"; }
  void init(fft_list_s *) override
  {
    // Depends only on the window and frame length, so it is computed once and reused for every
    // frame.
    norm = utils::FD_TotalEnergyInit(source<PAS_t>().window.data, space->frameLength);
  }
  void compute(const Reader &r, const Writer &w) { utils::FD_TotalEnergy(norm, r, w); }
  float norm = 0;
};

// Harmonic and noise energy over a fixture harmonic model (Source_t<2>).
struct HE_t : LLD<HE_t, Source_t<2>> {
  explicit HE_t(ModelingSpace *s) : LLD<HE_t, Source_t<2>>(s, 1, 1) {}
  const char *name() const override { return "HarmonicEnergy"; }
  void compute(const Reader &r, const Writer &w) { utils::FD_SpectralEnergy(r, w); }
};
struct NE_t : LLD<NE_t, TE_t, HE_t> {
  explicit NE_t(ModelingSpace *s) : LLD<NE_t, TE_t, HE_t>(s, 1, 1) {}
  const char *name() const override { return "NoiseEnergy"; }
  // Total energy comes first and harmonic energy second, following the base's source list. Both
  // have the same type, so a swap would still compile.
  void compute(const Reader &t, const Reader &h, const Writer &w) { utils::FD_Distance(t, h, w); }
};

// Copies every frame of S (all columns) and marks the given variations of
// S's map during the request phase.
template <class S> struct Record_t : LLD<Record_t<S>, S> {
  // Zero rows are requested because compute() writes no output; the results stay in the members.
  Record_t(ModelingSpace *s, std::vector<int> marks = {})
      : LLD<Record_t<S>, S>(s, 0, 1),
        wanted(std::move(marks))
  {}
  const char *name() const override { return "Record"; }
  void requestVariations() override
  {
    // Chosen at compile time, since a source without a map would not compile in this branch. For
    // other sources, including those with three variations, the marks are ignored.
    if constexpr (std::is_base_of<MultiVariationDescriptor<5>, S>::value ||
                  std::is_base_of<MultiVariationDescriptor<2>, S>::value) {
      S &src = this->template source<S>();
      // Zero marks a variation as wanted. This has to happen before the source calls complete().
      for (int v : wanted)
        src.map[v] = 0;
    }
  }
  void compute(const Reader &r, const Writer &)
  {
    const auto &f = r.latest();
    // Columns are stored one after another: a 3 x 2 frame is recorded as six floats, the first
    // column leading.
    if (keep)
      frames.emplace_back(f.data, f.data + f.rows * f.cols);
    rows = f.rows;
  }
  std::vector<int> wanted;
  std::vector<std::vector<float>> frames;
  int rows = 0;
  // When cleared, frames stops growing and only rows is updated.
  bool keep = true;
};

// Runs a given routine over its sources S...; hooks for both set-up phases.
template <class> using ReaderOf = const Reader &;
template <int Tag, class... S> struct Fn_t : LLD<Fn_t<Tag, S...>, S...> {
  // A cycle of 2 passes 1 as the base's last argument; any other value passes 0.
  Fn_t(ModelingSpace *s, int dims, int vars, std::function<void(ReaderOf<S>..., const Writer &)> f,
       int cycle = 1)
      : LLD<Fn_t<Tag, S...>, S...>(s, dims, vars, cycle, cycle == 2 ? 1 : 0),
        fn(std::move(f))
  {}
  const char *name() const override { return "Fn"; }
  void requestVariations() override
  {
    // The hook is optional, and calling an empty std::function would throw. It must be assigned
    // before the space is initialised in order to run.
    if (onRequest)
      onRequest();
  }
  void init(fft_list_s *) override
  {
    if (onInit)
      onInit();
  }
  // ReaderOf turns each source type into one Reader parameter, so fn receives them in the order of
  // S. Unlike the hooks, fn is called unchecked and must be set.
  void compute(ReaderOf<S>... r, const Writer &w) { fn(r..., w); }
  std::function<void(ReaderOf<S>..., const Writer &)> fn;
  std::function<void()> onRequest, onInit;
};

} // namespace chain

#endif
