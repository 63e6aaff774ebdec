// Spectral peaks of one frame assigned to the harmonics of a given f0: peak
// amplitudes, frequencies (cubic fit over four bins), phases and marks, and
// the map from harmonic number to peak.
#ifndef TORNEL_ENVELOPE_ESTIMHARMONICSDATA_H
#define TORNEL_ENVELOPE_ESTIMHARMONICSDATA_H

#include <algorithm>
#include <cmath>

#include "dorix/dorix_containers.h"
#include "tornel/util/util.h"

namespace trn_internal {

class EstimHarmonicsData {
public:
  EstimHarmonicsData();
  ~EstimHarmonicsData();

  // n + 1 elements of capacity in each vector; nothing changes length.
  void reserve(int n);

  // Peaks of r between bins b0 and end (amplitude at least threshold), with
  // the mark of each fit window's first bin (0 without marks).
  template <class S, class M>
  void findPicsL(const S &r, const M &marks, float sr, int b0, int end, int n, float threshold);
  // The amplitude-weighted phase of the three bins around each peak.
  template <class P, class A> void findPhase(const P &p, const A &a, float binWidth, int n);
  template <class A, class P, class M>
  int detectSpectralPeaks(const A &a, const P &p, const M &marks, float sr, int n, float threshold);
  // Harmonics 0 .. K as complex values (peaks, else the nominal bins); count:
  // the leading harmonics found as marked peaks.
  template <class A, class P, class M, class V>
  void getHarmonics(const A &a, const P &p, const M &marks, float sr, float f0, int &count,
                    V &values);
  template <class A, class D>
  void getHarmonicsAmp(const A &spectrum, float sr, float f0, D &amps, D &freqs);
  // Bin position of f0 (from the peak of harmonic 1 when there is one).
  float getBinFreqF0(float f0, float binsPerHz) const;
  // Assigns the last detection's peaks to harmonics 1 .. count - 1 with a
  // tolerance in percent; the number of harmonics assigned.
  int seeve(float f0, float tolerance, int count);

