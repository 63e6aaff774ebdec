/*
 * Cuts a stream of frames into time segments and sends one frame of column statistics per segment.
 * TaVoChop takes its boundaries from a fixed size or a list of times, which its Segmenter turns
 * into the current start and end; TaVoGate opens and closes segments by the mean level of some
 * columns, or just sends empty frames at onsets. In both, streamAttributes() sets up the
 * statistics and output width, frames() accumulates and calls output() at a boundary, and
 * finalize() sends the segment still open at the end. Times are in milliseconds.
 */
#include "tavo/modules/TaVoChop.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

// DBL_MAX stands for "no end" throughout the segmentation; the log prints it as -1.
double shown(double v)
{
  return v >= DBL_MAX / 2 ? -1.0 : v;
}

// Labels "Duration" (optionally) then the statistics of each column.
std::vector<char> statLabels(const TempModArray &stats, bool duration, const char **labels,
                             unsigned int outputSize, int L, std::vector<const char *> &out)
{
  // One slot of L bytes per output column, and one byte more so that the table is never empty.
  std::vector<char> table(static_cast<size_t>(outputSize) * L + 1, 0);
  int k = 0;
  if (duration && outputSize > 0) {
    snprintf(table.data(), L, "Duration");
    k = 1;
  }
  for (size_t c = 0; c < stats.size() && k < static_cast<int>(outputSize); ++c)
    k += stats[c].getLabels(labels ? labels[c] : nullptr, table.data() + static_cast<size_t>(k) * L,
                            L, static_cast<int>(outputSize) - k);
  out.resize(outputSize);
  // The pointers refer into table, so the caller has to keep the returned vector for as long as it
  // uses out. Returning the vector leaves its buffer in place.
  for (unsigned int i = 0; i < outputSize; ++i)
    out[i] = table.data() + static_cast<size_t>(i) * L;
  return table;
}

} // namespace

// Normalizes the lists so that times strictly increase and each has one positive duration that
// ends no later than the next start. With times 0, 100, 100, 300 and durations 50, 60, 70, the
// second 100 is dropped together with the 70, and 300 gets an open end.
void TaVoChop::Segmenter::settimes(const std::vector<double> &t, const std::vector<double> &d)
{
  durations = d;
  times.clear();
  for (size_t j = 0; j < t.size(); ++j) {
    // Negative times are moved to 0, so several of them collapse into one entry by the test below.
    const double v = t[j] < 0 ? 0.0 : t[j];
    if (!times.empty() && !(v > times.back())) {
      if (times.size() < durations.size())
        durations.erase(durations.begin() + static_cast<long>(times.size()));
      continue;
    }
    times.push_back(v);
  }
  for (size_t j = 0; j < times.size(); ++j) {
    const double gap = j + 1 < times.size() ? times[j + 1] - times[j] : DBL_MAX;
    if (j < durations.size()) {
      // Written as a negated test so that NaN is replaced by the gap too, like zero, negative and
      // overlong durations.
      if (!(durations[j] > 0 && durations[j] <= gap))
        durations[j] = gap;
    } else {
      durations.push_back(gap);
    }
  }
  // Durations beyond the last time have no segment and are cut off.
  durations.resize(times.size());
  for (size_t j = 0; j < times.size(); ++j)
    printf("%s\t%ld: %6f %6f\n", j == 0 ? "settimes" : "", static_cast<long>(j), times[j],
           shown(durations[j]));
}

// Rewinds to the first segment and reads the attributes anew, so list and offset changes take
// effect here. The lists must be normalized before times is tested. With the defaults, last is 0
// and next is 242.
void TaVoChop::Segmenter::start()
{
  index = 0;
  lastOutStart = DBL_MAX;
  lastOutDuration = 0.0;
  listOffset = module->offsetAttr.value > 0 ? module->offsetAttr.value : 0.0;
  settimes(module->segtimesAttr.values(), module->segdurationsAttr.values());
  const double size = module->sizeAttr.value;
  if (times.empty()) {
    // Without a list, a size of 0 leaves one segment that stays open until finalize().
    last = listOffset;
    next = size > 0 ? last + size : DBL_MAX;
  } else {
    last = times[0] + listOffset;
    next = last + durations[0];
  }
}

