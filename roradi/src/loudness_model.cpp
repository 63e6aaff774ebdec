// The loudness model.
#include "roradi/loudness_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "loudness_pow.h"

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
  DoriXVector<float> w(R, 0.0f, true); // z g
  for (int k = 0; k < R; ++k)
    w[k] = z[k] * g[k];
  // The energies in the result, a column per frame; one power over all.
  // A frame whose largest absolute energy is 0 stays silent.
  const std::size_t all = std::size_t(R) * std::size_t(F);
  std::vector<unsigned char> silent(static_cast<std::size_t>(F), 0);
  for (int j = 0; j < F; ++j) {
    float *s = out.specificLoudness.data + std::size_t(j) * std::size_t(R);
    float peak = 0;
    for (int k = 0; k < R; ++k) {
      const float v = input.ampl(k, j), e = input.unit == 0 ? v * v : v;
      s[k] = e;
      if (k == 0 || std::fabs(e) > peak)
        peak = std::fabs(e);
    }
    silent[std::size_t(j)] = peak == 0.0f;
  }
  roradi_pow_array(out.specificLoudness.data, 0.23f, out.specificLoudness.data, int(all));
  // The sums of every frame from row 0 on, four frames side by side.
  constexpr int kSide = 4;
  for (int j0 = 0; j0 < F; j0 += kSide) {
    const int m = std::min(kSide, F - j0);
    const float *c[kSide];
    float N[kSide] = {}, S[kSide] = {}, top[kSide] = {};
    for (int i = 0; i < kSide; ++i)
      c[i] = out.specificLoudness.data + std::size_t(j0 + std::min(i, m - 1)) * std::size_t(R);
    for (int i = 0; i < kSide; ++i)
      top[i] = c[i][0];
    for (int k = 0; k < R; ++k)
      for (int i = 0; i < kSide; ++i) {
        const float v = c[i][k];
        N[i] += v;
        S[i] += w[k] * v;
        if (v > top[i])
          top[i] = v;
      }
    for (int i = 0; i < m; ++i) {
      const int j = j0 + i;
      if (silent[std::size_t(j)]) {
        float *col = out.specificLoudness.data + std::size_t(j) * std::size_t(R);
        std::fill(col, col + R, 0.0f);
        continue;
      }
      out.loudness[j] = N[i];
      out.sharpness[j] =
          static_cast<float>((static_cast<double>(S[i]) * 0.11) / static_cast<double>(N[i]));
      const float r = (N[i] - top[i]) / N[i];
      out.spread[j] = r * r;
    }
  }
  return out;
}
