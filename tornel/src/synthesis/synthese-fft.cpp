// Decoding of an analysis frame into a synthesis grain: the four spectrum
// codings, phases integrated from frequencies, amplitude/phase pairs into a
// packed spectrum (scalar and four-lane), bin mapping, the inverse FFT and
// the synthesis window.
#include <algorithm>
#include <cmath>

#include "libfft/libfft.h"
#include "synth_lanes.h"
#include "tornel/kernel/trn.h"
#include "tornel/synthesis/synthese.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

using dorix::cplx;
using dorix::DoriXVector;
using dorix::DoriXVectorDC;
using dorix::VectorSlice;
using trn_internal::F4;
using trn_internal::kPiF;
using trn_internal::wrapAway;
using trn_internal::wrapAway4;
using trn_internal::wrapPhase;

namespace {

int spectrumCode(const DataFrame &f)
{
  return f.mCode & eMULTI_REP;
}

// dst takes the values and orientation of a strided slice.
template <class V> void copySlice(DoriXVector<float> &dst, const V &src)
{
  dst.resize(src.length);
  for (int i = 0; i < src.length; ++i)
    dst[i] = src[i];
  dst.column = src.column;
  dst.text = src.text;
}

bool simdOn(const Module_Synthese *m)
{
  return m && m->mGlobals && m->mGlobals->mSimdFloat;
}

} // namespace

// Turns src into a grain held by this frame. A full decode ends as a time signal. A phase-only
// decode leaves the amplitudes in mBD unconverted and just moves the running phases in m->mPhases
// on. The frequency codings integrate onto the phases the previous call left there, so frames have
// to be decoded in order.
void SynthFrame::decode(Module_Synthese *m, DataFrame *src, std::int64_t start,
                        bool phaseOnlyRequest, bool useIt, double advance)
{
  // 1.
  phaseAdvance = advance;
  static_cast<FrameHeaderBase &>(fhead) = src->fhead;
  if (src->fhead.mHasExt) {
    mBinMap = src->fhead.mvBinOffset;
    vuFreq = src->fhead.mVUF;
  }
  // 2.
  const bool phaseOnly = !useIt || phaseOnlyRequest;
  mWriterType = 1024;
  startpos = start;
  use = useIt;
  // Samples of the grain that lie before the output position: start = 1000 with mOutPos = 1300
  // gives 300, a later start gives 0.
  outputOffset = static_cast<int>(std::max<std::int64_t>(0, m->mOutPos - start));
  const int code = spectrumCode(*src);
  if (src->mZero) {
    // 3.
    mZero = true;
    // Clearing the phases as well makes the next frame integrate from 0. Step 6 skips the FFT for
    // such a frame, since zeros are already its signal.
    std::fill(mBD.begin(), mBD.end(), 0.0f);
    std::fill(m->mPhases.begin(), m->mPhases.end(), 0.0f);
    mCode = (phaseOnly && code != eCOMPLEX_REP) ? eAMPPHAS_REP : eCOMPLEX_REP;
    if (code == eAMPFREPS_REP)
      mvBinChannelSync.resize(0);
  } else {
    // 4.
    mZero = false;
    switch (code) {
    case eCOMPLEX_REP: {
      if (mBD.length != src->mBD.length)
        MessageDie("synthese-util:: newframe size mismatch \n");
      if (phaseOnly)
        throw trn_2_103_6::InternalError("<<SynthFrame::decode()>>\ncannot use phase only decoding "
                                         "for TRN_COMPLEX encoded input spectrum\n",
                                         -1);
      const int n = src->mBD.length - 2;
      if (vuFreq >= 0) {
        // The phase of each bin (the pair's second element).
        m->mPolar.resize(n + 2);
        libfft::carpactopol(src->mBD.data, src->mBD.data + n, m->mPolar.data);
        m->mPhases.resize(n / 2 + 1);
        for (int k = 0; k <= n / 2; ++k)
          m->mPhases[k] = m->mPolar[2 * k + 1];
      }
      libfft::phdetrendc(src->mBD.data, src->mBD.data + n, mBD.data, winsize, m->mFftSize, -1);
      mBD[n] = mBD[n + 1] = 0.0f;
      mCode = eCOMPLEX_REP;
      break;
    }
    case eAMPPHAS_REP:
      if (phaseOnly)
        throw trn_2_103_6::InternalError("<<SynthFrame::decode()>>\ncannot use phase only decoding "
                                         "for AMPPHASE encoded input spectrum\n",
                                         -1);
      copySlice(m->mPhases, src->mPha);
      mapAndPolToCarPac(*src, m->mPhases, m->mWork);
      mCode = eCOMPLEX_REP;
      break;
    case eAMPFREQ_REP:
      freqtocarRedirector(m, *src, m->mPhases, false, phaseOnly);
      if (phaseOnly) {
        mCode = eAMPPHAS_REP;
        std::copy(src->mBD.begin(), src->mBD.begin() + std::min(mBD.length, src->mBD.length),
                  mBD.begin());
      } else {
        mCode = eCOMPLEX_REP;
      }
      break;
    case eAMPFREPS_REP:
      if (m->mForceOrigPhases) {
        copySlice(m->mPhases, src->mPha);
        if (!phaseOnly) {
          mapAndPolToCarPac(*src, m->mPhases, m->mWork);
          mCode = eCOMPLEX_REP;
        }
      } else {
        freqtocarRedirector(m, *src, m->mPhases, true, phaseOnly);
        if (!phaseOnly)
          mCode = eCOMPLEX_REP;
      }
      if (phaseOnly) {
        mCode = eAMPPHAS_REP;
        std::copy(src->mBD.begin(), src->mBD.begin() + std::min(mBD.length, src->mBD.length),
                  mBD.begin());
      }
      break;
    default:
      MessageDie("\n*** ERROR: %s\n", LookupMessage("synthese:badffttype"));
    }
    // 5.
    if (!phaseOnly && !m->mFirstFrame)
      m->postProcessVUFShape(advance);
  }
  // 6.
  if (mCode == eCOMPLEX_REP) {
    if (!mZero) {
      libfft::realfft(mBD.data, mBD.data, mBD.length - 2, -1);
      const std::vector<SWindow> &w = m->mGlobals->mWindows[0];
      if (windowIndex >= 0 && windowIndex < static_cast<int>(w.size()) &&
          w[windowIndex].size() <= mBD.length)
        w[windowIndex].apply(mBD.data);
    }
    mCode = eSIGNAL_REP;
  }
}

