// Helpers of the mapping-module tests: modules created by class name through
// the layer, a training host that follows the modules' calling order, a
// recording receiver and a numpy oracle.
#ifndef VAMO_TESTS_VAMO_TEST_UTIL_H
#define VAMO_TESTS_VAMO_TEST_UTIL_H

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "maxapi_host.h"
#include "testing/layer.h"
#include "testing/python.h"
#include "vamo/Vamo.h"
#include "vamo/max_vamo.h"

namespace vamo_test {

using Frames = std::vector<std::vector<float>>; // one buffer: frames of values

// Records what reaches it: setup, training blocks, stream descriptions, frames.
class Sink : public Vamo {
public:
  Sink() : Vamo(nullptr) {}
  struct Block {
    int numframes;
    std::vector<float> data;
    const int32_t *varsize;
    const double *timetags;
  };
  int streamAttributes(bool, double, double, unsigned int w, unsigned int h, const char **l, bool,
                       double, unsigned int) override
  {
    width = w;
    height = h;
    labels.clear();
    if (l)
      for (unsigned int i = 0; i < w; ++i)
        labels.push_back(l[i] ? l[i] : "");
    return 0;
  }
  int frames(double, double, float *values, unsigned int size, unsigned int num) override
  {
    calls.push_back({size, num});
    for (unsigned int i = 0; i < num; ++i)
      received.emplace_back(values + static_cast<size_t>(i) * size,
                            values + static_cast<size_t>(i + 1) * size);
    return result;
  }
  int setup(int nb, int nt, const int *nf, TaVoStreamAttributes **sa) override
  {
    setupBuffers = nb;
    setupTracks = nt;
    setupFrames.assign(nf, nf + nb);
    setupAttrs.clear();
    // One description per track; modules that make their own hand on one
    // per buffer (descriptionsToRead).
    for (int b = 0; b < descriptionsToRead; ++b)
      setupAttrs.push_back(*sa[b]);
    setupLabels.clear();
    for (uint32_t i = 0; i < sa[0]->numLabels; ++i)
      setupLabels.push_back(sa[0]->labels[i] ? sa[0]->labels[i] : "");
    return 0;
  }
  int train(int itercount, int, int numbuf, const vamo_buffer *b) override
  {
    iterations.push_back(itercount);
    std::vector<Block> blocks;
    const size_t v = setupAttrs.empty() ? 1 : setupAttrs[0].width() * setupAttrs[0].height();
    for (int i = 0; i < numbuf; ++i) {
      Block k{b[i].numframes, {}, b[i].varsize, b[i].timetags};
      if (b[i].data)
        k.data.assign(b[i].data, b[i].data + static_cast<size_t>(b[i].numframes) * v);
      blocks.push_back(k);
    }
    trained.push_back(blocks);
    return 0;
  }
  vamo_model_data *getmodel() override { return nullptr; }

  unsigned int width = 0, height = 0;
  std::vector<std::string> labels;
  std::vector<std::pair<unsigned int, unsigned int>> calls; // size, num
  Frames received;
  int result = 0;
  int descriptionsToRead = 1;
  int setupBuffers = -1, setupTracks = -1;
  std::vector<int> setupFrames;
  std::vector<TaVoStreamAttributes> setupAttrs;
  std::vector<std::string> setupLabels;
  std::vector<int> iterations;
  std::vector<std::vector<Block>> trained;
};

// Layer fixture whose objects are made as a module host makes them.
class LayerTest : public tavotest::LayerTest {
protected:
  // With one atom (as a host) or none (a box typed into a patcher).
  t_object *make(const std::string &cls, long argc = 1)
  {
    return tavotest::LayerTest::make(cls, argc ? "0" : "");
  }

  template <class M> M *module(const std::string &cls)
  {
    t_object *o = make(cls);
    if (!o)
      return nullptr;
    return dynamic_cast<M *>(reinterpret_cast<max_vamo_st *>(o)->module);
  }
};

using tavotest::countConsole;

// A training host: setup with one track, then `iterations` passes (at least
// one) over the buffers; the blocks live in the object.
struct Trainer {
  std::vector<Frames> buffers;
  unsigned int width = 1, height = 1;
  bool varSize = false;
  std::vector<std::vector<int32_t>> varsize;
  std::vector<std::vector<float>> flat;
  std::vector<vamo_buffer> blocks;
  std::vector<int> counts;
  TaVoStreamAttributes attrs;
  std::vector<const char *> labels;

  Trainer(std::vector<Frames> b, unsigned int w, unsigned int h = 1)
      : buffers(std::move(b)),
        width(w),
        height(h)
  {
    build();
  }
  void build()
  {
    const size_t v = static_cast<size_t>(width) * height;
    flat.assign(buffers.size(), {});
    blocks.assign(buffers.size(), vamo_buffer{0, nullptr, nullptr, false, nullptr});
    counts.assign(buffers.size(), 0);
    varsize.resize(buffers.size());
    for (size_t b = 0; b < buffers.size(); ++b) {
      for (auto &f : buffers[b]) {
        std::vector<float> g = f;
        g.resize(v, 0.0f);
        flat[b].insert(flat[b].end(), g.begin(), g.end());
      }
      counts[b] = static_cast<int>(buffers[b].size());
      blocks[b].numframes = counts[b];
      blocks[b].data = flat[b].data();
      blocks[b].varsize = varSize && !varsize[b].empty() ? varsize[b].data() : nullptr;
    }
    attrs.dims[0] = width;
    attrs.dims[1] = height;
    attrs.hasVarSize = varSize;
    if (!labels.empty()) {
      attrs.labels = labels.data();
      attrs.labels_alloc = -1;
      attrs.numLabels = static_cast<uint32_t>(labels.size());
    }
  }
  int setup(Vamo *m)
  {
    TaVoStreamAttributes *a = &attrs;
    std::vector<TaVoStreamAttributes *> ptrs(buffers.size() > 0 ? buffers.size() : 1, a);
    return m->setup(static_cast<int>(buffers.size()), 1, counts.data(), ptrs.data());
  }
  int train(Vamo *m, int itercount)
  {
    return m->train(itercount, 0, static_cast<int>(blocks.size()), blocks.data());
  }
  // setup, then every iteration the module asks for (at least one).
  int run(Vamo *m)
  {
    int r = setup(m);
    if (r < 0)
      return r;
    const int n = m->maxiter() > 0 ? m->maxiter() : 1;
    for (int i = 0; i < n; ++i)
      if ((r = train(m, i)) < 0)
        return r;
    return r;
  }
};

inline std::string modelText(vamo_model_data *m)
{
  if (!m)
    return "";
  std::vector<char> buf(m->json_size() + 1);
  const char *t = m->to_json(buf.data(), m->json_size());
  return t ? t : "";
}

// numpy on a matrix of frames: the body sees it as `d` (float32, one row per
// frame) and assigns `out`.
inline std::vector<double> numpyRows(const std::string &body, const Frames &rows)
{
  std::vector<float> flat;
  for (auto &r : rows)
    flat.insert(flat.end(), r.begin(), r.end());
  const size_t width = rows.empty() ? 1 : rows[0].size();
  return tavotest::numpy("d = ins[0].reshape(-1, " + std::to_string(width) + ")\n" + body, {flat});
}

// The words a Python program prints.
inline std::vector<std::string> pythonWords(const std::string &code)
{
  std::vector<std::string> words;
  std::istringstream in(tavotest::runPythonCode(code).out);
  std::string w;
  while (in >> w)
    words.push_back(w);
  return words;
}

} // namespace vamo_test

#endif
