// The analysis vectors built from parameter records, and the configured
// handle with its flat functions.
#include <gtest/gtest.h>

#include <cmath>

#include "road.h"
#include "road_modules.h"
#include "road_records.h"
#include "tornel/lib/multianalyses.h"
#include "tornel/lib/trn_flat.h"
#include "tornel/lib/trnlib.h"

namespace {

using namespace trn_2_103_6;
using trn_internal::MultiAnalysesPlan;
using trn_internal::planMultiAnalyses;
using Strings = std::vector<std::string>;

using trntest::segmentationCommon;
const double kOverlap = trntest::kSegmentationOverlap;

// The "@n@" arguments mark real-time slots: errorLevel, remixA and remixB of the same plan must
// come out as 0, 1 and 2. The first test compares the whole vector, so a changed order or an extra
// argument fails as well.
const Strings kSegmentationVector = {
    "trn",       "-nmt",      "-numC",      "1",     "-M2205",      "-Np1", "-R44100",
    "-oversamp", "9.977376",  "-Wblackman", "-Imem", "-A",          "-D1",  "-vu_errlev",
    "@0@",       "-vu_remix", "@1@,@2@",    "-P0",   "--data_frame"};

// Passes the spectrum record alone and leaves the other four record pointers null, so callers can
// expect exactly one vector and no combined front end.
MultiAnalysesPlan planSpectrum(const AnaSyntCommonParams &c, const SpectrumParams &s)
{
  return planMultiAnalyses(c, kOverlap, &s, nullptr, nullptr, nullptr, nullptr, 0, false);
}

// Looks for run as one unbroken sequence, so a flag and its value must stand next to each other
// and in order. An empty run matches any non-empty vector, so it proves nothing.
bool contains(const Strings &v, const Strings &run)
{
  return std::search(v.begin(), v.end(), run.begin(), run.end()) != v.end();
}

TEST(MultiAnalyses, SegmentationRecordGivesItsVector)
{
  SpectrumParams s;
  const MultiAnalysesPlan p = planSpectrum(segmentationCommon(), s);
  ASSERT_EQ(p.vectors.size(), 1u);
  EXPECT_FALSE(p.combined);
  EXPECT_EQ(p.vectors[0].args, kSegmentationVector);
  EXPECT_EQ(p.vectors[0].kind, 2);
  EXPECT_EQ(p.vectors[0].slots.errorLevel, 0);
  EXPECT_EQ(p.vectors[0].slots.remixA, 1);
  EXPECT_EQ(p.vectors[0].slots.remixB, 2);
}

// Each row changes one aspect of the common parameters and names the arguments that must appear or
// vanish. The rows stay independent because every pass starts from a new copy.
TEST(MultiAnalyses, VectorCases)
{
  struct Case {
    const char *what;
    std::function<void(AnaSyntCommonParams &)> set;
    // One contiguous run, not a set: {"-D1", "-icps", "1500,2,5"} also fixes where the flag
    // stands.
    Strings present;
    // Each string here is looked up by itself and must equal no argument at all.
    Strings absent;
  } cases[] = {
      {"triangular", [](AnaSyntCommonParams &c) { c.windowType = 1; }, {"-Wtriangular"}, {}},
      {"hanning", [](AnaSyntCommonParams &c) { c.windowType = 2; }, {"-Whanning"}, {}},
      {"transmo -1",
       [](AnaSyntCommonParams &c) { c.transposeMode = 5; },
       {"-trans", "0", "-transmo", "-1"},
       {"-transke"}},
      {"transmo 2", [](AnaSyntCommonParams &c) { c.transposeMode = 2; }, {"-transmo", "2"}, {}},
      {"no transmo", [](AnaSyntCommonParams &) {}, {}, {"-trans"}},
      {"remix 2 with synthesis",
       [](AnaSyntCommonParams &c) {
         // With synthesis the remix values are written as the constants "1,1" instead of
         // "@1@,@2@", so no slot is left to control them and both remix indices become -1.
         c.vuRemix = 2;
         c.synthesis = true;
       },
       {"-vu_remix", "1,1", "-vu_res", "1"},
       {}},
      {"icps",
       [](AnaSyntCommonParams &c) {
         // Two sync channels yield the "2,5" in the argument. The next row gives a single channel
         // and expects no -icps at all.
         c.interChannel.channelCount = 2;
         c.interChannel.syncChannels = {2, 5};
       },
       {"-D1", "-icps", "1500,2,5"},
       {}},
      {"icps one channel",
       [](AnaSyntCommonParams &c) { c.interChannel.syncChannels = {2}; },
       {},
       {"-icps"}},
      {"verbose",
       [](AnaSyntCommonParams &c) { c.verbosity = 1; },
       {"trn", "-nmt", "-v", "-numC"},
       {}},
      {"transients kept",
       [](AnaSyntCommonParams &c) { c.preserveTransients = true; },
       {"-P1", "-td_ampfac", "@3@", "-td_relax", "@4@", "-td_relaxto", "@5@"},
       {"-P0"}},
      {"shape",
       [](AnaSyntCommonParams &c) { c.shape = true; },
       {"-vu_errlev", "@0@", "-shape", "1", "-vu_remix", "@1@,@2@"},
       {}},
  };
  for (const Case &k : cases) {
    // A new copy for each row keeps one row's settings out of the next.
    AnaSyntCommonParams c = segmentationCommon();
    k.set(c);
    SpectrumParams s;
    const MultiAnalysesPlan p = planSpectrum(c, s);
    ASSERT_EQ(p.vectors.size(), 1u) << k.what;
    const Strings &v = p.vectors[0].args;
    // Rows that only forbid arguments leave this list empty, and there is then nothing to search
    // for.
    if (!k.present.empty()) {
      EXPECT_TRUE(contains(v, k.present)) << k.what;
    }
    // Whole arguments are compared, so "-trans" is not found inside "-transke" or "-transmo".
    for (const std::string &a : k.absent)
      EXPECT_EQ(std::count(v.begin(), v.end(), a), 0) << k.what << " " << a;
    if (std::string(k.what) == "remix 2 with synthesis") {
      EXPECT_EQ(p.vectors[0].slots.remixA, -1);
      EXPECT_EQ(p.vectors[0].slots.remixB, -1);
    }
  }
}

// 1e100 has no exact double, and fixed notation must print all 101 integer digits of the nearest
// one plus six decimals. A formatting buffer of modest size, or a switch to exponent notation,
// would show up here.
TEST(MultiAnalyses, LargeValuesKeepEveryDigit)
{
  SpectrumParams s;
  s.vuFreq = 1e100;
  const MultiAnalysesPlan p = planSpectrum(segmentationCommon(), s);
  ASSERT_EQ(p.vectors.size(), 1u);
  // Python's "%f" % 1e100.
  EXPECT_TRUE(contains(p.vectors[0].args,
                       {"-Vuf", "10000000000000000159028911097599180468360808563945281389781327"
                                "557747838772170381060813469985856815104.000000"}));
}

TEST(MultiAnalyses, ResamplingSizes)
{
  // Halving the rate from 44100 to 22050 halves the window in samples, 1024 * 22050 / 44100 = 512,
  // so it covers the same time. The block of 128 equals 512 / 4, the window over the overlap
  // passed in.
  AnaSyntCommonParams c = segmentationCommon();
  c.sampleRate = 44100;
  c.analysisRate = 22050;
  c.windowSize = 1024;
  SpectrumParams s;
  const MultiAnalysesPlan p =
      planMultiAnalyses(c, 4.0, &s, nullptr, nullptr, nullptr, nullptr, 0, false);
  EXPECT_TRUE(p.resample);
  EXPECT_EQ(p.resamplerBlock, 128);
  EXPECT_EQ(p.analysisWindow, 512);
  EXPECT_EQ(p.analysisRate, 22050);
  EXPECT_TRUE(contains(p.vectors[0].args, {"-M512", "-Np1", "-R22050"}));
  // Called directly with the block and rates from above: 128 goes to -M, the input rate to -R, the
  // output rate to -H and 50 to -resS.
  EXPECT_EQ(trn_internal::resampleArgs(1, 128, 44100, 22050, 50),
            (Strings{"trn", "-M128", "-nmt", "-H22050", "-resS", "50", "-Imem", "-numC", "1",
                     "-quiet", "-R44100", "--"}));
}

TEST(MultiAnalyses, NoRecordIsAFrontEndAlone)
{
  const MultiAnalysesPlan p = planMultiAnalyses(segmentationCommon(), kOverlap, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, 0, false);
  EXPECT_TRUE(p.combined);
  EXPECT_TRUE(p.vectors.empty());
  EXPECT_TRUE(contains(p.frontEnd, {"-Imem", "-Araw", "0", "--"}));
  // Planning needs no set-up, but building a handle does: both calls come before initMultiAnalyses
  // here and in the Handle fixture.
  trntest::roadInit();
  trntest::installTestModules();
  TRN_handleS *h = initMultiAnalyses(segmentationCommon(), kOverlap, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, 0, false);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->kind, 64);
  EXPECT_TRUE(h->postProcessors.empty());
  // This handle has no fixture around it, so it is released by hand.
  trn_deinit(h);
  // With two records each analysis reads the full spectrum.
  SpectrumParams s;
  VufParams u;
  // The second vector's error level is "@3@" because the first analysis already uses slots 0 to 2.
  // Slot numbers run on across the vectors, so two analyses never control the same slot.
  const MultiAnalysesPlan q =
      planMultiAnalyses(segmentationCommon(), kOverlap, &s, nullptr, nullptr, &u, nullptr, 0, true);
  ASSERT_EQ(q.vectors.size(), 2u);
  EXPECT_TRUE(contains(q.vectors[0].args, {"-memfullfft", "-A"}));
  EXPECT_TRUE(contains(q.vectors[1].args, {"-memfullfft", "-A", "-OV", "-vu_errlev", "@3@"}));
  EXPECT_TRUE(contains(q.frontEnd, {"-Imem", "224", "-Araw", "28", "--"}));
}

