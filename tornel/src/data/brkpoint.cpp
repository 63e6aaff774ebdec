// BPF: evaluation, arithmetic, truncation and file reading.
#include "tornel/data/brkpoint.h"

#include <cstdio>
#include <memory>

#include "tornel/util/langmessages.h"
#include "tornel/util/paramfiles.h"

BPF::BPF() : mEvalPos(mPoints.mQueued.end())
{
  mCursors.reserve(7);
}

BPF::BPF(const allocator_type &) : BPF() {}

void BPF::resetPositions()
{
  // The end position serves as the neutral state: evaluation can start from it and walks back as
  // far as needed.
  for (const_iterator &c : mCursors)
    c = mPoints.mQueued.end();
  mEvalPos = mPoints.mQueued.end();
}

void BPF::clear()
{
  while (!mPoints.mQueued.empty())
    mPoints.recycle_front();
  // Needed after the queue is emptied, because the cursors and mEvalPos may still refer to nodes
  // that have left it.
  resetPositions();
}

// Tops up the recycled nodes until queued and recycled together reach n. mNumRecycled is raised
// with each one to stay in step with the list.
void BPF::reserveNodes(int n)
{
  while (static_cast<int>(mPoints.mQueued.size() + mPoints.mRecycled.size()) < n) {
    mPoints.mRecycled.push_back(Point_t{0, 0});
    ++mPoints.mNumRecycled;
  }
}

// The new cursor starts at the present evaluation position. The result is its index, so the third
// cursor gets 2.
int BPF::addCursor()
{
  mCursors.push_back(mEvalPos);
  return static_cast<int>(mCursors.size()) - 1;
}

// Equal x is accepted and forms a jump; only a step backwards throws.
void BPF::push_back(const Point_t &p)
{
  if (!empty() && back().x > p.x)
    throw trn_2_103_6::InternalError(
        CreateMessageString(mMessage,
                            "BPF:push_back:: try to add a breakpoint at x=%f before the end x=%f\n",
                            p.x, back().x),
        -1);
  mPoints.push_back(p);
}

// Searches from the position of the previous call, so slowly moving t costs few steps. The call is
// const yet moves mEvalPos, so threads must not evaluate one object at the same time.
double BPF::operator()(double t, bool leftAtJump) const
{
  if (empty())
    throw trn_2_103_6::InternalError("BPF:operator called for empty BPF", -1);
  const const_iterator first = begin(), last = end();
  const_iterator hi = mEvalPos;
  // The first point has no predecessor, so lo and hi then coincide.
  const_iterator lo = hi == first ? hi : std::prev(hi);
  // The comparisons decide the side of a jump. For (0, 0), (1, 2), (1, 5), (2, 5) at t = 1,
  // leftAtJump ends with hi on (1, 2) and gives 2; otherwise lo ends on (1, 5) and gives 5.
  if (leftAtJump) {
    while (hi != last && t > hi->x)
      lo = hi++;
    while (lo != first && lo->x >= t)
      hi = lo--;
  } else {
    while (hi != last && t >= hi->x)
      lo = hi++;
    while (lo != first && lo->x > t)
      hi = lo--;
  }
  mEvalPos = hi;
  if (hi == last)
    return lo->y;
  const double a = lo->x, b = hi->x;
  // Two points at one x, or lo and hi on the same point, would make the division below 0 / 0.
  if (a == b)
    return leftAtJump ? lo->y : hi->y;
  if (t > b)
    return hi->y;
  // Before the first point its y is held, as the last y is held past the end.
  if (t < a)
    return lo->y;
  return ((b - t) * lo->y + (t - a) * hi->y) / (b - a);
}

BPF &BPF::operator+=(const BPF &other)
{
  if (!merge(other, std::plus<double>()))
    MessageDie(LookupMessage("brkpf:adderror"));
  return *this;
}

BPF &BPF::operator-=(const BPF &other)
{
  if (!merge(other, std::minus<double>()))
    MessageDie(LookupMessage("brkpf:suberror"));
  return *this;
}

BPF &BPF::operator*=(const BPF &other)
{
  if (!merge(other, std::multiplies<double>()))
    MessageDie(LookupMessage("brkpf:mulerror"));
  return *this;
}

// Drops the points before k, the last one with x < t. Keeping k leaves a left neighbour for
// interpolation at t: with x = 0, 1, 2, 3 and t = 2.5, points 0 and 1 go and 2 and 3 stay.
void BPF::removeUpTo(double t)
{
  auto &q = mPoints.mQueued;
  iterator k = q.end();
  for (iterator it = q.begin(); it != q.end() && it->x < t; ++it)
    k = it;
  if (k == q.end() || k == q.begin())
    return;
  bool evalRemoved = false;
  while (q.begin() != k) {
    // Checked before the node is recycled, while it can still be recognised as the front of the
    // queue.
    if (mEvalPos == q.begin())
      evalRemoved = true;
    mPoints.recycle_front();
  }
  if (evalRemoved)
    mEvalPos = q.end();
  // A slot at a removed node, or at K, starts over.
  for (const const_iterator &c : mCursors)
    if (c != q.end() && c->x <= k->x) {
      // One affected slot resets all cursors, including those that stand beyond k.
      for (const_iterator &d : mCursors)
        d = q.end();
      break;
    }
}

void BPF::init(const char *fileName)
{
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(openParamFile(fileName, false), std::fclose);
  if (!f)
    MessageDie("\n*** ERROR: %s\n", LookupMessage("brkpf:fileempty"));
  clear();
  while (char *line = next_line(f.get())) {
    const char *cursor = line;
    double x = 0, y = 0;
    next_number(&cursor, &x, 2, true);
    next_number(&cursor, &y, 2, true);
    // Tested here ahead of push_back, so that a badly ordered file is reported with its name and
    // both x values.
    if (!empty() && back().x > x)
      MessageDie(LookupMessage("general:badtimeorder2"), fileName, back().x, x);
    push_back(x, y);
  }
  if (empty())
    MessageDie("\n*** ERROR: %s\n", LookupMessage("brkpf:fileempty"));
}

const char *version_brkpoint()
{
  return "brkpoint 2.103.6";
}