void SynthFrame::freqtocarRedirector(Module_Synthese *m, const DataFrame &src,
                                     DoriXVector<float> &phases, bool sync, bool phaseOnly)
{
  if (simdOn(m))
    vec_decodeFreq(src, src.mFre, phases, phaseAdvance);
  else
    decodeFreq(src, src.mFre, phases, phaseAdvance);
  // With sync no spectrum is built here, yet decode then marks the frame complex, so
  // syncPhasesInFrame has to leave a packed spectrum in mBD unless phaseOnly is set.
  if (sync)
    syncPhasesInFrame(src, phases, phaseOnly, false);
  else if (!phaseOnly)
    mapAndPolToCarPac(src, phases, m->mWork);
}

namespace {

void decodeEnds(const DataFrame &src, const DoriXVectorDC<float> &freqs, DoriXVector<float> &phases,
                double a, int n)
{
  const double sr = src.fhead.mSampleRate;
  // The first and last bins of a real signal's spectrum are real, so their phases are forced to 0
  // or pi, whichever is nearer.
  phases[0] =
      std::fabs(wrapPhase(src.mPha.length > 0 ? src.mPha[0] : 0.0f)) > kPiF / 2 ? kPiF : 0.0f;
  if (n >= 2) {
    // The last bin turns by pi per sample: with a = 257, a step of 256, a stored phase of 0 and a
    // frequency of sr / 2, p is pi; a = 258 gives 2 pi and so 0. The integration loops must leave
    // this entry untouched, as its old value is read here.
    const double p = (a - src.fhead.mFrameStep) * M_PI +
                     (freqs.length >= n && freqs[n - 1] < sr / 2 - 0.001 ? M_PI : 0.0) +
                     phases[n - 1];
    phases[n - 1] = std::fabs(wrapPhase(static_cast<float>(p))) > kPiF / 2 ? kPiF : 0.0f;
  }
}

int binCount(const DataFrame &src, const DoriXVectorDC<float> &freqs, DoriXVector<float> &phases)
{
  const int n = std::min(src.mAmp.length, freqs.length);
  // The phases follow the amplitude count, so a change of frame size keeps the common bins and
  // starts the new ones at 0.
  if (phases.length != src.mAmp.length) {
    const int old = phases.length;
    phases.resize(src.mAmp.length);
    for (int i = std::max(old, 0); i < phases.length; ++i)
      phases[i] = 0.0f;
  }
  return n;
}

} // namespace

