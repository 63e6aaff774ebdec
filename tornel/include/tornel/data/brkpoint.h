// Break-point functions: (time, value) points evaluated by linear
// interpolation, the first value held before the first point and the last
// after the last; two points at one time form a jump. BPF on a recycling
// list of points, MBPF as keyed rows of vectors, and BreakPointDesc, the
// engine's seven time-varying parameters.
#ifndef TORNEL_DATA_BRKPOINT_H
#define TORNEL_DATA_BRKPOINT_H

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "dorix/dorix_containers.h"
#include "tornel/kernel/TRNQueue.h"
#include "tornel/util/TRNError.h"

class BPF {
public:
  struct Point_t {
    double x; // seconds
    double y;
  };
  using PointQueue = trn_2_103_6::TRNQueue<Point_t, trn_2_103_6::PDestruct<Point_t>>;
  using iterator = PointQueue::iterator;
  using const_iterator = PointQueue::const_iterator;
  using allocator_type = dorix::allocator::aligned_allocator<Point_t>;

  BPF();
  explicit BPF(const allocator_type &);
  BPF(const BPF &) = delete;
  BPF &operator=(const BPF &) = delete;

  // Replaces the points by those of a break-point file.
  void init(const char *fileName);
  // The value at t; at a jump the value before it (leftAtJump) or after it.
  double operator()(double t, bool leftAtJump) const;
  BPF &operator+=(const BPF &other);
  BPF &operator-=(const BPF &other);
  BPF &operator*=(const BPF &other);
  // Point-wise op(this, other) at every break point of either; true.
  template <class OP> bool merge(const BPF &other, const OP &op);
  // Discards the points before the last point earlier than t.
  void removeUpTo(double t);
  // Appends a point; one earlier than the last point is an InternalError.
  void push_back(const Point_t &p);
  void push_back(double x, double y) { push_back(Point_t{x, y}); }
  // All points to the recycled nodes; cursors and evaluation position reset.
  void clear();
  // Adds spare nodes until spare and used nodes number n.
  void reserveNodes(int n);
  // A reader's cursor slot, starting at the evaluation position.
  int addCursor();

  bool empty() const { return mPoints.mQueued.empty(); }
  std::size_t size() const { return mPoints.mQueued.size(); }
  const_iterator begin() const { return mPoints.mQueued.begin(); }
  const_iterator end() const { return mPoints.mQueued.end(); }
  const Point_t &front() const { return mPoints.mQueued.front(); }
  const Point_t &back() const { return mPoints.mQueued.back(); }

  PointQueue mPoints;
  std::string mMessage;
  std::vector<const_iterator> mCursors;
  mutable const_iterator mEvalPos;

private:
  void resetPositions();
};

// Keyed rows of points; Skip: loading stores no point whose value is 0.
template <bool Skip> class MBPF {
public:
  MBPF() = default;
  // Row 0 from a number (the whole text) or a break-point file.
  void initFromFileOrConst(const char *text);
  double getVal(int row, double t) const;
  // Appends to the row of a key; refuses a time earlier than the row's last.
  void push_back(int key, double t, double v);

  dorix::DoriXVector<int> mKeyToRow;
  dorix::DoriXVector<int> mRowKeys;
  std::vector<dorix::DoriXVectorDC<double>> mTimes;
  std::vector<dorix::DoriXVectorDC<double>> mValues;
  std::string mMessage;
  bool mZeroGaps = false;

private:
  void append(int row, double t, double v, const char *fileName);
};

enum BPTypeE : int {
  BP_TRANS = 0,
  BP_TRANS_NC = 1,
  BP_TRANS_KE = 2,
  BP_DILATE = 3,
  BP_WINSIZE_0 = 4,
  BP_WINSIZE_1 = 5,
  BP_RESERVED = 6,
};

// a x 2^(b / 1200): a ratio times a transposition in cents.
template <class T> struct multWithCent {
  T operator()(T a, T b) const { return a * std::pow(T(2), b / T(1200)); }
};

class BreakPointDesc {
public:
  static constexpr int kTypes = 7;

  explicit BreakPointDesc(const BPF::allocator_type &alloc = BPF::allocator_type());
  ~BreakPointDesc();
  BreakPointDesc(const BreakPointDesc &) = delete;
  BreakPointDesc &operator=(const BreakPointDesc &) = delete;

  BPF &operator[](BPTypeE type) { return mBPFs[type]; }
  const BPF &operator[](BPTypeE type) const { return mBPFs[type]; }

