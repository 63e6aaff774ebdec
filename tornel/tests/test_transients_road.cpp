// Transient detection end to end through the library (the command line
// cannot write transient records to a file): a 440 Hz tone with clicks
// every 0.5 s gives one transient record per click, starting within 10 ms of
// the click and within 25 ms of an onset that aubio finds in the same audio.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "testing/python.h"
#include "transients_road.h"

namespace {

const char *kAubioOnsets = R"(
import aubio
x = ins[0]
hop = 512
o = aubio.onset('default', 2048, hop, 44100)
out = []
for i in range(len(x) // hop):
    if o(x[i * hop:(i + 1) * hop].copy()):
        out.append(o.get_last_s())
)";

TEST(TransientRoad, OneRecordPerClickAtItsOnset)
{
  const trntest::ClickTone t = trntest::clickTone(3.0, 0.25, 0.5);
  std::vector<trntest::TransientRecord> rec;
  ASSERT_TRUE(trntest::transientRecords(t.x, {}, rec)) << trntest::lastError();
  ASSERT_EQ(rec.size(), t.clicks.size());
  const std::vector<double> onsets = tavotest::numpy(kAubioOnsets, {t.x});
  ASSERT_FALSE(onsets.empty());
  for (std::size_t i = 0; i < rec.size(); ++i) {
    const double click = t.clicks[i] / t.rate;
    EXPECT_NEAR(rec[i].start, click, 0.010) << i;
    EXPECT_LE(rec[i].start, rec[i].end) << i;
    EXPECT_NEAR(rec[i].end, click, 0.010) << i;
    EXPECT_GT(rec[i].strength, 0) << i;
    EXPECT_GT(rec[i].amplitude, 0) << i;
    double nearest = 1e9;
    for (double o : onsets)
      nearest = std::min(nearest, std::fabs(o - rec[i].start));
    EXPECT_LT(nearest, 0.025) << i;
  }
}

TEST(TransientRoad, SteadyToneGivesNoRecord)
{
  // Faded out over its last 0.2 s: an abrupt end would be a click.
  std::vector<float> x(static_cast<std::size_t>(2 * 44100));
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = double(i) / 44100, fade = std::min(1.0, (2.0 - t) / 0.2);
    x[i] = static_cast<float>(0.2 * fade * std::sin(2 * M_PI * 440 * t));
  }
  // In a child: the warning of a frame without a transient state is given once
  // per process, and earlier tests may have given it.
  const trntest::ChildResult r = trntest::inChild([&] {
    trntest::clearCaptured();
    std::vector<trntest::TransientRecord> rec;
    if (!trntest::transientRecords(x, {}, rec))
      return "refused: " + trntest::lastError();
    // Every frame reaches the detection with a transient state.
    const bool unset =
        trntest::capturedText().find("uninitialized transient state") != std::string::npos;
    std::string text =
        std::string(unset ? "unset state, " : "") + std::to_string(rec.size()) + " records";
    if (!rec.empty())
      text += ", the first at " + std::to_string(rec[0].start);
    return text;
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.text, "0 records");
}

} // namespace

namespace {

// "-P2" opens a transient at the first frame; "-P3" compares the attack
// energies without equal-loudness weights; each finds every click. With
// preservation the start stays at the frame that opened the attack.
TEST(TransientRoad, PreservationModes)
{
  trntest::ClickTone t = trntest::clickTone(2.0, 0.25, 0.5);
  for (std::size_t i = t.x.size() - 8820; i < t.x.size(); ++i)
    t.x[i] *= float(t.x.size() - i) / 8820.0f; // no click at the end
  for (const char *mode : {"-P1", "-P2", "-P3"}) {
    std::vector<trntest::TransientRecord> rec;
    ASSERT_TRUE(trntest::transientRecords(t.x, {mode}, rec)) << trntest::lastError();
    const std::size_t first = std::string(mode) == "-P2" ? 1 : 0;
    ASSERT_EQ(rec.size(), t.clicks.size() + first) << mode;
    if (first) {
      EXPECT_LE(rec[0].start, rec[0].end) << mode;
      EXPECT_LT(rec[0].end, 0.05) << mode;
    }
    for (std::size_t i = 0; i < t.clicks.size(); ++i) {
      const double click = t.clicks[i] / t.rate;
      EXPECT_NEAR(rec[i + first].end, click, 0.010) << mode << " " << i;
      EXPECT_LE(rec[i + first].start, click) << mode << " " << i;
      EXPECT_GT(rec[i + first].start, click - 0.03) << mode << " " << i;
    }
  }
}

} // namespace
