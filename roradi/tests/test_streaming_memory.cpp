// Long streams into the segmentation library at 16 kHz, faster than real
// time: a quiet room (faint noise below the absolute threshold) and
// speech-like bursts between faint pauses. The live heap stays at what ten
// seconds of the same input take, and the phrases of every ten seconds are
// those of the same ten seconds in a short input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "roradi/Roradi.h"
#include "testing/memory.h"

namespace {

constexpr double kRate = 16000;
// A whole number of hops (80 samples), so that every period meets the
// analyses in the same phase.
constexpr std::size_t kPeriod = 160000; // 10 s
constexpr std::size_t kBlock = 1600;    // 0.1 s

// Faint noise: whole steps of 16 bits up to 30 either way (about -61 dBFS).
std::vector<float> faintNoise(std::size_t n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> step(-30, 30);
  std::vector<float> x(n);
  for (float &v : x)
    v = float(step(rng)) / 32768.0f;
  return x;
}

// One period of faint noise with three groups of four harmonic 200 ms
// syllables (60 ms apart) at 1, 4 and 7 s.
std::vector<float> burstPeriod()
{
  std::vector<float> x = faintNoise(kPeriod, 5);
  for (double at : {1.0, 4.0, 7.0})
    for (int s = 0; s < 4; ++s) {
      const std::size_t first = std::size_t((at + s * 0.26) * kRate);
      for (std::size_t i = 0; i < std::size_t(0.2 * kRate); ++i) {
        const double t = double(i) / kRate;
        double v = 0;
        for (int k = 1; k <= 5; ++k)
          v += std::sin(2 * M_PI * 150 * k * t) / k;
        x[first + i] += float(0.3 * std::sin(M_PI * t / 0.2) * v);
      }
    }
  return x;
}

struct Streamed {
  std::size_t peakFirst = 0; // live heap over the first 10 s
  std::size_t peakAll = 0;
  std::vector<_PhraseData> results;
};

// Streams `seconds` of input in blocks, taking the results after each block
// as the module does; sample i of the input is next(i).
template <class Next> Streamed stream(double seconds, Next &&next)
{
  Streamed run;
  Roradi r;
  Preferences p;
  p.setSampleRate(float(kRate));
  p.setLoudnessMaxFreq(float(kRate / 2));
  p.setVUVMaxFreq(float(kRate / 2));
  r.setPreferences(p);
  const std::size_t total = std::size_t(seconds * kRate), first = std::size_t(10 * kRate);
  std::vector<float> block(kBlock);
  for (std::size_t at = 0; at < total; at += kBlock) {
    const std::size_t n = std::min(kBlock, total - at);
    for (std::size_t i = 0; i < n; ++i)
      block[i] = next(at + i);
    r.pushSamples(block.data(), n);
    const std::size_t waiting = r.availableResults();
    if (waiting > 0) {
      const std::size_t had = run.results.size();
      run.results.resize(had + waiting);
      r.getResults(waiting, run.results.data() + had);
    }
    const std::size_t live = tavotest::liveHeapBytes();
    run.peakAll = std::max(run.peakAll, live);
    if (at + n <= first)
      run.peakFirst = std::max(run.peakFirst, live);
  }
  return run;
}

// The phrases of one period, their times from its start.
std::vector<_PhraseData> phrasesOfPeriod(const std::vector<_PhraseData> &all, int period)
{
  const double from = double(period) * double(kPeriod) / kRate, to = from + kPeriod / kRate;
  std::vector<_PhraseData> out;
  for (const _PhraseData &p : all)
    if (p.type == phrase_start && p.start >= from && p.start < to)
      out.push_back(p);
  for (_PhraseData &p : out) {
    p.start -= from;
    p.end -= from;
    for (_SyllableData &s : p.syllables) {
      s.start -= from;
      s.end -= from;
      for (_SubSyllableData &u : s.subsyllables) {
        u.start -= from;
        u.end -= from;
      }
    }
  }
  return out;
}

// Same phrases, syllables and sub-syllables: types exactly, times within a
// tenth of a hop (single-precision times at ten minutes step by 61 us).
void expectSamePhrases(const std::vector<_PhraseData> &a, const std::vector<_PhraseData> &b,
                       const std::string &where)
{
  constexpr double tol = 5e-4;
  ASSERT_EQ(a.size(), b.size()) << where;
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_NEAR(a[i].start, b[i].start, tol) << where << " phrase " << i;
    EXPECT_NEAR(a[i].end, b[i].end, tol) << where << " phrase " << i;
    ASSERT_EQ(a[i].syllables.size(), b[i].syllables.size()) << where << " phrase " << i;
    for (std::size_t j = 0; j < a[i].syllables.size(); ++j) {
      const _SyllableData &s = a[i].syllables[j], &t = b[i].syllables[j];
      EXPECT_EQ(s.type, t.type) << where << " syllable " << j;
      EXPECT_NEAR(s.start, t.start, tol) << where << " syllable " << j;
      EXPECT_NEAR(s.end, t.end, tol) << where << " syllable " << j;
      ASSERT_EQ(s.subsyllables.size(), t.subsyllables.size()) << where << " syllable " << j;
      for (std::size_t k = 0; k < s.subsyllables.size(); ++k) {
        EXPECT_EQ(s.subsyllables[k].type, t.subsyllables[k].type) << where << " sub " << k;
        EXPECT_NEAR(s.subsyllables[k].start, t.subsyllables[k].start, tol) << where;
        EXPECT_NEAR(s.subsyllables[k].end, t.subsyllables[k].end, tol) << where;
      }
    }
  }
}

