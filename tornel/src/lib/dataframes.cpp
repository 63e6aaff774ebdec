// Data frames for library users. The transposition profile of a frame is
// its transposition factors at its factor positions (the header's original
// times).
#include "tornel/lib/trn_dataframe.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>

#include "tornel/data/DataFrameAna.h"
#include "tornel/kernel/trn.h"
#include "tornel/lib/trnlib.h"
#include "tornel/util/langmessages.h"
#include "trnlib_internal.h"

namespace trn_internal {

namespace {
// Process-wide latches: exchange returns the old value, so each kind of warning prints once per
// process, even when several threads reach it together.
std::atomic<bool> profileWarned{false};
std::atomic<bool> rampWarned{false};
} // namespace

// Averages the reciprocal of the factors over the positions, weighting each segment by its length.
// A segment uses the reciprocal of the mean of its two end factors: t = {1, 3} at x = {0, 1} gives
// 2 / (1 + 3) = 0.5. The arrays must both hold n values; ramp only selects which warning latch is
// used.
double meanDilation(const double *t, const double *x, int n, bool ramp)
{
  if (n <= 0)
    return 0;
  if (n == 1)
    return t[0];
  bool equal = true;
  double sum = 0;
  for (int i = 1; i < n; ++i) {
    equal = equal && t[i] == t[0];
    double w = 2.0 / (t[i - 1] + t[i]);
    if (w < DBL_MIN) {
      w = t[i];
      std::atomic<bool> &flag = ramp ? rampWarned : profileWarned;
      if (!flag.exchange(true))
        ComplexWarning("extreme transposition settings deteced, output may be noisy\n");
    }
    sum += (x[i] - x[i - 1]) * w;
  }
  // Equal factors have an exact answer that needs no span, so this test has to come before the
  // division below.
  if (equal)
    return 1.0 / t[0];
  // Positions that practically coincide give the neutral dilation 1 instead of a division by zero.
  const double span = x[n - 1] - x[0];
  return std::fabs(span) > 2.220446049250313e-16 ? sum / span : 1.0;
}

} // namespace trn_internal

