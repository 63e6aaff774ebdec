// The module: its output stream, attribute rules, marker frames, the input
// gate and the placement of results across dropped quiet stretches.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "roradi/Roradi.h"
#include "roradi/TaVoRoradi.h"
#include "roradi_test_support.h"
#include "testing/memory.h"

namespace {

struct Marker {
  double time;
  std::vector<float> values;
};

// Records what reaches it.
class Receiver : public TaVo {
public:
  Receiver() : TaVo(nullptr) {}
  int streamAttributes(bool hasTimeTags, double r, double, unsigned int w, unsigned int,
                       const char **l, bool, double, unsigned int) override
  {
    timeTagged = hasTimeTags;
    rate = r;
    width = w;
    labels.clear();
    for (unsigned int i = 0; i < w; ++i)
      labels.push_back(l[i]);
    return 0;
  }
  int reset() override { return 0; }
  int frames(double time, double, float *values, unsigned int size, unsigned int num) override
  {
    markers.push_back({time, std::vector<float>(values, values + size * num)});
    return 0;
  }
  int finalize(double) override { return 0; }

  bool timeTagged = false;
  double rate = 0;
  unsigned int width = 0;
  std::vector<std::string> labels;
  std::vector<Marker> markers;
};

class Errors : public TaVo::Parent {
public:
  void streamAttributesChanged(TaVo *, TaVo::Attr *) override {}
  void signalError(TaVo *, std::string text) override { errors.push_back(text); }
  void signalWarning(TaVo *, std::string text) override { errors.push_back(text); }
  std::vector<std::string> errors;
};

struct Module {
  Errors parent;
  Receiver out;
  TaVoRoradi m{&parent, &out};

  int announce(double rate)
  {
    return m.streamAttributes(false, rate, 0, 1, 1, nullptr, false, 0, 0);
  }
  // The signal in blocks; the time tag of each is its first sample in ms.
  // `first`: the stream's sample index of x[0].
  void feed(const std::vector<float> &x, unsigned int block, double rate, unsigned int size = 1,
            std::size_t first = 0)
  {
    std::vector<float> frames;
    for (std::size_t at = 0; at < x.size(); at += block) {
      const unsigned int n = unsigned(std::min<std::size_t>(block, x.size() - at));
      frames.assign(std::size_t(n) * size, -7.0f);
      for (unsigned int k = 0; k < n; ++k)
        frames[std::size_t(k) * size] = x[at + k];
      ASSERT_EQ(m.frames(1000.0 * double(first + at) / rate, 1, frames.data(), size, n), 0);
    }
  }
  std::vector<float> codes() const
  {
    std::vector<float> c;
    for (const Marker &k : out.markers)
      c.push_back(k.values.back());
    return c;
  }
};

void setList(TaVo::Attr *a, const std::vector<double> &v)
{
  a->setSize(unsigned(v.size()));
  for (std::size_t i = 0; i < v.size(); ++i)
    a->set(unsigned(i), v[i], true);
}

std::vector<double> listOf(TaVo::Attr *a)
{
  std::vector<double> v;
  for (unsigned i = 0; i < a->getSize(); ++i)
    v.push_back(a->getDbl(i));
  return v;
}

} // namespace

TEST(RoradiModule, OutputStream)
{
  for (bool duration : {false, true}) {
    Module x;
    x.m.enableduration.value = duration;
    ASSERT_EQ(x.announce(16000), 0);
    EXPECT_TRUE(x.out.timeTagged);
    EXPECT_EQ(x.out.rate, 250);
    if (duration)
      EXPECT_EQ(x.out.labels, (std::vector<std::string>{"Duration", "SyllableMarkerType"}));
    else
      EXPECT_EQ(x.out.labels, (std::vector<std::string>{"SyllableMarkerType"}));
  }
}

