// The descriptor catalogue: every descriptor is the one template with its
// catalogue row (name, dimensions, map size, cycle and life frames), its
// sources and its routine; each spectral-shape family is one template over
// its spectra, its members' final classes named after the descriptors
// (SpectralCentroidAlt<LMS_t>, ...). make() builds a descriptor of the
// catalogue by its id.
#include <algorithm>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>

#include "nodra/Chroma.h"
#include "nodra/FD_Harmonic.h"
#include "nodra/FD_Shape.h"
#include "nodra/FD_Spectrum.h"
#include "nodra/LowLevelDescriptor.h"
#include "nodra/Mel.h"
#include "nodra/Perceptual.h"
#include "nodra/internal.h"

namespace nodra {
namespace internal {

namespace {
using namespace quenordescriptor_float;
using utils::MultiVariationDescriptor;
using Reader = ModelingSpace::FrameReader;
using Writer = ModelingSpace::FrameWriter;

// The id indexes the table directly without a range check, so it has to be a real entry and not
// the kCatalogueCount placeholder of the family tables below.
const CatalogueRow &row(Id id)
{
  return s_catalogue[id];
}

// The template with the row of descriptor I: name, map size as the
// variation count, cycle and life frames.
template <class F, Id I, class... S>
class Described : public LowLevelDescriptor<TemporalDescription, Algorithm<F, S...>> {
  using Base = LowLevelDescriptor<TemporalDescription, Algorithm<F, S...>>;

public:
  // A row with map size 0 still gets one variation, since max(0, 1) is 1. The size comes from the
  // row unless the derived class passes its own, as the FFT and the chroma do.
  explicit Described(ModelingSpace *s, int dims = row(I).dims)
      : Base(s, dims, std::max(row(I).mapSize, 1), row(I).cycle, row(I).life)
  {}
  const char *name() const override { return row(I).name; }
  // Finds a source by its class. It also reaches sources of sources: MagnitudeSpectrumAlt lists
  // only its transform but reads PAS_t through this call.
  template <class T> T &src() const { return this->template source<T>(); }
};

// ---- signal, transform and model chain

class PAS_t : public Described<PAS_t, PreprocessedAudioSignal> {
public:
  // The head of every chain: it has no source class, so its size is the frame length and its
  // compute gets a writer but no reader.
  PAS_t(ModelingSpace *s, windowTypes type) : Described(s, s->frameLength)
  {
    // Fills the window and keeps the gain in the constructor, not in init, so both are ready
    // whichever descriptor's init asks for them first. The magnitude, middle ear, harmonic mapping
    // and chroma inits all read this gain.
    gain = utils::FD_Window(type, s->frameLength, window);
  }
  void compute(const Writer &w) { utils::FD_PreprocessedLoading(*space, window.data, false, w); }
  dorix::DoriXVector<float> window;
  float gain = 0;
};

// The transform size is fixed at construction, worked out by the maker from frame length and
// padding. Descendants therefore read dimensions here as the FFT size in their own inits.
class FFT_t : public Described<FFT_t, ForwardFourierTransform, PAS_t> {
public:
  FFT_t(ModelingSpace *s, int size) : Described(s, size) {}
  void init(fft_list_s *ffts) override { utils::FD_ForwardFFTInit(ffts, dimensions); }
  void compute(const Reader &r, const Writer &w) { utils::FD_ForwardFFT(r, w); }
};

// Cuts the transform down to the bins below maxFrequency. Its bins and maxFrequency are public
// because the middle ear filter, the band model and the perceptual model size themselves from
// them.
class RFT_t : public Described<RFT_t, ReducedFourierTransform, FFT_t>, private AbstractSpectrum {
public:
  RFT_t(ModelingSpace *s, float maxFreq) : Described(s), maxFrequency(maxFreq) {}
  void init(fft_list_s *) override
  {
    bins = computeLimit(space->sampleRate, src<FFT_t>().dimensions, maxFrequency, false);
    // Two values are stored per bin: a 1024-point FFT limited to half of Nyquist has 256 bins and
    // a size of 512. Use bins, not dimensions, when a bin count is wanted.
    defineSize(2 * bins);
  }
  void compute(const Reader &r, const Writer &w) { utils::FD_FFTReduction(r, w); }
  float maxFrequency;
  int bins = 0;
};

// Turns the transform into magnitude spectra, up to two variations of them, as asked for by the
// descriptors that use it.
template <class T>
class MagnitudeSpectrumAlt : public Described<MagnitudeSpectrumAlt<T>, MagnitudeSpectrum, T>,
                             private AbstractSpectrum,
                             public MultiVariationDescriptor<2> {
public:
  using Described<MagnitudeSpectrumAlt<T>, MagnitudeSpectrum, T>::Described;
  void init(fft_list_s *) override
  {
    // The map can be completed as late as init because this class has no requests to pass on, and
    // by then all users have made theirs. Classes that forward requests have to complete it in
    // requestVariations.
    this->variations = complete();
    const int n = this->template src<T>().dimensions;
    spec.init(this->template src<PAS_t>().gain, n, this->space->sampleRate, map);
    // A 1024-point transform gives 513 values, both end bins included.
    this->defineSize(n / 2 + 1);
  }
  void compute(const Reader &r, const Writer &w) { spec(r, w); }
  utils::FD_SpectrumEstimation spec;
};

// Limits the magnitude spectrum to maxFrequency and offers it in up to five variations. This is
// the spectrum behind the families of form 0.
class LMS_t : public Described<LMS_t, LimitedMultiSpectrum, MagnitudeSpectrumAlt<FFT_t>>,
              public AbstractSpectrum,
              public MultiVariationDescriptor<5> {
public:
  LMS_t(ModelingSpace *s, float maxFreq) : Described(s), maxFrequency(maxFreq), lms(true)
  {
    // Makes computeLimit drop one more bin than it does for RFT_t: at 1024 points and a limit of
    // Nyquist this spectrum has 511 bins where RFT_t has 512.
    spectrumFlag = true;
  }
  void requestVariations() override
  {
    // The own map is completed first, so that the routine below can work out from it which
    // magnitude variations are needed. Requests made on this descriptor after this point would
    // come too late.
    variations = complete();
    auto &ms = src<MagnitudeSpectrumAlt<FFT_t>>();
    // The magnitude routine is handed over before its own init has run, as the graph makes all
    // requests before any init. Only its request side may be used here.
    lms.request_variations(ms.spec, ms, *this);
  }
  void init(fft_list_s *) override
  {
    // Throws when maxFrequency lies above half the sample rate of the space, so an unsuitable
    // target rate shows up while the graph is initialised and not in compute.
    const int r =
        computeLimit(space->sampleRate, src<FFT_t>().dimensions, maxFrequency, spectrumFlag);
    const auto &ms = src<MagnitudeSpectrumAlt<FFT_t>>();
    // The magnitude map now holds final columns, because the magnitude descriptor stands earlier
    // in the sequence and has been initialised.
    lms.init(ms.spec, ms.map, r);
    defineSize(r);
  }
  void compute(const Reader &r, const Writer &w) { lms(r, w); }
  float maxFrequency;
  utils::FD_LimitedMultiSpectrum lms;
};

// Weights the reduced transform bin by bin. It has no variation map, so its users mark nothing on
// it.
template <class T>
class MiddleEarSpectrumAlt : public Described<MiddleEarSpectrumAlt<T>, MiddleEarSpectrum, T>,
                             private AbstractSpectrum {
public:
  using Described<MiddleEarSpectrumAlt<T>, MiddleEarSpectrum, T>::Described;
  void init(fft_list_s *) override
  {
    const T &rft = this->template src<T>();
    filter.init(rft.bins, rft.maxFrequency, this->template src<PAS_t>().gain);
    // One value per bin, which is half the size of RFT_t with its two values per bin.
    this->defineSize(rft.bins);
  }
  void compute(const Reader &r, const Writer &w) { filter(r, w); }
  utils::FD_MiddleEarFiltering filter;
};

// Makes a separate copy of the limits, so that the descriptor does not depend on the matrix of the
// build context. The values are copied as one block of rows times cols; an empty matrix copies
// nothing.
dorix::DoriXMatrix<float> copyBands(const dorix::DoriXMatrix<float> &b)
{
  dorix::DoriXMatrix<float> m(b.rows, b.cols, 0.0f);
  std::copy(b.data, b.data + b.rows * b.cols, m.data);
  return m;
}

// Measures the middle ear spectrum in the reduced bands, with up to two variations that flatness
// and crest read. Its size is the number of limit columns.
class BRM_t : public Described<BRM_t, BandReducedModel, MiddleEarSpectrumAlt<RFT_t>>,
              public MultiVariationDescriptor<2> {
public:
  BRM_t(ModelingSpace *s, const dorix::exDoriXMatrix<const float> &b)
      : Described(s, b.cols),
        bands(2, b.cols, 0.0f)
  {
    // The view only borrows the context's values, so both limits of every band are copied into the
    // descriptor's own matrix here.
    for (int c = 0; c < b.cols; ++c) {
      bands(0, c) = b(0, c);
      bands(1, c) = b(1, c);
    }
  }
  void init(fft_list_s *) override
  {
    variations = complete();
    const RFT_t &rft = src<RFT_t>();
    // Gives the same number as rft.bins, since rate, FFT size, limit and flag are all the same. A
    // change to how RFT_t counts its bins has to be made here too, or the bands would be laid over
    // a different spectrum.
    const int b = AbstractSpectrum::computeLimit(space->sampleRate, src<FFT_t>().dimensions,
                                                 rft.maxFrequency, false);
    meas.init(bands, rft.maxFrequency, b, map);
  }
  void compute(const Reader &r, const Writer &w) { meas(r, w); }
  dorix::DoriXMatrix<float> bands;
  utils::FD_SpectrumMeasurement meas;
};

// Maps the middle ear spectrum to perceptual bands, with up to three variations. Loudness and its
// users read entry 2 of the map, while the MFCCs read entry 0.
class PerceptualModel_t
    : public Described<PerceptualModel_t, PerceptualModel, MiddleEarSpectrumAlt<RFT_t>>,
      public MultiVariationDescriptor<3> {
public:
  // The size is fixed from bandCount and not derived from the matrix, so both have to describe the
  // same bands when limits are given.
  PerceptualModel_t(ModelingSpace *s, int bandCount, const dorix::DoriXMatrix<float> &b)
      : Described(s, bandCount),
        bands(copyBands(b))
  {}
  void init(fft_list_s *) override
  {
    variations = complete();
    const RFT_t &rft = src<RFT_t>();
    // Given limits are used as they are; with an empty matrix the routine lays out the bands
    // itself from the band count.
    if (bands.rows * bands.cols > 0)
      mapping.init(bands, rft.bins, rft.maxFrequency, map);
    else
      mapping.init(dimensions, rft.bins, rft.maxFrequency, map);
  }
  void compute(const Reader &r, const Writer &w) { mapping(r, w); }
  dorix::DoriXMatrix<float> bands;
  utils::FD_PerceptualMapping mapping;
};

// The perceptual counterpart of LMS_t: up to five variations of the band model, used as the
// spectrum of form 1.
template <class M>
class PerceptualMultiSpectrumAlt
    : public Described<PerceptualMultiSpectrumAlt<M>, PerceptualMultiSpectrum, M>,
      public AbstractSpectrum,
      public MultiVariationDescriptor<5> {
public:
  using Described<PerceptualMultiSpectrumAlt<M>, PerceptualMultiSpectrum, M>::Described;
  // Takes the same steps as LMS_t, with the model's mapping in the place of the magnitude routine.
  // The mapping is not initialised yet at this point.
  void requestVariations() override
  {
    this->variations = complete();
    M &pm = this->template src<M>();
    pms.request_variations(pm.mapping, pm, *this);
  }
  void init(fft_list_s *) override
  {
    const M &pm = this->template src<M>();
    pms.init(pm.mapping, pm.map, pm.dimensions);
    // One value per band. The model's size is known from its construction, but its map is only
    // final after its own init.
    this->defineSize(pm.dimensions);
  }
  void compute(const Reader &r, const Writer &w) { pms(r, w); }
  utils::FD_PerceptualMultiSpectrum pms;
};

// Estimates the fundamental frequency from the transform. It has a single result and no map, so
// the descriptors that use it make no requests on it.
class F0_t : public Described<F0_t, FundamentalFrequency, FFT_t> {
public:
  F0_t(ModelingSpace *s, float maxFreq, float f0Min, float f0Max, float ampThreshold)
      : Described(s),
        fn(s->targetRate, maxFreq, f0Min, f0Max, ampThreshold)
  {}
  // The constructor gives the routine the target rate and the search limits; the real sample rate
  // and the FFT size are added here. This must come before the harmonic mapping's init, which asks
  // the routine for its lowest fundamental.
  void init(fft_list_s *) override { fn.init(space->sampleRate, src<FFT_t>().dimensions); }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  utils::FD_F0 fn;
};

// Assigns transform bins to the partials of the fundamental. Both the transform and the
// fundamental are direct sources, because compute reads both of them.
template <class P>
class HarmonicMappingAlt : public Described<HarmonicMappingAlt<P>, HarmonicMapping, FFT_t, P>,
                           public MultiVariationDescriptor<3> {
public:
  explicit HarmonicMappingAlt(ModelingSpace *s)
      : Described<HarmonicMappingAlt<P>, HarmonicMapping, FFT_t, P>(s),
        fn(*s)
  {}
  void init(fft_list_s *) override
  {
    this->variations = complete();
    // The lowest fundamental bounds how many partials can occur, so the size is known only after
    // this call. P has to be initialised by then, which its place as a source ensures.
    fn.init(this->template src<FFT_t>().dimensions, this->template src<PAS_t>().gain,
            this->template src<P>().fn.min_f0(), map);
    this->defineSize(fn.max_partials());
  }
  // The readers arrive in the order in which the sources are listed in the base class, here FFT_t
  // and then P. Swapping the sources without the parameters would still compile, as both have the
  // same type.
  void compute(const Reader &fft, const Reader &f0, const Writer &w) { fn(fft, f0, w); }
  utils::FD_HarmonicMapping fn;
};

// Builds the harmonic model from the mapping, with up to three variations. The harmonic spectrum
// and the harmonic energy are computed from it.
class HarmonicModel_t : public Described<HarmonicModel_t, HarmonicModel, HarmonicMappingAlt<F0_t>>,
                        public MultiVariationDescriptor<3> {
public:
  explicit HarmonicModel_t(ModelingSpace *s) : Described(s), fn(false) {}
  void requestVariations() override
  {
    variations = complete();
    fn.request_variations(src<HarmonicMappingAlt<F0_t>>(), *this);
  }
  void init(fft_list_s *) override
  {
    const auto &m = src<HarmonicMappingAlt<F0_t>>();
    // Takes over the mapping's size, which is itself set only in the mapping's init.
    defineSize(m.dimensions);
    fn.init(m.map, map);
  }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  utils::FD_HarmonicModel fn;
};

// The harmonic counterpart of LMS_t, used as the spectrum of form 2. Its size is the number of
// harmonics asked for and does not depend on how many partials the model holds.
class HarmonicMultiSpectrum_t
    : public Described<HarmonicMultiSpectrum_t, HarmonicMultiSpectrum, HarmonicModel_t>,
      public AbstractSpectrum,
      public MultiVariationDescriptor<5> {
public:
  HarmonicMultiSpectrum_t(ModelingSpace *s, int harmonics) : Described(s, harmonics), fn(harmonics)
  {}
  void requestVariations() override
  {
    variations = complete();
    fn.request_variations(src<HarmonicModel_t>(), *this);
  }
  void init(fft_list_s *) override
  {
    const HarmonicModel_t &m = src<HarmonicModel_t>();
    // The variation count can be passed on because requestVariations has already set it. The
    // model's hold and map are read here as they stand after the model's init.
    fn.init(variations, m.fn.hold, m.map);
  }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  utils::FD_HarmonicMultiSpectrum fn;
};

// ---- spectral-shape families

// The form of a spectrum: 0 spectral, 1 perceptual, 2 harmonic.
template <class S> struct FormOf;
// The primary template has no body, so a family over a source without a form does not compile. The
// values are also the indexes into the id tables below.
template <> struct FormOf<LMS_t> {
  static constexpr int value = 0;
};
template <> struct FormOf<PerceptualMultiSpectrumAlt<PerceptualModel_t>> {
  static constexpr int value = 1;
};
template <> struct FormOf<HarmonicMultiSpectrum_t> {
  static constexpr int value = 2;
};

// Each table is indexed by form, so the order spectral, perceptual, harmonic has to be kept. A
// swapped entry would compile and give a class the name, size and life of another descriptor.
constexpr Id kCentroids[] = {SpectralCentroid, PerceptualSpectralCentroid,
                             HarmonicSpectralCentroid};
constexpr Id kSpreads[] = {SpectralSpread, PerceptualSpectralSpread, HarmonicSpectralSpread};
constexpr Id kSkewness[] = {SpectralSkewness, PerceptualSpectralSkewness, HarmonicSpectralSkewness};
constexpr Id kKurtosis[] = {SpectralKurtosis, PerceptualSpectralKurtosis, HarmonicSpectralKurtosis};
constexpr Id kSlopes[] = {SpectralSlope, PerceptualSpectralSlope, HarmonicSpectralSlope};
constexpr Id kDecreases[] = {SpectralDecrease, PerceptualSpectralDecrease,
                             HarmonicSpectralDecrease};
constexpr Id kVariations[] = {SpectralVariation, PerceptualSpectralVariation,
                              HarmonicSpectralVariation};
constexpr Id kRolloffs[] = {SpectralRolloff, PerceptualSpectralRolloff, HarmonicSpectralRolloff};
// The families without a spectral form (index 0 unused).
constexpr Id kDeviations[] = {kCatalogueCount, PerceptualSpectralDeviation,
                              HarmonicSpectralDeviation};
constexpr Id kOddToEven[] = {kCatalogueCount, PerceptualOddToEvenRatio, HarmonicOddToEvenRatio};
constexpr Id kTristimulus[] = {kCatalogueCount, PerceptualTristimulus, HarmonicTristimulus};

// First of the moment families: it needs only the spectrum. It publishes its spectrum as a type,
// from which the spread built on it learns which spectrum to use.
template <class S>
class CentroidFamily : public Described<CentroidFamily<S>, kCentroids[FormOf<S>::value], S>,
                       public MultiVariationDescriptor<6> {
public:
  using Spectrum = S;
  using Described<CentroidFamily<S>, kCentroids[FormOf<S>::value], S>::Described;
  void requestVariations() override
  {
    // Completes the own map before asking the spectrum, because what the spectrum must supply
    // depends on which centroid variations were asked for.
    this->variations = complete();
    fn.request_variations(this->template src<S>(), *this);
  }
  // No size is set here or in the families that follow the same pattern; it comes from the
  // catalogue row.
  void init(fft_list_s *) override { fn.init(this->template src<S>().map); }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  utils::FD_Centroid fn;
};

// The spectrum type is taken from the centroid, so a spread always measures around a centroid of
// its own spectrum. Both are sources, and the centroid type is published for the families that
// build on the spread.
template <class C, class S = typename C::Spectrum>
class SpreadFamily : public Described<SpreadFamily<C>, kSpreads[FormOf<S>::value], S, C>,
                     public MultiVariationDescriptor<6> {
public:
  using Spectrum = S;
  using Centroid = C;
  using Described<SpreadFamily<C>, kSpreads[FormOf<S>::value], S, C>::Described;
  void requestVariations() override
  {
    this->variations = complete();
    // Requests go to both sources, since a spread variation needs the matching variation of the
    // spectrum and of the centroid.
    fn.do_request_variations(this->template src<S>(), this->template src<C>(), *this);
  }
  void init(fft_list_s *) override
  {
    // Both source maps are needed to find the columns that were requested above.
    fn.do_init(this->template src<S>().map, this->template src<C>().map);
  }
  void compute(const Reader &s, const Reader &c, const Writer &w) { fn(s, c, w); }
  utils::FD_Spread fn;
};

// Skewness and kurtosis: one template over the routine and its family ids.
template <class Sp, class R, const Id *Ids, class S = typename Sp::Spectrum,
          class C = typename Sp::Centroid>
class MomentFamily : public Described<MomentFamily<Sp, R, Ids>, Ids[FormOf<S>::value], S, C, Sp>,
                     public MultiVariationDescriptor<6> {
public:
  using Described<MomentFamily<Sp, R, Ids>, Ids[FormOf<S>::value], S, C, Sp>::Described;
  // The spread names its spectrum and its centroid, so one template argument fixes all three
  // sources, and each of them receives requests here.
  void requestVariations() override
  {
    this->variations = complete();
    fn.request_variations(this->template src<S>(), this->template src<C>(),
                          this->template src<Sp>(), *this);
  }
  void init(fft_list_s *) override
  {
    // The maps are passed in the order spectrum, centroid, spread. All three are plain pointers of
    // the same kind, so a changed order would not be caught by the compiler in every case.
    fn.init(this->template src<S>().map, this->template src<C>().map, this->template src<Sp>().map);
  }
  // The readers follow the source list S, C, Sp and have to be passed on in that order.
  void compute(const Reader &s, const Reader &c, const Reader &sp, const Writer &w)
  {
    fn(s, c, sp, w);
  }
  // The skewness or kurtosis routine; both have to offer the same request, init and call
  // signatures for this template to fit.
  R fn;
};

// Follows the centroid's pattern with the spectrum as the only source.
template <class S>
class SlopeFamily : public Described<SlopeFamily<S>, kSlopes[FormOf<S>::value], S>,
                    public MultiVariationDescriptor<6> {
public:
  using Described<SlopeFamily<S>, kSlopes[FormOf<S>::value], S>::Described;
  void requestVariations() override
  {
    this->variations = complete();
    fn.request_variations(this->template src<S>(), *this);
  }
  void init(fft_list_s *) override { fn.init(this->template src<S>().map); }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  utils::FD_Slope fn;
};

template <class S>
class DecreaseFamily : public Described<DecreaseFamily<S>, kDecreases[FormOf<S>::value], S> {
public:
  using Described<DecreaseFamily<S>, kDecreases[FormOf<S>::value], S>::Described;
  // Has no map of its own and always needs the same input, so it marks entry 0 of the spectrum
  // directly. Setting 0 is the request; the spectrum completes its map after this.
  void requestVariations() override { this->template src<S>().map[0] = 0; }
  // Passes the spectrum's size and no map, as the routine works on the first variation alone.
  void init(fft_list_s *) override { fn.init(this->template src<S>().dimensions); }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  utils::FD_Decrease fn;
};

// The variation family; the harmonic form keeps the last frame itself.
template <class S> struct VariationRoutine {
  using type = utils::FD_Variation;
};
// Chooses the routine by spectrum type, so the harmonic form gets one with extra state and
// VariationFamily itself stays the same.
template <> struct VariationRoutine<HarmonicMultiSpectrum_t> {
  using type = utils::FD_HarmonicVariation;
};
// Compares spectra of successive frames, with up to three variations. Unlike the moment families
// it passes its own map to the routine as well as the source's.
template <class S>
class VariationFamily : public Described<VariationFamily<S>, kVariations[FormOf<S>::value], S>,
                        public MultiVariationDescriptor<3> {
public:
  using Described<VariationFamily<S>, kVariations[FormOf<S>::value], S>::Described;
  using Routine = typename VariationRoutine<S>::type;
  void requestVariations() override
  {
    this->variations = complete();
    fn.request_variations(this->template src<S>(), *this);
  }
  void init(fft_list_s *) override
  {
    const S &s = this->template src<S>();
    fn.init(s.map, map);
    // Only the harmonic routine has init_last, so the call must be discarded at compile time for
    // the other forms; a plain if would not compile for them. It needs the spectrum's variation
    // count, which is final since the request pass.
    if constexpr (std::is_same<Routine, utils::FD_HarmonicVariation>::value)
      fn.init_last(s.dimensions, s.variations);
  }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  Routine fn;
};

template <class S>
class RolloffFamily : public Described<RolloffFamily<S>, kRolloffs[FormOf<S>::value], S> {
public:
  // The threshold comes from the parameters; each form has its own, so the makers must pass the
  // one that belongs to the spectrum.
  RolloffFamily(ModelingSpace *s, float threshold)
      : Described<RolloffFamily<S>, kRolloffs[FormOf<S>::value], S>(s),
        fn(threshold)
  {}
  // There is no map to complete, so the routine alone decides which spectrum variation to mark.
  void requestVariations() override { fn.request_variations(this->template src<S>()); }
  void init(fft_list_s *) override { fn.init(this->template src<S>().map); }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  utils::FD_Rolloff fn;
};

// Offers up to three variations of its own, all computed from entry 0 of the spectrum.
template <class S>
class DeviationFamily : public Described<DeviationFamily<S>, kDeviations[FormOf<S>::value], S>,
                        public MultiVariationDescriptor<3> {
public:
  DeviationFamily(ModelingSpace *s, int stopBand)
      : Described<DeviationFamily<S>, kDeviations[FormOf<S>::value], S>(s),
        fn(stopBand)
  {}
  void requestVariations() override
  {
    this->variations = complete();
    // The request does not depend on the own map, so its place after complete() has no effect on
    // the result.
    this->template src<S>().map[0] = 0;
  }
  // The map passed here is the descriptor's own. The source map is not needed, as only the first
  // variation is read.
  void init(fft_list_s *) override { fn.init(this->template src<S>().dimensions, map); }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  utils::FD_Deviation fn;
};

// Weighs odd against even partials or bands, with up to three variations.
template <class S>
class OddToEvenRatioFamily
    : public Described<OddToEvenRatioFamily<S>, kOddToEven[FormOf<S>::value], S>,
      public MultiVariationDescriptor<3> {
public:
  using Described<OddToEvenRatioFamily<S>, kOddToEven[FormOf<S>::value], S>::Described;
  void requestVariations() override
  {
    this->variations = complete();
    fn.request_variations(this->template src<S>(), *this);
  }
  void init(fft_list_s *) override
  {
    const S &s = this->template src<S>();
    // The two maps are the source's and then the own one; swapping them would make the routine
    // read the wrong columns without an error.
    fn.init(s.dimensions, s.map, map);
  }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  utils::FD_OddToEvenRatio fn;
};

// Same pattern as the odd to even ratio, but its init needs no size.
template <class S>
class TristimulusFamily : public Described<TristimulusFamily<S>, kTristimulus[FormOf<S>::value], S>,
                          public MultiVariationDescriptor<3> {
public:
  using Described<TristimulusFamily<S>, kTristimulus[FormOf<S>::value], S>::Described;
  void requestVariations() override
  {
    this->variations = complete();
    fn.request_variations(this->template src<S>(), *this);
  }
  // Source map first, own map second, as in the family above.
  void init(fft_list_s *) override { fn.init(this->template src<S>().map, map); }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  utils::FD_Tristimulus fn;
};

// The final classes of the families, named by form: each name instantiates
// its family's template and accepts only a source of its own form (the
// spectrum itself, or the centroid or spread of that spectrum).
template <int Form, class T, class S = T>
using InForm = std::enable_if_t<FormOf<S>::value == Form, T>;
// Takes the form from T::Spectrum, since T is a centroid or a spread here and has no FormOf of its
// own.
template <int Form, class T> using MomentOf = InForm<Form, T, typename T::Spectrum>;

// SpectralCentroidAlt<HarmonicMultiSpectrum_t> does not compile, because that spectrum has form 2
// and not 0. A valid name is only an alias: its type is CentroidFamily of the spectrum, and that
// type is what typeid sees.
template <class S> using SpectralCentroidAlt = CentroidFamily<InForm<0, S>>;
template <class S> using PerceptualSpectralCentroidAlt = CentroidFamily<InForm<1, S>>;
template <class S> using HarmonicSpectralCentroidAlt = CentroidFamily<InForm<2, S>>;

// The argument is a centroid, and the resulting type is a SpreadFamily over it.
template <class C> using SpectralSpreadAlt = SpreadFamily<MomentOf<0, C>>;
template <class C> using PerceptualSpectralSpreadAlt = SpreadFamily<MomentOf<1, C>>;
template <class C> using HarmonicSpectralSpreadAlt = SpreadFamily<MomentOf<2, C>>;

// The argument is a spread; the id table passed along selects the catalogue row, so it has to
// match the routine.
template <class Sp>
using SpectralSkewnessAlt = MomentFamily<MomentOf<0, Sp>, utils::FD_Skewness, kSkewness>;
template <class Sp>
using PerceptualSpectralSkewnessAlt = MomentFamily<MomentOf<1, Sp>, utils::FD_Skewness, kSkewness>;
template <class Sp>
using HarmonicSpectralSkewnessAlt = MomentFamily<MomentOf<2, Sp>, utils::FD_Skewness, kSkewness>;

template <class Sp>
using SpectralKurtosisAlt = MomentFamily<MomentOf<0, Sp>, utils::FD_Kurtosis, kKurtosis>;
template <class Sp>
using PerceptualSpectralKurtosisAlt = MomentFamily<MomentOf<1, Sp>, utils::FD_Kurtosis, kKurtosis>;
template <class Sp>
using HarmonicSpectralKurtosisAlt = MomentFamily<MomentOf<2, Sp>, utils::FD_Kurtosis, kKurtosis>;

template <class S> using SpectralSlopeAlt = SlopeFamily<InForm<0, S>>;
template <class S> using PerceptualSpectralSlopeAlt = SlopeFamily<InForm<1, S>>;
template <class S> using HarmonicSpectralSlopeAlt = SlopeFamily<InForm<2, S>>;

template <class S> using SpectralDecreaseAlt = DecreaseFamily<InForm<0, S>>;
template <class S> using PerceptualSpectralDecreaseAlt = DecreaseFamily<InForm<1, S>>;
template <class S> using HarmonicSpectralDecreaseAlt = DecreaseFamily<InForm<2, S>>;

template <class S> using SpectralVariationAlt = VariationFamily<InForm<0, S>>;
template <class S> using PerceptualSpectralVariationAlt = VariationFamily<InForm<1, S>>;
template <class S> using HarmonicSpectralVariationAlt = VariationFamily<InForm<2, S>>;

using SpectralRolloff_t = RolloffFamily<LMS_t>;
using PerceptualSpectralRolloff_t = RolloffFamily<PerceptualMultiSpectrumAlt<PerceptualModel_t>>;
using HarmonicSpectralRolloff_t = RolloffFamily<HarmonicMultiSpectrum_t>;

using PerceptualSpectralDeviation_t =
    DeviationFamily<PerceptualMultiSpectrumAlt<PerceptualModel_t>>;
using HarmonicSpectralDeviation_t = DeviationFamily<HarmonicMultiSpectrum_t>;

// There is no name for form 0, because the id table has no usable entry for it.
template <class S> using PerceptualOddToEvenRatioAlt = OddToEvenRatioFamily<InForm<1, S>>;
template <class S> using HarmonicOddToEvenRatioAlt = OddToEvenRatioFamily<InForm<2, S>>;

template <class S> using PerceptualTristimulusAlt = TristimulusFamily<InForm<1, S>>;
template <class S> using HarmonicTristimulusAlt = TristimulusFamily<InForm<2, S>>;

// ---- other descriptors

// Flatness (entry 0, read at column 0) and crest (entry 1) of the band model.
template <int Entry, Id I, class B>
class FlatnessCrestFamily : public Described<FlatnessCrestFamily<Entry, I, B>, I, B> {
public:
  using Described<FlatnessCrestFamily<Entry, I, B>, I, B>::Described;
  // Marks just the entry that this instance reads, so selecting flatness alone does not make the
  // band model compute crest.
  void requestVariations() override { this->template src<B>().map[Entry] = 0; }
  void init(fft_list_s *) override
  {
    const B &b = this->template src<B>();
    // Entry 0 is the first of the map and so sits in column 0 once requested. Entry 1 has no fixed
    // place, so its column is looked up after the band model's init has completed the map.
    column = Entry == 0 ? 0 : b.map[Entry];
    // One value per reduced band.
    this->defineSize(b.dimensions);
  }
  void compute(const Reader &r, const Writer &w) { utils::FD_FlatnessCrest(column, r, w); }
  int column = 0;
};
template <class B> using SpectralFlatnessAlt = FlatnessCrestFamily<0, SpectralFlatness, B>;
template <class B> using SpectralCrestAlt = FlatnessCrestFamily<1, SpectralCrest, B>;

// Sums the energy of the windowed frame. The noise energy and the noisiness take this class as
// their first source.
template <class P> class TotalEnergyAlt : public Described<TotalEnergyAlt<P>, TotalEnergy, P> {
public:
  using Described<TotalEnergyAlt<P>, TotalEnergy, P>::Described;
  void init(fft_list_s *) override
  {
    // The norm is derived once from the window and the frame length, so compute can scale every
    // frame with it. The window has existed since PAS_t was constructed.
    norm = utils::FD_TotalEnergyInit(this->template src<P>().window.data, this->space->frameLength);
  }
  void compute(const Reader &r, const Writer &w) { utils::FD_TotalEnergy(norm, r, w); }
  float norm = 0;
};

template <class P>
class SignalZeroCrossingRateAlt
    : public Described<SignalZeroCrossingRateAlt<P>, SignalZeroCrossingRate, P> {
public:
  using Described<SignalZeroCrossingRateAlt<P>, SignalZeroCrossingRate, P>::Described;
  // Needs no init and keeps no state. The space is passed along because the routine takes more
  // than the frame from it.
  void compute(const Reader &r, const Writer &w) { utils::FD_ZeroCrossingRate(*this->space, r, w); }
};

// Folds the transform into chroma bands. The settings are kept as a member, since they are given
// at construction but used only in init, when the other inputs are at hand.
class Chroma_t : public Described<Chroma_t, Chroma, FFT_t> {
public:
  Chroma_t(ModelingSpace *s, int dims, const ModelingSpace::ChromaInit &c)
      : Described(s, dims),
        settings(c)
  {}
  void init(fft_list_s *) override
  {
    fn.init(settings, dimensions, src<FFT_t>().dimensions, space->sampleRate, src<PAS_t>().gain);
  }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  utils::FD_Chroma fn;
  ModelingSpace::ChromaInit settings;
};

// The column of "specific-loudness" in the perceptual model's frame.
constexpr int kSpecificLoudness = 2;

// Derives loudness from the specific loudness of the perceptual model. The relative loudness, the
// sharpness and the timbral spread use the result as their first source.
template <class M> class LoudnessAlt : public Described<LoudnessAlt<M>, Loudness, M> {
public:
  using Described<LoudnessAlt<M>, Loudness, M>::Described;
  void requestVariations() override { this->template src<M>().map[kSpecificLoudness] = 0; }
  // Must be read in init and not in the constructor: the map holds a real column only after the
  // model has completed it.
  void init(fft_list_s *) override { fn.column = this->template src<M>().map[kSpecificLoudness]; }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  utils::FD_Loudness fn;
};

// Relative specific loudness, sharpness and timbral spread: loudness and the
// model; the first takes the model's band count as its size.
template <Id I, class R, class L, class M = PerceptualModel_t>
class LoudnessUseFamily : public Described<LoudnessUseFamily<I, R, L, M>, I, L, M> {
public:
  using Described<LoudnessUseFamily<I, R, L, M>, I, L, M>::Described;
  // Requests the model's entry again although the loudness source asks for it too. Marking an
  // entry twice changes nothing, and this class does not rely on what its source does.
  void requestVariations() override { this->template src<M>().map[kSpecificLoudness] = 0; }
  void init(fft_list_s *) override
  {
    const M &m = this->template src<M>();
    // Only a row whose size is left to init takes the band count. For a row of fixed size 1 and a
    // model of 24 bands, defineSize would throw.
    if (row(I).dims == kDefinedByInit)
      this->defineSize(m.dimensions);
    fn.column = m.map[kSpecificLoudness];
  }
  // Loudness comes first and the model second, as in the source list.
  void compute(const Reader &l, const Reader &m, const Writer &w) { fn(l, m, w); }
  R fn;
};
// Only this one of the three has a row that leaves its size to init.
template <class L>
using RelativeSpecificLoudnessAlt =
    LoudnessUseFamily<RelativeSpecificLoudness, utils::FD_RelativeSpecificLoudness, L>;
template <class L> using SharpnessAlt = LoudnessUseFamily<Sharpness, utils::FD_Sharpness, L>;
template <class L> using SpreadAlt = LoudnessUseFamily<Spread, utils::FD_TimbralSpread, L>;

class MFCC_t : public Described<MFCC_t, MFCC, PerceptualModel_t> {
public:
  // The two flags stand side by side with the same type, so a caller that swaps them compiles;
  // removeEnergy is the first.
  MFCC_t(ModelingSpace *s, int count, bool removeEnergy, bool normMax)
      : Described(s, count),
        fn(removeEnergy, normMax)
  {}
  void requestVariations() override { src<PerceptualModel_t>().map[0] = 0; }
  // The routine receives both descriptors, as it needs the coefficient count of this one and the
  // band data of the model.
  void init(fft_list_s *) override { fn.init(*this, src<PerceptualModel_t>()); }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  utils::FD_MFCC fn;
};

// Sums the energy of the harmonic part, from entry 0 of the harmonic model. The noise energy and
// the noisiness set it against the total energy.
template <class M>
class HarmonicEnergyAlt : public Described<HarmonicEnergyAlt<M>, HarmonicEnergy, M> {
public:
  using Described<HarmonicEnergyAlt<M>, HarmonicEnergy, M>::Described;
  void requestVariations() override { this->template src<M>().map[0] = 0; }
  void compute(const Reader &r, const Writer &w) { utils::FD_SpectralEnergy(r, w); }
};

template <class H>
class NoiseEnergyAlt : public Described<NoiseEnergyAlt<H>, NoiseEnergy, TotalEnergyAlt<PAS_t>, H> {
public:
  using Described<NoiseEnergyAlt<H>, NoiseEnergy, TotalEnergyAlt<PAS_t>, H>::Described;
  // Makes no requests, as neither source has a variation map. The total energy is the first reader
  // and the harmonic energy the second.
  void compute(const Reader &t, const Reader &h, const Writer &w) { utils::FD_Distance(t, h, w); }
};

template <class H>
class NoisinessAlt : public Described<NoisinessAlt<H>, Noisiness, TotalEnergyAlt<PAS_t>, H> {
public:
  using Described<NoisinessAlt<H>, Noisiness, TotalEnergyAlt<PAS_t>, H>::Described;
  // Reads the same two sources in the same order as the noise energy, but does not depend on that
  // descriptor, so either can be selected alone.
  void compute(const Reader &t, const Reader &h, const Writer &w) { utils::FD_Noisiness(t, h, w); }
};

template <class S>
class InharmonicityAlt : public Described<InharmonicityAlt<S>, Inharmonicity, S, F0_t> {
public:
  using Described<InharmonicityAlt<S>, Inharmonicity, S, F0_t>::Described;
  // Only the spectrum gets a request; the other source, F0_t, has no map.
  void requestVariations() override { fn.request_variations(this->template src<S>()); }
  void init(fft_list_s *) override { fn.init(this->template src<S>().map); }
  void compute(const Reader &s, const Reader &f0, const Writer &w) { fn(s, f0, w); }
  utils::FD_Inharmonicity fn;
};

// ---- construction

float maxFrequencyOf(const BuildContext &b)
{
  // Half the target rate, 22050 Hz for a rate of 44100. RFT_t and LMS_t both take their limit from
  // here and so cover the same range.
  return 0.5f * b.space->targetRate;
}

// Gives the builder access to the map of a descriptor whose class it does not know, so that it can
// mark the selected variations. The pointer leads into the descriptor and is valid only as long as
// that lives.
template <class T> int *mapOf(T *d)
{
  // The cast to the exact base finds the map inside the object. The branches are settled at
  // compile time; a new map size needs a branch of its own, or its descriptors would count as
  // having no map.
  if constexpr (std::is_base_of<MultiVariationDescriptor<6>, T>::value)
    return static_cast<MultiVariationDescriptor<6> *>(d)->map;
  else if constexpr (std::is_base_of<MultiVariationDescriptor<5>, T>::value)
    return static_cast<MultiVariationDescriptor<5> *>(d)->map;
  else if constexpr (std::is_base_of<MultiVariationDescriptor<3>, T>::value)
    return static_cast<MultiVariationDescriptor<3> *>(d)->map;
  else if constexpr (std::is_base_of<MultiVariationDescriptor<2>, T>::value)
    return static_cast<MultiVariationDescriptor<2> *>(d)->map;
  else
    return nullptr;
}

template <class T, class... A> Made made(A &&...args)
{
  // The object is handed out as a plain pointer, so the caller of make() takes over its ownership.
  T *d = new T(std::forward<A>(args)...);
  return {d, mapOf(d)};
}

// The key, the spelling of the final class and the maker of every
// descriptor of the catalogue.
struct Maker {
  Id id;
  // A reference is enough, because type information lives until the program ends.
  const std::type_info &key;
  const char *className;
  // A plain function pointer, so the lambdas in the table cannot capture anything and take all
  // their input from the build context.
  Made (*make)(BuildContext &);
};

#define NODRA_KEY(T) typeid(T), #T
// The macro splits its arguments at commas, even inside angle brackets, so T has to be a name with
// a single template argument, as the aliases above provide. The arguments after T go to the
// constructor.
#define NODRA_ROW(id, T, ...)                                                                      \
  {                                                                                                \
    id, NODRA_KEY(T), [](BuildContext &b) { return made<T>(__VA_ARGS__); }                         \
  }
// Rows are found by id, so their order has no meaning, but the types have to nest exactly as the
// sources do: the spread row works because its centroid is the very type that the centroid row
// builds.
const Maker s_makers[] = {
    NODRA_ROW(PreprocessedAudioSignal, PAS_t, b.space, b.window),
    NODRA_ROW(ForwardFourierTransform, FFT_t, b.space,
              utils::FD_ForwardFFTSize(b.space->frameLength, b.params->FFTPadding)),
    NODRA_ROW(ReducedFourierTransform, RFT_t, b.space, maxFrequencyOf(b)),
    NODRA_ROW(MagnitudeSpectrum, MagnitudeSpectrumAlt<FFT_t>, b.space),
    NODRA_ROW(LimitedMultiSpectrum, LMS_t, b.space, maxFrequencyOf(b)),
    NODRA_ROW(MiddleEarSpectrum, MiddleEarSpectrumAlt<RFT_t>, b.space),
    {BandReducedModel, NODRA_KEY(BRM_t),
     [](BuildContext &b) {
       // The two limits of a band lie next to each other, so the step from one column to the next
       // is 2. The view and this local have to last only until made() returns, since BRM_t copies
       // the limits.
       const int ld = 2;
       dorix::exDoriXMatrix<const float> view(b.reducedBands.data, 2, &ld, b.reducedBands.cols);
       return made<BRM_t>(b.space, view);
     }},
    NODRA_ROW(PerceptualModel, PerceptualModel_t, b.space, b.melBandCount, b.melBands),
    NODRA_ROW(PerceptualMultiSpectrum, PerceptualMultiSpectrumAlt<PerceptualModel_t>, b.space),
    NODRA_ROW(FundamentalFrequency, F0_t, b.space, b.params->F0MaxFreq, b.params->F0Min,
              b.params->F0Max, b.params->F0AmpThreshold),
    NODRA_ROW(HarmonicMapping, HarmonicMappingAlt<F0_t>, b.space),
    NODRA_ROW(HarmonicModel, HarmonicModel_t, b.space),
    NODRA_ROW(HarmonicMultiSpectrum, HarmonicMultiSpectrum_t, b.space, b.params->NumHarmonics),
    NODRA_ROW(SpectralCentroid, SpectralCentroidAlt<LMS_t>, b.space),
    NODRA_ROW(PerceptualSpectralCentroid,
              PerceptualSpectralCentroidAlt<PerceptualMultiSpectrumAlt<PerceptualModel_t>>,
              b.space),
    NODRA_ROW(HarmonicSpectralCentroid, HarmonicSpectralCentroidAlt<HarmonicMultiSpectrum_t>,
              b.space),
    NODRA_ROW(SpectralSpread, SpectralSpreadAlt<SpectralCentroidAlt<LMS_t>>, b.space),
    NODRA_ROW(PerceptualSpectralSpread,
              PerceptualSpectralSpreadAlt<
                  PerceptualSpectralCentroidAlt<PerceptualMultiSpectrumAlt<PerceptualModel_t>>>,
              b.space),
    NODRA_ROW(HarmonicSpectralSpread,
              HarmonicSpectralSpreadAlt<HarmonicSpectralCentroidAlt<HarmonicMultiSpectrum_t>>,
              b.space),
    NODRA_ROW(SpectralSkewness, SpectralSkewnessAlt<SpectralSpreadAlt<SpectralCentroidAlt<LMS_t>>>,
              b.space),
    NODRA_ROW(PerceptualSpectralSkewness,
              PerceptualSpectralSkewnessAlt<PerceptualSpectralSpreadAlt<
                  PerceptualSpectralCentroidAlt<PerceptualMultiSpectrumAlt<PerceptualModel_t>>>>,
              b.space),
    NODRA_ROW(HarmonicSpectralSkewness,
              HarmonicSpectralSkewnessAlt<
                  HarmonicSpectralSpreadAlt<HarmonicSpectralCentroidAlt<HarmonicMultiSpectrum_t>>>,
              b.space),
    NODRA_ROW(SpectralKurtosis, SpectralKurtosisAlt<SpectralSpreadAlt<SpectralCentroidAlt<LMS_t>>>,
              b.space),
    NODRA_ROW(PerceptualSpectralKurtosis,
              PerceptualSpectralKurtosisAlt<PerceptualSpectralSpreadAlt<
                  PerceptualSpectralCentroidAlt<PerceptualMultiSpectrumAlt<PerceptualModel_t>>>>,
              b.space),
    NODRA_ROW(HarmonicSpectralKurtosis,
              HarmonicSpectralKurtosisAlt<
                  HarmonicSpectralSpreadAlt<HarmonicSpectralCentroidAlt<HarmonicMultiSpectrum_t>>>,
              b.space),
    NODRA_ROW(SpectralSlope, SpectralSlopeAlt<LMS_t>, b.space),
    NODRA_ROW(PerceptualSpectralSlope,
              PerceptualSpectralSlopeAlt<PerceptualMultiSpectrumAlt<PerceptualModel_t>>, b.space),
    NODRA_ROW(HarmonicSpectralSlope, HarmonicSpectralSlopeAlt<HarmonicMultiSpectrum_t>, b.space),
    NODRA_ROW(SpectralDecrease, SpectralDecreaseAlt<LMS_t>, b.space),
    NODRA_ROW(PerceptualSpectralDecrease,
              PerceptualSpectralDecreaseAlt<PerceptualMultiSpectrumAlt<PerceptualModel_t>>,
              b.space),
    NODRA_ROW(HarmonicSpectralDecrease, HarmonicSpectralDecreaseAlt<HarmonicMultiSpectrum_t>,
              b.space),
    NODRA_ROW(SpectralVariation, SpectralVariationAlt<LMS_t>, b.space),
    NODRA_ROW(PerceptualSpectralVariation,
              PerceptualSpectralVariationAlt<PerceptualMultiSpectrumAlt<PerceptualModel_t>>,
              b.space),
    NODRA_ROW(HarmonicSpectralVariation, HarmonicSpectralVariationAlt<HarmonicMultiSpectrum_t>,
              b.space),
    NODRA_ROW(SpectralRolloff, SpectralRolloff_t, b.space, b.params->SpectralRolloffThreshold),
    NODRA_ROW(PerceptualSpectralRolloff, PerceptualSpectralRolloff_t, b.space,
              b.params->PerceptualSpectralRolloffThreshold),
    NODRA_ROW(HarmonicSpectralRolloff, HarmonicSpectralRolloff_t, b.space,
              b.params->HarmonicSpectralRolloffThreshold),
    NODRA_ROW(PerceptualSpectralDeviation, PerceptualSpectralDeviation_t, b.space,
              b.params->PerceptualSpectralDeviationStopBand),
    NODRA_ROW(HarmonicSpectralDeviation, HarmonicSpectralDeviation_t, b.space,
              b.params->HarmonicSpectralDeviationStopBand),
    NODRA_ROW(PerceptualOddToEvenRatio,
              PerceptualOddToEvenRatioAlt<PerceptualMultiSpectrumAlt<PerceptualModel_t>>, b.space),
    NODRA_ROW(HarmonicOddToEvenRatio, HarmonicOddToEvenRatioAlt<HarmonicMultiSpectrum_t>, b.space),
    NODRA_ROW(PerceptualTristimulus,
              PerceptualTristimulusAlt<PerceptualMultiSpectrumAlt<PerceptualModel_t>>, b.space),
    NODRA_ROW(HarmonicTristimulus, HarmonicTristimulusAlt<HarmonicMultiSpectrum_t>, b.space),
    NODRA_ROW(SpectralFlatness, SpectralFlatnessAlt<BRM_t>, b.space),
    NODRA_ROW(SpectralCrest, SpectralCrestAlt<BRM_t>, b.space),
    NODRA_ROW(TotalEnergy, TotalEnergyAlt<PAS_t>, b.space),
    NODRA_ROW(SignalZeroCrossingRate, SignalZeroCrossingRateAlt<PAS_t>, b.space),
    {Chroma, NODRA_KEY(Chroma_t),
     [](BuildContext &b) {
       const nodra::Impl &p = *b.params;
       ModelingSpace::ChromaInit c;
       // Capped at 12, the semitones of an octave, so that the division below gives at least one
       // band: a resolution of 20 counts as 12 and gives 1.
       const double r = std::min(p.ChromaResolution, 12.0);
       c.lowFrequency = static_cast<float>(p.ChromaRangeLow);
       c.highFrequency = static_cast<float>(p.ChromaRangeHigh);
       c.resolution = static_cast<float>(r);
       c.tuning = static_cast<float>(p.ChromaTuning);
       // The resolution is the band width in semitones: 1 gives 12 bands, 0.5 gives 24, and 5
       // gives 2.4, which rounds to 2.
       return made<Chroma_t>(b.space, static_cast<int>(std::round(12.0 / r)), c);
     }},
    NODRA_ROW(Loudness, LoudnessAlt<PerceptualModel_t>, b.space),
    NODRA_ROW(RelativeSpecificLoudness, RelativeSpecificLoudnessAlt<LoudnessAlt<PerceptualModel_t>>,
              b.space),
    NODRA_ROW(Sharpness, SharpnessAlt<LoudnessAlt<PerceptualModel_t>>, b.space),
    NODRA_ROW(Spread, SpreadAlt<LoudnessAlt<PerceptualModel_t>>, b.space),
    NODRA_ROW(MFCC, MFCC_t, b.space, b.params->NumMFCCs, b.params->MfccRemoveEnergy,
              b.params->MfccFftBandNormMax),
    NODRA_ROW(HarmonicEnergy, HarmonicEnergyAlt<HarmonicModel_t>, b.space),
    NODRA_ROW(NoiseEnergy, NoiseEnergyAlt<HarmonicEnergyAlt<HarmonicModel_t>>, b.space),
    NODRA_ROW(Noisiness, NoisinessAlt<HarmonicEnergyAlt<HarmonicModel_t>>, b.space),
    NODRA_ROW(Inharmonicity, InharmonicityAlt<HarmonicMultiSpectrum_t>, b.space),
};
#undef NODRA_ROW
#undef NODRA_KEY

// Searches the table from the front and returns null when no row has the id. The pointer leads
// into a static table and stays valid.
const Maker *makerOf(Id id)
{
  for (const Maker &m : s_makers)
    if (m.id == id)
      return &m;
  return nullptr;
}

} // namespace

// Lets a caller test an id without catching the exception that make() and keyOf() throw for an id
// that has no maker.
bool available(Id id)
{
  return makerOf(id) != nullptr;
}

// Builds one descriptor but not its sources, which have to be built by calls of their own. The
// name in the error text is read from the catalogue, so the id has to lie within it even when
// there is no maker.
Made make(Id id, BuildContext &build)
{
  const Maker *m = makerOf(id);
  if (!m)
    throw std::logic_error(std::string("invalid descriptor selection: ") + s_catalogue[id].name +
                           " is not available");
  return m->make(build);
}

// Returns the type that identifies the descriptor as a source, the same one that dependent classes
// name in their source lists. It needs no instance, so dependencies can be matched before anything
// is built.
const std::type_info &keyOf(Id id)
{
  const Maker *m = makerOf(id);
  if (!m)
    throw std::logic_error(std::string("invalid descriptor selection: ") + s_catalogue[id].name +
                           " is not available");
  return m->key;
}

// Returns null for an id without a maker, where make() and keyOf() throw. The text is the alias
// spelling from the table, such as SpectralCentroidAlt<LMS_t>, and not the family type behind it.
const char *classNameOf(Id id)
{
  const Maker *m = makerOf(id);
  return m ? m->className : nullptr;
}

} // namespace internal
} // namespace nodra
