// Analysis windows against numpy (shape, factors, companion windows), the
// window names and SDIF identifiers, and the FFT frame's copies and views.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "testing/python.h"
#include "tornel/data/FftFrame.h"
#include "tornel/data/SWindow.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

namespace {

// Runs the callable and hands back the text of the TRNError it throws, or an empty string when it
// returns normally, so comparing the result with a message also fails when no error came.
// Exceptions outside the TRNError family are not caught here and end the calling test.
template <class F> std::string errorOf(F f)
{
  try {
    f();
  } catch (const trn_2_103_6::TRNError &e) {
    return e.what();
  }
  return "";
}

} // namespace

TEST(SWindow, GeneratorAgainstNumpy)
{
  struct Case {
    const char *name;
    float beta;
    const char *numpy;
  };
  // The width for kaiser stands twice, as beta for the window and as 6.0 inside the numpy
  // expression; the two must change together.
  const Case cases[] = {{"hanning", 0, "np.hanning(M)"},
                        {"hamming", 0, "np.hamming(M)"},
                        {"blackman", 0, "np.blackman(M)"},
                        {"kaiser", 6, "np.kaiser(M, 6.0)"}};
  // One odd and one even length: 511 has a sample exactly on its centre, 255, while the centre of
  // 1024 is 511.5 and falls between two samples.
  for (const int M : {511, 1024}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(M));
      // Window, 2 / sum, 4 / sum of squares, central differences inside.
      const std::vector<double> ref =
          tavotest::numpy("M = " + std::to_string(M) + "\nw = " + c.numpy +
                              "\nd = (w[2:] - w[:-2]) / 2\n"
                              "out = np.concatenate([w, [2 / w.sum(), 4 / (w * w).sum()], d])",
                          {});
      // The reference is one flat array: M window samples, the two factors at M and M + 1, then M
      // - 2 differences, which makes 2M values. This must hold before the loop below indexes it.
      ASSERT_EQ(ref.size(), static_cast<std::size_t>(2 * M));
      SWindow w;
      w.init(c.name, M, c.beta);
      ASSERT_EQ(w.size(), M);
      ASSERT_EQ(w.mDWin.size(), M);
      ASSERT_EQ(w.mTWin.size(), M);
      EXPECT_EQ(w.mCenter, (M - 1) * 0.5);
      EXPECT_EQ(w.mParam, c.beta);
      EXPECT_STREQ(w.mName, c.name);
      double worstW = 0, worstD = 0, worstT = 0;
      for (int i = 0; i < M; ++i) {
        worstW = std::max(worstW, std::fabs(w.mWin[i] - ref[i]));
        // The time-weighted window, closed form from the window itself.
        worstT = std::max(worstT, std::fabs(w.mTWin[i] - (i - w.mCenter) * double(w.mWin[i])));
        // The end samples have no neighbour on one side and so no central difference. The first
        // difference belongs to sample 1, which is why sample i is found at M + 2 + i - 1; the
        // last one, i = M - 2, reads index 2M - 1.
        if (i > 0 && i < M - 1)
          worstD = std::max(worstD, std::fabs(w.mDWin[i] - ref[M + 2 + i - 1]));
      }
      EXPECT_LT(worstW, 2e-7);
      EXPECT_LT(worstT, 1e-4); // float rounding of values up to ~500
      // Central differences differ from the derivative by h^2 w''' / 6.
      EXPECT_LT(worstD, 2e-6);
      // The tolerance is scaled by the reference because both factors shrink as the window grows,
      // so a fixed bound would mean something different for each length.
      EXPECT_NEAR(w.normfact(), ref[M], 1e-6 * ref[M]);
      EXPECT_NEAR(w.normfactEnergy(), ref[M + 1], 1e-6 * ref[M + 1]);
    }
  }
}

