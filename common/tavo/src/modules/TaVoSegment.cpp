/*
 * Cuts a stream into segments and tells the receivers where they start and end, either from a
 * fixed list of times or from onsets detected in the data. resetSegmentation picks the mode: with
 * segtimes set it builds a ListSegmenter, which frames asks at each frame time; otherwise frames
 * measures level and deviation of the chosen columns and compares them with thresholds. Markers go
 * out before the frame that caused them. The detection state carries over from block to block, and
 * finalize can close a segment still open.
 */
#include "tavo/modules/TaVoSegment.h"

#include <cfloat>
#include <cmath>

// True if t has reached a boundary. Several boundaries passed between two calls are reported as
// one, so the caller asks isOn for the state that holds at t. Times must not go backwards, as the
// list is not rewound.
bool Segmenter::isSegment(double t)
{
  if (t < nextBoundary)
    return false;
  // Every advance moves on through the list or lands on a boundary after t.
  while (advance(t) <= t) {
  }
  return true;
}

// Keeps the times strictly increasing, with one usable duration for each. Times 0, 100, 100, 300
// with durations 50, 20, 30, 40 lose the second 100 and its 30, leaving 50, 20, 40.
void ListSegmenter::settimes(const std::vector<double> &times, const std::vector<double> &durations)
{
  segdurations = durations;
  segtimes.clear();
  std::vector<double> kept;
  for (size_t j = 0; j < times.size(); ++j) {
    const double t = times[j] < 0 ? 0.0 : times[j];
    if (!segtimes.empty() && !(t > segtimes.back())) {
      // The number of times kept so far is also the position of the dropped time's duration, since
      // earlier drops have already closed their gaps.
      const size_t pos = segtimes.size();
      if (pos < segdurations.size())
        segdurations.erase(segdurations.begin() + static_cast<long>(pos));
      continue;
    }
    segtimes.push_back(t);
  }
  for (size_t j = 0; j < segtimes.size(); ++j) {
    // A missing, zero, negative or NaN duration, or one reaching past the next start, becomes the
    // gap. The last gap is DBL_MAX, so that segment can stay on to the end of the input.
    const double gap = j + 1 < segtimes.size() ? segtimes[j + 1] - segtimes[j] : DBL_MAX;
    if (j < segdurations.size()) {
      if (!(segdurations[j] > 0 && segdurations[j] <= gap))
        segdurations[j] = gap;
    } else {
      segdurations.push_back(gap);
    }
  }
  segdurations.resize(segtimes.size());
}

// Reads segtimes and offset, so both have to be set before. DBL_MAX as currentStart marks that no
// segment has begun.
void ListSegmenter::reset()
{
  currentStart = DBL_MAX;
  currentDuration = 0.0;
  index = 0;
  nextBoundary = segtimes.empty() ? DBL_MAX : segtimes[0] + offset;
}

// Moves from a start to the end of the same segment, or from there to the next start. With a start
// at 100, duration 50 and the next start at 300, t = 100 gives 150 and t = 150 gives 300.
double ListSegmenter::advance(double t)
{
  if (index >= segtimes.size()) {
    nextBoundary = DBL_MAX;
    return nextBoundary;
  }
  currentStart = segtimes[index] + offset;
  currentDuration = segdurations[index];
  if (t >= currentStart && t < currentStart + currentDuration) {
    nextBoundary = currentStart + currentDuration;
  } else {
    ++index;
    nextBoundary = index < segtimes.size() ? segtimes[index] + offset : DBL_MAX;
  }
  return nextBoundary;
}

bool ListSegmenter::isOn(double t)
{
  return currentStart != DBL_MAX && t >= currentStart && t < currentStart + currentDuration;
}

// Time since the start of the entry at index, or DBL_MAX if the list is used up or that start
// still lies ahead.
double ListSegmenter::getLastDuration(double t)
{
  if (index < segtimes.size() && t >= segtimes[index] + offset)
    return t - (segtimes[index] + offset);
  return DBL_MAX;
}

