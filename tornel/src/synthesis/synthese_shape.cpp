// Shape invariance and the randomisation of the unvoiced band in the
// synthesis module: the module's side of the shape-delay estimation, the
// normalisation vectors, the compensation table and the phase randomisation
// of a decoded frame.
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "libfft/libfft.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/kernel/trn.h"
#include "tornel/synthesis/synthese.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/checked_size.h"
#include "tornel/util/filterframe.h"
#include "tornel/util/langmessages.h"

using dorix::DoriXVector;
using CplxF = dorix::cplx<float>;

namespace {

// Wraps the generator as a plain function pointer with a context pointer. The result refers to r,
// so r must outlive it, and each draw advances the module's own sequence.
trn_internal::UniformDraw drawOf(trn_internal::Rand48 &r)
{
  return {&r, [](void *p) { return static_cast<trn_internal::Rand48 *>(p)->uniform(); }};
}

// The two overloads let the phase template pass either container on as a pointer and a step.
int strideOf(const dorix::DoriXVector<float> &)
{
  return 1;
}
// A slice looks at samples that may lie apart, so its own step must go along with the pointer.
int strideOf(const dorix::VectorSlice<float> &v)
{
  return v.step;
}

// The compensation column of a synthesis window of W samples: the class
// whose Q is nearest (in octaves) to the width of a Hann main lobe at this
// zero-padding, 4 N / W bins.
const DoriXVector<float> &compensationFor(Module_Synthese &m, int W, int windowIndex)
{
  // Built at the first frame that needs it when the run loop has not.
  if (m.mGlobals->mVufCompTable.rows == 0) {
    const std::vector<SWindow> &w = m.mGlobals->mWindows[0];
    if (windowIndex >= 0 && windowIndex < static_cast<int>(w.size()))
      m.initVUFCompensation(w[static_cast<std::size_t>(windowIndex)].mName, m.mFftSize);
  }
  const dorix::DoriXMatrix<float> &t = m.mGlobals->mVufCompTable;
  // For N = 2048 and W = 1024, q is 8, log2 gives 3 and the class is 2. Widths outside the table
  // are clamped to its first or last class.
  const double q = 4.0 * m.mFftSize / std::max(W, 1);
  const int c = std::max(0, std::min(trn_internal::kVufCompClasses - 1,
                                     static_cast<int>(std::lround(std::log2(q))) - 1));
  // Without a usable column the vector returned is empty.
  if (t.rows == 0 || t.cols <= c) {
    m.mAmpComp.resize(0);
    return m.mAmpComp;
  }
  // The column is copied again only when the class or the number of rows changes, so grains of
  // similar width share one copy.
  if (m.mShape.compClass != c || m.mAmpComp.length != t.rows) {
    m.mAmpComp.resize(t.rows);
    for (int k = 0; k < t.rows; ++k)
      m.mAmpComp[k] = t(k, c);
    m.mShape.compClass = c;
  }
  return m.mAmpComp;
}

// Read afresh from the module at each use, so changed settings take effect at the next frame.
trn_internal::ShapeSettings settingsOf(const Module_Synthese &m)
{
  trn_internal::ShapeSettings s;
  s.order = m.mShapeOrder;
  s.overlapMethod = m.mShapeOverlapMode;
  s.ampSumTh = m.mShapeAmpSumTh;
  s.interpCorrTh = m.mShapeIntTh;
  s.sinLimitMode = m.mSlopeRequest;
  s.searchFraction = m.mDelaySearchFraction;
  return s;
}

// Peak positions and regions exist only in analysis frames, so any other frame is refused before
// the cast. A missing frame is reported with tag -1.
const DataFrameAna &analysisFrame(const DataFrame *in)
{
  if (!in || !in->isAnalysisFrame())
    throw trn_2_103_6::InternalError(
        trn_internal::formatText(trn_internal::kFormatLimit,
                                 "Module_Synthese::getDelay:: error synthesizer processing "
                                 "requested but input frame tag %d cannot be cast to DataFrameAna "
                                 "\n",
                                 in ? in->mTag : -1),
        -1);
  return static_cast<const DataFrameAna &>(*in);
}

// The frame's sinusoidal spectrum with its bins mapped; the analysis
// leaves it with the window's linear phase (mappedSinCplx in its mapping
// form leaves it so), the synthesis phases are zero-phase.
const dorix::DoriXVectorDC<CplxF> &mappedSpectrum(Module_Synthese &m, const DataFrame &in,
                                                  int lastBin)
{
  // The extended header is read unchecked here; both callers test mHasExt first.
  const FrameHeader &h = in.fhead;
  return m.mappedSinCplx(h.mvBinOffset, h.mvExtCplx, h.mWinSize, lastBin, h.mOrigTime, 1);
}

} // namespace

