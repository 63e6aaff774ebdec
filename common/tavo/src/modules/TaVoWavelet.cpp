/*
 * Runs a wavelet filter bank on each input column and sends the average over the columns, as band
 * powers or as complex values. streamAttributes creates and configures the banks, writes the
 * settings in use back to the attributes and sizes the buffers. frames then feeds the banks one
 * value per frame and sends one output frame for it. The banks carry signal history between calls,
 * which reset clears without discarding their settings.
 */
#include "tavo/modules/TaVoWavelet.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "numtext/keloNumberText.h"

TaVoWavelet::TaVoWavelet(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      bandsperoctaveAttr(this, "bandsperoctave", "number of bands per octave", true, 4.0f),
      minfreqAttr(this, "minfreq", "minimum frequency (Hz)", true, 0.1f),
      maxfreqAttr(this, "maxfreq", "maximum frequency (Hz)", true, 50.0f),
      omega0Attr(this, "omega0", "[Morlet] carrier frequency (z), 0 to 100", true, 5.0f),
      delayAttr(this, "delay", "Delay (proportional to the wavelet's critical time)", true, 1.5f),
      optimisationAttr(this, "optimisation", "Optimisation of the transform", true),
      modeAttr(this, "mode", "Output mode", true),
      rescaleAttr(this, "rescale", "Rescale Scalogram", true)
{
  optimisationAttr.addEnumItem("none", "No optimisation");
  optimisationAttr.addEnumItem("standard", "Standard optimisation (wavelet decimation)");
  optimisationAttr.addEnumItem("agressive", "Agressive optimisation (wavelet + signal decimation)");
  optimisationAttr.value = static_cast<TaVo::Enumerate>(OptStandard);
  modeAttr.addEnumItem("power", "Power Spectrum");
  modeAttr.addEnumItem("complex", "Complex Spectrum");
  modeAttr.value = static_cast<TaVo::Enumerate>(Power);
  rescaleAttr.addEnumItem("no", "No rescaling");
  rescaleAttr.addEnumItem("yes", "Rescaling with by scale length");
  rescaleAttr.value = static_cast<TaVo::Enumerate>(RescaleYes);
}

namespace {

// Highest frame rate the transform takes.
constexpr double kMaxRate = 1e6;

std::string numberText(double v)
{
  char text[KELO_NUMBER_TEXT_SIZE];
  keloNumber_text(v, text);
  return text;
}

} // namespace

int TaVoWavelet::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                                  unsigned int height, const char **, bool, double, unsigned int)
{
  using wavelet::Filterbank;
  try {
    // At least one column is required because the code below reads the settings and the band count
    // from filterbanks[0].
    if (width == 0)
      throw std::invalid_argument("the stream has no column to transform");
    // The windows grow with the rate: past kMaxRate a filter bank would take
    // minutes to build and more memory than the frames are worth.
    if (!(rate > 0.0 && rate <= kMaxRate))
      throw std::invalid_argument("frame rate " + numberText(rate) +
                                  " out of the range this transform takes (up to " +
                                  numberText(kMaxRate) + ")");
    // An exception from this constructor reaches the outer handler and ends the description with
    // -1, whereas a setting refused further down is only reported.
    Filterbank temp(static_cast<float>(rate), minfreqAttr.value, maxfreqAttr.value,
                    bandsperoctaveAttr.value);
    if (filterbanks.size() > width)
      filterbanks.resize(width);
    // Columns need separate banks because each bank follows the history of one signal. Banks from
    // an earlier description are reused, and only the missing ones are copied from temp.
    while (filterbanks.size() < width)
      filterbanks.push_back(std::make_unique<Filterbank>(temp));
    // Checking the first bank is enough: reused banks share one rate, and new copies already have
    // the rate asked for.
    if (static_cast<double>(filterbanks[0]->getAttribute<float>("samplerate")) != rate)
      for (auto &fb : filterbanks)
        fb->setAttribute<float>("samplerate", static_cast<float>(rate));
    try {
      for (auto &fb : filterbanks) {
        // The optimisation first: every setting after it rebuilds the bank.
        const uint32_t o = optimisationAttr.value;
        // Item numbers above 2 are treated as 2.
        fb->setAttribute<Filterbank::Optimisation>(
            "optimisation", static_cast<Filterbank::Optimisation>(o > 2 ? 2 : o));
        fb->setAttribute<float>("bands_per_octave", bandsperoctaveAttr.value);
        fb->setAttribute<float>("frequency_min", minfreqAttr.value);
        fb->setAttribute<float>("frequency_max", maxfreqAttr.value);
        fb->setAttribute<float>("omega0", omega0Attr.value);
        fb->setAttribute<float>("delay", delayAttr.value);
        fb->setAttribute<bool>("rescale", static_cast<uint32_t>(rescaleAttr.value) != RescaleNo);
      }
    } catch (const std::exception &e) {
      std::printf("Error: %s\n", e.what());
      // A refused setting stops the loop, so later settings and banks keep what they had. The
      // description still goes on with the banks as they are.
      signalError(e.what());
    }
    const Filterbank &fb0 = *filterbanks[0];
    // Reading back from the first bank makes the attributes show the values really in use, which
    // can differ from the requested ones after a refused setting.
    bandsperoctaveAttr.value = fb0.getAttribute<float>("bands_per_octave");
    minfreqAttr.value = fb0.getAttribute<float>("frequency_min");
    maxfreqAttr.value = fb0.getAttribute<float>("frequency_max");
    omega0Attr.value = fb0.getAttribute<float>("omega0");
    delayAttr.value = fb0.getAttribute<float>("delay");
    const unsigned int opt = fb0.getAttribute<Filterbank::Optimisation>("optimisation");
    optimisationAttr.value = optimisationAttr.clampItem(opt);
    bandsperoctaveAttr.changed = minfreqAttr.changed = maxfreqAttr.changed = true;
    omega0Attr.changed = delayAttr.changed = optimisationAttr.changed = true;
  } catch (const std::exception &e) {
    // No filter bank for this stream: report it and process nothing.
    filterbanks.clear();
    sums.clear();
    output.clear();
    std::printf("Error: %s\n", e.what());
    signalError(e.what());
    return -1;
  }
  // Anything but Complex counts as Power, so frames has just two cases to handle.
  output_mode = static_cast<uint32_t>(modeAttr.value) == Complex ? Complex : Power;
  const unsigned int n = filterbanks[0]->size();
  // Both buffers have room for two numbers per band, which fits either mode; power mode uses only
  // the first n.
  sums.assign(2 * static_cast<size_t>(n), 0.0);
  output.assign(2 * static_cast<size_t>(n), 0.0f);
  return propagateStreamAttributes(hasTimeTags, rate, offset, output_mode == Power ? n : 2 * n,
                                   height, nullptr, false, 0.0, 1);
}

