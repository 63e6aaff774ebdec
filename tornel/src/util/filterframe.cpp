/*
 * Multiplies a frame's amplitude spectrum by a filter with one gain per bin, and on analysis
 * frames applies the same gains to the envelope, the sinusoidal peaks and up to three complex
 * spectra. The shorter filterFrame collects pointers to the frame's own analysis data and hands
 * them to the longer one, which does the work. Sizes are compared before the first write, so a
 * mismatch throws with the frame unchanged. Filters may be strided: the gain of bin k is read at
 * f[k * step].
 */
#include "tornel/util/filterframe.h"

#include <cmath>
#include <cstdlib>

#include "tornel/data/DataFrameAna.h"
#include "tornel/data/connexion.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

namespace trn_internal {

namespace {

// ln(1.1754943508222875e-36) and 100 times the smallest normal float.
const float kLogEnvFloor = -82.73137664794922f;
// The floors keep a zero gain from leaving zero, or minus infinity in the log form, in the
// envelope.
const float kLinEnvFloor = 1.1754943508222875e-36f;

void checkBins(int n, int bins)
{
  if (n != bins) {
    std::string text;
    CreateMessageString(text, "filter size %d does not match internal dataframe size %d\n", n,
                        bins);
    throw trn_2_103_6::TRNError("filterFrame::", text.c_str(), trn_2_103_6::ExcGeneral, -1);
  }
}

template <class T>
void filterAmplitudes(dorix::VectorSlice<float> &amp, const T *f, int n, int step)
{
  // Contiguous float data takes a plain loop over two pointers. A double filter uses the general
  // loop, where the product is formed in double and then narrowed.
  if constexpr (std::is_same<T, float>::value) {
    if (amp.step == 1 && step == 1) {
      float *a = amp.data;
      for (int k = 0; k < n; ++k)
        a[k] *= f[k];
      return;
    }
  }
  for (int k = 0; k < n; ++k)
    amp[k] = static_cast<float>(amp[k] * f[static_cast<std::ptrdiff_t>(k) * step]);
}

template <class T> void filterAna(AnaFilterData &d, const T *f, int n, int step)
{
  // The index is widened before the multiplication so that k * step cannot overflow an int. With a
  // negative step, f must point at the gain of bin 0 and the others lie before it.
  auto F = [f, step](int k) { return f[static_cast<std::ptrdiff_t>(k) * step]; };
  if (d.envelope && d.envelope->size() > 0) {
    dorix::DoriXVectorDC<float> &env = *d.envelope;
    const int m = std::min(env.size(), n);
    for (int k = 0; k < m; ++k) {
      // Written so that a NaN result takes the floor.
      if (d.envelopeIsLog) {
        // In a log envelope the gain is added as its logarithm. A gain of 0 gives minus infinity
        // and a negative one NaN, and both end at the floor.
        const float v = static_cast<float>(env[k] + std::log(F(k)));
        env[k] = v > kLogEnvFloor ? v : kLogEnvFloor;
      } else {
        const float v = static_cast<float>(env[k] * F(k));
        env[k] = v > kLinEnvFloor ? v : kLinEnvFloor;
      }
    }
  }
  if (d.peakFreqs && d.peakAmps) {
    const dorix::DoriXVectorDC<double> &fr = *d.peakFreqs;
    dorix::DoriXVectorDC<double> &am = *d.peakAmps;
    const int np = std::min(fr.size(), am.size());
    int i = 0;
    // The three loops share i and rely on ascending frequencies: negative ones take the first
    // gain, those below 0.5 are interpolated, and from the first at 0.5 or above the rest take the
    // last gain.
    for (; i < np && fr[i] < 0; ++i)
      am[i] *= F(0);
    for (; i < np && fr[i] < 0.5; ++i) {
      if (!(am[i] > 0))
        continue;
      // Frequency 0.5 maps to bin n - 1. With n = 513 and a frequency of 0.1, x = 102.4, so the
      // gain is 0.6 of bin 102 plus 0.4 of bin 103.
      const float x = static_cast<float>(fr[i]) * static_cast<float>(2 * n - 2);
      int j = static_cast<int>(x);
      if (j > n - 1)
        j = n - 1;
      // One bin, or a product rounded up to the last bin: no bin above.
      const int j1 = j + 1 < n ? j + 1 : j;
      am[i] *= (x - j) * F(j1) + (j + 1 - x) * F(j);
    }
    for (; i < np; ++i)
      am[i] *= F(n - 1);
  }
  for (int s = 0; s < 3; ++s) {
    const int m = d.spectraCount[s];
    dorix::cplx<float> *c = d.spectra[s];
    if (m <= 0 || !c)
      continue;
    // Element 0 packs two real values, the first bin in re and the last bin in im, so each part
    // needs its own gain.
    c[0].re = static_cast<float>(c[0].re * F(0));
    c[0].im = static_cast<float>(c[0].im * F(n - 1));
    for (int k = 1; k < m; ++k) {
      const T g = (k == 1 && n <= 2) ? F(0) : F(k);
      c[k].re = static_cast<float>(c[k].re * g);
      c[k].im = static_cast<float>(c[k].im * g);
    }
  }
}

} // namespace

// Counts the gains reachable in count stored values: 1025 values at step 2 or -2 give 1024 / 2 + 1
// = 513.
int filterBins(int count, int step)
{
  if (count <= 0 || step == 0)
    return 0;
  return (count - 1) / std::abs(step) + 1;
}

namespace {

// An analysis frame's envelope, peaks and its three analysed spectra.
AnaFilterData anaData(DataFrameAna &a)
{
  // The pointers borrow from the frame, so they hold only while its vectors are not resized.
  AnaFilterData d;
  d.envelope = &a.mvEnv.values();
  d.envelopeIsLog = a.mvEnv.mIsLog;
  d.peakFreqs = &a.mvSinPar0;
  d.peakAmps = &a.mvSinPar1;
  dorix::DoriXVectorDC<dorix::cplx<float>> *spectra[3] = {&a.mvOriCplx, &a.mvOriCplx_Sin,
                                                          &a.mvCplxAux};
  for (int s = 0; s < 3; ++s) {
    d.spectra[s] = spectra[s]->data;
    d.spectraCount[s] = spectra[s]->size();
  }
  return d;
}

} // namespace

template <class T> void filterFrame(DataFrame *frame, const T *f, int count, int step)
{
  DataFrameAna *a = frame->isAnalysisFrame() ? dynamic_cast<DataFrameAna *>(frame) : nullptr;
  if (!a) {
    filterFrame<T>(frame, nullptr, f, count, step);
    return;
  }
  AnaFilterData d = anaData(*a);
  filterFrame<T>(frame, &d, f, count, step);
}

template <class T>
void filterFrame(DataFrame *frame, AnaFilterData *ana, const T *f, int count, int step)
{
  const int n = filterBins(count, step);
  checkBins(n, frame->mAmp.size());
  const bool withAna = ana && frame->isAnalysisFrame();
  if (withAna)
    for (int s = 0; s < 3; ++s)
      if (ana->spectra[s] && ana->spectraCount[s] > n)
        checkBins(ana->spectraCount[s], n);
  if (n == 0)
    return;
  filterAmplitudes(frame->mAmp, f, n, step);
  if (withAna)
    filterAna(*ana, f, n, step);
}

// The template bodies are visible only here, so other sources can link against just these float
// and double versions.
template void filterFrame<float>(DataFrame *, const float *, int, int);
template void filterFrame<double>(DataFrame *, const double *, int, int);
template void filterFrame<float>(DataFrame *, AnaFilterData *, const float *, int, int);
template void filterFrame<double>(DataFrame *, AnaFilterData *, const double *, int, int);

} // namespace trn_internal

// With prewarp set, position 0.5, factor 2 and floor 0.3 give 0.25, which is raised to 0.3.
// Without it the floor is not applied.
float getPrewarpedVufPosition(bool prewarp, float factor, float position, float floor)
{
  if (!prewarp)
    return position;
  const float q = position / factor;
  return floor > q ? floor : q;
}
