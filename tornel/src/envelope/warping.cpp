// Frequency warping of envelopes: the resampling along warp points, the
// warp of one frame's envelopes, dense warp functions and the parabolic
// peak offset.
#include "tornel/envelope/warping.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "tornel/data/FrameHeader.h"
#include "tornel/envelope/EnvelopeProcessor.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

namespace trn_internal {

namespace {

// The gap between 1 and the next float. getMaxLoc uses it as a relative tolerance, and the
// envelope code treats an mEnvTrans not above it as no break point.
constexpr float kEps = 1.1920929e-7f;

// in read at position p of the grid 0 .. L - 1, clamped to the ends.
inline float readAt(const float *in, int L, float p)
{
  // Written negated so that a NaN position also takes this exit and never reaches the int cast.
  if (!(p > 0))
    return in[0];
  // Positions from the last bin on stop here, which keeps in[i + 1] inside the grid below.
  if (!(p < static_cast<float>(L - 1)))
    return in[L - 1];
  const int i = static_cast<int>(p);
  const float lo = static_cast<float>(i), hi = static_cast<float>(i + 1);
  // Linear interpolation: p = 2.25 gives 0.75 * in[2] + 0.25 * in[3].
  return (hi - p) * in[i] + (p - lo) * in[i + 1];
}

inline int clampBin(float v, int L)
{
  if (!(v > 0))
    return 0;
  if (!(v < static_cast<float>(L - 1)))
    return L - 1;
  return static_cast<int>(v);
}

} // namespace

// Each pair of neighbouring points maps a stretch of output bins linearly onto a stretch of source
// positions, both counted in bins. in is still read while out is being filled, so the two must not
// share memory.
void freqDistortValues(const float *targets, const float *sources, int points, const float *in,
                       int L, float *out)
{
  if (points < 0)
    throw trn_2_103_6::InternalError(
        "freqDistort::Target and Original frequency warping vectors have different size\n", -1);
  // Must come before the min and max searches, whose results are dereferenced.
  if (points == 0)
    return;
  const float lo = *std::min_element(targets, targets + points);
  const float hi = *std::max_element(targets, targets + points);
  // The targets must span bins 0 to L - 1, otherwise some output bins would stay unwritten. With L
  // = 5, targets {0, 4} pass and {0, 3.5} throw, even when out is null.
  if (!(lo <= 0 && hi >= static_cast<float>(L - 1)))
    throw trn_2_103_6::InternalError("freqDistort::Target frequency warping vector has to cover "
                                     "the complete frequency axis\n",
                                     -1);
  if (!out || L == 0)
    return;
  // Factors just below and above 1 widen each segment slightly, so a point that rounding put a
  // hair beyond a whole bin still includes that bin.
  const float e1 = 0.99999988f, e2 = 1.0000001f;
  for (int i = 0; i + 1 < points; ++i) {
    const float t0 = targets[i], t1 = targets[i + 1], o0 = sources[i], o1 = sources[i + 1];
    // Two equal targets form a jump in the source position: the segment has no width and would
    // divide by zero in the slope.
    if (t0 == t1)
      continue;
    if (t0 > t1)
      throw trn_2_103_6::ParameterFileError(LookupMessage("envelope-warp:targfreq_decreasing"), -1);
    const int first = clampBin(std::ceil(t0 * e1), L);
    const int last = clampBin(std::floor(t1 * e2), L);
    // No whole bin lies in the segment: targets 2.3 to 2.7 give first 3 and last 2.
    if (last < first)
      continue;
    if (t0 == o0 && t1 == o1) {
      std::copy(in + first, in + last + 1, out + first);
      continue;
    }
    const float s = (o1 - o0) / (t1 - t0);
    // Distance from the segment start to its first whole bin. Targets 2.5 to 6.5 over sources 5 to
    // 13 give s = 2, first = 3 and lead = 0.5, so out[3] reads position 6. The limit at 0 covers a
    // first bin that the tolerance placed just below t0.
    const float lead = std::max(static_cast<float>(first) - t0, 0.0f);
    for (int k = first; k <= last; ++k)
      out[k] = readAt(in, L, o0 + (static_cast<float>(k - first) + lead) * s);
  }
}

// Finds the first value that exceeds its left neighbour and is not below its right one, then
// refines it with getMaxLoc. The values 1, 3, 3, 2 peak at bin 1 with offset 0.5, so the result is
// 1.5. Without a peak the last bin n - 1 is returned, and fewer than three values give 1.
float firstPeakBin(const float *v, long stride, int n)
{
  auto at = [&](int i) { return v[static_cast<long>(i) * stride]; };
  int i = 0;
  if (n >= 3) {
    i = n - 2;
    for (int j = 0; j <= n - 3; ++j)
      if (at(j + 1) > at(j) && at(j + 1) >= at(j + 2)) {
        i = j;
        break;
      }
  }
  const float delta = (i >= 0 && i + 1 < n - 1) ? getMaxLoc(at(i), at(i + 1), at(i + 2)) : 0.0f;
  return static_cast<float>(i + 1) + delta;
}

// Offset of the vertex of a parabola through three neighbours, relative to the middle one. Values
// 1, 4, 2 are fitted on their logarithms and give about 0.167, towards the larger right neighbour.
float getMaxLoc(float l, float c, float r)
{
  if (std::fabs(l - c) < std::max(c, l) * kEps && std::fabs(l - r) < std::max(r, l) * kEps)
    return 0.0f;
  double u = l, v = c, w = r;
  // Positive floats all exceed DBL_MIN, so this amounts to a test for values above zero; otherwise
  // the raw values are fitted.
  if (l > DBL_MIN && c > DBL_MIN && r > DBL_MIN) {
    u = std::log(static_cast<double>(l));
    v = std::log(static_cast<double>(c));
    w = std::log(static_cast<double>(r));
  }
  const double a = 0.5 * (w + u - 2 * v);
  // With almost no curvature the vertex would lie far away or the division would be by zero, so
  // the middle is kept.
  if ((std::fabs(r) + std::fabs(l)) * kEps > std::fabs(a))
    return 0.0f;
  return static_cast<float>(-0.5 * (w - u) / (2 * a));
}

void EnvelopeProcessor::warpEnvelope(const FrameHeader &h, float f0, const AmpEnv &srcAmp,
                                     const PhaEnv &srcPha, AmpEnv &dstAmp, PhaEnv &dstPha)
{
  if (srcAmp.size() == 0)
    throw trn_2_103_6::LogicError(" trn::EnvelopeProcessor::warpEnvelope:: envelope "
                                  "transformation requested but no envelope available!!",
                                  trn_2_103_6::ExcLogic, -1);
  const double g = h.mEnvTransFactor;
  const bool scale = std::fabs(g - 1) > 1.1920928955078125e-7 && !(mInputIndex && mTransMode);
  const int N = mFftSize, half = N / 2;
  // Two member spectra serve as scratch space for the warp points, so their former contents are
  // lost here.
  dorix::DoriXVector<float> &tgt = mSourceSpec, &src = mSourcePhaSpec;
  auto setWarp = [&](std::initializer_list<float> t, std::initializer_list<float> s) {
    tgt.resize(int(t.size()));
    src.resize(int(s.size()));
    std::copy(t.begin(), t.end(), tgt.data);
    std::copy(s.begin(), s.end(), src.data);
  };
  // Source position read by the top target bin. With half = 512 and g = 0.5 it is 256, so a
  // feature at source bin 100 lands on bin 200.
  const float top = static_cast<float>(half) * static_cast<float>(g);
  if (mEnvWarp.active()) {
    mEnvWarp.fct_interpol(h);
    const FBpf_Distortion &w = mEnvWarp.mCur;
    const int n = w.mTargetFreqs.size();
    tgt.resize(n);
    src.resize(w.mSourceFreqs.size());
    for (int k = 0; k < n; ++k)
      tgt[k] = static_cast<float>(w.mTargetFreqs[k] / mSampleRate * N);
    for (int k = 0; k < src.size(); ++k)
      src[k] = static_cast<float>(w.mSourceFreqs[k] / mSampleRate * N);
    // The scale factor comes on top of the warp curve by multiplying its source positions; without
    // source points a plain two-point scaling replaces it.
    if (scale) {
      if (src.size() > 0)
        for (int k = 0; k < src.size(); ++k)
          src[k] *= static_cast<float>(g);
      else
        setWarp({0.0f, static_cast<float>(half)}, {0.0f, top});
    }
  } else if (!scale) {
    dstAmp = srcAmp;
    dstPha = srcPha;
    return;
  } else if (mEnvTrans > kEps) {
    float b;
    if (f0 >= 0) {
      const double bf = mEnvTransInHz ? mEnvTrans : double(mEnvTrans) * f0;
      b = static_cast<float>(N * (bf * mInvSampleRate));
    } else if (mEnvTransInHz) {
      b = static_cast<float>(N * (double(mEnvTrans) * mInvSampleRate));
    } else {
      // A negative f0 means no fundamental is at hand, so the first peak of the envelope takes its
      // place.
      b = mEnvTrans * firstPeakBin(srcAmp.data, 1, srcAmp.size());
    }
    // Target and source agree up to b, so that part stays unwarped, and the scaling is spread over
    // the bins from b to half.
    setWarp({0.0f, b, static_cast<float>(half)}, {0.0f, b, top});
  } else {
    setWarp({0.0f, static_cast<float>(half)}, {0.0f, top});
  }
  freqDistort(tgt, src, srcAmp.values(), dstAmp.values());
  dstAmp.mCont = srcAmp.mCont;
  dstAmp.mIsLog = srcAmp.mIsLog;
  dstAmp.enerNormFact = srcAmp.enerNormFact;
  if (mEnvPhase) {
    freqDistort(tgt, src, srcPha.values(), dstPha.values());
    dstPha.mCont = srcPha.mCont;
  }
}

// Gives the warp as one source position for each bin 0 to half, both included, instead of as a few
// points.
template <class E>
void EnvelopeProcessor::getWarpFun(float factor, float f0, const E &ampEnv,
                                   dorix::Range<int> &range, dorix::DoriXVector<float> &warp)
{
  const int half = mFftSize / 2;
  range.start = 0;
  range.end = half;
  if (!(mEnvTrans > kEps)) {
    warp.resize(half + 1);
    for (int k = 0; k <= half; ++k)
      warp[k] = static_cast<float>(k) * factor;
    warp.column = range.column;
    return;
  }
  float b;
  if (f0 >= 0 || mEnvTransInHz) {
    const double bf = mEnvTransInHz ? mEnvTrans : double(mEnvTrans) * f0;
    // The limit bounds b before createWarpScale casts it to int.
    b = std::min(static_cast<float>(mFftSize * (bf * mInvSampleRate)),
                 static_cast<float>(mFftSize));
  } else {
    long stride = 1;
    if constexpr (std::is_same<E, dorix::VectorSlice<float>>::value)
      stride = ampEnv.step;
    b = mEnvTrans * firstPeakBin(ampEnv.data, stride, ampEnv.size());
  }
  createWarpScale(factor, b, range, warp);
}

// The template body lives in this .cpp, so envelope types used elsewhere need an instantiation
// here.
template void EnvelopeProcessor::getWarpFun(float, float, const dorix::VectorSlice<float> &,
                                            dorix::Range<int> &, dorix::DoriXVector<float> &);
template void EnvelopeProcessor::getWarpFun(float, float, const dorix::DoriXVector<float> &,
                                            dorix::Range<int> &, dorix::DoriXVector<float> &);

// Identity up to the break b, then a straight line from (b, b) to (E, factor * E).
void EnvelopeProcessor::createWarpScale(float factor, float b, const dorix::Range<int> &range,
                                        dorix::DoriXVector<float> &warp)
{
  const int E = range.end;
  const float M = std::min(1.0f, factor) * static_cast<float>(E);
  int d = static_cast<int>(b);
  if (static_cast<float>(d) > M)
    d = static_cast<int>(M);
  const int count = range.end < range.start ? 0 : range.end - range.start + 1;
  // A break at zero or at the reach of the scaled axis leaves no room for two pieces, so the whole
  // range is scaled.
  if (d <= 0 || d >= static_cast<int>(M)) {
    warp.resize(count);
    for (int k = 0; k < count; ++k)
      warp[k] = static_cast<float>(range.start + k) * factor;
    warp.column = range.column;
    return;
  }
  warp.resize(std::max(count, d + 1));
  warp.column = false;
  for (int k = 0; k <= d; ++k)
    warp[k] = static_cast<float>(k);
  // Here b lies below both factor * E and E, so the slope is positive. E = 512, factor = 0.5 and b
  // = 100 give 156 / 412, and bin 512 reads position 256.
  const float slope = (factor * static_cast<float>(E) - b) / (static_cast<float>(E) - b);
  for (int i = d + 1; i < warp.size(); ++i)
    warp[i] = b + (static_cast<float>(i) - b) * slope;
}

} // namespace trn_internal
