/*
 * Measures loudness by passing audio through a fixed sequence: slices, a weighted power spectrum,
 * the sum of its bins and a logarithmic scaling from the range 1 to 10 to the range 0 to 10.
 */
#include "tavo/modules/TaVoLoudness.h"

namespace {

// Sets the first element of a list that may still be empty; it is given one element first, so that
// index 0 exists.
void setFirst(TaVoVarSizeAttr<double> &list, double v)
{
  if (list.empty())
    list.setSize(1);
  list.set(0u, v);
}

} // namespace

TaVoLoudness::TaVoLoudness(Parent *parent, TaVo *receiver)
    : TaVoSequence(parent),
      slice(parent),
      fft(parent),
      sum(parent),
      scale(parent)
{
  add(&slice, true);
  add(&fft, true);
  add(&sum, true);
  add(&scale, true);
  setReceiver(receiver);
  addAttr(&slice, "winsize", "Window Size", &slice.sizeAttr, true);
  addAttr(&slice, "hopsize", "Hop Size", &slice.hopAttr);
  addAttr(&slice, "unit", "Size Unit", &slice.unitAttr);
  addAttr(&fft, "weighting", "FFT Weighting", &fft.weightingAttr);
  slice.unitAttr.set("samples");
  slice.sizeAttr.set(0u, 1024.0);
  slice.hopAttr.set(0u, 256.0);
  slice.normAttr.set("power");
  fft.modeAttr.set("power");
  fft.weightingAttr.set("itur468");
  sum.colnameAttr.set(0u, "Loudness", true);
  setFirst(scale.inminAttr, 1.0);
  setFirst(scale.inmaxAttr, 10.0);
  setFirst(scale.outminAttr, 0.0);
  setFirst(scale.outmaxAttr, 10.0);
  scale.funcAttr.set("log");
  scale.baseAttr.set(0u, 10.0);
}