TEST(RoradiModule, ViterbiDurations)
{
  struct Case {
    std::vector<double> set, after;
    std::vector<std::string> messages;
  } cases[] = {
      {{300, 100, 200}, {300, 100, 600}, {"viterbiduration mean > max, resetting max to 2 * mean"}},
      {{100, 300, 200},
       {600, 300, 1200},
       {"viterbiduration min > mean, resetting mean to 2 * min",
        "viterbiduration mean > max, resetting max to 2 * mean"}},
      {{1, 2, 3, 4}, {250, 100, 500}, {}},
      {{}, {250, 100, 500}, {}},
  };
  for (const Case &c : cases) {
    Module x;
    setList(x.m.getAttr("viterbidurations"), c.set);
    ASSERT_EQ(x.announce(16000), 0);
    const std::vector<double> got = listOf(x.m.getAttr("viterbidurations"));
    ASSERT_EQ(got.size(), 3u);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(got[std::size_t(i)], c.after[std::size_t(i)], 1e-3);
    EXPECT_EQ(x.parent.errors, c.messages);
  }
}

TEST(RoradiModule, IntegrationTimes)
{
  struct Case {
    std::vector<double> set;
    float landmark, boundary;
  } cases[] = {
      {{}, 0.1f, 0.1f},    {{50, 60, 70}, 0.1f, 0.1f}, {{0, -5}, 0.1f, 0.1f},
      {{50}, 0.05f, 0.1f}, {{50, 70}, 0.05f, 0.07f},   {{-1, 70}, 0.1f, 0.07f},
  };
  for (const Case &c : cases) {
    Module x;
    setList(x.m.getAttr("integrationtimes"), c.set);
    ASSERT_EQ(x.announce(16000), 0);
    EXPECT_FLOAT_EQ(x.m.getPreferences().integration.landmarkTime, c.landmark);
    EXPECT_FLOAT_EQ(x.m.getPreferences().integration.boundaryTime, c.boundary);
  }
}

TEST(RoradiModule, BandsByRate)
{
  // At 1000 Hz the voiced/unvoiced analysis cannot start: not ready, and
  // nothing said.
  Module x;
  EXPECT_EQ(x.announce(1000), -1);
  EXPECT_FALSE(x.m.isReady());
  EXPECT_TRUE(x.parent.errors.empty());
  EXPECT_EQ(x.m.getPreferences().loudness.bandCount, 5);
  EXPECT_EQ(x.m.getPreferences().vuv.bandCount, 5);
  EXPECT_FLOAT_EQ(x.m.getPreferences().vuv.maxFreq, 500);
  ASSERT_EQ(x.announce(16000), 0);
  EXPECT_EQ(x.m.getPreferences().loudness.bandCount, 40);
  EXPECT_EQ(x.m.getPreferences().vuv.bandCount, 40);
  EXPECT_FLOAT_EQ(x.m.getPreferences().loudness.maxFreq, 8000);
}

TEST(RoradiModule, CallsBeforeAStreamAndWithoutReceivers)
{
  TaVoRoradi m(nullptr);
  float v[4] = {0, 0, 0, 0};
  EXPECT_EQ(m.frames(0, 1, v, 1, 4), -1);
  EXPECT_EQ(m.finalize(0), -1);
  EXPECT_EQ(m.streamAttributes(false, 16000, 0, 1, 1, nullptr, false, 0, 0), 0);
  EXPECT_EQ(m.frames(0, 1, v, 1, 4), 0);
  EXPECT_EQ(m.reset(), -1);
}

