/*
 * Detects onsets by measuring how far selected columns of a frame depart from a running median,
 * and sends either bare markers, the detection function itself, or statistics of the segments
 * between onsets. streamAttributes picks one of these three outputs and prepares the median filter
 * and segment state that frames then updates. In statistics mode a segment is sent when it ends,
 * so its data leaves later than its start time, and finalize sends the one still open at the end
 * of the input.
 */
#include "tavo/modules/TaVoOnseg.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "osk/osk_stats.h"
#include "tavo/TaVoBounds.h"

void TaVoOnsetFilter::setup(TaVo *owner, unsigned int w, int filterSize, float initialMedian)
{
  width = w;
  // The buffer and the median's scratch hold `rows` frames each.
  rows = tavo_bounds::clipCount(owner, "filter size", filterSize, 1,
                                tavo_bounds::mostItems(2ull * w + 1, 65536u));
  // The median works on scratch, a copy of the same size, so that selection cannot disturb the
  // rows kept in buffer.
  buffer.assign(static_cast<size_t>(rows) * width, 0.0f);
  scratch.assign(buffer.size(), 0.0f);
  previousMedian.assign(width, initialMedian);
  restart();
}

// Writes one frame over the oldest row and returns how many rows hold data. With 3 rows,
// successive calls return 1, 2, 3, 3.
unsigned int TaVoOnsetFilter::push(const float *values, unsigned int n, float factor)
{
  if (width == 0)
    return 0;
  float *row = buffer.data() + static_cast<size_t>(index) * width;
  const unsigned int w = n < width ? n : width;
  for (unsigned int i = 0; i < w; ++i)
    row[i] = values[i] * factor;
  // A frame shorter than the filter is padded with zeros, or the row would keep values from an
  // older frame.
  for (unsigned int i = w; i < width; ++i)
    row[i] = 0.0f;
  if (++index == rows) {
    index = 0;
    full = true;
  }
  return full ? rows : index;
}

// Needs valid to be at least 1, since valid - 1 is unsigned. Row order does not matter to a
// median, so the ring is read as it lies.
float TaVoOnsetFilter::median(unsigned int column, unsigned int valid)
{
  for (unsigned int r = 0; r < valid; ++r)
    scratch[static_cast<size_t>(r) * width + column] =
        buffer[static_cast<size_t>(r) * width + column];
  // The requested rank is the middle of the sorted column: 1 for 3 rows, 1.5 for 4 rows, halfway
  // between the two central values.
  return osk_selection_stride(scratch.data() + column, static_cast<int>(width),
                              static_cast<int>(valid), (valid - 1) * 0.5f);
}