void SynthFrame::decodeFreq(const DataFrame &src, const DoriXVectorDC<float> &freqs,
                            DoriXVector<float> &phases, double a)
{
  const int n = binCount(src, freqs, phases);
  if (n < 1)
    return;
  // Phase step per Hz: 100 Hz over a = 441 samples at 44100 Hz is one full turn, so the wrapped
  // phase stays as it was. Wrapping at each frame keeps the float sums small and thus precise.
  const float f = static_cast<float>(2 * M_PI * a / src.fhead.mSampleRate);
  for (int k = 1; k <= n - 2; ++k)
    phases[k] = wrapPhase(phases[k] + freqs[k] * f);
  decodeEnds(src, freqs, phases, a, n);
}

void SynthFrame::vec_decodeFreq(const DataFrame &src, const DoriXVectorDC<float> &freqs,
                                DoriXVector<float> &phases, double a)
{
  const int n = binCount(src, freqs, phases);
  if (n < 1)
    return;
  const float f = static_cast<float>(2 * M_PI * a / src.fhead.mSampleRate);
  const F4 fv = F4::set1(f);
  int k = 0;
  // Bin 0 goes through the lanes as well and is then overwritten by decodeEnds. The bound keeps
  // bin n - 1 out: n = 513 gives 128 blocks for bins 0 .. 511.
  for (; k + 4 <= n - 1; k += 4) {
    const F4 p = F4::load(phases.data + k) + F4::load(freqs.data + k) * fv;
    wrapAway4(p).store(phases.data + k);
  }
  // The rest is wrapped with the rounding of the lanes, so the rule for a bin does not depend on
  // where the blocks end.
  for (; k <= n - 2; ++k)
    phases[k] = wrapAway(phases[k] + freqs[k] * f);
  decodeEnds(src, freqs, phases, a, n);
}

void SynthFrame::mapAndPolToCarPac(const DataFrame &src, DoriXVector<float> &phases,
                                   DoriXVector<float> &work)
{
  Module_Synthese *m = owner;
  // 1.
  const int n = std::min(mAmp.length, src.mAmp.length);
  for (int i = 0; i < n; ++i)
    mAmp[i] = src.mAmp[i];
  mAmp.column = src.mAmp.column;
  mAmp.text = src.mAmp.text;
  // 2.
  DoriXVector<float> &conv = m->mConvPhases;
  post_process_unmapped_phases(src, phases, work, conv);
  const bool simd = simdOn(m) && ((conv.length - 1) % 4) == 0;
  // The linear phase term grows with the bin index, so with a bin map it must come after the bins
  // have moved; phdetrendc then applies it in place. Without a map the conversion includes it in
  // one pass.
  if (mBinMap.length > 0) {
    // 3.
    if (simd)
      vec_amppha_to_carpac(mAmp, conv, winsize, dorix::false_tag());
    else
      amppha_to_carpac(mAmp, conv, winsize, dorix::false_tag());
    mapBins(mBinMap, m->mCplxWork);
    float *d = mBD.data;
    libfft::phdetrendc(d, d + 2 * mCplx.length, d, winsize, 2 * mCplx.length, -1);
  } else {
    // 4.
    if (simd)
      vec_amppha_to_carpac(mAmp, conv, winsize, dorix::true_tag());
    else
      amppha_to_carpac(mAmp, conv, winsize, dorix::true_tag());
  }
}

