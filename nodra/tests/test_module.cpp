// The descriptor module: its attributes, the stream set-up (selection, column
// layout and names, durations, messages), the samples it analyses, the frames
// it sends and how it keeps or replaces its library.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "module_rig.h"
#include "nodra/nodra.h"

using namespace nodratest;

namespace {

// Start of each set-up error expected below; the library's own text follows, as in "invalid window
// size". Errors raised inside frames() have a different prefix.
const char *const kSetUpError = "tavo.quenordescriptor error: QuenorDescriptor library: ";

// A module with a recording host and receiver.
struct Rig {
  Host host;
  Recorder out;
  // Declared last because it takes the addresses of host and out: they are constructed before it
  // and destroyed after it.
  TaVoNodra m{&host, &out};

  // Returns the module's own result, 0 or -1, so tests can expect a failure. It may be called
  // again on the same rig, which is how the tests see whether a library is kept or replaced.
  int setUp(double rate = 22050, unsigned int width = 1, double offset = 0)
  {
    return m.streamAttributes(false, rate, offset, width, 1, nullptr, false, 0, 1);
  }
  // Samples as frames of the given width: the signal in column 0, the other
  // columns filled with a large constant.
  int feed(const std::vector<float> &x, unsigned int width = 1)
  {
    // Single-column input is passed without a copy; the cast is needed because frames() takes a
    // pointer to non-const samples.
    if (width == 1)
      return m.frames(0, 1, const_cast<float *>(x.data()), 1, static_cast<unsigned int>(x.size()));
    // The filler is far larger than the test signals, so a sample read from a wrong column would
    // change the results plainly.
    std::vector<float> frames(x.size() * width, 1000.0f);
    for (size_t k = 0; k < x.size(); ++k)
      frames[k * width] = x[k];
    return m.frames(0, 1, frames.data(), width, static_cast<unsigned int>(x.size()));
  }
};

// Looks attributes up by index, so adding, removing or moving one in the module means changing the
// table at the same place.
TEST(TaVoNodraAttributes, DeclaredInOrderWithTheirDescriptionsAndDefaults)
{
  TaVoNodra m;
  // value is compared for scalar attributes only. For a list the test expects size 0 instead, and
  // the 0 in its row is a filler.
  struct A {
    const char *name, *descr;
    double value;
    bool changesStream;
    TaVo::Type type;
    bool list;
  };
  // The comparison with value is exact and in double, so the rolloff defaults are written 0.95f:
  // widened, that is about 0.94999999, which is not equal to the double 0.95.
  const A attrs[] = {
      {"WindowSize", "Analysis window size [samples]", 1024, true, TaVo::Int, false},
      {"HopSize", "Analysis window hop size [samples]", 1024, true, TaVo::Int, false},
      {"ResampleTo", "Downsampled sampling rate [Hz]", 22050, true, TaVo::Int, false},
      {"FFTPadding", "Pad FFT", 1, true, TaVo::Int, false},
      {"NumBands", "Number of Mel-scale spectral bands", 24, true, TaVo::Int, false},
      {"SpectralBands", "Spectral band limits", 0, true, TaVo::Float, true},
      {"NumReducedBands", "Number of reduced spectrum bands", 4, true, TaVo::Int, false},
      {"ReducedBands", "Reduced spectrum bands limits", 0, true, TaVo::Float, true},
      {"NumAutoCorrCoeffs", "Number of auto correlation coefficients", 12, true, TaVo::Int, false},
      {"NumHarmonics", "Number of harmonics", 20, true, TaVo::Int, false},
      {"ChromaResolution", "Resolution of Chroma in half-tones", 1.0, true, TaVo::Float, false},
      {"ChromaTuning", "Tuning of Chroma in Hz", 440.0, true, TaVo::Float, false},
      {"ChromaBands", "Spectral band limits for Chroma calculation", 0, true, TaVo::Float, true},
      {"ChromaRange", "Frequency range for Chroma calculation", 0, true, TaVo::Float, true},
      {"NumMFCCs", "Number of mel-frequency cepstral coefficients", 13, true, TaVo::Int, false},
      {"MfccFftBandNormMax", "Normalize the mel bands", 1, true, TaVo::Int, false},
      {"MfccRemoveEnergy", "Remove first coefficient", 1, true, TaVo::Int, false},
      {"F0MaxFreq", "Maximum harmonic frequency", 3000.0, true, TaVo::Float, false},
      {"F0Min", "Minimum candidate frequency", 200.0, true, TaVo::Float, false},
      {"F0Max", "Maximum candidate frequency", 1000.0, true, TaVo::Float, false},
      {"F0AmpThreshold", "Amplitude threshold", 1.0, true, TaVo::Float, false},
      {"SpectralRolloffThreshold", "Threshold for spectral rolloff as ratio of spectrum", 0.95f,
       true, TaVo::Float, false},
      {"HarmonicSpectralDeviationStopBand", "Threshold for spectral rolloff in percent of spectrum",
       10, true, TaVo::Int, false},
      {"HarmonicSpectralRolloffThreshold",
       "Threshold for harmonic spectral rolloff as ratio of spectrum", 0.95f, true, TaVo::Float,
       false},
      {"PerceptualSpectralDeviationStopBand",
       "Threshold for perceptual spectral rolloff in percent of spectrum", 10, true, TaVo::Int,
       false},
      {"PerceptualSpectralRolloffThreshold",
       "Threshold for perceptual spectral rolloff as ratio of spectrum", 0.95f, true, TaVo::Float,
       false},
      {"window", "Analysis window type", 0, false, TaVo::Enum, false},
      {"windowunit", "Analysis window and hop size unit", 0, true, TaVo::Enum, false},
      {"descriptors", "Descriptors to calculate", 0, true, TaVo::Enum, true},
  };
  // Stops the test on a wrong count, since the loop below dereferences what getAttr returns for
  // each index of the table.
  ASSERT_EQ(m.getNumAttrs(), std::size(attrs));
  for (unsigned int i = 0; i < std::size(attrs); ++i) {
    TaVo::Attr *a = m.getAttr(i);
    SCOPED_TRACE(attrs[i].name);
    EXPECT_STREQ(a->name, attrs[i].name);
    EXPECT_STREQ(a->descr, attrs[i].descr);
    EXPECT_EQ(a->changesStream, attrs[i].changesStream);
    EXPECT_EQ(a->type, attrs[i].type);
    EXPECT_EQ(a->isVarSize, attrs[i].list);
    if (a->isVarSize)
      EXPECT_EQ(a->getSize(), 0u);
    else
      EXPECT_EQ(a->getDbl(0), attrs[i].value);
  }
  EXPECT_STREQ(m.getAttr("window")->getStr(0), "blackman");
  EXPECT_STREQ(m.getAttr("windowunit")->getStr(0), "source");

  // The descriptor items are the library's table, in its order.
  const auto *items = m.getAttr("descriptors")->getEnumList();
  // Fatal on purpose: the loop after it indexes 48 items.
  ASSERT_EQ(items->size(), 48u);
  for (int i = 0; i < 48; ++i)
    EXPECT_STREQ((*items)[i], nodra::nodra::get_descriptor_name(i));
  // Copies the item pointers into strings, so the lists are compared by content and not by
  // address.
  auto itemsOf = [&](const char *attr) {
    const auto *l = m.getAttr(attr)->getEnumList();
    return std::vector<std::string>(l->begin(), l->end());
  };
  EXPECT_EQ(itemsOf("window"),
            (std::vector<std::string>{"blackman", "hamming", "hanning", "hanning2"}));
  EXPECT_EQ(itemsOf("windowunit"), (std::vector<std::string>{"source", "resampled", "msec"}));
  for (const char *attr : {"window", "windowunit", "descriptors"}) {
    const auto *e = static_cast<TaVo::EnumAttr *>(m.getAttr(attr));
    ASSERT_EQ(e->itemDescrs.size(), e->items.size()) << attr;
    for (const char *d : e->itemDescrs)
      EXPECT_STREQ(d, "undocumented") << attr;
  }
}

// Entries are stored as numbers of the item table, whichever way they are set. The list ends as
// MFCC, 0, 4 and an invalid entry.
TEST(TaVoNodraAttributes, DescriptorListByNameNumberAndUnknownName)
{
  TaVoNodra m;
  TaVo::Attr *a = m.getAttr("descriptors");
  EXPECT_EQ(a->getInt(0), 0); // empty list
  a->set(0u, "MFCC");
  // Writing index 2 into a list of one entry also creates entry 1, with value 0, which reads back
  // as TotalEnergy. 4.9 becomes 4, SpectralCentroid.
  a->set(2u, 4.9); // grows the list, truncates
  a->set(3u, "NoSuchDescriptor");
  ASSERT_EQ(a->getSize(), 4u);
  EXPECT_STREQ(a->getStr(0), "MFCC");
  EXPECT_STREQ(a->getStr(1), "TotalEnergy"); // the new entry in between is 0
  EXPECT_STREQ(a->getStr(2), "SpectralCentroid");
  EXPECT_EQ(a->getStr(3), nullptr);
  // An unknown name is kept as an entry rather than refused. Its number reads as 2^32 - 1, the
  // unsigned form of -1, and has no name, hence the null string. Set-up is where such an entry
  // leads to an error.
  EXPECT_EQ(a->getDbl(3), 4294967295.0);
  EXPECT_EQ(a->getInt(9), a->getInt(3)); // past the end: the last entry
  EXPECT_EQ(a->getStr(9), nullptr);
}

// One row of the table test. columns is compared only if result is not negative; check is optional
// and runs last, on the rig as the set-up left it.
struct SetUpCase {
  const char *name;
  std::function<void(TaVoNodra &)> configure;
  unsigned int width;
  int result;
  std::vector<std::string> warnings, errors;
  std::vector<std::string> columns;
  std::function<void(Rig &)> check = nullptr;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on a failure instead
// of the raw bytes of the struct.
void PrintTo(const SetUpCase &c, std::ostream *os)
{
  *os << c.name;
}

// Takes a by value, so the appended list can be built in place without changing the caller's.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string> &b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// After the configuring function come input width, result, warnings, errors and column names. The
// digits in a column name follow the input width and not the number of coefficients: 13 MFCCs get
// at least one digit at width 9, but two at width 12.
const SetUpCase kSetUpCases[] = {
    {"default_selects_nothing",
     [](TaVoNodra &) {},
     1,
     -1,
     {},
     {},
     {},
     [](Rig &r) {
       // An empty selection fails without a warning or an error. It leaves no library and
       // announces no stream, so later frames() and reset() calls give -1 as well.
       EXPECT_EQ(r.m.getLibrary(), nullptr);
       EXPECT_TRUE(r.out.streams.empty());
       EXPECT_EQ(r.feed(sine(2048, 440, 22050)), -1);
       EXPECT_EQ(r.m.reset(), -1);
     }},
    {"duplicate_is_removed_from_the_attribute",
     [](TaVoNodra &m) {
       setList(m, "descriptors", {"MFCC", "MFCC"});
     },
     1,
     0,
     {"double occurence of MFCC in descriptor attribute was removed"},
     {},
     numbered("MFCC", 13, 1),
     [](Rig &r) { EXPECT_EQ(r.m.getAttr("descriptors")->getSize(), 1u); }},
    {"duplicates_among_others",
     [](TaVoNodra &m) {
       // First occurrences stay in place and each later one is dropped with its own warning.
       // Positions 2, 3 and 4 are dropped here, so TotalEnergy is named twice before
       // SpectralCentroid.
       setList(
           m, "descriptors",
           {"TotalEnergy", "SpectralCentroid", "TotalEnergy", "TotalEnergy", "SpectralCentroid"});
     },
     1,
     0,
     {"double occurence of TotalEnergy in descriptor attribute was removed",
      "double occurence of TotalEnergy in descriptor attribute was removed",
      "double occurence of SpectralCentroid in descriptor attribute was removed"},
     {},
     {"TotalEnergy", "SpectralCentroid"},
     [](Rig &r) {
       TaVo::Attr *a = r.m.getAttr("descriptors");
       ASSERT_EQ(a->getSize(), 2u);
       EXPECT_STREQ(a->getStr(0), "TotalEnergy");
       EXPECT_STREQ(a->getStr(1), "SpectralCentroid");
     }},
    {"unknown_name_first",
     [](TaVoNodra &m) {
       // One unknown entry fails the whole set-up; the valid TotalEnergy after it does not save
       // the selection.
       setList(m, "descriptors", {"Nonsense", "TotalEnergy"});
     },
     1,
     -1,
     {},
     {std::string(kSetUpError) + "unknown descriptor name at index 0"},
     {},
     [](Rig &r) {
       EXPECT_EQ(r.m.getLibrary(), nullptr);
       EXPECT_TRUE(r.out.streams.empty());
       EXPECT_EQ(r.feed(sine(2048, 440, 22050)), -1);
     }},
    {"unknown_number_counts_the_original_positions",
     [](TaVoNodra &m) {
       setList(m, "descriptors", {"TotalEnergy", "TotalEnergy"});
       // Valid numbers run from 0 to 47, so 48 is the first invalid one. After the duplicate is
       // removed it would sit at index 1, but the message must give 2, the position the user set.
       m.getAttr("descriptors")->set(2u, 48);
     },
     1,
     -1,
     {"double occurence of TotalEnergy in descriptor attribute was removed"},
     {std::string(kSetUpError) + "unknown descriptor name at index 2"},
     {}},
    {"odd_spectral_bands_give_two_pairs",
     [](TaVoNodra &m) {
       setList(m, "descriptors", {"RelativeSpecificLoudness"});
       // 3000 has no partner and is dropped, leaving 100 to 400 and 400 to 1600. Two bands then
       // give two RelativeSpecificLoudness columns.
       setNumbers(m, "SpectralBands", {100, 400, 400, 1600, 3000});
     },
     1,
     0,
     {"SpectralBands needs pairs of values, truncating"},
     {},
     numbered("RelativeSpecificLoudness", 2, 1),
     [](Rig &r) {
       nodra::nodra *lib = const_cast<nodra::nodra *>(r.m.getLibrary());
       ASSERT_EQ(lib->get_mel_band_num(), 2);
       float limits[4];
       lib->get_mel_band_limits(limits);
       EXPECT_EQ(std::vector<float>(limits, limits + 4), (std::vector<float>{100, 400, 400, 1600}));
     }},
    {"odd_reduced_bands_give_one_pair",
     [](TaVoNodra &m) {
       setList(m, "descriptors", {"SpectralFlatness"});
       setNumbers(m, "ReducedBands", {300, 3000, 5000});
     },
     1,
     0,
     {"ReducedBands needs pairs of values, truncating"},
     {},
     {"SpectralFlatness"},
     [](Rig &r) {
       nodra::nodra *lib = const_cast<nodra::nodra *>(r.m.getLibrary());
       EXPECT_EQ(lib->get_reduced_band_num(), 1);
     }},
    {"chroma_range_of_four_values_sets_nothing",
     [](TaVoNodra &m) {
       setList(m, "descriptors", {"TotalEnergy"});
       // Four values are whole pairs, so there is no warning, but the range is applied only when
       // exactly one pair is left.
       setNumbers(m, "ChromaRange", {400, 800, 1000, 2000});
     },
     1,
     0,
     {},
     {},
     {"TotalEnergy"},
     [](Rig &r) {
       // The library's default range 77 ... 1500 Hz: 54 bands.
       nodra::nodra *lib = const_cast<nodra::nodra *>(r.m.getLibrary());
       EXPECT_EQ(lib->get_chroma_band_num(), 54);
     }},
    {"chroma_range_of_five_values_warns_and_sets_nothing",
     [](TaVoNodra &m) {
       setList(m, "descriptors", {"TotalEnergy"});
       // Cut to four values with a warning, and then treated like the case above: more than one
       // pair sets no range.
       setNumbers(m, "ChromaRange", {400, 800, 1000, 2000, 3000});
     },
     1,
     0,
     {"ChromaRange needs pairs of values, truncating"},
     {},
     {"TotalEnergy"},
     [](Rig &r) {
       nodra::nodra *lib = const_cast<nodra::nodra *>(r.m.getLibrary());
       EXPECT_EQ(lib->get_chroma_band_num(), 54);
     }},
    {"chroma_range_of_three_values_sets_the_first_two",
     [](TaVoNodra &m) {
       setList(m, "descriptors", {"TotalEnergy"});
       // Cut to 445 and 450, exactly one pair, so this range does reach the library.
       setNumbers(m, "ChromaRange", {445, 450, 1000});
     },
     1,
     0,
     {"ChromaRange needs pairs of values, truncating"},
     {},
     {"TotalEnergy"},
     [](Rig &r) {
       nodra::nodra *lib = const_cast<nodra::nodra *>(r.m.getLibrary());
       EXPECT_EQ(lib->get_chroma_band_num(), 2); // no grid point in 445 ... 450 Hz
     }},
    {"msec_unit",
     [](TaVoNodra &m) {
       setList(m, "descriptors", {"TotalEnergy"});
       setName(m, "windowunit", "msec");
       // WindowSize keeps its default of 1024, now read as ms: 1.024 s. The hop of 256 ms gives 1
       // / 0.256 = 3.90625 frames per second.
       setNumber(m, "HopSize", 256);
     },
     1,
     0,
     {},
     {},
     {"TotalEnergy"},
     [](Rig &r) {
       EXPECT_DOUBLE_EQ(r.m.getWindowDuration(), 1.024);
       EXPECT_DOUBLE_EQ(r.m.getHopDuration(), 0.256);
       EXPECT_DOUBLE_EQ(r.out.streams.back().domain, 1024.0);
       EXPECT_DOUBLE_EQ(r.out.streams.back().rate, 1 / 0.256);
     }},
    {"resampled_unit_counts_analysis_samples",
     [](TaVoNodra &m) {
       setList(m, "descriptors", {"TotalEnergy"});
       setName(m, "windowunit", "resampled");
       // 441 samples at 11025 Hz last 0.04 s. Counted at the input rate of 22050 Hz they would
       // last 0.02 s, so the result shows which rate was used.
       setNumber(m, "ResampleTo", 11025);
       setNumber(m, "WindowSize", 441);
       setNumber(m, "HopSize", 441);
     },
     1,
     0,
     {},
     {},
     {"TotalEnergy"},
     [](Rig &r) { EXPECT_DOUBLE_EQ(r.m.getWindowDuration(), 0.04); }},
    {"resampled_unit_without_resampling_counts_input_samples",
     [](TaVoNodra &m) {
       setList(m, "descriptors", {"TotalEnergy"});
       setName(m, "windowunit", "resampled");
       // 0 turns resampling off, and the unit then falls back to the input rate: 441 / 22050 =
       // 0.02 s. Dividing by the attribute itself would divide by zero.
       setNumber(m, "ResampleTo", 0);
       setNumber(m, "WindowSize", 441);
       setNumber(m, "HopSize", 441);
     },
     1,
     0,
     {},
     {},
     {"TotalEnergy"},
     [](Rig &r) { EXPECT_DOUBLE_EQ(r.m.getWindowDuration(), 441 / 22050.0); }},
    {"wide_input_gives_two_digits",
     [](TaVoNodra &m) { setList(m, "descriptors", {"MFCC"}); },
     12,
     0,
     {},
     {},
     numbered("MFCC", 13, 2)},
    {"input_width_nine_keeps_one_digit",
     [](TaVoNodra &m) { setList(m, "descriptors", {"MFCC"}); },
     9,
     0,
     {},
     {},
     numbered("MFCC", 13, 1)},
    {"energy_and_mfcc",
     [](TaVoNodra &m) {
       setList(m, "descriptors", {"TotalEnergy", "MFCC"});
     },
     1,
     0,
     {},
     {},
     concat({"TotalEnergy"}, numbered("MFCC", 13, 1))},
    {"mfcc_and_energy_in_selection_order",
     [](TaVoNodra &m) {
       // Columns follow the order of the selection and not that of the item table, where
       // TotalEnergy is number 0 and would come first.
       setList(m, "descriptors", {"MFCC", "TotalEnergy"});
       setNumber(m, "NumMFCCs", 3);
     },
     1,
     0,
     {},
     {},
     {"MFCC0", "MFCC1", "MFCC2", "TotalEnergy"}},
    {"zero_window_is_a_library_error",
     [](TaVoNodra &m) {
       setList(m, "descriptors", {"TotalEnergy"});
       // The module does not check this itself: the library's message arrives behind the set-up
       // prefix, and no library is left.
       setNumber(m, "WindowSize", 0);
     },
     1,
     -1,
     {},
     {std::string(kSetUpError) + "invalid window size"},
     {},
     [](Rig &r) { EXPECT_EQ(r.m.getLibrary(), nullptr); }},
};

class TaVoNodraSetUp : public ::testing::TestWithParam<SetUpCase> {};

// Runs one row: configure, set up, compare the messages, then the announced stream or its absence,
// then the row's own check.
TEST_P(TaVoNodraSetUp, SelectionLayoutAndMessages)
{
  const SetUpCase &c = GetParam();
  Rig r;
  c.configure(r.m);
  // The offset of 3.5 is there to be found again, unchanged, in the announced stream.
  EXPECT_EQ(r.setUp(22050, c.width, 3.5), c.result);
  EXPECT_EQ(r.host.warnings, c.warnings);
  EXPECT_EQ(r.host.errors, c.errors);
  if (c.result >= 0) {
    ASSERT_EQ(r.out.streams.size(), 1u);
    const Stream &s = r.out.streams[0];
    EXPECT_TRUE(s.timeTags);
    EXPECT_EQ(s.offset, 3.5);
    EXPECT_EQ(s.height, 1u);
    EXPECT_FALSE(s.varSize);
    EXPECT_EQ(s.maxFrames, 1u);
    EXPECT_EQ(s.labels, c.columns);
    EXPECT_EQ(r.m.getNumColumns(), static_cast<int>(c.columns.size()));
  } else {
    // A failed set-up must not leave a column count behind.
    EXPECT_EQ(r.m.getNumColumns(), 0);
  }
  if (c.check)
    c.check(r);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TaVoNodraSetUp, ::testing::ValuesIn(kSetUpCases),
                         [](const ::testing::TestParamInfo<SetUpCase> &i) { return i.param.name; });

TEST(TaVoNodraStream, DurationsAndOutputRateFromSourceSamples)
{
  Rig r;
  setList(r.m, "descriptors", {"TotalEnergy"});
  setNumber(r.m, "HopSize", 512);
  ASSERT_EQ(r.setUp(44100), 0);
  // The library runs at the input rate although ResampleTo is 22050 by default.
  EXPECT_EQ(r.m.getLibraryRate(), 44100.0);
  EXPECT_NEAR(r.m.getWindowDuration(), 0.02322, 5e-6);
  EXPECT_NEAR(r.m.getHopDuration(), 0.01161, 5e-6);
  EXPECT_DOUBLE_EQ(r.m.getWindowDuration(), 1024 / 44100.0);
  ASSERT_EQ(r.out.streams.size(), 1u);
  // 44100 / 512 frames per second. The domain below is the window length in ms, 1024 / 44.1, about
  // 23.22.
  EXPECT_DOUBLE_EQ(r.out.streams[0].rate, 86.1328125);
  EXPECT_DOUBLE_EQ(r.out.streams[0].domain, 1024 / 44.1);
}

// window is the one attribute declared as not changing the stream, so setting it sends no change
// notice to the host, while the other two are reported in the order they were set.
TEST(TaVoNodraStream, WindowAloneDoesNotAskForANewSetUp)
{
  Rig r;
  setName(r.m, "window", "hanning");
  EXPECT_TRUE(r.host.changed.empty());
  setNumber(r.m, "WindowSize", 512);
  setList(r.m, "descriptors", {"TotalEnergy"});
  EXPECT_EQ(r.host.changed, (std::vector<std::string>{"WindowSize", "descriptors"}));
}

TEST(TaVoNodraStream, AWindowSetAloneAppliesAtTheNextSetUp)
{
  const std::vector<float> x = sine(4096, 700, 22050);
  Rig blackman, hamming, r;
  for (Rig *c : {&blackman, &hamming, &r})
    setList(c->m, "descriptors", {"SpectralCentroid"});
  setName(hamming.m, "window", "hamming");
  for (Rig *c : {&blackman, &hamming}) {
    ASSERT_EQ(c->setUp(22050), 0);
    c->feed(x);
  }
  ASSERT_FALSE(blackman.out.rows.empty());
  // Without a difference between the two windows the equalities below would prove nothing, so the
  // test stops here if there is none.
  ASSERT_NE(hamming.out.rows, blackman.out.rows);

  ASSERT_EQ(r.setUp(22050), 0);
  // Set after the set-up and before the samples: this block must still be analysed with the
  // blackman window.
  setName(r.m, "window", "hamming");
  r.feed(x);
  EXPECT_EQ(r.out.rows, blackman.out.rows);
  ASSERT_EQ(r.setUp(22050), 0);
  // Drops the rows of the first run, so the comparison sees only what the second set-up produced.
  r.out.rows.clear();
  r.feed(x);
  EXPECT_EQ(r.out.rows, hamming.out.rows);
}

TEST(TaVoNodraStream, WithoutReceiversSetUpGivesZeroAndFramesMinusOne)
{
  Host host;
  TaVoNodra m(&host);
  setList(m, "descriptors", {"TotalEnergy"});
  ASSERT_EQ(m.streamAttributes(false, 22050, 0, 1, 1, nullptr, false, 0, 1), 0);
  std::vector<float> x = sine(4096, 440, 22050);
  // 100 samples do not complete the default window of 1024, so nothing has to be sent and the
  // result is 0.
  EXPECT_EQ(m.frames(0, 1, x.data(), 1, 100), 0); // no frame yet
  // This block completes windows, and sending a frame without a receiver gives -1. It is a plain
  // return value: no error is reported to the host.
  EXPECT_EQ(m.frames(0, 1, x.data() + 100, 1, 3996), -1);
  EXPECT_EQ(m.reset(), -1);
  EXPECT_EQ(m.finalize(0), -1);
  EXPECT_TRUE(host.errors.empty());
}

// Frames: one per hop, timed at the window centre in ms, only from the first
// column, not before a block completes a window.
TEST(TaVoNodraFrames, ShortBlocksWaitForAWindow)
{
  Rig r;
  setList(r.m, "descriptors", {"TotalEnergy"});
  setNumber(r.m, "WindowSize", 512);
  setNumber(r.m, "HopSize", 256);
  ASSERT_EQ(r.setUp(22050), 0);
  const std::vector<float> x = sine(2048, 1000, 22050);
  EXPECT_EQ(r.feed(std::vector<float>(x.begin(), x.begin() + 200)), 0);
  EXPECT_TRUE(r.out.times.empty());
  EXPECT_EQ(r.feed(std::vector<float>(x.begin() + 200, x.begin() + 400)), 0);
  EXPECT_TRUE(r.out.times.empty());
  EXPECT_EQ(r.feed(std::vector<float>(x.begin() + 400, x.end())), 0);
  // The expected times put the first window on samples 1 to 512, centre 256.5. Window k then ends
  // at sample 512 + 256k. The sixth ends at 1792, while a seventh would need sample 2048, one past
  // the end of the signal.
  ASSERT_EQ(r.out.times.size(), 6u);
  for (size_t k = 0; k < r.out.times.size(); ++k) {
    EXPECT_NEAR(r.out.times[k], (256.5 + 256.0 * k) / 22.05, 1e-5) << k;
    ASSERT_EQ(r.out.rows[k].size(), 1u);
    // The value is the RMS of a sine of amplitude 0.5, about 0.3536, with half a percent allowed.
    EXPECT_NEAR(r.out.rows[k][0], 0.5 / std::sqrt(2.0), 0.005 * 0.5 / std::sqrt(2.0)) << k;
  }
}

TEST(TaVoNodraFrames, OnlyTheFirstColumnIsAnalysed)
{
  Rig narrow, wide;
  for (Rig *r : {&narrow, &wide}) {
    setList(r->m, "descriptors", {"TotalEnergy", "SpectralCentroid", "MFCC"});
    ASSERT_EQ(r->setUp(22050, r == &wide ? 3 : 1), 0);
  }
  const std::vector<float> x = sine(5000, 700, 22050);
  EXPECT_EQ(narrow.feed(x), 0);
  EXPECT_EQ(wide.feed(x, 3), 0);
  // With window and hop of 1024, window k ends at sample 1024(k + 1). Of 5000 samples, 4096 is the
  // last such end that fits, hence 4 rows.
  ASSERT_EQ(narrow.out.rows.size(), 4u);
  // Compared exactly and not within a tolerance: the same samples through the same settings must
  // give the same floats.
  EXPECT_EQ(wide.out.rows, narrow.out.rows);
  EXPECT_EQ(wide.out.times, narrow.out.times);
}

TEST(TaVoNodraFrames, SamplesOfWideFramesGoToOneBufferGrownForLargerBlocks)
{
  Rig r;
  setList(r.m, "descriptors", {"TotalEnergy"});
  ASSERT_EQ(r.setUp(22050, 2), 0);
  // Set-up allocates nothing; the buffer appears with the first wide block, grows to the largest
  // block so far, and is not shrunk by a smaller one.
  EXPECT_EQ(r.m.getSampleBufferSize(), 0u);
  const std::vector<float> x = sine(1024, 700, 22050);
  r.feed(std::vector<float>(x.begin(), x.begin() + 512), 2);
  EXPECT_EQ(r.m.getSampleBufferSize(), 512u);
  r.feed(std::vector<float>(x.begin(), x.begin() + 100), 2);
  EXPECT_EQ(r.m.getSampleBufferSize(), 512u);
  r.feed(x, 2);
  EXPECT_EQ(r.m.getSampleBufferSize(), 1024u);
}

TEST(TaVoNodraFrames, AnEmptyBlockNeitherFlushesNorStopsTheAnalysis)
{
  Rig r;
  setList(r.m, "descriptors", {"TotalEnergy"});
  ASSERT_EQ(r.setUp(22050), 0);
  const std::vector<float> x = sine(4096, 700, 22050);
  r.feed(std::vector<float>(x.begin(), x.begin() + 1500));
  // One frame by now: 1500 samples cover the first window, which ends at sample 1024, but not the
  // second.
  const size_t before = r.out.times.size();
  // An empty block is accepted with a null pointer and with a real one. It must not act as the end
  // of the signal, or the samples after it would give no more frames.
  EXPECT_EQ(r.m.frames(0, 1, nullptr, 1, 0), 0);
  EXPECT_EQ(r.m.frames(0, 1, const_cast<float *>(x.data()), 1, 0), 0);
  EXPECT_EQ(r.out.times.size(), before);
  r.feed(std::vector<float>(x.begin() + 1500, x.end()));
  EXPECT_GT(r.out.times.size(), before);
}

TEST(TaVoNodraFrames, ResetAndFinalizeForwardWithoutTouchingTheLibrary)
{
  Rig r;
  setList(r.m, "descriptors", {"TotalEnergy"});
  ASSERT_EQ(r.setUp(22050), 0);
  const std::vector<float> x = sine(4096, 700, 22050);
  r.feed(std::vector<float>(x.begin(), x.begin() + 2048));
  // The second window ends at sample 2048 and so needs 2049 samples; 2048 samples give just one
  // frame.
  ASSERT_EQ(r.out.times.size(), 1u);
  EXPECT_EQ(r.m.reset(), 0);
  EXPECT_EQ(r.m.finalize(100), 0);
  EXPECT_EQ(r.out.resets, 1);
  EXPECT_EQ(r.out.finalizes, 1);
  EXPECT_EQ(r.out.times.size(), 1u); // nothing flushed
  r.feed(std::vector<float>(x.begin() + 2048, x.end()));
  // The samples buffered before the reset still count. 4096 in all give windows ending at samples
  // 1024, 2048 and 3072, so two more frames arrive.
  ASSERT_EQ(r.out.times.size(), 3u);
  // Times go on across the reset.
  EXPECT_NEAR(r.out.times[1] - r.out.times[0], 1024 / 22.05, 1e-6);
  // A new set-up restarts them.
  ASSERT_EQ(r.setUp(22050), 0);
  r.feed(std::vector<float>(x.begin(), x.begin() + 2048));
  ASSERT_EQ(r.out.times.size(), 4u);
  // Row 3 is the first frame after the new set-up, so its time is that of the very first frame.
  EXPECT_EQ(r.out.times[3], r.out.times[0]);
}

TEST(TaVoNodraFrames, AnErrorInsideFramesIsReportedAndTheLibraryKept)
{
  Rig r;
  setList(r.m, "descriptors", {"TotalEnergy"});
  ASSERT_EQ(r.setUp(22050), 0);
  const nodra::nodra *lib = r.m.getLibrary();
  // The recorder now throws when a frame arrives. The exception must not leave frames(): it
  // becomes one error message and the result -1.
  r.out.throwOnFrame = true;
  const std::vector<float> x = sine(4096, 700, 22050);
  EXPECT_EQ(r.feed(std::vector<float>(x.begin(), x.begin() + 2048)), -1);
  ASSERT_EQ(r.host.errors.size(), 1u);
  EXPECT_EQ(r.host.errors[0],
            "tavo.quenordescriptor frames error: QuenorDescriptor library: receiver failed");
  // Unlike a failed set-up, an error while sending keeps the library, so the next block can go on
  // without a new set-up.
  EXPECT_EQ(r.m.getLibrary(), lib);
  r.out.throwOnFrame = false;
  EXPECT_EQ(r.feed(std::vector<float>(x.begin() + 2048, x.end())), 0);
  EXPECT_FALSE(r.out.times.empty());
}

// A descriptor whose frame holds fewer values than announced: the rest of its
// columns are 0, not values of an earlier frame.
TEST(TaVoNodraFrames, ShortDescriptorFramesLeaveZeros)
{
  Rig r;
  setList(r.m, "descriptors", {"HarmonicModel", "TotalEnergy"});
  setNumber(r.m, "F0Min", 210);
  ASSERT_EQ(r.setUp(22050), 0) << (r.host.errors.empty() ? "" : r.host.errors[0]);
  // 53 columns for HarmonicModel, numbered 0 to 52, and one for TotalEnergy at index 53.
  ASSERT_EQ(r.m.getNumColumns(), 54);
  EXPECT_EQ(r.out.streams[0].labels[0], "HarmonicModel0");
  EXPECT_EQ(r.out.streams[0].labels[52], "HarmonicModel52");
  EXPECT_EQ(r.out.streams[0].labels[53], "TotalEnergy");
  // A tone with many harmonics, then silence.
  std::vector<float> x(8192, 0.0f);
  // 20 harmonics of 220 Hz reach 4400 Hz, below half the sampling rate. The tone ends at sample
  // 4096 and the rest stays silent.
  for (int i = 0; i < 4096; ++i)
    for (int h = 1; h <= 20; ++h)
      x[i] += static_cast<float>(0.05 * std::sin(2 * M_PI * 220.0 * h * i / 22050));
  r.feed(x);
  ASSERT_GE(r.out.rows.size(), 7u);
  // Row 1 covers samples 1025 to 2048, inside the tone, and shows that the columns do get filled.
  // Otherwise the zeros expected below would mean nothing.
  const std::vector<float> &first = r.out.rows[1];
  EXPECT_GT(std::count_if(first.begin() + 1, first.begin() + 53, [](float v) { return v != 0; }),
            5);
  // The seventh window covers samples 6145 to 7168, wholly in the silence. Column 0 is left out of
  // both checks.
  const std::vector<float> &last = r.out.rows.back();
  EXPECT_EQ(last[53], 0.0f); // silence
  for (int k = 1; k < 53; ++k)
    EXPECT_EQ(last[k], 0.0f) << k;
}

// The data callback copies at most the width announced at set-up and the
// values a frame has; the rest of the descriptor's columns become 0.
TEST(TaVoNodraFrames, DataCallbackCopiesWhatTheFrameHolds)
{
  // Calls the callbacks directly, without any samples. Data calls fill one row kept in the module,
  // and the end call sends it with its time turned from seconds into ms: 0.5 becomes 500.
  Rig r;
  setList(r.m, "descriptors", {"MFCC", "TotalEnergy"});
  setNumber(r.m, "NumMFCCs", 4);
  ASSERT_EQ(r.setUp(22050), 0);
  float mfcc[6] = {1, 2, 3, 4, 5, 6}, energy = 7, other[3] = {8, 8, 8};
  // 29 is the number of MFCC and 0 that of TotalEnergy. Six values arrive for four columns;
  // copying them all would run into the energy column.
  TaVoNodra::datacallback(29, 0, 6, mfcc, &r.m); // more than announced
  TaVoNodra::datacallback(0, 0, 1, &energy, &r.m);
  TaVoNodra::datacallback(47, 0, 3, other, &r.m); // not selected
  // A negative number must be turned away before it is used to look up a column position.
  TaVoNodra::datacallback(-1, 0, 3, other, &r.m);
  TaVoNodra::endcallback(0.5, &r.m);
  // Two values for four columns: the other two become 0 instead of keeping 3 and 4. The row itself
  // is not cleared between frames, so the energy of 7 from the first frame is sent again.
  TaVoNodra::datacallback(29, 0, 2, mfcc, &r.m); // fewer than announced
  TaVoNodra::endcallback(0.75, &r.m);
  // A null pointer and a negative count both mean no values, so the columns concerned are set to
  // 0.
  TaVoNodra::datacallback(29, 0, 4, nullptr, &r.m);
  TaVoNodra::datacallback(0, 0, -3, &energy, &r.m);
  TaVoNodra::endcallback(1.0, &r.m);
  ASSERT_EQ(r.out.rows.size(), 3u);
  EXPECT_EQ(r.out.times, (std::vector<double>{500, 750, 1000}));
  EXPECT_EQ(r.out.rows[0], (std::vector<float>{1, 2, 3, 4, 7}));
  EXPECT_EQ(r.out.rows[1], (std::vector<float>{1, 2, 0, 0, 7}));
  EXPECT_EQ(r.out.rows[2], (std::vector<float>{0, 0, 0, 0, 0}));
}

// The library only adds to its selection: a kept one would still compute (and
// validate) what a new selection leaves out.
TEST(TaVoNodraLibrary, KeptOnlyWhenItComputesNothingElse)
{
  Rig r;
  setList(r.m, "descriptors", {"SpectralRolloff"});
  ASSERT_EQ(r.setUp(22050), 0);
  // The address serves as identity: later set-ups are compared with it to tell a kept library from
  // a new one.
  const nodra::nodra *first = r.m.getLibrary();
  ASSERT_NE(first, nullptr);

  // The same selection and durations, and a larger selection, keep it.
  ASSERT_EQ(r.setUp(22050), 0);
  EXPECT_EQ(r.m.getLibrary(), first);
  // Adding to the selection is something the old library can do, so it stays, even though the new
  // entry comes first in the list.
  setList(r.m, "descriptors", {"TotalEnergy", "SpectralRolloff"});
  ASSERT_EQ(r.setUp(22050), 0);
  EXPECT_EQ(r.m.getLibrary(), first);
  // Other durations replace it.
  ASSERT_EQ(r.setUp(44100), 0);
  EXPECT_NE(r.m.getLibrary(), first);
  EXPECT_EQ(r.m.getLibraryRate(), 44100);

  // A threshold the old selection cannot take and a selection without it.
  setList(r.m, "descriptors", {"SpectralRolloff"});
  ASSERT_EQ(r.setUp(22050), 0);
  // The old library would still check this threshold for SpectralRolloff. The set-up succeeds only
  // because dropping that descriptor makes the module build a new library.
  setNumber(r.m, "SpectralRolloffThreshold", 1.0);
  setList(r.m, "descriptors", {"MFCC"});
  EXPECT_EQ(r.setUp(22050), 0);
  // The message is evaluated only when the check fails, and the error list is not empty then.
  EXPECT_TRUE(r.host.errors.empty()) << r.host.errors[0];
  EXPECT_EQ(r.out.streams.back().labels, numbered("MFCC", 13, 1));
  const std::vector<float> x = sine(4096, 700, 22050);
  r.feed(x);
  ASSERT_FALSE(r.out.rows.empty());
  // The rows must have the new width, 13 for MFCC alone.
  EXPECT_EQ(r.out.rows.back().size(), 13u);
}

// A library keeps a range it was given: once the attribute gives none, the
// analysis is that of a module that never had one.
TEST(TaVoNodraLibrary, ARangeNoLongerGivenLeavesNoTrace)
{
  const std::vector<float> x = sine(4096, 440, 22050);
  // The reference: a module that never had a ChromaRange, fed with the same samples.
  Rig fresh;
  setList(fresh.m, "descriptors", {"Chroma"});
  ASSERT_EQ(fresh.setUp(22050), 0);
  fresh.feed(x);
  ASSERT_FALSE(fresh.out.rows.empty());

  // bands is the expected number of chroma bands after the second set-up; 54 is what the library's
  // default range gives.
  struct Case {
    const char *name;
    std::vector<double> range;
    int bands;
    bool same; // output as without a range
  };
  // The first three rows end without a usable range: nothing, two pairs, or half a pair. The last
  // replaces one range by another, so its output must differ from the reference.
  const Case cases[] = {
      {"cleared", {}, 54, true},
      {"four_values", {400, 800, 1000, 2000}, 54, true},
      {"one_value", {400}, 54, true},
      {"a_new_range", {445, 450}, 2, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    setList(r.m, "descriptors", {"Chroma"});
    setNumbers(r.m, "ChromaRange", {400, 800});
    ASSERT_EQ(r.setUp(22050), 0);
    // Makes sure the first range took effect; otherwise a count of 54 further down would not show
    // that it was removed.
    ASSERT_NE(const_cast<nodra::nodra *>(r.m.getLibrary())->get_chroma_band_num(), 54);
    setNumbers(r.m, "ChromaRange", c.range);
    ASSERT_EQ(r.setUp(22050), 0);
    EXPECT_EQ(const_cast<nodra::nodra *>(r.m.getLibrary())->get_chroma_band_num(), c.bands);
    r.feed(x);
    // The band count alone could match by chance, so the analysed rows are compared with the
    // reference too.
    EXPECT_EQ(r.out.rows == fresh.out.rows, c.same);
  }
}

TEST(TaVoNodraLibrary, AFailedSetUpDropsTheLibraryAndTheNextBuildsAnew)
{
  Rig r;
  setList(r.m, "descriptors", {"TotalEnergy"});
  ASSERT_EQ(r.setUp(22050), 0);
  // A rate of 0 is refused by the library. The one built before is given up as well, so the module
  // does not go on with settings that no longer match the stream.
  EXPECT_EQ(r.setUp(0), -1);
  ASSERT_EQ(r.host.errors.size(), 1u);
  EXPECT_EQ(r.host.errors[0], std::string(kSetUpError) + "invalid sampling rate");
  EXPECT_EQ(r.m.getLibrary(), nullptr);
  EXPECT_EQ(r.feed(sine(2048, 700, 22050)), -1);
  EXPECT_EQ(r.m.reset(), -1);
  // The failure leaves nothing behind that blocks a later set-up: valid values build a library
  // again.
  ASSERT_EQ(r.setUp(22050), 0);
  EXPECT_NE(r.m.getLibrary(), nullptr);
}

} // namespace
