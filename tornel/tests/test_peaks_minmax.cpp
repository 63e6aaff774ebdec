// Peak lists: the documented cases and short inputs as vectors and as
// stride-2 slices, random plateau-free sequences against scipy's relative
// extrema, and the length check's message.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "road.h"
#include "testing/python.h"
#include "testing/thrown.h"
#include "tornel/peaks/getminmaxlist.h"

namespace {

using IntList = std::vector<int>;

// Copies length elements starting at data into a standard vector, so that gtest can compare and
// print the list. A length of 0 gives an empty list.
IntList toList(const dorix::DoriXVectorDC<int> &v)
{
  return IntList(v.data, v.data + v.length);
}

struct Lists {
  IntList maxima, minima;
};

Lists fromVector(const std::vector<float> &x)
{
  // The sized constructor comes first and the values are then written by index, so an empty x
  // gives a vector of length 0 and the loop does nothing.
  dorix::DoriXVector<float> v(static_cast<int>(x.size()));
  for (size_t i = 0; i < x.size(); ++i)
    v[static_cast<int>(i)] = x[i];
  dorix::DoriXVectorDC<int> mn, mx;
  // The minima come first in the output arguments, but Lists holds the maxima first; the return
  // below swaps them back.
  getMinMaxLists(v, mn, mx);
  return {toList(mx), toList(mn)};
}

// The same values interleaved with noise, read through a stride-2 slice.
Lists fromSlice(const std::vector<float> &x)
{
  // 99 lies above every value the tests use in practice, so a read that ignored the stride would
  // report false maxima. The extra element keeps the buffer non-empty when x is empty.
  std::vector<float> buf(2 * x.size() + 1, 99.0f);
  for (size_t i = 0; i < x.size(); ++i)
    buf[2 * i] = x[i];
  // The length counts the elements read, not the floats spanned: 9 values take every second entry
  // of a buffer of 19.
  dorix::VectorSlice<float> s(buf.data(), static_cast<int>(x.size()), 2);
  dorix::DoriXVectorDC<int> mn, mx;
  getMinMaxLists(s, mn, mx);
  return {toList(mx), toList(mn)};
}

struct Case {
  const char *name;
  std::vector<float> x;
  IntList maxima, minima;
};

} // namespace

TEST(PeakLists, CasesAsVectorsAndSlices)
{
  // In the first row n is 9: the values 3 and 5 peak at 2 and 6, no minimum lies before 2, so the
  // list starts with 1, then comes 4 and finally n-2 = 7. A plateau counts at its middle index.
  // Below four values the maximum is the first largest value and the minima are 0 and n-1. In each
  // row the minima outnumber the maxima by one, even for empty input.
  const std::vector<Case> cases = {
      {"two peaks, last boundary n-2", {0, 1, 3, 1, 0, 2, 5, 2, 0}, {2, 6}, {1, 4, 7}},
      {"start peak and bottom plateau", {0, 3, 1, 1, 1, 4, 0, 0}, {1, 5}, {1, 3, 6}},
      {"top plateau from index 1", {0, 2, 2, 2, 1, 0}, {2}, {1, 4}},
      {"strictly increasing", {0, 1, 2, 3, 4, 5}, {4}, {1, 4}},
      {"flat valley between peaks", {0, 5, 1, 1, 1, 5, 0}, {1, 5}, {1, 3, 5}},
      {"no maximum", {3, 0, 1, 1, 1}, {2}, {1, 4}},
      {"empty", {}, {}, {0}},
      {"one value", {2}, {0}, {0, 0}},
      {"two values", {1, 3}, {1}, {0, 1}},
      {"two equal values", {3, 3}, {0}, {0, 1}},
      {"three values rising", {1, 2, 3}, {2}, {0, 2}},
      {"three values, peak in the middle", {1, 3, 2}, {1}, {0, 2}},
  };
  for (const Case &c : cases) {
    for (int slice = 0; slice < 2; ++slice) {
      const Lists got = slice ? fromSlice(c.x) : fromVector(c.x);
      EXPECT_EQ(got.maxima, c.maxima) << c.name << (slice ? " (slice)" : "");
      EXPECT_EQ(got.minima, c.minima) << c.name << (slice ? " (slice)" : "");
    }
  }
}