  int mMaxHarmonics = -1;
  dorix::DoriXVector<float> mPeakAmplitudes;
  dorix::DoriXVector<float> mPeakPhases;
  dorix::DoriXVector<float> mPeakFrequencies;
  dorix::DoriXVector<signed char> mPeakMarks;
  dorix::DoriXVector<int> mHarmonicPeaks;

private:
  // Peaks to harmonics 1 .. k; the number assigned.
  int assign(float f0, float tolerance, int k);
  // The largest harmonic below the last bin (at least 0).
  static int harmonicsBelowLastBin(float sr, int n, float f0);
  template <class M> static signed char markAt(const M &marks, int i)
  {
    return i < marks.size() ? static_cast<signed char>(marks[i]) : static_cast<signed char>(0);
  }
};

// Marks of a detection without marks.
struct NoMarks {
  int size() const { return 0; }
  signed char operator[](int) const { return 0; }
};

template <class S, class M>
void EstimHarmonicsData::findPicsL(const S &r, const M &marks, float sr, int b0, int end, int n,
                                   float threshold)
{
  mPeakAmplitudes.resize(0);
  mPeakFrequencies.resize(0);
  mPeakMarks.resize(0);
  end = std::min(end, static_cast<int>(r.size()));
  for (int b = std::max(b0, 1); b + 3 < end; ++b) {
    const float r0 = r[b - 1], r1 = r[b], r2 = r[b + 1], r3 = r[b + 2], r4 = r[b + 3];
    if (!(r1 < r2 && (r2 > r3 || (r2 == r3 && r2 > r4))))
      continue;
    const bool early = (r1 > r0 && (r3 < r4 || r4 < r0)) || (r1 <= r0 && r4 > r0);
    const int s = early ? b - 1 : b;
    const std::pair<float, float> fit = lagrange(r[s], r[s + 1], r[s + 2], r[s + 3]);
    if (fit.first >= threshold) {
      mPeakAmplitudes.push_back(fit.first);
      mPeakFrequencies.push_back((static_cast<float>(s) + fit.second) * sr / static_cast<float>(n));
      mPeakMarks.push_back(markAt(marks, s));
    }
  }
}

template <class P, class A>
void EstimHarmonicsData::findPhase(const P &p, const A &a, float binWidth, int n)
{
  const float pi = static_cast<float>(M_PI), twoPi = static_cast<float>(2 * M_PI);
  const int np = mPeakFrequencies.size();
  const int bins = std::min(static_cast<int>(p.size()), static_cast<int>(a.size()));
  mPeakPhases.resize(np);
  for (int j = 0; j < np; ++j) {
    const int k = static_cast<int>(std::rint(mPeakFrequencies[j] / binWidth));
    if (k < 0 || k >= bins) {
      mPeakPhases[j] = 0.0f;
      continue;
    }
    float s = 0.0f, g = a[k];
    const float pk = p[k];
    if (k > 0 && k < n / 2 - 1 && k + 1 < bins) {
      float pm = p[k - 1], pp = p[k + 1];
      if (pm - pk > pi)
        pm -= twoPi;
      else if (pk - pm > pi)
        pm += twoPi;
      if (pp - pk > pi)
        pp -= twoPi;
      else if (pk - pp > pi)
        pp += twoPi;
      s = pm * a[k - 1] + pp * a[k + 1];
      g += a[k - 1] + a[k + 1];
    }
    float ph = g > 0 ? (pk * a[k] + s) / g : s;
    ph -= twoPi * std::rint(ph / twoPi);
    mPeakPhases[j] = ph;
  }
}

template <class A, class P, class M>
int EstimHarmonicsData::detectSpectralPeaks(const A &a, const P &p, const M &marks, float sr, int n,
                                            float threshold)
{
  const int c = n / 2 - 3;
  mPeakAmplitudes.reserve(c);
  mPeakFrequencies.reserve(c);
  mPeakMarks.reserve(c);
  mPeakPhases.reserve(c);
  findPicsL(a, marks, sr, 2, n / 2 - 2, n, threshold);
  findPhase(p, a, sr / static_cast<float>(n), n);
  return mPeakFrequencies.size();
}

template <class A, class P, class M, class V>
void EstimHarmonicsData::getHarmonics(const A &a, const P &p, const M &marks, float sr, float f0,
                                      int &count, V &values)
{
  const int bins = static_cast<int>(a.size());
  const int n = 2 * (bins - 1);
  const int k0 = harmonicsBelowLastBin(sr, n, f0);
  detectSpectralPeaks(a, p, marks, sr, n, 0.0f);
  const int k = (mMaxHarmonics < 0 || mMaxHarmonics > k0) ? k0 : mMaxHarmonics;
  assign(f0, 0.25f, k);
  values.resize(k + 1);
  count = 0;
  bool run = true;
  for (int i = 0; i <= k; ++i) {
    const int j = mHarmonicPeaks[i];
    if (j >= 0) {
      const float amp = mPeakAmplitudes[j], ph = mPeakPhases[j];
      values[i] = typename V::value_type(amp * std::cos(ph), amp * std::sin(ph));
      if (run && i > 0) {
        if (mPeakMarks[j] != 0)
          count = i;
        else
          run = false;
      }
    } else {
      int h = i == 0 ? 0 : static_cast<int>(std::lround(double(i) * f0 * n / sr));
      h = std::min(std::max(h, 0), bins - 1);
      const float amp = a[h], ph = p[h];
      values[i] = typename V::value_type(amp * std::cos(ph), amp * std::sin(ph));
      if (i > 0)
        run = false;
    }
  }
}

template <class A, class D>
void EstimHarmonicsData::getHarmonicsAmp(const A &spectrum, float sr, float f0, D &amps, D &freqs)
{
  const int bins = static_cast<int>(spectrum.size());
  const int n = 2 * (bins - 1);
  const int k0 = harmonicsBelowLastBin(sr, n, f0);
  const int k = (mMaxHarmonics < 0 || mMaxHarmonics > k0) ? k0 : mMaxHarmonics;
  mPeakAmplitudes.reserve(n / 2 - 3);
  mPeakFrequencies.reserve(n / 2 - 3);
  mPeakMarks.reserve(n / 2 - 3);
  findPicsL(spectrum, NoMarks(), sr, 2, n / 2 - 2, n, 0.0f);
  if (k >= 1) {
    assign(f0, 0.25f, k);
  } else {
    mHarmonicPeaks.resize(k + 1);
    for (int i = 0; i <= k; ++i)
      mHarmonicPeaks[i] = -1;
  }
  amps.resize(k + 1);
  freqs.resize(k + 1);
  for (int i = 0; i <= k; ++i) {
    const int j = mHarmonicPeaks[i];
    if (j >= 0) {
      amps[i] = mPeakAmplitudes[j];
      freqs[i] = mPeakFrequencies[j];
    } else {
      int h = i == 0 ? 0 : static_cast<int>(std::lround(double(i) * f0 * n / sr));
      h = std::min(std::max(h, 0), bins - 1);
      amps[i] = spectrum[h];
      freqs[i] = double(i) * f0;
    }
  }
}

} // namespace trn_internal

#endif
