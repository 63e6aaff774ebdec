/*
 * Learns the count, minimum, maximum, mean and standard deviation of each column and normalizes
 * values by subtracting the mean and dividing by the deviation. Setup sizes and clears the state.
 * After that, train with an itercount of 0 or below gathers statistics and passes the input on,
 * while a positive itercount passes on a mix of raw and normalized values. Outside training,
 * frames applies the full normalization. The model can also be replaced from JSON text, so its
 * width may differ from the stream's, and the loops check for that.
 */
#include "vamo/VamoStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vamo_json.h"

namespace {

// Largest finite float, held as a double. It is the starting minimum and, negated, the starting
// maximum, so that ordinary values replace both.
constexpr double kFloatMax = 3.4028234663852886e+38;

} // namespace

// ---------------------------------------------------------------- model

std::string stats_model_data::text() const
{
  std::string t = "{ \"num\":  ";
  vamo_json::appendUnsignedArray(t, num);
  t += ",\n  \"min\":  ";
  vamo_json::appendArray(t, min);
  t += ",\n  \"max\":  ";
  vamo_json::appendArray(t, max);
  t += ",\n  \"mean\": ";
  vamo_json::appendArray(t, mean);
  t += ",\n  \"std\":  ";
  vamo_json::appendArray(t, std);
  t += "\n}";
  return t;
}

// Builds the whole text just to measure it and adds one for the terminating zero. A buffer of this
// size is the smallest that to_json accepts for the same model.
unsigned int stats_model_data::json_size()
{
  return static_cast<unsigned int>(text().size() + 1);
}

char *stats_model_data::to_json(char *out, unsigned int size)
{
  if (size == 0)
    return nullptr;
  try {
    return vamo_json::copyOut(text(), out, size);
  } catch (...) {
    return nullptr;
  }
}

int stats_model_data::from_json(const char *text)
{
  if (!text || !*text)
    return -1;
  rapidjson::Document root;
  if (!vamo_json::parse("vamo.stats", text, root))
    return -1;
  std::vector<int32_t> n;
  if (!vamo_json::readInts(root, "num", n))
    return -1;
  num.assign(n.begin(), n.end());
  if (!vamo_json::readDoubles(root, "min", min) || !vamo_json::readDoubles(root, "max", max) ||
      !vamo_json::readDoubles(root, "mean", mean) || !vamo_json::readDoubles(root, "std", std))
    return -1;
  // The five arrays run in parallel, one entry per column. A missing member reads as an empty
  // array, so it is caught here unless the others are empty too.
  if (min.size() != num.size() || max.size() != num.size() || mean.size() != num.size() ||
      std.size() != num.size()) {
    std::printf("vamo.stats model dimension mismatch error in\n\n%s\n", text);
    std::printf("%lu =? %lu =? %lu =? %lu =? %lu =? %u\n", static_cast<unsigned long>(num.size()),
                static_cast<unsigned long>(min.size()), static_cast<unsigned long>(max.size()),
                static_cast<unsigned long>(mean.size()), static_cast<unsigned long>(std.size()),
                static_cast<unsigned int>(n.size()));
    std::fflush(stdout);
    return -1;
  }
  return 0;
}

// ---------------------------------------------------------------- module

VamoStats::VamoStats(TaVo::Parent *parent, Vamo *receiver)
    : Vamo(parent, receiver),
      alpha(this, "alpha", "Normalization step factor for training iteration", false, 0.1f)
{}

int VamoStats::setup(int numbuffers, int numtracks, const int *numframes,
                     TaVoStreamAttributes **streamattrs)
{
  if (numtracks != 1 || numbuffers < 0 || (numbuffers > 0 && !numframes) || !streamattrs ||
      !streamattrs[0])
    return -1;
  for (int b = 0; b < numbuffers; ++b)
    if (numframes[b] < 0)
      return -1;
  const TaVoStreamAttributes &first = *streamattrs[0];
  const size_t v = static_cast<size_t>(first.width()) * first.height();
  if (v == 0 || v > 0x7fffffff)
    return -1;

  numBuffers = numbuffers;
  attrs = first;
  numFrames.assign(numframes, numframes + numbuffers);
  frameSize = static_cast<int>(v);

  // Statistics restart only here. The sums are not cleared in train, so several learning calls
  // after one setup add up to one set of data.
  sums.assign(v, 0.0);
  sumsSquares.assign(v, 0.0);
  model.num.assign(v, 0);
  model.mean.assign(v, 0.0);
  model.std.assign(v, 0.0);
  model.min.assign(v, kFloatMax);
  model.max.assign(v, -kFloatMax);

  trainData.resize(static_cast<size_t>(numbuffers));
  // Storage for the mixed frames, one array per buffer, which blend fills and the entries of
  // blocks point into.
  for (int b = 0; b < numbuffers; ++b)
    trainData[static_cast<size_t>(b)].assign(static_cast<size_t>(numframes[b]) * v, 0.0f);
  blocks.resize(static_cast<size_t>(numbuffers));
  return propagateSetup(numbuffers, 1, numframes, streamattrs);
}