int TaVoWavelet::reset()
{
  for (auto &fb : filterbanks)
    fb->reset();
  return propagateReset();
}

int TaVoWavelet::frames(double time, double weight, float *values, unsigned int size,
                        unsigned int num)
{
  // After a failed description there are no banks, and frames are dropped without an error.
  if (filterbanks.empty() || num == 0)
    return 0;
  const unsigned int n = filterbanks[0]->size();
  // Values beyond the columns of the description have no filter bank.
  const unsigned int cols =
      size < filterbanks.size() ? size : static_cast<unsigned int>(filterbanks.size());
  int result = 0;
  for (unsigned int f = 0; f < num && result == 0; ++f) {
    const float *v = values + static_cast<size_t>(f) * size;
    // The sums are per frame; without clearing them, earlier frames would add up in the output.
    std::fill(sums.begin(), sums.end(), 0.0);
    for (unsigned int j = 0; j < cols; ++j) {
      wavelet::Filterbank &fb = *filterbanks[j];
      // Must run exactly once per frame and column: it moves the bank on by one sample, and the
      // results read below belong to that sample.
      fb.update(v[j]);
      // Banks can differ in band count when a setting was refused halfway through the loop over
      // them, so the smaller count bounds the access.
      const unsigned int m = fb.size() < n ? fb.size() : n;
      for (unsigned int k = 0; k < m; ++k) {
        if (output_mode == Power) {
          // Dividing while adding gives the mean: two columns with powers 4 and 2 contribute 2 and
          // 1, so the band gets 3.
          sums[k] += fb.power[k] / size;
        } else {
          // Complex output interleaves the parts: band k has its real part at 2k and its imaginary
          // part at 2k + 1.
          sums[2 * k] += fb.results[k].real() / size;
          sums[2 * k + 1] += fb.results[k].imag() / size;
        }
      }
    }
    const unsigned int outSize = output_mode == Power ? n : 2 * n;
    for (unsigned int k = 0; k < outSize; ++k)
      output[k] = static_cast<float>(sums[k]);
    result = propagateFrames(time, weight, output.data(), outSize, 1);
  }
  return result;
}