TaVoSegment::TaVoSegment(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      columnsAttr(this, "columns", "List of Names or Indices of Columns Used for Onset Calculation",
                  true),
      filtersizeAttr(this, "filtersize", "Filter Size", true, 3),
      thresholdAttr(this, "threshold", "Onset Threshold", false, 5.0),
      onsegmetricAttr(this, "onsegmetric", "Onset Detection Calculation Mode", true),
      mininterAttr(this, "mininter", "Minimum Onset Interval", false, 50.0),
      startisonsetAttr(this, "startisonset", "Place Marker at Start of Buffer", false, false),
      durthreshAttr(this, "durthresh", "Duration Threshold", false, 0.0),
      offthreshAttr(this, "offthresh", "Segment End Threshold", false, -80.0),
      maxsizeAttr(this, "maxsize", "Maximum Segment Duration", false, 0.0),
      odfoutputAttr(this, "odfoutput", "Output only onset detection function [DEPRECATED]", true,
                    false),
      outputmodeAttr(this, "outputmode",
                     "Choose output: nothing, passthru (default), onset detection function", true),
      offsetAttr(this, "offset", "Time Offset Added To Onsets [ms]", false, 0.0),
      segtimesAttr(this, "segtimes",
                   "Fixed Segmentation Times [ms, offset is added], overrides onseg detection",
                   false),
      segdurationsAttr(this, "segdurations",
                       "Fixed Segment Durations [ms], used with chop.segtimes, optional", false)
{
  // frames compares the metric's number with AbsMean, NegMean and the others, so the items have to
  // keep to the order of those constants.
  onsegmetricAttr.addEnumItem("mean", "Mean");
  onsegmetricAttr.addEnumItem("absmean", "Absolute Mean");
  onsegmetricAttr.addEnumItem("negmean", "Mean with Inverted Peaks");
  onsegmetricAttr.addEnumItem("square", "Mean Square");
  onsegmetricAttr.addEnumItem("rms", "Root of Mean Square");
  onsegmetricAttr.addEnumItem("kullbackleibler", "Kullback Leibler Divergence");
  outputmodeAttr.addEnumItem("off", "Off");
  outputmodeAttr.addEnumItem("thru", "Passthrough");
  outputmodeAttr.addEnumItem("odf", "Onset Detection Function");
  outputmodeAttr.set("thru");
}

void TaVoSegment::resetSegmentation()
{
  if (!segtimesAttr.empty()) {
    list.reset(new ListSegmenter);
    // outputShift lies one frame period below the offset attribute; with an offset of 0 it is
    // negative, and the list is not shifted.
    list->offset = outputShift < 0 ? 0.0 : outputShift;
    list->settimes(segtimesAttr.values(), segdurationsAttr.values());
    list->reset();
  } else {
    list.reset();
    // startState 1 means that the opening marker is due, 2 that it has been sent and end markers
    // are still held back, and 0 normal detection.
    if (startisonsetAttr.value) {
      previousOnset = segmentOn = true;
      startState = 1;
      lastOnset = -outputShift;
    } else {
      previousOnset = segmentOn = false;
      startState = 0;
      // So far back that the first onset meets both mininter and durthresh.
      lastOnset = -DBL_MAX;
    }
  }
}

int TaVoSegment::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                                  unsigned int height, const char **labels, bool hasVarSize,
                                  double domain, unsigned int)
{
  onsetColumns = selectColumns(columnsAttr, static_cast<int>(width), labels);
  framePeriod = 1000.0 / rate;
  // At a rate of 100 and offset 0 this is -10 ms, so a detected onset is dated one frame before
  // the frame that showed it. resetSegmentation reads the value, so it has to be set first.
  outputShift = offsetAttr.value - framePeriod;
  filter.setup(this, width, filtersizeAttr.value, static_cast<float>(offthreshAttr.value));
  resetSegmentation();
  // odfoutput keeps the output on even if outputmode is off. With the output off, the receivers
  // are told of a stream without columns but still get the segment markers.
  outputFlag = odfoutputAttr.value || static_cast<unsigned int>(outputmodeAttr.value) != Off;
  if (outputFlag)
    return propagateStreamAttributes(hasTimeTags, rate, offset, width, height, labels, hasVarSize,
                                     domain, 1);
  return propagateStreamAttributes(hasTimeTags, rate, offset, 0, 0, nullptr, hasVarSize, domain, 1);
}

int TaVoSegment::reset()
{
  filter.restart();
  resetSegmentation();
  return propagateReset();
}

