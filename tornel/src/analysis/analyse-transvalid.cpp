// Transient validation: of candidates (closed transients, attacks adopted
// from other channels) closer than the minimum offset only the best
// survives; weak ones are dropped with the attack and decay that led up to
// them; every frame is marked and an accepted one described in its header;
// frames are released once the validation delay lies behind them.
#include "tornel/analysis/analyse-fft.h"

#include <algorithm>
#include <iterator>

#include "tornel/kernel/trn.h"

namespace {

// 2^-52, the spacing of doubles just above 1. It is the margin in the comparisons of times and of
// the delay.
constexpr double kEps = 2.220446049250313e-16;
constexpr double kOpenEnd = 4.611686018427388e18;     // 2^62
constexpr double kUnsetStart = -4.611686018427388e18; // -2^62

bool candidate(const AnaFrame &f)
{
  return f.mTransOver || f.mTransRestart;
}

bool ignored(const AnaFrame &f)
{
  return f.fhead.mSkip || f.fhead.mEndOfStream;
}

double vtimeOf(const AnaFrame &f)
{
  return f.fhead.mInTime;
}

// Start and end are stored relative to the frame's own time, subtracted in double before narrowing
// to float. A start of 10.25 in a frame at 10.5 is stored as -0.25.
void describe(AnaFrame &F, double start, double end, float strength, float amp)
{
  FrameHeader &h = F.fhead;
  h.mAnaDataKind = 1;
  h.mvAnaData.resize(4);
  h.mvAnaData[0] = static_cast<float>(start - vtimeOf(F));
  h.mvAnaData[1] = static_cast<float>(end - vtimeOf(F));
  h.mvAnaData[2] = strength;
  h.mvAnaData[3] = amp;
}

// The levels at a frame's time; 0 without a validation delay.
void levels(const Fft &a, const AnaFrame &F, double D, float &minRel, float &minAmp)
{
  minRel = minAmp = 0;
  // Without a delay, or with an unbound level parameter, the level stays 0, so it turns away
  // negative values only.
  if (!(D > 0))
    return;
  const FrameHeader &h = F.fhead;
  if (a.mTDMinAmpLevel.mBound)
    minAmp = a.mTDMinAmpLevel(h.mInTime, h.mvRtParams);
  if (a.mTDMinRelLevel.mBound)
    minRel = a.mTDMinRelLevel(h.mInTime, h.mvRtParams);
}

} // namespace

double Fft::tdValidationDelay() const
{
  return globals()->mMaxLookAhead[mSource == 1 ? 1 : 0];
}

// Tells whether G displaces F. All comparisons are strict, so of two equal candidates neither
// beats the other and both can stay. An adopted attack loses to any closed transient; between two
// adopted attacks the later one wins.
bool Fft::tdBeats(const AnaFrame &G, const AnaFrame &F) const
{
  if (F.mTransRestart)
    return !G.mTransRestart || vtimeOf(G) > vtimeOf(F);
  if (G.mTransRestart)
    return false;
  const float sG = G.mTransStrength, sF = F.mTransStrength;
  const float aG = G.mTransPeakAmp, aF = F.mTransPeakAmp;
  if (!(mTDEvalStrengthMode & 32) && (F.mTransAfterSilence || G.mTransAfterSilence))
    return aG > aF;
  // Bits 8 and 16 choose the measure; with neither or both set, strength decides. In mode 16,
  // strength 2 with amplitude 0.9 beats strength 3 with amplitude 0.5, since 1.8 > 1.5.
  switch (mTDEvalStrengthMode & 24) {
  case 16:
    return sG * aG > sF * aF;
  case 8:
    return aG > aF;
  default:
    return sG > sF;
  }
}

void Fft::tdRemoveCandidate(FrameIt it)
{
  AnaFrame &F = **it;
  // Read before both flags are cleared. An adopted attack loses only its flag; the marks before it
  // are left alone.
  const bool restart = F.mTransRestart;
  F.mTransOver = F.mTransRestart = false;
  if (!restart)
    tdWalkBack(it);
}

void Fft::tdWalkBack(FrameIt it)
{
  // Attack and decay back to the close of the previous transient, never
  // beyond the release position.
  if (it == mTransValidIt)
    return;
  FrameIt x = it;
  do {
    --x;
    AnaFrame &G = **x;
    if (!G.mTransAttack && !G.mTransDecay)
      return;
    // The frame that closed the previous transient loses its attack and decay marks too, but keeps
    // mTransOver, so that candidate still stands. The frame at mTransValidIt is the last one
    // touched.
    G.mTransAttack = G.mTransDecay = false;
    if (G.mTransOver)
      return;
  } while (x != mTransValidIt);
}

