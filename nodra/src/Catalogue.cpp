// The descriptor catalogue: every descriptor is the one template with its
// catalogue row (name, dimensions, map size, cycle and life frames), its
// sources and its routine; each spectral-shape family is one template over
// its spectra. make() builds a descriptor of the catalogue by its id.
#include <algorithm>
#include <stdexcept>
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
  explicit Described(ModelingSpace *s, int dims = row(I).dims)
      : Base(s, dims, std::max(row(I).mapSize, 1), row(I).cycle, row(I).life)
  {}
  const char *name() const override { return row(I).name; }
  template <class T> T &src() const { return this->template source<T>(); }
};

// ---- signal, transform and model chain

class PAS_t : public Described<PAS_t, PreprocessedAudioSignal> {
public:
  PAS_t(ModelingSpace *s, windowTypes type) : Described(s, s->frameLength)
  {
    gain = utils::FD_Window(type, s->frameLength, window);
  }
  void compute(const Writer &w) { utils::FD_PreprocessedLoading(*space, window.data, false, w); }
  dorix::DoriXVector<float> window;
  float gain = 0;
};

class FFT_t : public Described<FFT_t, ForwardFourierTransform, PAS_t> {
public:
  FFT_t(ModelingSpace *s, int size) : Described(s, size) {}
  void init(fft_list_s *ffts) override { utils::FD_ForwardFFTInit(ffts, dimensions); }
  void compute(const Reader &r, const Writer &w) { utils::FD_ForwardFFT(r, w); }
};

class RFT_t : public Described<RFT_t, ReducedFourierTransform, FFT_t>, private AbstractSpectrum {
public:
  RFT_t(ModelingSpace *s, float maxFreq) : Described(s), maxFrequency(maxFreq) {}
  void init(fft_list_s *) override
  {
    bins = computeLimit(space->sampleRate, src<FFT_t>().dimensions, maxFrequency, false);
    defineSize(2 * bins);
  }
  void compute(const Reader &r, const Writer &w) { utils::FD_FFTReduction(r, w); }
  float maxFrequency;
  int bins = 0;
};

template <class T>
class MagnitudeSpectrumAlt : public Described<MagnitudeSpectrumAlt<T>, MagnitudeSpectrum, T>,
                             private AbstractSpectrum,
                             public MultiVariationDescriptor<2> {
public:
  using Described<MagnitudeSpectrumAlt<T>, MagnitudeSpectrum, T>::Described;
  void init(fft_list_s *) override
  {
    this->variations = complete();
    const int n = this->template src<T>().dimensions;
    spec.init(this->template src<PAS_t>().gain, n, this->space->sampleRate, map);
    this->defineSize(n / 2 + 1);
  }
  void compute(const Reader &r, const Writer &w) { spec(r, w); }
  utils::FD_SpectrumEstimation spec;
};
using MS_t = MagnitudeSpectrumAlt<FFT_t>;

class LMS_t : public Described<LMS_t, LimitedMultiSpectrum, MS_t>,
              public AbstractSpectrum,
              public MultiVariationDescriptor<5> {
public:
  LMS_t(ModelingSpace *s, float maxFreq) : Described(s), maxFrequency(maxFreq), lms(true)
  {
    spectrumFlag = true;
  }
  void requestVariations() override
  {
    variations = complete();
    MS_t &ms = src<MS_t>();
    lms.request_variations(ms.spec, ms, *this);
  }
  void init(fft_list_s *) override
  {
    const int r =
        computeLimit(space->sampleRate, src<FFT_t>().dimensions, maxFrequency, spectrumFlag);
    lms.init(src<MS_t>().spec, src<MS_t>().map, r);
    defineSize(r);
  }
  void compute(const Reader &r, const Writer &w) { lms(r, w); }
  float maxFrequency;
  utils::FD_LimitedMultiSpectrum lms;
};

template <class T>
class MiddleEarSpectrumAlt : public Described<MiddleEarSpectrumAlt<T>, MiddleEarSpectrum, T>,
                             private AbstractSpectrum {
public:
  using Described<MiddleEarSpectrumAlt<T>, MiddleEarSpectrum, T>::Described;
  void init(fft_list_s *) override
  {
    const T &rft = this->template src<T>();
    filter.init(rft.bins, rft.maxFrequency, this->template src<PAS_t>().gain);
    this->defineSize(rft.bins);
  }
  void compute(const Reader &r, const Writer &w) { filter(r, w); }
  utils::FD_MiddleEarFiltering filter;
};
using MES_t = MiddleEarSpectrumAlt<RFT_t>;

