// BreakPointDesc: the seven parameter functions, their defaults and extremes.
#include <memory>

#include "tornel/data/brkpoint.h"

// The array stays in a unique_ptr while nodes are reserved, so it is freed if a reservation
// throws. After release the object owns it and the destructor deletes it.
BreakPointDesc::BreakPointDesc(const BPF::allocator_type &alloc) : mTmpBPF(alloc), mTmpBPF2(alloc)
{
  std::unique_ptr<BPF[]> fs(new BPF[kTypes]);
  for (int i = 0; i < kTypes; ++i)
    fs[i].reserveNodes(20);
  mBPFs = fs.release();
  initBPdefaults();
}

BreakPointDesc::~BreakPointDesc()
{
  delete[] mBPFs;
}

// A single point makes the function constant, since valueAt returns that point's value on either
// side of it.
void BreakPointDesc::initBP(BPTypeE type, double value)
{
  mBPFs[type].clear();
  mBPFs[type].push_back(0.0, value);
}

void BreakPointDesc::initBPdefaults()
{
  // Indexed by the numeric value of BPTypeE, so the order here must match the enumeration.
  const double defaults[kTypes] = {0.0, 0.0, 0.0, 1.0, -1.0, -1.0, 512.0};
  for (int i = 0; i < kTypes; ++i)
    initBP(static_cast<BPTypeE>(i), defaults[i]);
}

namespace {

// The value at t by the rules of the range ends: lo the last point earlier
// than t (else the first), hi the first point at or after t (else lo).
double valueAt(const BPF &f, double t, bool atEndTakeLo)
{
  // f must hold at least one point, because hi is dereferenced below; extreme checks this first.
  BPF::const_iterator lo = f.begin(), hi = f.end();
  for (auto it = f.begin(); it != f.end(); ++it) {
    if (it->x < t) {
      lo = it;
    } else {
      hi = it;
      break;
    }
  }
  if (hi == f.end())
    hi = lo;
  if (t > hi->x)
    return hi->y;
  if (lo->x > t)
    return lo->y;
  if (lo->x == t && hi->x == t)
    return atEndTakeLo ? lo->y : hi->y;
  if (hi->x == lo->x)
    return hi->y;
  // Linear interpolation: between (0, 1) and (10, 3), t = 5 gives (5 * 1 + 5 * 3) / 10 = 2.
  return ((hi->x - t) * lo->y + (t - lo->x) * hi->y) / (hi->x - lo->x);
}

} // namespace

double BreakPointDesc::valueAtBegin(const BPF &f) const
{
  return valueAt(f, mRangeBegin, false);
}

double BreakPointDesc::valueAtEnd(const BPF &f) const
{
  return valueAt(f, mRangeEnd, true);
}

// The function is linear between points, so its extremes lie at a point inside the range or at a
// range end. For (0, 1) and (10, 3) over 2 to 5 the ends give 1.4 and 2, so the maximum is 2, not
// 3.
double BreakPointDesc::extreme(BPTypeE type, bool max) const
{
  const BPF &f = mBPFs[type];
  if (f.empty())
    throw trn_2_103_6::InternalError(max ? "readBPmaxval(BPTypeE type)"
                                         : "readBPminval(BPTypeE type)",
                                     "called for empty BPF type", -1);
  auto pick = [max](double a, double b) { return max ? std::max(a, b) : std::min(a, b); };
  double best = valueAtBegin(f);
  for (const BPF::Point_t &p : f)
    if (p.x >= mRangeBegin && p.x < mRangeEnd)
      best = pick(best, p.y);
  return pick(best, valueAtEnd(f));
}

double BreakPointDesc::readBPmaxval(BPTypeE type) const
{
  return extreme(type, true);
}

double BreakPointDesc::readBPminval(BPTypeE type) const
{
  return extreme(type, false);
}

// Both passes run whatever the direction flag.
double BreakPointDesc::readBPMinSegLen(BPTypeE type, double t, double divisor, bool) const
{
  const BPF &f = mBPFs[type];
  double v = f(t, true);
  double span = v;
  BPF::const_iterator q = f.mEvalPos;
  // The window reaches span / divisor past t and widens as larger values turn up. With t = 1, span
  // 0.2 and divisor 2 it ends at 1.1; a value of 0.6 found at 1.05 extends it to 1.3.
  for (; q != f.end() && q->x <= t + span / divisor; ++q) {
    v = std::min(v, q->y);
    span = std::max(span, q->y);
  }
  if (q == f.end())
    q = std::prev(f.end());
  // Walks back from the point that stopped the forward pass, so that point counts towards the
  // minimum too.
  for (;;) {
    if (q->x < t - span / divisor)
      break;
    v = std::min(v, q->y);
    span = std::max(span, q->y);
    if (q == f.begin())
      break;
    --q;
  }
  return v;
}
