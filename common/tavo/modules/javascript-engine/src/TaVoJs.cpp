/*
 * Turns a stream description into a compiled expression with a fixed output shape, then evaluates
 * that expression for each incoming frame. streamAttributes must come first: it fills the script's
 * globals, compiles "expr", runs it once on a zeroed `a` and derives the output kind, frame size
 * and buffer from the result. frames then copies input into the same `a`, runs the stored code,
 * converts the result by the remembered kind and sends packed blocks to the receivers. Errors
 * inside both entry points travel as C++ exceptions and become signalError plus -1 at the
 * boundary.
 */
#include "tavojs/TaVoJs.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <stdexcept>

#include "tavojs/jsengine.h"

using tavojs::Kind;

void *TaVoJs::jscontext_alloc_fn(size_t size)
{
  return std::malloc(size);
}
void TaVoJs::jscontext_free_fn(void *p)
{
  std::free(p);
}

TaVoJs::TaVoJs(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      exprAttr(this, "expr", "JS expression producing output frame array from input in array a",
               true, ""),
      labelexprAttr(this, "labelexpr",
                    "JS expression producing stream label array from input labels in array l", true,
                    ""),
      pAttr(this, "p", "Parameter array p for JS expression", false)
{
  // A null context is tolerated here: the object still constructs, describe then throws and frames
  // returns -1.
  context = tavojs::Context::create(kHeapBytes, jscontext_alloc_fn, jscontext_free_fn);
  if (!context) {
    printf("ARGH!!!! TaVoJs ctor caught: %s\n", "cannot create the script context");
    return;
  }
  context->makeCurrent();
  try {
    // With `time` defined as a global, an expression that reads it before the first frame sees
    // undefined instead of raising a ReferenceError.
    context->setUndefined("time");
    if (!context->defineNatives())
      throw std::logic_error("Failed to add the function property");
  } catch (const std::exception &e) {
    printf("ARGH!!!! TaVoJs ctor caught: %s\n", e.what());
  }
}

TaVoJs::~TaVoJs()
{
  if (context) {
    context->makeCurrent();
    delete context;
  }
}

// Copies n floats into a script array's storage, and throws unless the array exists and holds
// exactly n floats. For example, a 6-value frame for a 16-byte array fails with "4 instead of 6",
// so a frame size that differs from the described one cannot overrun the array.
void TaVoJs::set_array(float *array, size_t bytes, size_t n, const float *values)
{
  if (!array || bytes != 4 * n) {
    char text[128];
    snprintf(text, sizeof text, "set_array: unexpected array size %g instead of %lu",
             static_cast<double>(bytes) / 4.0, static_cast<unsigned long>(n));
    throw std::logic_error(text);
  }
  if (bytes)
    std::memcpy(array, values, bytes);
}

int TaVoJs::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                             unsigned int height, const char **labels, bool hasVarSize,
                             double domain, unsigned int maxFrames)
{
  // The exception boundary for describe, which reports each of its failures by throwing.
  try {
    return describe(hasTimeTags, rate, offset, width, height, labels, hasVarSize, domain,
                    maxFrames);
  } catch (const std::exception &e) {
    printf("streamAttributes caught: %s\n", e.what());
    signalError(std::string("tavo.javascript: ") + e.what());
    return -1;
  }
}