TEST(SWindow, FreshWindowAndFactors)
{
  // A new window already has a name and a type but no samples. The value -1 marks a factor that
  // has not been computed, and the two getters throw on it instead of returning it.
  SWindow w;
  EXPECT_STREQ(w.mName, "hanning");
  EXPECT_EQ(w.mType, 2);
  EXPECT_EQ(w.size(), 0);
  EXPECT_EQ(w.mInvSum, -1.0f);
  EXPECT_EQ(w.mInvEnergy, -1.0f);
  EXPECT_EQ(errorOf([&] { w.normfact(); }),
            "Tornel::InternalError::SWindow::normfact::window normalization factor is not "
            "initialized\n");
  EXPECT_EQ(errorOf([&] { w.normfactEnergy(); }),
            "Tornel::InternalError::SWindow::normfactEnergy::window normalization factor is not "
            "initialized\n");
}

TEST(SWindow, ZeroSums)
{
  const std::string zero = "Tornel::InternalError::SWindow::init::sum of window is zero\n";
  // Hanning of 2 is 0 at both samples.
  SWindow h;
  // The error comes after the samples are stored: the window keeps its length 2 and its zeros,
  // while the factor stays at -1, so a later normfact call would still be refused.
  EXPECT_EQ(errorOf([&] { h.init("hanning", 2, 0); }), zero);
  EXPECT_EQ(h.size(), 2);
  EXPECT_EQ(h.mWin[0], 0.0f);
  EXPECT_EQ(h.mInvSum, -1.0f);
  // An empty window never reaches the generator.
  for (int n : {0, -3}) {
    // This form takes a length and a parameter and uses the type the object already has. A
    // negative length ends as size 0, just like a length of 0.
    SWindow e;
    EXPECT_EQ(errorOf([&] { e.init(n, 0); }), zero) << n;
    EXPECT_EQ(e.size(), 0);
  }
  // A one-sample window is its centre value.
  SWindow one;
  one.init("blackman", 1, 0);
  EXPECT_EQ(one.mWin[0], 1.0f);
  // The factor is 2 / sum, here 2 / 1.
  EXPECT_EQ(one.normfact(), 2.0f);
}

// A window whose samples are not finite (the generator's Gaussian of type 4,
// which no name selects, with a NaN width) is refused like a zero sum.
TEST(SWindow, SumThatIsNotFiniteIsRefused)
{
  // The type is set by hand because init with a name cannot reach type 4; init with a length then
  // generates from whatever mType holds.
  SWindow g;
  g.mType = 4;
  EXPECT_EQ(errorOf([&] { g.init(64, std::numeric_limits<float>::quiet_NaN()); }),
            "Tornel::InternalError::SWindow::init::sum of window is not finite\n");
  // Both factors must still be -1 after the refusal, since that mark is what makes the getters
  // throw instead of handing out NaN.
  EXPECT_EQ(g.mInvSum, -1.0f);
  EXPECT_EQ(g.mInvEnergy, -1.0f);
  EXPECT_EQ(errorOf([&] { g.normfact(); }),
            "Tornel::InternalError::SWindow::normfact::window normalization factor is not "
            "initialized\n");
  // The same width given as a number makes a window.
  g.init(64, 2.5f);
  // The earlier failure leaves nothing behind that blocks the object: a second init with a finite
  // width computes both factors.
  EXPECT_GT(g.mInvSum, 0.0f);
  EXPECT_TRUE(std::isfinite(g.normfactEnergy()));
}