dorix::DoriXMatrix<float> copyBands(const dorix::DoriXMatrix<float> &b)
{
  dorix::DoriXMatrix<float> m(b.rows, b.cols, 0.0f);
  std::copy(b.data, b.data + b.rows * b.cols, m.data);
  return m;
}

class BRM_t : public Described<BRM_t, BandReducedModel, MES_t>, public MultiVariationDescriptor<2> {
public:
  BRM_t(ModelingSpace *s, const dorix::exDoriXMatrix<const float> &b)
      : Described(s, b.cols),
        bands(2, b.cols, 0.0f)
  {
    for (int c = 0; c < b.cols; ++c) {
      bands(0, c) = b(0, c);
      bands(1, c) = b(1, c);
    }
  }
  void init(fft_list_s *) override
  {
    variations = complete();
    const RFT_t &rft = src<RFT_t>();
    const int b = AbstractSpectrum::computeLimit(space->sampleRate, src<FFT_t>().dimensions,
                                                 rft.maxFrequency, false);
    meas.init(bands, rft.maxFrequency, b, map);
  }
  void compute(const Reader &r, const Writer &w) { meas(r, w); }
  dorix::DoriXMatrix<float> bands;
  utils::FD_SpectrumMeasurement meas;
};

class PerceptualModel_t : public Described<PerceptualModel_t, PerceptualModel, MES_t>,
                          public MultiVariationDescriptor<3> {
public:
  PerceptualModel_t(ModelingSpace *s, int bandCount, const dorix::DoriXMatrix<float> &b)
      : Described(s, bandCount),
        bands(copyBands(b))
  {}
  void init(fft_list_s *) override
  {
    variations = complete();
    const RFT_t &rft = src<RFT_t>();
    if (bands.rows * bands.cols > 0)
      mapping.init(bands, rft.bins, rft.maxFrequency, map);
    else
      mapping.init(dimensions, rft.bins, rft.maxFrequency, map);
  }
  void compute(const Reader &r, const Writer &w) { mapping(r, w); }
  dorix::DoriXMatrix<float> bands;
  utils::FD_PerceptualMapping mapping;
};

template <class M>
class PerceptualMultiSpectrumAlt
    : public Described<PerceptualMultiSpectrumAlt<M>, PerceptualMultiSpectrum, M>,
      public AbstractSpectrum,
      public MultiVariationDescriptor<5> {
public:
  using Described<PerceptualMultiSpectrumAlt<M>, PerceptualMultiSpectrum, M>::Described;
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
    this->defineSize(pm.dimensions);
  }
  void compute(const Reader &r, const Writer &w) { pms(r, w); }
  utils::FD_PerceptualMultiSpectrum pms;
};
using PMS_t = PerceptualMultiSpectrumAlt<PerceptualModel_t>;

class F0_t : public Described<F0_t, FundamentalFrequency, FFT_t> {
public:
  F0_t(ModelingSpace *s, float maxFreq, float f0Min, float f0Max, float ampThreshold)
      : Described(s),
        fn(s->targetRate, maxFreq, f0Min, f0Max, ampThreshold)
  {}
  void init(fft_list_s *) override { fn.init(space->sampleRate, src<FFT_t>().dimensions); }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  utils::FD_F0 fn;
};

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
    fn.init(this->template src<FFT_t>().dimensions, this->template src<PAS_t>().gain,
            this->template src<P>().fn.min_f0(), map);
    this->defineSize(fn.max_partials());
  }
  void compute(const Reader &fft, const Reader &f0, const Writer &w) { fn(fft, f0, w); }
  utils::FD_HarmonicMapping fn;
};
using HarmonicMapping_t = HarmonicMappingAlt<F0_t>;

