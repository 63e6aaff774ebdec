// Phase synchronisation: bins that keep their analysis phase difference to
// a reference bin of the frame, and channels that keep theirs to another
// channel, finished together by the last channel of the group.
#include <algorithm>
#include <cmath>

#include "libfft/libfft.h"
#include "synth_lanes.h"
#include "tornel/kernel/trn.h"
#include "tornel/synthesis/synthese.h"
#include "tornel/util/langmessages.h"

using dorix::DoriXVector;
using trn_internal::wrapPhase;

// Rebuilds phases so that a bin with a nonzero offset in mvBinPhaseSync keeps its analysis phase
// difference to the bin the offset points to. Bins tied to another channel pass through
// prepareInterChannelPS first and are finished in newsyncMCPhaseDecode, since they need that
// channel's phases. skipInterChannel ignores such ties; phaseOnly leaves the spectrum unbuilt.
void SynthFrame::syncPhasesInFrame(const DataFrame &src, DoriXVector<float> &phases, bool phaseOnly,
                                   bool skipInterChannel)
{
  // 1.
  int n = 0;
  if (src.mvBinChannelSync.length > 0 && !skipInterChannel) {
    if (src.mvBinPhaseSync.length == 0)
      MessageDie("InterChannel sync without intra channel sync is not supported\n");
    n = prepareInterChannelPS(src, phases);
  }
  // 2.
  const float s = src.fhead.mNegPhaseDiff ? -1.0f : 1.0f;
  const int len = std::min(src.mvBinPhaseSync.length, phases.length);
  // Bins go upwards, so a reference between n and i already has its synchronised phase, while one
  // above i still has the phase it came in with. With phases[r] at 0.5 and analysis phases 1.2 and
  // 1.0, the bin gets 0.7, or 0.3 when mNegPhaseDiff flips the sign.
  for (int i = n; i < len; ++i) {
    const int d = src.mvBinPhaseSync[i];
    if (d == 0)
      continue;
    const int r = i + d;
    if (r < 0 || r >= phases.length || r >= src.mPha.length)
      continue;
    phases[i] = wrapPhase(phases[r] + s * (src.mPha[i] - src.mPha[r]));
  }
  // 3.
  const int nm = std::min(src.mvTransientBins.length, std::min(phases.length, src.mPha.length));
  // Transient bins come last so that their analysis phase overrides whatever synchronisation gave
  // them.
  for (int i = 0; i < nm; ++i)
    if (src.mvTransientBins[i])
      phases[i] = src.mPha[i];
  // 4.
  if (!phaseOnly) {
    mapAndPolToCarPac(src, phases, owner->mWork);
    return;
  }
  if (skipInterChannel)
    return;
  // 5.
  mvBinChannelSync = src.mvBinChannelSync;
  if (src.mvBinChannelSync.length > 0) {
    if (n < 1) {
      mvBinPhaseSync.resize(0);
    } else {
      // Only the first n offsets are kept for decodeIntraPSAfterInterPS; the bins beyond were
      // already dealt with above.
      const int m = std::min(n, src.mvBinPhaseSync.length);
      mvBinPhaseSync.resize(m);
      for (int i = 0; i < m; ++i)
        mvBinPhaseSync[i] = src.mvBinPhaseSync[i];
      mvBinPhaseSync.column = src.mvBinPhaseSync.column;
      mvBinPhaseSync.text = src.mvBinPhaseSync.text;
    }
  }
}

// Fills relPhases, which holds for a bin either its analysis phase or, when its reference bin is
// itself tied to another channel, the signed difference to that reference. Returns the first bin
// left for the ordinary pass in syncPhasesInFrame.
int SynthFrame::prepareInterChannelPS(const DataFrame &src, DoriXVector<float> &phases)
{
  // 1.
  const int c = std::min(src.mvBinChannelSync.length, src.mPha.length);
  relPhases.resize(c);
  for (int i = 0; i < c; ++i)
    relPhases[i] = src.mPha[i];
  relPhases.column = src.mPha.column;
  const float s = src.fhead.mNegPhaseDiff ? -1.0f : 1.0f;
  const int ns = src.mvBinPhaseSync.length;
  // 2.
  for (int i = 0; i < c && i < ns; ++i) {
    const int d = src.mvBinPhaseSync[i];
    if (d == 0)
      continue;
    const int r = i + d;
    if (r < 0 || r >= src.mPha.length || r >= phases.length)
      continue;
    const float h = s * (src.mPha[i] - src.mPha[r]);
    // A reference tied to another channel has no final phase yet, so the difference is stored;
    // other references let the phase be set at once.
    if (r < c && src.mvBinChannelSync[r] != 0)
      relPhases[i] = h;
    else if (i < phases.length)
      phases[i] = wrapPhase(phases[r] + h);
  }
  // 3.
  int k = c;
  // Extends the deferred range past c while bins lean on a tied bin below c. The loop breaks
  // instead of skipping, because push_back must put bin k at index k of relPhases. With c at 4, a
  // tied bin 2 and an offset of -2 at bin 4, the difference lands in relPhases[4].
  for (; k < ns && k < src.mPha.length && k < phases.length; ++k) {
    const int d = src.mvBinPhaseSync[k];
    const int r = k + d;
    if (d >= 0 || r < 0 || r >= c || src.mvBinChannelSync[r] == 0)
      break;
    relPhases.push_back(s * (src.mPha[k] - src.mPha[r]));
    phases[k] = src.mPha[k];
  }
  // 4.
  return k;
}