TEST(SWindow, NamesTypesAndSdif)
{
  // Matching is exact and case-sensitive, several spellings may share one type, and an unknown or
  // empty name gives -1. Type 4 is absent because "gaussian" is not an accepted name.
  const std::pair<const char *, int> types[] = {
      {"rect", 0},     {"rectangle", 0}, {"rectangular", 0}, {"triangle", 1}, {"triangular", 1},
      {"hanning", 2},  {"hamming", 3},   {"kaiser", 5},      {"blackman", 6}, {"exactblackman", 7},
      {"Hanning", -1}, {"KAISER", -1},   {"gaussian", -1},   {"", -1}};
  for (const auto &t : types)
    EXPECT_EQ(SWindow::getWindowType(t.first), t.second) << t.first;
  EXPECT_EQ(SWindow::getWindowType(nullptr), -1);
  // The reverse lookup returns null for the unnamed type 4 as well as for numbers outside 0 to 7,
  // so callers have to test the result before using it as text.
  EXPECT_EQ(SWindow::getWindowName(4), nullptr);
  EXPECT_EQ(SWindow::getWindowName(-1), nullptr);
  EXPECT_EQ(SWindow::getWindowName(8), nullptr);
  // Of the three spellings accepted for type 0, this is the one handed back, so a name does not
  // always survive the round trip: "rect" comes back as "rectangular".
  EXPECT_STREQ(SWindow::getWindowName(0), "rectangular");
  // The canonical constants resolve by pointer, others by text.
  EXPECT_EQ(SWindow::getWindowType(SWindow::getWindowName(7)), 7);

  struct Sdif {
    const char *name;
    float beta;
    int id;
    float param;
  };
  // The last column is the parameter reported along with the identifier: the width for kaiser, and
  // -1 for the windows that have none.
  const Sdif sdif[] = {{"rect", 0, 0, -1},           {"triangle", 0, 100, -1},
                       {"hanning", 0, 200, -1},      {"hamming", 0, 300, -1},
                       {"kaiser", 6, 600, 6},        {"blackman", 0, 400, -1},
                       {"exactblackman", 0, 401, -1}};
  for (const Sdif &s : sdif) {
    SWindow w;
    w.init(s.name, 64, s.beta);
    // Starting from 0 shows that the call really writes the parameter, since both expected
    // results, -1 and 6, differ from it.
    float p = 0;
    EXPECT_EQ(w.getSDIFWindowTypeID(p), s.id) << s.name;
    EXPECT_EQ(p, s.param) << s.name;
  }
  SWindow g;
  // A type without an identifier returns -1 and still sets the parameter, so the caller's variable
  // does not keep its old value.
  g.mType = 4;
  float p = 0;
  EXPECT_EQ(g.getSDIFWindowTypeID(p), -1);
  EXPECT_EQ(p, -1.0f);
  EXPECT_NE(std::string(window_version()), "");
}

TEST(SWindow, NameFormKeepsTheSamples)
{
  SWindow w;
  w.init("hanning", 1024, 0);
  // A separate copy is needed because the samples are compared after the same object has been
  // initialised again.
  const std::vector<float> before(w.mWin.begin(), w.mWin.end());
  const float invSum = w.mInvSum;
  // The form with only a name changes type and name but generates nothing. Until an init with a
  // length follows, the object says kaiser while its samples and factor are still those of the
  // hanning window.
  w.init("kaiser");
  EXPECT_EQ(w.mType, 5);
  EXPECT_EQ(w.mParam, 0.0f);
  EXPECT_STREQ(w.mName, "kaiser");
  EXPECT_EQ(std::vector<float>(w.mWin.begin(), w.mWin.end()), before);
  EXPECT_EQ(w.mInvSum, invSum);
}