// Bounds the shape order by the product 2 * fftSize * order against 2^26, in 64 bits so that the
// product cannot wrap in int. A size of 4096 with order 100 gives 819200 and passes. Negative
// orders are refused outright.
void trn_internal::checkShapeOrder(int fftSize, int order)
{
  std::int64_t n = 0;
  if (order < 0 || !checkedProduct(2 * std::int64_t(fftSize), order, std::int64_t(1) << 26, n)) {
    std::string m;
    throw trn_2_103_6::ParameterError(
        "<<Module_Synthese::connect()>>\n",
        CreateMessageString(m, LookupMessage("leccmd:parametershape"), order), -1);
  }
}

// Needs mFftSize and the windows in place, so connect() calls it after both are set, and only for
// a shape order above 0.
void Module_Synthese::create_norm_vector()
{
  const std::vector<SWindow> &w = mGlobals->mWindows[0];
  mShape.interp.createNormVectors(mFftSize, mShapeOrder, mDelaySearchFraction, w, mShape.norm);
}

void Module_Synthese::freqInterpol2(dorix::DoriXVector<dorix::cplx<float>> &spec, int count,
                                    float scale)
{
  // Without norm vectors there is no kernel, and the spectrum is left unchanged.
  if (mShape.norm.kernels.empty())
    return;
  // The spectrum is both source and destination.
  mShape.interp.interpol2(mShape.norm.kernels[0], scale, spec, spec, count);
}

void Module_Synthese::initVUFCompensation(const char *windowName, int fftSize)
{
  mShape.vufWindow.init(windowName);
  // The namespace must be spelled out: inside the class the plain name would find this method
  // instead. The tables filled here are in the globals and so are shared by the channels.
  trn_internal::initVUFCompensation(mShape.vuf, mShape.vufWindow, windowName, fftSize,
                                    mGlobals->mVufCompNumeric, mGlobals->mVufCompTable,
                                    mGlobals->mVufCompSizes, mGlobals->mVufCompGains);
}

// Brings the stored spectrum of the last frame in line with the synthesis phases, so that the next
// delay estimate compares with what was really synthesised. With no shape order or no stored
// spectrum there is nothing to update.
void Module_Synthese::updateLastSinPhase()
{
  if (mShapeOrder == 0 || mShape.lastSinSpec.length == 0)
    return;
  // origPhase, the copy made in prepareShapeInvariant, stands in until the module has phases of
  // its own.
  const DoriXVector<float> &ph = mPhases.length > 0 ? mPhases : mShape.origPhase;
  if (!mIn || !mIn->fhead.mHasExt)
    (mIn ? mIn->fhead : mShapeFrame.fhead)
        .throwError("Module_Synthese::updateLastSinPhase",
                    "cannot retrieve extended header info\n");
  trn_internal::updateLastSinPhase(mShape.lastSinSpec, ph, mIn->fhead.mvBinOffset);
}

void Module_Synthese::postProcessVUFShape(double)
{
  // With this shape method on, the estimator compares amplitudes and synthesis phases, and the
  // stored spectrum is not handed to it.
  if (trn_internal::shapeOn(settingsOf(*this)))
    return;
  updateLastSinPhase();
}

