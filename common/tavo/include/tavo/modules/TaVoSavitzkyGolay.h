// Savitzky-Golay smoothing and differentiation over a sliding window of
// frames, with weights from Gram polynomials (gram_sg).
#ifndef TAVO_TAVOSAVITZKYGOLAY_H
#define TAVO_TAVOSAVITZKYGOLAY_H

#include <ostream>
#include <string>
#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"

namespace gram_sg {

// The s-th derivative of the Gram polynomial of order k on -m ... m at i.
double GramPoly(int i, int m, int k, int s);
// a (a - 1) ... (a - b + 1); 1 for b <= 0.
double GenFact(int a, int b);
// Weight of point i for the s-th derivative at t of the order-n fit.
double Weight(int i, int t, int m, int n, int s);
std::vector<double> ComputeWeights(int m, int t, int n, int s);

struct SavitzkyGolayFilterConfig {
  unsigned int m = 0;
  int t = 0;
  unsigned int n = 0;
  unsigned int s = 0;
  double time_step = 1.0;
};
std::ostream &operator<<(std::ostream &os, const SavitzkyGolayFilterConfig &c);

struct SavitzkyGolayFilter {
  SavitzkyGolayFilterConfig config;
  std::vector<double> weights;
  double dt = 1.0;
  void init();
};

} // namespace gram_sg

class TaVoSavitzkyGolay : public TaVo {
public:
  TaVoSavitzkyGolay(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int reset() override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  const std::vector<gram_sg::SavitzkyGolayFilter> &getFilters() const { return filters; }

  TaVoScalarAttr<int> sizeAttr;
  TaVoScalarAttr<int> orderAttr;
  TaVoScalarAttr<int> positionAttr;
  TaVoScalarAttr<int> derivationAttr;

private:
  std::vector<gram_sg::SavitzkyGolayFilter> filters;
  std::vector<float> ring, output;
  std::vector<std::string> labelStore;
  std::vector<const char *> labelPtrs;
  unsigned int W = 0, L = 0, p = 0;
  bool filled = false;
  double period = 0.0;
};

#endif