class HarmonicModel_t : public Described<HarmonicModel_t, HarmonicModel, HarmonicMapping_t>,
                        public MultiVariationDescriptor<3> {
public:
  explicit HarmonicModel_t(ModelingSpace *s) : Described(s), fn(false) {}
  void requestVariations() override
  {
    variations = complete();
    fn.request_variations(src<HarmonicMapping_t>(), *this);
  }
  void init(fft_list_s *) override
  {
    const HarmonicMapping_t &m = src<HarmonicMapping_t>();
    defineSize(m.dimensions);
    fn.init(m.map, map);
  }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  utils::FD_HarmonicModel fn;
};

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
    fn.init(variations, m.fn.hold, m.map);
  }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  utils::FD_HarmonicMultiSpectrum fn;
};
using HMS_t = HarmonicMultiSpectrum_t;

// ---- spectral-shape families

// The form of a spectrum: 0 spectral, 1 perceptual, 2 harmonic.
template <class S> struct FormOf;
template <> struct FormOf<LMS_t> {
  static constexpr int value = 0;
};
template <> struct FormOf<PMS_t> {
  static constexpr int value = 1;
};
template <> struct FormOf<HMS_t> {
  static constexpr int value = 2;
};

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

template <class S>
class CentroidAlt : public Described<CentroidAlt<S>, kCentroids[FormOf<S>::value], S>,
                    public MultiVariationDescriptor<6> {
public:
  using Spectrum = S;
  using Described<CentroidAlt<S>, kCentroids[FormOf<S>::value], S>::Described;
  void requestVariations() override
  {
    this->variations = complete();
    fn.request_variations(this->template src<S>(), *this);
  }
  void init(fft_list_s *) override { fn.init(this->template src<S>().map); }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  utils::FD_Centroid fn;
};

template <class C, class S = typename C::Spectrum>
class SpreadAlt : public Described<SpreadAlt<C>, kSpreads[FormOf<S>::value], S, C>,
                  public MultiVariationDescriptor<6> {
public:
  using Spectrum = S;
  using Centroid = C;
  using Described<SpreadAlt<C>, kSpreads[FormOf<S>::value], S, C>::Described;
  void requestVariations() override
  {
    this->variations = complete();
    fn.do_request_variations(this->template src<S>(), this->template src<C>(), *this);
  }
  void init(fft_list_s *) override
  {
    fn.do_init(this->template src<S>().map, this->template src<C>().map);
  }
  void compute(const Reader &s, const Reader &c, const Writer &w) { fn(s, c, w); }
  utils::FD_Spread fn;
};

// Skewness and kurtosis: one template over the routine and its family ids.
template <class Sp, class R, const Id *Ids, class S = typename Sp::Spectrum,
          class C = typename Sp::Centroid>
class MomentAlt : public Described<MomentAlt<Sp, R, Ids>, Ids[FormOf<S>::value], S, C, Sp>,
                  public MultiVariationDescriptor<6> {
public:
  using Described<MomentAlt<Sp, R, Ids>, Ids[FormOf<S>::value], S, C, Sp>::Described;
  void requestVariations() override
  {
    this->variations = complete();
    fn.request_variations(this->template src<S>(), this->template src<C>(),
                          this->template src<Sp>(), *this);
  }
  void init(fft_list_s *) override
  {
    fn.init(this->template src<S>().map, this->template src<C>().map, this->template src<Sp>().map);
  }
  void compute(const Reader &s, const Reader &c, const Reader &sp, const Writer &w)
  {
    fn(s, c, sp, w);
  }
  R fn;
};
template <class Sp> using SkewnessAlt = MomentAlt<Sp, utils::FD_Skewness, kSkewness>;
template <class Sp> using KurtosisAlt = MomentAlt<Sp, utils::FD_Kurtosis, kKurtosis>;

template <class S>
class SlopeAlt : public Described<SlopeAlt<S>, kSlopes[FormOf<S>::value], S>,
                 public MultiVariationDescriptor<6> {
public:
  using Described<SlopeAlt<S>, kSlopes[FormOf<S>::value], S>::Described;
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
class DecreaseAlt : public Described<DecreaseAlt<S>, kDecreases[FormOf<S>::value], S> {
public:
  using Described<DecreaseAlt<S>, kDecreases[FormOf<S>::value], S>::Described;
  void requestVariations() override { this->template src<S>().map[0] = 0; }
  void init(fft_list_s *) override { fn.init(this->template src<S>().dimensions); }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  utils::FD_Decrease fn;
};

// The variation family; the harmonic form keeps the last frame itself.
template <class S> struct VariationRoutine {
  using type = utils::FD_Variation;
};
template <> struct VariationRoutine<HMS_t> {
  using type = utils::FD_HarmonicVariation;
};
template <class S>
class VariationAlt : public Described<VariationAlt<S>, kVariations[FormOf<S>::value], S>,
                     public MultiVariationDescriptor<3> {
public:
  using Described<VariationAlt<S>, kVariations[FormOf<S>::value], S>::Described;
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
    if constexpr (std::is_same<Routine, utils::FD_HarmonicVariation>::value)
      fn.init_last(s.dimensions, s.variations);
  }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  Routine fn;
};

