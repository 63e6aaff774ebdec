#include <gtest/gtest.h>

#include <cmath>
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

} // namespace