  void initBP(BPTypeE type, double value);
  void initBPdefaults();
  // Extremes over [mRangeBegin, mRangeEnd].
  double readBPmaxval(BPTypeE type) const;
  double readBPminval(BPTypeE type) const;
  // Extremes of op(f1, f2), examined at the range ends and the break points.
  template <class OP> double readBPmaxval(BPTypeE type1, BPTypeE type2, const OP &op) const
  {
    return extremeOf(type1, type2, op, true);
  }
  template <class OP> double readBPminval(BPTypeE type1, BPTypeE type2, const OP &op) const
  {
    return extremeOf(type1, type2, op, false);
  }
  // The smallest value around t over a neighbourhood growing with the values.
  double readBPMinSegLen(BPTypeE type, double t, double divisor, bool forward) const;

  BPF mTmpBPF; // scratch functions of the option parser
  BPF mTmpBPF2;
  double mRangeBegin = -4.611686018427388e18;
  double mRangeEnd = 4.611686018427388e18;
  BPF *mBPFs = nullptr;

private:
  double extreme(BPTypeE type, bool max) const;
  template <class OP> double extremeOf(BPTypeE t1, BPTypeE t2, const OP &op, bool max) const;
  double valueAtBegin(const BPF &f) const;
  double valueAtEnd(const BPF &f) const;
};

const char *version_brkpoint();

// ---- templates

template <class OP> bool BPF::merge(const BPF &other, const OP &op)
{
  if (other.empty()) {
    resetPositions();
    return true;
  }
  if (empty()) {
    for (const Point_t &p : other)
      push_back(p);
    resetPositions();
    return true;
  }
  iterator s = mPoints.begin();
  const_iterator o = other.begin(), oPrev = o;
  double pT = s->x, pV = s->y;
  while (o != other.end()) {
    if (s == mPoints.end()) {
      mPoints.insert(s, Point_t{o->x, op(pV, o->y)});
      oPrev = o++;
    } else if (s->x > o->x) {
      const double u = pT > o->x ? pV : ((s->x - o->x) * pV + (o->x - pT) * s->y) / (s->x - pT);
      mPoints.insert(s, Point_t{o->x, op(u, o->y)});
      oPrev = o++;
    } else if (s->x < o->x) {
      const double w = oPrev->x > s->x ? oPrev->y
                                       : ((o->x - s->x) * oPrev->y + (s->x - oPrev->x) * o->y) /
                                             (o->x - oPrev->x);
      pV = s->y;
      pT = s->x;
      s->y = op(s->y, w);
      ++s;
    } else {
      pV = s->y;
      pT = s->x;
      s->y = op(s->y, o->y);
      ++s;
      oPrev = o++;
    }
  }
  const double last = other.back().y;
  for (; s != mPoints.end(); ++s)
    s->y = op(s->y, last);
  resetPositions();
  return true;
}

template <class OP>
double BreakPointDesc::extremeOf(BPTypeE t1, BPTypeE t2, const OP &op, bool max) const
{
  const BPF &f1 = mBPFs[t1], &f2 = mBPFs[t2];
  const char *location = max ? "readBPmaxval(BPTypeE type1, BPTypeE type2, const OP& op)::"
                             : "readBPminval(BPTypeE type1, BPTypeE type2, const OP& op)::";
  if (f1.empty())
    throw trn_2_103_6::InternalError(location, "called for empty BPF type1", -1);
  if (f2.empty())
    throw trn_2_103_6::InternalError(location, "called for empty BPF type2", -1);
  using V = std::decay_t<decltype(op(f1.front().y, f2.front().y))>;
  auto pick = [max](V a, V b) { return max ? std::max(a, b) : std::min(a, b); };
  auto both = [&](const BPF &f, double t) {
    const V l = static_cast<V>(f(t, true)), r = static_cast<V>(f(t, false));
    return pick(l, r);
  };
  V best = op(static_cast<V>(valueAtBegin(f1)), static_cast<V>(valueAtBegin(f2)));
  for (const BPF::Point_t &p : f1)
    if (p.x >= mRangeBegin && p.x < mRangeEnd)
      best = pick(best, op(static_cast<V>(p.y), both(f2, p.x)));
  for (const BPF::Point_t &q : f2)
    if (q.x >= mRangeBegin && q.x < mRangeEnd)
      best = pick(best, op(both(f1, q.x), static_cast<V>(q.y)));
  best = pick(best, op(static_cast<V>(valueAtEnd(f1)), static_cast<V>(valueAtEnd(f2))));
  return best;
}

#endif
