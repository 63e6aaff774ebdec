// Per-segment summaries: the frames between segment calls are accumulated and
// one frame of the chosen statistics (and duration) is sent when the segment
// closes. Each external instantiates one combination of the five switches.
#ifndef TAVO_TAVOTEMPORALMODELING_H
#define TAVO_TAVOTEMPORALMODELING_H

#include <cstdio>
#include <string>
#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"
#include "tavo/modules/TempMod.h"

// Turns each segment into one output frame. While a segment is open, frames() feeds the selected
// columns into stats; segment() then writes the optional duration and the enabled statistics to
// output and sends them to the receivers. streamAttributes must run first, because it sizes stats,
// gather and output and decides between summary and marker operation. With no output values at
// all, segment() sends an empty frame instead. finalize() closes a segment still open, and reset()
// discards one.
template <bool Min, bool Max, bool Mean, bool StdDev, bool Duration>
class TaVoTemporalModeling : public TaVo {
public:
  TaVoTemporalModeling(Parent *parent = nullptr, TaVo *receiver = nullptr)
      : TaVo(parent, receiver),
        columnsAttr(this, "columns", "List of Column Names or Indices to Use (empty for all)", true)
  {}

  int streamAttributes(bool, double rate, double, unsigned int width, unsigned int,
                       const char **labels, bool, double, unsigned int) override
  {
    std::vector<const char *> selected;
    const char **useLabels = labels;
    if (columnsAttr.empty()) {
      allColumns = true;
      numColumns = width;
    } else {
      allColumns = false;
      indices = selectColumns(columnsAttr, static_cast<int>(width), labels);
      numColumns = static_cast<unsigned int>(indices.size());
      gather.assign(numColumns, 0.0f);
      if (labels) {
        for (unsigned int i : indices)
          selected.push_back(labels[i]);
        // The labels must follow the order of indices, so that label c names the value that
        // frames() puts in gather[c].
        useLabels = selected.data();
      }
    }
    segmentStart = 0.0;
    stats.resize(numColumns);
    stats.setFlags(Min, Max, Mean, StdDev);
    // Two columns with minimum, maximum and duration give 2 * 2 + 1 = 5 values.
    outputSize = static_cast<unsigned int>(stats.numValues()) + (Duration ? 1 : 0);
    // Also true when a statistics variant without duration ends up with no columns.
    marker = outputSize == 0;
    output.resize(outputSize, 0.0f);

    const int L = 64;
    // One slot of 64 characters per output value; the extra byte keeps the table non-empty when
    // there are none. The table is never resized, so the pointers collected in out hold, but only
    // until this call returns.
    std::vector<char> table(static_cast<size_t>(outputSize) * L + 1, 0);
    int n = 0;
    if (Duration) {
      snprintf(table.data(), L, "Duration");
      n = 1;
    }
    for (unsigned int c = 0; c < numColumns && n < static_cast<int>(outputSize); ++c)
      n += stats[c].getLabels(useLabels ? useLabels[c] : nullptr,
                              table.data() + static_cast<size_t>(n) * L, L,
                              static_cast<int>(outputSize) - n);
    std::vector<const char *> out(outputSize);
    for (unsigned int i = 0; i < outputSize; ++i)
      out[i] = table.data() + static_cast<size_t>(i) * L;
    return propagateStreamAttributes(true, rate, 0.0, outputSize, outputSize ? 1 : 0,
                                     outputSize ? out.data() : nullptr, false, 0.0, 1);
  }

  int frames(double, double, float *values, unsigned int size, unsigned int num) override
  {
    // Frames outside a segment are dropped, so nothing before the first start reaches the
    // statistics.
    if (!segmentOn)
      return 0;
    for (unsigned int f = 0; f < num; ++f) {
      const float *v = values + static_cast<size_t>(f) * size;
      if (allColumns) {
        stats.accumulate(v, size < numColumns ? size : numColumns);
      } else {
        // A selected column beyond the width of this frame counts as 0, which keeps gather at its
        // full length.
        for (size_t k = 0; k < indices.size(); ++k)
          gather[k] = indices[k] < size ? v[indices[k]] : 0.0f;
        stats.accumulate(gather.data(), gather.size());
      }
    }
    return 0;
  }

  int segment(double time, bool start) override
  {
    int result = 0;
    if (marker) {
      // Start and end calls both send an empty frame, stamped with the time of the call.
      for (TaVo *r : receivers) {
        result = r->frames(time, 0.0, nullptr, 0, 1);
        if (result < 0)
          break;
      }
    } else if (!start || segmentOn) {
      // A start during an open segment closes the old one first. With starts at 100 and 350, the
      // second call sends a frame stamped 100 with duration 250, then opens the segment at 350.
      unsigned int k = 0;
      if (Duration)
        output[k++] = static_cast<float>(time - segmentStart);
      // Passing true clears each column as it is read, so the next segment starts from empty
      // statistics.
      stats.getValues(output.data() + k, static_cast<int>(outputSize - k), true);
      result = receivers.empty() ? -1 : 0;
      for (TaVo *r : receivers) {
        result = r->frames(segmentStart, 0.0, output.data(), outputSize, 1);
        if (result < 0)
          break;
      }
    }
    // Updated only after sending, which still needs the old start for the stamp and the duration.
    // This is reached even when a receiver failed.
    segmentStart = time;
    segmentOn = start;
    return result;
  }

  int finalize(double inputEnd) override
  {
    if (segmentOn) {
      // The last summary has to go out before the receivers are finalized; if sending it fails,
      // finalize is not passed on.
      const int r = segment(inputEnd, false);
      if (r < 0)
        return r;
    }
    return propagateFinalize(inputEnd);
  }

  int reset() override
  {
    segmentStart = 0.0;
    segmentOn = false;
    // Drops a half-gathered segment without sending a frame for it.
    stats.clear();
    return propagateReset();
  }

  TaVoVarSizeAttr<TaVo::Atom> columnsAttr;

private:
  double segmentStart = 0.0;
  bool segmentOn = false;
  bool marker = false;
  unsigned int numColumns = 0;
  bool allColumns = true;
  std::vector<unsigned int> indices;
  std::vector<float> gather;
  TempModArray stats;
  std::vector<float> output;
  unsigned int outputSize = 0;
};

typedef TaVoTemporalModeling<true, false, false, false, false> TaVoSegMin;
typedef TaVoTemporalModeling<false, true, false, false, false> TaVoSegMax;
typedef TaVoTemporalModeling<true, true, false, false, false> TaVoSegMinMax;
typedef TaVoTemporalModeling<false, false, true, false, false> TaVoSegMean;
typedef TaVoTemporalModeling<false, false, false, true, false> TaVoSegStd;
typedef TaVoTemporalModeling<false, false, true, true, false> TaVoSegMeanStd;
// Sends one value whatever the number of columns, as no statistic is enabled.
typedef TaVoTemporalModeling<false, false, false, false, true> TaVoSegDuration;
typedef TaVoTemporalModeling<false, false, false, false, false> TaVoSegMarker;

#endif