int TaVoJs::describe(bool hasTimeTags, double rate, double offset, unsigned int W, unsigned int H,
                     const char **labels, bool hasVarSize, double domain, unsigned int M)
{
  if (!context)
    throw std::runtime_error("no script context");
  const unsigned int inSize = W * H;
  // Frame period in milliseconds: a rate of 100 gives 10.
  const double period = 1000.0 / rate;
  // An unset or empty "expr" becomes "a", which passes the input through as a typed array.
  const std::string expr = exprAttr.value && *exprAttr.value ? exprAttr.value : "a";
  context->makeCurrent();

  // `c` maps a column label to its index, so c.x gives the column labelled "x". Unlabelled columns
  // are left out but still count: labels "x", "", "y" give x = 0 and y = 2. It is set before
  // either expression runs, so both can use it.
  std::vector<std::pair<std::string, int>> columns;
  for (unsigned int i = 0; labels && i < W; ++i)
    if (labels[i] && *labels[i])
      columns.emplace_back(labels[i], static_cast<int>(i));
  if (!context->setIndexObject("c", columns))
    throw std::logic_error("Failed to set property 'c'");

  std::vector<std::string> outLabels;
  bool haveLabelExpr = false;
  const std::string labelExpr = labelexprAttr.value ? labelexprAttr.value : "";
  if (!labelExpr.empty()) {
    haveLabelExpr = true;
    std::string err;
    if (!context->compile("labelexpr", labelExpr, "labelexpr", err))
      throw std::logic_error("can't parse label js expression '" + labelExpr + "': " + err);
    std::vector<std::string> l;
    // Unlike `c`, `l` keeps a place for a missing label, so that l[i] stays aligned with column i.
    for (unsigned int i = 0; labels && i < W; ++i)
      l.push_back(labels[i] ? labels[i] : "");
    if (!context->setStringArray("l", l))
      throw std::logic_error("failed to set input label " + (l.empty() ? std::string() : l[0]));
    const Kind k = context->run("labelexpr", kRunLimitMs);
    // A single string names one column, an array names one column per element. The text is copied
    // out before dropResult, because the result belongs to the engine.
    if (k == Kind::String) {
      outLabels.push_back(context->string());
    } else if (k == Kind::Array) {
      if (!context->strings(outLabels))
        throw std::logic_error("error evaluating labelexpr to determine output labels");
    } else if (k == Kind::Error) {
      context->dropResult();
      throw std::logic_error("error evaluating labelexpr to determine output labels");
    } else {
      context->dropResult();
      throw std::logic_error("wrong label expr return type");
    }
    context->dropResult();
  }

  // Resets the globals for the trial run: `time` loses the value of the last frame, while `a` and
  // `p` become new zeroed arrays of the current sizes. This has to precede the run, since the
  // result's length may depend on theirs.
  if (!context->setUndefined("time") || !context->newFloat32Array("a", inSize) ||
      !context->newFloat32Array("p", pAttr.size()))
    throw std::logic_error("Failed to set property 'a'");
  {
    size_t bytes = 0;
    float *p = context->float32Array("p", bytes);
    if (p && !pAttr.empty())
      set_array(p, bytes, pAttr.size(), pAttr.data());
    // The values have just been copied, so frames need not copy them again until the attribute
    // next changes.
    pAttr.changed = false;
  }

  std::string err;
  if (!context->compile("expr", expr, "expr", err))
    throw std::logic_error("can't parse js expression '" + expr + "': " + err);

  unsigned int outW = 1, outH = 1;
  // Trial run that fixes the output shape. It sees zeros in `a`, the real `p` and an undefined
  // `time`; an expression that returns undefined or null here is rejected as a wrong return type.
  const Kind k = context->run("expr", kRunLimitMs);
  int kind = Other;
  if (k == Kind::Number) {
    kind = Number;
  } else if (k == Kind::Array || k == Kind::TypedArray) {
    size_t n = 0;
    if (k == Kind::Array) {
      if (!context->length(n))
        n = 0;
    } else {
      size_t bytes = 0;
      context->typedBytes(bytes);
      n = bytes / sizeof(float);
    }
    kind = k == Kind::Array ? Array : TypedArray;
    // A result as long as the input keeps the input's shape, any other length becomes a single
    // row. With a 3 x 2 input, 6 values stay 3 x 2, while 4 values become 4 x 1.
    if (n == inSize && inSize > 0) {
      outW = W;
      outH = H;
    } else {
      outW = static_cast<unsigned int>(n);
      outH = 1;
    }
  } else if (k == Kind::Error) {
    // The message must be read before dropResult clears the slot that holds the error.
    const std::string text = context->errorText();
    context->dropResult();
    output_kind = Other;
    throw std::logic_error("error evaluating expr to determine output frame size: " + text);
  } else {
    context->dropResult();
    output_kind = Other;
    throw std::logic_error("wrong expr return type");
  }
  context->dropResult();
  output_kind = kind;

  std::vector<const char *> out;
  if (haveLabelExpr) {
    labelStore = outLabels;
    // Fits the labels to the real column count: missing ones become empty strings, surplus ones
    // are cut.
    labelStore.resize(outW);
  } else if (outW == W && labels) {
    labelStore.assign(W, std::string());
    for (unsigned int i = 0; i < W; ++i)
      labelStore[i] = labels[i] ? labels[i] : "";
  } else {
    labelStore.clear();
  }
  // The pointers refer to strings inside labelStore, so they are collected only after its last
  // resize. As labelStore is a member, they stay valid after this call, until the next description
  // changes it.
  for (const std::string &s : labelStore)
    out.push_back(s.c_str());

  inputFrameSize = inSize;
  framePeriod = period;
  // At least 1, because frames uses this as its block size and a block of 0 frames would never
  // advance its loop.
  maxOutputFrames = M ? M : 1;
  outputFrameSize = outW * outH;
  // Room for one full block: an outputFrameSize of 4 with 8 frames takes 32 floats.
  outputBuffer.assign(static_cast<size_t>(outputFrameSize) * maxOutputFrames, 0.0f);
  return propagateStreamAttributes(hasTimeTags, rate, offset, outW, outH,
                                   out.empty() ? nullptr : out.data(), hasVarSize, domain, M);
}

