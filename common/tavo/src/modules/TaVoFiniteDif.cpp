/*
 * Estimates the derivative of a stream by weighting its last S frames, column by column, with
 * finite difference coefficients. streamAttributes() reconciles method, order, filter size and
 * accuracy, which depend on each other, writes the corrected values back to the attributes and
 * clears the history. frames() stores each frame in a ring and sends a result once the ring has
 * been filled. reset() empties that history but keeps the filter, so new output again needs S
 * frames.
 */
#include "tavo/modules/TaVoFiniteDif.h"

#include <cmath>

#include "osk/osk_finitedif.h"

TaVoFiniteDif::TaVoFiniteDif(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      sizeAttr(this, "size", "Filter Size", true, 3),
      temporalizeAttr(this, "temporalize", "Take into account the sample rate in the computation",
                      false, false),
      absoluteAttr(this, "absolute", "Output Absolute Derivative Value", false, false),
      orderAttr(this, "order", "Derivative order", true, 1),
      accuracyAttr(this, "accuracy", "Accuracy order", true, 2),
      dtAttr(this, "dt", "Sampling period", true, 0.01f),
      methodAttr(this, "method", "Finite difference method", true)
{
  methodAttr.addEnumItem("backward", "Backward FD");
  methodAttr.addEnumItem("centered", "Centered FD");
  methodAttr.addEnumItem("forward", "Forward FD");
  methodAttr.value = static_cast<TaVo::Enumerate>(Backward);
  methodAttr.refusesOwnMistakes = true; // "unknown method, set to Backward"
}

int TaVoFiniteDif::streamAttributes(bool hasTimeTags, double rate, double offset,
                                    unsigned int width, unsigned int height, const char **labels,
                                    bool, double, unsigned int)
{
  int s = sizeAttr.value, ord = orderAttr.value, acc = accuracyAttr.value;
  const uint32_t mv = methodAttr.value;
  // The value is read as unsigned, so a negative one becomes large and ends up as -1 too, the mark
  // for an unknown method.
  int m = mv <= 2 ? static_cast<int>(mv) : -1;
  const unsigned int frame = width * height;
  // When nothing has changed, the ring and its history are kept, so a repeated stream description
  // doesn't interrupt the output.
  if (!(m == M && ord == d && acc == A && s >= 0 && static_cast<unsigned int>(s) == S &&
        frame == F)) {
    const int prevS = static_cast<int>(S);
    if ((m != M || ord != d) && ord < 1) {
      signalWarning("derivation order must be >= 1, set to 1");
      ord = 1;
    }
    if (m < 0) {
      signalWarning("unknown method, set to Backward");
      m = Backward;
    }
    if (m == Backward || m == Forward) {
      if (ord > 4) {
        signalWarning("derivation order must be <= 4 for a backward or forward method, set to 4");
        ord = 4;
      }
      // Size and accuracy determine each other once the order is fixed. If order, method and size
      // are as before, the accuracy decides and the size follows; otherwise the size decides and
      // overrides the accuracy. With order 1 and size 3 in use, setting accuracy 4 gives size 5.
      if (ord == d && m == M && s == prevS) {
        if (acc != A) {
          // Gives 6 for orders 1 to 3 and 5 for order 4, which keeps the size at 9 or below.
          const int amax = 6 - ord / 4;
          if (acc < 1) {
            signalWarning("accuracy order must be >= 1, set to 1");
            acc = 1;
          } else if (acc > amax) {
            signalWarning("accuracy order must be <=" + std::to_string(amax) +
                          " for a backward or forward method with derivation order " +
                          std::to_string(ord) + ", set to " + std::to_string(amax));
            acc = amax;
          }
          s = ord + acc;
          if (s != prevS)
            signalWarning("filter size updated to " + std::to_string(s));
        }
      } else {
        // The same limit expressed as a size, order plus highest accuracy: 7, 8, 9 and 9 for
        // orders 1 to 4.
        const int smax = ord - ord / 4 + 6;
        if (s <= ord) {
          s = ord + 1;
          signalWarning("filter size must be >= " + std::to_string(s) +
                        " for a backward or forward method with derivation order " +
                        std::to_string(ord) + ", set to " + std::to_string(s));
        } else if (s > smax) {
          signalWarning("filter size must be <=" + std::to_string(smax) +
                        " for a backward or forward method with derivation order " +
                        std::to_string(ord) + ", set to " + std::to_string(smax));
          s = smax;
        }
        const int a2 = s - ord;
        if (a2 != acc)
          signalWarning("accuracy order updated to " + std::to_string(a2));
        acc = a2;
      }
      D = static_cast<unsigned int>(s - 1);
    } else {
      if (ord > 6) {
        signalWarning("derivation order must be <= 6 for a centered method, set to 6");
        ord = 6;
      }
      if (ord == d && M == Centered && s == prevS) {
        // An odd accuracy is lowered first, so 1 becomes 0 here and is then raised to 2 by the
        // lower limit.
        if (acc % 2) {
          signalWarning("accuracy order must be even for a centered method: using " +
                        std::to_string(acc - 1) + " instead of " + std::to_string(acc));
          acc -= 1;
        }
        if (acc != A) {
          // Integer divisions group the orders in pairs: 8 for orders 1 and 2, 6 for 3 and 4, 2
          // for 5 and 6.
          const int amax = 8 - ((ord + 1) / 2) * ((ord - 1) / 2);
          if (acc <= 1) {
            signalWarning("accuracy order must be >= 2, set to 2");
            acc = 2;
          } else if (acc > amax) {
            signalWarning("accuracy order must be <=" + std::to_string(amax) +
                          " for a centered method with derivation order " + std::to_string(ord) +
                          ", set to " + std::to_string(amax));
            acc = amax;
          }
          // The result is odd because the accuracy is even here: order 3 with accuracy 2 gives 2 +
          // 2 + 1 = 5.
          s = acc + 2 * ((ord - 1) / 2) + 1;
          if (s != prevS)
            signalWarning("filter size updated to " + std::to_string(s));
        }
      } else {
        if (s % 2 == 0) {
          signalWarning("filter size must be odd: using " + std::to_string(s - 1) + " instead of " +
                        std::to_string(s));
          s -= 1;
        }
        // Orders 1 and 2 allow sizes 3 to 9, orders 3 and 4 allow 5 to 9, and for orders 5 and 6
        // both limits are 7.
        const int smin = 2 * ((ord - 1) / 2) + 3;
        const int smax = 9 - 2 * ((ord - 1) / 4);
        if (s < smin) {
          signalWarning("filter size must be >= " + std::to_string(smin) +
                        " for a centered method with derivation order " + std::to_string(ord) +
                        ", set to " + std::to_string(smin));
          s = smin;
        } else if (s > smax) {
          signalWarning("filter size must be <=" + std::to_string(smax) +
                        " for a centered method with derivation order " + std::to_string(ord) +
                        ", set to " + std::to_string(smax));
          s = smax;
        }
        const int a2 = filtersize_to_accuracy(FD_CENTERED, ord, s);
        if (a2 != acc)
          signalWarning("accuracy order updated to " + std::to_string(a2));
        acc = a2;
      }
      D = static_cast<unsigned int>(s / 2);
    }
    S = static_cast<unsigned int>(s);
    F = frame;
    ring.assign(static_cast<size_t>(S) * F, 0.0f);
    p = 0;
    filled = false;
    weights.assign(2 * static_cast<size_t>(S), 0.0f);
    finitedifferences_weights_by_filtersize(weights.data(), ord, s, m);
    for (unsigned int j = 0; j < S; ++j)
      weights[S + j] = weights[j];
    output.assign(F, 0.0f);
    A = acc;
    d = ord;
    M = m;
    // The corrected values must go back to the attributes: the test at the top compares them with
    // the stored ones, and a leftover difference would clear the ring at every call.
    sizeAttr.value = s;
    accuracyAttr.value = acc;
    orderAttr.value = ord;
    methodAttr.value = static_cast<TaVo::Enumerate>(m);
    sizeAttr.changed = accuracyAttr.changed = orderAttr.changed = methodAttr.changed = true;
  }
  const char **outLabels = nullptr;
  if (labels && frame) {
    // Rows are flattened into one, so column names repeat for each row, prefixed with "Delta". The
    // store gets its full size before any c_str() is taken, as a later reallocation could leave
    // those pointers dangling.
    labelStore.assign(frame, std::string("Delta"));
    labelPtrs.assign(frame, nullptr);
    for (unsigned int c = 0; c < frame; ++c) {
      const char *l = width ? labels[c % width] : nullptr;
      if (l)
        labelStore[c] += l;
      labelPtrs[c] = labelStore[c].c_str();
    }
    outLabels = labelPtrs.data();
  }
  // The start moves back by D frames, in milliseconds: a centered filter of size 5 has D = 2,
  // which is 20 ms at 100 frames per second.
  return propagateStreamAttributes(hasTimeTags, rate, offset - 1000.0 * D / rate, frame, 1,
                                   outLabels, false, 0.0, 1);
}

int TaVoFiniteDif::reset()
{
  p = 0;
  filled = false;
  return propagateReset();
}

int TaVoFiniteDif::frames(double time, double weight, float *values, unsigned int size,
                          unsigned int num)
{
  if (S == 0)
    return 0;
  // With temporalize, the derivative is per unit of time: divided by dt^order.
  const double scale = temporalizeAttr.value && dtAttr.value != 0.0f
                           ? 1.0 / std::pow(static_cast<double>(dtAttr.value), d)
                           : 1.0;
  for (unsigned int f = 0; f < num; ++f) {
    const float *v = values + static_cast<size_t>(f) * size;
    float *row = ring.data() + static_cast<size_t>(p) * F;
    // A short frame is padded with zeros, so no values of the frame that held this ring row before
    // remain; extra values are ignored.
    const unsigned int n = size < F ? size : F;
    for (unsigned int i = 0; i < n; ++i)
      row[i] = v[i];
    for (unsigned int i = n; i < F; ++i)
      row[i] = 0.0f;
    // p now points to the oldest row, the one to be overwritten next. The summing loop starts
    // there, so weight 0 meets the oldest frame and weight S - 1 the newest.
    if (++p == S) {
      p = 0;
      filled = true;
    }
    if (!filled)
      continue;
    for (unsigned int c = 0; c < F; ++c)
      output[c] = 0.0f;
    for (unsigned int j = 0; j < S; ++j) {
      const float w = weights[j];
      if (w == 0.0f)
        continue;
      const float *r = ring.data() + static_cast<size_t>((p + j) % S) * F;
      for (unsigned int c = 0; c < F; ++c)
        output[c] += w * r[c];
    }
    // Scaling comes before the absolute value. Order 2 with dt = 0.01 multiplies by 10000.
    for (unsigned int c = 0; c < F; ++c) {
      if (scale != 1.0)
        output[c] = static_cast<float>(output[c] * scale);
      if (absoluteAttr.value)
        output[c] = std::fabs(output[c]);
    }
    const int r = propagateFrames(time, weight, output.data(), F, 1);
    if (r != 0)
      return r;
  }
  return 0;
}
