/*
 * Connects the nodra analysis library to a stream of TaVo frames. When stream attributes arrive,
 * setUp turns the user's attributes into library settings, builds the selected descriptors and
 * gives each one a range of columns in a single output row. Incoming frames are then handed to the
 * library, which calls back once per descriptor to fill that row and once per analysis frame to
 * send it on. The column tables, the row and the status are shared between set-up and callbacks,
 * so frames are accepted only while a library from set-up exists.
 */
#include "nodra/TaVoNodra.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "nodra/nodra.h"

namespace {

const char *const kSetUpError = "tavo.quenordescriptor error: QuenorDescriptor library: ";
const char *const kFramesError = "tavo.quenordescriptor frames error: QuenorDescriptor library: ";

// Items of "windowunit".
enum WindowUnit : uint32_t { unitSource = 0, unitResampled = 1, unitMsec = 2 };

// Item name of a descriptor number, or null when it is none.
const char *descriptorName(uint32_t d)
{
  // The cast to unsigned lets one comparison cover the whole valid range, and setUp relies on a
  // null result before it indexes tables with the number.
  return d < static_cast<uint32_t>(nodra::nodra::get_num_descriptors())
             ? nodra::nodra::get_descriptor_name(static_cast<int>(d))
             : nullptr;
}

} // namespace

// Keeps the durations the library was built with, since setUp compares them to decide on reuse.
// The library's constructor throws when one of the three values is not finite and positive.
TaVoNodra::Library::Library(double r, double w, double h)
    : lib(new nodra::nodra(r, w, h)),
      rate(r),
      window(w),
      hop(h),
      requested(static_cast<size_t>(nodra::nodra::get_num_descriptors()), 0)
{}

TaVoNodra::Library::~Library() = default;

