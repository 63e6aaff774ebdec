// Envelope of rectified signals by recursive Bayesian estimation over a grid
// of levels per channel, and the zero-phase filtering it diffuses with.
#ifndef TAVO_BAYESIANFILTER_H
#define TAVO_BAYESIANFILTER_H

#include <cstddef>
#include <vector>

// Edge extension of filtfilt.
enum _padtype { PadEven = 0, PadOdd = 1, PadConst = 2, PadNone = 3 };

// Direct form II transposed from the state zi (n - 1 values, n the longer
// coefficient list); coefficients are normalised by a[0].
void lfilter(const std::vector<double> &b, const std::vector<double> &a,
             const std::vector<double> &x, std::vector<double> &y, const std::vector<double> &zi);
// The state for which a constant input gives a constant output.
void lfilter_zi(const std::vector<double> &b, const std::vector<double> &a,
                std::vector<double> &zi);
// src extended by n values at each end; throw std::runtime_error when n > size - 1.
void even_ext(const std::vector<double> &src, std::vector<double> &dst, int n);
void odd_ext(const std::vector<double> &src, std::vector<double> &dst, int n);
void const_ext(const std::vector<double> &src, std::vector<double> &dst, int n);
// Forward and backward filtering over an edge extension (padlen < 0: three times
// the longer coefficient list); throws std::runtime_error when x is too short.
void filtfilt(const std::vector<double> &b, const std::vector<double> &a,
              const std::vector<double> &x, std::vector<double> &y, int padtype, int padlen);

namespace bayes_detail {
// Working vectors of the zero-phase filter, kept so that repeated calls of one
// size allocate nothing.
struct FiltScratch {
  std::vector<double> ext, bn, an, zi, z0, z, u, w;
};
void filtfiltInto(const std::vector<double> &b, const std::vector<double> &a,
                  const std::vector<double> &x, std::vector<double> &y, int padtype, int padlen,
                  FiltScratch &scratch);
} // namespace bayes_detail

class BayesianFilter {
public:
  BayesianFilter();

  void init();
  void resize(unsigned int n);
  unsigned int size() const { return static_cast<unsigned int>(channels); }
  // One step; throws std::runtime_error when there are fewer than 10 levels.
  void update(const std::vector<float> &observation);

  std::vector<float> output;
  std::vector<double> mvc;
  int levels = 100;
  double samplerate = 200.0;
  double diffusion = 0.1;
  double jump_rate = 0.1;
  size_t channels = 1;
  std::vector<std::vector<double>> grid;
  std::vector<std::vector<double>> probabilities;
  std::vector<std::vector<double>> kernel;

private:
  struct Scratch {
    bayes_detail::FiltScratch filt;
    std::vector<double> diffused, p;
  } scratch;
  const std::vector<double> one{1.0};
};

#endif
