/*
 * Finds local maxima in a spectrum-like frame, refines each with a parabola through three bins and
 * sends the survivors as rows of frequency and amplitude. streamAttributes derives the bin width
 * and reserves the buffers that frames fills, so it has to run first. Candidates pass through
 * range, deviation, height and width tests before the strongest or lowest are kept, and rows leave
 * in rising frequency either way.
 */
#include "tavo/modules/TaVoPeaks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include "tavo/TaVoBounds.h"

namespace {

// Most peaks reported per frame.
constexpr unsigned int kMaxPeaks = 16383;

} // namespace

bool peaks_compare_amp(const TaVoPeak &a, const TaVoPeak &b)
{
  return a.second > b.second;
}
bool peaks_compare_freq(const TaVoPeak &a, const TaVoPeak &b)
{
  return a.first < b.first;
}

namespace {
const char *kLabels[2] = {"Frequency", "Amplitude"};

// Parabola through x[k - 1], x[k], x[k + 1]: offset of its extremum and its height.
void parabola(const float *x, long k, double &t, double &h)
{
  const double c = (x[k - 1] + x[k + 1]) / 2.0 - x[k];
  const double b = (x[k + 1] - x[k - 1]) / 2.0;
  // A straight or flat triple has no extremum and keeps the middle sample. For 1, 4, 3: c is -2, b
  // is 1, the offset is 0.25 and the height 4.125.
  t = c != 0.0 ? -b / (2.0 * c) : 0.0;
  h = (c * t + b) * t + x[k];
}
} // namespace

TaVoPeaks::TaVoPeaks(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      numpeaksAttr(this, "numpeaks", "Maximum number of peaks to be estimated", true, 16),
      keepAttr(this, "keep", "keep first or strongest peaks", true),
      thwidthAttr(this, "thwidth", "maximum width for peaks (indicates sinusoidality)", true, 0.0),
      thheightAttr(this, "thheight", "minimum height for peaks", true, 0.0),
      thdevAttr(this, "thdev", "maximum deviation from mean value", true, 0.0),
      rangelowAttr(this, "rangelow", "minimum of band where to search for peaks", true, 0.0),
      rangehighAttr(this, "rangehigh", "maximum of band where to search for peaks", true,
                    2147483647.0)
{
  keepAttr.addEnumItem("strongest", "keep strongest peak");
  keepAttr.addEnumItem("lowest", "keep first peak");
}

int TaVoPeaks::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                                unsigned int height, const char **labels, bool hasVarSize,
                                double domain, unsigned int maxFrames)
{
  printf("TaVoPeaks %p streamAttributes timetags %d  rate %f  offset %f  width %d  height %d  "
         "labels %s  varsize %d  domain %f  maxframes %d\n",
         static_cast<void *>(this), hasTimeTags ? 1 : 0, rate, offset, width, height,
         labels && labels[0] ? labels[0] : "n/a", hasVarSize ? 1 : 0, domain, maxFrames);
  peakLimit = static_cast<int>(
      tavo_bounds::clipCount(this, "number of peaks", numpeaksAttr.value, 1, kMaxPeaks));
  const unsigned int n = width * height;
  binWidth = n ? domain / n : 0.0;
  // A peak must be strictly higher than its right neighbour, so two adjacent bins cannot both
  // qualify and half the bins bounds the count.
  peakCapacity = static_cast<int>(n / 2 + 1);
  peaks.reserve(peakCapacity);
  out.assign(2 * static_cast<size_t>(std::max(peakCapacity, peakLimit)), 0.0f);
  return propagateStreamAttributes(true, rate, offset, 2, peakLimit, kLabels, true, 0.0, 1);
}

