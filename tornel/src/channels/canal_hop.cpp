// Module_Canal: the hop between two frames, cut into sub-segments so that the
// synthesis keeps its oversampling under the time-varying dilation and
// transposition, and ending before the next break point when asked.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "tornel/channels/canal.h"
#include "tornel/channels/modulation.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/langmessages.h"

namespace trn_internal {
// Shared by all channels and threads; the atomic exchange in getMeanDilate lets exactly one caller
// print the warning.
std::atomic<bool> warnGiven{false};
}

namespace {

constexpr double kEps52 = 2.220446049250313e-16; // 2^-52
// These lie 2^-52 on either side of 1 and nudge a position that rounding has left just past its
// time limit.
constexpr double kBelowOne = 0.9999999999999998;
constexpr double kAboveOne = 1.0000000000000002;
// 1 - 2^-23, so that a mean of 1 blurred by rounding still compares as greater.
constexpr double kFloatBelowOne = 0.9999998807907104;
// The length iteration of a sub-segment settles within a few rounds; this
// only bounds pathological settings.
constexpr int kMaxLengthRounds = 1000;

// The prepared length nearest to n, the earlier on a tie.
int nearestLength(const dorix::DoriXVector<int> &lengths, double n)
{
  if (lengths.size() == 0)
    dorix::DoriXError("min/max_elem called for empty expression \n");
  int best = 0;
  for (int k = 1; k < lengths.size(); ++k)
    if (std::fabs(lengths[k] - n) < std::fabs(lengths[best] - n))
      best = k;
  return lengths[best];
}

// Mean of D over the positions, linear between them.
double meanOver(const dorix::DoriXVector<double> &D, const dorix::DoriXVector<double> &pos)
{
  const int n = pos.size();
  if (n == 1)
    return D[0];
  const double span = pos[n - 1] - pos[0];
  double sum = 0;
  // Trapezoid rule: values 1, 2, 2 at positions 0, 10, 40 give (10 * 3 + 30 * 4) / 80 = 1.875.
  // Without a usable span the intervals count equally.
  if (span > kEps52) {
    for (int k = 0; k + 1 < n; ++k)
      sum += (pos[k + 1] - pos[k]) * (D[k] + D[k + 1]);
    return sum / (2 * span);
  }
  for (int k = 0; k + 1 < n; ++k)
    sum += D[k] + D[k + 1];
  return sum / (2.0 * (n - 1));
}

void cutToFirst(dorix::DoriXVector<double> &v)
{
  v.resize(1);
}

} // namespace

// Mean of the inverse ratio over the positions, each interval using the inverse of its end values'
// mean: ratios 1 and 2 contribute 2 / 3. T must not be empty; equal values, or a single one,
// return 1 / T[0] without looking at the positions.
double getMeanDilate(const dorix::DoriXVector<double> &T, const dorix::DoriXVector<double> &pos)
{
  const int n = T.size();
  bool allEqual = true;
  for (int k = 1; k < n && allEqual; ++k)
    allEqual = T[k] == T[0];
  if (allEqual)
    return 1.0 / T[0];
  const int m = std::min(n, pos.size());
  const double span = pos[m - 1] - pos[0];
  if (!(span > kEps52))
    return 1.0;
  double sum = 0;
  for (int k = 0; k + 1 < m; ++k) {
    double term = 2.0 / (T[k] + T[k + 1]);
    if (term < DBL_MIN) {
      term = T[k + 1];
      if (!trn_internal::warnGiven.exchange(true))
        ComplexWarning("extreme transposition settings deteced, output may be noisy\n");
    }
    sum += (pos[k + 1] - pos[k]) * term;
  }
  return sum / span;
}

double Module_Canal::getNextBPFTime(double t, bool forward, bool consume)
{
  BreakPointDesc &bp = mGlobals->mBreakPoints;
  const struct {
    BPTypeE type;
    int slot;
  } functions[] = {{BP_DILATE, mCursorDilate},
                   {BP_TRANS, mCursorTrans},
                   {BP_TRANS_KE, mCursorTransKe},
                   {BP_TRANS_NC, mCursorTransNc}};
  double next = kTrnUnknown;
  for (const auto &f : functions) {
    BPF &fn = bp[f.type];
    BPF::const_iterator &c = fn.mCursors[static_cast<std::size_t>(f.slot)];
    const BPF::const_iterator first = fn.begin(), end = fn.end();
    if (first == end) {
      c = end;
      continue;
    }
    // An exhausted or parked cursor starts again from the first point.
    if (c == end)
      c = first;
    if (forward) {
      // Time may have gone back since the last call, so the cursor first retreats and then
      // advances to the first point strictly after t. With points at 0, 1 and 2, t = 1 gives 2.
      while (c != first && c->x > t)
        --c;
      while (c != end && c->x <= t)
        ++c;
      if (c != end)
        next = std::min(next, c->x);
    } else {
      while (c != end && c->x < t)
        ++c;
      while (c != first && (c == end || c->x >= t))
        --c;
      if (c->x < t)
        next = std::min(next, c->x);
    }
  }
  // Cursors on points before t are parked at the end ahead of removeUpTo, so that none is left
  // pointing at an element that goes away.
  if (consume) {
    for (const auto &f : functions) {
      BPF &fn = bp[f.type];
      BPF::const_iterator &c = fn.mCursors[static_cast<std::size_t>(f.slot)];
      if (c != fn.end() && c->x < t)
        c = fn.end();
      if (!fn.empty())
        fn.removeUpTo(t);
    }
  }
  return next;
}