namespace {

// Phase per bin of a shift by half the window, (winsize - 1) / 2 samples: a window of 1025 and M =
// 2048 give pi / 2. The false_tag form yields 0, so one conversion routine serves both cases.
template <class Tag> double linearStep(int winsize, int M)
{
  if constexpr (std::is_same<Tag, dorix::true_tag>::value)
    return M > 0 ? (winsize - 1) * M_PI / M : 0.0;
  else
    return 0.0;
}

} // namespace

template <class A, class Tag>
void SynthFrame::amppha_to_carpac(const A &amp, const DoriXVector<float> &phases, int ws, Tag)
{
  // Each amplitude is read before its bin is written, so amp may be a stride-two view of mBD.
  const int L = std::min(phases.length, amp.length);
  if (L < 1)
    return;
  const int M = 2 * L - 2;
  const float d = static_cast<float>(linearStep<Tag>(ws, M));
  float *out = mBD.data;
  const float nyqA = L >= 2 ? amp[L - 1] : 0.0f;
  const float nyqP = L >= 2 ? phases[L - 1] : 0.0f;
  float e = 0.0f;
  // Bin 0.
  {
    const float a0 = amp[0];
    out[0] = a0 * std::cos(phases[0] - e);
    out[1] = a0 * std::sin(phases[0] - e);
  }
  for (int k = 1; k <= L - 2; ++k) {
    e += d;
    // One subtraction is enough as long as d does not exceed 2 pi, that is ws - 1 <= 2 M.
    if (e > trn_internal::k2Pi)
      e -= trn_internal::k2Pi;
    const float a = amp[k];
    if (a <= 0.0f) {
      out[2 * k] = 0.0f;
      out[2 * k + 1] = 0.0f;
    } else {
      const float p = phases[k] - e;
      out[2 * k] = a * std::cos(p);
      out[2 * k + 1] = a * std::sin(p);
    }
  }
  if (L >= 2) {
    // The packed layout keeps the real Nyquist value in the slot of bin 0's imaginary part, so
    // this must follow the write of bin 0. Its phase only decides the sign.
    const float a = nyqA < 0.0f ? 0.0f : nyqA;
    out[1] = std::fabs(wrapPhase(nyqP)) > kPiF / 2 ? -a : a;
  }
}

template <class Tag>
void SynthFrame::vec_amppha_to_carpac(const VectorSlice<float> &amp,
                                      const DoriXVector<float> &phases, int ws, Tag)
{
  const int L = std::min(phases.length, amp.length);
  if (L < 1 || (L - 1) % 4 != 0) {
    amppha_to_carpac(amp, phases, ws, Tag());
    return;
  }
  const int M = 2 * L - 2;
  const float d = static_cast<float>(linearStep<Tag>(ws, M));
  float *out = mBD.data;
  const float nyqA = amp[L - 1];
  const float nyqP = phases[L - 1];
  // Running offsets of four bins, as the scalar form accumulates them.
  float e[4];
  float acc = 0.0f;
  for (int k = 0; k < L - 1; k += 4) {
    float a4[4], p4[4];
    for (int j = 0; j < 4; ++j) {
      const int b = k + j;
      if (b > 0) {
        acc += d;
        if (acc > trn_internal::k2Pi)
          acc -= trn_internal::k2Pi;
      }
      e[j] = acc;
      float a = amp[b], p = phases[b];
      // The clamp to 0 below would erase a negative bin 0, which the scalar form keeps, so its
      // sign is moved into the phase.
      if (b == 0 && a < 0.0f) {
        a = -a;
        p += kPiF;
      }
      a4[j] = a > 0.0f ? a : 0.0f;
      p4[j] = p - e[j];
    }
    for (int j = 0; j < 4; ++j) {
      out[2 * (k + j)] = a4[j] * std::cos(p4[j]);
      out[2 * (k + j) + 1] = a4[j] * std::sin(p4[j]);
    }
  }
  const float a = nyqA < 0.0f ? 0.0f : nyqA;
  out[1] = std::fabs(wrapAway(nyqP)) > kPiF / 2 ? -a : a;
}

