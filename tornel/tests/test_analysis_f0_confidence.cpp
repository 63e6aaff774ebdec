#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "f0_rig.h"
#include "testing/python.h"
#include "testing/thrown.h"

namespace {

using trntest::F0Rig;

// numpy: steps 3 and 4 of the rating on a segment x with normalising window
// w, amplitude spectrum a; p = [F, SR, N].
const char *kRateRef = R"(
x, w, a, p = [v.astype(np.float64) for v in ins]
F, SR, N = p
d = len(x)
Ew, Ex = np.sum(w * w), np.sum(x * x)
def r(k):
    if k < 0 or k >= d:
        return -1.0
    sw = np.dot(w[:d - k], w[k:])
    return -1.0 if sw == 0 else np.dot(x[:d - k], x[k:]) / sw * Ew / Ex
c = int(np.rint(SR / F))
U = min(int(np.rint(SR / (0.97 * F))), d - 1)
k, v, ul = c, r(c), -2
while k < U and r(k + 1) > v:
    ul, k = v, k + 1
    v = r(k)
us, uv, ur = k != c, v, (-2 if k >= U else r(k + 1))
B = max(int(np.rint(SR / (1.03 * F))), 1)
dn = B < c
ds, dv, dr, dl = False, r(c), -2, -2
if dn:
    k, v = c, r(c)
    while k > B and r(k - 1) > v:
        dr, k = v, k - 1
        v = r(k)
    ds, dv, dl = k != c, v, (-2 if k <= B else r(k - 1))
pk = lambda a_, b, c_: b + (a_ - c_) ** 2 / (8 * (2 * b - a_ - c_))
if us:
    res = pk(ul, uv, ur) if ur != -2 else uv
    if ds:
        rd = pk(dl, dv, dr) if dl != -2 else dv
        res = max(res, rd)
elif ds:
    res = pk(dl, dv, dr) if dl != -2 else dv
elif dn and dl != -2 and ur != -2 and dl != ur:
    res = pk(dl, r(c), ur)
else:
    res = r(c)
A = int(np.rint(F / (SR / N)))
half = A // 2
n = len(a)
start = min(A - 1, half)
for j in range(min(A - 1, n - 2), half, -1):
    if a[j] < a[j + 1]:
        start = j
        break
V = min(half, start)
for j in range(min(start, n - 1), half, -1):
    if j >= 1 and a[j] < a[j - 1]:
        V = j
        break
lo, hi = np.sum(a[:V + 1] ** 2), np.sum(a[V + 1:] ** 2)
out = [min(1.0, res * hi / (lo + hi)) if res > 0 else 0.0]
)";

TEST(F0Confidence, PeriodicFrameAgainstNumpyReplay)
{
  const double sr = 16000, f0 = 200;
  const std::vector<float> x = trntest::harmonicTone(f0, sr, 16000);
  F0Rig rig("C", sr, 1024, 2048, 256);
  ASSERT_NE(rig.f0().mRater, nullptr);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(rig.analyse(x), ISACTIV);
    const auto rec = rig.record();
    ASSERT_EQ(rec.size(), 4u);
    EXPECT_NEAR(rec[0], f0, 2.0);
    EXPECT_GT(rec[3], 0.95f);
    EXPECT_LE(rec[3], 1.0f);
  }
  // The replay of the last frame: its stored samples re-windowed by the
  // band window (4 periods: 330 samples, band 9).
  ConfidenceRater &r = *rig.f0().mRater;
  ASSERT_EQ(r.mWindows.size(), 16u);
  ASSERT_NE(r.mWindows[9], nullptr);
  const SWindow &wNew = *r.mWindows[9];
  const SWindow &wOld = rig.g.mWindows[0].front();
  const DataFrame &raw = *rig.raw->mOut;
  const int h = 1024, M = wNew.size(), off = (h - M) / 2;
  std::vector<float> seg(static_cast<std::size_t>(M)), w(static_cast<std::size_t>(M));
  for (int i = 0; i < M; ++i) {
    seg[std::size_t(i)] = raw.mBD[off + i] * wNew.mWin[i] / std::max(wOld.mWin[off + i], 0.001f);
    w[std::size_t(i)] = wNew.mWin[i];
  }
  std::vector<float> amp;
  for (int i = 0; i < raw.mAmp.size(); ++i)
    amp.push_back(raw.mAmp[i]);
  const auto rec = rig.record();
  const std::vector<double> ref =
      tavotest::numpy(kRateRef, {seg, w, amp, {rec[0], float(sr), 2048.0f}});
  ASSERT_EQ(ref.size(), 1u);
  EXPECT_NEAR(rec[3], ref[0], 1e-5);
}

