// Segmentation preferences: layout and defaults, setters and the plain functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "roradi/Preferences.h"

namespace {

// The 53 fields as 32-bit words: a float, or an int where `isInt`.
struct Field {
  // Tells word() how to read the four bytes. The expected value is a double in both cases, since a
  // double holds every 32-bit integer exactly.
  bool isInt;
  double value;
};

// The row number is the position of the field in memory, counted in 32-bit words, so the order
// here is the layout itself. A field added to or moved in Preferences needs its row at the same
// place. Values repeated between sections, such as 44100, are separate copies and each has its
// row.
std::vector<Field> defaults()
{
  const double inf = std::numeric_limits<double>::infinity();
  return {
      // global
      {false, 44100},
      {true, 0},
      {false, 0.025},
      {false, 0.005},
      // loudness
      {false, 44100},
      {true, 0},
      {false, 0.05},
      {false, 0.005},
      {false, 0},
      {true, 0},
      {false, 0},
      {true, 40},
      {false, 0},
      {false, 22050},
      {false, 0},
      {false, 0.05},
      // VUV
      {false, 44100},
      {true, 0},
      {false, 0.05},
      {false, 0.005},
      {false, 0.05},
      {false, 0},
      {false, 22050},
      {true, 0},
      {false, 1},
      {true, 40},
      {false, 0.05},
      {false, 3},
      // VAD
      {false, 44100},
      {true, 0},
      {false, 0.025},
      {false, 0.005},
      {true, 0},
      {false, -40},
      {false, -10},
      {false, 0.5},
      {false, 0},
      {false, 0.25},
      // selection
      {false, 0.01},
      {false, 5},
      {false, inf},
      {false, inf},
      {false, 0.01},
      {false, 5},
      {false, 0},
      // integration
      {false, 1},
      {false, 0.1},
      {false, 0.1},
      {false, 0.005},
      // Viterbi
      {false, 0.1},
      {false, 0.25},
      {false, 0.1},
      {false, 0.5},
  };
}

// Reads word i at byte offset 4 * i, so i must stay below 53. The bytes are copied out with memcpy
// because reading an int through a float pointer, or the reverse, would break the aliasing rules.
double word(const Preferences &p, size_t i, bool isInt)
{
  unsigned char bytes[4];
  std::memcpy(bytes, reinterpret_cast<const unsigned char *>(&p) + 4 * i, 4);
  if (isInt) {
    std::int32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
  }
  float f;
  std::memcpy(&f, bytes, 4);
  return f;
}

} // namespace

TEST(Preferences, FiftyThreeFieldsWithTheirDefaults)
{
  const auto table = defaults();
  ASSERT_EQ(table.size(), 53u);
  // 53 words of 4 bytes are 212 bytes, which leaves no room for padding. This is asserted before
  // the loop, which would otherwise read shifted words or run past the object.
  ASSERT_EQ(sizeof(Preferences), 53 * 4u);
  const Preferences p;
  for (size_t i = 0; i < table.size(); ++i) {
    // The table holds doubles, and 0.025 as a double is not equal to 0.025f. Rounding to float
    // first gives the value the field can really hold, and infinity stays infinity.
    const double expected = table[i].isInt ? table[i].value : float(table[i].value);
    EXPECT_EQ(word(p, i, table[i].isInt), expected) << "field " << i;
  }
  // The loop can't tell apart two fields with equal defaults, so these two checks tie names to
  // positions: globalDropMax lies two words after height, and correlationTime is word 11 of its
  // section.
  EXPECT_EQ(&p.selection.globalDropMax, &p.selection.height + 2);
  EXPECT_EQ(&p.loudness.correlationTime, &p.loudness.sampleRate + 11);
}

// The seconds are divided by the current hop time and rounded to whole hops, halves away from
// zero: 0.025 / 0.01 = 2.5 gives 3, and 0.104 / 0.01 = 10.4 gives 10. The hop must be set first,
// since 0.025 s is 5 hops at the default 0.005. Each setter returns the number it stores.
TEST(Preferences, HopsFromSecondsUseTheHopInForce)
{
  struct {
    float hop, seconds, hops;
  } table[] = {
      {0.01f, 0.025f, 3}, // 2.5 away from zero
      {0.005f, 0.025f, 5},
      {0.005f, 0.0f, 0},
      {0.01f, 0.104f, 10},
  };
  for (const auto &c : table) {
    Preferences p;
    p.setHopTime(c.hop);
    EXPECT_EQ(p.setSelectionMinOffsetMax(c.seconds), c.hops) << c.hop << " " << c.seconds;
    EXPECT_EQ(p.selection.minOffsetMax, c.hops);
    EXPECT_EQ(p.setSelectionMinWidthMin(c.seconds), c.hops);
    EXPECT_EQ(p.selection.minWidthMin, c.hops);
  }
}

