// A host and a receiver that record what the descriptor module tells them,
// and attribute setters by name.
#ifndef NODRA_TESTS_MODULE_RIG_H
#define NODRA_TESTS_MODULE_RIG_H

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "nodra/TaVoNodra.h"

namespace nodratest {

// Test doubles and helpers for driving a descriptor module without a real host. Host and Recorder
// stand at the two ends of a module: Host keeps the names and texts that reach its callbacks,
// Recorder keeps copies of the stream descriptions and frames sent to it. The setters find an
// attribute by name and throw std::invalid_argument when there is none, so a misspelt name fails
// at once. numbered() and sine() produce label lists and input signals.
struct Host : TaVo::Parent {
  std::vector<std::string> warnings, errors, changed;
  void streamAttributesChanged(TaVo *, TaVo::Attr *attr) override { changed.push_back(attr->name); }
  void signalError(TaVo *, std::string text) override { errors.push_back(text); }
  void signalWarning(TaVo *, std::string text) override { warnings.push_back(text); }
};

// The field order matters: Recorder fills this struct by position from the arguments of
// streamAttributes().
struct Stream {
  bool timeTags = false;
  double rate = 0, offset = 0;
  unsigned int width = 0, height = 0;
  std::vector<std::string> labels;
  bool varSize = true;
  double domain = 0;
  unsigned int maxFrames = 0;
};

struct Recorder : TaVo {
  std::vector<Stream> streams;
  std::vector<double> times;
  std::vector<std::vector<float>> rows;
  int resets = 0, finalizes = 0;
  bool throwOnFrame = false;

  Recorder() : TaVo(nullptr) {}
  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override
  {
    Stream s{hasTimeTags, rate, offset, width, height, {}, hasVarSize, domain, maxFrames};
    // The labels are copied as strings, so they outlive the call. A missing array or entry becomes
    // "<null>", because a std::string must not be built from a null pointer.
    for (unsigned int i = 0; i < width; ++i)
      s.labels.push_back(labels && labels[i] ? labels[i] : "<null>");
    streams.push_back(s);
    return 0;
  }
  int frames(double time, double, float *values, unsigned int size, unsigned int num) override
  {
    // Thrown before anything is stored, so a failing call leaves times and rows as they were.
    if (throwOnFrame)
      throw std::runtime_error("receiver failed");
    for (unsigned int k = 0; k < num; ++k) {
      times.push_back(time);
      // The frames lie one after another in values: with size 3 and num 2 the rows take elements 0
      // to 2 and 3 to 5. Both get the same time.
      rows.emplace_back(values + k * size, values + (k + 1) * size);
    }
    return 0;
  }
  int reset() override { return ++resets, 0; }
  int finalize(double) override { return ++finalizes, 0; }
};

inline void setList(TaVo &m, const char *attr, const std::vector<std::string> &items)
{
  TaVo::Attr *a = m.getAttr(attr);
  if (!a)
    throw std::invalid_argument(attr);
  // Emptied first, so that a shorter list does not keep the tail of a longer one.
  a->setSize(0);
  for (size_t i = 0; i < items.size(); ++i)
    a->set(static_cast<unsigned int>(i), items[i].c_str());
}

inline void setNumbers(TaVo &m, const char *attr, const std::vector<double> &values)
{
  TaVo::Attr *a = m.getAttr(attr);
  if (!a)
    throw std::invalid_argument(attr);
  a->setSize(0);
  for (size_t i = 0; i < values.size(); ++i)
    a->set(static_cast<unsigned int>(i), values[i]);
}

inline void setNumber(TaVo &m, const char *attr, double v)
{
  TaVo::Attr *a = m.getAttr(attr);
  if (!a)
    throw std::invalid_argument(attr);
  a->set(0u, v);
}

inline void setName(TaVo &m, const char *attr, const char *item)
{
  TaVo::Attr *a = m.getAttr(attr);
  if (!a)
    throw std::invalid_argument(attr);
  a->set(0u, item);
}

// name0 ... name(n-1) with at least the given digits.
inline std::vector<std::string> numbered(const std::string &name, int n, int digits)
{
  std::vector<std::string> v;
  for (int k = 0; k < n; ++k) {
    std::string d = std::to_string(k);
    while (static_cast<int>(d.size()) < digits)
      d = "0" + d;
    v.push_back(name + d);
  }
  return v;
}

inline std::vector<float> sine(int n, double freq, double rate, double amp = 0.5, int start = 0)
{
  std::vector<float> x(static_cast<size_t>(n));
  // The phase counts from start, so a block of 512 samples followed by one with start = 512
  // continues the same wave.
  for (int i = 0; i < n; ++i)
    x[i] = static_cast<float>(amp * std::sin(2 * M_PI * freq * (start + i) / rate));
  return x;
}

} // namespace nodratest

#endif
