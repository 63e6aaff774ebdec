// Edits of a run of frames in storage order: frame k holds `width` floats at
// base + k * stride (one column: width 1; whole frames: width = stride).
// Frame indices outside 0 .. frames - 1 are never touched.
#ifndef KELOEDITOR_IKELO_STRIDED_H
#define KELOEDITOR_IKELO_STRIDED_H

#include <string.h>

#include <algorithm>

namespace ikelo {

struct Strided {
  float *base;
  long frames;
  long stride;
  long width;

  float *at(long k) const { return base + k * stride; }
  bool valid() const { return base && frames > 0 && stride > 0 && width > 0; }

  // Frames from .. to (inclusive) on the line from startValue to endValue.
  void line(long from, long to, double startValue, double endValue) const
  {
    if (!valid() || to < from)
      return;
    double step = (startValue == endValue || to == from)
                      ? 0.0
                      : (endValue - startValue) / (double)(to - from);
    long first = std::max(0L, -from), last = std::min(to - from, frames - 1 - from);
    for (long i = first; i <= last; ++i)
      *at(from + i) = (float)(startValue + (double)i * step);
  }

  void increment(long from, long to, double delta, bool single) const
  {
    if (!valid())
      return;
    for (long k = std::max(from, 0L), e = std::min(to, frames - 1); k <= e; ++k) {
      if (single)
        *at(k) += (float)delta;
      else
        *at(k) = (float)(*at(k) + delta);
    }
  }

  // Frame k = frame k - shift for k from the end down to from.
  void shift(long from, long by) const
  {
    if (!valid() || by <= 0 || from >= frames)
      return;
    for (long k = frames - 1; k >= std::max(from, by); --k)
      memmove(at(k), at(k - by), sizeof(float) * (size_t)width);
  }

  // Removes frames from .. to - 1, moving the later ones down and zeroing the
  // freed frames at the end.
  void deleteInterval(long from, long to) const
  {
    if (!valid())
      return;
    from = std::max(from, 0L);
    to = std::min(to, frames);
    if (to < from)
      return;
    long len = to - from;
    for (long k = from; k < frames - len; ++k)
      memmove(at(k), at(k + len), sizeof(float) * (size_t)width);
    for (long k = frames - len; k < frames; ++k)
      memset(at(k), 0, sizeof(float) * (size_t)width);
  }
};

} // namespace ikelo

#endif