// A refused configuration comes back as a null handle, and the reason has to be fetched separately
// with getErrorMessage.
TEST(MultiAnalyses, RefusalsGiveNullAndTheirMessage)
{
  trntest::roadInit();
  char buf[256];
  SpectrumParams s;
  // The eighth argument, 1.0 where the accepted calls pass 0, is all that makes this call fail.
  EXPECT_EQ(initMultiAnalyses(segmentationCommon(), kOverlap, &s, nullptr, nullptr, nullptr,
                              nullptr, 1.0, false),
            nullptr);
  ASSERT_TRUE(getErrorMessage(buf, sizeof buf));
  EXPECT_STREQ(buf, "initMultiAnalyses::fixed pool_allocator not available");
  MA_EnvelopeParams env;
  // The spectrum record only points to env, so env has to stay alive through the call below.
  env.type = 1;
  s.envelope = &env;
  EXPECT_EQ(initMultiAnalyses(segmentationCommon(), kOverlap, &s, nullptr, nullptr, nullptr,
                              nullptr, 0, false),
            nullptr);
  ASSERT_TRUE(getErrorMessage(buf, sizeof buf));
  EXPECT_STREQ(buf, "envelope type is not suitable for SpectrumParams");
}

// A spectrum handle on the segmentation vector, with three real-time slots.
struct Handle {
  // Stays null when the configuration is refused, which is why each test asserts on it before
  // going further.
  TRN_handleS *h = nullptr;
  // The set-up calls must precede initMultiAnalyses. The record s ends with the constructor, so
  // nothing may reach it through the handle afterwards.
  Handle()
  {
    trntest::roadInit();
    trntest::installTestModules();
    SpectrumParams s;
    h = initMultiAnalyses(segmentationCommon(), kOverlap, &s, nullptr, nullptr, nullptr, nullptr, 0,
                          false);
    // Only ever grows the table, so that slots 0 to 2 named by the segmentation vector can be read
    // by slot() even if the engine made fewer.
    if (h && h->engine->mRtParams.size() < 3)
      h->engine->mRtParams.resize(3);
  }
  // Also runs with a null h after a failed set-up, which trn_deinit accepts. A Handle must not be
  // copied, since both copies would release the same h.
  ~Handle() { trn_deinit(h); }
  // Does no range check; i must be below the size the constructor ensured, and h and its engine
  // must be non-null.
  double slot(int i) const { return h->engine->mRtParams[i]; }
};