TEST(F0Confidence, EdgeCases)
{
  const double sr = 16000;
  // Silence: 0, 0, 0, 0.
  {
    F0Rig rig("C", sr, 1024, 2048, 256);
    const std::vector<float> zeros(16000, 0.0f);
    EXPECT_EQ(rig.analyse(zeros), ISACTIV);
    EXPECT_EQ(rig.record(), (std::vector<float>{0, 0, 0, 0}));
  }
  // Noise rates low; the filter sets its f0 to 0 and keeps the rest.
  {
    std::vector<float> noise(16000);
    unsigned s = 1;
    for (float &v : noise) {
      s = s * 1103515245u + 12345u;
      v = float((s >> 8) & 0xFFFF) / 65536.0f - 0.5f;
    }
    F0Rig plain("C", sr, 1024, 2048, 256);
    F0Rig filtered("C,Cfil0.9", sr, 1024, 2048, 256);
    plain.analyse(noise);
    filtered.analyse(noise);
    const auto a = plain.record(), b = filtered.record();
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), 4u);
    EXPECT_LT(a[3], 0.9f);
    EXPECT_EQ(b[0], 0.0f);
    EXPECT_EQ(b[1], a[1]);
    EXPECT_EQ(b[3], a[3]);
  }
  // Settings refused at init.
  EXPECT_NE(tavotest::thrownText([] { F0Rig rig("Cwf0"); }), "");
  EXPECT_NE(tavotest::thrownText([] { F0Rig rig("Cnp0"); }), "");
  EXPECT_NE(tavotest::thrownText([] { F0Rig rig("Cws1"); }), "");
  // A step that gives more than 4096 bands over 50 .. 1000 Hz.
  EXPECT_NE(tavotest::thrownText([] { F0Rig rig("Cws1.0005"); }), "");
  EXPECT_EQ(tavotest::thrownText([] { F0Rig rig("Cws1.001"); }), "");
  // Post-smoothing over three frames: the first output is the first frame.
  const std::vector<float> x = trntest::harmonicTone(200, sr, 16000);
  F0Rig rig("C,Csm3", sr, 1024, 2048, 256);
  EXPECT_EQ(rig.f0().mConfSmoothLen, 3);
  EXPECT_EQ(rig.analyse(x), ISSKIP);
  EXPECT_EQ(rig.analyse(x), ISACTIV);
  EXPECT_DOUBLE_EQ(rig.out().fhead.mInTime, 0.0);
  EXPECT_NEAR(rig.record()[0], 200, 2.0);
}

// Stored frames for the rater's demodulation: frame i at time 3i / 256 s
// (192 samples at 16384 Hz; the window of 1024 spans 5.33 hops), f0 from
// the list, samples the analysis window itself (a windowed constant).
struct DemodRig {
  static constexpr double kRate = 16384;
  F0Rig rig{"Cdem", kRate, 1024, 2048, 256};
  ConfidenceRater &r = *rig.f0().mRater;