TEST(Preferences, SettersWriteEveryCopyOfTheirField)
{
  Preferences p;
  p.setSampleRate(16000);
  for (float r : {p.global.sampleRate, p.loudness.sampleRate, p.vuv.sampleRate, p.vad.sampleRate})
    EXPECT_EQ(r, 16000);
  // The rate does not carry the upper frequency limits along. At 16000 they still stand at 22050,
  // above half the rate, so a caller who lowers the rate has to lower them too.
  EXPECT_EQ(p.loudness.maxFreq, 22050);
  EXPECT_EQ(p.vuv.maxFreq, 22050);

  // The global window time also reaches the VAD section, while loudness and VUV keep their own
  // 0.05 s windows.
  p.setGlobalWindowTime(0.04f);
  EXPECT_EQ(p.global.windowTime, 0.04f);
  EXPECT_EQ(p.vad.windowTime, 0.04f);
  EXPECT_EQ(p.loudness.windowTime, 0.05f);
  EXPECT_EQ(p.vuv.windowTime, 0.05f);

  // The hop time has five copies, one more than the rate, because the integration section holds it
  // as well. A copy left behind would make the sections count time in different steps.
  p.setHopTime(0.01f);
  for (float h :
       {p.global.hopTime, p.loudness.hopTime, p.vuv.hopTime, p.vad.hopTime, p.integration.hopTime})
    EXPECT_EQ(h, 0.01f);

  p.setWindow(WindowTriangular);
  for (WindowType w :
       {p.global.windowType, p.loudness.windowType, p.vuv.windowType, p.vad.windowType})
    EXPECT_EQ(w, WindowTriangular);
}

// Every plain function does what the member of its name does.
TEST(Preferences, PlainFunctionsMatchTheSetters)
{
  using Member = std::function<void(Preferences &, float)>;
  using Plain = std::function<void(Preferences *, float)>;
  // Pairs one member setter with its plain function, both wrapped to take a float so that a single
  // loop can drive them.
  struct Case {
    Member member;
    Plain plain;
    float value;
  };
  // Every value differs from the default of its field, for example norm 0 against 1, because the
  // loop also requires that the call changes something. The lambdas for the window convert the
  // float to the enum and to the int that the two forms expect. A new setter needs a row here to
  // be covered.
  const Case table[] = {
      {&Preferences::setSampleRate, setSampleRate, 8000},
      {[](Preferences &p, float v) { p.setWindow(WindowType(int(v))); },
       [](Preferences *p, float v) { setWindow(p, int(v)); }, 1},
      {&Preferences::setGlobalWindowTime, setGlobalWindowTime, 0.03f},
      {&Preferences::setHopTime, setHopTime, 0.01f},
      {&Preferences::setLoudnessWindowTime, setLoudnessWindowTime, 0.07f},
      {&Preferences::setLoudnessMinFreq, setLoudnessMinFreq, 50},
      {&Preferences::setLoudnessMaxFreq, setLoudnessMaxFreq, 8000},
      {&Preferences::setVUVWindowTime, setVUVWindowTime, 0.06f},
      {&Preferences::setVUVErrorThreshold, setVUVErrorThreshold, 0.2f},
      {&Preferences::setVUVMedianFilterTime, setVUVMedianFilterTime, 0.02f},
      {&Preferences::setVUVMedianFilterSpectral, setVUVMedianFilterSpectral, 5},
      {&Preferences::setVUVMinFreq, setVUVMinFreq, 30},
      {&Preferences::setVUVMaxFreq, setVUVMaxFreq, 6000},
      {&Preferences::setVADAbsoluteThreshold, setVADAbsoluteThreshold, -50},
      {&Preferences::setVADRelativeThreshold, setVADRelativeThreshold, -20},
      {&Preferences::setVADSilenceDuration, setVADSilenceDuration, 0.3f},
      {&Preferences::setVADSpeechDurationMin, setVADSpeechDurationMin, 0.1f},
      {&Preferences::setVADSilenceDurationMin, setVADSilenceDurationMin, 0.2f},
      {&Preferences::setSelectionLowThreshold, setSelectionLowThreshold, 0.05f},
      {[](Preferences &p, float v) { p.setSelectionMinOffsetMax(v); },
       [](Preferences *p, float v) { setSelectionMinOffsetMax(p, v); }, 0.03f},
      {[](Preferences &p, float v) { p.setSelectionMinWidthMin(v); },
       [](Preferences *p, float v) { setSelectionMinWidthMin(p, v); }, 0.04f},
      {&Preferences::setSelectionHeight, setSelectionHeight, 0.2f},
      {&Preferences::setIntegrationNorm, setIntegrationNorm, 0},
      {&Preferences::setIntegrationLandmarkTime, setIntegrationLandmarkTime, 0.2f},
      {&Preferences::setIntegrationBoundaryTime, setIntegrationBoundaryTime, 0.15f},
      {&Preferences::setViterbiProbMin, setViterbiProbMin, 0.3f},
      {&Preferences::setViterbiDurationMean, setViterbiDurationMean, 0.2f},
      {&Preferences::setViterbiDurationMax, setViterbiDurationMax, 0.6f},
      {&Preferences::setViterbiDurationMin, setViterbiDurationMin, 0.05f},
  };
  const Preferences fresh;
  int i = 0;
  for (const auto &c : table) {
    Preferences a;
    // The allocated object must start with the same defaults as a local one, since the two are
    // compared whole. It belongs to the caller and goes back through freePreferences.
    Preferences *b = allocatePreferences();
    c.member(a, c.value);
    c.plain(b, c.value);
    // Comparing all bytes also catches a plain function that writes a field its member leaves
    // alone. That works because the struct has no padding, whose bytes could differ at random.
    EXPECT_EQ(std::memcmp(&a, b, sizeof(Preferences)), 0) << "case " << i;
    // Without this check two setters that both did nothing would pass as matching.
    EXPECT_NE(std::memcmp(&a, &fresh, sizeof(Preferences)), 0) << "case " << i;
    freePreferences(b);
    ++i;
  }
  // Freeing a null pointer must be accepted and do nothing.
  freePreferences(nullptr);
}
