/*
 * Rescales each value x to (x - offset) * scale, with one offset and scale per column taken by
 * get_scaling from the current statistics. In training, the embedded statistics module goes first:
 * it checks the arguments and learns, then copies of the blocks are rescaled and given to the
 * receivers. On the live stream, streamAttributes has to read the model text before frames can
 * work. Both paths use the same stats.model, so starting a stream reads over what training learnt.
 */
#include "vamo/VaMoNormalize.h"

#include <algorithm>

VaMoNormalize::VaMoNormalize(TaVo::Parent *parent, Vamo *receiver)
    : Vamo(parent, receiver),
      modelAttr(this, "model", "The model for processing", true),
      type(this, "type", "Type of normalization: minmax or meanstd", true),
      stats(parent, nullptr) // its receivers stay empty: training goes on from here
{
  type.addEnumItem("minmax", "Normalize to range [0, 1]");
  type.addEnumItem("meanstd", "Center around zero and divide by std");
  type.set(0u, 0, true);
  type.changed = false;
}

// The embedded module keeps a parent of its own, which would otherwise remain the one given at
// construction.
void VaMoNormalize::setParent(TaVo::Parent *p)
{
  Vamo::setParent(p);
  stats.setParent(p);
}

void VaMoNormalize::get_scaling(std::vector<float> &off, std::vector<float> &sc) const
{
  const size_t n = current ? current->mean.size() : 0;
  // Offset 0 and scale 1 leave a value unchanged; columns keep them when the type is neither of
  // the two known ones.
  off.assign(n, 0.0f);
  sc.assign(n, 1.0f);
  if (!current)
    return;
  const stats_model_data &m = *current;
  for (size_t c = 0; c < n; ++c) {
    const double lo = c < m.min.size() ? m.min[c] : 0.0;
    const double hi = c < m.max.size() ? m.max[c] : 0.0;
    const double sd = c < m.std.size() ? m.std[c] : 0.0;
    switch (static_cast<uint32_t>(type.value)) {
    case 0: {
      off[c] = static_cast<float>(lo);
      // The range is narrowed to float before the test, so one too small for a float also counts
      // as zero and is not divided by. With minimum 2 and maximum 6 the scale is 0.25 and 5
      // becomes 0.75; a constant column becomes 0.
      const float d = static_cast<float>(hi - lo);
      sc[c] = d != 0.0f ? 1.0f / d : 1.0f;
      break;
    }
    case 1:
      off[c] = static_cast<float>(m.mean[c]);
      // With mean 10 and deviation 4, the value 14 becomes 1. A deviation of 0 gives scale 1, so
      // the column is only centred.
      sc[c] = sd != 0.0 ? static_cast<float>(1.0 / sd) : 1.0f;
      break;
    default:
      break;
    }
  }
}

int VaMoNormalize::setup(int numbuffers, int numtracks, const int *numframes,
                         TaVoStreamAttributes **streamattrs)
{
  if (stats.setup(numbuffers, numtracks, numframes, streamattrs) < 0)
    return -1;
  // The statistics module checked the arguments.
  const TaVoStreamAttributes &first = *streamattrs[0];
  varSize = first.hasVarSize;
  frameSize = static_cast<int>(first.width() * first.height());
  const size_t v = static_cast<size_t>(frameSize);
  trainData.resize(static_cast<size_t>(numbuffers));
  for (int b = 0; b < numbuffers; ++b)
    trainData[static_cast<size_t>(b)].assign(static_cast<size_t>(numframes[b]) * v, 0.0f);
  blocks.resize(static_cast<size_t>(numbuffers));
  return propagateSetup(numbuffers, 1, numframes, streamattrs);
}