  ConfidenceRater::FrameData &load(const std::vector<float> &f0s, std::size_t centre)
  {
    r.reset();
    const SWindow &w = rig.g.mWindows[0].front();
    ConfidenceRater::FrameData *picked = nullptr;
    for (std::size_t i = 0; i < f0s.size(); ++i) {
      ConfidenceRater::FrameData *d = r.mFrames.take_recycled();
      if (!d)
        d = new ConfidenceRater::FrameData(2048);
      d->mHalfDur = 1024 / kRate / 2;
      d->mF0 = f0s[i];
      d->mConf = -1;
      DataFrame &f = d->mFrame;
      f.mZero = false;
      f.fhead.mInTime = 3.0 * double(i) / 256;
      f.fhead.mSampleRate = kRate;
      f.fhead.mWinSize = 1024;
      for (int k = 0; k < 1024; ++k)
        f.mBD[k] = w.mWin[k];
      r.mFrames.push_back(d);
      if (i == centre)
        picked = d;
    }
    r.mF0It = r.mFrames.end();
    r.mRateIt = r.mFrames.begin();
    return *picked;
  }
};

TEST(F0Confidence, DemodulationTrack)
{
  DemodRig d;
  ASSERT_TRUE(d.r.mDemodulate);
  ASSERT_NE(d.r.mResampler, nullptr);
  ASSERT_NE(d.r.mResCon, nullptr);
  struct Row {
    const char *what;
    std::vector<float> f0s;
    // With demodulation: the f0 at t0, of frames 2 to 6, at t1.
    std::vector<double> track;
  };
  // The window of frame 4 spans [4, 20] / 256 s: frames 2 to 6, t0 a third
  // of the way from frame 1 to 2, t1 two thirds from frame 6 to 7. The
  // threshold at 240 Hz is 2.5 * 240 / (10 * 4) = 15 Hz.
  const Row rows[] = {
      {"flat", {200, 200, 200, 200, 200, 200, 200, 200, 200}, {}},
      {"slow glide (8 Hz)", {234, 235.5, 237, 238.5, 240, 241.5, 243, 244.5, 246}, {}},
      {"glide",
       {200, 210, 220, 230, 240, 250, 260, 270, 280},
       {210 + 10.0 / 3, 220, 230, 240, 250, 260, 260 + 20.0 / 3}},
      {"octave jump", {200, 200, 200, 200, 200, 420, 420, 420, 420}, {}},
      {"f0 0 inside", {200, 210, 220, 0, 240, 250, 260, 270, 280}, {}},
      {"no f0 at the start", {0, 0, 0, 230, 240, 250, 260, 270, 280}, {}},
      {"f0 0 before the start: the later f0",
       {0, 0, 220, 230, 240, 250, 260, 270, 280},
       {220, 220, 230, 240, 250, 260, 260 + 20.0 / 3}},
      {"no f0 after the end: the last f0",
       {200, 210, 220, 230, 240, 250, 260, 0, 0},
       {210 + 10.0 / 3, 220, 230, 240, 250, 260, 260}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    ConfidenceRater::FrameData &R = d.load(row.f0s, 4);
    const bool expected = !row.track.empty();
    ASSERT_EQ(d.r.demodulate(R), expected);
    if (!expected)
      continue;
    // Break-points relative to t0; factors F / f0 scaled to a mean dilation
    // of 1, so that the warped frame keeps its length.
    const FrameHeaderBase &h = d.r.mResCon->fhead;
    ASSERT_EQ(h.origTimes.size(), 7);
    ASSERT_EQ(h.mvTransposition.size(), 7);
    const double times[7] = {0, 2, 5, 8, 11, 14, 16};
    for (int i = 0; i < 7; ++i)
      EXPECT_DOUBLE_EQ(h.origTimes[i], times[i] / 256) << i;
    double dil = 0;
    for (int i = 0; i + 1 < 7; ++i)
      dil += (h.origTimes[i + 1] - h.origTimes[i]) * 2 /
             (h.mvTransposition[i] + h.mvTransposition[i + 1]);
    EXPECT_NEAR(dil / (16.0 / 256), 1.0, 1e-12);
    for (int i = 1; i < 7; ++i)
      EXPECT_NEAR(h.mvTransposition[i] / h.mvTransposition[0],
                  row.track[0] / row.track[std::size_t(i)], 1e-6)
          << i;
    // The samples were the window itself: warped by the resampler they
    // match the window warped by the position law, away from the ends.
    ASSERT_EQ(d.r.mWarpedWindow.size(), 1024);
    double worst = 0;
    for (int k = 64; k < 1024 - 64; ++k)
      worst = std::max(worst, std::fabs(double(R.mFrame.mBD[k]) - d.r.mWarpedWindow[k]));
    EXPECT_LT(worst, 2e-3);
    // ... and differ from the unwarped window.
    const SWindow &w = d.rig.g.mWindows[0].front();
    double moved = 0;
    for (int k = 0; k < 1024; ++k)
      moved = std::max(moved, std::fabs(double(d.r.mWarpedWindow[k]) - w.mWin[k]));
    EXPECT_GT(moved, 1e-3);
  }
}

// Eight partials of amplitude 1/k on an f0 track f(t).
std::vector<float> trackTone(const std::function<double(double)> &f, double sr, int n)
{
  std::vector<float> x(static_cast<std::size_t>(n));
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    for (int k = 1; k <= 8; ++k)
      x[std::size_t(i)] += float(0.3 / k * std::sin(k * phase + k));
    phase += 2 * M_PI * f(i / sr) / sr;
  }
  return x;
}