namespace trn_2_103_6 {

using namespace trn_internal;

namespace {

const FrameHeader &head(const DataFrame *f)
{
  return f->fhead;
}

// The frame's factors and their positions (at most the shorter of both).
int profile(const DataFrame *f, std::vector<double> &t, std::vector<double> &x)
{
  const FrameHeader &h = head(f);
  const int n = std::min(h.mvTransposition.size(), h.origTimes.size());
  // Copies, not views: setPitchTransposition overwrites the header's factors while it still works
  // from these.
  t.assign(h.mvTransposition.data, h.mvTransposition.data + n);
  x.assign(h.origTimes.data, h.origTimes.data + n);
  return n;
}

[[noreturn]] void fail(const char *where, const char *what)
{
  throw TRNError(where, what, ExcGeneral, -1);
}

// Counts in multichannel frames, while the engine counts single ones. With 2 channels, n = 3 and 5
// frames waiting, want is min(6, 4) = 4 and the result is 2. When post-processors exist, a
// negative position means that analysis is absent; without them the main engine serves only if it
// has the requested kind.
int framesFrom(TRN_handleS *h, int pos, int kind, DataFrame **frames, int n)
{
  P_handle *src = nullptr;
  if (!h->postProcessors.empty())
    src = pos >= 0 ? h->postProcessors[std::size_t(pos)].engine : nullptr;
  else if (h->kind == kind)
    src = h->engine;
  if (!src || n <= 0)
    return 0;
  const int c = src->mNumChannels > 0 ? src->mNumChannels : 1;
  const long long q = outputLevel(src);
  // The product is taken in 64 bits so a large n cannot overflow, and the remainder is cut so that
  // no channel set is split between calls.
  const long long want = std::min<long long>(static_cast<long long>(n) * c, q - q % c);
  const int got = getOutput(src, frames, int(want));
  return got / c;
}

} // namespace

// The caller owns the frame and gives it back through destroyDataFrame. The argument is ignored.
DataFrame *createDataFrame(void *)
{
  return new DataFrameAna();
}

void allocateFrameContent(DataFrame *f, int size)
{
  f->mCode = 0;
  f->resize(size, true);
  if (f->isAnalysisFrame())
    static_cast<DataFrameAna *>(f)->resizeAna(size);
}

void destroyDataFrame(DataFrame *f)
{
  delete f;
}

DataFrame *copyDataFrame(const DataFrame *src, DataFrame *dst)
{
  dst->assignTo(*src, true);
  return dst;
}

double getInTime(const DataFrame *f)
{
  return head(f).mInTime;
}

// A missing extended header reads as 0 here, while getVUFreq, getRd and getGCI report it through
// throwError.
int getWindowSize(const DataFrame *f)
{
  return head(f).mHasExt ? head(f).mWinSize : 0;
}

double getFrameStep(const DataFrame *f)
{
  return head(f).mFrameStep;
}

double getInFrameStep(const DataFrame *f)
{
  return head(f).mInFrameStep;
}

bool isZeroFrame(const DataFrame *f)
{
  return f->mZero;
}

bool isTransientFrame(const DataFrame *f)
{
  return !f->mvTransientBins.empty();
}

// The mZero mark is a shortcut: a marked frame returns at once, so whoever writes values into a
// frame must also clear the mark, or a later call leaves those values in place.
void setToZero(DataFrame *f)
{
  if (f->mZero)
    return;
  std::fill(f->mBD.data, f->mBD.data + f->mBD.size(), 0.0f);
  if (f->isAnalysisFrame()) {
    auto *a = static_cast<DataFrameAna *>(f);
    a->mOriCplxRefPos = -1;
    for (auto *v : {&a->mvOriCplx, &a->mvOriCplx_Sin, &a->mvCplxAux})
      std::fill(v->data, v->data + v->size(), dorix::cplx<float>(0, 0));
    // The amplitude envelope's neutral value.
    trn_2_103_6::EnvComponent<float, false> &env = a->mvEnv;
    // Neutral means a gain of one: 1 in a linear envelope, 0 in a logarithmic one, since log 1 =
    // 0. A nonzero mCont also selects 0.
    const float neutral = env.mIsLog || env.mCont != 0 ? 0.0f : 1.0f;
    std::fill(env.data, env.data + env.size(), neutral);
  }
  f->mZero = true;
}

double getVUFreq(const DataFrame *f)
{
  if (!head(f).mHasExt)
    head(f).throwError("getVUFreq:: DataFrame does not contain a vuf analysis\n",
                       "cannot retrieve extended header info\n");
  return head(f).mVUF;
}

double getRd(const DataFrame *f)
{
  if (!head(f).mHasExt)
    head(f).throwError("getRd:: DataFrame does not contain a Rd analysis\n",
                       "cannot retrieve extended header info\n");
  return head(f).mRd;
}

double getGCI(const DataFrame *f)
{
  if (!head(f).mHasExt)
    head(f).throwError("getGCI:: DataFrame does not contain a GCI analysis\n",
                       "cannot retrieve extended header info\n");
  return head(f).mGCI;
}

// Returns the last factor in cents and stores the first through start, if given. A factor of 2
// gives 1200, 0.5 gives -1200. With no factors the result is 0 and start is not written.
double getPitchTransposition(const DataFrame *f, double *start)
{
  const auto &t = head(f).mvTransposition;
  if (t.size() == 0)
    return 0;
  if (start)
    *start = 1200.0 * std::log2(t[0]);
  return 1200.0 * std::log2(t[t.size() - 1]);
}

double getEnvTransposition(const DataFrame *f)
{
  std::vector<double> t, x;
  const int n = profile(f, t, x);
  return -1200.0 * std::log2(meanDilation(t.data(), x.data(), n, false) * head(f).mEnvTransFactor);
}

double getEnvTransposition(const DataFrame *f, double *start)
{
  if (start)
    fail("getEnvTransposition", "startval argument no longer supported");
  return getEnvTransposition(f);
}

// Replaces the profile by a ramp and rescales mEnvTransFactor to hold the envelope in place. Going
// from constant factor 1 to 1200 cents, A = 1 and u = 0.5, so the envelope factor doubles and the
// product getEnvTransposition reads stays 0.5 * 2 = 1.
void setPitchTransposition(TRN_handleS *h, DataFrame *f, double startCents, double endCents)
{
  if (!h)
    fail("trn::setPitchTransposition::", "called with uninitialized trn handle");
  std::vector<double> t, x;
  const int n = profile(f, t, x);
  if (n == 0)
    return; // no factors: nothing to keep or to change
  const double A = meanDilation(t.data(), x.data(), n, false);
  const double f0 = std::exp2(startCents / 1200.0), f1 = std::exp2(endCents / 1200.0);
  const double ends[2] = {f0, f1}, pos[2] = {x[0], x[std::size_t(n - 1)]};
  const double u = f0 == f1 ? 1.0 / f0 : meanDilation(ends, pos, 2, true);
  FrameHeader &hd = f->fhead;
  hd.mEnvTransFactor *= A / u;
  const double span = pos[1] - pos[0];
  for (int i = 0; i < n; ++i) {
    // The ramp is linear in the factor, not in cents: from 1 to 2 over positions 0, 1, 4 it gives
    // 1, 1.25, 2. A zero span sets each factor to the start value.
    const double r = span != 0 ? (x[std::size_t(i)] - pos[0]) / span : 0.0;
    hd.mvTransposition[i] = f0 + (f1 - f0) * r;
  }
  const int mode = globalsOf(h->engine)->mAnalysisParams[0].mTransLimit;
  const double kOne = 1.0000001192092896;
  double B = 1.0;
  // Mode 1 counts only dilations above one, mode 0 the full ratio. With A = 0.5 and u = 2, mode 1
  // gives 0.5 and mode 0 gives 0.25.
  if (mode == 1)
    B = (u >= kOne ? 1.0 / u : 1.0) * (A >= kOne ? A : 1.0);
  else if (mode == 0)
    B = A / u;
  if (mode != 2)
    for (int i = 0; i < hd.mvDilation.size(); ++i)
      hd.mvDilation[i] *= B;
}

int getUserDataCapacity()
{
  return 5;
}

// Replaces the whole set, and a count of 0 empties it. The limit agrees with getUserDataCapacity,
// so both must change together; it is tested before the old values are dropped.
void setUserData(TRN_handleS *h, const double *values, int count)
{
  if (!h)
    fail("trn::setUserData::", "called with uninitialized trn handle");
  if (count < 0 || count >= 6)
    fail("trn::setUserData::", "size exceeds internal UserData capacity");
  auto &u = globalsOf(h->engine)->mUserData;
  u.resize(0);
  for (int i = 0; i < count; ++i)
    u.push_back(values[i]);
}

int getUserData(const DataFrame *f, double *out, int size)
{
  if (!f)
    fail("trn::getUserData::", "called with uninitialized frame handle");
  if (!head(f).mHasExt)
    fail("trn::getUserData::", "called with incompatible frame type");
  const auto &u = head(f).mvUserData;
  // A negative size is treated as 0, and a large one is cut to what the frame holds.
  const int n = std::max(0, std::min(size, u.size()));
  for (int i = 0; i < n; ++i)
    out[i] = u[i];
  return n;
}

int getSpectralOutput(TRN_handleS *h, DataFrame **frames, int n)
{
  return framesFrom(h, h->spectrumPos, KIND_SPECTRUM, frames, n);
}

int getEnvelopeOutput(TRN_handleS *h, DataFrame **frames, int n)
{
  return framesFrom(h, h->envelopePos, KIND_ENVELOPE, frames, n);
}

} // namespace trn_2_103_6
