/*
 * Replaces each training value by its rank among the values of the same column in all frames of
 * all buffers. Setup has to come first: it stores the buffer and frame counts that train checks
 * its blocks against, and the frame size used to step through them. Receivers get the ranks in
 * fresh blocks under relabelled stream attributes. Outside training no ranks are computed, and
 * only a zero is passed on.
 */
#include "vamo/VamoOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "vamo_json.h"
#include "vamo_labels.h"

char *order_model_data::to_json(char *out, unsigned int size)
{
  if (size == 0)
    return nullptr;
  try {
    const std::string t = "{\n\"dimensions\":[" + std::to_string(dimensions[0]) + "," +
                          std::to_string(dimensions[1]) + "]\n}";
    return vamo_json::copyOut(t, out, size);
  } catch (...) {
    return nullptr;
  }
}

int order_model_data::from_json(const char *text)
{
  if (!text || !*text)
    return -1;
  rapidjson::Document root;
  if (!vamo_json::parse("vamo.order", text, root))
    return -1;
  std::vector<int32_t> dims;
  if (!vamo_json::readInts(root, "dimensions", dims) || dims.empty())
    return -1;
  // One entry is enough: [5] gives 5 and 0. Entries after the second are ignored.
  dimensions[0] = dims[0];
  dimensions[1] = dims.size() > 1 ? dims[1] : 0;
  return 0;
}

VamoOrder::VamoOrder(TaVo::Parent *parent, Vamo *receiver)
    : Vamo(parent, receiver),
      modelAttr(this, "model", "The model for processing", true)
{}

int VamoOrder::setup(int numbuffers, int numtracks, const int *numframes,
                     TaVoStreamAttributes **streamattrs)
{
  // The first stream's attributes are required even with no buffers, because the frame size and
  // the labels are built from them.
  if (numbuffers < 0 || (numbuffers > 0 && !numframes) || !streamattrs || !streamattrs[0])
    return -1;
  size_t m = 0;
  for (int b = 0; b < numbuffers; ++b) {
    if (numframes[b] < 0)
      return -1;
    m += static_cast<size_t>(numframes[b]);
  }
  const TaVoStreamAttributes &first = *streamattrs[0];
  const size_t v = static_cast<size_t>(first.width()) * first.height();
  if (v > 0x7fffffff)
    return -1;
  // Members change only after every check has passed, so a refused call leaves the previous set-up
  // as it was.
  numBuffers = numbuffers;
  numTracks = numtracks;
  numFrames.assign(numframes, numframes + numbuffers);
  height = static_cast<int>(first.height());
  width = static_cast<int>(first.width());
  frameSize = static_cast<int>(v);
  totalFrames = m;

  labelTexts.resize(first.width());
  std::vector<const char *> texts(first.width());
  for (uint32_t i = 0; i < first.width(); ++i) {
    // Written with a limit of 8 bytes: at most 7 characters.
    const std::string label = ("Order" + std::to_string(i)).substr(0, 7);
    // The zero fill provides the terminator, since string::copy writes none.
    labelTexts[i].fill('\0');
    label.copy(labelTexts[i].data(), label.size());
    texts[i] = labelTexts[i].data();
  }
  // At least one set of attributes is made, so that receivers find a first entry even when there
  // are no buffers.
  const size_t count = static_cast<size_t>(std::max(numbuffers, 1));
  outAttrs.assign(count, first);
  outAttrPtrs.resize(count);
  for (size_t b = 0; b < count; ++b) {
    vamo_labels::relabel(outAttrs[b], texts.data(), first.width());
    // The address is taken after outAttrs has its final size; a later resize could move the
    // elements and leave the pointers dangling.
    outAttrPtrs[b] = &outAttrs[b];
  }
  return propagateSetup(numbuffers, 1, numframes, outAttrPtrs.data());
}

int VamoOrder::train(int itercount, int trackindex, int numbuf, const vamo_buffer *buffers)
{
  // The list of frames comes from setup: the blocks must match it.
  if (numbuf != numBuffers || (numbuf > 0 && !buffers))
    return -1;
  for (int b = 0; b < numbuf; ++b)
    if (buffers[b].numframes != numFrames[static_cast<size_t>(b)] ||
        (buffers[b].numframes > 0 && !buffers[b].data))
      return -1;

  const size_t v = static_cast<size_t>(frameSize);
  std::vector<std::vector<float>> ranked(static_cast<size_t>(numbuf));
  // The copies keep the other fields of each block. Only data is redirected to the ranked values,
  // so the caller's frames stay unmodified.
  std::vector<vamo_buffer> blocks(buffers, buffers + numbuf);
  // Every frame: its buffer and its first value.
  std::vector<const float *> in;
  std::vector<float *> outp;
  in.reserve(totalFrames);
  outp.reserve(totalFrames);
  for (int b = 0; b < numbuf; ++b) {
    std::vector<float> &r = ranked[static_cast<size_t>(b)];
    r.assign(static_cast<size_t>(buffers[b].numframes) * v, 0.0f);
    blocks[static_cast<size_t>(b)].data = r.data();
    for (int k = 0; k < buffers[b].numframes; ++k) {
      in.push_back(buffers[b].data + static_cast<size_t>(k) * v);
      outp.push_back(r.data() + static_cast<size_t>(k) * v);
    }
  }
  std::vector<size_t> order(in.size());
  for (size_t c = 0; c < v; ++c) {
    // Column by column, order becomes the list of frame indices sorted by value, and the position
    // in that list is the rank. Values 0.5, 0.2, 0.5 sort to frames 1, 0, 2, so the frames receive
    // 1, 0 and 2. Equal values get different ranks, the earlier frame the lower one, and the count
    // runs on across buffers.
    std::iota(order.begin(), order.end(), size_t(0));
    // NaN sorts last, so that the order stays strict and weak.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      const float x = in[a][c], y = in[b][c];
      if (std::isnan(x))
        return false;
      return std::isnan(y) || x < y;
    });
    for (size_t r = 0; r < order.size(); ++r)
      outp[order[r]][c] = static_cast<float>(r);
  }
  return propagateTrain(itercount, trackindex, numbuf, blocks.data());
}

int VamoOrder::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int w,
                                unsigned int h, const char **, bool, double, unsigned int maxFrames)
{
  // Labels and variable size are dropped here, whatever came in.
  return propagateStreamAttributes(hasTimeTags, rate, offset, w, h, nullptr, false, 0.0, maxFrames);
}

int VamoOrder::frames(double time, double weight, float *, unsigned int, unsigned int)
{
  // The values are not looked at: one call sends one zero, however many frames it brought.
  return propagateZero(time, weight);
}
