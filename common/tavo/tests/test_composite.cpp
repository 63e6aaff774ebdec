/*
 * Drives two ready-made analysis chains, TaVoDescr and TaVoBasic, between a test parent that
 * collects warnings, errors and changes and a Recorder that keeps what comes out. Each test builds
 * a chain, describes an audio stream to it and checks the announced layout, the sizes of the inner
 * yin and fft stages or the frames themselves. Describing comes before playing, and it is repeated
 * after attributes are set so that the new values reach the layout.
 */
#include "tavo/modules/TaVoBasic.h"
#include "tavo/modules/TaVoDescr.h"
#include "TaVoTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using tavotest::Recorder;
using tavotest::RecordingParent;

// Order matters: the sine test reads columns by index (0 Frequency, 4 Loudness, 5 Centroid), and
// fewer moments cut names from the end.
const std::vector<std::string> kNine = {"Frequency", "Energy", "Periodicity", "AC1",     "Loudness",
                                        "Centroid",  "Spread", "Skewness",    "Kurtosis"};

// Announces single-value frames, up to 512 per call, which is the block size play() sends.
int describeAudio(TaVo &m, double rate = 44100.0)
{
  const char *labels[] = {"audio"};
  return m.streamAttributes(false, rate, 0.0, 1, 1, labels, false, 0.0, 512);
}

// One second of a sine in calls of 512 samples; returns the frames received.
std::vector<std::vector<float>> play(TaVo &m, Recorder &out, double freq, double amp)
{
  // Clears the recorder but not the module, so a caller that plays twice resets the module in
  // between. The loop sends 87 blocks, since 86 * 512 = 44032 is still below 44100, and the sine's
  // phase runs on across blocks.
  out.received.clear();
  std::vector<float> x(512);
  for (int block = 0; block * 512 < 44100; ++block) {
    for (int i = 0; i < 512; ++i)
      x[i] = static_cast<float>(amp * std::sin(2 * M_PI * freq * (block * 512 + i) / 44100.0));
    EXPECT_EQ(m.frames(block * 512 / 44.1, 1.0, x.data(), 1, 512), 0);
  }
  return out.received;
}

TEST(Descr, DefaultsAndStream)
{
  RecordingParent parent;
  Recorder out;
  TaVoDescr descr(&parent, &out);
  struct Exposed {
    const char *name;
    double value;
    // Set for the enum attributes, whose number is an index: downsampling 2 reads as "4x".
    const char *text;
  } exposed[] = {{"winsize", 1710, nullptr},  {"hopsize", 128, nullptr}, {"unit", 0, "samples"},
                 {"minfreq", 0, nullptr},     {"moments", 4, nullptr},   {"downsampling", 2, "4x"},
                 {"threshold", 0.68, nullptr}};
  ASSERT_EQ(descr.getNumAttrs(), 7u);
  for (const auto &e : exposed) {
    TaVo::Attr *a = descr.getAttr(e.name);
    ASSERT_NE(a, nullptr) << e.name;
    EXPECT_DOUBLE_EQ(a->getDbl(0), e.value) << e.name;
    if (e.text) {
      EXPECT_STREQ(a->getStr(0), e.text) << e.name;
    }
  }
  EXPECT_STREQ(descr.getAttr(2u)->name, "unit");

  ASSERT_EQ(describeAudio(descr), 0);
  EXPECT_TRUE(parent.warnings.empty());
  EXPECT_TRUE(parent.errors.empty());
  EXPECT_DOUBLE_EQ(out.sa.rate, 44100.0 / 128.0);
  EXPECT_EQ(out.labels_, kNine);
  EXPECT_EQ(out.sa.width(), 9u);
  EXPECT_EQ(out.sa.height(), 1u);
  // 1710 / 4 = 427.5 is cut to 427 and the lags are half of that, while the FFT takes the next
  // power of two above 1710.
  EXPECT_EQ(descr.yin.getDownsampledSize(), 427u);
  EXPECT_EQ(descr.yin.getLags(), 213u);
  EXPECT_EQ(descr.fft.getSize(), 2048u);
}