// An empty mvAnaData with mAnaDataKind 1 means the frame was judged and holds no accepted
// transient.
void Fft::tdDescribe(AnaFrame &F) const
{
  F.fhead.mAnaDataKind = 1;
  if (candidate(F))
    describe(F, F.mTransStartTime, F.mTransEndTime, F.mTransStrength, F.mTransPeakAmp);
  else
    F.fhead.mvAnaData.resize(0);
}

void Fft::tdRelease(double tl, bool skipped)
{
  const double D = tdValidationDelay();
  // Once the end of the input is in the store no later frame can change a
  // decision: the release no longer waits for the delay.
  skipped = skipped || (!mFrameStore.empty() && mFrameStore.back()->fhead.mEndOfStream);
  // At most two frames are released per call, and never one that is still to be judged. With tl
  // 5.0 and a delay of 0.3, frames before 4.7 qualify. If no time was read, tl is still -2^62 and
  // holds frames back unless the delay is zero or skipped is set.
  for (int i = 0;
       i < 2 && mTransValidIt != mCurrFrameTransDet && mTransValidIt != mFrameStore.end(); ++i) {
    if (!(D < kEps || skipped) && !(vtimeOf(**mTransValidIt) < tl - D - kEps))
      break;
    ++mTransValidIt;
  }
}

// Judges the frames from mCurrFrameTransDet up to mTransSyncIt in time order, then lets tdRelease
// move mTransValidIt, which is returned. Without transient processing all positions jump to
// mTransSyncIt.
Fft::FrameIt Fft::afpMoveCurrFrameTransDet()
{
  const FrameIt end = mFrameStore.end();
  if (!mTransProcessing) {
    mCurrFrameTransDet = mTransValidIt = mTransSyncIt;
    return mTransValidIt;
  }
  const double off = std::max(double(mTDMinOffset), 0.0);
  const double D = tdValidationDelay();
  const bool hasTf = mTransSyncIt != end && !ignored(**mTransSyncIt);
  const double tf = hasTf ? vtimeOf(**mTransSyncIt) : 0;
  double tl = kUnsetStart;
  bool skipped = false;
  FrameIt search = mTransValidIt;
  while (mCurrFrameTransDet != mTransSyncIt && mCurrFrameTransDet != end) {
    AnaFrame &F = **mCurrFrameTransDet;
    if (ignored(F)) {
      skipped = true;
      ++mCurrFrameTransDet;
      continue;
    }
    const double t = vtimeOf(F);
    tl = t;
    // A later frame inside the offset could still beat this one, so it waits until the frame at
    // mTransSyncIt lies beyond the window. With tf 1.0 and offset 0.2, a frame at 0.7 is judged
    // and one at 0.85 waits. At the end of the store or stream there is no such wait.
    if (hasTf && (tf - off) - t < kEps)
      break;
    float minRel = 0, minAmp = 0;
    levels(*this, F, D, minRel, minAmp);
    // Times rise from frame to frame, so the window's start only moves forward and need not be
    // searched again.
    while (search != mTransSyncIt && search != end && vtimeOf(**search) < t - off - kEps)
      ++search;
    bool beaten = false;
    for (FrameIt g = search; g != mTransSyncIt && g != end && vtimeOf(**g) < t + off + kEps; ++g) {
      const AnaFrame &G = **g;
      // A dropped candidate has lost its flags and no longer beats later ones. Strengths 3, 2, 1
      // at 0, 0.15 and 0.3 with offset 0.2: the second falls to the first, so the third survives.
      if (&G == &F || ignored(G) || !candidate(G) || G.mTransStrength < minRel ||
          G.mTransPeakAmp < minAmp)
        continue;
      beaten = beaten || tdBeats(G, F);
    }
    const bool accepted =
        candidate(F) && F.mTransStrength >= minRel && F.mTransPeakAmp >= minAmp && !beaten;
    if (candidate(F) && !accepted)
      tdRemoveCandidate(mCurrFrameTransDet);
    tdDescribe(F);
    ++mCurrFrameTransDet;
  }
  tdRelease(tl, skipped);
  return mTransValidIt;
}