TaVoChop::TaVoChop(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      offsetAttr(this, "offset", "Time Offset Before Starting Segmentation [ms]", false, 0.0),
      sizeAttr(this, "size", "Chop Size [ms] (0 = chop at end)", false, 242.0),
      segtimesAttr(this, "segtimes",
                   "Fixed Segmentation Times [ms, offset is added], overrides size", false),
      segdurationsAttr(this, "segdurations",
                       "Fixed Segment Durations [ms], used with chop.segtimes, optional", false),
      durationAttr(this, "duration", "Output Segment Duration", true, false),
      minAttr(this, "min", "Calculate Segment Min", true, false),
      maxAttr(this, "max", "Calculate Segment Max", true, false),
      meanAttr(this, "mean", "Calculate Segment Mean", true, true),
      stddevAttr(this, "stddev", "Calculate Segment StdDev", true, false),
      seg(this)
{}

int TaVoChop::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                               unsigned int height, const char **labels, bool hasVarSize,
                               double domain, unsigned int maxFrames)
{
  printf("\nTaVoChop streamAttributes timetags %d  rate %.0f  offset %f  width %d  height %d  "
         "labels %s  varsize %d  domain %f  maxframes %d\n",
         hasTimeTags ? 1 : 0, rate, offset, width, height, labels && labels[0] ? labels[0] : "n/a",
         hasVarSize ? 1 : 0, domain, maxFrames);
  seg.start();
  // Milliseconds per frame: a rate of 100 gives 10.
  framePeriod = 1000.0 / rate;
  durationOut = durationAttr.value;
  stats.assign(width, TempMod());
  stats.setFlags(minAttr.value, maxAttr.value, meanAttr.value, stddevAttr.value);
  // Read after the flags are set, with one more column when the duration is sent.
  outputSize = static_cast<unsigned int>(stats.numValues()) + (durationOut ? 1 : 0);
  out.assign(outputSize, 0.0f);
  std::vector<const char *> names;
  // table owns the label text behind names and has to stay alive until the call below returns.
  const std::vector<char> table =
      statLabels(stats, durationOut, labels, outputSize, labelSize, names);
  // Segments end at irregular times, so the output is always declared with time tags.
  return propagateStreamAttributes(true, rate, 0.0, outputSize, 1,
                                   outputSize ? names.data() : nullptr, false, 0.0, 1);
}

int TaVoChop::reset()
{
  seg.start();
  printf("TaVoChop reset: lastTime %f nextTime %f\n", shown(seg.last), shown(seg.next));
  stats.clear();
  return propagateReset();
}

// Sends the duration, if wanted, followed by the statistics. Without receivers the result is -1; a
// negative result from one receiver keeps the later ones from being called, otherwise the last
// receiver's result is returned.
int TaVoChop::output(double start, double duration, double weight)
{
  unsigned int k = 0;
  if (durationOut && outputSize > 0)
    out[k++] = static_cast<float>(duration);
  stats.getValues(out.data() + k, static_cast<int>(outputSize - k), true);
  int result = receivers.empty() ? -1 : 0;
  for (TaVo *r : receivers) {
    result = r->frames(start, weight, out.data(), outputSize, 1);
    if (result < 0)
      break;
  }
  seg.lastOutStart = start;
  seg.lastOutDuration = duration;
  return result;
}

int TaVoChop::frames(double time, double weight, float *values, unsigned int size, unsigned int num)
{
  const double chop = sizeAttr.value;
  const bool listed = !seg.times.empty();
  for (unsigned int f = 0; f < num; ++f) {
    const float *v = values + static_cast<size_t>(f) * size;
    const double t = time + f * framePeriod;
    if (t < seg.next && seg.next == DBL_MAX && chop > 0 && !listed)
      seg.next = t; // the size was set after the start
    // The boundary is handled before the frame is accumulated, so a frame at exactly the end time
    // counts towards the following segment.
    if (t >= seg.next) {
      double start, duration;
      if (!listed) {
        double l = seg.next;
        double from = seg.last;
        // Skips boundaries that a jump in time has passed, sending a single segment. With size
        // 100, next = 100 and t = 350, it reports start 200 and duration 100, then sets last to
        // 300 and next to 400.
        while (t >= l + chop && chop > 0) {
          from = l;
          l += chop;
        }
        start = from;
        duration = l - from;
        seg.last = l;
        seg.next = chop > 0 ? l + chop : DBL_MAX;
      } else {
        start = seg.last;
        duration = 0.0;
        // Steps over every listed segment that has ended by t and reports the last of them. With
        // times 0 and 100 and durations of 50, t = 60 reports the first segment and moves next to
        // 150.
        while (seg.next <= t && seg.index < seg.times.size()) {
          start = seg.times[seg.index] + seg.listOffset;
          duration = seg.durations[seg.index];
          seg.last = start;
          const size_t following = seg.index + 1;
          seg.next = following < seg.times.size()
                         ? seg.times[following] + seg.listOffset + seg.durations[following]
                         : DBL_MAX;
          ++seg.index;
        }
      }
      const int r = output(start, duration, weight);
      if (r != 0)
        return r;
    }
    bool inside;
    if (!listed) {
      inside = t >= seg.last;
    } else {
      // Listed segments include their start and exclude their end; frames in the gaps between them
      // enter no statistics.
      inside = seg.index < seg.times.size() && t >= seg.times[seg.index] + seg.listOffset &&
               t < seg.times[seg.index] + seg.listOffset + seg.durations[seg.index];
    }
    if (inside)
      stats.accumulate(v, size);
  }
  return 0;
}