// The three arguments do not go to slots in order: the first two land in slots 1 and 2, the third
// in slot 0, following the slot indices of the segmentation plan.
TEST(ConfiguredHandle, RemixValuesGoToTheirSlots)
{
  Handle x;
  ASSERT_NE(x.h, nullptr);
  EXPECT_EQ(x.h->kind, 2);
  struct Case {
    double a, b, c;
    // The third value as stored, limited to 0..1: 1.5 becomes 1, -0.2 becomes 0, NaN becomes 0 and
    // 0.3 passes unchanged. NaN needs this separate expected value because it never compares equal
    // to itself.
    double want0;
  } cases[] = {
      {0.5, 0.25, 1.5, 1.0}, {1, 2, -0.2, 0.0}, {3, 4, std::nan(""), 0.0}, {5, 6, 0.3, 0.3}};
  for (const Case &k : cases) {
    trn_setSNReMixVal(x.h, k.a, k.b, k.c);
    EXPECT_EQ(x.slot(1), k.a);
    EXPECT_EQ(x.slot(2), k.b);
    EXPECT_EQ(x.slot(0), k.want0) << k.c;
  }
  // Slots the handle does not have, and null handles, change nothing.
  trn_setTrReMixVal(x.h, 7, 8, 9);
  // Slot 0 still holds 0.3 from the last row, so a stray write by either call would show in the
  // next check.
  set_glottis_Rd(x.h, 7);
  EXPECT_EQ(x.slot(0), 0.3);
  // No result is compared for the null handles; the calls pass by returning at all.
  trn_setSNReMixVal(nullptr, 1, 1, 1);
  trn_setTrReMixVal(nullptr, 1, 1, 1);
  trn_set_noise_err(nullptr, 1);
  trn_deinit(nullptr);
}

