/*
 * Turns spectra into band values, and joins slicing, FFT and bands into one mel module.
 * streamAttributes decides the band count and builds the weight tables for the given spectrum size
 * and frequency range. frames applies these tables to each spectrum, scales the result, optionally
 * takes the logarithm and a power, and passes each frame on by itself. It therefore needs a
 * preceding streamAttributes, which sizes the buffers both share.
 */
#include "tavo/modules/TaVoBands.h"

#include <cmath>

#include "osk/osk_bands.h"
#include "tavo/TaVoBounds.h"

namespace {

// Most bands of a band split.
constexpr unsigned int kMaxBands = 32767;

} // namespace

TaVoBands::TaVoBands(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      modeAttr(this, "mode", "Bands Mode", true),
      eqlmodeAttr(this, "eqlmode", "Equal Loudness Curve", true),
      numAttr(this, "num", "Number Of Bands", true, 24),
      logAttr(this, "log", "Logarithmic Bands", false, true),
      powerAttr(this, "power", "Power Scaling Exponent", false, 1.0),
      limitsAttr(this, "limits", "list of band limits [Hz]", true)
{
  modeAttr.addEnumItem("mel", "MEL bands (normalized band energy)");
  modeAttr.addEnumItem("htkmel", "HTK like MEL bands (preserved peak energy)");
  modeAttr.addEnumItem("user", "User provided bands");
  modeAttr.value = static_cast<TaVo::Enumerate>(Mel);
  eqlmodeAttr.addEnumItem("none", "no equal loudness scaling");
  eqlmodeAttr.addEnumItem("hynek", "Hynek's equal loudness curve");
  eqlmodeAttr.value = static_cast<TaVo::Enumerate>(EqlNone);
}

int TaVoBands::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                                unsigned int height, const char **, bool, double domain,
                                unsigned int)
{
  const uint32_t modeIndex = modeAttr.value;
  unsigned int B;
  // User bands take two limits each, so five limits make two bands and the last is left out. In
  // the other modes a number below 2 means one band.
  if (modeIndex == User)
    B = static_cast<unsigned int>(limitsAttr.size() / 2);
  else
    B = numAttr.value >= 2
            ? tavo_bounds::clipCount(this, "number of bands", numAttr.value, 1,
                                     tavo_bounds::mostItems(height + 8ull, kMaxBands))
            : 1u;
  // domain is taken as the upper end of the spectrum, half the sample rate: 22050 gives 44100.
  const double sr = 2.0 * domain;
  // Two or more values per bin are read as interleaved real and imaginary parts, which frames
  // first reduces to magnitudes.
  if (width >= 2) {
    complexInput = true;
    magnitudes.assign(height, 0.0f);
  } else {
    complexInput = false;
  }
  // An unknown item counts as "mel", anything past the list as "htkmel".
  const int mode =
      modeIndex == TaVo::NoItem ? int(Mel) : (modeIndex >= 3 ? int(HtkMel) : int(modeIndex));
  const int eql = eqlmodeAttr.value == TaVo::NoItem ? 0 : int(eqlmodeAttr.value);
  // The tables are costly to build and are kept while these values stay the same. The rate is
  // compared as float because it is stored as float; a double could differ from its own rounded
  // copy on every call.
  if (mode != modeInUse || eql != eqlInUse || bands.size() != B || height != sizeInUse ||
      static_cast<float>(sr) != srInUse) {
    numAttr.value = static_cast<int>(B);
    numAttr.changed = true;
    bands.assign(B, 0.0f);
    bounds.assign(2 * static_cast<size_t>(B), 0u);
    limits.assign(2 * static_cast<size_t>(B), 0.0f);
    centres.assign(B, 0.0f);
    eqlWeights.assign(B, 1.0f);
    weights.assign(static_cast<size_t>(B) * height, 0.0f);
    modeInUse = mode;
    eqlInUse = eql;
    sizeInUse = height;
    srInUse = static_cast<float>(sr);
    const float fsr = static_cast<float>(sr);
    if (mode == HtkMel || mode == Mel) {
      if (mode == HtkMel)
        osk_spectrum_to_mel_bands_weights(weights.data(), bounds.data(), height, B,
                                          osk_hz_to_mel_htk, osk_mel_to_hz_htk, fsr, 0.0f,
                                          static_cast<float>(domain), 1.0f, 2);
      else
        osk_spectrum_to_mel_bands_weights(weights.data(), bounds.data(), height, B,
                                          osk_hz_to_mel_slaney, osk_mel_to_hz_slaney, fsr, 0.0f,
                                          static_cast<float>(domain), 1.0f, 1);
      // Converts the middle of the bin range to Hz: bounds 10 and 14 with 1000 bins up to 8000 Hz
      // give 96 Hz. The test of height avoids a division by zero.
      for (unsigned int k = 0; k < B && height; ++k)
        centres[k] =
            static_cast<float>((bounds[2 * k] + bounds[2 * k + 1]) / 2.0 * (sr / 2.0) / height);
    } else {
      for (unsigned int k = 0; k < B; ++k) {
        limits[2 * k] = static_cast<float>(limitsAttr[2 * k]);
        limits[2 * k + 1] = static_cast<float>(limitsAttr[2 * k + 1]);
        // The centre of a user band lies between its limits.
        centres[k] = 0.5f * (limits[2 * k] + limits[2 * k + 1]);
      }
      osk_spectrum_to_bands_weights(weights.data(), bounds.data(), limits.data(), height, B, fsr);
    }
    if (eql == EqlHynek) {
      for (unsigned int k = 0; k < B; ++k) {
        // q is the squared centre frequency. The weight is 0 at 0 Hz, stays below 1 and is about
        // 0.171 at 1000 Hz.
        const float q = centres[k] * centres[k];
        const double a = q / (q + 160000.0);
        eqlWeights[k] = static_cast<float>(a * a * (q + 1440000.0) / (q + 9610000.0));
      }
    }
  }
  // The bands go out as the width of a frame of height 1. The last argument is 1 because frames
  // sends its results one at a time.
  return propagateStreamAttributes(hasTimeTags, rate, offset, B, 1, nullptr, false, 0.0, 1);
}