template <class S>
class RolloffAlt : public Described<RolloffAlt<S>, kRolloffs[FormOf<S>::value], S> {
public:
  RolloffAlt(ModelingSpace *s, float threshold)
      : Described<RolloffAlt<S>, kRolloffs[FormOf<S>::value], S>(s),
        fn(threshold)
  {}
  void requestVariations() override { fn.request_variations(this->template src<S>()); }
  void init(fft_list_s *) override { fn.init(this->template src<S>().map); }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  utils::FD_Rolloff fn;
};

template <class S>
class DeviationAlt : public Described<DeviationAlt<S>, kDeviations[FormOf<S>::value], S>,
                     public MultiVariationDescriptor<3> {
public:
  DeviationAlt(ModelingSpace *s, int stopBand)
      : Described<DeviationAlt<S>, kDeviations[FormOf<S>::value], S>(s),
        fn(stopBand)
  {}
  void requestVariations() override
  {
    this->variations = complete();
    this->template src<S>().map[0] = 0;
  }
  void init(fft_list_s *) override { fn.init(this->template src<S>().dimensions, map); }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  utils::FD_Deviation fn;
};

template <class S>
class OddToEvenRatioAlt : public Described<OddToEvenRatioAlt<S>, kOddToEven[FormOf<S>::value], S>,
                          public MultiVariationDescriptor<3> {
public:
  using Described<OddToEvenRatioAlt<S>, kOddToEven[FormOf<S>::value], S>::Described;
  void requestVariations() override
  {
    this->variations = complete();
    fn.request_variations(this->template src<S>(), *this);
  }
  void init(fft_list_s *) override
  {
    const S &s = this->template src<S>();
    fn.init(s.dimensions, s.map, map);
  }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  utils::FD_OddToEvenRatio fn;
};

template <class S>
class TristimulusAlt : public Described<TristimulusAlt<S>, kTristimulus[FormOf<S>::value], S>,
                       public MultiVariationDescriptor<3> {
public:
  using Described<TristimulusAlt<S>, kTristimulus[FormOf<S>::value], S>::Described;
  void requestVariations() override
  {
    this->variations = complete();
    fn.request_variations(this->template src<S>(), *this);
  }
  void init(fft_list_s *) override { fn.init(this->template src<S>().map, map); }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  utils::FD_Tristimulus fn;
};

// The final classes of the spectral and perceptual forms.
using SpectralCentroid_t = CentroidAlt<LMS_t>;
using SpectralSpread_t = SpreadAlt<SpectralCentroid_t>;
using PerceptualCentroid_t = CentroidAlt<PMS_t>;
using PerceptualSpread_t = SpreadAlt<PerceptualCentroid_t>;
using HarmonicCentroid_t = CentroidAlt<HMS_t>;
using HarmonicSpread_t = SpreadAlt<HarmonicCentroid_t>;

// ---- other descriptors

// Flatness (entry 0, read at column 0) and crest (entry 1) of the band model.
template <int Entry, Id I>
class FlatnessCrestAlt : public Described<FlatnessCrestAlt<Entry, I>, I, BRM_t> {
public:
  using Described<FlatnessCrestAlt<Entry, I>, I, BRM_t>::Described;
  void requestVariations() override { this->template src<BRM_t>().map[Entry] = 0; }
  void init(fft_list_s *) override
  {
    const BRM_t &b = this->template src<BRM_t>();
    column = Entry == 0 ? 0 : b.map[Entry];
    this->defineSize(b.dimensions);
  }
  void compute(const Reader &r, const Writer &w) { utils::FD_FlatnessCrest(column, r, w); }
  int column = 0;
};
using SpectralFlatness_t = FlatnessCrestAlt<0, SpectralFlatness>;
using SpectralCrest_t = FlatnessCrestAlt<1, SpectralCrest>;

