/*
 * Reduces each frame to one number, the sum over its rows and columns or, with norm set, their
 * mean. Nothing is kept between calls, and each sum is sent on at once.
 */
#include "tavo/modules/TaVoSum.h"

TaVoSum::TaVoSum(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      normAttr(this, "norm", "Normalize Sum With Size", false, false),
      colnameAttr(this, "colname", "Output Column Name [DEPRECATED]", true, ""),
      outcolnamesAttr(this, "outcolnames", "Output Column Name", true, "")
{}

int TaVoSum::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int,
                              unsigned int, const char **, bool, double, unsigned int)
{
  const char *label[1] = {nullptr};
  // A non-empty outcolnames wins over the deprecated colname; if both are empty the column goes
  // out unlabelled.
  if (outcolnamesAttr.value && *outcolnamesAttr.value)
    label[0] = outcolnamesAttr.value;
  else if (colnameAttr.value && *colnameAttr.value)
    label[0] = colnameAttr.value;
  return propagateStreamAttributes(hasTimeTags, rate, offset, 1, 1, label[0] ? label : nullptr,
                                   false, 0.0, 1);
}

int TaVoSum::frames(double time, double weight, float *values, unsigned int size, unsigned int num)
{
  for (unsigned int f = 0; f < num; ++f) {
    const float *x = values + static_cast<size_t>(f) * size;
    float sum = 0.0f;
    for (unsigned int i = 0; i < size; ++i)
      sum += x[i];
    // The values 1, 2 and 3 give 6, or 2 when normalized.
    if (normAttr.value)
      sum /= static_cast<float>(size);
    const int r = propagateFrames(time, weight, &sum, 1, 1);
    // A nonzero result from the receivers drops the remaining frames.
    if (r != 0)
      return r;
  }
  return 0;
}