// Number of usable values in frame k. The clamp keeps the loops inside the frame: with a frame
// size of 6, a stored size of 9 counts as 6 and one of -1 as 0.
int VamoStats::frameCount(const vamo_buffer &b, int k) const
{
  if (!attrs.hasVarSize || !b.varsize)
    return frameSize;
  return std::clamp(b.varsize[k], 0, frameSize);
}

int VamoStats::train(int itercount, int trackindex, int numbuf, const vamo_buffer *buffers)
{
  std::printf("%s\n  itercount %d trackindex %d numbuf %d\n",
              "virtual int VamoStats::train(int, int, int, const vamo_buffer *)", itercount,
              trackindex, numbuf);
  std::fflush(stdout);
  if (numbuf != numBuffers || (numbuf > 0 && !buffers))
    return -1;
  for (int j = 0; j < numbuf; ++j)
    if (buffers[j].numframes < 0 || (buffers[j].numframes > 0 && !buffers[j].data))
      return -1;
  // Learning pass: receivers get the original buffers and an itercount of 0, even if the caller's
  // was negative.
  if (itercount <= 0) {
    learn(numbuf, buffers);
    return propagateTrain(0, trackindex, numbuf, buffers);
  }
  blend(itercount, numbuf, buffers);
  return propagateTrain(itercount, trackindex, numbuf, blocks.data());
}

void VamoStats::learn(int numbuf, const vamo_buffer *buffers)
{
  const size_t v = static_cast<size_t>(frameSize);
  // A model read from a text since setup may have another width.
  if (model.num.size() != v || model.mean.size() != v || model.std.size() != v ||
      model.min.size() != v || model.max.size() != v) {
    model.num.assign(v, 0);
    model.mean.assign(v, 0.0);
    model.std.assign(v, 0.0);
    model.min.assign(v, kFloatMax);
    model.max.assign(v, -kFloatMax);
  }
  for (int j = 0; j < numbuf; ++j) {
    const vamo_buffer &b = buffers[j];
    const size_t jj = static_cast<size_t>(j);
    const void *td =
        jj < trainData.size() && !trainData[jj].empty() ? trainData[jj].data() : nullptr;
    std::printf("  stats calc buf %d  data %p  traindata %p\n", j, static_cast<void *>(b.data), td);
    for (int k = 0; k < b.numframes; ++k) {
      const float *x = b.data + static_cast<size_t>(k) * v;
      const int count = frameCount(b, k);
      // Columns past the frame's own size are left out, so the counts may differ between columns
      // and each mean is divided by its own count.
      for (int c = 0; c < count; ++c) {
        const float value = x[c];
        model.num[c] += 1;
        sums[c] += value;
        sumsSquares[c] += static_cast<float>(value * value);
        if (value < model.min[c])
          model.min[c] = value;
        if (value > model.max[c])
          model.max[c] = value;
      }
    }
  }
  std::fflush(stdout);
  // Derives mean and deviation from the running sums. For the values 1 and 3 the sums are 4 and
  // 10, so the mean is 2, the variance 10 / 2 - 4 = 1 and the deviation 1.
  for (size_t c = 0; c < v; ++c) {
    if (model.num[c] != 0) {
      const double n = static_cast<double>(model.num[c]);
      model.mean[c] = sums[c] / n;
      // Single-precision squares can leave a tiny negative variance for a
      // constant column: that is a variance of 0.
      const double var = sumsSquares[c] / n - model.mean[c] * model.mean[c];
      model.std[c] = std::sqrt(var > 0.0 ? var : 0.0);
    } else {
      // A column without values would otherwise keep the huge starting limits in the model.
      model.mean[c] = model.std[c] = model.min[c] = model.max[c] = 0.0;
    }
  }
}