TaVoOnseg::TaVoOnseg(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      columnsAttr(this, "columns",
                  "List of Names or Indices of Columns Used for Onset Calculation (overrides "
                  "colindex/numcols)",
                  true),
      colindexAttr(this, "colindex",
                   "Index of First Column Used for Onset Calculation (starts at 0)", true, 0),
      numcolsAttr(this, "numcols", "Number of Columns Used for Onset Calculation", true, -1),
      filtersizeAttr(this, "filtersize", "Filter Size", true, 3),
      thresholdAttr(this, "threshold", "Onset Threshold", false, 5.0),
      odfmodeAttr(this, "odfmode", "Onset Detection Calculation Mode", true),
      mininterAttr(this, "mininter", "Minimum Onset Interval", false, 50.0),
      startisonsetAttr(this, "startisonset", "Place Marker at Start of Buffer", false, false),
      durationAttr(this, "duration", "Output Segment Duration", true, false),
      durthreshAttr(this, "durthresh", "Duration Threshold", false, 0.0),
      offthreshAttr(this, "offthresh", "Segment End Threshold", false, -80.0),
      maxsizeAttr(this, "maxsize", "Maximum Segment Duration", false, 0.0),
      minAttr(this, "min", "Calculate Segment Min", true, false),
      maxAttr(this, "max", "Calculate Segment Max", true, false),
      meanAttr(this, "mean", "Calculate Segment Mean", true, false),
      stddevAttr(this, "stddev", "Calculate Segment StdDev", true, false),
      odfoutputAttr(this, "odfoutput", "Output only onset detection function", true, false),
      offsetAttr(this, "offset", "Time Offset Added To Onsets [ms]", false, 0.0)
{
  odfmodeAttr.addEnumItem("mean", "Mean");
  odfmodeAttr.addEnumItem("square", "Mean Square");
  odfmodeAttr.addEnumItem("rms", "Root Mean Square");
  odfmodeAttr.addEnumItem("kullbackleibler", "Kullback Leibler Divergence");
}

// Uses outputShift, so streamAttributes has to compute that first.
void TaVoOnseg::resetOnsetState()
{
  if (startisonsetAttr.value && !odfoutputAttr.value) {
    previousOnset = segmentOn = startPending = true;
    // Cancels the shift added on output, so the segment opened at the start is reported at time 0.
    lastOnset = -outputShift;
  } else {
    previousOnset = segmentOn = startPending = false;
    // Far enough back that the minimum interval cannot hold off the first onset. With a maxsize
    // above 0 it also makes the first frame an onset.
    lastOnset = -DBL_MAX;
  }
}

int TaVoOnseg::streamAttributes(bool hasTimeTags, double rate, double, unsigned int width,
                                unsigned int height, const char **labels, bool, double,
                                unsigned int)
{
  // Onset columns lie in the first row, which the filter holds.
  bool outOfBounds = false;
  if (!columnsAttr.empty()) {
    onsetColumns = selectColumns(columnsAttr, static_cast<int>(width), labels);
  } else {
    const long n = static_cast<long>(width) * height;
    long start = colindexAttr.value;
    // Negative indices count from the end, once around the frame per n
    // (in constant time, whatever the index).
    if (start < 0 && n > 0)
      start = n - 1 - (-(start + 1) % n);
    // A column count below 1 means all columns from start on; the clips below cut the range to the
    // frame and then to its first row.
    long end = numcolsAttr.value < 1 ? start + n : start + numcolsAttr.value;
    if (end > n)
      end = n;
    if (end > static_cast<long>(width))
      end = width;
    onsetColumns.clear();
    for (long i = start; i < end; ++i)
      onsetColumns.push_back(static_cast<unsigned int>(i));
    if (onsetColumns.empty()) {
      signalError("column index/number out of bounds");
      outOfBounds = true;
    }
  }
  framePeriod = 1000.0 / rate;
  // Onsets are reported one frame period early, plus the user's offset. At rate 100 with offset 0
  // the shift is -10 ms, so an onset found at 50 is sent as 40.
  outputShift = offsetAttr.value - framePeriod;
  filter.setup(this, width, filtersizeAttr.value, static_cast<float>(offthreshAttr.value));
  resetOnsetState();

  statsMode = false;
  outputSize = 0;
  if (outOfBounds)
    return -1;
  // The detection function takes precedence: with odfoutput on, the segment statistics are not set
  // up and statsMode stays false.
  if (odfoutputAttr.value) {
    const char *odf[1] = {"ODF"};
    return propagateStreamAttributes(hasTimeTags, rate, 0.0, 1, 1, odf, false, 0.0, 1);
  }
  durationOut = durationAttr.value;
  if (durationOut || minAttr.value || maxAttr.value || meanAttr.value || stddevAttr.value) {
    statsMode = true;
    stats.assign(width, TempMod());
    stats.setFlags(minAttr.value, maxAttr.value, meanAttr.value, stddevAttr.value);
    outputSize = static_cast<unsigned int>(stats.numValues()) + (durationOut ? 1 : 0);
    output.assign(outputSize, 0.0f);
    const int L = 64;
    // One slot of L characters for each output column. The table lives only during this call, so
    // the label pointers passed on are valid no longer than that.
    std::vector<char> table(static_cast<size_t>(outputSize) * L + 1, 0);
    int k = 0;
    if (durationOut) {
      snprintf(table.data(), L, "Duration");
      k = 1;
    }
    for (unsigned int c = 0; c < width && k < static_cast<int>(outputSize); ++c)
      k += stats[c].getLabels(labels ? labels[c] : nullptr,
                              table.data() + static_cast<size_t>(k) * L, L,
                              static_cast<int>(outputSize) - k);
    std::vector<const char *> out(outputSize);
    for (unsigned int i = 0; i < outputSize; ++i)
      out[i] = table.data() + static_cast<size_t>(i) * L;
    return propagateStreamAttributes(true, rate, 0.0, outputSize, 1, out.data(), false, 0.0, 1);
  }
  // Marker mode describes frames without any columns; the time tag is the whole message.
  return propagateStreamAttributes(true, rate, 0.0, 0, 0, nullptr, false, 0.0, 1);
}

int TaVoOnseg::reset()
{
  filter.restart();
  stats.clear();
  resetOnsetState();
  return propagateReset();
}

// Sends one segment row, the optional duration first and the column statistics after it, in the
// order in which streamAttributes laid out the labels. A negative result from a receiver stops the
// loop, and having no receiver counts as failure.
int TaVoOnseg::propagate(double time, double weight, double duration)
{
  unsigned int k = 0;
  if (durationOut && outputSize > 0)
    output[k++] = static_cast<float>(duration);
  stats.getValues(output.data() + k, static_cast<int>(outputSize - k), true);
  int result = receivers.empty() ? -1 : 0;
  for (TaVo *r : receivers) {
    result = r->frames(time, weight, output.data(), outputSize, 1);
    if (result < 0)
      break;
  }
  return result;
}

int TaVoOnseg::frames(double time, double weight, float *values, unsigned int size,
                      unsigned int num)
{
  if (onsetColumns.empty())
    return 0;
  const unsigned int mode = odfmodeAttr.value;
  for (unsigned int f = 0; f < num; ++f) {
    const float *v = values + static_cast<size_t>(f) * size;
    // The given time belongs to the first frame; later ones follow at the stream's period.
    const double t = time + f * framePeriod;
    const unsigned int w = size < filter.width ? size : filter.width;
    double L, D;
    filter.measure(
        v, w, onsetColumns, mode == KullbackLeibler,
        [mode](double x, double m, double &l, double &d) {
          switch (mode) {
          case Mean:
            l += x;
            d += x - m;
            break;
          case KullbackLeibler:
            l += x * x;
            // Zero values are left out because the logarithm of their ratio is not finite.
            if (x != 0.0 && m != 0.0)
              d += m * std::log(m / x);
            break;
          default:
            l += x * x;
            d += (x - m) * (x - m);
            break;
          }
        },
        L, D);
    // Rms shares the squared sums of the default case and takes the roots here, which puts level
    // and distance back in the units of the input.
    if (mode == Rms) {
      L = std::sqrt(L);
      D = std::sqrt(D);
    }
    // previousOnset holds the last decision, not the last threshold crossing, so it blocks just
    // the next frame and mininter does the rest. With D constantly above the threshold, 10 ms
    // frames and mininter 50, onsets fall at 0, 50 and 100. A positive maxsize forces an onset
    // whatever D is.
    const bool onset =
        (D > thresholdAttr.value && !previousOnset && t >= lastOnset + mininterAttr.value) ||
        (maxsizeAttr.value > 0 && t >= lastOnset + maxsizeAttr.value);
    int result = 0;
    if (odfoutputAttr.value) {
      float d = static_cast<float>(D);
      result = receivers.empty() ? -1 : 0;
      for (TaVo *r : receivers) {
        result = r->frames(t + outputShift, weight, &d, 1, 1);
        if (result < 0)
          break;
      }
    } else if (statsMode) {
      // While the segment opened at the start is pending, a quiet frame cannot close it; otherwise
      // silence at the beginning would end it at once.
      const bool end = L < offthreshAttr.value && !startPending;
      // The finished segment goes out before the current frame is accumulated, because an onset
      // frame already belongs to the next segment. Segments shorter than durthresh are not sent.
      if ((onset || end) && segmentOn && t - lastOnset >= durthreshAttr.value) {
        startPending = false;
        result = propagate(lastOnset + outputShift, weight, t - lastOnset);
      }
      if (onset) {
        segmentOn = true;
        lastOnset = t;
        stats.accumulate(v, w);
      } else if (end) {
        // The quiet frame itself is not accumulated, and later frames are ignored until the next
        // onset.
        segmentOn = false;
      } else if (segmentOn) {
        stats.accumulate(v, w);
      }
    } else if (onset || startPending) {
      result = receivers.empty() ? -1 : 0;
      for (TaVo *r : receivers) {
        result = r->frames(t + outputShift, weight, nullptr, 0, 1);
        if (result < 0)
          break;
      }
      lastOnset = t;
      startPending = false;
    }
    previousOnset = onset;
    if (result != 0)
      return result;
  }
  return 0;
}

int TaVoOnseg::finalize(double inputEnd)
{
  // The open segment must still reach durthresh. It is sent before the end is passed on, so
  // receivers get the row ahead of their own finalize.
  if (statsMode && segmentOn && inputEnd - lastOnset >= durthreshAttr.value) {
    const int r = propagate(lastOnset + outputShift, 0.0, inputEnd - lastOnset);
    if (r < 0)
      return r;
  }
  return propagateFinalize(inputEnd);
}