// Every record of the analysis of x (frames of 1024, hop 256), with the
// records the end of the input drains: (time, confidence).
std::vector<std::pair<double, float>> rateAll(const char *options, const std::vector<float> &x,
                                              double sr)
{
  F0Rig rig(options, sr, 1024, 2048, 256);
  rig.timeOffset = 1023 / sr / 2; // frame times at the window centres
  std::vector<std::pair<double, float>> out;
  auto keep = [&](int s) {
    if (s == ISACTIV || s == ISLOOP)
      out.emplace_back(rig.out().fhead.mInTime, rig.record()[3]);
  };
  const int frames = (int(x.size()) - 1024) / 256;
  for (int i = 0; i < frames; ++i)
    keep(rig.analyse(x));
  for (int i = 0; i < 100; ++i) {
    const int s = rig.analyseEnd();
    if (s == ISEOF)
      break;
    keep(s);
  }
  return out;
}

TEST(F0Confidence, DemodulationThroughTheAnalyser)
{
  const double sr = 16000;
  // A steady tone: no frame is warped, the ratings are those without
  // demodulation, at the same times, every frame output.
  const std::vector<float> steady = trntest::harmonicTone(200, sr, 16000);
  const auto plain = rateAll("C", steady, sr), dem = rateAll("Cdem", steady, sr);
  ASSERT_EQ(plain.size(), dem.size());
  ASSERT_GT(plain.size(), 50u);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(dem[i].first, plain[i].first) << i;
    EXPECT_EQ(dem[i].second, plain[i].second) << i;
  }
  // A fast glide (150 to 450 Hz in a second) rated over 12 periods: warped
  // frames rate higher (about 0.993 without, 0.9999 with); frames whose
  // track holds a near-octave error are the exceptions.
  const std::vector<float> glide =
      trackTone([](double t) { return 150 * std::pow(3.0, t); }, sr, 16000);
  const auto g0 = rateAll("C,Cwf12", glide, sr), g1 = rateAll("Cdem,Cwf12", glide, sr);
  ASSERT_EQ(g0.size(), g1.size());
  int higher = 0;
  std::vector<double> c0, c1;
  for (std::size_t i = 0; i < g0.size(); ++i) {
    EXPECT_EQ(g1[i].first, g0[i].first) << i;
    higher += g1[i].second > g0[i].second;
    c0.push_back(g0[i].second);
    c1.push_back(g1[i].second);
  }
  EXPECT_GT(higher, int(g0.size()) * 3 / 4);
  std::sort(c0.begin(), c0.end());
  std::sort(c1.begin(), c1.end());
  EXPECT_LT(c0[c0.size() / 2], 0.998);
  EXPECT_GT(c1[c1.size() / 2], 0.999);
}

} // namespace