// Builds the hop from time t towards nextT, forward for dir 1 and backward for -1. The start
// values are stored first, then sub-segments are appended, and the means are taken over the
// result. Positions are in samples, times in seconds.
void Module_Canal::adapt_segdisplacement(AdaptSegDispOutput &out, int maxLen, Module_Canal *other,
                                         double t, int dir, double nextT)
{
  const Globals &g = *mGlobals;
  const BreakPointDesc &bp = g.mBreakPoints;
  const double os = g.mOSControl.analysis();
  const double s = bp.readBPMinSegLen(mWinSizeType, t, os, dir == 1);
  double e = std::round(s * mSampleRate);
  // Two coupled channels must share a hop, so the smaller of the two window lengths decides.
  if (other) {
    const double so = bp.readBPMinSegLen(other->mWinSizeType, t, os, dir == 1);
    const int entry =
        nearestLength(g.mWindowLengths[other->track()], std::round(so * other->mSampleRate));
    e = std::min(e, static_cast<double>(entry));
  }
  const int H = nearestLength(g.mWindowLengths[track()], e);
  const int bound = maxLen > 0 && maxLen < H ? maxLen : H;

  // At a jump the start takes the value on the side the hop moves into, and the end of a
  // sub-segment takes the side it comes from. A jump on a border therefore never leaks into the
  // neighbouring hop.
  const bool left = dir == -1;
  mvPosDilation.resize(1);
  mvPosDilation[0] = dilation(t, left);
  out.mvTrans.resize(1);
  out.mvTrans[0] = ratio(BP_TRANS, t, left);
  out.mvPos.resize(1);
  out.mvPos[0] = t * mSampleRate;
  mvPosTransNc.resize(1);
  mvPosTransNc[0] = ratio(BP_TRANS_NC, t, left);
  out.mvTransKe.resize(1);
  out.mvTransKe[0] = ratio(BP_TRANS_KE, t, left);

  double m = 1;
  if (mModulation) {
    mModulation->renew();
    m = std::max(std::pow(2.0, mModulation->mPitch.mAmp / 1200.0), mModulation->mPitch.mFactor);
  }
  // Mode 0 counts the transposition from the outset, mode 1 may add it in a second pass, and any
  // other value leaves it out of the lengths.
  const int mode = g.mAnalysisParams[0].mTransLimit;
  bool withTrans = mode == 0;
  const double limit = kBelowOne * nextT;

  auto subSegments = [&] {
    for (int k = 1; k <= mNumSubSegs; ++k) {
      const double last = out.mvPos[out.mvPos.size() - 1] / mSampleRate;
      const bool room = dir == 1 ? !(last > limit) : !(last < limit);
      // Stops once nextT is reached, but the last round still runs if nothing was appended. At
      // least two positions result, so the segment count n - 1 below is never zero.
      if (room || (k == mNumSubSegs && out.mvPos.size() == 1)) {
        add_subsegdisplacement(out, bound, mNumSubSegs, dir, nextT, withTrans, m);
        const double q = std::min(nextT, out.mvPos[out.mvPos.size() - 1] / mSampleRate);
        // add_subsegdisplacement appends the position, the transposition and the dilation; these
        // two appends keep all five vectors the same length.
        out.mvTransKe.push_back(ratio(BP_TRANS_KE, q, dir == 1));
        mvPosTransNc.push_back(ratio(BP_TRANS_NC, q, dir == 1));
      }
    }
  };
  subSegments();
  // The first pass is thrown away except for its start values. A mean of 1, meaning no
  // transposition, also passes this test.
  if (!withTrans && mode == 1 && getMeanDilate(out.mvTrans, out.mvPos) > kFloatBelowOne) {
    // The transposition lowers the pitch: again with it included.
    for (dorix::DoriXVector<double> *v :
         {&out.mvPos, &out.mvTrans, &out.mvTransKe, &mvPosDilation, &mvPosTransNc})
      cutToFirst(*v);
    withTrans = true;
    subSegments();
  }
  const int n = out.mvPos.size();
  out.mvSegDilation.resize(n - 1);

  if (mModulation) {
    const double D = meanOver(mvPosDilation, out.mvPos);
    mModulation->adjustTransp(out.mvPos, mSampleRate, D, out.mvTrans, out.mvTransKe);
  }
  for (int k = 0; k + 1 < n; ++k) {
    const double d = (mvPosDilation[k] + mvPosDilation[k + 1]) / 2;
    // Dividing by the inverse of the mean ratio multiplies by it: d = 1.5 with ratios 1 and 2
    // gives 2.25.
    out.mvSegDilation[k] = withTrans ? d / (2.0 / (out.mvTrans[k] + out.mvTrans[k + 1])) : d;
  }
  // Has to come after the segment dilations, which must not contain this factor; it enters the
  // mean factor separately at the end.
  for (int k = 0; k < n; ++k)
    out.mvTrans[k] *= mvPosTransNc[k];

  const double span = out.mvPos[n - 1] - out.mvPos[0];
  out.mDisplacement = span;
  double W = 0;
  if (n > 1) {
    double sum = 0;
    // A backward hop has a negative span and takes the plain mean.
    if (span >= kEps52) {
      for (int k = 0; k + 1 < n; ++k)
        sum += (out.mvPos[k + 1] - out.mvPos[k]) * out.mvSegDilation[k];
      W = sum / span;
    } else {
      for (int k = 0; k + 1 < n; ++k)
        sum += out.mvSegDilation[k];
      W = sum / (n - 1);
    }
  }
  out.mMeanFactor = W * getMeanDilate(mvPosTransNc, out.mvPos);
}

