// The script engine as the expression module uses it: one context per module
// instance on a fixed heap, compiled expressions run with a time bound, their
// results classified, typed arrays written in place.
#ifndef TAVOJS_JSENGINE_H
#define TAVOJS_JSENGINE_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tavojs {

enum class Kind { Number, Array, TypedArray, Undefined, String, Error, Other };

class Context {
public:
  // A context whose heap is `heapBytes` bytes obtained once through `alloc`.
  static Context *create(size_t heapBytes, void *(*alloc)(size_t), void (*release)(void *));
  ~Context();
  Context(const Context &) = delete;
  Context &operator=(const Context &) = delete;

  // Makes this context the current one of the calling thread.
  void makeCurrent();
  static Context *current();

  // Defines mtof, ftom, atodb, dbtoa and print on the global object; false on failure.
  bool defineNatives();

  // Compiles source as an expression into the named slot; on failure the slot
  // holds no code and `error` the engine's message.
  bool compile(const char *slot, const std::string &source, const char *sourceName,
               std::string &error);
  bool compiled(const char *slot) const;
  // Runs the slot's code, bounded by timeoutMs; the result stays current until
  // the next run or dropResult.
  Kind run(const char *slot, double timeoutMs);
  void dropResult();

  // The current result.
  double number() const;
  // Arrays: the length, the first `room` elements as numbers (0 for others),
  // every element as a string; false when the engine refused.
  bool length(size_t &n) const;
  bool numbers(float *out, size_t room) const;
  bool strings(std::vector<std::string> &out) const;
  const void *typedBytes(size_t &bytes) const;
  std::string string() const;
  std::string errorText() const; // "Name: message" of an error result

  // Globals.
  // Each false when the engine refused (out of memory).
  bool setUndefined(const char *name);
  bool setNumber(const char *name, double v);
  // A new Float32Array of n elements (zeros) as the global `name`, also kept by
  // the context; returns its storage.
  float *newFloat32Array(const char *name, size_t n);
  // The kept typed array of that name: its storage and byte length.
  float *float32Array(const char *name, size_t &bytes) const;
  bool setIndexObject(const char *name, const std::vector<std::pair<std::string, int>> &pairs);
  bool setStringArray(const char *name, const std::vector<std::string> &values);

  // Whether the last run was ended by its time bound.
  bool timedOut() const;

  // Bytes of the heap in use (tests).
  size_t heapUsed() const;

  struct Impl; // the engine's state, private to the layer

private:
  Context() = default;
  Impl *impl = nullptr;
};

} // namespace tavojs

#endif