TaVoNodra::TaVoNodra(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      WindowSizeAttr(this, "WindowSize", "Analysis window size [samples]", true, 1024),
      HopSizeAttr(this, "HopSize", "Analysis window hop size [samples]", true, 1024),
      ResampleToAttr(this, "ResampleTo", "Downsampled sampling rate [Hz]", true, 22050),
      FFTPaddingAttr(this, "FFTPadding", "Pad FFT", true, 1),
      NumBandsAttr(this, "NumBands", "Number of Mel-scale spectral bands", true, 24),
      SpectralBandsAttr(this, "SpectralBands", "Spectral band limits", true),
      NumReducedBandsAttr(this, "NumReducedBands", "Number of reduced spectrum bands", true, 4),
      ReducedBandsAttr(this, "ReducedBands", "Reduced spectrum bands limits", true),
      NumAutoCorrCoeffsAttr(this, "NumAutoCorrCoeffs", "Number of auto correlation coefficients",
                            true, 12),
      NumHarmonicsAttr(this, "NumHarmonics", "Number of harmonics", true, 20),
      ChromaResolutionAttr(this, "ChromaResolution", "Resolution of Chroma in half-tones", true,
                           1.0f),
      ChromaTuningAttr(this, "ChromaTuning", "Tuning of Chroma in Hz", true, 440.0f),
      ChromaBandsAttr(this, "ChromaBands", "Spectral band limits for Chroma calculation", true),
      ChromaRangeAttr(this, "ChromaRange", "Frequency range for Chroma calculation", true),
      NumMFCCsAttr(this, "NumMFCCs", "Number of mel-frequency cepstral coefficients", true, 13),
      MfccFftBandNormMaxAttr(this, "MfccFftBandNormMax", "Normalize the mel bands", true, 1),
      MfccRemoveEnergyAttr(this, "MfccRemoveEnergy", "Remove first coefficient", true, 1),
      F0MaxFreqAttr(this, "F0MaxFreq", "Maximum harmonic frequency", true, 3000.0f),
      F0MinAttr(this, "F0Min", "Minimum candidate frequency", true, 200.0f),
      F0MaxAttr(this, "F0Max", "Maximum candidate frequency", true, 1000.0f),
      F0AmpThresholdAttr(this, "F0AmpThreshold", "Amplitude threshold", true, 1.0f),
      SpectralRolloffThresholdAttr(this, "SpectralRolloffThreshold",
                                   "Threshold for spectral rolloff as ratio of spectrum", true,
                                   0.95f),
      HarmonicSpectralDeviationStopBandAttr(this, "HarmonicSpectralDeviationStopBand",
                                            "Threshold for spectral rolloff in percent of spectrum",
                                            true, 10),
      HarmonicSpectralRolloffThresholdAttr(
          this, "HarmonicSpectralRolloffThreshold",
          "Threshold for harmonic spectral rolloff as ratio of spectrum", true, 0.95f),
      PerceptualSpectralDeviationStopBandAttr(
          this, "PerceptualSpectralDeviationStopBand",
          "Threshold for perceptual spectral rolloff in percent of spectrum", true, 10),
      PerceptualSpectralRolloffThresholdAttr(
          this, "PerceptualSpectralRolloffThreshold",
          "Threshold for perceptual spectral rolloff as ratio of spectrum", true, 0.95f),
      windowAttr(this, "window", "Analysis window type", false),
      windowunitAttr(this, "windowunit", "Analysis window and hop size unit", true),
      descriptorsAttr(this, "descriptors", "Descriptors to calculate", true)
{
  windowAttr.addEnumItem("blackman", "undocumented");
  windowAttr.addEnumItem("hamming", "undocumented");
  windowAttr.addEnumItem("hanning", "undocumented");
  windowAttr.addEnumItem("hanning2", "undocumented");
  windowAttr.set("blackman", true);
  windowAttr.refusesOwnMistakes = true; // the library's "invalid window type"
  // These items must stay in the order of WindowUnit, because setUp compares the attribute's value
  // with those constants.
  windowunitAttr.addEnumItem("source", "undocumented");
  windowunitAttr.addEnumItem("resampled", "undocumented");
  windowunitAttr.addEnumItem("msec", "undocumented");
  windowunitAttr.set("source", true);

  nodra::nodra::init_library();
  const int n = nodra::nodra::get_num_descriptors();
  // Names are added in the library's own numbering, so an item's value can serve directly as a
  // descriptor number.
  for (int i = 0; i < n; ++i)
    descriptorsAttr.addEnumItem(nodra::nodra::get_descriptor_name(i), "undocumented");
  descriptorsAttr.refusesOwnMistakes = true; // "... unknown descriptor name at index i"
}

TaVoNodra::~TaVoNodra() = default;

// Copies the attributes into the current library, which must exist. It runs on a reused library
// too, so each setting has to replace what an earlier call left there. The library only stores
// most values here; they are checked when setUp builds the descriptors.
void TaVoNodra::passParameters()
{
  nodra::nodra &lib = *library->lib;
  // This goes before the chroma range, which set_ChromaRange compares with half the analysis rate.
  lib.set_ResampleTo(ResampleToAttr.value);
  lib.set_FFTPadding(FFTPaddingAttr.value);
  // The count must precede the explicit limits: set_NumBands discards limits set earlier, while
  // set_mel_band_limits overrides the count. Reversed, the count would wipe the user's limits. The
  // reduced bands below follow the same order.
  lib.set_NumBands(NumBandsAttr.value);
  const size_t spectralBands = SpectralBandsAttr.size();
  // A trailing odd value is dropped: five values give two bands and a warning. With fewer than
  // two, the band count set above stays in force.
  if (spectralBands >= 2)
    lib.set_mel_band_limits(static_cast<int>(spectralBands / 2), SpectralBandsAttr.data());
  if (spectralBands % 2)
    signalWarning("SpectralBands needs pairs of values, truncating");
  lib.set_NumReducedBands(NumReducedBandsAttr.value);
  const size_t reducedBands = ReducedBandsAttr.size();
  if (reducedBands >= 2)
    lib.set_reduced_band_limits(static_cast<int>(reducedBands / 2), ReducedBandsAttr.data());
  if (reducedBands % 2)
    signalWarning("ReducedBands needs pairs of values, truncating");
  lib.set_NumAutoCorrCoeffs(NumAutoCorrCoeffsAttr.value);
  lib.set_NumHarmonics(NumHarmonicsAttr.value);
  lib.set_ChromaResolution(static_cast<double>(ChromaResolutionAttr.value));
  lib.set_ChromaTuning(static_cast<double>(ChromaTuningAttr.value));
  const size_t chromaRange = ChromaRangeAttr.size();
  // Three values use the first two and warn below; a single value sets nothing and only warns.
  if (chromaRange == 2 || chromaRange == 3) {
    lib.set_ChromaRange(static_cast<double>(ChromaRangeAttr[0]),
                        static_cast<double>(ChromaRangeAttr[1]));
    // Remembered because no call here takes a range back; setUp needs a new library once the
    // attribute no longer supplies one.
    library->chromaRange = true;
  }
  if (chromaRange % 2)
    signalWarning("ChromaRange needs pairs of values, truncating");
  lib.set_NumMFCCs(NumMFCCsAttr.value);
  lib.set_MfccFftBandNormMax(MfccFftBandNormMaxAttr.value != 0);
  lib.set_MfccRemoveEnergy(MfccRemoveEnergyAttr.value != 0);
  lib.set_F0MaxFreq(F0MaxFreqAttr.value);
  lib.set_F0Min(F0MinAttr.value);
  lib.set_F0Max(F0MaxAttr.value);
  lib.set_F0AmpThreshold(F0AmpThresholdAttr.value);
  lib.set_SpectralRolloffThreshold(SpectralRolloffThresholdAttr.value);
  lib.set_HarmonicSpectralDeviationStopBand(HarmonicSpectralDeviationStopBandAttr.value);
  lib.set_HarmonicSpectralRolloffThreshold(HarmonicSpectralRolloffThresholdAttr.value);
  lib.set_PerceptualSpectralDeviationStopBand(PerceptualSpectralDeviationStopBandAttr.value);
  lib.set_PerceptualSpectralRolloffThreshold(PerceptualSpectralRolloffThresholdAttr.value);
}

// Prepares library, column layout and names for a stream, and reports failure by exception, which
// streamAttributes turns into an error message. The order matters: the settings and the selection
// must reach the library before it builds, and the layout is computed from the widths that result.
int TaVoNodra::setUp(double rate, unsigned int width)
{
  const int numDescriptors = nodra::nodra::get_num_descriptors();
  // A reference, so erasing from it below changes the attribute itself.
  std::vector<TaVo::Enumerate> &selection = descriptorsAttr;

  // Durations in seconds. ResampleTo 0 analyses at the input rate, so the
  // "resampled" unit then counts input samples.
  const uint32_t unit = windowunitAttr.value;
  // Sizes are divided by units per second. A WindowSize of 1024 at a rate of 44100 is 23.2 ms as
  // "source", 46.4 ms as "resampled" with ResampleTo 22050, and 1.024 s as "msec".
  double divisor = rate;
  if (unit == unitMsec)
    divisor = 1000.0;
  else if (unit == unitResampled && ResampleToAttr.value != 0)
    divisor = ResampleToAttr.value;
  const double window = WindowSizeAttr.value / divisor;
  const double hop = HopSizeAttr.value / divisor;

  // A library only ever adds to its selection: keep it only when it computes
  // nothing the new selection leaves out. A range it was given stays too: keep
  // it only when a new range replaces that one.
  const size_t chromaRange = ChromaRangeAttr.size();
  // Exact comparison of doubles works because unchanged attributes and rate repeat the same
  // division. A selection of descriptor 0 alone gets a new library each time.
  bool keep = library && library->rate == rate && library->window == window &&
              library->hop == hop && !(selection.size() == 1 && selection[0] == 0) &&
              (!library->chromaRange || chromaRange == 2 || chromaRange == 3);
  if (keep) {
    std::vector<char> wanted(static_cast<size_t>(numDescriptors), 0);
    // Unknown numbers are skipped here, as they would index past the table; the loop over entries
    // reports them later.
    for (TaVo::Enumerate e : selection)
      if (descriptorName(e))
        wanted[e] = 1;
    for (int d = 0; d < numDescriptors && keep; ++d)
      keep = !library->requested[d] || wanted[d];
  }
  if (!keep) {
    // The old library is released before the new one is built, so a throwing constructor leaves
    // none behind.
    library.reset();
    library.reset(new Library(rate, window, hop));
  }
  passParameters();

  nodra::nodra &lib = *library->lib;
  const char *windowName = windowAttr.getStr(0);
  lib.set_window(windowName);

  // Unique descriptors in selection order; duplicates leave the attribute.
  std::vector<int> unique;
  std::vector<char> seen(static_cast<size_t>(numDescriptors), 0);
  // The loop walks a copy because duplicates are erased from the attribute meanwhile. An index in
  // the copy is ahead of the attribute by the entries removed so far: in 3, 7, 3, 5, 7 the
  // duplicates at 2 and 4 are erased at positions 2 and 3.
  const std::vector<TaVo::Enumerate> entries = selection;
  size_t removed = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint32_t d = entries[i];
    const char *name = descriptorName(d);
    if (!name)
      throw std::invalid_argument("unknown descriptor name at index " + std::to_string(i));
    if (seen[d]) {
      selection.erase(selection.begin() + static_cast<std::ptrdiff_t>(i - removed));
      ++removed;
      signalWarning(std::string("double occurence of ") + name +
                    " in descriptor attribute was removed");
      continue;
    }
    seen[d] = 1;
    unique.push_back(static_cast<int>(d));
    lib.set_descriptor(static_cast<int>(d),
                       nodra::nodra::get_default_variation(static_cast<int>(d)));
    // Recorded for the next setUp, which compares these flags with its new selection.
    library->requested[d] = 1;
  }

  // Throws when a setting fails its check; the layout below is then left untouched.
  lib.build_descriptors();

  // Descriptors outside the selection keep width 0, so datacallback writes nothing for them.
  descriptorColumn.assign(static_cast<size_t>(numDescriptors), 0);
  descriptorWidth.assign(static_cast<size_t>(numDescriptors), 0);
  int columns = 0;
  for (int d : unique) {
    // A descriptor without values (no rule gives it a size) has no column.
    const int w = std::max(lib.get_dimensions(d), 0);
    descriptorWidth[d] = w;
    // Columns follow selection order. Widths of 1, 13 and 1 start at columns 0, 1 and 14 and make
    // a row of 15.
    descriptorColumn[d] = columns;
    columns += w;
  }
  outputFrame.assign(static_cast<size_t>(columns), 0.0f);

  // One name per column: the descriptor's name, numbered when it has several
  // values, with as many digits as the input width has.
  const int digits = width < 10 ? 1 : 2;
  columnNameStore.clear();
  columnNameStore.reserve(static_cast<size_t>(columns));
  for (int d : unique) {
    const char *name = nodra::nodra::get_descriptor_name(d);
    const int w = descriptorWidth[d];
    if (w == 1) {
      columnNameStore.emplace_back(name);
      continue;
    }
    for (int k = 0; k < w; ++k) {
      char text[128];
      // The digits are a minimum: with one digit, index 3 prints as 3 and index 10 still prints as
      // 10.
      std::snprintf(text, sizeof text, "%s%0*d", name, digits, k);
      columnNameStore.emplace_back(text);
    }
  }
  // These pointers lead into the strings of columnNameStore, so they are taken only once the store
  // is complete and must be renewed whenever it changes.
  columnNames.clear();
  for (const std::string &s : columnNameStore)
    columnNames.push_back(s.c_str());
  numColumns = columns;
  return 0;
}