// Maxima: the relative maxima in 2 .. n-3, index 1 when it stands above
// index 2, n-2 when it stands above n-3. Minima: before the first maximum,
// between neighbours and after the last, the last relative minimum found
// (1 before the first maximum when there is none); n-2 closes the list.
TEST(PeakLists, RandomSequencesAgainstScipy)
{
  std::mt19937 rng(68);
  // At least four values, because shorter inputs follow the separate rules of the table above.
  std::uniform_int_distribution<int> len(4, 64);
  std::normal_distribution<float> val(0.0f, 1.0f);
  std::vector<float> data, lengths;
  std::vector<std::vector<float>> seqs;
  for (int i = 0; i < 1000; ++i) {
    std::vector<float> x(len(rng));
    for (float &v : x)
      v = val(rng);
    seqs.push_back(x);
    data.insert(data.end(), x.begin(), x.end());
    // The sequences go to Python end to end in one float array, so their lengths must go along to
    // cut it up again; up to 64 they are exact as floats.
    lengths.push_back(static_cast<float>(x.size()));
  }
  // Each sequence returns as its maxima, -1, its minima, -1. A missing minimum between two maxima
  // is written as -2, so that it can't be taken for the end of a list.
  const std::vector<double> ref = tavotest::numpy(R"(
from scipy.signal import argrelextrema
out = []
pos = 0
for n in ins[1].astype(int):
    x = ins[0][pos:pos + n]; pos += n
    mx = [i for i in argrelextrema(x, np.greater)[0] if 2 <= i <= n - 3]
    if x[1] > x[2]: mx = [1] + mx
    if x[n - 2] > x[n - 3]: mx = mx + [n - 2]
    rmin = [i for i in argrelextrema(x, np.less)[0] if 2 <= i <= n - 3]
    if not mx:
        mx, mn = [n // 2], [1, n - 1]
    else:
        bounds = [0] + mx + [n]
        mn = []
        for k in range(len(mx)):
            inside = [i for i in rmin if bounds[k] < i < bounds[k + 1]]
            mn.append(inside[-1] if inside else (1 if k == 0 else -2))
        mn.append(n - 2)
    out += mx + [-1] + mn + [-1]
)",
                                                  {data, lengths});
  // The loops below read up to the next -1 without a bounds check, so an empty result has to stop
  // the test here.
  ASSERT_FALSE(ref.empty()) << "numpy/scipy oracle failed";
  // This position runs on through all sequences; each list's closing -1 is stepped over before the
  // next list is read.
  size_t at = 0;
  for (size_t s = 0; s < seqs.size(); ++s) {
    IntList mx, mn;
    while (ref[at] != -1)
      mx.push_back(static_cast<int>(ref[at++]));
    ++at;
    while (ref[at] != -1)
      mn.push_back(static_cast<int>(ref[at++]));
    ++at;
    const Lists got = fromVector(seqs[s]);
    ASSERT_EQ(got.maxima, mx) << "sequence " << s;
    ASSERT_EQ(got.minima.size(), got.maxima.size() + 1) << "sequence " << s;
    ASSERT_EQ(got.minima, mn) << "sequence " << s;
    ASSERT_EQ(fromSlice(seqs[s]).minima, mn) << "sequence " << s << " (slice)";
  }
}

TEST(PeakLists, LengthCheckEndsTheRunWithItsMessage)
{
  trntest::roadInit();
  // Two maxima need three minima, so this call passes and leaves no text.
  EXPECT_EQ(tavotest::thrownText([] { trn_internal::checkMinMaxLengths(2, 3); }), "");
  const std::string text = tavotest::thrownText([] { trn_internal::checkMinMaxLengths(2, 4); });
  EXPECT_EQ(text, trntest::text("analyse-fft:updateMinMax", 3, 4));
  // The comparison above follows the message table; this one pins the wording and the order of the
  // two numbers.
  EXPECT_NE(text.find("3 minima expected, 4 found"), std::string::npos) << text;
}