// The statistics module is given iteration 0 on every pass, while the receivers get the real
// count. They see values rescaled with the statistics as they stand after this same call.
int VaMoNormalize::train(int itercount, int trackindex, int numbuf, const vamo_buffer *buffers)
{
  // The statistics module checks the blocks and numbuf against setup.
  if (stats.train(0, trackindex, numbuf, buffers) < 0)
    return -1;
  // Set only once training has succeeded; until then, or until a model text is read, getmodel
  // returns null.
  current = &stats.model;
  get_scaling(trainOffset, trainScale);
  const size_t v = static_cast<size_t>(frameSize);
  const size_t cols = std::min(v, trainOffset.size());
  for (int d = 0; d < numbuf; ++d) {
    const vamo_buffer &b = buffers[d];
    std::vector<float> &y = trainData[static_cast<size_t>(d)];
    // A block may differ in length from what setup was told; its store is then sized anew.
    if (y.size() != static_cast<size_t>(b.numframes) * v)
      y.assign(static_cast<size_t>(b.numframes) * v, 0.0f);
    for (int k = 0; k < b.numframes; ++k) {
      const size_t at = static_cast<size_t>(k) * v;
      size_t count = v;
      if (varSize && b.varsize) {
        // Tested before the cast: a negative size would turn into a huge unsigned number and count
        // as a full frame.
        if (b.varsize[k] < 1)
          continue;
        count = std::min(v, static_cast<size_t>(b.varsize[k]));
      }
      for (size_t c = 0; c < count; ++c) {
        const float x = b.data[at + c];
        y[at + c] = c < cols ? (x - trainOffset[c]) * trainScale[c] : x;
      }
    }
    // The record is copied whole so that sizes and time tags travel along; only the data pointer
    // changes, and the caller's frames stay untouched.
    blocks[static_cast<size_t>(d)] = b;
    blocks[static_cast<size_t>(d)].data = y.data();
  }
  return propagateTrain(itercount, trackindex, numbuf, blocks.data());
}

int VaMoNormalize::streamAttributes(bool hasTimeTags, double rate, double offs, unsigned int width,
                                    unsigned int height, const char **labels, bool hasVarSize,
                                    double domain, unsigned int maxFrames)
{
  if (stats.model.from_json(modelAttr.getJson()) < 0) {
    current = nullptr;
    return -1;
  }
  current = &stats.model;
  const size_t n = static_cast<size_t>(width) * height;
  stats_model_data &m = stats.model;
  // Columns the model lacks get zero statistics, which both types turn into offset 0 and scale 1.
  // With a model of 2 columns and a stream of 3, the third passes unchanged. This must come before
  // get_scaling.
  if (m.mean.size() < n) {
    m.min.resize(n, 0.0);
    m.max.resize(n, 0.0);
    m.mean.resize(n, 0.0);
    m.std.resize(n, 0.0);
  }
  get_scaling(offset, scale);
  out.assign(n, 0.0f);
  const char **outLabels = nullptr;
  if (labels) {
    // The texts are members because labelPtrs points into them; they get their final number before
    // the first pointer is taken. "x" becomes "xNorm", a null label "Norm".
    labelTexts.resize(width);
    labelPtrs.resize(width);
    for (unsigned int i = 0; i < width; ++i) {
      labelTexts[i] = std::string(labels[i] ? labels[i] : "") + "Norm";
      labelPtrs[i] = labelTexts[i].c_str();
    }
    outLabels = labelPtrs.data();
  }
  return propagateStreamAttributes(hasTimeTags, rate, offs, width, height, outLabels, hasVarSize,
                                   domain, maxFrames);
}

int VaMoNormalize::frames(double time, double weight, float *values, unsigned int size,
                          unsigned int num)
{
  if (!current)
    return -1;
  if (num == 0)
    return 0;
  if (receivers.empty() || !values)
    return -1;
  if (out.size() < size)
    out.resize(size); // only when the host sends more than it announced
  const size_t cols = std::min(offset.size(), scale.size());
  bool positive = false;
  for (unsigned int i = 0; i < num; ++i) {
    const float *x = values + static_cast<size_t>(i) * size;
    for (unsigned int c = 0; c < size; ++c)
      out[c] = c < cols ? (x[c] - offset[c]) * scale[c] : x[c];
    // Frames go out one at a time, all with the same time. A negative result stops at once; a
    // positive one lets the remaining receivers have this frame first, then ends the call with -1.
    for (TaVo *r : receivers) {
      const int res = r->frames(time, weight, out.data(), size, 1);
      if (res < 0)
        return -1;
      if (res > 0)
        positive = true;
    }
    if (positive)
      return -1;
  }
  return 0;
}