void VamoStats::blend(int itercount, int numbuf, const vamo_buffer *buffers)
{
  const size_t v = static_cast<size_t>(frameSize);
  // m is the share of the normalized value and o that of the raw one, so the step grows with
  // itercount. With alpha 0.1 and itercount 3 they are 0.3 and 0.7: a value of 4 with mean 2 and
  // deviation 1 becomes 2 * 0.3 + 4 * 0.7 = 3.4.
  const float m = alpha.value * static_cast<float>(itercount);
  const float o = 1.0f - m;
  // Columns the model does not cover use mean 0 and deviation 0, which makes both shares equal the
  // raw value.
  const size_t cols = std::min(v, std::min(model.mean.size(), model.std.size()));
  for (int d = 0; d < numbuf; ++d) {
    const vamo_buffer &b = buffers[d];
    const size_t dd = static_cast<size_t>(d);
    // A block may have another length than setup announced; its storage then follows the new
    // length.
    if (b.numframes != numFrames[dd]) {
      numFrames[dd] = b.numframes;
      trainData[dd].assign(static_cast<size_t>(b.numframes) * v, 0.0f);
    }
    // Taken after the possible assign above, which may move the storage.
    float *y = trainData[dd].data();
    for (int k = 0; k < b.numframes; ++k) {
      const float *x = b.data + static_cast<size_t>(k) * v;
      float *yk = y + static_cast<size_t>(k) * v;
      const size_t count = static_cast<size_t>(frameCount(b, k));
      for (size_t c = 0; c < count; ++c) {
        const double mean = c < cols ? model.mean[c] : 0.0;
        const double sd = c < cols ? model.std[c] : 0.0;
        // A deviation of 0 would mean dividing by zero, so such a column is only centred on its
        // mean.
        const double n = sd != 0.0 ? (x[c] - mean) / sd : x[c] - mean;
        const float xo = x[c] * o;
        yk[c] = static_cast<float>(n * m + xo);
      }
      // The storage is reused by later iterations, so the tail must be cleared or values of an
      // earlier, longer frame could remain.
      for (size_t c = count; c < v; ++c)
        yk[c] = 0.0f;
    }
    blocks[dd] = b;
    blocks[dd].data = y;
  }
}

int VamoStats::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                                unsigned int height, const char **labels, bool hasVarSize,
                                double domain, unsigned int maxFrames)
{
  // The size must be the one given to setup, since the statistics are kept per column of that
  // layout.
  if (width != attrs.width() || height != attrs.height())
    return -1;
  out.resize(static_cast<size_t>(width) * height);
  const char **outLabels = nullptr;
  if (labels) {
    labelTexts.resize(width);
    labelPtrs.resize(width);
    for (unsigned int i = 0; i < width; ++i) {
      // A label "x" becomes "xNorm", and a null label just "Norm". The pointers lead into member
      // strings, which outlive this call.
      labelTexts[i] = std::string(labels[i] ? labels[i] : "") + "Norm";
      labelPtrs[i] = labelTexts[i].c_str();
    }
    outLabels = labelPtrs.data();
  }
  return propagateStreamAttributes(hasTimeTags, rate, offset, width, height, outLabels, hasVarSize,
                                   domain, maxFrames);
}

int VamoStats::frames(double time, double weight, float *values, unsigned int size,
                      unsigned int num)
{
  if (num == 0)
    return 0;
  if (receivers.empty() || !values)
    return -1;
  if (out.size() < size)
    out.resize(size); // only when the host sends more than it announced
  const size_t cols = std::min(model.mean.size(), model.std.size());
  int result = 0;
  // Each frame is written to the same one-frame buffer and sent on before the next overwrites it.
  // The input values stay unmodified.
  for (unsigned int i = 0; i < num; ++i) {
    const float *x = values + static_cast<size_t>(i) * size;
    for (unsigned int c = 0; c < size; ++c) {
      if (c < cols) {
        double y = x[c] - model.mean[c];
        if (model.std[c] != 0.0)
          y /= model.std[c];
        out[c] = static_cast<float>(y);
      } else {
        out[c] = x[c]; // beyond the statistics: unchanged
      }
    }
    // A failing receiver does not stop the remaining frames; the failure is reported once, at the
    // end.
    if (propagateFrames(time, weight, out.data(), size, 1) != 0)
      result = -1;
  }
  return result;
}