// Judges the channels in step so that all share one decision. The first channel supplies the
// offset, delay, levels, frame times and rule of comparison.
void moveSyncFrameTransDet(std::vector<Fft *> &channels)
{
  if (channels.empty())
    return;
  Fft &c1 = *channels[0];
  const Fft::FrameIt end1 = c1.mFrameStore.end();
  const double off = std::max(double(c1.mTDMinOffset), 0.0);
  const double D = c1.tdValidationDelay();
  const bool hasTf = c1.mTransSyncIt != end1 && !ignored(**c1.mTransSyncIt);
  const double tf = hasTf ? vtimeOf(**c1.mTransSyncIt) : 0;
  double tl = kUnsetStart;
  bool skipped = false;
  auto atEnd = [](Fft &c) {
    return c.mCurrFrameTransDet == c.mTransSyncIt || c.mCurrFrameTransDet == c.mFrameStore.end();
  };
  while (!atEnd(c1)) {
    AnaFrame &F1 = **c1.mCurrFrameTransDet;
    if (ignored(F1)) {
      skipped = true;
    } else {
      const double t = vtimeOf(F1);
      tl = t;
      if (hasTf && (tf - off) - t < kEps)
        break;
      float minRel = 0, minAmp = 0;
      levels(c1, F1, D, minRel, minAmp);
      // 4. The decision over all channels.
      bool accepted = false;
      double adoptStart = kOpenEnd, adoptEnd = kUnsetStart;
      // If the first channel's frame is no candidate, nothing is accepted here and the candidates
      // of the other channels are dropped below.
      if (candidate(F1)) {
        const AnaFrame *B = nullptr, *A = nullptr;
        for (Fft *c : channels) {
          if (atEnd(*c))
            continue;
          AnaFrame &Fk = **c->mCurrFrameTransDet;
          // The last channel in order with a closed transient at this position supplies the limits
          // for adopted attacks.
          if (Fk.mTransOver) {
            adoptStart = Fk.mTransStartTime;
            adoptEnd = Fk.mTransEndTime;
          }
          const Fft::FrameIt cend = c->mFrameStore.end();
          Fft::FrameIt g = c->mTransValidIt;
          while (g != c->mTransSyncIt && g != cend && vtimeOf(**g) < t - off - kEps)
            ++g;
          for (; g != c->mTransSyncIt && g != cend && vtimeOf(**g) < t + off + kEps; ++g) {
            const AnaFrame &G = **g;
            if (&G == &Fk || ignored(G) || !candidate(G) || G.mTransStrength < minRel ||
                G.mTransPeakAmp < minAmp)
              continue;
            if (!B || c1.tdBeats(G, *B))
              B = &G;
          }
          if (candidate(Fk) && Fk.mTransStrength >= minRel && Fk.mTransPeakAmp >= minAmp &&
              (!A || c1.tdBeats(Fk, *A)))
            A = &Fk;
        }
        // A is the best candidate at this position, B the best one around it over all channels. A
        // tie goes to A.
        accepted = A && !(B && c1.tdBeats(*B, *A));
      }
      // 5. Every channel's frame in line with the decision.
      for (Fft *c : channels) {
        if (atEnd(*c))
          continue;
        const Fft::FrameIt it = c->mCurrFrameTransDet;
        AnaFrame &Fk = **it;
        if (Fk.mTransOver) {
          if (!accepted)
            c->tdRemoveCandidate(it);
        } else if (Fk.mTransRestart) {
          if (!accepted)
            Fk.mTransRestart = false;
        } else if (accepted) {
          // This channel has no candidate where the others have an accepted one, so its attack and
          // decay marks leading up to here are cleared.
          c->tdWalkBack(it);
        }
        if (!Fk.fhead.mHasExt)
          Fk.fhead.throwError("moveSyncFrameTransDet", "cannot retrieve extended header info\n");
        Fk.fhead.mAnaDataKind = 1;
        if (Fk.mTransOver || Fk.mTransRestart) {
          if (Fk.mTransRestart)
            describe(Fk, adoptStart, adoptEnd, 0, 0);
          else
            describe(Fk, Fk.mTransStartTime, Fk.mTransEndTime, Fk.mTransStrength, Fk.mTransPeakAmp);
        } else {
          Fk.fhead.mvAnaData.resize(0);
        }
      }
    }
    // All channels advance together, also over ignored frames, so their positions stay paired.
    for (Fft *c : channels)
      if (!atEnd(*c))
        ++c->mCurrFrameTransDet;
  }
  for (Fft *c : channels)
    c->tdRelease(tl, skipped);
}