// Collects pointers into the frame and the module's state for one call of the estimator, which
// leaves its findings in mShape.info. Nothing collected here may be kept beyond the call, as the
// next frame replaces it.
bool Module_Synthese::getShapeInvDelay(int slot, double pos, bool transient, std::int64_t, double,
                                       double transpose, bool estimate)
{
  const DataFrame *in = mIn;
  if (!in || !in->fhead.mHasExt)
    mShapeFrame.fhead.throwError("Module_Synthese::getLastSinBin",
                                 "cannot retrieve extended header info\n");
  const trn_internal::ShapeSettings s = settingsOf(*this);
  const FrameHeader &h = in->fhead;
  const int lastBin = getLastSinBin(*in);
  // The last bin's offset, or 0 if the map does not reach that far.
  const int shift = h.mvBinOffset.length > lastBin && lastBin >= 0 ? h.mvBinOffset[lastBin] : 0;
  trn_internal::ShapeEstimateInput e;
  e.lastBin = lastBin;
  // The highest bin that this frame and the previous one both have. With no previous frame the
  // length is 0 and L1 becomes -1, which the tests for L1 > 0 below take as nothing to compare.
  e.L1 = std::min(lastBin, mShape.prevSinAmp.length - 1);
  // The stored spectrum is already mapped, so the bin is counted with its offset.
  e.L2 = std::min(lastBin + shift, mShape.lastSinSpec.length - 1);
  e.extCplx = h.mvExtCplx.data;
  e.extCount = h.mvExtCplx.length;
  e.pos = pos;
  e.transpose = transpose;
  e.transient = transient;
  e.estimate = estimate;
  trn_internal::ShapePeakFrame &p = e.peaks;
  p.fftSize = mFftSize;
  p.sampleRate = mSampleRate;
  p.windowSize = h.mWinSize;
  p.anaOffset = h.mAnaWinOffset;
  // Phase and frequency are taken from the same source: the extended vectors if both exist,
  // otherwise the frame's own, whose phases may lie apart in memory.
  const bool ext = h.mvExtFloatA.length > 0 && h.mvExtFloatB.length > 0;
  p.freq = ext ? h.mvExtFloatB.data : in->mFre.data;
  p.freqCount = ext ? h.mvExtFloatB.length : in->mFre.length;
  p.phase = ext ? h.mvExtFloatA.data : in->mPha.data;
  p.phaseStride = ext ? 1 : in->mPha.step;
  p.phaseCount = ext ? h.mvExtFloatA.length : in->mPha.length;
  const DoriXVector<float> &work = mPhases.length > 0 ? mPhases : mShape.origPhase;
  p.synthPhase = work.data;
  p.synthPhaseCount = work.length;
  p.binMap = h.mvBinOffset.data;
  p.binMapCount = h.mvBinOffset.length;
  p.freqSync = in->mvBinPhaseSync.data;
  p.freqSyncCount = in->mvBinPhaseSync.length;
  const bool on = trn_internal::shapeOn(s);
  if (estimate && on && e.L1 > 0) {
    const DataFrameAna &ana = analysisFrame(in);
    p.peakBins = ana.mvMaxPos.data;
    // Regions are given by their bounds, so n peaks need n + 1 entries: five bounds allow four
    // peaks. An empty vector would give -1 and is raised to 0.
    p.peakCount = std::max(0, std::min(ana.mvMaxPos.length, ana.mvRegionBounds.length - 1));
    p.peakRegions = ana.mvRegionBounds.data;
  }
  if (estimate && !on && e.L2 > 0) {
    const auto &cur = mappedSpectrum(*this, *in, lastBin);
    // A copy, because the linear phase is removed in place and the mapped spectrum is wanted
    // unchanged. The synthesis phases are zero-phase, so the two can be compared only after this
    // step.
    DoriXVector<CplxF> &zp = mShape.curSpec;
    zp.resize(cur.length);
    for (int i = 0; i < cur.length; ++i)
      zp[i] = cur[i];
    float *d = reinterpret_cast<float *>(zp.data);
    libfft::phdetrendc(d, d + 2 * zp.length, d, h.mWinSize, mFftSize, 1);
    e.curMapped = zp.data;
    e.curMappedCount = zp.length;
    e.lastSinSpec = &mShape.lastSinSpec;
  }
  const trn_internal::ShapeNormVectors &nv = mShape.norm;
  const std::size_t j = static_cast<std::size_t>(slot);
  // A slot beyond the norm vectors leaves the pointers as they were initialised. A negative slot
  // turns into a huge index and fails the same test.
  if (j < nv.search.size()) {
    e.weight = &nv.weight[j];
    e.weight2 = &nv.weight2[j];
    e.search = &nv.search[j];
    e.search2 = &nv.search2[j];
    e.kernel = &nv.kernels[j];
    e.kernelScale = nv.scales[static_cast<int>(j)];
  }
  if (mShapeHandler.mBound)
    e.jitterMs = mShapeHandler(h.mInTime, h.mvRtParams);
  // The estimator also works on curSinAmp and prevSinAmp; prepareShapeInvariant turns the current
  // amplitudes into the previous ones once the estimate is done.
  return mShape.estimator.estimate(s, e, mShape.info, mShape.curSinAmp, mShape.prevSinAmp,
                                   mShape.pulse2OrigPhase, mShape.interp, drawOf(mRand));
}

