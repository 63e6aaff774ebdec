// MinMaxMeanValues: a per-index store of minimum, maximum, mean, a fourth
// value and two flags (same sign, entry set), used for per-column bounds.
#ifndef KELOEDITOR_BPF_MIN_MAX_MEAN_VALUES_H
#define KELOEDITOR_BPF_MIN_MAX_MEAN_VALUES_H

#include <cstddef>
#include <vector>

namespace DrelUtilities {

class MinMaxMeanValues {
public:
  explicit MinMaxMeanValues(int size = 0);

  int getSize() const { return size; }
  // Resizes and resets every entry; nothing when the size is unchanged.
  void setSize(int s);
  void reset(int i);
  // Stores (lo, hi) at i when i is below the size; nothing otherwise.
  void set(int i, double lo, double hi);
  // Sets every field of entry i (below the size only).
  void setEntry(int i, double lo, double hi, double mean, double fourth, bool sameSign, bool isSet);
  // (0, 0) for an index outside the store.
  double getMin(int i) const { return inside(i) ? mins[(std::size_t)i] : 0.0; }
  double getMax(int i) const { return inside(i) ? maxs[(std::size_t)i] : 0.0; }
  double getMean(int i) const { return inside(i) ? means[(std::size_t)i] : 0.0; }
  bool isSameSign(int i) const { return inside(i) && sameSign[(std::size_t)i] != 0; }
  bool isSet(int i) const { return inside(i) && entrySet[(std::size_t)i] != 0; }

private:
  bool inside(int i) const { return i >= 0 && i < size; }

  int size = 0;
  std::vector<double> mins, maxs, means, fourth;
  std::vector<unsigned char> sameSign, entrySet;
};

} // namespace DrelUtilities

#endif