// Buffer sizes are frames per channel, so ten queued records over two channels count as 5.
TEST(ConfiguredHandle, FramesPerChannelAndWarpIndices)
{
  Handle x;
  ASSERT_NE(x.h, nullptr);
  P_handle *e = x.h->engine;
  e->mNumChannels = 2;
  // All ten are dB spectrum records, so only the spectrum count may rise and the other kinds must
  // add up to 0.
  for (int i = 0; i < 10; ++i)
    e->mOutQueue.push_back(new AmpldBSpecInfoTagged);
  BufferSizes b;
  getOBufSizes(x.h, b);
  EXPECT_EQ(b.spectrum, 5);
  EXPECT_EQ(b.sound + b.envelope + b.transients + b.vuf + b.f0, 0);
  EXPECT_EQ(trn_getOBufSize(x.h), 5);
  e->mNumChannels = 1;
  try {
    // Index 3 with -1 for all the others must raise an error; ADD_FAILURE catches the case where
    // the call returns normally.
    x.h->setEnvWarpRTCtrl(3, -1, -1, -1);
    ADD_FAILURE() << "no error";
  } catch (const TRNError &err) {
    EXPECT_STREQ(err.what(), "setEnvWarpRTCtrl::inconsistent init for realtime control indices.");
  }
  // These indices are accepted, and the warp array can then be set. Its call returns 0 and leaves
  // 0 in slot 1, while setMEnvWarp on the same handle still returns -1.
  x.h->setEnvWarpRTCtrl(1, 0, -1, -1);
  const double xs[2] = {0, 100}, ys[2] = {0, 200};
  EXPECT_EQ(trn_set_env_warp_array(x.h, 2, xs, ys), 0);
  EXPECT_EQ(x.slot(1), 0);
  EXPECT_EQ(setMEnvWarp(x.h, 2, xs, ys), -1);
}

