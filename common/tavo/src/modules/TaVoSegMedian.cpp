/*
 * Reduces the frames of a segment in two ways: one module collects them in a ring and sends each
 * column's median when the segment closes, the other forwards the first few frames once enough
 * have come in. In both, segment switches segmentOn, and frames ignores input while it is off.
 * streamAttributes has to come first, as it picks the columns and sizes the buffers. finalize
 * sends what is still held before it passes the end of the input on.
 */
#include "tavo/modules/TaVoSegMedian.h"

#include <cmath>

#include "osk/osk_stats.h"
#include "tavo/TaVoBounds.h"

TaVoSegMedian::TaVoSegMedian(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      columnsAttr(this, "columns", "List of Column Names or Indices to Use (empty for all)", true),
      maxsizeAttr(this, "maxsize", "Maximum Buffer Size [ms]", true, 5000.0)
{}

int TaVoSegMedian::streamAttributes(bool, double rate, double, unsigned int width,
                                    unsigned int height, const char **labels, bool, double,
                                    unsigned int)
{
  // The buffer length in frames: 5000 ms at a rate of 100 give 500. The negated test also catches
  // NaN, and the limit of 1e7 comes before the cast, as a double beyond the range of unsigned int
  // must not be converted.
  double cap = std::ceil(maxsizeAttr.value * rate / 1000.0);
  if (!(cap >= 1.0))
    cap = 1.0;
  if (cap > 1e7)
    cap = 1e7;
  const unsigned int capacity = static_cast<unsigned int>(cap);
  std::vector<const char *> names;
  unsigned int outWidth, outHeight;
  // Without a column list every value of the matrix gets its own median, and each row repeats the
  // column labels. With a list the output is a single row of the chosen columns.
  if (columnsAttr.empty()) {
    allColumns = true;
    indices.clear();
    rowLength = width * height;
    outWidth = width;
    outHeight = height;
    if (labels)
      for (unsigned int c = 0; c < rowLength; ++c)
        names.push_back(width ? labels[c % width] : nullptr);
  } else {
    allColumns = false;
    indices = selectColumns(columnsAttr, static_cast<int>(width), labels);
    rowLength = static_cast<unsigned int>(indices.size());
    outWidth = rowLength;
    outHeight = rowLength ? 1 : 0;
    if (labels)
      for (unsigned int i : indices)
        names.push_back(labels[i]);
  }
  // setup runs only on a change of size; an equal description leaves the ring and its frames as
  // they are.
  if (capacity != ring.size || rowLength != ring.width)
    ring.setup(capacity, rowLength);
  medians.assign(rowLength, 0.0f);
  segmentStart = 0.0;
  std::vector<const char *> out;
  if (labels) {
    // The store gets its full length first, so that growth cannot invalidate the c_str() pointers
    // collected in out.
    labelStore.assign(names.size(), std::string());
    for (size_t i = 0; i < names.size(); ++i) {
      labelStore[i] = std::string(names[i] ? names[i] : "") + "Median";
      out.push_back(labelStore[i].c_str());
    }
  }
  return propagateStreamAttributes(true, rate, 0.0, outWidth, outHeight,
                                   labels && !out.empty() ? out.data() : nullptr, false, 0.0, 1);
}

int TaVoSegMedian::reset()
{
  ring.restart();
  return propagateReset();
}

int TaVoSegMedian::frames(double time, double, float *values, unsigned int size, unsigned int num)
{
  if (!segmentOn || ring.size == 0)
    return 0;
  for (unsigned int f = 0; f < num; ++f) {
    // True only for the frame that takes the last free slot, so the warning comes once per filling
    // and not with each row overwritten later.
    if (ring.filled + 1 == ring.size)
      signalWarning("tavo.segmedian: buffer is full, discarding older values");
    const float *v = values + static_cast<size_t>(f) * size;
    float *row = ring.values.data() + static_cast<size_t>(ring.index) * rowLength;
    ring.times[ring.index] = time;
    for (unsigned int k = 0; k < rowLength; ++k) {
      // A column missing from a short frame enters the median as 0.
      const unsigned int src = allColumns ? k : indices[k];
      row[k] = src < size ? v[src] : 0.0f;
    }
    // filled follows index up to the first wrap and then stays at ring.size: with 3 slots index
    // runs 1, 2, 0 and filled 1, 2, 3.
    if (++ring.index >= ring.size) {
      ring.index = 0;
      ring.filled = ring.size;
    } else if (ring.filled < ring.index) {
      ring.filled = ring.index;
    }
  }
  return 0;
}

// A new start while a segment is on closes that one first, so its medians go out before the next
// begins. A segment without frames sends nothing.
int TaVoSegMedian::segment(double time, bool start)
{
  int result = 0;
  if ((!start || segmentOn) && ring.filled > 0) {
    // Zero-based rank of the middle: 5 frames give 2, and 4 frames give 1.5, between the two
    // middle values. A median does not depend on order, so a wrapped ring can be read from slot 0.
    const float rank = (ring.filled - 1) * 0.5f;
    for (unsigned int k = 0; k < rowLength; ++k)
      medians[k] = osk_selection_stride(ring.values.data() + k, static_cast<int>(rowLength),
                                        static_cast<int>(ring.filled), rank);
    result = receivers.empty() ? -1 : 0;
    for (TaVo *r : receivers) {
      // The medians carry the start time of their segment, so segmentStart may take the new time
      // only after this loop.
      result = r->frames(segmentStart, 0.0, medians.data(), rowLength, 1);
      if (result < 0)
        break;
    }
    ring.restart();
  }
  segmentStart = time;
  segmentOn = start;
  return result;
}

// The input may end inside a segment; closing it here sends its medians before the receivers are
// told of the end.
int TaVoSegMedian::finalize(double inputEnd)
{
  const int r = segment(inputEnd, false);
  if (r < 0)
    return r;
  return propagateFinalize(inputEnd);
}

TaVoSegFirst::TaVoSegFirst(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      columnsAttr(this, "columns", "List of Column Names or Indices to Use (empty for all)", true),
      numframesAttr(this, "numframes", "Number of Frames to Pass on", false, 1u)
{}

int TaVoSegFirst::streamAttributes(bool, double rate, double, unsigned int width,
                                   unsigned int height, const char **labels, bool, double domain,
                                   unsigned int)
{
  segmentOn = false;
  std::vector<const char *> names;
  const char **outLabels = labels;
  if (!columnsAttr.empty()) {
    allColumns = false;
    indices = selectColumns(columnsAttr, static_cast<int>(width), labels);
    numColumns = static_cast<unsigned int>(indices.size());
    gather.assign(numColumns, 0.0f);
    if (labels) {
      // names only borrows the caller's strings and lives until this method returns, so outLabels
      // is good for the propagating call alone.
      for (unsigned int i : indices)
        names.push_back(labels[i]);
      outLabels = names.data();
    }
  } else {
    allColumns = true;
    numColumns = width;
  }
  frameWidth = allColumns ? width * height : numColumns;
  // Room for numframes frames, so that storing them allocates nothing.
  storedCount = 0;
  const unsigned int n = tavo_bounds::clipCount(this, "number of frames", storedFrames(), 0,
                                                tavo_bounds::mostItems(frameWidth + 1ull, 65536u));
  stored.assign(n, std::vector<float>());
  for (std::vector<float> &v : stored)
    v.reserve(frameWidth);
  storedTimes.assign(n, 0.0);
  return propagateStreamAttributes(true, rate, 0.0, numColumns, height, outLabels, false, domain,
                                   1);
}

// Sends the stored frames in order with their own times. A negative result ends the round of
// receivers for that frame but not the later frames. As the results are joined by OR, its sign bit
// keeps the total negative.
int TaVoSegFirst::passStored()
{
  int combined = 0;
  for (size_t i = 0; i < storedCount; ++i) {
    int result = receivers.empty() ? -1 : 0;
    for (TaVo *r : receivers) {
      result = r->frames(storedTimes[i], 0.0, stored[i].data(),
                         static_cast<unsigned int>(stored[i].size()), 1);
      if (result < 0)
        break;
    }
    combined |= result;
  }
  return combined;
}

int TaVoSegFirst::frames(double time, double, float *values, unsigned int size, unsigned int num)
{
  // numframes is read again for each block under the same limit as in streamAttributes, so a
  // larger value makes the storage grow and a smaller one drops surplus frames.
  const unsigned int n = static_cast<unsigned int>(std::min<long long>(
      std::max(storedFrames(), 0LL), tavo_bounds::mostItems(frameWidth + 1ull, 65536u)));
  if (n < storedCount)
    storedCount = n;
  if (stored.size() < n) {
    stored.resize(n);
    storedTimes.resize(n, 0.0);
  }
  int result = 0;
  for (unsigned int f = 0; f < num; ++f) {
    if (!segmentOn || storedCount >= n)
      continue;
    const float *v = values + static_cast<size_t>(f) * size;
    std::vector<float> &copy = stored[storedCount];
    if (allColumns) {
      copy.assign(v, v + (size < frameWidth ? size : frameWidth));
    } else {
      copy.resize(numColumns);
      for (unsigned int k = 0; k < numColumns; ++k)
        copy[k] = indices[k] < size ? v[indices[k]] : 0.0f;
    }
    storedTimes[storedCount] = time;
    ++storedCount;
    // While numframes stays the same this happens once per segment: storedCount remains at n,
    // which blocks further storing, until segment sets it to 0.
    if (storedCount == n && n > 0)
      result = passStored();
  }
  return result;
}

// Frames held from a segment shorter than numframes are dropped here; only finalize sends an
// incomplete set.
int TaVoSegFirst::segment(double time, bool start)
{
  storedCount = 0;
  segmentOn = start;
  return TaVo::segment(time, start);
}

int TaVoSegFirst::finalize(double inputEnd)
{
  // A complete set has already gone out in frames, so only a smaller count is sent.
  if (storedCount > 0 && static_cast<long long>(storedCount) < storedFrames()) {
    const int r = passStored();
    storedCount = 0;
    if (r < 0)
      return r;
  }
  return propagateFinalize(inputEnd);
}

int TaVoSegFirst::reset()
{
  segmentOn = false;
  storedCount = 0;
  return propagateReset();
}