// Sends the unfinished segment with its shortened duration: with size 100, next = 400 and an input
// end of 350, it starts at 300 and lasts 50.
int TaVoChop::finalize(double inputEnd)
{
  double start, duration;
  if (seg.times.empty()) {
    start = sizeAttr.value > 0 ? seg.next - sizeAttr.value : seg.listOffset;
    duration = inputEnd - start;
  } else if (seg.index >= seg.times.size() || inputEnd < seg.times[seg.index] + seg.listOffset) {
    // No listed segment has begun, or none is left; this duration makes the test below send
    // nothing.
    start = 0.0;
    duration = DBL_MAX;
  } else {
    start = seg.times[seg.index] + seg.listOffset;
    duration = inputEnd - start;
  }
  printf("TaVoChop finalize endtime %f  duration %f  size %ld  segment_index_ %d\n", inputEnd,
         shown(duration), static_cast<long>(seg.times.size()), static_cast<int>(seg.index));
  // DBL_MAX is itself finite, so isfinite() alone would let the "nothing to send" mark through.
  if (std::isfinite(duration) && duration < DBL_MAX) {
    const int r = output(inputEnd - duration, duration, 0.0);
    if (r < 0)
      return r;
  }
  return propagateFinalize(inputEnd);
}

// ---------------------------------------------------------------- gate