// Setting keeps the points before the start index and replaces everything from there on. That one
// rule covers overwriting, appending (start equal to the size) and emptying (start 0, count 0).
TEST(ConfiguredHandle, BreakPointEntries)
{
  Handle x;
  ASSERT_NE(x.h, nullptr);
  const double xs[3] = {0, 1, 2}, ys[3] = {1, 2, 4};
  EXPECT_EQ(trn_setBPFEntries(x.h, BP_DILATE, 0, 3, xs, ys), 1);
  EXPECT_EQ(trn_getBPFSize(x.h, BP_DILATE), 3);
  // An unknown selector gives -1, which keeps it apart from an empty function, whose size is 0.
  EXPECT_EQ(trn_getBPFSize(x.h, 7), -1);
  double gx[3] = {}, gy[3] = {};
  // Reads two points from index 1, so gx[1] and gy[1] hold the third point, (2, 4).
  EXPECT_EQ(trn_getBPFEntries(x.h, BP_DILATE, 1, 2, gx, gy), 1);
  EXPECT_EQ(gx[1], 2);
  EXPECT_EQ(gy[1], 4);
  // Index 1 plus three points would reach 4 while only 3 exist; the read is refused, not
  // shortened.
  EXPECT_EQ(trn_getBPFEntries(x.h, BP_DILATE, 1, 3, gx, gy), 0);
  const double more[1] = {3};
  EXPECT_EQ(trn_setBPFEntries(x.h, BP_DILATE, 3, 1, more, more), 1); // appends
  EXPECT_EQ(trn_getBPFSize(x.h, BP_DILATE), 4);
  // Start 5 lies beyond the 4 points and would leave a gap, so it is refused even though no point
  // is passed.
  EXPECT_EQ(trn_setBPFEntries(x.h, BP_DILATE, 5, 0, more, more), 0);
  EXPECT_EQ(trn_setBPFEntries(x.h, BP_DILATE, 0, 0, more, more), 1); // empties
  EXPECT_EQ(trn_getBPFSize(x.h, BP_DILATE), 0);
}

TEST(ConfiguredHandle, ResamplingHandle)
{
  Handle x, y;
  ASSERT_NE(x.h, nullptr);
  ASSERT_NE(y.h, nullptr);
  // y's engine as x's resampling stage at 22050 Hz; the handle owns it.
  x.h->resampler = new TRNConfigInfo(y.h->engine, 1);
  // Ownership has moved to x's resampler, so y must let go of the engine or both handles would
  // release it.
  y.h->engine = nullptr;
  P_handle *r = x.h->resampler->engine;
  r->mSampleRate = 22050;
  // Engine needs 2205 at 44100, the stage 2205 with a 2205-frame buffer:
  // 2205 + (ceil(2205 * 2 / 2205) - 1) * 2205 + max(1, ceil(2)).
  EXPECT_EQ(trn_getRequiredSampleFrames(x.h, 0), 2205 + 2205 + 2);
  const float f[2205] = {};
  // Frame-wise processing is refused as long as the two rates differ; the flat function reports it
  // as -1 and keeps the text for trn_getErrorMessage.
  EXPECT_EQ(trn_process_frame_f(x.h, f, 2205, 0.0), -1);
  char m[256] = "";
  trn_getErrorMessage(m, sizeof m);
  EXPECT_STREQ(m, "process_frame is not supported when the input sample rate and the processing "
                  "sample rate are different, considering resampling on output instead");
  // Without a stage rate there is no ratio to work with, so the size query must fail instead of
  // returning a number.
  r->mSampleRate = 0;
  EXPECT_EQ(trn_getRequiredSampleFrames(x.h, 0), -1);
  trn_getErrorMessage(m, sizeof m);
  EXPECT_STREQ(m, "Tornel::InternalError::getRequiredFrames no sample rate info in resampler\n");
}