// Gives 0 without receivers; a missing receiver is reported as -1 by the frame loop instead.
int TaVoSegment::sendSegment(double time, bool start)
{
  int result = 0;
  for (TaVo *r : receivers) {
    result = r->segment(time, start);
    if (result < 0)
      break;
  }
  return result;
}

int TaVoSegment::frames(double time, double weight, float *values, unsigned int size,
                        unsigned int num)
{
  const unsigned int metric = onsegmetricAttr.value;
  for (unsigned int f = 0; f < num; ++f) {
    float *v = values + static_cast<size_t>(f) * size;
    const double t = time + f * framePeriod;
    const unsigned int w = size < filter.width ? size : filter.width;
    int result = 0;
    if (list) {
      if (list->isSegment(t))
        result |= sendSegment(t, list->isOn(t));
    } else if (!onsetColumns.empty()) {
      double L, D;
      filter.measure(
          v, w, onsetColumns, metric == KullbackLeibler,
          [metric](double x, double m, double &l, double &d) {
            switch (metric) {
            case AbsMean:
              d += std::fabs(x - m);
              l += std::fabs(x);
              break;
            case NegMean: // the mean of inverted peaks: a fall counts as a rise
              d += m - x;
              l += x;
              break;
            case Square:
            case Rms:
              d += (x - m) * (x - m);
              l += x * x;
              break;
            case KullbackLeibler:
              // A zero on either side is left out of the divergence, as m / x or its logarithm
              // would not be finite.
              if (x != 0.0 && m != 0.0)
                d += m * std::log(m / x);
              l += x * x;
              break;
            default:
              d += x - m;
              l += x;
              break;
            }
          },
          L, D);
      // Taking the root of both puts them on the scale of the data, and so the two thresholds as
      // well.
      if (metric == Rms) {
        D = std::sqrt(D);
        L = std::sqrt(L);
      }
      // Three causes make an onset: a deviation above the threshold, unless the frame before was
      // an onset or mininter has not passed; the opening marker; or maxsize reached since the last
      // onset, which splits a long segment.
      const bool onset =
          (D > thresholdAttr.value && !previousOnset && t >= lastOnset + mininterAttr.value) ||
          startState == 1 || (maxsizeAttr.value > 0 && t >= lastOnset + maxsizeAttr.value);
      // A level under offthresh ends a segment, but not before startState is back at 0.
      const bool end = L < offthreshAttr.value && startState == 0;
      if (onset || (end && segmentOn)) {
        // durthresh applies to starts as well as ends. Sooner than that after the last onset no
        // marker goes out, the opening one excepted, while lastOnset and segmentOn below are
        // updated all the same.
        const bool passes = t - lastOnset >= durthreshAttr.value;
        if (passes || startState == 1) {
          if (startState == 1)
            startState = 2;
          else if (startState == 2 && onset && passes)
            startState = 0;
          result |= sendSegment(t + outputShift, onset);
        }
      }
      if (onset) {
        segmentOn = true;
        lastOnset = t;
      } else if (end) {
        segmentOn = false;
      }
      previousOnset = onset;
    }
    int fr = receivers.empty() ? -1 : 0;
    for (TaVo *r : receivers) {
      // With the output off the receivers still get each frame time, but no values.
      fr = outputFlag ? r->frames(t, weight, v, w, 1) : r->frames(t, weight, nullptr, 0, 1);
      if (fr < 0)
        break;
    }
    // Any nonzero result, a missing receiver included, ends the block, and its remaining frames
    // are not examined.
    result |= fr;
    if (result != 0)
      return result;
  }
  return 0;
}

int TaVoSegment::finalize(double inputEnd)
{
  if (list) {
    // Closes a listed segment that is still running. The list's times already contain their
    // offset, so no shift is added here, unlike for a detected segment.
    if (list->getLastDuration(inputEnd) != DBL_MAX && list->isOn(inputEnd)) {
      const int r = sendSegment(inputEnd, false);
      if (r < 0)
        return r;
    }
  } else if (segmentOn && inputEnd - lastOnset >= durthreshAttr.value) {
    const int r = sendSegment(inputEnd + outputShift, false);
    if (r < 0)
      return r;
  }
  return propagateFinalize(inputEnd);
}
