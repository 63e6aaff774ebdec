/*
 * Turns a chain of audio analysis stages into a preset descriptor set: the base class wires the
 * stages, then this constructor publishes some of their attributes under its own names and sets
 * the defaults.
 */
#include "tavo/modules/TaVoDescr.h"

TaVoDescr::TaVoDescr(Parent *parent, TaVo *receiver) : TaVoDescrChain(parent, receiver)
{
  addAttr(this, "winsize", "Window Size", &slice.sizeAttr);
  addAttr(this, "hopsize", "Hop Size", &slice.hopAttr);
  addAttr(this, "unit", "Size Unit", &slice.unitAttr);
  addAttr(this, "minfreq", "Lowest Frequency that is detectable", &yin.minfreqAttr);
  addAttr(this, "downsampling", "Yin Downsampling Exponent", &yin.downsamplingAttr);
  addAttr(this, "threshold", "Yin Periodicity Threshold", &yin.thresholdAttr);
  addAttr(this, "moments", "Number of Moments", &moments.orderAttr);

  slice.unitAttr.set("samples");
  slice.sizeAttr.set(0u, 1710.0);
  slice.hopAttr.set(0u, 128.0);
  // Unlike the window, hop and unit, this norm, the FFT mode and weighting and the scale ranges
  // are preset without being published here.
  slice.normAttr.set("power");
  yin.minfreqAttr.set(0u, 0.0);
  fft.modeAttr.set("power");
  fft.weightingAttr.set("itur468");
  sum.colnameAttr.set(0u, "Loudness", true);
  moments.scalingAttr.set("Domain");
  scale.inminAttr.set(0u, 1.0);
  scale.inmaxAttr.set(0u, 10.0);
  scale.outminAttr.set(0u, 0.0);
  scale.outmaxAttr.set(0u, 10.0);
  scale.funcAttr.set("log");
  scale.baseAttr.set(0u, 10.0);
}

TaVoDescr::~TaVoDescr() {}