// A set-up that fails reports one error, announces nothing and takes no
// block until a set-up succeeds: a rate out of range is refused before the
// library is tried, a library error is reported with its prefix.
TEST(RoradiModule, SetUpErrorText)
{
  const std::string range = " Hz out of range, the segmentation takes rates above 1000 Hz up to "
                            "1e+06 Hz";
  struct Case {
    double rate;
    float silenceMs;
    std::string text; // the error's beginning
  } cases[] = {
      {1e12, 500, "tavo.roradi setup error: framerate 1e+12" + range},
      {1000001, 500, "tavo.roradi setup error: framerate 1000001" + range},
      {HUGE_VAL, 500, "tavo.roradi setup error: framerate inf" + range},
      {std::nan(""), 500, "tavo.roradi setup error: framerate nan" + range},
      {16000, 1e30f, "tavo.roradi setup error: roradi library: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Module x;
    x.m.silenceduration.value = c.silenceMs;
    EXPECT_EQ(x.announce(c.rate), -1);
    ASSERT_EQ(x.parent.errors.size(), 1u);
    EXPECT_EQ(x.parent.errors[0].rfind(c.text, 0), 0u) << x.parent.errors[0];
    EXPECT_FALSE(x.m.isReady());
    EXPECT_EQ(x.out.rate, 0) << "announced";
    float v[1] = {0};
    EXPECT_EQ(x.m.frames(0, 1, v, 1, 1), -1);
    EXPECT_EQ(x.m.finalize(0), -1);
    x.m.silenceduration.value = 500;
    EXPECT_EQ(x.announce(1e6), 0);
    EXPECT_EQ(x.out.rate, 250);
    EXPECT_EQ(x.m.frames(0, 1, v, 1, 1), 0);
  }
}

// Two phrases of bursts: every block size gives the same markers; a pause
// sends 0, 10, 20; sub-syllables lie inside their syllables.
TEST(RoradiModule, MarkersInBlocksOfAnySize)
{
  std::vector<float> x = roraditest::bursts(3, 1.0);
  const std::vector<float> second = roraditest::bursts(2, 1.0, 0.0);
  x.insert(x.end(), second.begin(), second.end());
  std::vector<std::vector<Marker>> runs;
  for (unsigned block : {1u, 64u, 512u}) {
    Module m;
    m.m.enablesubsyllable.value = true;
    m.m.enableduration.value = true;
    ASSERT_EQ(m.announce(16000), 0);
    m.feed(x, block, 16000);
    ASSERT_EQ(m.m.finalize(1000.0 * double(x.size()) / 16000), 0);
    runs.push_back(m.out.markers);
  }
  const std::vector<Marker> &a = runs[0];
  ASSERT_GE(a.size(), 9u);
  // The first pause: 0, 10, 20 at time 0.
  EXPECT_EQ(a[0].values[1], 0);
  EXPECT_EQ(a[1].values[1], 10);
  EXPECT_EQ(a[2].values[1], 20);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(a[std::size_t(i)].time, 0, 1e-6);
  EXPECT_NEAR(a[0].values[0], 300, 30);
  // Phrases, pauses and syllables agree across block sizes (the hops of the
  // second phrase may fall a block apart); sub-syllables follow every
  // syllable.
  auto upper = [](const std::vector<Marker> &run) {
    std::vector<Marker> out;
    for (const Marker &k : run)
      if (k.values[1] < 20)
        out.push_back(k);
    return out;
  };
  const std::vector<Marker> ua = upper(a);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::vector<Marker> u = upper(runs[r]);
    ASSERT_EQ(u.size(), ua.size()) << r;
    for (std::size_t i = 0; i < ua.size(); ++i) {
      EXPECT_EQ(u[i].values[1], ua[i].values[1]) << r << " " << i;
      EXPECT_NEAR(u[i].time, ua[i].time, 16) << r << " " << i;
      EXPECT_NEAR(u[i].values[0], ua[i].values[0], 16) << r << " " << i;
    }
    for (std::size_t i = 0; i < runs[r].size(); ++i) {
      const float c = runs[r][i].values[1];
      if (c != 10 && c != 11)
        continue;
      ASSERT_LT(i + 1, runs[r].size());
      EXPECT_GE(runs[r][i + 1].values[1], 20) << r << " " << i;
      // inside the syllable
      EXPECT_GE(runs[r][i + 1].time, runs[r][i].time - 1e-3);
    }
  }
  // Phrases: two, the pause between them about 1 s (its quiet blocks were
  // kept out of the library, and the time they took is added back).
  std::vector<const Marker *> phrases, pauses;
  for (const Marker &k : a) {
    if (k.values[1] == 1)
      phrases.push_back(&k);
    if (k.values[1] == 0)
      pauses.push_back(&k);
  }
  ASSERT_EQ(phrases.size(), 2u);
  ASSERT_EQ(pauses.size(), 3u);
  EXPECT_NEAR(phrases[0]->time, 300, 30);
  EXPECT_NEAR(phrases[0]->time + phrases[0]->values[0], 300 + 3 * 260 - 60, 30);
  EXPECT_NEAR(pauses[1]->time, phrases[0]->time + phrases[0]->values[0], 1);
  EXPECT_NEAR(pauses[1]->time + pauses[1]->values[0], phrases[1]->time, 1);
  EXPECT_NEAR(phrases[1]->time, 300 + 3 * 260 + 1000, 30);
  // The last pause reaches the end of the input.
  EXPECT_NEAR(pauses[2]->time + pauses[2]->values[0], 1000.0 * double(x.size()) / 16000, 10);
}