// Runs setUp for the new input and announces the output: one row of numColumns values per analysis
// frame. Only the rate, the offset and the width of the input are used. An empty selection ends
// with -1 and without a message.
int TaVoNodra::streamAttributes(bool, double rate, double offset, unsigned int width, unsigned int,
                                const char **, bool, double, unsigned int)
{
  numColumns = 0;
  if (descriptorsAttr.empty())
    return -1;
  try {
    setUp(rate, width);
  } catch (const std::exception &e) {
    signalError(std::string(kSetUpError) + e.what());
    // Without a library, later calls to frames and reset return -1 until a set-up succeeds.
    library.reset();
    numColumns = 0;
    status = -1;
    return -1;
  }
  status = 0;
  // The frame rate is the inverse of the hop in seconds, so a hop of 1024 samples at 44100 Hz
  // gives about 43.07 frames per second. The window length is passed on in milliseconds.
  return propagateStreamAttributes(true, 1.0 / library->hop, offset,
                                   static_cast<unsigned int>(numColumns), 1, columnNames.data(),
                                   false, library->window * 1000.0, 1);
}

// Feeds one block to the library; finished frames leave through the callbacks during compute, so
// one call can send none or several. The result is the status of the last frame sent, or -1 on an
// exception.
int TaVoNodra::frames(double, double, float *values, unsigned int size, unsigned int num)
{
  if (!library)
    return -1;
  // The library takes a call without samples for the end of the input.
  if (num == 0 || !values)
    return status;
  float *in = values;
  // Only the first column is analysed: with size 2, samples 0, 1 and 2 come from values 0, 2 and
  // 4. A single column is passed on without copying.
  if (size >= 2) {
    if (samples.size() < num)
      samples.resize(num);
    for (size_t k = 0; k < num; ++k)
      samples[k] = values[k * size];
    in = samples.data();
  }
  try {
    // The library counts samples in an int; a count of 0 would end its input.
    for (size_t done = 0; done < num;) {
      const size_t n = std::min<size_t>(num - done, INT_MAX);
      library->lib->compute(static_cast<int>(n), in + done, datacallback, nullptr, endcallback,
                            this);
      done += n;
    }
  } catch (const std::exception &e) {
    signalError(std::string(kFramesError) + e.what());
    return -1;
  }
  return status;
}