// A refused call must leave the function exactly as it was, including when some of the new points
// were acceptable on their own. In the first row x=3 fits after x=2, but 2.5 after it does not,
// and the 3 must not remain.
TEST(ConfiguredHandle, RefusedBreakPointsKeepTheOldOnes)
{
  Handle x;
  ASSERT_NE(x.h, nullptr);
  const double xs[3] = {0, 1, 2}, ys[3] = {1, 2, 4};
  const double late[2] = {3, 2.5}, early[1] = {0.5};
  struct Case {
    const char *what;
    int start, count;
    const double *x, *y;
    const char *message; // null: no message kept
  } cases[] = {
      {"out of order among the new", 3, 2, late, late,
       "BPF:push_back:: try to add a breakpoint at x=2.500000 before the end x=3.000000\n"},
      {"before the kept points", 2, 1, early, early,
       "BPF:push_back:: try to add a breakpoint at x=0.500000 before the end x=1.000000\n"},
      {"no x values", 0, 1, nullptr, ys, nullptr},
      {"no y values", 0, 1, xs, nullptr, nullptr},
  };
  for (const Case &k : cases) {
    // Start 0 replaces whatever the previous row left, so each row begins with the same three
    // points.
    ASSERT_EQ(trn_setBPFEntries(x.h, BP_DILATE, 0, 3, xs, ys), 1);
    // Clears the stored text, so a message from an earlier row can neither satisfy this one nor
    // spoil the rows that expect none.
    setErrorMessage("");
    EXPECT_EQ(trn_setBPFEntries(x.h, BP_DILATE, k.start, k.count, k.x, k.y), 0) << k.what;
    double gx[3] = {}, gy[3] = {};
    ASSERT_EQ(trn_getBPFSize(x.h, BP_DILATE), 3) << k.what;
    ASSERT_EQ(trn_getBPFEntries(x.h, BP_DILATE, 0, 3, gx, gy), 1);
    EXPECT_EQ(gx[2], 2) << k.what;
    EXPECT_EQ(gy[2], 4) << k.what;
    char m[256] = "";
    trn_getErrorMessage(m, sizeof m);
    if (k.message) {
      // Searches for the text instead of comparing it whole, which allows other text around it.
      EXPECT_NE(std::string(m).find(k.message), std::string::npos) << k.what << ": " << m;
    } else {
      EXPECT_STREQ(m, "") << k.what;
    }
  }
  // The f0 function refuses a point before its last one with a message, not
  // an exception through the C function, and appends none of them.
  const double fx[2] = {1, 0.5}, fy[2] = {100, 200};
  setErrorMessage("");
  trn_setMBpF0(x.h, 0, 2, fx, fy);
  char m[256] = "";
  trn_getErrorMessage(m, sizeof m);
  EXPECT_NE(std::string(m).find("MBPF:push_back:: try to add a breakpoint at x=0.500000"),
            std::string::npos)
      << m;
  // Held by reference, so the sizes checked below follow the later call without another lookup.
  const auto &f0 = static_cast<Globals *>(x.h->engine)->mF0Bpf[0];
  ASSERT_EQ(f0.mTimes.size(), 1u);
  // The point at x=1 was valid by itself, yet it is absent because 0.5 came after it in the same
  // call.
  EXPECT_EQ(f0.mTimes[0].size(), 0);
  // With count 1 only the first point, (1, 100), is read, and the same data is now accepted.
  trn_setMBpF0(x.h, 0, 1, fx, fy);
  EXPECT_EQ(f0.mTimes[0].size(), 1);
}

// Feeds one second of sound in ten blocks and counts the frames that come out, emptying the queue
// after each block.
TEST(ConfiguredHandle, StreamsFramesThroughTheFlatFunctions)
{
  Handle x;
  ASSERT_NE(x.h, nullptr);
  std::vector<float> in(4410, 0.25f);
  int total = 0;
  for (int i = 0; i < 10; ++i) {
    const int n = trn_process_f(x.h, in.data(), int(in.size()));
    ASSERT_GE(n, 0);
    AmpldBSpecInfo r[64];
    // A block of 4410 samples yields about 20 frames at a step of 221, so 64 records leave ample
    // room.
    total += trn_2_103_6::getOutput(x.h->engine, r, 64);
  }
  // Frames held back at the end appear only through trn_finish, which is called until it stops
  // returning a positive value, with the queue emptied each time.
  while (trn_finish(x.h, 1) > 0) {
    AmpldBSpecInfo r[64];
    total += trn_2_103_6::getOutput(x.h->engine, r, 64);
  }
  // The step of 221 is the window 2205 divided by the overlap 9.977376. One frame for the first
  // window plus 41895 / 221 = 189 whole steps gives 190.
  EXPECT_EQ(total, 1 + (44100 - 2205) / 221);
}

} // namespace