TaVoGate::TaVoGate(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      colindexAttr(this, "colindex", "Index of First Column Used for Onset Calculation", true, 0),
      numcolsAttr(this, "numcols", "Number of Columns Used for Onset Calculation", true, -1),
      thresholdAttr(this, "threshold", "Onset Threshold", false, -12.0),
      offthreshAttr(this, "offthresh", "Segment End Threshold", false, -80.0),
      mininterAttr(this, "mininter", "Minimum Onset Interval", false, 50.0),
      durationAttr(this, "duration", "Output Segment Duration", true, false),
      durthreshAttr(this, "durthresh", "Minumum Segment Duration", false, 0.0),
      maxdurAttr(this, "maxdur", "Maximum Segment Duration", false, 0.0),
      minAttr(this, "min", "Calculate Segment Min", true, false),
      maxAttr(this, "max", "Calculate Segment Max", true, false),
      meanAttr(this, "mean", "Calculate Segment Mean", true, false),
      stddevAttr(this, "stddev", "Calculate Segment StdDev", true, false),
      offsetAttr(this, "offset", "Time Offset Added To Onsets [ms]", false, 0.0)
{}

int TaVoGate::streamAttributes(bool, double rate, double, unsigned int width, unsigned int,
                               const char **labels, bool, double, unsigned int)
{
  framePeriod = 1000.0 / rate;
  // Output times are moved one frame period back, then by the offset: at a rate of 100 and offset
  // 0 the shift is -10.
  outputShift = offsetAttr.value - framePeriod;
  lastOnset = 0.0;
  segmentMode = durationAttr.value;
  if (segmentMode) {
    stats.assign(width, TempMod());
    stats.setFlags(minAttr.value, maxAttr.value, meanAttr.value, stddevAttr.value);
    outputSize = static_cast<unsigned int>(stats.numValues()) + 1;
    out.assign(outputSize, 0.0f);
    std::vector<const char *> names;
    const std::vector<char> table = statLabels(stats, true, labels, outputSize, 64, names);
    return propagateStreamAttributes(true, rate, 0.0, outputSize, 1, names.data(), false, 0.0, 1);
  }
  // Without durations an onset is a frame of no values, whose time is the whole message.
  outputSize = 0;
  return propagateStreamAttributes(true, rate, 0.0, 0, 0, nullptr, false, 0.0, 1);
}

int TaVoGate::reset()
{
  // The minimum interval is measured from this 0, so with the default of 50 the first onset cannot
  // come before 50 ms either.
  lastOnset = 0.0;
  open = false;
  stats.clear();
  return propagateReset();
}

int TaVoGate::output(double duration, double time, double weight)
{
  if (outputSize == 0)
    return 0;
  out[0] = static_cast<float>(duration);
  if (outputSize > 1)
    stats.getValues(out.data() + 1, static_cast<int>(outputSize - 1), true);
  int result = receivers.empty() ? -1 : 0;
  for (TaVo *r : receivers) {
    result = r->frames(time, weight, out.data(), outputSize, 1);
    if (result < 0)
      break;
  }
  return result;
}

int TaVoGate::frames(double time, double weight, float *values, unsigned int size, unsigned int num)
{
  for (unsigned int f = 0; f < num; ++f) {
    const float *v = values + static_cast<size_t>(f) * size;
    const double t = time + f * framePeriod;
    // In a frame of 4, both -1 and -5 give column 3. Adding 1 before negating keeps the smallest
    // long from overflowing.
    long start = colindexAttr.value;
    // Negative indices count from the end, once around the frame per size
    // (in constant time, whatever the index).
    if (start < 0 && size > 0)
      start = static_cast<long>(size) - 1 - (-(start + 1) % static_cast<long>(size));
    // A count below 1 means all columns from start on; the next line cuts the range at the frame's
    // end.
    const long n = numcolsAttr.value < 1 ? static_cast<long>(size) : numcolsAttr.value;
    const long count = std::min(static_cast<long>(size), start + n) - start;
    // A range outside the frame has no level: the gate neither opens nor closes on it.
    if (count <= 0)
      continue;
    double sum = 0.0;
    for (long i = 0; i < count; ++i)
      sum += v[start + i];
    const double level = sum / count;
    // A closed gate triggers on the level, an open one on reaching maxdur, which splits a long
    // segment in two. With maxdur 100 and an onset at 200, the frame at 300 ends the first part
    // and begins the second.
    const bool trigger = open
                             ? (maxdurAttr.value > 0 && t >= lastOnset + maxdurAttr.value)
                             : (level > thresholdAttr.value && t >= lastOnset + mininterAttr.value);
    int result = 0;
    if (segmentMode) {
      // The old segment is sent before lastOnset and the statistics take up the new frame. A
      // segment that falls below offthresh before reaching durthresh closes further down without
      // being sent.
      if (open && ((level < offthreshAttr.value && t - lastOnset >= durthreshAttr.value) ||
                   (maxdurAttr.value > 0 && t >= lastOnset + maxdurAttr.value)))
        result = output(t - lastOnset, lastOnset + outputShift, weight);
      if (trigger) {
        open = true;
        lastOnset = t;
        stats.accumulate(v, size);
      } else if (level < offthreshAttr.value) {
        open = false;
      } else if (open) {
        // Levels between the two thresholds keep an open segment open, so small dips do not end
        // it.
        stats.accumulate(v, size);
      }
    } else if (trigger) {
      result = receivers.empty() ? -1 : 0;
      for (TaVo *r : receivers) {
        result = r->frames(t + outputShift, weight, nullptr, 0, 1);
        if (result < 0)
          break;
      }
      // While the level stays above the threshold, this makes onsets repeat once per minimum
      // interval.
      lastOnset = t;
    }
    if (result != 0)
      return result;
  }
  return 0;
}

int TaVoGate::finalize(double inputEnd)
{
  // A segment still open at the end must meet the minimum duration as well; one that does not is
  // left out.
  if (segmentMode && open && inputEnd - lastOnset >= durthreshAttr.value) {
    const int r = output(inputEnd - lastOnset, lastOnset + outputShift, 0.0);
    if (r < 0)
      return r;
  }
  return propagateFinalize(inputEnd);
}