TEST(RoradiModule, EnablesOffSendNothingButTakeTheResults)
{
  Module x;
  x.m.enablephrase.value = false;
  x.m.enablesyllable.value = false;
  x.m.enablesubsyllable.value = false;
  ASSERT_EQ(x.announce(16000), 0);
  x.feed(roraditest::bursts(2, 1.0), 256, 16000);
  EXPECT_TRUE(x.out.markers.empty());
  EXPECT_EQ(x.m.getSegmenter()->availableResults(), 0u);
}

// A phrase before a long silence closes in small blocks, also with a
// silence duration above the old gate's 0.5 s.
TEST(RoradiModule, PhraseClosesInSmallBlocksBeforeSilence)
{
  for (double silence : {500.0, 1000.0}) {
    Module x;
    x.m.silenceduration.value = float(silence);
    ASSERT_EQ(x.announce(16000), 0);
    x.feed(roraditest::bursts(2, 2.0), 64, 16000);
    const std::vector<float> c = x.codes();
    ASSERT_GE(c.size(), 3u) << silence;
    EXPECT_EQ(c[0], 0);
    bool phrase = false;
    for (float v : c)
      phrase = phrase || v == 1;
    EXPECT_TRUE(phrase) << silence;
  }
}

// A stereo stream is segmented from its first column.
TEST(RoradiModule, StereoUsesTheFirstColumn)
{
  const std::vector<float> x = roraditest::bursts(2, 1.0);
  Module mono, stereo;
  ASSERT_EQ(mono.announce(16000), 0);
  ASSERT_EQ(stereo.announce(16000), 0);
  mono.feed(x, 128, 16000);
  stereo.feed(x, 128, 16000, 2);
  ASSERT_FALSE(mono.out.markers.empty());
  ASSERT_EQ(stereo.out.markers.size(), mono.out.markers.size());
  for (std::size_t i = 0; i < mono.out.markers.size(); ++i) {
    EXPECT_EQ(stereo.out.markers[i].time, mono.out.markers[i].time);
    EXPECT_EQ(stereo.out.markers[i].values, mono.out.markers[i].values);
  }
}

// A phrase the segmentation cannot handle (a syllable duration table too
// long for it) is reported, what was queued still leaves and the library starts
// afresh: the next pause comes, on the stream's clock.
TEST(RoradiModule, LibraryErrorIsReportedAndTheLibraryStartsAfresh)
{
  std::vector<float> x = roraditest::bursts(1, 1.0);
  const std::vector<float> more = roraditest::bursts(1, 1.0, 0.0);
  x.insert(x.end(), more.begin(), more.end());
  Module m;
  m.m.viterbidurations.assign({250, 100, 1e8f});
  m.m.enableduration.value = true;
  ASSERT_EQ(m.announce(16000), 0);
  m.feed(x, 256, 16000);
  ASSERT_EQ(m.parent.errors.size(), 2u); // both phrases
  for (const std::string &e : m.parent.errors)
    EXPECT_EQ(e.rfind("tavo.roradi frames error: roradi library: ", 0), 0u) << e;
  EXPECT_TRUE(m.m.isReady());
  // The first pause, then the one the new library found before the second burst.
  std::vector<const Marker *> pauses;
  for (const Marker &k : m.out.markers)
    if (k.values.back() == 0)
      pauses.push_back(&k);
  ASSERT_EQ(pauses.size(), 2u);
  EXPECT_NEAR(pauses[0]->time, 0, 1e-6);
  EXPECT_NEAR(pauses[1]->time + pauses[1]->values[0], 300 + 260 + 1000, 40);
  EXPECT_GT(pauses[1]->time, 300 + 200);
}

