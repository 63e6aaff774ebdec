// Per-frame JavaScript expressions: every output frame is the value of "expr"
// on the input frame `a`, with the parameters `p`, the column indices `c` and
// the frame time `time`; "labelexpr" names the output columns from `l`.
#ifndef TAVOJS_TAVOJS_H
#define TAVOJS_TAVOJS_H

#include <string>
#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"

namespace tavojs {
class Context;
}

class TaVoJs : public TaVo {
public:
  // Heap of each instance's script context.
  static constexpr size_t kHeapBytes = 0x80000;
  // Longest a single run of an expression may take.
  static constexpr double kRunLimitMs = 300.0;

  TaVoJs(Parent *parent = nullptr, TaVo *receiver = nullptr);
  ~TaVoJs() override;

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  static void *jscontext_alloc_fn(size_t size);
  static void jscontext_free_fn(void *p);

  TaVoScalarAttr<const char *> exprAttr;
  TaVoScalarAttr<const char *> labelexprAttr;
  TaVoVarSizeAttr<float> pAttr;

  // What "expr" returned when the stream was described.
  enum OutputKind { Number = 0, Array = 1, TypedArray = 2, Other = 3 };
  int output_kind = Other;

private:
  void set_array(float *array, size_t bytes, size_t n, const float *values);
  int describe(bool hasTimeTags, double rate, double offset, unsigned int width,
               unsigned int height, const char **labels, bool hasVarSize, double domain,
               unsigned int maxFrames);

  std::vector<float> outputBuffer;
  unsigned int inputFrameSize = 0;
  unsigned int outputFrameSize = 0;
  unsigned int maxOutputFrames = 0;
  double framePeriod = 1.0;
  tavojs::Context *context = nullptr;
  std::vector<std::string> labelStore;
};

#endif