TEST(StreamingMemory, TenMinutesTakeWhatTenSecondsTake)
{
  // The sanitizers run the analysis ten times slower: thirty seconds there,
  // still three times the first ten (a spectrum kept per hop would add 16 MB).
  const double seconds = tavotest::kSanitizedHeap ? 30 : 600;
  const std::vector<float> noise = faintNoise(kPeriod, 7), period = burstPeriod();
  struct Case {
    const char *name;
    const std::vector<float> &input;
    std::size_t phrasesPerPeriod;
  };
  const Case cases[] = {{"faint noise", noise, 0}, {"bursts between faint pauses", period, 3}};
  // The first period follows the quiet start, every later one a phrase
  // (whose levels set the relative threshold): two periods show both.
  const Streamed shortRun =
      stream(2 * double(kPeriod) / kRate, [&](std::size_t i) { return period[i % kPeriod]; });
  const std::vector<_PhraseData> first = phrasesOfPeriod(shortRun.results, 0),
                                 later = phrasesOfPeriod(shortRun.results, 1);
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(later.size(), 3u);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The faint noise goes on without repeating itself.
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> step(-30, 30);
    const bool fresh = c.phrasesPerPeriod == 0;
    const Streamed run = stream(seconds, [&](std::size_t i) {
      return fresh ? float(step(rng)) / 32768.0f : c.input[i % kPeriod];
    });
    // Within a megabyte of the first ten seconds' peak (a growth of one
    // spectrum per hop would add 1.2 MB per second).
    EXPECT_LE(run.peakAll, run.peakFirst + (std::size_t(1) << 20))
        << "peak after 10 s " << run.peakFirst << " B, after " << seconds << " s " << run.peakAll
        << " B";
    ::testing::Test::RecordProperty(std::string(c.name) + ": peak bytes, 10 s",
                                    std::to_string(run.peakFirst));
    ::testing::Test::RecordProperty(std::string(c.name) + ": peak bytes, all",
                                    std::to_string(run.peakAll));
    const int periods = int(seconds * kRate / double(kPeriod));
    std::size_t phrases = 0;
    for (const _PhraseData &p : run.results)
      phrases += p.type == phrase_start;
    EXPECT_EQ(phrases, c.phrasesPerPeriod * std::size_t(periods));
    if (fresh)
      continue;
    for (int k = 0; k < periods; ++k)
      expectSamePhrases(phrasesOfPeriod(run.results, k), k == 0 ? first : later,
                        "period " + std::to_string(k));
  }
}

} // namespace