int TaVoBands::frames(double time, double weight, float *values, unsigned int size,
                      unsigned int num)
{
  if (num == 0)
    return 0;
  const unsigned int B = static_cast<unsigned int>(bands.size());
  const unsigned int N = sizeInUse;
  for (unsigned int f = 0; f < num; ++f) {
    float *frame = values + static_cast<size_t>(f) * size;
    const float *spectrum = frame;
    if (complexInput) {
      // Pairs beyond N are ignored. Bins that a short frame lacks are set to zero below, or
      // magnitudes of the previous frame would enter the bands.
      const unsigned int pairs = size / 2 < N ? size / 2 : N;
      for (unsigned int j = 0; j < pairs; ++j)
        magnitudes[j] =
            std::sqrt(frame[2 * j] * frame[2 * j] + frame[2 * j + 1] * frame[2 * j + 1]);
      for (unsigned int j = pairs; j < N; ++j)
        magnitudes[j] = 0.0f;
      spectrum = magnitudes.data();
    }
    // The general routine is given N as the spectrum length, so a shorter real frame needs this
    // loop. A complex frame does not, since magnitudes holds N values.
    if (!complexInput && size < N) {
      // A short frame: only the bins it holds take part.
      for (unsigned int k = 0; k < B; ++k) {
        float s = 0.0f;
        // The second bound is exclusive.
        for (unsigned int j = bounds[2 * k]; j < bounds[2 * k + 1] && j < size; ++j)
          s += weights[static_cast<size_t>(k) * N + j] * spectrum[j];
        bands[k] = s;
      }
    } else {
      osk_spectrum_to_bands_abs(bands.data(), spectrum, weights.data(), bounds.data(), N, B);
    }
    if (eqlInUse == EqlHynek)
      for (unsigned int k = 0; k < B; ++k)
        bands[k] *= eqlWeights[k];
    // With 24 mel bands the factor is about 2771.6. The logarithm multiplies it by B again, which
    // gives 66519 for mel whatever the band count, and B itself for the other modes.
    float factor = modeInUse == Mel && B ? 66519.0f / static_cast<float>(B) : 1.0f;
    if (logAttr.value)
      factor *= static_cast<float>(B);
    if (factor != 1.0f)
      for (unsigned int k = 0; k < B; ++k)
        bands[k] *= factor;
    if (logAttr.value)
      for (unsigned int k = 0; k < B; ++k)
        bands[k] = static_cast<double>(bands[k]) > 1e-48 ? 10.0f * std::log10(bands[k]) : -480.0f;
    if (powerAttr.value != 1.0)
      for (unsigned int k = 0; k < B; ++k)
        bands[k] = static_cast<float>(std::pow(static_cast<double>(bands[k]), powerAttr.value));
    // A result other than 0 ends the loop, so the remaining frames of this call are not processed
    // and the caller sees the receiver's code.
    const int r = propagateFrames(time, weight, bands.data(), B, 1);
    if (r < 0)
      return r;
    if (r != 0)
      return r;
  }
  return 0;
}

// Wires the chain from its end backwards: the slice base sends to fft, fft to bandsModule and
// bandsModule to receiver. The base gets the address of fft before that member is constructed, so
// its constructor may store the pointer but not use the object.
TaVoMel::TaVoMel(Parent *parent, TaVo *receiver)
    : TaVoSlice(parent, &fft),
      fft(parent, &bandsModule),
      bandsModule(parent, receiver)
{
  addAttr(this, "windsize", "FFT Window Size", &sizeAttr, true);
  addAttr(this, "hopsize", "FFT Hop Size", &hopAttr);
  addAttr(&bandsModule, "numbands", "Number Of Bands", &bandsModule.numAttr);
  addAttr(&bandsModule, "log", "Logarithmic Scale Output", &bandsModule.logAttr);
  windAttr.set(0u, 3);
  normAttr.set(0u, 2);
  fft.modeAttr.set(0u, 2);
  // Item 0 is "mel", the first one TaVoBands adds. The logarithm is switched off here, while
  // TaVoBands by itself starts with it on.
  bandsModule.modeAttr.set(0u, 0);
  bandsModule.logAttr.set(0u, 0);
}

// Results leave through bandsModule, so the receiver is attached there. Setting it on the slice
// base would cut fft and bandsModule out of the chain.
void TaVoMel::setReceiver(TaVo *receiver, bool add)
{
  bandsModule.setReceiver(receiver, add);
}
