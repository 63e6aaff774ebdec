/*
 * Rebuilds the rows of passing frames: one module keeps chosen columns and rows, the two others
 * copy the rows and append columns holding constants or a running index. In each of them
 * streamAttributes works out the output layout, allocates the buffer and describes the new stream
 * to the receivers, and frames relies on that layout, so the description must come first. Output
 * is written to the module's own buffer and leaves in blocks no larger than the described frame
 * count. Without receivers, frames returns -1.
 */
#include "tavo/modules/TaVoSelect.h"

#include <algorithm>
#include <climits>

namespace {
// Frames beyond the description are sent in pieces of this many at most.
unsigned int frameRoom(size_t bufferSize, size_t frameSize)
{
  // As the buffer is sized as frame size times described frames, the quotient is that frame count;
  // an empty selection gives 0 instead of a division by zero.
  return frameSize ? static_cast<unsigned int>(bufferSize / frameSize) : 0;
}
// Output rows of the column-appending modules: each input row's W values,
// then the columns append(row + W) writes. Rows per frame are bounded by the
// described height and frames go out in blocks of the described count, so the
// buffer is never overrun; send(buffer, frame size, frames) passes a block on.
template <class Append, class Send>
int appendColumns(std::vector<float> &buffer, unsigned int W, unsigned int outWidth,
                  unsigned int rowsPerFrame, unsigned int maxFrames, const float *values,
                  unsigned int size, unsigned int num, Append append, Send send)
{
  // Only whole rows count: 7 values at W = 3 give 2 rows and the last value is dropped. Frames
  // without input columns still get one row for the appended values.
  const unsigned int rows = std::min(W == 0 ? 1u : size / W, rowsPerFrame);
  const size_t frameOut = static_cast<size_t>(outWidth) * rows;
  unsigned int done = 0;
  int result = 0;
  // With num = 5 and maxFrames = 2 the blocks hold 2, 2 and 1 frames. A call with num = 0 enters
  // once, so the receivers still see it.
  while (done < num || (num == 0 && done == 0)) {
    const unsigned int n = std::min(num - done, maxFrames);
    for (unsigned int f = 0; f < n; ++f) {
      const float *in = values + static_cast<size_t>(done + f) * size;
      float *out = buffer.data() + f * frameOut;
      for (unsigned int r = 0; r < rows; ++r) {
        float *row = out + static_cast<size_t>(r) * outWidth;
        for (unsigned int c = 0; c < W; ++c)
          row[c] = in[static_cast<size_t>(r) * W + c];
        // Runs once per output row in stream order; TaVoIndex depends on this because its append
        // advances the index.
        append(row + W);
      }
    }
    result = send(buffer.data(), static_cast<unsigned int>(frameOut), n);
    // A negative result ends the sending. The test for n == 0 ends the empty pass, where done
    // would stay 0 and the loop would never finish.
    if (result < 0 || n == 0)
      break;
    done += n;
  }
  return result;
}

} // namespace

TaVoSelect::TaVoSelect(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      colsAttr(this, "cols",
               "List of Column Names or Column Indices to select (starting with 0) [DEPRECATED]",
               true),
      columnsAttr(this, "columns",
                  "List of Column Names or Column Indices to select (starting with 0)", true),
      rowsAttr(this, "rows", "List of Row Indices to Select", true)
{}

int TaVoSelect::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int w,
                                 unsigned int h, const char **labels, bool hasVarSize,
                                 double domain, unsigned int frames)
{
  width = w;
  height = h;
  // The deprecated cols list counts only while columns is empty.
  columns =
      selectColumns(columnsAttr.empty() ? colsAttr : columnsAttr, static_cast<int>(w), labels);
  rows = lookup_column_indices(rowsAttr, static_cast<int>(h));
  frameSize = static_cast<unsigned int>(columns.size() * rows.size());
  maxFrames = std::max(1u, frames);
  // Room for at least one frame is kept even when the stream describes 0 frames, while the
  // receivers are still told the original count.
  buffer.assign(static_cast<size_t>(frameSize) * maxFrames, 0.0f);
  std::vector<const char *> out;
  if (labels)
    for (unsigned int c : columns)
      out.push_back(labels[c]);
  return propagateStreamAttributes(
      hasTimeTags, rate, offset, static_cast<unsigned int>(columns.size()),
      static_cast<unsigned int>(rows.size()), labels && !out.empty() ? out.data() : nullptr,
      hasVarSize, domain, frames);
}

int TaVoSelect::frames(double time, double weight, float *values, unsigned int size,
                       unsigned int num)
{
  if (receivers.empty())
    return -1;
  const unsigned int room = frameRoom(buffer.size(), frameSize);
  const size_t nc = columns.size();
  unsigned int done = 0;
  int result = 0;
  // More frames than described go out in several calls, never past the buffer.
  while (done < num || (num == 0 && done == 0)) {
    // An empty selection has no room, so n is 0 and a single call with no frames goes out.
    const unsigned int n = room ? std::min(num - done, room) : 0;
    for (unsigned int i = 0; i < n; ++i) {
      const float *in = values + static_cast<size_t>(done + i) * size;
      float *out = buffer.data() + static_cast<size_t>(i) * frameSize;
      for (size_t j = 0; j < rows.size(); ++j)
        for (size_t k = 0; k < nc; ++k) {
          // Values lie row by row: with width 4, row 2 and column 1 are found at 2 * 4 + 1 = 9.
          // The selected order is the output order.
          const size_t src = static_cast<size_t>(rows[j]) * width + columns[k];
          // Rows missing from a short frame of a variable-size stream read as 0.
          out[j * nc + k] = src < size ? in[src] : 0.0f;
        }
    }
    result = propagateFrames(time, weight, buffer.data(), frameSize, n);
    if (result < 0 || n == 0)
      break;
    done += n;
  }
  return result;
}

