// Running per-column statistics (minimum, maximum, mean, population standard
// deviation) and their ordered array, shared by the segment summaries.
#ifndef TAVO_TEMPMOD_H
#define TAVO_TEMPMOD_H

#include <cfloat>
#include <cstddef>
#include <vector>

struct TempMod {
  bool useMin = false, useMax = false, useMean = false, useStd = false;
  float min = FLT_MAX;
  float max = -FLT_MAX;
  float sum = 0.0f;
  float sum2 = 0.0f;
  unsigned int count = 0;

  void setFlags(bool mn, bool mx, bool mean, bool std)
  {
    useMin = mn, useMax = mx, useMean = mean, useStd = std;
  }
  void accumulate(float v)
  {
    if (useMin && v < min)
      min = v;
    if (useMax && v > max)
      max = v;
    if (useMean || useStd)
      sum += v;
    if (useStd)
      sum2 += v * v;
    ++count;
  }
  void clear()
  {
    min = FLT_MAX;
    max = -FLT_MAX;
    sum = 0.0f;
    sum2 = 0.0f;
    count = 0;
  }
  int numValues() const { return useMin + useMax + useMean + useStd; }
  // "%sMin", "%sMax", "%sMean", "%sStdDev" of the enabled statistics into
  // consecutive buffers of labelSize characters, at most room of them.
  int getLabels(const char *base, char *labels, int labelSize, int room) const;
};

class TempModArray : public std::vector<TempMod> {
public:
  void accumulate(const float *values, size_t n)
  {
    for (size_t i = 0; i < size() && i < n; ++i)
      (*this)[i].accumulate(values[i]);
  }
  void clear()
  {
    for (TempMod &t : *this)
      t.clear();
  }
  int numValues() const
  {
    int n = 0;
    for (const TempMod &t : *this)
      n += t.numValues();
    return n;
  }
  void setFlags(bool mn, bool mx, bool mean, bool std)
  {
    for (TempMod &t : *this)
      t.setFlags(mn, mx, mean, std);
  }
  // Writes the enabled statistics column by column, at most `room` values;
  // with reset, every column read is cleared. Returns the number written.
  int getValues(float *values, int room, bool reset);
};

#endif