template <class P> class TotalEnergyAlt : public Described<TotalEnergyAlt<P>, TotalEnergy, P> {
public:
  using Described<TotalEnergyAlt<P>, TotalEnergy, P>::Described;
  void init(fft_list_s *) override
  {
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
  void compute(const Reader &r, const Writer &w) { utils::FD_ZeroCrossingRate(*this->space, r, w); }
};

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

template <class M> class LoudnessAlt : public Described<LoudnessAlt<M>, Loudness, M> {
public:
  using Described<LoudnessAlt<M>, Loudness, M>::Described;
  void requestVariations() override { this->template src<M>().map[kSpecificLoudness] = 0; }
  void init(fft_list_s *) override { fn.column = this->template src<M>().map[kSpecificLoudness]; }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  utils::FD_Loudness fn;
};
using Loudness_t = LoudnessAlt<PerceptualModel_t>;

// Relative specific loudness, sharpness and timbral spread: loudness and the
// model; the first takes the model's band count as its size.
template <Id I, class R, class L, class M = PerceptualModel_t>
class LoudnessUseAlt : public Described<LoudnessUseAlt<I, R, L, M>, I, L, M> {
public:
  using Described<LoudnessUseAlt<I, R, L, M>, I, L, M>::Described;
  void requestVariations() override { this->template src<M>().map[kSpecificLoudness] = 0; }
  void init(fft_list_s *) override
  {
    const M &m = this->template src<M>();
    if (row(I).dims == kDefinedByInit)
      this->defineSize(m.dimensions);
    fn.column = m.map[kSpecificLoudness];
  }
  void compute(const Reader &l, const Reader &m, const Writer &w) { fn(l, m, w); }
  R fn;
};
template <class L>
using RelativeSpecificLoudnessAlt =
    LoudnessUseAlt<RelativeSpecificLoudness, utils::FD_RelativeSpecificLoudness, L>;
template <class L> using SharpnessAlt = LoudnessUseAlt<Sharpness, utils::FD_Sharpness, L>;
template <class L> using SpreadAlt_ = LoudnessUseAlt<Spread, utils::FD_TimbralSpread, L>;

class MFCC_t : public Described<MFCC_t, MFCC, PerceptualModel_t> {
public:
  MFCC_t(ModelingSpace *s, int count, bool removeEnergy, bool normMax)
      : Described(s, count),
        fn(removeEnergy, normMax)
  {}
  void requestVariations() override { src<PerceptualModel_t>().map[0] = 0; }
  void init(fft_list_s *) override { fn.init(*this, src<PerceptualModel_t>()); }
  void compute(const Reader &r, const Writer &w) { fn(r, w); }
  utils::FD_MFCC fn;
};

template <class M>
class HarmonicEnergyAlt : public Described<HarmonicEnergyAlt<M>, HarmonicEnergy, M> {
public:
  using Described<HarmonicEnergyAlt<M>, HarmonicEnergy, M>::Described;
  void requestVariations() override { this->template src<M>().map[0] = 0; }
  void compute(const Reader &r, const Writer &w) { utils::FD_SpectralEnergy(r, w); }
};
using HarmonicEnergy_t = HarmonicEnergyAlt<HarmonicModel_t>;
using TotalEnergy_t = TotalEnergyAlt<PAS_t>;

template <class H>
class NoiseEnergyAlt : public Described<NoiseEnergyAlt<H>, NoiseEnergy, TotalEnergy_t, H> {
public:
  using Described<NoiseEnergyAlt<H>, NoiseEnergy, TotalEnergy_t, H>::Described;
  void compute(const Reader &t, const Reader &h, const Writer &w) { utils::FD_Distance(t, h, w); }
};

template <class H>
class NoisinessAlt : public Described<NoisinessAlt<H>, Noisiness, TotalEnergy_t, H> {
public:
  using Described<NoisinessAlt<H>, Noisiness, TotalEnergy_t, H>::Described;
  void compute(const Reader &t, const Reader &h, const Writer &w) { utils::FD_Noisiness(t, h, w); }
};

template <class S>
class InharmonicityAlt : public Described<InharmonicityAlt<S>, Inharmonicity, S, F0_t> {
public:
  using Described<InharmonicityAlt<S>, Inharmonicity, S, F0_t>::Described;
  void requestVariations() override { fn.request_variations(this->template src<S>()); }
  void init(fft_list_s *) override { fn.init(this->template src<S>().map); }
  void compute(const Reader &s, const Reader &f0, const Writer &w) { fn(s, f0, w); }
  utils::FD_Inharmonicity fn;
};

// ---- construction

float maxFrequencyOf(const BuildContext &b)
{
  return 0.5f * b.space->targetRate;
}

template <class T> int *mapOf(T *d)
{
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
  T *d = new T(std::forward<A>(args)...);
  return {d, mapOf(d)};
}

// The key and the maker of every descriptor of the catalogue.
struct Maker {
  Id id;
  const std::type_info &key;
  Made (*make)(BuildContext &);
};

using std::type_info;
const Maker s_makers[] = {
    {PreprocessedAudioSignal, typeid(PAS_t),
     [](BuildContext &b) { return made<PAS_t>(b.space, b.window); }},
    {ForwardFourierTransform, typeid(FFT_t),
     [](BuildContext &b) {
       return made<FFT_t>(b.space,
                          utils::FD_ForwardFFTSize(b.space->frameLength, b.params->FFTPadding));
     }},
    {ReducedFourierTransform, typeid(RFT_t),
     [](BuildContext &b) { return made<RFT_t>(b.space, maxFrequencyOf(b)); }},
    {MagnitudeSpectrum, typeid(MS_t), [](BuildContext &b) { return made<MS_t>(b.space); }},
    {LimitedMultiSpectrum, typeid(LMS_t),
     [](BuildContext &b) { return made<LMS_t>(b.space, maxFrequencyOf(b)); }},
    {MiddleEarSpectrum, typeid(MES_t), [](BuildContext &b) { return made<MES_t>(b.space); }},
    {BandReducedModel, typeid(BRM_t),
     [](BuildContext &b) {
       const int ld = 2;
       dorix::exDoriXMatrix<const float> view(b.reducedBands.data, 2, &ld, b.reducedBands.cols);
       return made<BRM_t>(b.space, view);
     }},
    {PerceptualModel, typeid(PerceptualModel_t),
     [](BuildContext &b) { return made<PerceptualModel_t>(b.space, b.melBandCount, b.melBands); }},
    {PerceptualMultiSpectrum, typeid(PMS_t), [](BuildContext &b) { return made<PMS_t>(b.space); }},
    {SpectralCentroid, typeid(SpectralCentroid_t),
     [](BuildContext &b) { return made<SpectralCentroid_t>(b.space); }},
    {PerceptualSpectralCentroid, typeid(PerceptualCentroid_t),
     [](BuildContext &b) { return made<PerceptualCentroid_t>(b.space); }},
    {SpectralSpread, typeid(SpectralSpread_t),
     [](BuildContext &b) { return made<SpectralSpread_t>(b.space); }},
    {PerceptualSpectralSpread, typeid(PerceptualSpread_t),
     [](BuildContext &b) { return made<PerceptualSpread_t>(b.space); }},
    {SpectralSkewness, typeid(SkewnessAlt<SpectralSpread_t>),
     [](BuildContext &b) { return made<SkewnessAlt<SpectralSpread_t>>(b.space); }},
    {PerceptualSpectralSkewness, typeid(SkewnessAlt<PerceptualSpread_t>),
     [](BuildContext &b) { return made<SkewnessAlt<PerceptualSpread_t>>(b.space); }},
    {SpectralKurtosis, typeid(KurtosisAlt<SpectralSpread_t>),
     [](BuildContext &b) { return made<KurtosisAlt<SpectralSpread_t>>(b.space); }},
    {PerceptualSpectralKurtosis, typeid(KurtosisAlt<PerceptualSpread_t>),
     [](BuildContext &b) { return made<KurtosisAlt<PerceptualSpread_t>>(b.space); }},
    {SpectralSlope, typeid(SlopeAlt<LMS_t>),
     [](BuildContext &b) { return made<SlopeAlt<LMS_t>>(b.space); }},
    {PerceptualSpectralSlope, typeid(SlopeAlt<PMS_t>),
     [](BuildContext &b) { return made<SlopeAlt<PMS_t>>(b.space); }},
    {SpectralDecrease, typeid(DecreaseAlt<LMS_t>),
     [](BuildContext &b) { return made<DecreaseAlt<LMS_t>>(b.space); }},
    {PerceptualSpectralDecrease, typeid(DecreaseAlt<PMS_t>),
     [](BuildContext &b) { return made<DecreaseAlt<PMS_t>>(b.space); }},
    {SpectralVariation, typeid(VariationAlt<LMS_t>),
     [](BuildContext &b) { return made<VariationAlt<LMS_t>>(b.space); }},
    {PerceptualSpectralVariation, typeid(VariationAlt<PMS_t>),
     [](BuildContext &b) { return made<VariationAlt<PMS_t>>(b.space); }},
    {SpectralRolloff, typeid(RolloffAlt<LMS_t>),
     [](BuildContext &b) {
       return made<RolloffAlt<LMS_t>>(b.space, b.params->SpectralRolloffThreshold);
     }},
    {PerceptualSpectralRolloff, typeid(RolloffAlt<PMS_t>),
     [](BuildContext &b) {
       return made<RolloffAlt<PMS_t>>(b.space, b.params->PerceptualSpectralRolloffThreshold);
     }},
    {PerceptualSpectralDeviation, typeid(DeviationAlt<PMS_t>),
     [](BuildContext &b) {
       return made<DeviationAlt<PMS_t>>(b.space, b.params->PerceptualSpectralDeviationStopBand);
     }},
    {PerceptualOddToEvenRatio, typeid(OddToEvenRatioAlt<PMS_t>),
     [](BuildContext &b) { return made<OddToEvenRatioAlt<PMS_t>>(b.space); }},
    {PerceptualTristimulus, typeid(TristimulusAlt<PMS_t>),
     [](BuildContext &b) { return made<TristimulusAlt<PMS_t>>(b.space); }},
    {SpectralFlatness, typeid(SpectralFlatness_t),
     [](BuildContext &b) { return made<SpectralFlatness_t>(b.space); }},
    {SpectralCrest, typeid(SpectralCrest_t),
     [](BuildContext &b) { return made<SpectralCrest_t>(b.space); }},
    {TotalEnergy, typeid(TotalEnergy_t),
     [](BuildContext &b) { return made<TotalEnergyAlt<PAS_t>>(b.space); }},
    {SignalZeroCrossingRate, typeid(SignalZeroCrossingRateAlt<PAS_t>),
     [](BuildContext &b) { return made<SignalZeroCrossingRateAlt<PAS_t>>(b.space); }},
    {Chroma, typeid(Chroma_t),
     [](BuildContext &b) {
       const nodra::Impl &p = *b.params;
       ModelingSpace::ChromaInit c;
       const double r = std::min(p.ChromaResolution, 12.0);
       c.lowFrequency = static_cast<float>(p.ChromaRangeLow);
       c.highFrequency = static_cast<float>(p.ChromaRangeHigh);
       c.resolution = static_cast<float>(r);
       c.tuning = static_cast<float>(p.ChromaTuning);
       return made<Chroma_t>(b.space, static_cast<int>(std::round(12.0 / r)), c);
     }},
    {Loudness, typeid(Loudness_t), [](BuildContext &b) { return made<Loudness_t>(b.space); }},
    {RelativeSpecificLoudness, typeid(RelativeSpecificLoudnessAlt<Loudness_t>),
     [](BuildContext &b) { return made<RelativeSpecificLoudnessAlt<Loudness_t>>(b.space); }},
    {Sharpness, typeid(SharpnessAlt<Loudness_t>),
     [](BuildContext &b) { return made<SharpnessAlt<Loudness_t>>(b.space); }},
    {Spread, typeid(SpreadAlt_<Loudness_t>),
     [](BuildContext &b) { return made<SpreadAlt_<Loudness_t>>(b.space); }},
    {MFCC, typeid(MFCC_t),
     [](BuildContext &b) {
       return made<MFCC_t>(b.space, b.params->NumMFCCs, b.params->MfccRemoveEnergy,
                           b.params->MfccFftBandNormMax);
     }},
    {FundamentalFrequency, typeid(F0_t),
     [](BuildContext &b) {
       const nodra::Impl &p = *b.params;
       return made<F0_t>(b.space, p.F0MaxFreq, p.F0Min, p.F0Max, p.F0AmpThreshold);
     }},
    {HarmonicMapping, typeid(HarmonicMapping_t),
     [](BuildContext &b) { return made<HarmonicMapping_t>(b.space); }},
    {HarmonicModel, typeid(HarmonicModel_t),
     [](BuildContext &b) { return made<HarmonicModel_t>(b.space); }},
    {HarmonicMultiSpectrum, typeid(HMS_t),
     [](BuildContext &b) { return made<HMS_t>(b.space, b.params->NumHarmonics); }},
    {HarmonicSpectralCentroid, typeid(HarmonicCentroid_t),
     [](BuildContext &b) { return made<HarmonicCentroid_t>(b.space); }},
    {HarmonicSpectralSpread, typeid(HarmonicSpread_t),
     [](BuildContext &b) { return made<HarmonicSpread_t>(b.space); }},
    {HarmonicSpectralSkewness, typeid(SkewnessAlt<HarmonicSpread_t>),
     [](BuildContext &b) { return made<SkewnessAlt<HarmonicSpread_t>>(b.space); }},
    {HarmonicSpectralKurtosis, typeid(KurtosisAlt<HarmonicSpread_t>),
     [](BuildContext &b) { return made<KurtosisAlt<HarmonicSpread_t>>(b.space); }},
    {HarmonicSpectralSlope, typeid(SlopeAlt<HMS_t>),
     [](BuildContext &b) { return made<SlopeAlt<HMS_t>>(b.space); }},
    {HarmonicSpectralDecrease, typeid(DecreaseAlt<HMS_t>),
     [](BuildContext &b) { return made<DecreaseAlt<HMS_t>>(b.space); }},
    {HarmonicSpectralVariation, typeid(VariationAlt<HMS_t>),
     [](BuildContext &b) { return made<VariationAlt<HMS_t>>(b.space); }},
    {HarmonicSpectralRolloff, typeid(RolloffAlt<HMS_t>),
     [](BuildContext &b) {
       return made<RolloffAlt<HMS_t>>(b.space, b.params->HarmonicSpectralRolloffThreshold);
     }},
    {HarmonicSpectralDeviation, typeid(DeviationAlt<HMS_t>),
     [](BuildContext &b) {
       return made<DeviationAlt<HMS_t>>(b.space, b.params->HarmonicSpectralDeviationStopBand);
     }},
    {HarmonicOddToEvenRatio, typeid(OddToEvenRatioAlt<HMS_t>),
     [](BuildContext &b) { return made<OddToEvenRatioAlt<HMS_t>>(b.space); }},
    {HarmonicTristimulus, typeid(TristimulusAlt<HMS_t>),
     [](BuildContext &b) { return made<TristimulusAlt<HMS_t>>(b.space); }},
    {HarmonicEnergy, typeid(HarmonicEnergy_t),
     [](BuildContext &b) { return made<HarmonicEnergy_t>(b.space); }},
    {NoiseEnergy, typeid(NoiseEnergyAlt<HarmonicEnergy_t>),
     [](BuildContext &b) { return made<NoiseEnergyAlt<HarmonicEnergy_t>>(b.space); }},
    {Noisiness, typeid(NoisinessAlt<HarmonicEnergy_t>),
     [](BuildContext &b) { return made<NoisinessAlt<HarmonicEnergy_t>>(b.space); }},
    {Inharmonicity, typeid(InharmonicityAlt<HMS_t>),
     [](BuildContext &b) { return made<InharmonicityAlt<HMS_t>>(b.space); }},
};

const Maker *makerOf(Id id)
{
  for (const Maker &m : s_makers)
    if (m.id == id)
      return &m;
  return nullptr;
}

} // namespace

bool available(Id id)
{
  return makerOf(id) != nullptr;
}

Made make(Id id, BuildContext &build)
{
  const Maker *m = makerOf(id);
  if (!m)
    throw std::logic_error(std::string("invalid descriptor selection: ") + s_catalogue[id].name +
                           " is not available");
  return m->make(build);
}

const std::type_info &keyOf(Id id)
{
  const Maker *m = makerOf(id);
  if (!m)
    throw std::logic_error(std::string("invalid descriptor selection: ") + s_catalogue[id].name +
                           " is not available");
  return m->key;
}

} // namespace internal
} // namespace nodra
