// Running mean over the last N frames, element by element, stamped with the
// time at the centre of the frames it averages.
#ifndef TAVO_TAVOMVAVRG_H
#define TAVO_TAVOMVAVRG_H

#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"

// A ring of time-stamped frames of `width` values.
template <class T> class Ring {
public:
  // Discards all stored frames. The product is formed in size_t so that large slot and width
  // counts do not wrap in unsigned arithmetic.
  void setup(unsigned int slots, unsigned int frameWidth)
  {
    size = slots;
    width = frameWidth;
    times.assign(slots, 0.0);
    values.assign(static_cast<size_t>(slots) * frameWidth, T());
    filled = 0;
    index = 0;
  }
  // Leaves the old data in place: filled = 0 marks it invalid, and new frames overwrite it from
  // slot 0.
  void restart()
  {
    filled = 0;
    index = 0;
  }
  // Enters a frame; returns the number of filled slots and the centre time.
  unsigned int input(double time, const T *frame, unsigned int count, double *centre)
  {
    // With no slots there is nothing to index, and centre is left unwritten, so a caller must not
    // read it after a return of 0.
    if (size == 0)
      return 0;
    times[index] = time;
    T *slot = &values[static_cast<size_t>(index) * width];
    const unsigned int n = count < width ? count : width;
    for (unsigned int i = 0; i < n; ++i)
      slot[i] = frame[i];
    // A short frame is padded, otherwise values of the frame that held this slot before would
    // survive. A frame longer than width is cut.
    for (unsigned int i = n; i < width; ++i)
      slot[i] = T();
    ++index;
    // filled grows with index only during the first pass. After the wrap it stays at size, because
    // index is then never above it.
    if (index < size) {
      if (filled < index)
        filled = index;
    } else {
      filled = size;
      index = 0;
    }
    auto at = [&](long k) {
      // The remainder of a negative number is negative or zero in C++, so size is added: with 4
      // slots, -3 becomes 1.
      k %= static_cast<long>(size);
      if (k < 0)
        k += size;
      return times[static_cast<size_t>(k)];
    };
    const long i = static_cast<long>(index);
    // index is the next slot to write, so the newest frame is at i - 1. An odd count has a middle
    // frame: 3 filled gives i - 2. An even count averages the middle two: times 10, 20, 30, 40 in
    // 4 slots leave index at 0, so slots 1 and 2 give 25.
    if (filled % 2)
      *centre = at(i - static_cast<long>((filled + 1) / 2));
    else
      *centre =
          0.5 * (at(i - static_cast<long>(filled / 2) - 1) + at(i - static_cast<long>(filled / 2)));
    return filled;
  }

  std::vector<double> times;
  std::vector<T> values;
  unsigned int width = 0;
  unsigned int size = 0;
  unsigned int filled = 0;
  unsigned int index = 0;
};

class TaVoMvavrg : public TaVo {
public:
  TaVoMvavrg(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int reset() override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  TaVoScalarAttr<int> sizeAttr;

private:
  Ring<float> ring;
  std::vector<float> output;
  unsigned int setupSize = 0;
  unsigned int setupFrame = 0;
};

#endif