namespace {

// A tone of the stream: digital silence before it, then 1 s of harmonic tone
// with a linear attack (0: full amplitude on its first sample).
struct Tone {
  double gap, attack; // s
};

// 16 kHz: each tone after its silence, the tones starting at a peak, then 1 s
// of silence.
std::vector<float> tonesAfterGaps(const std::vector<Tone> &tones)
{
  const double rate = 16000;
  std::vector<float> x;
  for (const Tone &t : tones) {
    x.resize(x.size() + std::size_t(t.gap * rate), 0.0f);
    for (int i = 0; i < int(rate); ++i) {
      const double u = i / rate;
      double s = 0;
      for (int k = 1; k <= 5; ++k)
        s += std::cos(2 * M_PI * 180 * k * u) / k;
      const double env = t.attack > 0 ? std::min(1.0, u / t.attack) : 1.0;
      x.push_back(float(0.2 * env * s));
    }
  }
  x.resize(x.size() + std::size_t(rate), 0.0f);
  return x;
}

} // namespace

// Each phrase after a gated silence starts where its tone starts, whatever
// its attack, and the pause before it spans the silence.
struct GatedCase {
  std::vector<Tone> tones;
  double silence; // ms
  unsigned block;
};

class RoradiGatedSilence : public ::testing::TestWithParam<GatedCase> {};

TEST_P(RoradiGatedSilence, PhraseStartsAtItsOnset)
{
  const GatedCase &c = GetParam();
  Module m;
  m.m.enableduration.value = true;
  m.m.enablesyllable.value = false;
  m.m.silenceduration.value = float(c.silence);
  ASSERT_EQ(m.announce(16000), 0);
  const std::vector<float> x = tonesAfterGaps(c.tones);
  m.feed(x, c.block, 16000);
  ASSERT_EQ(m.m.finalize(1000.0 * double(x.size()) / 16000), 0);
  std::vector<const Marker *> phrases, pauses;
  for (const Marker &k : m.out.markers)
    (k.values[1] == 1 ? phrases : pauses).push_back(&k);
  ASSERT_EQ(phrases.size(), c.tones.size());
  ASSERT_EQ(pauses.size(), c.tones.size() + 1);
  // The onset samples, in ms.
  double onset = 0;
  for (std::size_t i = 0; i < c.tones.size(); ++i) {
    SCOPED_TRACE(i);
    onset += 1000 * c.tones[i].gap;
    EXPECT_NEAR(phrases[i]->time, onset, 25);
    EXPECT_NEAR(phrases[i]->time + phrases[i]->values[0], onset + 1000, 30);
    EXPECT_NEAR(pauses[i]->time + pauses[i]->values[0], phrases[i]->time, 1);
    if (i > 0) {
      EXPECT_NEAR(pauses[i]->time, phrases[i - 1]->time + phrases[i - 1]->values[0], 1);
    }
    onset += 1000;
  }
  EXPECT_NEAR(pauses.back()->time, phrases.back()->time + phrases.back()->values[0], 1);
  EXPECT_NEAR(pauses.back()->time + pauses.back()->values[0], 1000.0 * double(x.size()) / 16000,
              10);
}

