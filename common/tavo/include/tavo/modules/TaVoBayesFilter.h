// Bayesian envelope of every value of a frame, as a fraction of its channel's
// maximum value.
#ifndef TAVO_TAVOBAYESFILTER_H
#define TAVO_TAVOBAYESFILTER_H

#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"
#include "tavo/modules/BayesianFilter.h"

// Runs one BayesianFilter as a stream module: the values of a frame are its channels, and the
// envelope estimated for them leaves as the output frame. The estimation is recursive, so each
// result depends on the frames before it, and frames must arrive in time order.
class TaVoBayesFilter : public TaVo {
public:
  // The diffusion step needs this many levels.
  static constexpr int kMinLevels = 10;

  TaVoBayesFilter(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int reset() override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  TaVoScalarAttr<float> logdiffusionAttr;
  TaVoScalarAttr<float> logjumprateAttr;
  TaVoVarSizeAttr<float> mvcAttr;
  TaVoScalarAttr<int> levelsAttr;
  TaVoScalarAttr<float> clippingAttr;
  TaVoScalarAttr<float> alphaAttr;
  TaVoScalarAttr<float> betaAttr;
  TaVoScalarAttr<bool> rectificationAttr;

  const BayesianFilter &getFilter() const { return filter; }

private:
  BayesianFilter filter;
  // BayesianFilter::update takes a std::vector while frames receives a bare pointer; keeping the
  // vector as a member lets its storage be reused from call to call.
  std::vector<float> observation;
  std::vector<float> output;
};

#endif
