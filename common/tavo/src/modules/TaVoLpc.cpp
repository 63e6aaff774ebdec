/*
 * Computes linear prediction coefficients and estimates formants from them. TaVoLpc sends one
 * coefficient frame per input frame; TaVoFormants treats it as a polynomial, finds its roots and
 * turns their angles into frequencies. TaVoLpcFormants joins the two, derives the number of
 * coefficients from the number of formants and passes the sample rate of the slices directly to
 * the formant stage.
 */
#include "tavo/modules/TaVoLpc.h"

#include <algorithm>
#include <cmath>

#include "osk/osk_lpc.h"
#include "tavo/TaVoBounds.h"

namespace {

// Most formants estimated per frame.
constexpr int kMaxFormants = 16383;

} // namespace

TaVoLpc::TaVoLpc(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      ncoefsAttr(this, "ncoefs", "Number Of LPC Coefficients", true, 10)
{}

int TaVoLpc::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                              unsigned int height, const char **, bool, double, unsigned int)
{
  L = width * height;
  const unsigned int want = ncoefsAttr.value < 1 ? 1u : static_cast<unsigned int>(ncoefsAttr.value);
  const unsigned int N = std::max(1u, std::min(want, L));
  // There are never more coefficients than samples in a frame, and at least one: 10 requested for
  // a frame of 6 gives N = 6.
  lpc.resize(N, 0.0f);
  autocorr.resize(N, 0.0f);
  return propagateStreamAttributes(hasTimeTags, rate, offset, 1, N, nullptr, false, 1.0, 1);
}

int TaVoLpc::frames(double time, double weight, float *values, unsigned int size, unsigned int num)
{
  const unsigned int N = static_cast<unsigned int>(lpc.size());
  for (unsigned int f = 0; f < num; ++f) {
    const float *x = values + static_cast<size_t>(f) * size;
    int r;
    // Fewer than two samples give a single 0. The formant stage tests for that leading 0 and then
    // reports no formants.
    if (L < 2 || N == 0) {
      if (lpc.empty())
        lpc.assign(1, 0.0f);
      lpc[0] = 0.0f;
      r = propagateFrames(time, weight, lpc.data(), 1, 1);
    } else {
      const unsigned int n = std::min(L, size); // a short frame is not over-read
      if (N < 2) {
        lpc[0] = 1.0f; // a single coefficient is the leading 1
        error = 0.0f;
        for (unsigned int j = 0; j < n; ++j)
          error += x[j] * x[j];
      } else if (n >= N) {
        osk_lpc(lpc.data(), N, &error, autocorr.data(), x, n);
      } else {
        // With fewer samples than coefficients the autocorrelation is summed here directly. Lags
        // without overlapping samples stay 0: for 3 samples and N = 5, these are lags 3 and 4.
        for (unsigned int k = 0; k < N; ++k) {
          float s = 0.0f;
          for (unsigned int j = 0; j + k < n; ++j)
            s += x[j + k] * x[j];
          autocorr[k] = s;
        }
        osk_levinson(lpc.data(), N, &error, autocorr.data());
      }
      r = propagateFrames(time, weight, lpc.data(), N, 1);
    }
    if (r != 0)
      return r;
  }
  return 0;
}

