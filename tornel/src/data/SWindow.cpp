/*
 * Builds windows by type and length and derives the factors used to normalise by them. The type is
 * chosen first, by name; init with a length then has libfft fill the window and two companion
 * arrays of the same length, and computes the reciprocal sum and reciprocal energy behind normfact
 * and normfactEnergy. Failures in that second stage are thrown as InternalError, while a null or
 * unknown name goes to MessageDie.
 */
#include "tornel/data/SWindow.h"

#include <cmath>
#include <cstring>
#include <string>

#include "libfft/libfft.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

namespace {

// Indexed by window type together with kSdifIds, so both tables must keep the same order and
// length. Slot 4 is unassigned: null here and -1 there, and getWindowType cannot return it.
const char *const kNames[8] = {"rectangular", "triangular", "hanning",  "hamming",
                               nullptr,       "kaiser",     "blackman", "exactblackman"};
const int kSdifIds[8] = {0, 100, 200, 300, -1, 600, 400, 401};

// Four lanes, combined pairwise: (l0 + l2) + (l1 + l3).
template <class F> float laneSum(const float *w, int n, F term)
{
  // With n = 5, lane 0 collects terms 0 and 4 and the other lanes one term each. Float addition
  // rounds, so another summing order could change the last bits of the factors.
  float l[4] = {0, 0, 0, 0};
  for (int i = 0; i < n; ++i)
    l[i & 3] += term(w[i]);
  return (l[0] + l[2]) + (l[1] + l[3]);
}

} // namespace

SWindow::SWindow(const allocator_type &alloc)
    : mName(kNames[2]),
      mWin(alloc),
      mDWin(alloc),
      mTWin(alloc)
{}

SWindow::SWindow(const SWindow &o)
    : mCenter(o.mCenter),
      mName(o.mName),
      mWin(o.mWin),
      mDWin(o.mDWin),
      mTWin(o.mTWin),
      mInvSum(o.mInvSum),
      mInvEnergy(o.mInvEnergy),
      mType(o.mType),
      mParam(o.mParam)
{}

// Sets the type only; the arrays keep their previous contents until init with a length runs.
void SWindow::init(const char *name)
{
  if (!name)
    MessageDie("\n*** ERROR: %s\n", LookupMessage("window:string_zero"));
  const int type = getWindowType(name);
  // The table lookup below needs a type of 0 or more, so it depends on MessageDie not returning.
  if (type < 0) {
    std::string text;
    CreateMessageString(text, LookupMessage("window:unknown"), name);
    MessageDie("\n*** ERROR: %s\n", text.c_str());
  }
  mParam = 0.0f;
  mType = type;
  mName = kNames[type];
}

void SWindow::init(int n, float param)
{
  mParam = param;
  if (n <= 0) {
    // The generator knows no empty window.
    mWin.resize(0);
    mDWin.resize(0);
    mTWin.resize(0);
    throw trn_2_103_6::InternalError("SWindow::init::", "sum of window is zero\n", -1);
  }
  mWin.resize(n);
  mDWin.resize(n);
  mTWin.resize(n);
  // The data pointers are read after the resizes, since a resize may move the storage.
  libfft::window(static_cast<lf_WindowType>(mType), n, mWin.data, param, mTWin.data, mDWin.data,
                 nullptr, nullptr);
  // The centre falls on a sample for odd lengths and between two for even ones: n = 5 gives 2, n =
  // 8 gives 3.5.
  mCenter = (n - 1) * 0.5;
  // A sum that is not finite (a NaN sample, or samples beyond the float
  // range) would give normalisation factors that spoil every frame.
  const float s = laneSum(mWin.data, n, [](float v) { return v; });
  if (s == 0.0f)
    throw trn_2_103_6::InternalError("SWindow::init::", "sum of window is zero\n", -1);
  if (!std::isfinite(s))
    throw trn_2_103_6::InternalError("SWindow::init::", "sum of window is not finite\n", -1);
  mInvSum = 1.0f / s;
  const float e = laneSum(mWin.data, n, [](float v) { return v * v; });
  if (e == 0.0f)
    throw trn_2_103_6::InternalError("SWindow::init::", "sum of squared window is zero\n", -1);
  if (!std::isfinite(e))
    throw trn_2_103_6::InternalError("SWindow::init::", "sum of squared window is not finite\n",
                                     -1);
  // Stored last, once the checks above have passed, which is why normfact and normfactEnergy both
  // test this member.
  mInvEnergy = 1.0f / e;
}

void SWindow::init(const char *name, int n, float param)
{
  // The name must come first: the generator reads mType, and init(name) resets mParam to 0, which
  // the second call replaces with param.
  init(name);
  init(n, param);
}

void SWindow::apply(float *x) const
{
  const float *w = mWin.data;
  for (int i = 0; i < mWin.length; ++i)
    x[i] *= w[i];
}

void SWindow::sqr(float *y) const
{
  const float *w = mWin.data;
  for (int i = 0; i < mWin.length; ++i)
    y[i] = w[i] * w[i];
}

void SWindow::applyAndSquare(float *x, float *y) const
{
  const float *w = mWin.data;
  for (int i = 0; i < mWin.length; ++i) {
    x[i] *= w[i];
    y[i] = w[i] * w[i];
  }
}

float SWindow::normfact() const
{
  // The negated comparison refuses NaN along with zero and negative values.
  if (!(mInvEnergy > 0))
    throw trn_2_103_6::InternalError(
        "SWindow::normfact::", "window normalization factor is not initialized\n", -1);
  return 2.0f * mInvSum;
}

float SWindow::normfactEnergy() const
{
  if (!(mInvEnergy > 0))
    throw trn_2_103_6::InternalError(
        "SWindow::normfactEnergy::", "window normalization factor is not initialized\n", -1);
  // For four samples of 1 the energy is 4 and this gives 1, while normfact gives 2 / 4 = 0.5.
  return 4.0f * mInvEnergy;
}

int SWindow::getSDIFWindowTypeID(float &param) const
{
  // param stays at -1 except for type 5, kaiser, the one type reported with its parameter.
  param = -1.0f;
  if (mType < 0 || mType > 7)
    return -1;
  if (mType == 5)
    param = mParam;
  return kSdifIds[mType];
}

const char *SWindow::getWindowName(int type)
{
  if (type < 0 || type > 7)
    return nullptr;
  return kNames[type];
}

int SWindow::getWindowType(const char *name)
{
  if (!name)
    return -1;
  // Compares addresses, a quick match for pointers taken from kNames, such as getWindowName
  // results. Other strings are compared by text below, case sensitively, where aliases like rect
  // are also known.
  for (int t = 0; t < 8; ++t)
    if (kNames[t] && name == kNames[t])
      return t;
  static const struct {
    const char *name;
    int type;
  } kinds[] = {{"hanning", 2},       {"hamming", 3},     {"blackman", 6}, {"rectangle", 0},
               {"rect", 0},          {"rectangular", 0}, {"triangle", 1}, {"triangular", 1},
               {"exactblackman", 7}, {"kaiser", 5}};
  for (const auto &k : kinds)
    if (std::strcmp(name, k.name) == 0)
      return k.type;
  return -1;
}

const char *window_version()
{
  return "trn_window 2.103.6";
}