// Finds the delay that aligns the new grain with the earlier output, prepares the phases for it
// and stores what the next frame will be compared with. The estimate must come first, as it still
// needs the phases and spectrum of the previous frame. Returns the delay for the decoding to
// apply.
double Module_Synthese::prepareShapeInvariant(int slot, double pos, bool transient,
                                              std::int64_t sample, double a5, double transpose)
{
  DataFrame *in = mIn;
  if (!in || !in->fhead.mHasExt)
    (in ? in->fhead : mShapeFrame.fhead)
        .throwError("Module_Synthese::prepareShapeInvariant",
                    "cannot retrieve extended header info\n");
  FrameHeader &h = in->fhead;
  const int lastBin = getLastSinBin(*in);
  const int shift = h.mvBinOffset.length > lastBin && lastBin >= 0 ? h.mvBinOffset[lastBin] : 0;
  trn_internal::ShapeDelayInfo &info = mShape.info;
  trn_internal::ShapeDelayInfo &shared = mGlobals->mShapeDelayInfo;
  // The channel that publishes estimates; the others take its record.
  if (!h.mShapeMaster && shared.valid) {
    // Taking over the same delay keeps the channels aligned with each other. If no valid record
    // has been published, the channel estimates for itself below.
    info = shared;
  } else {
    info.valid = false;
    getShapeInvDelay(slot, pos, transient, sample, a5, transpose, true);
    if (h.mShapeMaster)
      shared = info;
  }
  // An empty mPhases2 means no second pulse; it is filled again below if this frame has one.
  mPhases2.resize(0);
  // Saved after the estimate, which may still read the previous copy, and before the transient
  // bins below change mPha.
  mShape.origPhase.resize(in->mPha.length);
  for (int i = 0; i < in->mPha.length; ++i)
    mShape.origPhase[i] = in->mPha[i];
  if (!info.noSinusoids) {
    if (info.found) {
      const auto &mask = in->mvTransientBins;
      if (transient && mask.length > 0) {
        // Phase advance per bin for the delay. A delay of 64 samples at N = 1024 gives 0.3927, so
        // bin 10 with offset 2 turns by 12 * 0.3927 = 4.712 radians.
        const double k = info.delay * 6.283185307179586 / mFftSize;
        for (int jb = 0; jb < mask.length; ++jb) {
          if (!mask[jb])
            continue;
          // The advance depends on the bin the partial ends up in, so the offset is added.
          // Subtracting it here cancels the one the decoding adds, and the transient bins keep
          // their own phases.
          const int m = jb < h.mvBinOffset.length ? h.mvBinOffset[jb] : 0;
          const float d = static_cast<float>((jb + m) * k);
          if (jb < h.mvExtFloatA.length)
            h.mvExtFloatA[jb] = trn_internal::princargf(h.mvExtFloatA[jb] - d);
          if (jb < in->mPha.length)
            in->mPha[jb] = trn_internal::princargf(in->mPha[jb] - d);
        }
      }
      // The frame's own phases, which the decoding advances by the delay
      // (and, for a second pulse, a copy of them by the second delay).
      const bool ext = h.mvExtFloatA.length > 0;
      const int n = ext ? h.mvExtFloatA.length : in->mPha.length;
      mPhases.resize(n);
      for (int i = 0; i < n; ++i)
        mPhases[i] = ext ? h.mvExtFloatA[i] : in->mPha[i];
      if (info.twoPulses) {
        mPhases2.resize(n);
        for (int i = 0; i < n; ++i)
          mPhases2[i] = mPhases[i];
        // Delay and weight of the second pulse have a meaning only together with the copy in
        // mPhases2.
        mShapeDelay2 = info.delay2;
        mShapeWeight = info.pulse2Weight;
      }
    } else {
      if (transient)
        trn_internal::markTransientRestart(h.mvAnaData, in->mvTransientBins);
      // Bins that became sinusoidal since the previous frame start from
      // the frame's phases.
      if (mPhases.length == 0) {
        // No phases have been carried over yet, so all bins start from the frame.
        mPhases.resize(mShape.origPhase.length);
        for (int i = 0; i < mPhases.length; ++i)
          mPhases[i] = mShape.origPhase[i];
      } else {
        // Bins below the previous limit keep the phases they have accumulated. If the limit rises
        // from 30 to 40, bins 30 to 39 are set from the frame.
        const int e = std::min(lastBin, std::min(mPhases.length, mShape.origPhase.length));
        for (int i = std::max(mLastSinBin, 0); i < e; ++i)
          mPhases[i] = mShape.origPhase[i];
      }
    }
  }
  // Updated only now, because the loop above needs the previous frame's value.
  mLastSinBin = lastBin;
  if (lastBin > 0) {
    const auto &cur = mappedSpectrum(*this, *in, lastBin);
    // Covers the last bin with its offset, cut to what the mapping delivered and never negative.
    const int n = std::max(0, std::min(lastBin + shift + 1, cur.length));
    mShape.lastSinSpec.resize(n);
    for (int i = 0; i < n; ++i)
      mShape.lastSinSpec[i] = cur[i];
    // The amplitudes move on only with the method that compares them.
    if (trn_internal::shapeOn(settingsOf(*this))) {
      mShape.prevSinAmp.resize(mShape.curSinAmp.length);
      for (int i = 0; i < mShape.curSinAmp.length; ++i)
        mShape.prevSinAmp[i] = mShape.curSinAmp[i];
    }
  } else {
    // With both vectors empty the next estimate gets limits of -1 and does not compare across a
    // frame without sinusoids.
    mShape.lastSinSpec.resize(0);
    mShape.prevSinAmp.resize(0);
  }
  // The record has been used: the next frame estimates anew.
  const double delay = info.delay;
  // info refers to the stored record, so the delay has to be read before the flags are cleared.
  info.noSinusoids = info.valid = info.found = info.twoPulses = false;
  info.inserted = true;
  return delay;
}