// Finds a length r that agrees with the length L allowed by the dilation and transposition at its
// own far end. Since those values depend on r, it iterates, then appends the end point.
void Module_Canal::add_subsegdisplacement(AdaptSegDispOutput &out, int maxLen, int count, int dir,
                                          double nextT, bool withTrans, double m)
{
  const Globals &g = *mGlobals;
  const double sign = dir == 1 ? 1.0 : -1.0;
  const double sr = mSampleRate;
  const double P = out.mvPos[out.mvPos.size() - 1];
  const double t0 = P / sr;
  const double D0 = mvPosDilation[mvPosDilation.size() - 1];
  const double gT = out.mvTrans[out.mvTrans.size() - 1] * m;
  double l = sign * (nextT * sr - out.mvPos[0]);
  const double synOS = g.mOSControl.synthesis();
  const double anaOS = g.mOSControl.analysis();
  const double anaStandard = g.mOSControl.mAnaStandard;
  // First guess from the start values alone: maxLen 1024, both oversamplings 4, dilation 1 and two
  // sub-segments give 1024 / (4 * 2) = 128.
  double r = std::min(l, maxLen / (std::max((withTrans ? gT : 1.0) * D0 * synOS, anaOS) * count));

  const bool left = dir != -1;
  double u = 0, T = 1;
  bool doubled = false;
  for (int round = 0; round < kMaxLengthRounds; ++round) {
    const double w = dir == 1 ? std::min(nextT, t0 + r / sr) : std::max(nextT, t0 - r / sr);
    u = dilation(w, left);
    T = ratio(BP_TRANS, w, left);
    double A = (D0 + u) / 2;
    doubled = false;
    if (withTrans) {
      const double B = 2.0 / (T * m + gT);
      if (B < 0) {
        doubled = true;
        A /= 1.0 / gT;
      } else {
        A /= B;
      }
    }
    const double L = maxLen / (std::max(A * synOS, anaOS) * count);
    const double tol = std::min(L / (3 * anaStandard), 1.0);
    // Moves roughly halfway and slightly beyond: r = 100 and L = 121 give 233.1 / 2.1 = 111.
    if (l > r && L - r > tol) {
      r = std::min((r + 1.1 * L) / 2.1, l);
    } else if (r - L > tol) {
      // Shrinking also lowers the ceiling, here to 90 for r = 100 and L = 60, so later rounds
      // cannot swing back up to the rejected length.
      l = std::min(l, (3 * r + L) / 4);
      r = std::max(0.0, std::min((r + 1.1 * L) / 2.1, l));
    } else {
      break;
    }
  }

  double q = P + sign * r;
  if (dir == 1) {
    if (q / sr > nextT) {
      q = std::min(q, nextT * sr);
      // Converting nextT to samples and back can still land above it. The factor has to lower the
      // value, hence one above 1 when nextT is negative.
      if (q / sr > nextT)
        q *= nextT > 0 ? kBelowOne : kAboveOne;
    }
  } else if (q / sr < nextT) {
    q = std::max(q, nextT * sr);
    if (q / sr < nextT)
      q *= nextT > 0 ? kAboveOne : kBelowOne;
  }
  if (doubled) {
    out.mvPos.push_back(q);
    out.mvTrans.push_back(out.mvTrans[out.mvTrans.size() - 1]);
    out.mvTransKe.push_back(out.mvTransKe[out.mvTransKe.size() - 1]);
    mvPosTransNc.push_back(mvPosTransNc[mvPosTransNc.size() - 1]);
    mvPosDilation.push_back(u);
  }
  out.mvPos.push_back(q);
  out.mvTrans.push_back(T);
  mvPosDilation.push_back(u);
}