int TaVoPeaks::frames(double time, double, float *x, unsigned int size, unsigned int)
{
  peaks.clear();
  const long N = static_cast<long>(size);
  // An unusable bin width or a negative lower limit finds no peaks; an empty frame is still sent.
  const bool usable = binWidth > 0.0 && std::isfinite(binWidth) && rangelowAttr.value >= 0.0;
  if (usable && N >= 3) {
    const double lowBin = std::floor(rangelowAttr.value / binWidth);
    const double highBin = std::ceil(rangehighAttr.value / binWidth);
    // Limits are compared as doubles before the cast, since a huge range over a small bin width
    // may not fit a long. With bins of 10 and a range of 95 to 205, k runs from 9 to 20.
    long first = lowBin >= 1.0 ? (lowBin < N ? static_cast<long>(lowBin) : N) : 1;
    long end = highBin >= N ? N - 1 : (highBin > 0 ? static_cast<long>(highBin) : 0);
    if (end > N - 1)
      end = N - 1; // both neighbours are needed
    double mean = 0.0;
    if (thdevAttr.value > 0.0) {
      double s = 0.0;
      for (long k = 0; k < N; ++k)
        s += x[k];
      mean = s / N;
    }
    // The scan goes upwards, so the lowest peaks are complete once peakLimit is reached. The
    // strongest are known only after all bins have been seen.
    const size_t limit = static_cast<unsigned int>(keepAttr.value) == Lowest
                             ? static_cast<size_t>(peakLimit)
                             : static_cast<size_t>(peakCapacity);
    for (long k = first; k < end && peaks.size() < limit && peaks.size() < peaks.capacity(); ++k) {
      // With >= on one side and > on the other, a plateau counts once, at its last bin. For 1, 3,
      // 3, 2 that is bin 2, and the parabola moves it back to 1.5.
      if (!(x[k] >= x[k - 1] && x[k] > x[k + 1]))
        continue;
      double t, h;
      parabola(x, k, t, h);
      // Keeps peaks whose height is at least thdev away from the mean. With mean 2 and thdev 1, a
      // height of 2.5 is dropped. At 0 the test passes every peak, so the mean is not needed.
      if (thdevAttr.value > std::fabs(h - mean))
        continue;
      if (thheightAttr.value > 0.0 || thwidthAttr.value > 0.0) {
        // Walks down both flanks to the nearest valley and refines it with the same parabola; R
        // and L are valley positions in bins, hR and hL their heights.
        double R = N, hR = x[k], L = 0.0, hL = x[k];
        for (long j = k + 1; j < N - 1; ++j)
          if (x[j + 1] >= x[j]) {
            double tj, hj;
            parabola(x, j, tj, hj);
            R = j + tj;
            hR = hj;
            break;
          }
        for (long j = k - 1; j >= 1; --j)
          if (x[j - 1] >= x[j]) {
            double tj, hj;
            parabola(x, j, tj, hj);
            L = j + tj;
            hL = hj;
            break;
          }
        // The peak must rise by thheight above both valleys, and the valleys must lie at least
        // thwidth apart, which is given in domain units and converted to bins here.
        if (thheightAttr.value > h - hR || thheightAttr.value > h - hL ||
            thwidthAttr.value / binWidth > R - L)
          continue;
      }
      peaks.emplace_back(static_cast<float>((k + t) * binWidth), static_cast<float>(h));
    }
    if (static_cast<unsigned int>(keepAttr.value) != Lowest) {
      // Sorting by amplitude is needed only to choose what to cut; the second sort restores rising
      // frequency.
      std::sort(peaks.begin(), peaks.end(), peaks_compare_amp);
      if (peaks.size() > static_cast<size_t>(peakLimit))
        peaks.resize(peakLimit);
      std::sort(peaks.begin(), peaks.end(), peaks_compare_freq);
    }
  }
  for (size_t i = 0; i < peaks.size(); ++i) {
    out[2 * i] = peaks[i].first;
    out[2 * i + 1] = peaks[i].second;
  }
  if (receivers.empty())
    return -1;
  return propagateFrames(time, 1.0, out.data(), static_cast<unsigned int>(2 * peaks.size()), 1);
}
