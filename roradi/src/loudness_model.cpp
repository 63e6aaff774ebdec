// The loudness model.
#include "roradi/loudness_model.h"

#include <cmath>

using dorix::DoriXMatrix;
using dorix::DoriXVector;

DoriXVector<float> Fgz(const DoriXVector<float> &z)
{
  DoriXVector<float> g(z.length, 0.0f, z.column);
  for (int i = 0; i < z.length; ++i) {
    if (z[i] < 15.0f)
      g[i] = 1.0f;
    else if (z[i] >= 15.0f)
      g[i] = static_cast<float>(0.066 * std::exp(0.171 * static_cast<double>(z[i])));
  }
  return g;
}

ReturnFsonie Fsonie(const ParameterAmpl_v &input, int, float)
{
  if (input.unit != 0 && input.unit != 1)
    throw "wrong unit";
  const int R = input.ampl.rows, F = input.ampl.cols;
  DoriXMatrix<float> E(R, F, 0.0f);
  for (int j = 0; j < F; ++j)
    for (int k = 0; k < R; ++k) {
      const float v = input.ampl(k, j);
      E(k, j) = input.unit == 0 ? v * v : v;
    }
  ReturnFsonie out;
  out.specificLoudness = DoriXMatrix<float>(R, F, 0.0f);
  out.loudness = DoriXVector<float>(F, 0.0f);
  out.sharpness = DoriXVector<float>(F, 0.0f);
  out.spread = DoriXVector<float>(F, 0.0f);
  if (F > 0 && R == 0)
    dorix::DoriXError("min/max_elem called for empty expression \n");
  DoriXVector<float> z(R, 0.0f, true);
  for (int k = 0; k < R; ++k)
    z[k] = static_cast<float>(k + 1);
  const DoriXVector<float> g = Fgz(z);
  for (int j = 0; j < F; ++j) {
    float peak = std::fabs(E(0, j));
    for (int k = 1; k < R; ++k)
      if (std::fabs(E(k, j)) > peak)
        peak = std::fabs(E(k, j));
    if (peak == 0.0f)
      continue;
    float N = 0, S = 0, top = 0;
    for (int k = 0; k < R; ++k) {
      const float s = std::pow(E(k, j), 0.23f);
      out.specificLoudness(k, j) = s;
      N += s;
      S += (z[k] * g[k]) * s;
      if (k == 0 || s > top)
        top = s;
    }
    out.loudness[j] = N;
    out.sharpness[j] = static_cast<float>((static_cast<double>(S) * 0.11) / static_cast<double>(N));
    const float r = (N - top) / N;
    out.spread[j] = r * r;
  }
  return out;
}