// A forced setting wins over everything, and without a shape order nothing else can ask for it.
// Otherwise it takes a stretch above 1.1 or a step that differs from the input step by more than a
// tenth: at 256 the difference must exceed 25.6 samples. mRndNfbp adds the envelope factor as a
// last reason.
bool SynthFrame::needPhaseRandomization(double s, const DataFrame &src) const
{
  if (owner->mRndForce)
    return true;
  if (owner->mShapeOrder == 0)
    return false;
  if (s > 1.1 ||
      std::abs(src.fhead.mFrameStep - src.fhead.mInFrameStep) > 0.1 * src.fhead.mInFrameStep)
    return true;
  if (owner->mRndNfbp)
    return src.fhead.mEnvTransFactor > 1.1;
  return false;
}

// Writes the phases to conv either way: as a plain copy, or randomised from the voiced/unvoiced
// bin upwards. A caller can therefore read conv without knowing which case applied.
template <class P>
void SynthFrame::post_process_unmapped_phases(const DataFrame &src, P &phases,
                                              dorix::DoriXVector<float> &tmp,
                                              dorix::DoriXVector<float> &conv)
{
  Module_Synthese *m = owner;
  const bool randomise = src.mFre.length > 0 && vuFreq >= 0 && !m->mFirstFrame &&
                         needPhaseRandomization(stretch, src) && src.fhead.mHasExt;
  if (!randomise) {
    conv.resize(phases.length);
    for (int i = 0; i < phases.length; ++i)
      conv[i] = phases[i];
    // The copy also takes over the column, so that it matches its source in more than its values.
    conv.column = phases.column;
    return;
  }
  // 1.
  double cut = vuFreq;
  // The envelope shift moves the frequency where noise begins, so the border moves with it.
  if (m->mRndNfbp)
    cut = getPrewarpedVufPosition(true, static_cast<float>(src.fhead.mEnvTransFactor),
                                  static_cast<float>(vuFreq), 0.0f);
  const int nAmp = mAmp.length;
  // 4000 Hz at a bin width of 46.875 Hz is 85.33 and so bin 85. The border stays within the
  // amplitudes, and is at least 1 so that bin 0 lies below it.
  int b = static_cast<int>(std::rint(cut / m->mBinWidth));
  b = std::max(1, std::min(b, nAmp - 1));
  // 2.
  const int lastSin = m->getLastSinBin(src);
  // 3.
  const auto &cls = src.mvBinClass;
  const auto &ori = src.mvTransientBins;
  dorix::DoriXVectorDC<unsigned char> &freeBins = m->mFreeBins;
  freeBins.resize(cls.length);
  // Below S a bin is free only if it is neither classed nor transient; from S on only a transient
  // mark protects it. A border at 40 with sinusoids up to 60 gives S = 41, a border at 85 gives S
  // = 60. Bin 0 is not free in either case.
  const int S = std::min(b < lastSin ? b + 1 : lastSin, freeBins.length);
  for (int k = 0; k < freeBins.length; ++k) {
    const bool oriMark = k < ori.length && ori[k];
    if (k == 0)
      freeBins[k] = 0;
    else if (k < S)
      freeBins[k] = !cls[k] && !oriMark;
    else
      freeBins[k] = !oriMark;
  }
  // 4.
  if (&conv == &m->mPhases)
    throw trn_2_103_6::InternalError("post_process_unmapped_phases",
                                     "outPhase and tmp phhase vectors cannot be the same", -1);
  // 5.
  const double endBin = std::rint(m->mVufEnd / m->mBinWidth);
  // Limited while still a double, since converting a value beyond the int range is undefined.
  const int e = static_cast<int>(std::min<double>(endBin, double(INT_MAX)));
  // At least 2 N / winsize bins above the border: with N = 2048, a window of 1024 and b = 85, c is
  // 89. A higher mVufEnd pushes it further up.
  const int c = std::max(2 * m->mFftSize / std::max(winsize, 1) + b, e);
  // conv receives the result while the module's mPhases is passed as well, which is why the two
  // were checked to be different vectors.
  randomize_phase_in_amppha_frame(phases, tmp, mAmp, conv, m->mPhases, m->mVufC, m->mRndSin,
                                  m->mRndVoi, m->mPhaseAdvance, b, c, m->mPrevPhases, src.mFre,
                                  compensationFor(*m, winsize, windowIndex), freeBins,
                                  m->mShapeOrder != 0);
}