TEST(Descr, ExposedAttributesReshapeTheStream)
{
  RecordingParent parent;
  Recorder out;
  TaVoDescr descr(&parent, &out);
  descr.getAttr("moments")->set(0u, 2);
  ASSERT_EQ(describeAudio(descr), 0);
  EXPECT_EQ(out.labels_, std::vector<std::string>(kNine.begin(), kNine.begin() + 7));

  descr.getAttr("unit")->set(0u, "ms");
  // 40 ms at 44100 Hz are 1764 samples, or 441 after the 4x downsampling.
  descr.getAttr("winsize")->set(0u, 40.0);
  ASSERT_EQ(describeAudio(descr), 0);
  EXPECT_EQ(descr.yin.getDownsampledSize(), 1764u / 4);
  EXPECT_FALSE(parent.changes.empty());
  EXPECT_EQ(parent.changes.back().first, &descr.slice);
}

// A sine through the whole chain: pitch, loudness law and centroid.
TEST(Descr, AnalysesASine)
{
  RecordingParent parent;
  Recorder out;
  TaVoDescr descr(&parent, &out);
  ASSERT_EQ(describeAudio(descr), 0);
  // 441 Hz has a period of exactly 100 samples, 25 after downsampling by 4.
  const auto loud = play(descr, out, 441.0, 1.0);
  // Drops the samples left over from the loud run, as both runs must cut the same slices to be
  // compared frame by frame.
  ASSERT_EQ(descr.reset(), 0);
  const auto soft = play(descr, out, 441.0, 0.5);
  ASSERT_GT(loud.size(), 300u);
  ASSERT_EQ(loud.size(), soft.size());
  for (size_t i = 0; i < loud.size(); ++i) {
    ASSERT_EQ(loud[i].size(), 9u);
    EXPECT_NEAR(loud[i][0], 441.0f, 4.41f) << i;
    EXPECT_NEAR(loud[i][1], 1.0f / std::sqrt(2.0f), 0.05f) << i;
    EXPECT_GT(loud[i][2], 0.8f) << i; // the slice is Hann-windowed
    // power law of the loudness column: half the amplitude, 10 log10(4) less
    EXPECT_NEAR(loud[i][4] - soft[i][4], 10.0 * std::log10(4.0), 0.01) << i;
    EXPECT_NEAR(loud[i][5], 441.0f, 15.0f) << i; // centroid in Hz
  }
}

TEST(Basic, WarnsAndUsesItsPresets)
{
  RecordingParent parent;
  Recorder out;
  TaVoBasic basic(&parent, &out);
  const std::string obsolete = "TaVoBasic is obsolete, please use TaVoDescr instead!";
  ASSERT_EQ(parent.warnings, std::vector<std::string>{obsolete});
  EXPECT_EQ(basic.getNumAttrs(), 5u);
  EXPECT_DOUBLE_EQ(basic.getAttr("winsize")->getDbl(0), 1710.0);
  EXPECT_DOUBLE_EQ(basic.getAttr("hopsize")->getDbl(0), 128.0);
  EXPECT_DOUBLE_EQ(basic.getAttr("minfreq")->getDbl(0), 50.0);
  EXPECT_EQ(basic.getAttr("unit"), nullptr);

  ASSERT_EQ(describeAudio(basic), 0);
  EXPECT_EQ(parent.warnings.size(), 2u);
  EXPECT_EQ(parent.warnings.back(), obsolete);
  EXPECT_DOUBLE_EQ(out.sa.rate, 44100.0 / 128.0);
  EXPECT_EQ(out.labels_, kNine);
  EXPECT_EQ(basic.yin.getDownsampledSize(), 427u);
  // One period of the 50 Hz minimum is 220.5 samples at 11025 Hz, so more lags are needed than the
  // 213 that TaVoDescr gets from half its window.
  EXPECT_EQ(basic.yin.getLags(), 223u);
  EXPECT_DOUBLE_EQ(basic.yin.getDownsampledRate(), 11025.0);

  basic.getAttr("winsize")->set(0u, 1024.0);
  ASSERT_EQ(describeAudio(basic), 0);
  EXPECT_EQ(basic.yin.getDownsampledSize(), 256u);
  EXPECT_EQ(basic.fft.getSize(), 1024u);

  basic.getAttr("winsize")->set(0u, 1710.0);
  ASSERT_EQ(describeAudio(basic), 0);
  const auto frames = play(basic, out, 220.0, 0.5);
  ASSERT_GT(frames.size(), 300u);
  EXPECT_NEAR(frames.back()[0], 220.0f, 2.2f);
}

} // namespace
