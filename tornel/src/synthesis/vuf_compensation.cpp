#include "tornel/synthesis/vuf_compensation.h"

#include <cmath>

#include "dorix/poly/polyval.h"
#include "tornel/data/SWindow.h"
#include "tornel/util/langmessages.h"

using dorix::DoriXMatrix;
using dorix::DoriXVector;

namespace trn_internal {

namespace {

template <class T> DoriXMatrix<T> deepCopy(const DoriXMatrix<T> &m)
{
  DoriXMatrix<T> out(m.rows, m.cols);
  for (int c = 0; c < m.cols; ++c)
    for (int r = 0; r < m.rows; ++r)
      out(r, c) = m(r, c);
  return out;
}

template <class T> DoriXVector<T> deepCopy(const DoriXVector<T> &v)
{
  DoriXVector<T> out(v.length);
  for (int i = 0; i < v.length; ++i)
    out[i] = v[i];
  out.column = v.column;
  return out;
}

} // namespace

const VufCoefTable *vufCoefTable(int windowType)
{
  for (const VufCoefTable &t : kVufCompTables)
    if (t.type == windowType)
      return &t;
  return nullptr;
}

[[noreturn]] void initVUFCompensationNum()
{
  MessageDie("Module_Synthese::initVUFCompensationNum unavailabe in distributed targets.\n");
}

void initVUFCompensationFromPoly(const VufCompensation &vc, int c, const DoriXMatrix<double> &coefs,
                                 const DoriXVector<double> &mu, DoriXMatrix<float> &table)
{
  const int n = vc.mAlphaCount + 1;
  DoriXVector<double> x(n);
  for (int k = 0; k < n; ++k)
    x[k] = (double(float(k) * vc.mAlphaStep) - mu[0]) / mu[1];
  DoriXVector<double> p(coefs.rows);
  for (int r = 0; r < coefs.rows; ++r)
    p[r] = coefs(r, c);
  DoriXVector<float> y(n);
  dorix::poly::polyval(p, x, y);
  for (int k = 0; k < n; ++k)
    table(k, c) = y[k];
}

void initVUFCompensation(VufCompensation &vc, SWindow &window, const char *windowName, int fftSize,
                         bool numeric, DoriXMatrix<float> &table, DoriXVector<float> &sizes,
                         DoriXVector<float> &gains)
{
  vc.mVufCompMu = DoriXVector<double>(2);
  vc.mVufCompMu[0] = 0.5826446180624;
  vc.mVufCompMu[1] = 0.3260694395169;
  if (const VufCoefTable *t = vufCoefTable(window.mType)) {
    DoriXMatrix<double> m(kVufCompDegree, kVufCompClasses);
    for (int c = 0; c < kVufCompClasses; ++c)
      for (int r = 0; r < kVufCompDegree; ++r)
        m(r, c) = t->coefs[c][r];
    vc.mVufCompCoefs = m;
  } else {
    ComplexMessageBlocked("running initVUFCompensation for %s window\n",
                          windowName ? windowName : "");
  }
  bool poly = false;
  if (numeric) {
    vc.mVufCompCoefsCopy = deepCopy(vc.mVufCompCoefs);
    vc.mVufCompMuCopy = deepCopy(vc.mVufCompMu);
  } else {
    poly = vc.mVufCompMu.length > 0 && vc.mVufCompCoefs.size() > 0;
  }
  table = DoriXMatrix<float>(vc.mAlphaCount + 1, kVufCompClasses, 0.0f);
  sizes.resize(0);
  gains.resize(0);
  sizes.reserve(fftSize > 0 ? fftSize + 2 : 2);
  gains.reserve(fftSize > 0 ? fftSize + 2 : 2);
  int c = 0;
  for (long long Q = 2; fftSize > 1 && Q <= fftSize; Q *= 2) {
    const int q = static_cast<int>(Q);
    window.init(q + 2, 0.0f);
    float sum = 0.0f, sq = 0.0f;
    for (int i = 1; i <= q; ++i) {
      const float w = window.mWin[i];
      sum += w;
      sq += w * w;
    }
    sizes.push_back(float(q));
    gains.push_back(sum / std::sqrt(sq));
    if (q <= 32) {
      if (!poly)
        initVUFCompensationNum();
      initVUFCompensationFromPoly(vc, c, vc.mVufCompCoefs, vc.mVufCompMu, table);
      ++c;
    }
  }
  if (vc.mVufCompMuCopy.length > 0 && vc.mVufCompCoefsCopy.size() == 0)
    dorix::DoriXError("min/max_elem called for empty expression \n");
}

} // namespace trn_internal