template <class P>
void SynthFrame::randomize_phase_in_amppha_frame(
    P &phases, dorix::DoriXVector<float> &tmp, dorix::VectorSlice<float> &amp,
    dorix::DoriXVector<float> &conv, dorix::DoriXVector<float> &, float r0, float r1, float r2,
    double advance, int b, int c, const dorix::DoriXVector<float> &previous,
    const dorix::DoriXVectorDC<float> &freqs, const dorix::DoriXVector<float> &comp,
    const dorix::DoriXVectorDC<unsigned char> &freeBins, bool shapeOn)
{
  Module_Synthese *m = owner;
  // Passes the phases as pointer, step and length, so one routine serves both kinds of vector. The
  // random draws come from the module's generator, and rnd and adv are state kept in the module
  // between frames.
  trn_internal::randomizeAmpPhaFrame(
      drawOf(m->mRand), m->mShape.rnd, m->mSampleRate, amp.data, amp.step, amp.length, phases.data,
      strideOf(phases), phases.length, tmp, conv, r0, r1, r2, advance, b, c, previous, freqs.data,
      freqs.length, comp, freeBins.data, freeBins.length, shapeOn, m->mShape.adv);
}

// The template bodies are in this source file, so other files can link only to the forms
// instantiated here: phases in a vector of their own or in a slice of the frame.
template void SynthFrame::post_process_unmapped_phases(const DataFrame &,
                                                       dorix::DoriXVector<float> &,
                                                       dorix::DoriXVector<float> &,
                                                       dorix::DoriXVector<float> &);
template void SynthFrame::post_process_unmapped_phases(const DataFrame &,
                                                       dorix::VectorSlice<float> &,
                                                       dorix::DoriXVector<float> &,
                                                       dorix::DoriXVector<float> &);
// The slice form needs no line of its own, as the instantiation for slices above already calls it.
template void SynthFrame::randomize_phase_in_amppha_frame(
    dorix::DoriXVector<float> &, dorix::DoriXVector<float> &, dorix::VectorSlice<float> &,
    dorix::DoriXVector<float> &, dorix::DoriXVector<float> &, float, float, float, double, int, int,
    const dorix::DoriXVector<float> &, const dorix::DoriXVectorDC<float> &,
    const dorix::DoriXVector<float> &, const dorix::DoriXVectorDC<unsigned char> &, bool);