TEST(SWindow, BadNamesEndTheSetUp)
{
  SWindow w;
  try {
    // A bad name raises KernelExit, not TRNError, so errorOf is not used here. The explicit
    // failure after the call catches the case where nothing is thrown.
    w.init("Hanning");
    ADD_FAILURE() << "no error";
  } catch (const trn_2_103_6::KernelExit &e) {
    EXPECT_EQ(e.getCode(), -42);
    const std::string text = e.what();
    EXPECT_NE(text.find("Hanning"), std::string::npos) << text;
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the text begins with the error prefix.
    EXPECT_EQ(text.rfind("\n*** ERROR: ", 0), 0u) << text;
  }
  // The refused name has not touched the type, which is still the 2 of a fresh window.
  EXPECT_EQ(w.mType, 2);
  try {
    // A null name has its own message, taken from the message table so that the test follows any
    // change of wording.
    w.init(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const trn_2_103_6::KernelExit &e) {
    EXPECT_EQ(std::string(e.what()),
              std::string("\n*** ERROR: ") + LookupMessage("window:string_zero") + "\n");
  }
}

TEST(SWindow, ApplyAndSquare)
{
  SWindow w;
  w.init("hamming", 5, 0);
  // Both inputs start out equal, so the combined call can be compared with the two separate ones.
  float x[5] = {1, 2, 3, 4, 5}, y[5] = {}, x2[5] = {1, 2, 3, 4, 5}, y2[5] = {};
  w.apply(x);
  // The output is the square of the window, not of the signal: sqr takes no signal at all, and
  // applyAndSquare must write the same values although it also scales x2 in place.
  w.sqr(y);
  w.applyAndSquare(x2, y2);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(x[i], (i + 1) * w.mWin[i]);
    EXPECT_EQ(y[i], w.mWin[i] * w.mWin[i]);
    EXPECT_EQ(x2[i], x[i]);
    EXPECT_EQ(y2[i], y[i]);
  }
  SWindow empty;
  empty.apply(nullptr); // nothing to do
}

TEST(FftFrame, Construction)
{
  // The sizes are summed because lengths cannot be negative, so a total of 0 means that each one
  // is 0.
  FftFrame f;
  EXPECT_EQ(f.mTag, TAG_FFTFRAME);
  EXPECT_EQ(f.mCode, eMULTI_REP);
  EXPECT_EQ(f.mEnergyNorm, -1.0f);
  EXPECT_TRUE(f.fhead.mHasExt);
  EXPECT_FALSE(f.isAnalysisFrame());
  EXPECT_EQ(f.mFftCplx.size() + f.mFftCplxTrend.size() + f.mAmpPha.size() + f.mFreqReass.size() +
                f.mTimeReass.size() + f.mTimeReassD.size(),
            0);
  EXPECT_EQ(f.mCplx.length + f.mAmp.length + f.mPha.length, 0);
  // The length given here goes to the base frame's storage; the frame's own spectrum stays empty,
  // and therefore so does the complex view.
  FftFrame s(1026);
  EXPECT_EQ(s.mConnLimit, 1026);
  EXPECT_EQ(s.mBD.size(), 1026);
  EXPECT_EQ(s.mCode, eMULTI_REP);
  EXPECT_EQ(s.mTag, TAG_FFTFRAME);
  EXPECT_EQ(s.mCplx.length, 0); // the views are the frame's own vectors'
}

TEST(FftFrame, InitAmpPha)
{
  struct Case {
    int n;
    bool amps, phases;
    int ampCount, ampStep, phaCount, phaStep;
  };
  // Size n gives n + 2 interleaved floats, amplitudes at even and phases at odd positions. For
  // 1024 that is 1026 floats and 513 of each; for 5 it is 7 floats, with amplitudes at 0, 2, 4, 6
  // and phases at 1, 3, 5. A view that was not asked for has length 0 and step 1.
  const Case cases[] = {{1024, true, true, 513, 2, 513, 2}, {1024, false, true, 0, 1, 513, 2},
                        {1024, true, false, 513, 2, 0, 1},  {5, true, true, 4, 2, 3, 2},
                        {0, true, true, 1, 2, 1, 2},        {-2, true, true, 0, 2, 0, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.n);
    FftFrame f;
    f.initAmpPha(c.n, c.amps, c.phases);
    // The buffer has its full size even when only one of the views is requested; sizes below -2
    // would be cut to 0 floats.
    EXPECT_EQ(f.mAmpPha.size(), std::max(c.n + 2, 0));
    EXPECT_EQ(f.mAmp.length, c.ampCount);
    EXPECT_EQ(f.mAmp.step, c.ampStep);
    EXPECT_EQ(f.mPha.length, c.phaCount);
    EXPECT_EQ(f.mPha.step, c.phaStep);
    if (c.phaCount > 0) {
      EXPECT_EQ(f.mPha.data, f.mAmpPha.data + 1);
      // The last phase must stay inside the buffer. With an even size it is the final float (1 +
      // 512 * 2 = 1025 of 1026); with an odd size it is the one before (1 + 2 * 2 = 5 of 7).
      EXPECT_EQ(f.mPha.data + (c.phaCount - 1) * 2,
                f.mAmpPha.data + f.mAmpPha.size() - ((c.n + 2) % 2 == 0 ? 1 : 2));
    }
    if (c.ampCount > 0) {
      EXPECT_EQ(f.mAmp.data, f.mAmpPha.data);
    }
  }
}