// Needs the tied bins of f to have their final phase already. The stored differences are added as
// they are, since prepareInterChannelPS applied the sign.
void Module_Synthese::decodeIntraPSAfterInterPS(SynthFrame &f)
{
  // The phases of the frame's module.
  dorix::DoriXVector<float> &P = f.owner ? f.owner->mPhases : mPhases;
  const int c = f.mvBinChannelSync.length;
  const int ns = f.mvBinPhaseSync.length;
  const int L = P.length;
  for (int k = 0; k < c && k < ns && k < L; ++k) {
    const int d = f.mvBinPhaseSync[k];
    const int r = k + d;
    if (d != 0 && r >= 0 && r < c && r < L && f.mvBinChannelSync[r] != 0 && k < f.relPhases.length)
      P[k] = wrapPhase(f.relPhases[k] + P[r]);
  }
  for (int k = c; k < ns && k < L && k < f.relPhases.length; ++k) {
    const int d = f.mvBinPhaseSync[k];
    const int r = k + d;
    if (d >= 0)
      break;
    if (r >= 0 && r < c && f.mvBinChannelSync[r] != 0)
      P[k] = wrapPhase(f.relPhases[k] + P[r]);
  }
}

void Module_Synthese::newsyncMCPhaseDecode()
{
  std::vector<Module_Synthese *> &mods = mGlobals->mSynthModules;
  const int K = mIcpsChannels.length;
  auto moduleOf = [&](int ch) -> Module_Synthese * {
    for (Module_Synthese *m : mods)
      if (m->mChannel == ch)
        return m;
    return nullptr;
  };
  const float scalePd = 1.0f;
  for (int i = 0; i < K; ++i) {
    Module_Synthese *mi = moduleOf(mIcpsChannels[i]);
    SynthFrame *fi = mi && !mi->mFrames.empty() ? mi->mFrames.back() : nullptr;
    if (!fi)
      continue;
    for (int j = i + 1; j < K; ++j) {
      Module_Synthese *mj = moduleOf(mIcpsChannels[j]);
      SynthFrame *fj = mj && !mj->mFrames.empty() ? mj->mFrames.back() : nullptr;
      if (!fj)
        continue;
      if ((fi->mCode & eMULTI_REP) != eAMPPHAS_REP || (fj->mCode & eMULTI_REP) != eAMPPHAS_REP)
        MessageDie("syncMCPhaseDecode:: this is a bug, wrong coding for inter channel phase "
                   "syncing\n");
      if (fi->mvBinChannelSync.length == 0 || fj->mvBinChannelSync.length == 0)
        continue;
      if (fi->mvBinPhaseSync.length == 0 || fj->mvBinPhaseSync.length == 0)
        MessageDie("InterChannel sync without intra channel sync is not supported\n");
      const int ci = mIcpsChannels[i], cj = mIcpsChannels[j];
      dorix::DoriXVector<float> &pi = mi->mPhases, &pj = mj->mPhases;
      const int n = std::min({fi->mvBinChannelSync.length, fj->mvBinChannelSync.length, pi.length,
                              pj.length, fi->relPhases.length, fj->relPhases.length});
      for (int k = 0; k < n; ++k) {
        // A tie is stored as a difference of channel numbers. For channels 0 and 1, a 1 in channel
        // 0 makes its bin follow channel 1, and a -1 in channel 1 makes that bin follow channel 0.
        // When both point at each other, the else lets only one side move.
        if (fi->mvBinChannelSync[k] == cj - ci)
          pi[k] = wrapPhase(pj[k] + (fi->relPhases[k] - fj->relPhases[k]) * scalePd);
        else if (fj->mvBinChannelSync[k] == ci - cj)
          pj[k] = wrapPhase(pi[k] + (fj->relPhases[k] - fi->relPhases[k]) * scalePd);
      }
    }
    // By now channel i has met the later channels of the list, and its pairs with earlier ones
    // were done in former rounds.
    decodeIntraPSAfterInterPS(*fi);
  }
  // Every module's newest frame into a grain.
  for (Module_Synthese *m : mods) {
    if (m->mFrames.empty())
      continue;
    SynthFrame *f = m->mFrames.back();
    if ((f->mCode & eMULTI_REP) != eAMPPHAS_REP)
      continue;
    f->mapAndPolToCarPac(*f, m->mPhases, m->mWork);
    if (!m->mFirstFrame)
      m->postProcessVUFShape(f->phaseAdvance);
    if (f->use && !f->mZero) {
      // The transform runs in place; the packed spectrum takes two floats more than the signal,
      // hence the length minus 2.
      libfft::realfft(f->mBD.data, f->mBD.data, f->mBD.length - 2, -1);
      const std::vector<SWindow> &w = mGlobals->mWindows[0];
      if (f->windowIndex >= 0 && f->windowIndex < static_cast<int>(w.size()) &&
          w[f->windowIndex].size() <= f->mBD.length)
        w[f->windowIndex].apply(f->mBD.data);
    }
    // With the new code a later call passes over this frame instead of transforming it a second
    // time.
    if (f->use)
      f->mCode = (f->mCode & ~eMULTI_REP) | eSIGNAL_REP;
  }
}

const char *version_synthese_icps()
{
  return "synthese-icps 1.0";
}
