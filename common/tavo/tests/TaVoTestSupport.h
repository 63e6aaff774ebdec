// Test helpers for module tests: a parent that records what modules report,
// a module that records the calls it receives, and a factory of such modules.
#ifndef TAVO_TESTS_TAVOTESTSUPPORT_H
#define TAVO_TESTS_TAVOTESTSUPPORT_H

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoGraph.h"
#include "tavo/TaVoStreamAttributes.h"

namespace tavotest {

struct RecordingParent : TaVo::Parent {
  void streamAttributesChanged(TaVo *module, TaVo::Attr *attr) override
  {
    changes.push_back({module, attr});
  }
  void signalError(TaVo *, std::string text) override { errors.push_back(text); }
  void signalWarning(TaVo *, std::string text) override { warnings.push_back(text); }

  std::vector<std::pair<TaVo *, TaVo::Attr *>> changes;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

// Records every call; results are configurable. As a receiver it keeps the
// last description and copies of every frame it is given; as a source it can
// emit frames of its own (emit) to its receivers.
class Recorder : public TaVo {
public:
  explicit Recorder(Parent *parent = nullptr, std::string name = "r", TaVo *receiver = nullptr)
      : TaVo(parent, receiver),
        name(std::move(name))
  {}
  ~Recorder() override
  {
    if (deleted)
      deleted->push_back(name);
  }

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override
  {
    calls.push_back("streamAttributes");
    sa.hasTimeTags = hasTimeTags;
    sa.rate = rate;
    sa.offset = offset;
    sa.dims[0] = width;
    sa.dims[1] = height;
    sa.hasVarSize = hasVarSize;
    sa.domain = domain;
    sa.maxFrames = maxFrames;
    labels_.clear();
    hadLabels = labels != nullptr;
    for (unsigned int i = 0; labels && i < width; i++)
      labels_.push_back(labels[i] ? labels[i] : "<null>");
    if (forward)
      return propagateStreamAttributes(hasTimeTags, rate, offset, outWidth ? outWidth : width,
                                       height, labels, hasVarSize, domain, maxFrames);
    return saResult;
  }
  int reset() override
  {
    calls.push_back("reset");
    return forward ? TaVo::reset() : result;
  }
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override
  {
    calls.push_back("frames");
    times.push_back(time);
    weights.push_back(weight);
    sizes.push_back(size);
    nums.push_back(num);
    received.emplace_back(values, values + static_cast<size_t>(size) * num);
    if (forward)
      return propagateFrames(time, weight, values, size, num);
    return result;
  }
  int segment(double time, bool start) override
  {
    calls.push_back(start ? "segment start" : "segment end");
    times.push_back(time);
    return forward ? TaVo::segment(time, start) : result;
  }
  int finalize(double inputEnd) override
  {
    calls.push_back("finalize");
    times.push_back(inputEnd);
    return forward ? TaVo::finalize(inputEnd) : result;
  }

  // Sends a description / frames of this module's own to its receivers.
  int emitStream(const TaVoStreamAttributes &d, const char **labels)
  {
    return propagateStreamAttributes(d.hasTimeTags != 0, d.rate, d.offset, d.dims[0], d.dims[1],
                                     labels, d.hasVarSize, d.domain, d.maxFrames);
  }
  int emitFrames(double time, std::vector<float> &values, unsigned int size, unsigned int num)
  {
    return propagateFrames(time, 1, values.data(), size, num);
  }

  std::string name;
  bool forward = false;      // pass every operation on unchanged
  unsigned int outWidth = 0; // with forward: announce this width instead
  int result = 0;            // result of reset/frames/segment/finalize when not forwarding
  int saResult = 0;          // result of streamAttributes when not forwarding
  std::vector<std::string> *deleted = nullptr;

  std::vector<std::string> calls;
  TaVoStreamAttributes sa;
  std::vector<std::string> labels_;
  bool hadLabels = false;
  std::vector<double> times, weights;
  std::vector<unsigned int> sizes, nums;
  std::vector<std::vector<float>> received;
};

// Creates Recorder modules by name; names in `missing` are not found.
class RecorderFactory : public TaVoModuleFactory {
public:
  TaVo *create(unsigned int, const std::string &moduleName, const std::string &instanceName,
               TaVoModuleHolder *&holder, TaVo::Parent *parent) override
  {
    requested.push_back(moduleName);
    if (missing.count(moduleName))
      return nullptr;
    Recorder *r = new Recorder(parent, moduleName + "(" + instanceName + ")");
    r->forward = true;
    r->deleted = &deleted;
    holder = new TaVoModuleHolder{r};
    created.push_back(r);
    return r;
  }

  std::set<std::string> missing;
  std::vector<std::string> requested;
  std::vector<Recorder *> created;
  std::vector<std::string> deleted;
};

} // namespace tavotest

#endif
