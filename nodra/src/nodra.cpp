// The facade: parameters, band-limit caches, dimensions, the build of the
// analysis (checks, selection, chains, commit by swap) and the compute loop
// that reports every frame.
#include "nodra/nodra.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "libfft/libfft.h"
#include "nodra/Hd4.h"
#include "nodra/Resampler.h"
#include "nodra/internal.h"

namespace nodra {

using namespace internal;
namespace qd = quenordescriptor_float;

namespace {
// Input samples per push and per build: bounded so that the block buffer stays sane.
constexpr double kMaxBlock = 1 << 24;

// Marked as not returning, which lets init_space end its window name chain with it and still use
// type afterwards.
[[noreturn]] void fail(CheckId id)
{
  throw std::logic_error(s_checks[id].message);
}

// The explicit finite test is needed for infinity, which would pass the comparison alone.
bool finitePositive(double v)
{
  return std::isfinite(v) && v > 0;
}

// Limits are stored flat as low, high, low, high, so a band takes two entries.
int pairs(const std::vector<float> &limits)
{
  return static_cast<int>(limits.size() / 2);
}

// Grid points per octave of a chroma resolution; 0 when out of range.
int chromaGrid(double resolution)
{
  if (!(resolution > 0))
    return 0;
  // A resolution of 1 half-tone gives 12 points and 0.5 gives 24; 30 rounds to 0 and is out of
  // range.
  const float n = std::roundf(12.0f / static_cast<float>(resolution));
  return n >= 1 && n <= kMaxChromaBins ? static_cast<int>(n) : 0;
}

// One selected public descriptor, noted while init_space creates objects and resolved into output
// rows after the space is initialised. The type finds the descriptor's meta data then. The map is
// null for a descriptor with a single variation; otherwise it links each variation to its column.
struct SelectionEntry {
  const std::type_info *type;
  int *variationMap;
  int descriptor;
  int variationCount;
  unsigned selectionMask;
};
} // namespace

// ---- implementation object

SpaceData::~SpaceData()
{
  // Owns both the FFT list and the descriptors, which are deleted in the reverse of their creation
  // order.
  if (fftList)
    lf_free_fft_list(fftList);
  for (auto it = descriptors.rbegin(); it != descriptors.rend(); ++it)
    delete *it;
}

// Exchanges ownership without copying, so each object still has exactly one owner; init_space
// commits a build with it.
void SpaceData::swap(SpaceData &o)
{
  descriptors.swap(o.descriptors);
  std::swap(fftList, o.fftList);
}

// The modelling space for one build. The third argument is half the analysis rate, the highest
// frequency that rate can represent.
UnlockedMS::UnlockedMS(double sampleRate, double analysisRate, double windowDuration,
                       double hopDuration, int hopSamples)
    : ModelingSpace(static_cast<float>(sampleRate), static_cast<float>(analysisRate),
                    static_cast<float>(0.5 * analysisRate), static_cast<float>(windowDuration),
                    static_cast<float>(hopDuration), ChromaInit(), false, hopSamples, 1, 24,
                    dorix::exDoriXMatrix<const float>(s_defaultReducedBands, 2, &kTwo, 4), 14, 12,
                    20, 0)
{}

nodra::Impl::Impl(double rate, double window, double hop)
    : sampleRate(rate),
      windowDuration(window),
      hopDuration(hop)
{}

nodra::Impl::~Impl()
{
  clear();
}

// A ResampleTo of 0 means no resampling, so the analysis runs at the input rate.
float nodra::Impl::analysisRate() const
{
  return ResampleTo != 0 ? static_cast<float>(ResampleTo) : static_cast<float>(sampleRate);
}

// Drops the whole analysis but keeps the settings and the selection, so a new build can follow.
// The output table goes first because its rows point at meta data of the space; the old
// descriptors are deleted at the end of the inner block, before the space.
void nodra::Impl::clear()
{
  output.clear();
  {
    SpaceData old;
    data.swap(old);
  }
  space.reset();
}

// Fills the limits from NumBands, leaving them as they are when a setting is out of range.
// NumBands + 2 points are evenly spaced on a logarithmic scale from 0 to half the analysis rate,
// and band k runs from point k to point k + 2, so neighbours overlap. At a rate of 9800 with 2
// bands, s is ln 2, the points are 0, 700, 2100 and 4900, and the bands are 0-2100 and 700-4900.
void nodra::Impl::computeMelLimits()
{
  if (ResampleTo < 0 || NumBands <= 0 || NumBands > kMaxBands)
    return;
  const float fmax = 0.5f * analysisRate();
  if (!(fmax > 0))
    return;
  const float s = std::log(1 + fmax / 700.0f) / static_cast<float>(NumBands + 1);
  melLimits.assign(2 * static_cast<size_t>(NumBands), 0.0f);
  std::vector<float> upper(static_cast<size_t>(NumBands));
  for (int k = 0; k < NumBands; ++k)
    upper[k] = 700.0f * (std::exp(static_cast<float>(k + 2) * s) - 1);
  for (int k = 0; k < NumBands; ++k) {
    float lower = 0;
    if (k == 1)
      lower = 700.0f * (std::exp(s) - 1);
    else if (k >= 2)
      lower = upper[k - 2];
    melLimits[2 * k] = lower;
    melLimits[2 * k + 1] = upper[k];
  }
}

// Builds overlapping bands from the tuned grid points inside the chroma range, with the range's
// ends standing in beyond the grid. Invalid settings leave the limits unchanged. For resolution 1,
// tuning 440 and range 430-480, the points are numbers 69 and 70, at 440 and about 466.2 Hz, and
// the bands are 430-440, 430-466.2, 440-480 and 466.2-480.
void nodra::Impl::computeChromaLimits()
{
  const float r = analysisRate();
  const int n = chromaGrid(ChromaResolution);
  if (ResampleTo < 0 || FFTPadding < 0 || n == 0 || !(ChromaTuning > 0) || !(ChromaRangeLow > 0) ||
      !(ChromaRangeHigh <= 0.5f * r) || !(ChromaRangeLow < ChromaRangeHigh))
    return;
  const float nf = static_cast<float>(n);
  // Offsets the numbering so that the tuning frequency is number 69 when there are 12 points per
  // octave; the 5.75 in g undoes this, being 69 / 12.
  const float c = 69.0f * nf / 12.0f;
  const float low = static_cast<float>(ChromaRangeLow), high = static_cast<float>(ChromaRangeHigh);
  const float tuning = static_cast<float>(ChromaTuning);
  const int first = static_cast<int>(std::ceil(nf * std::log2(low / tuning) + c));
  const int last = static_cast<int>(std::floor(nf * std::log2(high / tuning) + c));
  const int B = last - first;
  // B is -1 when no grid point lies in the range; the code below then yields two bands that both
  // cover the whole range.
  if (B < -1)
    return;
  auto g = [&](int j) {
    return std::pow(2.0f, static_cast<float>(j) / nf + std::log2(tuning) - 5.75f);
  };
  const int count = B + 3;
  std::vector<float> lower(static_cast<size_t>(count)), upper(static_cast<size_t>(count));
  lower[0] = lower[1] = low;
  for (int k = 0; k <= B; ++k)
    lower[k + 2] = g(first + k);
  for (int k = 0; k <= B; ++k)
    upper[k] = lower[k + 2];
  upper[B + 1] = upper[B + 2] = high;
  chromaLimits.resize(2 * static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    chromaLimits[2 * k] = lower[k];
    chromaLimits[2 * k + 1] = upper[k];
  }
}

// Passes the newest frame to the callbacks of the current compute call in the order begin, data,
// end. It serves as the space's frame hook and is also called once at the end of input.
void nodra::Impl::report()
{
  if (output.empty())
    return;
  const int f = output[0].meta->frameCount;
  // A frame is reported once, even if this runs again before a new one exists.
  if (f == lastFrame)
    return;
  // Frame counts start at 1, so the first frame lies exactly at timeOffset.
  const double t = (f - 1) * framePeriod + timeOffset;
  if (round.begin)
    round.begin(t, round.user);
  if (round.data)
    for (const VarInfo &e : output) {
      const qd::LLDMetaInfo &m = *e.meta;
      // The position is 1-based; a descriptor without a current frame is left out of this round.
      if (m.position < 1 || m.frames.empty())
        continue;
      dorix::DoriXMatrix<float> &fr = *m.frames[static_cast<size_t>(m.position - 1)];
      // Matrices are stored by column, so the values of a variation are contiguous and start at
      // column * rows.
      round.data(e.descriptor, e.variation, fr.rows, fr.data + e.column * fr.rows, round.user);
    }
  if (round.end)
    round.end(t, round.user);
  lastFrame = f;
  ++round.count;
}

// ---- build

bool nodra::Impl::init_space()
{
  // Builds the analysis for the selected descriptors. Results are created before the inputs they
  // depend on, and flags in needs pass each requirement on to a later block. Everything is
  // assembled in local objects, so a failed check throws with the previous analysis still in
  // place. An empty selection returns false and changes nothing.
  int n = 0;
  for (unsigned m : masks)
    n += m != 0;
  if (n == 0)
    return false;
  if (ResampleTo < 0)
    fail(CheckResampling);
  // The range test comes before the casts, because converting a double that does not fit an int is
  // undefined. Equal rates need no resampling and skip the factor limit.
  if (ResampleTo != 0 && sampleRate >= 1 && sampleRate < INT_MAX &&
      static_cast<int>(sampleRate) != ResampleTo) {
    unsigned p = 0, q = 0;
    quenorcommon_float::GetResamplerRatio(static_cast<int>(sampleRate), ResampleTo, p, q);
    if (std::max(p, q) > kMaxResamplingFactor)
      fail(CheckResampling);
  }

  const double hopIn = std::floor(hopDuration * sampleRate);
  // The negated comparison also stops NaN, and it has to precede the cast below.
  if (!(hopIn <= kMaxBlock))
    throw std::logic_error("invalid hop size");
  // A hop shorter than one sample still advances by one: 0.0004 s at 1000 Hz is 0.4 samples,
  // floored to 0 and raised to 1.
  const int hopSamples = std::max(1, static_cast<int>(hopIn));
  const float rate = analysisRate();
  const double half = 0.5 * static_cast<double>(rate);
  auto newSpace =
      std::make_unique<UnlockedMS>(sampleRate, rate, windowDuration, hopDuration, hopSamples);
  // Owns the new descriptors from the moment they are created, so a throw further down releases
  // them.
  SpaceData local;
  std::vector<SelectionEntry> entries(static_cast<size_t>(n));
  // Entries fill the table from both ends, as each selection row demands; n counts the selected
  // descriptors, one entry each.
  int front = 0, back = n - 1, rows = 0;

  qd::windowTypes type;
  if (window == "blackman")
    type = qd::blackman;
  else if (window == "hamming")
    type = qd::hamming;
  else if (window == "hanning")
    type = qd::hanning;
  else if (window == "hanning2")
    type = qd::hanning2;
  else if (window == "boxcar")
    type = qd::boxcar;
  else
    fail(CheckWindow);

  // Stored limits count as the user's only while NumBands is negative. With a positive NumBands
  // they are merely the cache of computeMelLimits and must not replace the count.
  const bool melSet = NumBands < 0 && !melLimits.empty();
  const int melCount = melSet ? pairs(melLimits) : std::max(NumBands, 0);
  const bool reducedSet = NumReducedBands < 0 && !reducedLimits.empty();

  BuildContext ctx{newSpace.get(), this, type, {}, melCount, {}};
  if (melSet) {
    ctx.melBands = dorix::DoriXMatrix<float>(2, melCount, 0.0f);
    // The flat low, high pairs match the matrix layout: each column is one band.
    std::copy(melLimits.begin(), melLimits.end(), ctx.melBands.data);
  }

  auto create = [&](Id id) {
    Made m = make(id, ctx);
    local.descriptors.push_back(m.descriptor);
    return m;
  };
  auto selected = [&](int pub) { return masks[pub] != 0; };
  // Notes a selected descriptor and counts its output rows. For several variations it writes 0
  // into the map for each requested one; the map is read again after init. A mask of binary 101
  // marks variations 0 and 2 and adds two rows.
  auto entry = [&](int pub, Id id, int *map, bool atBack) {
    const int count = s_desc_names[pub].count;
    SelectionEntry &e = entries[static_cast<size_t>(atBack ? back-- : front++)];
    e = {&keyOf(id), count > 1 ? map : nullptr, pub, count, masks[pub]};
    if (!e.variationMap) {
      ++rows;
      return;
    }
    for (int v = 0; v < count; ++v)
      if (masks[pub] & (1u << v)) {
        e.variationMap[v] = 0;
        ++rows;
      }
  };
  // Tests one rule and throws its message when it is broken. Only checks tied to something being
  // built are run, so a bad value for an unused descriptor does no harm. Floating-point conditions
  // are written as negated valid ranges, which makes NaN fail.
  auto runCheck = [&](CheckId c) {
    bool bad = false;
    switch (c) {
    case CheckChromaResolution:
      // Resolutions above 12 are treated as 12, one grid point per octave; get_dimensions applies
      // the same cap and the two must agree.
      bad = !(ChromaResolution > 0) || chromaGrid(std::min(ChromaResolution, 12.0)) == 0;
      break;
    case CheckChromaTuning:
      bad = !(ChromaTuning > 0);
      break;
    case CheckChromaRange:
      bad = !(ChromaRangeLow > 0 && ChromaRangeHigh <= half && ChromaRangeLow < ChromaRangeHigh);
      break;
    case CheckSpectralRolloff:
      bad = !(SpectralRolloffThreshold > 0 && SpectralRolloffThreshold < 1);
      break;
    case CheckPerceptualDeviation:
      bad =
          PerceptualSpectralDeviationStopBand < 1 || PerceptualSpectralDeviationStopBand > melCount;
      break;
    case CheckPerceptualRolloff:
      bad = !(PerceptualSpectralRolloffThreshold > 0 && PerceptualSpectralRolloffThreshold < 1);
      break;
    case CheckNumMFCC:
      // Removing the energy costs one coefficient: 24 bands allow 23 with removal and 24 without.
      bad = NumMFCCs < 1 || NumMFCCs > melCount - (MfccRemoveEnergy ? 1 : 0);
      break;
    case CheckHarmonicDeviation:
      bad =
          HarmonicSpectralDeviationStopBand < 1 || HarmonicSpectralDeviationStopBand > NumHarmonics;
      break;
    case CheckHarmonicRolloff:
      bad = !(HarmonicSpectralRolloffThreshold > 0 && HarmonicSpectralRolloffThreshold < 1);
      break;
    case CheckNumHarmonics:
      bad = NumHarmonics < 1 || NumHarmonics > kMaxBands;
      break;
    case CheckNumMelBands:
      bad = NumBands < 1 || NumBands > kMaxBands;
      break;
    case CheckMelBands:
      for (int k = 0; k < melCount; ++k)
        bad = bad || !(melLimits[2 * k] <= melLimits[2 * k + 1]);
      break;
    case CheckNumReducedBands:
      bad = NumReducedBands < 1 || NumReducedBands > 4;
      break;
    case CheckReducedBands:
      for (int k = 0; k < pairs(reducedLimits); ++k)
        bad = bad || !(reducedLimits[2 * k] <= reducedLimits[2 * k + 1]);
      break;
    case CheckF0MaxFreq:
      // F0Min, F0Max and F0MaxFreq must be ordered up to half the analysis rate; the next two
      // checks compare with this value.
      bad = !(F0MaxFreq > 0 && F0MaxFreq <= half);
      break;
    case CheckF0Min:
      bad = !(F0Min >= 0 && F0Min <= F0MaxFreq);
      break;
    case CheckF0Max:
      bad = !(F0Max >= F0Min && F0Max <= F0MaxFreq);
      break;
    case CheckF0AmpThreshold:
      bad = !(F0AmpThreshold >= 0);
      break;
    case CheckFFTPadding: {
      // The FFT size is the first power of two not below the frame length, doubled once per
      // padding step. A frame of 1025 samples with padding 1 needs 4096. Stopping beyond the limit
      // keeps a huge padding value from overflowing size.
      long long size = 1;
      while (size < newSpace->frameLength)
        size *= 2;
      for (int i = 0; i < FFTPadding && size <= (1LL << 22); ++i)
        size *= 2;
      bad = FFTPadding < 0 || size > (1LL << 22);
      break;
    }
    default:
      break;
    }
    if (bad)
      fail(c);
  };

  create(PreprocessedAudioSignal);

  // Collects what the selected descriptors require. Later blocks add to it, so a block must stay
  // behind all those that can set its flag.
  unsigned needs = 0;
  for (int i = 0; i < s_selectionCount; ++i) {
    const SelectionRow &r = s_selection[i];
    if (!selected(r.publicIndex))
      continue;
    for (int c = 0; c < r.checkCount; ++c)
      runCheck(r.checks[c]);
    // A row that creates nothing has no map to offer, and its entry gets null.
    int *map = r.creates ? create(r.descriptor).map : nullptr;
    needs |= r.needs;
    entry(r.publicIndex, r.descriptor, map, r.back);
  }

  // B1, harmonic chain.
  {
    // The step is the most dependent link that is wanted, and the chain is entered there and
    // followed down to the model. Selecting only 33 gives step 1: centroid, spectrum, mapping and
    // model are created, but no spread. Step 5 creates nothing.
    int step = 5;
    if ((needs & NeedHarmonicMoments) || selected(40))
      step = 0;
    else if (selected(33))
      step = 1;
    else if ((needs & NeedHarmonicSpectrum) || selected(43))
      step = 2;
    else if (needs & NeedHarmonicEnergy)
      step = 3;
    else if (selected(47))
      step = 4;
    if (step <= 0) {
      int *map = create(HarmonicSpectralSpread).map;
      if (selected(40))
        entry(40, HarmonicSpectralSpread, map, false);
    }
    if (step <= 1) {
      int *map = create(HarmonicSpectralCentroid).map;
      if (selected(33))
        entry(33, HarmonicSpectralCentroid, map, false);
    }
    if (step <= 2) {
      runCheck(CheckNumHarmonics);
      int *map = create(HarmonicMultiSpectrum).map;
      if (selected(43))
        entry(43, HarmonicMultiSpectrum, map, false);
    }
    // Steps 0 to 2 pass through here as well, so the flag decides whether the energy is really
    // wanted.
    if (step <= 3 && (needs & NeedHarmonicEnergy))
      create(HarmonicEnergy);
    if (step <= 4) {
      create(HarmonicMapping);
      int *map = create(HarmonicModel).map;
      if (selected(47))
        entry(47, HarmonicModel, map, false);
      // The harmonic model works on the fundamental frequency, which block B7 creates.
      needs |= NeedF0;
    }
  }
  // B2, perceptual chain.
  bool perceptualModel = false;
  {
    // Works like the harmonic chain: a higher link brings all the links below it, except loudness,
    // which needs its own flag.
    int step = 5;
    if ((needs & NeedPerceptualMoments) || selected(23))
      step = 0;
    else if (selected(16))
      step = 1;
    else if (needs & NeedPerceptualSpectrum)
      step = 2;
    else if (needs & NeedLoudness)
      step = 3;
    else if ((needs & NeedPerceptualModel) || selected(30))
      step = 4;
    if (step <= 0) {
      int *map = create(PerceptualSpectralSpread).map;
      if (selected(23))
        entry(23, PerceptualSpectralSpread, map, false);
    }
    if (step <= 1) {
      int *map = create(PerceptualSpectralCentroid).map;
      if (selected(16))
        entry(16, PerceptualSpectralCentroid, map, false);
    }
    if (step <= 2)
      create(PerceptualMultiSpectrum);
    if (step <= 3 && (needs & NeedLoudness))
      create(Loudness);
    if (step <= 4) {
      // Explicit limits must each be ordered low to high; otherwise only the band count needs
      // checking.
      runCheck(melSet ? CheckMelBands : CheckNumMelBands);
      int *map = create(PerceptualModel).map;
      if (selected(30))
        entry(30, PerceptualModel, map, false);
      // Makes block B4 create the reduced transform even if no band-reduced model is needed.
      perceptualModel = true;
    }
  }
  // B3, spectral chain.
  {
    // Here step 2 means that neither moment is wanted; the spread at step 0 brings the centroid
    // along.
    int step = 2;
    if ((needs & NeedSpectralMoments) || selected(12))
      step = 0;
    else if (selected(4))
      step = 1;
    if (step <= 0) {
      int *map = create(SpectralSpread).map;
      if (selected(12))
        entry(12, SpectralSpread, map, false);
    }
    if (step <= 1) {
      int *map = create(SpectralCentroid).map;
      if (selected(4))
        entry(4, SpectralCentroid, map, false);
      needs |= NeedLimitedSpectrum;
    }
  }
  // B4, reduced model and reduced transform.
  {
    bool transform = perceptualModel;
    if (needs & NeedBandReducedModel) {
      runCheck(reducedSet ? CheckReducedBands : CheckNumReducedBands);
      if (reducedSet) {
        ctx.reducedBands = dorix::DoriXMatrix<float>(2, pairs(reducedLimits), 0.0f);
        std::copy(reducedLimits.begin(), reducedLimits.end(), ctx.reducedBands.data);
      } else {
        ctx.reducedBands = dorix::DoriXMatrix<float>(2, NumReducedBands, 0.0f);
        // Takes the first NumReducedBands of the default bands; the check above has limited the
        // count to 1..4, so the copy stays within what the getters also use.
        std::copy(qd::ModelingSpace::s_defaultReducedBands,
                  qd::ModelingSpace::s_defaultReducedBands + 2 * NumReducedBands,
                  ctx.reducedBands.data);
      }
      create(BandReducedModel);
      transform = true;
    }
    if (transform) {
      create(ReducedFourierTransform);
      create(MiddleEarSpectrum);
      needs |= NeedFFT;
    }
  }
  // B5, limited spectrum.
  if (needs & NeedLimitedSpectrum) {
    create(MagnitudeSpectrum);
    create(LimitedMultiSpectrum);
    needs |= NeedFFT;
  }
  // B6, total energy.
  if (needs & NeedTotalEnergy)
    create(TotalEnergy);
  // B7, fundamental frequency and FFT.
  if (needs & NeedF0) {
    // The highest frequency is checked first, so that a bad one is reported itself and not through
    // the two limits compared with it.
    runCheck(CheckF0MaxFreq);
    runCheck(CheckF0Min);
    runCheck(CheckF0Max);
    runCheck(CheckF0AmpThreshold);
    create(FundamentalFrequency);
    needs |= NeedFFT;
  }
  // Tested last because the blocks for the reduced transform, the limited spectrum and the
  // fundamental frequency can all ask for the FFT.
  if (needs & NeedFFT) {
    runCheck(CheckFFTPadding);
    create(ForwardFourierTransform);
  }

  // Stored in local at once, so that the list is freed if init throws.
  local.fftList = lf_create_fft_list(0, 0);
  newSpace->init(local.fftList, -1, 0, 0);

  // One row per requested variation, in the order in which report will deliver them. Descriptors
  // with a single variation use column 0; for the others the column comes from the map.
  std::vector<VarInfo> table;
  table.reserve(static_cast<size_t>(rows));
  for (const SelectionEntry &e : entries) {
    qd::LLDMetaInfo *meta = newSpace->meta(*e.type);
    if (!e.variationMap) {
      table.push_back({meta, e.descriptor, 0, 0});
      continue;
    }
    for (int v = 0; v < e.variationCount; ++v)
      if (e.selectionMask & (1u << v))
        table.push_back({meta, e.descriptor, v, e.variationMap[v]});
  }

  // Commit.
  const int span = newSpace->frameSpan, length = newSpace->frameLength, hop = newSpace->hopLength;
  const float analysis = newSpace->targetRate;
  data.swap(local);
  output.swap(table);
  blockSize = hopSamples;
  // Frame counts start above 0, so the first frame of the new analysis will differ from this and
  // be reported.
  lastFrame = 0;
  if (block.size() != static_cast<size_t>(hopSamples))
    block.resize(static_cast<size_t>(hopSamples), 0.0f);
  space = std::move(newSpace);
  // Places the first frame at span - length / 2 samples. With span and length both 1024 at 22050
  // Hz, that is sample 512, or about 23.2 ms.
  timeOffset = (static_cast<float>(2 * span - length) / analysis) * 0.5f;
  // Uses the whole number of samples per hop, so reported times follow the actual analysis steps
  // and not the requested duration.
  framePeriod = static_cast<float>(hop) / analysis;
  return true;
}

// ---- facade

nodra::nodra(double rate, double window, double hop) : impl(new Impl(rate, window, hop))
{
  const char *error = nullptr;
  if (!finitePositive(rate))
    error = "invalid sampling rate";
  else if (!finitePositive(window))
    error = "invalid window size";
  else if (!finitePositive(hop))
    error = "invalid hop size";
  // The destructor does not run for an object whose constructor throws, so impl has to be deleted
  // here.
  if (error) {
    delete impl;
    throw std::domain_error(error);
  }
}

nodra::~nodra()
{
  delete impl;
}

int nodra::get_num_descriptors()
{
  return kPublicCount;
}

// Returns null for a number outside the table.
const char *nodra::get_descriptor_name(int i)
{
  return i >= 0 && i < kPublicCount ? s_desc_names[i].name : nullptr;
}

// The default is variation 0 for each valid descriptor, and -1 marks an invalid number.
int nodra::get_default_variation(int i)
{
  return i >= 0 && i < kPublicCount ? 0 : -1;
}

bool nodra::init_library()
{
  return Hd4::Hd4InitCond();
}

// The name is stored unchecked; a build with a selection refuses one it does not know.
void nodra::set_window(const char *name)
{
  impl->window = name ? name : "";
}
// This and the plain setters below only store a value. It is tested at the next build, and only if
// a descriptor in that build depends on it.
void nodra::set_ResampleTo(int v)
{
  impl->ResampleTo = v;
}
void nodra::set_FFTPadding(int v)
{
  impl->FFTPadding = v;
}
void nodra::set_NumAutoCorrCoeffs(int v)
{
  impl->NumAutoCorrCoeffs = v;
}
void nodra::set_NumHarmonics(int v)
{
  impl->NumHarmonics = v;
}
void nodra::set_NumMFCCs(int v)
{
  impl->NumMFCCs = v;
}
void nodra::set_MfccFftBandNormMax(bool v)
{
  impl->MfccFftBandNormMax = v;
}
void nodra::set_MfccRemoveEnergy(bool v)
{
  impl->MfccRemoveEnergy = v;
}
void nodra::set_F0MaxFreq(float v)
{
  impl->F0MaxFreq = v;
}
void nodra::set_F0Min(float v)
{
  impl->F0Min = v;
}
void nodra::set_F0Max(float v)
{
  impl->F0Max = v;
}
void nodra::set_F0AmpThreshold(float v)
{
  impl->F0AmpThreshold = v;
}
void nodra::set_SpectralRolloffThreshold(float v)
{
  impl->SpectralRolloffThreshold = v;
}
void nodra::set_HarmonicSpectralDeviationStopBand(int v)
{
  impl->HarmonicSpectralDeviationStopBand = v;
}
void nodra::set_HarmonicSpectralRolloffThreshold(float v)
{
  impl->HarmonicSpectralRolloffThreshold = v;
}
void nodra::set_PerceptualSpectralDeviationStopBand(int v)
{
  impl->PerceptualSpectralDeviationStopBand = v;
}
void nodra::set_PerceptualSpectralRolloffThreshold(float v)
{
  impl->PerceptualSpectralRolloffThreshold = v;
}

// Repeating the same positive count keeps the stored limits. Any other call discards them,
// including limits given by the user, for which NumBands is -1 and so differs from a positive
// count.
void nodra::set_NumBands(int n)
{
  if (n > 0 && n == impl->NumBands)
    return;
  impl->NumBands = n;
  impl->melLimits.clear();
}

void nodra::set_NumReducedBands(int n)
{
  if (n > 0 && n == impl->NumReducedBands)
    return;
  impl->NumReducedBands = n;
  impl->reducedLimits.clear();
}

// Copies n low, high pairs, so limits must hold 2 * n values. The -1 marks them as given by the
// user, which init_space tests. An empty or null list leaves no bands at all.
void nodra::set_mel_band_limits(int n, float *limits)
{
  impl->NumBands = -1;
  if (n <= 0 || !limits)
    impl->melLimits.clear();
  else
    impl->melLimits.assign(limits, limits + 2 * static_cast<size_t>(n));
}

// Follows the same scheme as the mel limits, with -1 marking explicit bands.
void nodra::set_reduced_band_limits(int n, float *limits)
{
  impl->NumReducedBands = -1;
  if (n <= 0 || !limits)
    impl->reducedLimits.clear();
  else
    impl->reducedLimits.assign(limits, limits + 2 * static_cast<size_t>(n));
}

void nodra::set_ChromaResolution(double r)
{
  // The cached limits depend on this value, so they are dropped unless it is unchanged and valid.
  if (r > 0 && r == impl->ChromaResolution)
    return;
  impl->ChromaResolution = r;
  impl->chromaLimits.clear();
}

void nodra::set_ChromaTuning(double t)
{
  if (t > 0 && t == impl->ChromaTuning)
    return;
  impl->ChromaTuning = t;
  impl->chromaLimits.clear();
}

void nodra::set_ChromaRange(double low, double high)
{
  // Keeps the cache only for an unchanged range that is valid at the current analysis rate.
  if (low > 0 && low < high && high <= 0.5f * impl->analysisRate() && low == impl->ChromaRangeLow &&
      high == impl->ChromaRangeHigh)
    return;
  impl->ChromaRangeLow = low;
  impl->ChromaRangeHigh = high;
  impl->chromaLimits.clear();
}

int nodra::get_mel_band_num()
{
  return !impl->melLimits.empty() ? pairs(impl->melLimits) : std::max(impl->NumBands, 0);
}

// The caller's array needs two values per band, with the count from get_mel_band_num. Limits not
// yet known are computed now and cached; with invalid settings nothing is written.
void nodra::get_mel_band_limits(float *out)
{
  if (!out)
    return;
  if (impl->melLimits.empty())
    impl->computeMelLimits();
  std::copy(impl->melLimits.begin(), impl->melLimits.end(), out);
}

int nodra::get_reduced_band_num()
{
  if (!impl->reducedLimits.empty())
    return pairs(impl->reducedLimits);
  // Only four default bands exist, so a larger count is answered with 0.
  return impl->NumReducedBands >= 0 && impl->NumReducedBands <= 4 ? impl->NumReducedBands : 0;
}

void nodra::get_reduced_band_limits(float *out)
{
  if (!out)
    return;
  if (!impl->reducedLimits.empty()) {
    std::copy(impl->reducedLimits.begin(), impl->reducedLimits.end(), out);
    return;
  }
  const int n = impl->NumReducedBands;
  if (n >= 1 && n <= 4)
    std::copy(qd::ModelingSpace::s_defaultReducedBands,
              qd::ModelingSpace::s_defaultReducedBands + 2 * n, out);
}

// The number of bands follows from the grid points in the range, so the limits must be computed to
// count them. Invalid settings give 0.
int nodra::get_chroma_band_num()
{
  if (impl->chromaLimits.empty())
    impl->computeChromaLimits();
  return pairs(impl->chromaLimits);
}

void nodra::get_chroma_band_limits(float *out)
{
  if (!out)
    return;
  if (impl->chromaLimits.empty())
    impl->computeChromaLimits();
  std::copy(impl->chromaLimits.begin(), impl->chromaLimits.end(), out);
}

bool nodra::set_descriptor(int i, int variation)
{
  if (i < 0 || i >= kPublicCount || variation < 0 || variation >= s_desc_names[i].count)
    return false;
  // Bits are only added, so a selection grows over the object's life, and it survives the end of
  // input. The change takes effect at the next build.
  impl->masks[i] |= 1u << variation;
  return true;
}

// Returns the number of values per frame, from the table if it is fixed and otherwise from the
// current settings, so no build is needed first. Settings that define no size give -1 in several
// cases, which callers must handle.
int nodra::get_dimensions(int i)
{
  if (i < 0 || i >= kPublicCount)
    throw std::logic_error("internal error in get_dimensions");
  if (s_desc_names[i].dims > 0)
    return s_desc_names[i].dims;
  const Impl &p = *impl;
  switch (i) {
  case 2: {
    if (!(p.ChromaResolution > 0))
      return -1;
    const int n = chromaGrid(std::min(p.ChromaResolution, 12.0));
    return n > 0 ? n : -1;
  }
  case 5:
  case 7:
    if (!p.reducedLimits.empty())
      return pairs(p.reducedLimits);
    return p.NumReducedBands >= 0 && p.NumReducedBands <= 4 ? p.NumReducedBands : 0;
  case 26:
  case 30:
    return !p.melLimits.empty() ? pairs(p.melLimits) : std::max(p.NumBands, 0);
  case 29:
    return p.NumMFCCs > 0 ? p.NumMFCCs : -1;
  case 43:
    return p.NumHarmonics > 0 ? p.NumHarmonics : -1;
  case 47: {
    const float r = p.analysisRate();
    if (!(p.F0Min >= 0 && p.F0Min <= 0.5f * r))
      return -1;
    // The window length is made odd and the FFT size derived as for the build, then the result is
    // the smaller of the longest period over two and a quarter of the FFT size. For 1024 samples
    // at 22050 Hz, padding 1 and F0Min 200: L is 1025, N 4096, and min(55, 1024) gives 55. An
    // F0Min of 0 divides to infinity and leaves 1024.
    double L = std::round(p.windowDuration * static_cast<double>(r));
    if (std::fmod(L, 2.0) == 0)
      L += 1;
    double N = 1;
    // The bound ends both loops for extreme durations or padding values.
    while (N < L && N < 1e18)
      N *= 2;
    for (int k = 0; k < p.FFTPadding && N < 1e18; ++k)
      N *= 2;
    const double v = std::min(std::round(static_cast<double>(r) / (2.0 * p.F0Min)), N / 4);
    return v < INT_MAX ? static_cast<int>(v) : INT_MAX;
  }
  default:
    throw std::logic_error("internal error in get_dimensions");
  }
}

// Returns false when nothing is selected and throws when a check fails.
bool nodra::build_descriptors()
{
  return impl->init_space();
}

// Analyses n samples and returns the number of frames reported during this call, or -1 without a
// built analysis. A null pointer or a count of 0 or less means the end of input: the remaining
// frames are delivered and the analysis is dropped, so another build is needed before more
// samples.
int nodra::compute(int n, float *samples, data_callback data, frame_callback begin,
                   frame_callback end, void *user)
{
  Impl &m = *impl;
  if (!m.space)
    return -1;
  m.round = {data, begin, end, user, 0};
  UnlockedMS &s = *m.space;
  s.frameHookUser = &m;
  s.frameHook = [](void *p) { static_cast<Impl *>(p)->report(); };
  // Clears the hook on each way out, including an exception from a callback or from the analysis,
  // so no later call runs it with stale callbacks.
  struct Unhook {
    UnlockedMS *s;
    ~Unhook()
    {
      if (s)
        s->frameHook = nullptr;
    }
  } unhook{&s};
  const unsigned block = static_cast<unsigned>(std::max(m.blockSize, 1));
  if (samples && n > 0) {
    unsigned left = static_cast<unsigned>(n);
    // Samples go in by pieces of at most one hop: 1000 samples with a block of 441 are pushed as
    // 441, 441 and 118.
    while (left >= block) {
      s.push(samples, block);
      samples += block;
      left -= block;
    }
    if (left > 0)
      s.push(samples, left);
    return m.round.count;
  }
  // End of input: the resampler's delay, the last frame, then no analysis.
  if (s.resampler.active) {
    // The drained samples reuse the resampler's output buffer and are then consumed in blocks like
    // ordinary input.
    dorix::Container::VectorRange<float> out(s.resampledBuffer.data, s.resampledBuffer.length);
    s.resampler.FlushFilter(out);
    s.pendingSamples = s.resampledBuffer.data;
    s.pendingCount = std::min(s.resampler.delay, s.resampledBuffer.length);
    while (s.pendingCount > 0) {
      const int c = std::min(s.pendingCount, static_cast<int>(block));
      s.consume(s.pendingSamples, static_cast<unsigned>(c));
      s.pendingSamples += c;
      s.pendingCount -= c;
    }
  }
  s.finalize();
  // Delivers a last frame that finalize may have completed; without a new one this does nothing.
  m.report();
  // Must precede clear, which destroys the space that the guard would otherwise write to.
  unhook.s = nullptr;
  m.clear();
  return m.round.count;
}

} // namespace nodra