TaVoLpcFormants::TaVoFormants::TaVoFormants(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      nFormAttr(this, "nForm", "Number Of Formants", true, 1),
      bandwidthAttr(this, "bandwidth", "Store the bandwidth", true, true),
      thresholdAttr(this, "threshold", "Threshold (in Hz) for the Lowest Formants", true, 20),
      samplerateAttr(this, "Samplerate", "Sample rate of the audio", true, 44100.0f)
{}

int TaVoLpcFormants::TaVoFormants::streamAttributes(bool hasTimeTags, double rate, double offset,
                                                    unsigned int width, unsigned int height,
                                                    const char **, bool, double, unsigned int)
{
  W = bandwidthAttr.value ? 2 : 1;
  R = tavo_bounds::clipCount(this, "number of formants", nFormAttr.value, 1,
                             static_cast<unsigned int>(kMaxFormants));
  output.assign(static_cast<size_t>(W) * R, 0.0f);
  const size_t n = static_cast<size_t>(width) * height;
  poly.assign(n + 1, 0.0);
  list.assign(n + 1, 0.0);
  wr.assign(n + 1, 0.0);
  wi.assign(n + 1, 0.0);
  pairs.reserve(n + 1);
  static const char *labels[2] = {"FormantFrequency", "FormantBandwidth"};
  return propagateStreamAttributes(hasTimeTags, rate, offset, W, R, labels, false, 0.0, 1);
}

// Handles one frame per call, which suits TaVoLpc, as it sends them singly. Output is cleared
// first, so a frame without usable roots gives zeros and not the previous formants.
int TaVoLpcFormants::TaVoFormants::frames(double time, double weight, float *values,
                                          unsigned int size, unsigned int num)
{
  if (num == 0)
    return 0;
  std::fill(output.begin(), output.end(), 0.0f);
  pairs.clear();
  // Five coefficients give degree 4. The limit by the buffer length keeps the copy below within
  // poly, and an empty frame gives -1, which skips the analysis.
  const int degree = static_cast<int>(std::min<size_t>(size, poly.size() - 1)) - 1;
  if (degree >= 1 && values[0] != 0.0f) {
    for (int j = 0; j <= degree; ++j)
      poly[j] = values[j];
    double quad[2] = {0.271828, 0.314159};
    get_quads(poly.data(), degree, quad, list.data());
    const int count = roots(list.data(), degree, wr.data(), wi.data());
    // The rate derived from the stream takes precedence; the attribute serves only when the stream
    // gives none.
    const double sr = streamSampleRate > 0.0 ? streamSampleRate : samplerateAttr.value;
    for (int j = 0; j < count && j < degree; ++j) {
      // Complex roots come in conjugate pairs with the same frequency, so only the half with a
      // non-negative imaginary part is kept. The negated test also drops NaN.
      if (!(wi[j] >= 0.0))
        continue;
      // The angle of the root as a share of the full circle, times the rate: a root at 0 + 1i has
      // a quarter turn, at 44100 Hz about 11025 Hz.
      const float F = static_cast<float>(std::atan2(wi[j], wr[j]) * sr / 6.2831853);
      if (!(F > static_cast<float>(thresholdAttr.value)))
        continue;
      const double B =
          std::fabs(std::log(std::sqrt(wr[j] * wr[j] + wi[j] * wi[j]))) * sr / 6.2831853 * 0.5;
      pairs.emplace_back(F, static_cast<float>(B));
    }
    // Pairs sort by frequency first, so when there are more candidates than rows the lowest
    // formants are reported.
    std::sort(pairs.begin(), pairs.end());
    // Rows past the formants found stay 0.
    for (unsigned int r = 0; r < R && r < pairs.size(); ++r) {
      output[static_cast<size_t>(r) * W] = pairs[r].first;
      if (W == 2)
        output[static_cast<size_t>(r) * W + 1] = pairs[r].second;
    }
  }
  return propagateFrames(time, weight, output.data(), W * R, 1);
}

TaVoLpcFormants::TaVoLpcFormants(Parent *parent, TaVo *receiver)
    : TaVoSequence(parent),
      lpc(parent),
      formants(parent)
{
  add(&lpc, true);
  add(&formants, true);
  setReceiver(receiver);
  addAttr(&formants, "nFormants", "Number of formants", &formants.nFormAttr, true);
  addAttr(&formants, "threshold", "Threshold (in Hz) for the Lowest Formants",
          &formants.thresholdAttr);
  addAttr(&formants, "Bandwidth", "Output or not the bandwidth", &formants.bandwidthAttr);
  addAttr(&formants, "sr", "samplerate of the input signal", &formants.samplerateAttr);
  // n formants need 2n + 3 coefficients, a polynomial of degree 2n + 2 with room for n + 1
  // conjugate pairs. One formant gives 5 coefficients. Clipping before the doubling keeps a huge
  // setting from overflowing int.
  lpc.ncoefsAttr.set(0u, 2 * std::min(std::max(formants.nFormAttr.value, 1), kMaxFormants) + 3);
}

int TaVoLpcFormants::streamAttributes(bool hasTimeTags, double rate, double offset,
                                      unsigned int width, unsigned int height, const char **labels,
                                      bool hasVarSize, double domain, unsigned int maxFrames)
{
  // Repeated here because the number of formants may have changed since construction. It must
  // precede the call to lpc below, which sizes its buffers from this value.
  lpc.ncoefsAttr.set(0u, 2 * std::min(std::max(formants.nFormAttr.value, 1), kMaxFormants) + 3,
                     true);
  // Frames of a sliced stream span `domain` seconds: their sample rate.
  const double n = static_cast<double>(width) * height;
  // 1024 samples over 0.0232 seconds give about 44100 Hz. A stream without a domain, or with a
  // single value per frame, stores 0, which selects the attribute in the formant stage.
  formants.streamSampleRate = domain > 0.0 && n > 1.0 ? n / domain : 0.0;
  return lpc.streamAttributes(hasTimeTags, rate, offset, width, height, labels, hasVarSize, domain,
                              maxFrames);
}
