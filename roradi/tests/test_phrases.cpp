// Phrase segmentation: the temporal correlation against numpy, the pause
// record, and the library facade (windows, hops, calls, finalise).
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>
#include <vector>

#include "roradi/Roradi.h"
#include "roradi_test_support.h"
#include "testing/python.h"

using dorix::DoriXMatrix;

namespace {

// Copies in storage order, one column after another, which is what the numpy side undoes with
// reshape((T, B)).T.
std::vector<float> flat(const DoriXMatrix<float> &m)
{
  return std::vector<float>(m.data, m.data + m.rows * m.cols);
}

} // namespace

// Column i is computed from the K = 10 columns before it, not from itself. S is the sum of the
// products of all pairs among them, taken from the square of the sum, and is divided by 2 * 10 * 9
// = 180 before the root. The rows then move left by L = 6, so the value for column 10 ends up in
// column 4, and the last six columns keep what they held before the move.
TEST(TemporalCorrelation, AgainstNumpy)
{
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(0, 1);
  const int B = 7, T = 60;
  DoriXMatrix<float> M(B, T, 0.0f);
  for (int i = 0; i < B * T; ++i)
    M.data[i] = u(rng);
  const Preferences p;
  const DoriXMatrix<float> R = FtemporalCorrelation(M, p.loudness);
  ASSERT_EQ(R.rows, B);
  ASSERT_EQ(R.cols, T);
  const std::vector<double> ref =
      tavotest::numpy("B, T, K = 7, 60, 10\n"
                      "M = ins[0].astype(np.float64).reshape((T, B)).T\n"
                      "R = np.zeros((B, T))\n"
                      "for j in range(B):\n"
                      "  for i in range(K, T):\n"
                      "    x = M[j, i - K:i]\n"
                      "    S = (x.sum() ** 2 - (x * x).sum()) / 2\n"
                      "    R[j, i] = np.sqrt(abs(S) / (2 * K * (K - 1)))\n"
                      "L = 6\n"
                      "R[:, :T - L] = R[:, L:].copy()\n"
                      "out = R.T.ravel()\n",
                      {flat(M)});
  ASSERT_EQ(ref.size(), std::size_t(B * T));
  for (int i = 0; i < B * T; ++i)
    EXPECT_NEAR(R.data[i], ref[std::size_t(i)], 1e-5) << i;
}

TEST(TemporalCorrelation, ShortMatricesAndConstantRows)
{
  const Preferences p;
  // With ten columns or fewer no column has ten before it, so nothing is computed and the result
  // stays zero.
  for (int T : {1, 5, 10}) {
    const DoriXMatrix<float> R = FtemporalCorrelation(DoriXMatrix<float>(3, T, 0.7f), p.loudness);
    for (float v : flat(R))
      EXPECT_EQ(v, 0.0f) << T;
  }
  // For ones the sum is 10, S is (100 - 10) / 2 = 45, and sqrt(45 / 180) = 0.5. The first such
  // value moves from column 10 to column 4, which leaves columns 0 to 3 at zero.
  const DoriXMatrix<float> R = FtemporalCorrelation(DoriXMatrix<float>(2, 30, 1.0f), p.loudness);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 30; ++i)
      EXPECT_FLOAT_EQ(R(j, i), i >= 4 ? 0.5f : 0.0f) << i;
}

// The segmentor appends to the queue it was given, so the record is read from q. All three levels
// carry the same start and end and the end type of their level. Both times are exact in float, so
// they compare equal as doubles.
TEST(PauseRecord, OneSyllableAndOneSubSyllableSpanningIt)
{
  std::deque<_PhraseData> q;
  RoradiImpl::Segmentor<float> seg(q);
  seg.addPhrase(1.25f, 2.5f, phrase_end);
  ASSERT_EQ(q.size(), 1u);
  const _PhraseData &p = q[0];
  EXPECT_EQ(p.type, phrase_end);
  EXPECT_EQ(p.start, 1.25);
  EXPECT_EQ(p.end, 2.5);
  ASSERT_EQ(p.syllables.size(), 1u);
  EXPECT_EQ(p.syllables[0].type, syllable_end);
  EXPECT_EQ(p.syllables[0].start, 1.25);
  EXPECT_EQ(p.syllables[0].end, 2.5);
  ASSERT_EQ(p.syllables[0].subsyllables.size(), 1u);
  EXPECT_EQ(p.syllables[0].subsyllables[0].type, subsyllable_end);
  EXPECT_EQ(p.syllables[0].subsyllables[0].start, 1.25);
  EXPECT_EQ(p.syllables[0].subsyllables[0].end, 2.5);
}