int TaVoJs::frames(double time, double weight, float *values, unsigned int size, unsigned int num)
{
  if (num == 0)
    return 0;
  if (!context)
    return -1;
  try {
    context->makeCurrent();
    if (!context->compiled("expr"))
      return 0; // nothing compiled: every frame is skipped
    // Holds what the last propagateFrames returned, and stays 0 when every frame was skipped.
    int sent = 0;
    unsigned int k = 0;
    while (k < num) {
      // At most the described number of frames per call to the receivers.
      unsigned int outNum = 0;
      float *pos = outputBuffer.data();
      const unsigned int block = std::min(num - k, maxOutputFrames);
      const unsigned int start = k;
      // k counts through the whole call, whereas pos and outNum advance only for frames that
      // produced output. Skipped frames therefore leave no gap: if the second of three is skipped,
      // the third is written right behind the first.
      for (; k < start + block; ++k) {
        // Each frame gets its own time: with a start of 1000 and a period of 10, the frame at k =
        // 3 sees 1030.
        context->setNumber("time", time + k * framePeriod);
        size_t bytes = 0;
        // The storage is looked up through the context's kept reference, so a script that assigns
        // something else to the global `a` does not redirect this write.
        float *a = context->float32Array("a", bytes);
        set_array(a, bytes, size, values + static_cast<size_t>(k) * size);
        // Picks up parameter changes between frames without a new description. An array of the
        // same length is overwritten in place; a new length needs a new array, since the existing
        // one cannot grow.
        if (pAttr.changed) {
          size_t pb = 0;
          float *p = context->float32Array("p", pb);
          if (!p || pb != pAttr.size() * sizeof(float))
            p = context->newFloat32Array("p", pAttr.size());
          if (!pAttr.empty())
            set_array(p, pAttr.size() * sizeof(float), pAttr.size(), pAttr.data());
          pAttr.changed = false;
        }
        const Kind r = context->run("expr", kRunLimitMs);
        // Only a run that hit its time bound ends the call with an error. Other script errors go
        // on to the switch, where the stored kind decides what is written: NaN for Number, zeros
        // for the array kinds.
        if (r == Kind::Error && context->timedOut()) {
          context->dropResult();
          throw std::runtime_error("expression stopped after running " +
                                   std::to_string(static_cast<int>(kRunLimitMs)) + " ms");
        }
        // Undefined or null means "no output for this frame". The slot needs no dropResult, as it
        // holds nothing worth freeing.
        if (r == Kind::Undefined) {
          printf("js skip output %d / %d  outnum %d\n", static_cast<int>(k), static_cast<int>(num),
                 static_cast<int>(num - 1));
          continue;
        }
        // The kind comes from the trial run, not from this result, so the output layout stays as
        // announced. A result of another kind is converted as far as its accessor allows.
        switch (output_kind) {
        case Number:
          if (outputFrameSize >= 1)
            pos[0] = static_cast<float>(context->number());
          break;
        case TypedArray: {
          size_t got = 0;
          const void *src = context->typedBytes(got);
          // A shorter result is padded with zeros and a longer one is cut: with room for 16 bytes,
          // 8 bytes fill the first two floats and leave two zeros.
          const size_t room = static_cast<size_t>(outputFrameSize) * sizeof(float);
          // Never more than one output frame, whatever the result's size.
          std::memset(pos, 0, room);
          if (src)
            std::memcpy(pos, src, got < room ? got : room);
          break;
        }
        case Array:
          // A refused read may have filled part of the frame, so the whole frame is cleared.
          if (!context->numbers(pos, outputFrameSize))
            std::memset(pos, 0, outputFrameSize * sizeof(float));
          break;
        default:
          context->dropResult();
          throw std::runtime_error("wrong expr return type");
        }
        context->dropResult();
        pos += outputFrameSize;
        ++outNum;
      }
      if (outNum == 0)
        continue;
      if (receivers.empty())
        return -1;
      sent = propagateFrames(time, weight, outputBuffer.data(), outputFrameSize, outNum);
      if (sent < 0)
        return sent;
    }
    return sent;
  } catch (const std::exception &e) {
    printf("frames method caught: %s\n", e.what());
    signalError(std::string("tavo.javascript: ") + e.what());
    return -1;
  } catch (...) {
    printf("frames method caught unknown exception\n");
    signalError("tavo.javascript: unknown exception");
    return -1;
  }
}
