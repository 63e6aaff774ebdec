// Phrase detection, hop by hop: windows of chosen levels handed to the
// segmentor as the hop buffer would.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>
#include <vector>

#include "roradi/Roradi.h"

namespace {

// A segmentor at 44.1 kHz with defaults: window 1104, hop 222.
class Detector : public ::testing::Test {
protected:
  void hops(float amplitude, int n)
  {
    std::vector<float> w(1104, amplitude);
    for (int i = 0; i < n; ++i)
      seg(w.data(), w.size(), w.data() + (1104 - 222), 222);
  }
  static float amplitudeOf(float dB) { return static_cast<float>(std::pow(10.0, dB / 20.0)); }

  std::deque<_PhraseData> results;
  RoradiImpl::Segmentor<float> seg{results};
};

TEST_F(Detector, DigitalSilenceQueuesNothing)
{
  hops(0, 300);
  EXPECT_TRUE(results.empty());
  EXPECT_FALSE(seg.inPhrase);
}

TEST_F(Detector, SpeechOnTheFirstHopQueuesAZeroLengthPauseAtZero)
{
  hops(amplitudeOf(-20.5f), 1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].type, phrase_end);
  EXPECT_EQ(results[0].start, 0.0);
  EXPECT_EQ(results[0].end, 0.0);
  EXPECT_TRUE(seg.inPhrase);
}

// The 100th non-speech hop closes the phrase, ended one silence duration
// before the time stamp of the previous hop.
TEST_F(Detector, ClosesOnTheHundredthNonSpeechHop)
{
  hops(amplitudeOf(-20.5f), 60);
  hops(0, 99);
  ASSERT_EQ(results.size(), 1u);
  const float before = seg.currentTime;
  hops(0, 1);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].type, phrase_start);
  EXPECT_FLOAT_EQ(static_cast<float>(results[1].end), before - 0.5f);
  EXPECT_FALSE(seg.inPhrase);
}

// Levels of -20.5 dB give the integer reference -20 (threshold -30): -30.25
// dB is above the absolute threshold but not speech. A floating reference
// (-30.5) would keep the phrase open.
TEST_F(Detector, IntegerReferenceOfTheKeptLevels)
{
  hops(amplitudeOf(-20.5f), 60);
  hops(amplitudeOf(-30.25f), 100);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].type, phrase_start);
}

TEST_F(Detector, WindowLevelFloorOnlyForSilence)
{
  const std::vector<float> ones(64, 1.0f), zeros(64, 0.0f);
  EXPECT_EQ(RoradiImpl::Segmentor<float>::windowLevel(ones.data(), 64), 0.0f);
  EXPECT_FLOAT_EQ(RoradiImpl::Segmentor<float>::windowLevel(zeros.data(), 64), -138.4738f);
  const std::vector<float> huge(64, 3e38f);
  EXPECT_FLOAT_EQ(RoradiImpl::Segmentor<float>::windowLevel(huge.data(), 64), -138.4738f);
  const std::vector<float> half(64, 0.5f);
  EXPECT_NEAR(RoradiImpl::Segmentor<float>::windowLevel(half.data(), 64), -6.0206, 1e-4);
}

// Unending speech: phrases of 30 s, each followed by a zero-length pause,
// and the analysis kept in memory stays that of one phrase.
TEST(LongPhrases, CloseAfterThirtySeconds)
{
  RoradiImpl r;
  Preferences p;
  p.setSampleRate(4000);
  p.setLoudnessMaxFreq(2000);
  p.setVUVMaxFreq(2000);
  r.setPreferences(p);
  std::mt19937 rng(3);
  std::normal_distribution<float> noise(0.0f, 0.3162f); // -10 dB
  std::vector<float> block(4000);
  std::size_t most = 0;
  for (int s = 0; s < 61; ++s) {
    for (float &x : block)
      x = noise(rng);
    r.push(block.data(), block.size());
    most = std::max(most, r.segmentor.vuvAnalyser.sinusFrames.size());
  }
  // pause, phrase, pause, phrase (the second still open)
  ASSERT_GE(r.results.size(), 3u);
  EXPECT_EQ(r.results[0].type, phrase_end);
  EXPECT_EQ(r.results[1].type, phrase_start);
  EXPECT_NEAR(r.results[1].end - r.results[1].start, 30.0, 0.01);
  EXPECT_EQ(r.results[2].type, phrase_end);
  EXPECT_EQ(r.results[2].start, r.results[2].end);
  EXPECT_EQ(r.results[2].start, r.results[1].end);
  if (r.results.size() > 3) {
    EXPECT_EQ(r.results[3].type, phrase_start);
    EXPECT_NEAR(r.results[3].end - r.results[3].start, 30.0, 0.01);
  }
  // 30 s of frames at a 5 ms hop, and a few more.
  EXPECT_LE(most, 6100u);
}

} // namespace