// After 0.5 s of silence and a tone, gaps of 0.3, 0.6 and 2 s after a 200 ms
// silence duration, attacks of 0, 2 and 20 ms; a few with the default 500 ms,
// one sample at a time as maxhost streams; several gated silences in one
// stream, of different lengths and attacks.
INSTANTIATE_TEST_SUITE_P(
    Rows, RoradiGatedSilence,
    ::testing::Values(
        GatedCase{{{0.5, 0}, {0.3, 0}}, 200, 64}, GatedCase{{{0.5, 0}, {0.3, 0.002}}, 200, 64},
        GatedCase{{{0.5, 0}, {0.3, 0.02}}, 200, 64}, GatedCase{{{0.5, 0}, {0.6, 0}}, 200, 64},
        GatedCase{{{0.5, 0}, {0.6, 0.002}}, 200, 64}, GatedCase{{{0.5, 0}, {0.6, 0.02}}, 200, 64},
        GatedCase{{{0.5, 0}, {2, 0}}, 200, 64}, GatedCase{{{0.5, 0}, {2, 0.002}}, 200, 64},
        GatedCase{{{0.5, 0}, {2, 0.02}}, 200, 64}, GatedCase{{{0.5, 0}, {0.6, 0.002}}, 500, 64},
        GatedCase{{{0.5, 0}, {2, 0.02}}, 500, 64}, GatedCase{{{0.5, 0}, {1.5, 0}}, 500, 1},
        GatedCase{{{0.5, 0}, {0.3, 0.02}, {2, 0}, {0.6, 0.002}}, 200, 64},
        GatedCase{{{0.8, 0.002}, {1.2, 0}, {0.8, 0.02}, {3, 0}}, 500, 64},
        GatedCase{{{0.5, 0}, {0.6, 0}, {1.1, 0.002}}, 200, 1}),
    [](const ::testing::TestParamInfo<GatedCase> &i) {
      const GatedCase &c = i.param;
      std::string name;
      for (const Tone &t : c.tones)
        name += "gap" + std::to_string(int(t.gap * 1000)) + "ms_attack" +
                std::to_string(int(t.attack * 1000)) + "ms_";
      return name + "silence" + std::to_string(int(c.silence)) + "ms_block" +
             std::to_string(c.block);
    });

// A quiet room that flickers above the gate: each flicker (one block louder
// than "absthresh", far below speech) starts a new dropped stretch. The
// stretches of one pause are kept as one, and the phrase after them still
// starts at its onset, its pause spanning from the phrase before.
TEST(RoradiModule, FlickeringQuietStretchesOfAPauseKeepOneEntry)
{
  const double rate = 16000;
  auto tone = [&](std::vector<float> &x) {
    for (int i = 0; i < int(rate); ++i) {
      double s = 0;
      for (int k = 1; k <= 5; ++k)
        s += std::cos(2 * M_PI * 180 * k * i / rate) / k;
      x.push_back(float(0.2 * s));
    }
  };
  Module m;
  m.m.enableduration.value = true;
  m.m.enablesyllable.value = false;
  ASSERT_EQ(m.announce(rate), 0);
  std::vector<float> x(std::size_t(0.5 * rate), 0.0f);
  tone(x);
  // Each flicker would keep an entry; the sanitizers take a fifth of them.
  const int flickers = tavotest::kSanitizedHeap ? 20 : 100;
  for (int f = 0; f < flickers; ++f) {
    x.resize(x.size() + std::size_t(0.6 * rate), 0.0f); // gated after 0.53 s
    x.push_back(0.01f); // a 64-sample block at about -40 dB of the gate's measure
    x.resize(x.size() + 63, 0.0f);
  }
  m.feed(x, 64, rate);
  EXPECT_LE(m.m.getDroppedStretches(), 2u);
  const double onset = double(x.size()) / rate + 0.6;
  std::vector<float> y(std::size_t(0.6 * rate), 0.0f);
  tone(y);
  y.resize(y.size() + std::size_t(rate), 0.0f);
  m.feed(y, 64, rate, 1, x.size());
  const double end = double(x.size() + y.size()) / rate;
  ASSERT_EQ(m.m.finalize(1000 * end), 0);
  std::vector<const Marker *> phrases, pauses;
  for (const Marker &k : m.out.markers)
    (k.values[1] == 1 ? phrases : pauses).push_back(&k);
  ASSERT_EQ(phrases.size(), 2u);
  ASSERT_EQ(pauses.size(), 3u);
  EXPECT_NEAR(phrases[0]->time, 500, 25);
  EXPECT_NEAR(phrases[1]->time, 1000 * onset, 25);
  EXPECT_NEAR(phrases[1]->time + phrases[1]->values[0], 1000 * (onset + 1), 30);
  EXPECT_NEAR(pauses[1]->time, phrases[0]->time + phrases[0]->values[0], 1);
  EXPECT_NEAR(pauses[1]->time + pauses[1]->values[0], phrases[1]->time, 1);
  EXPECT_NEAR(pauses[2]->time, phrases[1]->time + phrases[1]->values[0], 1);
  EXPECT_NEAR(pauses[2]->time + pauses[2]->values[0], 1000 * end, 10);
}
