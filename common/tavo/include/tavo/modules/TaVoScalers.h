// The scaling functions of TaVoScale: each precomputes per-entry
// coefficients from the module's completed range lists (setup) and maps the
// selected columns of whole frames (scale). Entry j of the ranges and
// coefficients belongs to the j-th selected column.
#ifndef TAVO_TAVOSCALERS_H
#define TAVO_TAVOSCALERS_H

#include <vector>

#include "tavo/TaVoAttr.h"
#include "tavo/modules/TaVoScale.h"

class TaVoScale::Scaler {
public:
  explicit Scaler(TaVoScale *module) : module(module) {}
  Scaler(const Scaler &) = delete;
  Scaler &operator=(const Scaler &) = delete;

  // Virtual operations, in slot order.
  virtual ~Scaler() {}
  // Computes the coefficients for entries 0 ... n - 1; nothing for n <= 0.
  virtual void setup(int n) = 0;
  // Writes the selected columns of frames x rows rows of width values.
  virtual void scale(bool clip, const float *input, float *output, int frames, int rows) = 0;

protected:
  // The shared loop: f(x, j) maps value x of the j-th selected column.
  template <class F>
  void scale_frame(bool clip, const float *input, float *output, int frames, int rows, F f) const
  {
    const std::vector<unsigned int> &cols = module->colIndices;
    const double *inMin = module->inMin.data(), *inMax = module->inMax.data();
    const double *outMin = module->outMin.data(), *outMax = module->outMax.data();
    const size_t ncols = cols.size();
    const int width = module->width;
    for (long r = 0, n = static_cast<long>(frames) * rows; r < n; r++) {
      for (size_t j = 0; j < ncols; j++) {
        const unsigned int c = cols[j];
        const double x = input[c];
        double y;
        if (clip && x <= inMin[j])
          y = outMin[j];
        else if (clip && x >= inMax[j])
          y = outMax[j];
        else
          y = f(x, j);
        output[c] = tavo_detail::toFloat(y);
      }
      input += width;
      output += width;
    }
  }

  TaVoScale *module;
};

// a*x + b
class TaVoScale::ScalerLin : public TaVoScale::Scaler {
public:
  using Scaler::Scaler;
  void setup(int n) override;
  void scale(bool clip, const float *input, float *output, int frames, int rows) override;

private:
  std::vector<double> a, b;
};

// c*ln(max(m, a*x + b)) + d, mapping [inmin, inmax] onto [1, B] before the log
class TaVoScale::ScalerLog : public TaVoScale::Scaler {
public:
  using Scaler::Scaler;
  void setup(int n) override;
  void scale(bool clip, const float *input, float *output, int frames, int rows) override;

private:
  std::vector<double> a, b, c, d;
};

// c*exp(a*x + b) + d
class TaVoScale::ScalerExp : public TaVoScale::Scaler {
public:
  using Scaler::Scaler;
  void setup(int n) override;
  void scale(bool clip, const float *input, float *output, int frames, int rows) override;

private:
  std::vector<double> a, b, c, d;
};

// MIDI pitch to Hertz; the output range becomes the converted input range.
class TaVoScale::ScalerM2F : public TaVoScale::Scaler {
public:
  using Scaler::Scaler;
  void setup(int n) override;
  void scale(bool clip, const float *input, float *output, int frames, int rows) override;
  static double convert(double x);
};

// Hertz to MIDI pitch (-999 at or below 1e-10 Hz).
class TaVoScale::ScalerF2M : public TaVoScale::Scaler {
public:
  using Scaler::Scaler;
  void setup(int n) override;
  void scale(bool clip, const float *input, float *output, int frames, int rows) override;
  static double convert(double x);
};

// Linear amplitude to dB (-240 at or below 1e-12).
class TaVoScale::ScalerA2DB : public TaVoScale::Scaler {
public:
  using Scaler::Scaler;
  void setup(int n) override;
  void scale(bool clip, const float *input, float *output, int frames, int rows) override;
  static double convert(double x);
};

// dB to linear amplitude.
class TaVoScale::ScalerDB2A : public TaVoScale::Scaler {
public:
  using Scaler::Scaler;
  void setup(int n) override;
  void scale(bool clip, const float *input, float *output, int frames, int rows) override;
  static double convert(double x);
};

// c*(a*x + b)^p + d with p the "base" attribute, mapping [inmin, inmax] onto [0, 1]
class TaVoScale::ScalerPow : public TaVoScale::Scaler {
public:
  using Scaler::Scaler;
  void setup(int n) override;
  void scale(bool clip, const float *input, float *output, int frames, int rows) override;

private:
  std::vector<double> a, b, c, d;
};

template <class T> TaVoScale::Scaler *TaVoScale::ScalerFactory::create()
{
  return new T(module);
}

#endif
