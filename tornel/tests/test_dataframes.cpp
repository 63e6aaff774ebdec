// Data frames for library users: frame sets from a spectrum handle, header
// values, the transposition a frame carries and the user values.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "road.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/IODataFrameTag.h"
#include "tornel/lib/trn_dataframe.h"

namespace {

using namespace trn_2_103_6;

// A spectrum handle over a bare engine state with queued frames.
struct Fixture {
  // The engine behind the handle is a Globals, which is why tests may cast h.engine back with
  // static_cast<Globals *> to reach members such as mUserData and mEqualLoudness.
  TRNConfigInfo h{new Globals(), KIND_SPECTRUM};
  explicit Fixture(int channels = 1, int frames = 0)
  {
    P_handle *e = h.engine;
    // The channel count and both output flags are set by hand, because this fixture never runs the
    // engine. Tests that read frames depend on this state.
    e->mNumChannels = channels;
    e->mDataOutput = true;
    e->mDataOutputReady = true;
    for (int i = 0; i < frames; ++i) {
      auto *t = new DataFrameTagged(16);
      // The input time is the frame's position in the queue, so a test can tell from getInTime
      // which queued frame it received.
      t->frame.fhead.mInTime = i;
      e->mOutQueue.push_back(t);
    }
  }
};

// Returns the text of a thrown std::exception, or an empty string when f returns normally. A
// comparison with a non-empty message therefore also fails when nothing is thrown.
std::string errorOf(const std::function<void()> &f)
{
  try {
    f();
  } catch (const std::exception &e) {
    return e.what();
  }
  return "";
}

TEST(DataFrames, FrameSetsPerChannel)
{
  // With two channels, one set takes two of the three queued frames: times 0 and 1 go to f[0] and
  // f[1], and one frame stays queued. The result 1 counts sets, not frames.
  Fixture x(2, 3);
  DataFrame *f[2] = {createDataFrame(), createDataFrame()};
  EXPECT_EQ(getSpectralOutput(&x.h, f, 1), 1);
  EXPECT_EQ(getInTime(f[0]), 0);
  EXPECT_EQ(getInTime(f[1]), 1);
  EXPECT_EQ(x.h.engine->mOutQueue.size(), 1u);
  EXPECT_EQ(getEnvelopeOutput(&x.h, f, 1), 0); // a spectrum handle
  // With one channel a set is a single frame, so two requested sets use up both queued frames. The
  // refused spectral call in between must not take a frame, or the envelope call could not return
  // 2.
  Fixture env(1, 2);
  env.h.kind = KIND_ENVELOPE;
  EXPECT_EQ(getSpectralOutput(&env.h, f, 1), 0);
  EXPECT_EQ(getEnvelopeOutput(&env.h, f, 2), 2);
  destroyDataFrame(f[0]);
  destroyDataFrame(f[1]);
  // A null frame must be accepted; the check is simply that the test gets past this call.
  destroyDataFrame(nullptr);
}

TEST(DataFrames, UserData)
{
  Fixture x;
  const double v[6] = {1, 2, 3, 4, 5, 6};
  // Five values fill the capacity exactly and are accepted. Six are refused, and a negative size
  // is reported with the same capacity message.
  setUserData(&x.h, v, 5);
  EXPECT_EQ(static_cast<Globals *>(x.h.engine)->mUserData.size(), 5);
  EXPECT_EQ(errorOf([&] { setUserData(&x.h, v, 6); }),
            "trn::setUserData::size exceeds internal UserData capacity");
  EXPECT_EQ(errorOf([&] { setUserData(&x.h, v, -1); }),
            "trn::setUserData::size exceeds internal UserData capacity");
  EXPECT_EQ(errorOf([&] { setUserData(nullptr, v, 1); }),
            "trn::setUserData::called with uninitialized trn handle");
  EXPECT_EQ(getUserDataCapacity(), 5);
  DataFrame *f = createDataFrame();
  // The frame gets 0.5, 1.5 and 2.5. getUserData returns the smaller of the stored count and the
  // room offered: 3 for room 10, 2 for room 2.
  for (int i = 0; i < 3; ++i)
    f->fhead.mvUserData.push_back(i + 0.5);
  double out[10] = {};
  EXPECT_EQ(getUserData(f, out, 10), 3);
  EXPECT_EQ(out[2], 2.5);
  EXPECT_EQ(getUserData(f, out, 2), 2);
  EXPECT_EQ(errorOf([&] { getUserData(nullptr, out, 1); }),
            "trn::getUserData::called with uninitialized frame handle");
  destroyDataFrame(f);
}

// Replaces the frame's transposition profile. Factors and times are resized together so that they
// stay paired, and the times rise in steps of 0.01 from 0.
void setProfile(DataFrame *f, std::initializer_list<double> factors)
{
  f->fhead.mvTransposition.resize(int(factors.size()));
  f->fhead.origTimes.resize(int(factors.size()));
  int i = 0;
  for (double t : factors) {
    f->fhead.mvTransposition[i] = t;
    f->fhead.origTimes[i] = i * 0.01;
    ++i;
  }
}

TEST(DataFrames, Transpositions)
{
  DataFrame *f = createDataFrame();
  setProfile(f, {2.0});
  // A factor of 2 is one octave: 1200 * log2(2) = 1200 cents.
  EXPECT_DOUBLE_EQ(getPitchTransposition(f), 1200);
  setProfile(f, {2.0, 2.0, 2.0});
  const double t[3] = {2, 2, 2}, x[3] = {0, 1, 2};
  // The dilation is the reciprocal of the factor, so a constant 2 gives 1 / 2.
  EXPECT_EQ(trn_internal::meanDilation(t, x, 3, false), 0.5);
  // Zero points give 0 instead of a division by an empty span.
  EXPECT_EQ(trn_internal::meanDilation(t, x, 0, false), 0);
  const double t2[2] = {1, 2}, x2[2] = {0, 1};
  // The factor rises from 1 to 2, so its mean is 1.5 and the result 1 / 1.5 = 2/3. Averaging the
  // reciprocals instead would give 0.75 at the two points, so the order of averaging and inverting
  // matters.
  EXPECT_DOUBLE_EQ(trn_internal::meanDilation(t2, x2, 2, false), 2.0 / 3.0);
  f->fhead.mEnvTransFactor = 1.0;
  f->fhead.mvDilation.resize(1);
  f->fhead.mvDilation[0] = 1.0;
  Fixture h;
  // A target of 0 cents turns all three factors of 2 into 1. The envelope factor and the single
  // dilation value are both scaled from 1 to 0.5, the mean dilation of the old profile.
  setPitchTransposition(&h.h, f, 0, 0);
  EXPECT_EQ(f->fhead.mEnvTransFactor, 0.5);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(f->fhead.mvTransposition[i], 1.0);
  EXPECT_EQ(f->fhead.mvDilation[0], 0.5); // mode 0: A / u
  double start = 0;
  // All factors are now 1, and 1200 * log2(1) = 0. The start pointer is accepted here, while
  // getEnvTransposition throws when it is given one.
  EXPECT_EQ(getPitchTransposition(f, &start), 0);
  // Envelope transposition stays what it was: -1200 log2(0.5 * 2).
  EXPECT_DOUBLE_EQ(getEnvTransposition(f), 1200);
  EXPECT_EQ(errorOf([&] { getEnvTransposition(f, &start); }),
            "getEnvTranspositionstartval argument no longer supported");
  // A frame without factors is left alone.
  DataFrame *bare = createDataFrame();
  bare->fhead.mEnvTransFactor = 3;
  // The targets 100 and 200 are non-zero, so any scaling applied to this frame would move the
  // factor away from 3.
  setPitchTransposition(&h.h, bare, 100, 200);
  EXPECT_EQ(bare->fhead.mEnvTransFactor, 3);
  EXPECT_EQ(errorOf([&] { setPitchTransposition(nullptr, f, 0, 0); }),
            "trn::setPitchTransposition::called with uninitialized trn handle");
  destroyDataFrame(bare);
  destroyDataFrame(f);
}

TEST(DataFrames, ZeroAndCopy)
{
  DataFrame *a = createDataFrame();
  allocateFrameContent(a, 8);
  // Every value is set to one so that isZeroFrame is false now, and so that the loop after
  // setToZero can notice a value that was missed.
  for (int i = 0; i < a->mBD.size(); ++i)
    a->mBD[i] = 1.0f;
  a->fhead.mInTime = 4.5;
  DataFrame *b = createDataFrame();
  // The call returns its destination, and b needs no allocateFrameContent beforehand.
  EXPECT_EQ(copyDataFrame(a, b), b);
  EXPECT_EQ(getInTime(b), 4.5);
  EXPECT_FALSE(isZeroFrame(a));
  EXPECT_FALSE(isTransientFrame(a));
  // Only the length of the bin list changes between the two checks, so a non-empty list is what
  // makes the frame transient.
  a->mvTransientBins.resize(3);
  EXPECT_TRUE(isTransientFrame(a));
  setToZero(a);
  EXPECT_TRUE(isZeroFrame(a));
  for (int i = 0; i < a->mBD.size(); ++i)
    EXPECT_EQ(a->mBD[i], 0.0f);
  // Zeroing a must not reach the copy, so b still holds 1. The size test avoids reading element 0
  // of an empty vector.
  EXPECT_EQ(b->mBD.size() > 0 ? b->mBD[0] : 1.0f, 1.0f);
  destroyDataFrame(a);
  destroyDataFrame(b);
}

TEST(DataFrames, ZeroResetsTheAmplitudeEnvelope)
{
  struct Case {
    bool isLog;
    std::uint32_t mask;
    // The value each envelope entry must hold after setToZero. A log envelope gets 0, as does the
    // linear one with mask 10; the linear one with an empty mask gets 1.
    float neutral;
  } cases[] = {{true, 0, 0.0f}, {false, 0, 1.0f}, {true, 15, 0.0f}, {false, 10, 0.0f}};
  for (const Case &k : cases) {
    DataFrame *f = createDataFrame();
    allocateFrameContent(f, 10);
    auto &env = getEnvAmp<float>(f);
    env.resize(6);
    // 0.25 is neither of the expected results 0 and 1, so an entry that was not rewritten is
    // noticed.
    std::fill(env.begin(), env.end(), 0.25f);
    env.mIsLog = k.isLog;
    env.mCont = k.mask;
    auto *a = static_cast<DataFrameAna *>(f);
    a->mOriCplxRefPos = 3;
    setToZero(f);
    ASSERT_EQ(env.size(), 6);
    for (float v : env)
      EXPECT_EQ(v, k.neutral) << k.isLog << " " << k.mask;
    EXPECT_EQ(a->mOriCplxRefPos, -1);
    // A zero frame is left as it is.
    env[0] = 7.0f;
    // The frame already counts as zero, so the second call returns without resetting the envelope
    // and the 7 survives.
    setToZero(f);
    EXPECT_EQ(env[0], 7.0f);
    destroyDataFrame(f);
  }
}

TEST(DataFrames, EnvelopesOfAFrame)
{
  DataFrame *f = createDataFrame();
  // Comparing addresses shows that the accessors return the frame's own members, so writing
  // through the reference changes the frame.
  EXPECT_EQ(&getEnvAmp<float>(f), &static_cast<DataFrameAna *>(f)->mvEnv);
  EXPECT_EQ(&getEnvPha<float>(f), &static_cast<DataFrameAna *>(f)->mEnvPha);
  // This frame has no envelope members, which the accessors must detect before they hand out a
  // reference. The lambdas capture it by reference, so it is deleted only after the loop.
  DataFrame *plain = new_connexion(10, 0, true);
  struct Case {
    std::function<void()> call;
    const char *error;
  } cases[] = {
      {[] { getEnvAmp<float>(nullptr); }, "getEnvAmp:: called with uninitialized DataFrame\n"},
      {[&] { getEnvAmp<float>(plain); }, "getEnvAmp:: DataFrame does not contain an Envelope\n"},
      {[] { getEnvPha<float>(nullptr); }, "getEnvPha:: called with uninitialized DataFrame\n"},
      {[&] { getEnvPha<float>(plain); }, "getEnvPha:: DataFrame does not contain an Envelope\n"},
  };
  for (const Case &k : cases)
    EXPECT_EQ(errorOf(k.call), k.error);
  delete plain;
  destroyDataFrame(f);
}

// The views are the frame's own (writes show through) over the even and odd
// values; an odd length gives the extra value to the amplitudes.
TEST(DataFrames, ViewsOfAFrame)
{
  // Length 10 splits into 5 amplitudes and 5 phases, length 7 into 4 and 3.
  for (int n : {10, 7}) {
    DataFrame *f = createDataFrame();
    allocateFrameContent(f, n);
    for (int i = 0; i < n; ++i)
      f->mBD[i] = float(i);
    dorix::VectorSlice<float> &amp = getAmp<float>(f);
    dorix::VectorSlice<float> &pha = getPha<float>(f);
    EXPECT_EQ(&amp, &f->mAmp);
    EXPECT_EQ(&pha, &f->mPha);
    EXPECT_EQ(&getFre<float>(f), &f->mFre);
    ASSERT_EQ(amp.length, (n + 1) / 2) << n;
    ASSERT_EQ(pha.length, n / 2) << n;
    // The elements are read through data and step, which checks the layout itself: for k = 3 the
    // amplitude view must reach mBD[6], which holds 6.
    for (int k = 0; k < amp.length; ++k)
      EXPECT_EQ(amp.data[k * amp.step], float(2 * k)) << n;
    for (int k = 0; k < pha.length; ++k)
      EXPECT_EQ(pha.data[k * pha.step], float(2 * k + 1)) << n;
    amp.data[0] = 42.0f;
    EXPECT_EQ(f->mBD[0], 42.0f);
    destroyDataFrame(f);
  }
  const std::function<void()> calls[] = {[] { getAmp<float>(nullptr); },
                                         [] { getPha<float>(nullptr); },
                                         [] { getFre<float>(nullptr); }};
  // The three accessors share one message, so the text does not tell which of them was called.
  for (const auto &call : calls)
    EXPECT_EQ(errorOf(call), "getAmp:: called with uninitialized DataFrame\n");
  // errorOf keeps only the text, so the type and code need a catch of their own. ADD_FAILURE
  // covers the path on which nothing is thrown.
  try {
    getPha<float>(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const TRNError &e) {
    EXPECT_EQ(e.getType(), ExcGeneral);
    EXPECT_EQ(e.getCode(), -1);
  }
}

TEST(DataFrames, FilterWithStepOne)
{
  DataFrame *f = createDataFrame();
  allocateFrameContent(f, 10);
  const int bins = f->mAmp.size();
  // With no bins the loops below would pass without comparing anything.
  ASSERT_GT(bins, 0);
  for (int k = 0; k < bins; ++k)
    f->mAmp[k] = float(k);
  // The gains are double while the frame holds float. A gain of 0.5 is exact in binary, so the
  // results can be compared with EXPECT_EQ.
  std::vector<double> g(std::size_t(bins), 0.5);
  filterFrame<double>(f, g.data(), bins);
  for (int k = 0; k < bins; ++k)
    EXPECT_EQ(f->mAmp[k], 0.5f * float(k));
  // Another bin count is refused with the frame unchanged.
  std::vector<float> h(std::size_t(bins + 1), 2.0f);
  EXPECT_NE(errorOf([&] { filterFrame<float>(f, h.data(), bins + 1); }), "");
  // Bin 2 went from 2 to 1 in the first filtering; if the refused gains of 2 had been applied it
  // would be 2 again.
  EXPECT_EQ(f->mAmp[2], 1.0f);
  destroyDataFrame(f);
}

TEST(DataFrames, ScalingBaseOfAHandle)
{
  EXPECT_EQ(errorOf([] { getEnvScalingBase(nullptr); }),
            "getEnvScalingBasetrn_handle supplied is not configured");
  Fixture x;
  // A configured handle without a ready scaling base gives null, whereas a null handle throws.
  EXPECT_EQ(getEnvScalingBase(&x.h), nullptr);
  // A ready post-processor serves when the engine is not ready.
  auto *post = new Globals();
  x.h.postProcessors.push_back({post, KIND_SPECTRUM});
  post->mEqualLoudness.mFlags = 3;
  EXPECT_EQ(getEnvScalingBase(&x.h), &post->mEqualLoudness);
  Globals *own = static_cast<Globals *>(x.h.engine);
  own->mEqualLoudness.mFlags = 1; // one flag is not ready
  EXPECT_EQ(getEnvScalingBase(&x.h), &post->mEqualLoudness);
  // With both flags set the engine comes before the post-processor, although that one is still
  // ready.
  own->mEqualLoudness.mFlags = 3;
  EXPECT_EQ(getEnvScalingBase(&x.h), &own->mEqualLoudness);
}

} // namespace