namespace {

// Gives each vector its own pattern and sets flags and scalars away from their defaults, so that a
// copy which swaps or forgets a member shows up in expectEqualFrames.
void fill(FftFrame &f, int bins)
{
  f.mFftCplx.resize(bins);
  f.mFftCplxTrend.resize(bins);
  f.mFreqReass.resize(bins + 1);
  f.mTimeReass.resize(bins + 1);
  f.mTimeReassD.resize(bins + 1);
  for (int i = 0; i < bins; ++i) {
    f.mFftCplx[i] = dorix::cplx<float>(float(i), -float(i));
    f.mFftCplxTrend[i] = dorix::cplx<float>(0.5f * i, 1);
    f.mFreqReass[i] = 0.25f * i;
    f.mTimeReass[i] = -0.25f * i;
    f.mTimeReassD[i] = 3.0f * i;
  }
  f.mFftCplx.column = true;
  f.mTimeReassD.text = true;
  // With this size initAmpPha yields exactly bins amplitudes and phases: 513 bins give 1024, hence
  // 1026 floats.
  f.initAmpPha(2 * bins - 2, true, true);
  for (int i = 0; i < f.mAmpPha.size(); ++i)
    f.mAmpPha[i] = float(i);
  f.mCplx.data = f.mFftCplx.data;
  // One shorter than the spectrum on purpose: a copy that rebuilt the view from the vector's size
  // would give 513 where 512 is expected.
  f.mCplx.length = bins - 1;
  f.mEnergyNorm = 0.75f;
  f.mZero = true;
}

// Checks contents and flags and also that the storage differs, so a copy that merely shares the
// pointer fails. Empty vectors are exempt from that last check. The ASSERT leaves only this
// helper; the caller carries on with the next vector.
template <class V> void expectEqualVectors(const V &a, const V &b, const char *what)
{
  ASSERT_EQ(a.size(), b.size()) << what;
  EXPECT_EQ(a.column, b.column) << what;
  EXPECT_EQ(a.text, b.text) << what;
  for (int i = 0; i < a.size(); ++i)
    EXPECT_TRUE(a[i] == b[i]) << what << " " << i;
  if (a.size() > 0) {
    EXPECT_NE(a.data, b.data) << what;
  }
}

// The views are not compared here, because those of a copy must point into the copy's own storage;
// the caller checks them.
void expectEqualFrames(const FftFrame &a, const FftFrame &b)
{
  expectEqualVectors(a.mFftCplx, b.mFftCplx, "cplx");
  expectEqualVectors(a.mFftCplxTrend, b.mFftCplxTrend, "trend");
  expectEqualVectors(a.mAmpPha, b.mAmpPha, "ampPha");
  expectEqualVectors(a.mFreqReass, b.mFreqReass, "FR");
  expectEqualVectors(a.mTimeReass, b.mTimeReass, "TR");
  expectEqualVectors(a.mTimeReassD, b.mTimeReassD, "DD");
  EXPECT_EQ(a.mEnergyNorm, b.mEnergyNorm);
  EXPECT_EQ(a.mTag, b.mTag);
  EXPECT_EQ(a.mCode, b.mCode);
  EXPECT_EQ(a.mZero, b.mZero);
}

} // namespace

