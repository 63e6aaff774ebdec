// Finalising input that ends inside speech: the open phrase and the pause
// after it are queued whatever the silence duration, the pause ends with the
// input, and `reset` forgets a finalisation whose pause was not taken.
#include <gtest/gtest.h>

#include <vector>

#include "roradi/Roradi.h"
#include "roradi_test_support.h"

namespace {

Preferences at16k(float silence)
{
  Preferences p;
  p.setSampleRate(16000);
  p.setLoudnessMaxFreq(8000);
  p.setVUVMaxFreq(8000);
  p.setVADSilenceDuration(silence);
  return p;
}

// Three bursts, cut 100 ms into the third one: no silence at the end.
std::vector<float> endingInSpeech()
{
  std::vector<float> x = roraditest::bursts(3, 0.0);
  x.resize(std::size_t((0.3 + 2 * 0.26 + 0.1) * 16000));
  return x;
}

} // namespace

TEST(Finalise, ClosesAPhraseThatEndsInSpeech)
{
  for (float silence : {0.5f, 1.0f, 2.0f}) {
    Roradi r;
    r.setPreferences(at16k(silence));
    const std::vector<float> x = endingInSpeech();
    r.pushSamples(x.data(), x.size());
    ASSERT_EQ(r.availableResults(), 1u) << silence; // the leading pause
    r.finalise();
    ASSERT_EQ(r.availableResults(), 3u) << silence;
    std::vector<_PhraseData> out(3);
    r.getResults(3, out.data());
    EXPECT_EQ(out[0].type, phrase_end);
    EXPECT_EQ(out[1].type, phrase_start);
    EXPECT_EQ(out[2].type, phrase_end);
    const double inputEnd = double(x.size()) / 16000;
    EXPECT_NEAR(out[1].start, 0.3, 0.03) << silence;
    // The phrase runs to the input's end (the window's reach), the pause
    // from there to the input's end within one hop.
    EXPECT_NEAR(out[1].end, inputEnd, 0.03) << silence;
    EXPECT_EQ(out[2].start, out[1].end);
    EXPECT_NEAR(out[2].end, inputEnd, 0.005 + 1e-9) << silence;
    EXPECT_FALSE(r.impl->finalised);
  }
}

TEST(Finalise, ResetForgetsAnUntakenFinalisation)
{
  Roradi r;
  r.setPreferences(at16k(0.5f));
  const std::vector<float> x = endingInSpeech();
  r.pushSamples(x.data(), x.size());
  r.finalise();
  EXPECT_TRUE(r.impl->finalised);
  r.reset();
  EXPECT_FALSE(r.impl->finalised);
}