TEST(Facade, WindowAndHopByRate)
{
  // At 44100 the products are 1102.5 and 220.5 samples, and both end on the next even number, 1104
  // and 222. The other two rates give whole even products that stay as they are.
  struct Case {
    float rate;
    std::size_t window, hop;
  } cases[] = {{44100, 1104, 222}, {48000, 1200, 240}, {16000, 400, 80}};
  for (const Case &c : cases) {
    Preferences p;
    p.setSampleRate(c.rate);
    EXPECT_EQ(RoradiImpl::windowSamples(p), c.window) << c.rate;
    EXPECT_EQ(RoradiImpl::hopSamples(p), c.hop) << c.rate;
    RoradiImpl r;
    r.setPreferences(p);
    EXPECT_EQ(r.capacity, c.window);
    EXPECT_EQ(r.hop, c.hop);
  }
}

// With the default rate the window is 1104 samples and the hop 222. The offset stays at 0 through
// 1103 samples, moves with sample 1104, and moves next at 1104 + 222 = 1326.
TEST(Facade, FirstHopWithTheWindowsLastSample)
{
  RoradiImpl r;
  for (int i = 0; i < 1103; ++i)
    r.push(0.0f);
  EXPECT_EQ(r.segmentor.sampleOffset, 0u);
  r.push(0.0f);
  EXPECT_EQ(r.segmentor.sampleOffset, 222u);
  for (int i = 0; i < 221; ++i)
    r.push(0.0f);
  EXPECT_EQ(r.segmentor.sampleOffset, 222u);
  r.push(0.0f);
  EXPECT_EQ(r.segmentor.sampleOffset, 444u);
  _PhraseData none;
  r.getResults(0, &none); // nothing
  EXPECT_EQ(r.availableResults(), 0u);
}

// The plain functions report a failed set-up as 1 and success as 0, and let no exception out. The
// handle can still be queried and destroyed after the failure, and destroying a null handle is
// allowed.
TEST(Facade, PlainFunctionsSwallowASetUpError)
{
  RoradiImpl *h = roradiConstruct();
  Preferences p;
  EXPECT_EQ(roradiSetPreferences(h, &p), 0);
  p.vuv.filterBankType = 7;
  EXPECT_EQ(roradiSetPreferences(h, &p), 1);
  EXPECT_EQ(roradiAvailableResults(h), 0u);
  roradiDestruct(h);
  roradiDestruct(nullptr);
}

TEST(Facade, FinaliseInsideAPhraseQueuesThePhraseThenThePause)
{
  Preferences p;
  p.setSampleRate(16000);
  // Setting the rate leaves the upper frequency limits at 22050, so both are lowered by hand to
  // half of 16000.
  p.setLoudnessMaxFreq(8000);
  p.setVUVMaxFreq(8000);
  Roradi r;
  r.setPreferences(p);
  const std::vector<float> x = roraditest::bursts(3, 0.1);
  r.pushSamples(x.data(), x.size());
  ASSERT_EQ(r.availableResults(), 1u); // the pause before the phrase
  r.finalise();
  ASSERT_EQ(r.availableResults(), 3u);
  std::vector<_PhraseData> out(3);
  r.getResults(3, out.data());
  EXPECT_EQ(out[0].type, phrase_end);
  EXPECT_EQ(out[1].type, phrase_start);
  EXPECT_EQ(out[2].type, phrase_end);
  EXPECT_NEAR(out[0].end, 0.3, 0.03);
  // Neighbouring records share their boundary exactly, with no gap or overlap, hence equality and
  // no tolerance.
  EXPECT_EQ(out[1].start, out[0].end);
  EXPECT_EQ(out[2].start, out[1].end);
  // The closing pause must end where the input ends, not at the last whole window or hop.
  const double inputEnd = double(x.size()) / 16000;
  EXPECT_NEAR(out[2].end, inputEnd, 1e-9);
  EXPECT_GE(out[2].end, out[2].start);
  // The syllables of the phrase tile it from its start to its end.
  ASSERT_FALSE(out[1].syllables.empty());
  EXPECT_EQ(out[1].syllables.front().start, out[1].start);
  EXPECT_EQ(out[1].syllables.back().end, out[1].end);
  ASSERT_FALSE(out[1].syllables.front().subsyllables.empty());
  EXPECT_EQ(out[1].syllables.front().subsyllables.front().start, out[1].start);
  ASSERT_FALSE(out[1].syllables.back().subsyllables.empty());
  EXPECT_EQ(out[1].syllables.back().subsyllables.back().end, out[1].end);
  EXPECT_FALSE(r.impl->finalised); // the correction is made once
}