TaVoConst::TaVoConst(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      valueAttr(this, "value", "list of values to store for added columns", false),
      nameAttr(this, "name", "list of names of added columns", true)
{
  valueAttr.set(0u, 0.0);
  nameAttr.set(0u, "Constant");
}

int TaVoConst::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                                unsigned int height, const char **labels, bool hasVarSize,
                                double domain, unsigned int frames)
{
  // The longer list decides: two values and three names add three columns, the last one filled
  // with 0. Columns without a name are called "Constant".
  added = static_cast<unsigned int>(std::max(valueAttr.size(), nameAttr.size()));
  inWidth = width;
  outWidth = width + added;
  rowsPerFrame = height ? height : 1;
  maxFrames = std::max(1u, frames);
  buffer.assign(static_cast<size_t>(maxFrames) * rowsPerFrame * outWidth, 0.0f);
  // The strings live in a member because out holds only pointers into them. The store must be
  // complete before c_str() is taken, as a later assignment could move the text.
  labelStore.assign(outWidth, std::string());
  for (unsigned int c = 0; c < width; ++c)
    labelStore[c] = labels && labels[c] ? labels[c] : "";
  for (unsigned int a = 0; a < added; ++a)
    labelStore[width + a] =
        a < nameAttr.size() && nameAttr[a] ? std::string(nameAttr[a]) : std::string("Constant");
  std::vector<const char *> out(outWidth);
  for (unsigned int c = 0; c < outWidth; ++c)
    out[c] = labelStore[c].c_str();
  return propagateStreamAttributes(hasTimeTags, rate, offset, outWidth, height, out.data(),
                                   hasVarSize, domain, frames);
}

int TaVoConst::frames(double time, double weight, float *values, unsigned int size,
                      unsigned int num)
{
  if (receivers.empty())
    return -1;
  // The column count was fixed by the description, so values added to the list since then are
  // ignored and missing ones are written as 0.
  const unsigned int nv = static_cast<unsigned int>(std::min<size_t>(valueAttr.size(), added));
  return appendColumns(
      buffer, inWidth, outWidth, rowsPerFrame, maxFrames, values, size, num,
      [&](float *extra) {
        for (unsigned int a = 0; a < added; ++a)
          extra[a] = a < nv ? valueAttr[a] : 0.0f;
      },
      [&](float *out, unsigned int frameSize, unsigned int n) {
        return propagateFrames(time, weight, out, frameSize, n);
      });
}

TaVoIndex::TaVoIndex(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      startAttr(this, "start", "start value", false, 0),
      incrAttr(this, "incr", "index increment", true, 1)
{}

int TaVoIndex::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                                unsigned int height, const char **labels, bool hasVarSize,
                                double domain, unsigned int frames)
{
  inWidth = width;
  outWidth = width + 1;
  rowsPerFrame = height ? height : 1;
  maxFrames = std::max(1u, frames);
  buffer.assign(static_cast<size_t>(maxFrames) * rowsPerFrame * outWidth, 0.0f);
  // A new description restarts the index, just as reset does.
  current = startAttr.value;
  labelStore.assign(outWidth, std::string());
  for (unsigned int c = 0; c < width; ++c)
    labelStore[c] = labels && labels[c] ? labels[c] : "";
  labelStore[width] = "Index";
  std::vector<const char *> out(outWidth);
  for (unsigned int c = 0; c < outWidth; ++c)
    out[c] = labelStore[c].c_str();
  return propagateStreamAttributes(hasTimeTags, rate, offset, outWidth, height, out.data(),
                                   hasVarSize, domain, frames);
}

int TaVoIndex::reset()
{
  current = startAttr.value;
  return propagateReset();
}

int TaVoIndex::frames(double time, double weight, float *values, unsigned int size,
                      unsigned int num)
{
  if (receivers.empty())
    return -1;
  return appendColumns(
      buffer, inWidth, outWidth, rowsPerFrame, maxFrames, values, size, num,
      [&](float *extra) {
        // The index counts rows, not frames, and runs on across calls: start 0 and incr 2 with
        // three rows per frame give 0, 2, 4, then 6, 8, 10. As a float it is exact only up to
        // 16777216; beyond that neighbouring indices can come out equal.
        extra[0] = static_cast<float>(current);
        // The index stops at the ends of int instead of overflowing.
        current = static_cast<int>(std::min<long long>(
            INT_MAX, std::max<long long>(INT_MIN, 0LL + current + incrAttr.value)));
      },
      [&](float *out, unsigned int frameSize, unsigned int n) {
        return propagateFrames(time, weight, out, frameSize, n);
      });
}