// The template bodies sit in this file, so another source file can use only the combinations
// instantiated here; a new amplitude type needs its own line.
template void SynthFrame::amppha_to_carpac(const VectorSlice<float> &, const DoriXVector<float> &,
                                           int, dorix::true_tag);
template void SynthFrame::amppha_to_carpac(const VectorSlice<float> &, const DoriXVector<float> &,
                                           int, dorix::false_tag);
template void SynthFrame::amppha_to_carpac(const DoriXVector<float> &, const DoriXVector<float> &,
                                           int, dorix::true_tag);
template void SynthFrame::amppha_to_carpac(const DoriXVector<float> &, const DoriXVector<float> &,
                                           int, dorix::false_tag);
template void SynthFrame::vec_amppha_to_carpac(const VectorSlice<float> &,
                                               const DoriXVector<float> &, int, dorix::true_tag);
template void SynthFrame::vec_amppha_to_carpac(const VectorSlice<float> &,
                                               const DoriXVector<float> &, int, dorix::false_tag);

void SynthFrame::mapBins(const DoriXVectorDC<int> &map, DoriXVector<cplx<float>> &work)
{
  const int count = mCplx.length;
  if (work.length != count + 1)
    work.resize(count + 1);
  std::fill(work.begin(), work.end(), cplx<float>(0.0f, 0.0f));
  const int n = std::min(count, map.length);
  for (int i = 0; i < n; ++i) {
    const int t = i + map[i];
    // Bins sharing a target add up: map[5] = 2 and map[6] = 1 both add to bin 7. The sums go to
    // work because a target in mCplx may not have been read yet. A target equal to count lands in
    // the extra slot, which is not copied back.
    if (t >= 0 && t <= count)
      work[t] = work[t] + mCplx[i];
  }
  for (int i = n; i < count; ++i)
    work[i] = work[i] + mCplx[i];
  for (int i = 0; i < count; ++i)
    mCplx[i] = work[i];
  mCplx.column = work.column;
  // After mapping, this slot holds the packed Nyquist value or the imaginary part of a bin moved
  // to 0; clearing it drops both.
  mBD[1] = 0.0f;
}

// Closes gaps between non-zero bins by a straight line in amplitude and phase between the bins on
// either side. Zeros before the first and after the last non-zero bin stay, as they have a
// neighbour on one side only.
void SynthFrame::fillAfterMapping(DoriXVector<float> &, DoriXVector<float> &, Module_Synthese *)
{
  const int n = mCplx.length;
  int k = 0;
  auto isZero = [&](int i) { return mCplx[i].real() == 0.0f && mCplx[i].imag() == 0.0f; };
  while (k < n && isZero(k))
    ++k;
  while (k < n) {
    // k is non-zero; find the next run of zeros.
    int s = k + 1;
    while (s < n && !isZero(s))
      ++s;
    if (s >= n)
      break;
    int e = s;
    while (e < n && isZero(e))
      ++e;
    if (e >= n)
      break;
    const int lo = s - 1, hi = e;
    const float a0 = mAmp[lo], a1 = mAmp[hi], p0 = mPha[lo], p1 = mPha[hi];
    for (int i = s; i < e; ++i) {
      const float t = float(i - lo) / float(hi - lo);
      mAmp[i] = a0 + t * (a1 - a0);
      mPha[i] = p0 + t * (p1 - p0);
    }
    // The last bin of the gap takes the upper edge's values whole: between bins 3 and 6 with
    // amplitudes 1 and 4, bin 4 gets 2 and bin 5 gets 4.
    mAmp[e - 1] = a1;
    mPha[e - 1] = p1;
    k = e;
  }
}

const char *version_synthese_fft()
{
  return "synthese-fft 1.0";
}