TEST(FftFrame, CloneAndCopies)
{
  FftFrame src;
  fill(src, 513);
  // The clone is handed over as a base pointer that the caller owns. Casting to a reference below
  // throws if the object is not really an FftFrame.
  std::unique_ptr<DataFrame> c(src.clone());
  ASSERT_EQ(c->mTag, TAG_FFTFRAME);
  const FftFrame &copy = dynamic_cast<const FftFrame &>(*c);
  expectEqualFrames(copy, src);
  // A view copied as a bare pointer would still point into the source and dangle once that is
  // destroyed, so each view has to be moved onto the copy's own vector.
  EXPECT_EQ(copy.mCplx.data, copy.mFftCplx.data);
  EXPECT_EQ(copy.mCplx.length, 512);
  EXPECT_EQ(copy.mAmp.data, copy.mAmpPha.data);
  EXPECT_EQ(copy.mAmp.length, 513);
  EXPECT_EQ(copy.mPha.data, copy.mAmpPha.data + 1);
  EXPECT_EQ(copy.mPha.length, 513);

  // Amplitudes asked for, phases not: 513 amplitudes with stride 2, phases
  // empty with stride 1.
  src.initAmpPha(1024, true, false);
  FftFrame target;
  target.assignTo(src, false);
  EXPECT_EQ(target.mAmpPha.size(), 1026);
  EXPECT_EQ(target.mAmp.length, 513);
  EXPECT_EQ(target.mAmp.step, 2);
  EXPECT_EQ(target.mPha.length, 0);
  EXPECT_EQ(target.mPha.step, 1);

  // The copy constructor from a plain frame keeps its header kind.
  DataFrame plain(10, eAMPPHAS_REP, false);
  const FftFrame fromPlain(plain);
  EXPECT_FALSE(fromPlain.fhead.mHasExt);
  EXPECT_EQ(fromPlain.mTag, TAG_FFTFRAME);
  EXPECT_EQ(fromPlain.mCode, eAMPPHAS_REP);
  EXPECT_EQ(fromPlain.mBD.size(), 10);
}

TEST(FftFrame, PlainSourceEmptiesTheOwnVectors)
{
  FftFrame f;
  fill(f, 9);
  const int capacity = f.mFftCplx.capacity();
  DataFrame plain(20, eCOMPLEX_REP, true);
  // The source really has a complex view of 9, so the length 0 expected after the assignment shows
  // that this number was not simply taken over.
  ASSERT_EQ(plain.mCplx.length, 9);
  f.assignTo(plain, true);
  EXPECT_EQ(f.mFftCplx.size() + f.mFftCplxTrend.size() + f.mAmpPha.size() + f.mFreqReass.size() +
                f.mTimeReass.size() + f.mTimeReassD.size(),
            0);
  EXPECT_EQ(f.mFftCplx.capacity(), capacity); // storage kept
  // The frame held 0.75 from fill; a plain source has no such value, so it goes back to the unset
  // mark.
  EXPECT_EQ(f.mEnergyNorm, -1.0f);
  EXPECT_EQ(f.mCode, eCOMPLEX_REP);
  EXPECT_EQ(f.mBD.size(), 20);
  // The complex view is on the (now empty) own spectrum, never past it.
  EXPECT_EQ(f.mCplx.length, 0);
  EXPECT_EQ(f.mAmp.length + f.mPha.length, 0);
  EXPECT_EQ(f.mAmp.step, 1);
  EXPECT_EQ(f.mPha.step, 1);
  // Self-assignment changes nothing.
  fill(f, 5);
  // Without a guard for this case, emptying the target first would also destroy the source.
  f.assignTo(f, true);
  EXPECT_EQ(f.mFftCplx.size(), 5);
  EXPECT_EQ(f.mEnergyNorm, 0.75f);
}