int TaVoNodra::reset()
{
  if (!library)
    return -1;
  status = 0;
  return propagateReset();
}

int TaVoNodra::finalize(double inputEnd)
{
  return propagateFinalize(inputEnd);
}

// Receives one descriptor's values and stores them at its columns in outputFrame. Nothing is sent
// from here, since other descriptors of the same frame may still follow; endcallback sends the
// finished row.
void TaVoNodra::datacallback(int descriptor, int, int count, float *values, void *user)
{
  TaVoNodra *self = static_cast<TaVoNodra *>(user);
  if (descriptor < 0 || static_cast<size_t>(descriptor) >= self->descriptorWidth.size())
    return;
  const int width = self->descriptorWidth[descriptor];
  float *out = self->outputFrame.data() + self->descriptorColumn[descriptor];
  // A frame can hold fewer values than the width announced: the rest are 0.
  const int n = values ? std::min(std::max(count, 0), width) : 0;
  for (int k = 0; k < n; ++k)
    out[k] = values[k];
  for (int k = n; k < width; ++k)
    out[k] = 0.0f;
}

// Runs after the data callbacks of a frame and sends the collected row, with the time converted
// from seconds to milliseconds. The result is kept in status because the library's callback cannot
// return it; frames hands it back.
void TaVoNodra::endcallback(double time, void *user)
{
  TaVoNodra *self = static_cast<TaVoNodra *>(user);
  self->status = self->propagateFrames(time * 1000.0, 1.0, self->outputFrame.data(),
                                       static_cast<unsigned int>(self->numColumns), 1);
}
