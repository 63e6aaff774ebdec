// The driver and the library interface on the segmentation module's vector,
// with test modules in the four factory entries.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <csignal>
#include <xmmintrin.h>

#include "road.h"
#include "road_modules.h"
#include "tornel/kernel/TRNmain.h"
#include "tornel/lib/trnlib.h"

namespace {

using namespace trn_2_103_6;
using trntest::Args;

// The window is 2205 samples, and 2205 / 9.977376 is about 221, the hop on which the record counts
// and times further down are based.
const Args kVector = {"trn",       "-nmt",    "-numC",     "1",           "-M2205",
                      "-Np1",      "-R44100", "-oversamp", "9.977376",    "-Wblackman",
                      "-Imem",     "-A",      "-D1",       "-vu_errlev",  "@0@",
                      "-vu_remix", "@1@,@2@", "-P0",       "--data_frame"};

// Owns one library handle for the length of a test. The test modules have to be installed before
// trninit, because it builds its modules through the factory table. A true result means failure,
// so tests check failed before they use g().
struct Engine {
  P_handle *h = nullptr;
  bool failed = true;
  explicit Engine(const Args &a = kVector)
  {
    trntest::roadInit();
    trntest::installTestModules();
    failed = trninit(a.argc(), a.argv(), &h, 0, 0);
  }
  // Runs after a failed set-up too, and then passes a null handle, which shutdown must accept.
  ~Engine() { shutdown(h); }
  // The opaque handle is really a Globals object; the cast is valid only if trninit succeeded.
  Globals &g() { return *static_cast<Globals *>(h); }
};

// Takes samples and a frame count for input 0, then for input 1. Naming the template arguments
// fixes the sample type, so tests can pass nullptr for either input.
int pushF(P_handle *h, const float *a, int n, const float *b, int m)
{
  return process<const float, const float>(h, a, n, b, m);
}
int pushS(P_handle *h, const short *a, int n, const short *b, int m)
{
  return process<const short, const short>(h, a, n, b, m);
}

std::string lastError(int size = 4096)
{
  // Keeps at least one byte so that the pointer is valid for size 0, while the size itself is
  // passed on unchanged. A refused call gives "<false>", which stays distinct from an empty
  // message.
  std::vector<char> buf(std::size_t(size > 0 ? size : 1), 'x');
  if (!getErrorMessage(buf.data(), size))
    return "<false>";
  return buf.data();
}

TEST(TrnLib, SegmentationVectorBuildsOnePatchOfFourModules)
{
  Engine e;
  ASSERT_FALSE(e.failed) << lastError();
  ASSERT_NE(e.h, nullptr);
  Globals &g = e.g();
  ASSERT_EQ(g.mPatches.size(), 1u);
  std::vector<std::string> names;
  for (const auto &m : g.mPatches[0]->mModules)
    names.push_back(m->mName);
  // The order matters as well as the names: memory input first, memory output last.
  EXPECT_EQ(names, (std::vector<std::string>{"ica-num-mem", "raw-fft", "fft", "oca-data-mem"}));
  ASSERT_EQ(g.mParts.size(), 1u);
  EXPECT_FALSE(g.mParts[0].mThread.joinable());
  EXPECT_EQ(getOutputDType(e.h), 128);
  EXPECT_EQ(getNumAudioChannels(e.h), 1);
  EXPECT_EQ(getWindowSize(e.h, 0), 2205);
  // Input 1 is not in use: its window size is reported as -1, but its required frames as 0.
  EXPECT_EQ(getWindowSize(e.h, 1), -1);
  EXPECT_EQ(getRequiredFrames(e.h, 1), 0);
  // 4096 is the first power of two that is not below the window of 2205.
  EXPECT_EQ(getFFTSize(e.h, 0), 4096);
  EXPECT_EQ(g.mCommandLine.substr(0, 9), "trn -nmt ");
}

// With memory in and out the caller runs every module: a thread limit above
// one places no connector, on any channel.
TEST(TrnLib, MemoryInAndOutPlaceNoThreadConnector)
{
  const Args a = {"trn",        "-mt",       "4",       "-numC",     "2",
                  "-M2205",     "-Np1",      "-R44100", "-oversamp", "9.977376",
                  "-Wblackman", "-Imem",     "-A",      "-D1",       "-vu_errlev",
                  "@0@",        "-vu_remix", "@1@,@2@", "-P0",       "--data_frame"};
  Engine e(a);
  ASSERT_FALSE(e.failed) << lastError();
  Globals &g = e.g();
  // Two channels give two patches, each with the full chain of four modules.
  ASSERT_EQ(g.mPatches.size(), 2u);
  for (const Module_Patch *p : g.mPatches) {
    std::vector<std::string> names;
    for (const auto &m : p->mModules)
      names.push_back(m->mName);
    EXPECT_EQ(names, (std::vector<std::string>{"ica-num-mem", "raw-fft", "fft", "oca-data-mem"}));
  }
  // Although four threads are allowed, everything stays in one part without a thread of its own.
  ASSERT_EQ(g.mParts.size(), 1u);
  EXPECT_FALSE(g.mParts[0].mThread.joinable());
}

TEST(TrnLib, BadOptionsGiveTrueANullHandleAndTheMessage)
{
  Engine e({"trn", "-numCx"});
  EXPECT_TRUE(e.failed);
  EXPECT_EQ(e.h, nullptr);
  std::string m;
  // The expected text is put together from the same message table that the library uses, so only
  // the prefix and the layout are fixed here.
  const std::string want =
      "Tornel::Parameter Error::leccmd::\n" +
      CreateMessageString(m, "%s : %s\n\n", LookupMessage("leccmd:unknownflag"), "-numCx");
  EXPECT_EQ(lastError(), want);
  // The size includes the terminating zero: 1 leaves room for an empty string and 6 for five
  // characters. Size 0 has no room even for the zero, so the call is refused and the buffer left
  // alone.
  EXPECT_EQ(lastError(1), "");
  EXPECT_EQ(lastError(6), want.substr(0, 5));
  char c = 'x';
  EXPECT_FALSE(getErrorMessage(&c, 0));
  EXPECT_EQ(c, 'x');
}

TEST(TrnLib, MissingFactoryRefusesByName)
{
  trntest::roadInit();
  // The factory table is global and shared with the other tests, so it is saved here and put back
  // at the end. The checks between are EXPECTs, which do not leave the function and so cannot skip
  // the restore.
  trn_internal::TRNFactoryTable saved = trn_internal::gTRNFactories;
  trntest::installTestModules();
  trn_internal::gTRNFactories.fft = nullptr;
  P_handle *h = nullptr;
  EXPECT_TRUE(trninit(kVector.argc(), kVector.argv(), &h, 0, 0));
  EXPECT_EQ(lastError(), "Tornel::InternalError::new_fft not built yet\n");
  trn_internal::gTRNFactories = saved;
}

TEST(TrnLib, ChannelCountsAndCommandLine)
{
  Engine e({"my trn", "-nmt", "-numC", "0", "-M2205", "-R44100", "-Imem", "-A", "--data_frame"});
  ASSERT_FALSE(e.failed) << lastError();
  // A channel count of 0 is accepted and becomes one channel.
  EXPECT_EQ(e.g().mNumChannels, 1);
  // An argument containing a space is quoted when the command line is joined together.
  EXPECT_EQ(e.g().mCommandLine.substr(0, 14), "\"my trn\" -nmt ");
}

TEST(TrnLib, ProcessFeedsTheRingAndRunsPerHop)
{
  Engine e;
  ASSERT_FALSE(e.failed) << lastError();
  Globals &g = e.g();
  // Nothing given and nothing required polls the engine once.
  g.mRequiredFrames[0] = 0;
  trntest::inputRuns() = 0;
  EXPECT_EQ(pushF(e.h, nullptr, 0, nullptr, 0), 1);
  EXPECT_EQ(trntest::inputRuns().load(), 1);
  // Nothing for input 0 but frames for input 1: nothing runs.
  const float x[4] = {0, 0, 0, 0};
  EXPECT_EQ(pushF(e.h, nullptr, 0, x, 4), 1);
  EXPECT_EQ(trntest::inputRuns().load(), 1);
  // Frames for an input that is not fed from memory.
  EXPECT_EQ(pushF(e.h, x, 1, x, 1), -1);
  EXPECT_EQ(lastError(), "process called for an input that is not fed from memory");
}

TEST(TrnLib, SixteenBitInputScalesWithoutLimit)
{
  Engine e;
  ASSERT_FALSE(e.failed) << lastError();
  Globals &g = e.g();
  // Setting the requirement and the write position by hand makes the two samples land at the start
  // of the ring.
  g.mRequiredFrames[0] = 2;
  g.mWritePos[0] = 0;
  const short s[2] = {32767, -32768};
  EXPECT_GE(pushS(e.h, s, 2, nullptr, 0), 0);
  // The scale is 1 / 32767, so the largest sample becomes exactly 1, while -32768 becomes about
  // -1.00003 and is not clipped.
  EXPECT_EQ(g.mInputRing[0][0], 1.0f);
  EXPECT_EQ(g.mInputRing[0][1], -32768.0f * (1.0f / 32767.0f));
  EXPECT_NEAR(g.mInputRing[0][1], -1.0000305, 1e-7);
}

TEST(TrnLib, StreamGivesOneRecordPerHopInOrder)
{
  Engine e;
  ASSERT_FALSE(e.failed) << lastError();
  // One second of input is pushed in blocks of 1000, which match neither window nor hop; the last
  // block has only 100 samples.
  std::vector<float> in(44100);
  for (std::size_t i = 0; i < in.size(); ++i)
    in[i] = float(i % 100) / 100.0f;
  int level = 0;
  for (std::size_t pos = 0; pos < in.size(); pos += 1000)
    level =
        pushF(e.h, in.data() + pos, int(std::min<std::size_t>(1000, in.size() - pos)), nullptr, 0);
  // The first frame after a window, then one per 221-sample hop.
  const int frames = 1 + (44100 - 2205) / 221;
  // 41895 samples remain after the first window, enough for 189 whole hops, so 190 records are
  // due. Nothing has been fetched yet, and the last process call must therefore report the full
  // count.
  EXPECT_EQ(level, frames);
  EXPECT_EQ(getOBufLevel(e.h), frames);
  // Another record type first in the queue blocks.
  VufInfo v[2];
  // The refused read must not take anything out of the queue, since all the records are still
  // expected below.
  EXPECT_EQ(getOutput(e.h, v, 2), 0);
  std::vector<AmpldBSpecInfo> r(std::size_t(frames) + 5);
  int left = -1;
  EXPECT_EQ(getOutput(e.h, r.data(), int(r.size()), &left), frames);
  EXPECT_EQ(left, 0);
  for (int i = 0; i < frames; ++i)
    EXPECT_DOUBLE_EQ(r[std::size_t(i)].time, i * 221 / 44100.0) << i;
  // A negative capacity fetches nothing.
  EXPECT_EQ(getOutput(e.h, r.data(), -1, &left), 0);
  EXPECT_EQ(processToEOF(e.h, 0), 0);
  EXPECT_EQ(e.g().mParts[0].mState.load(), -1);
}

// After the end of the input the engine takes no more samples: a push is
// refused at once; it used to spin for ever.
TEST(TrnLib, ProcessAfterTheEndOfInputIsRefused)
{
  Engine e;
  ASSERT_FALSE(e.failed) << lastError();
  std::vector<float> in(8820, 0.25f);
  ASSERT_GE(pushF(e.h, in.data(), int(in.size()), nullptr, 0), 0) << lastError();
  EXPECT_GE(processToEOF(e.h, 0), 0) << lastError();
  EXPECT_EQ(pushF(e.h, in.data(), int(in.size()), nullptr, 0), -1);
  EXPECT_EQ(lastError(), "process called after the end of the input");
  // Still no spinning once the end mark is cleared: the stream has ended.
  reset(e.h);
  // The message now differs from the one above because the refusal comes from the input's own
  // state, no longer from the end mark.
  EXPECT_EQ(pushF(e.h, in.data(), int(in.size()), nullptr, 0), -1);
  EXPECT_EQ(lastError(), "process called for an input that takes no more samples");
}

TEST(TrnLib, FrameCountsBeyondTheSampleRangeAreRefused)
{
  Engine e({"trn", "-nmt", "-numC", "2", "-M2205", "-R44100", "-Imem", "-A", "--data_frame"});
  ASSERT_FALSE(e.failed) << lastError();
  const float x[4] = {};
  // With two channels this many frames means 1073741824 * 2 samples, one more than INT_MAX. The
  // refusal has to come before any sample is read, because x holds only four.
  EXPECT_EQ(pushF(e.h, x, INT_MAX / 2 + 1, nullptr, 0), -1);
  EXPECT_EQ(lastError(), "Tornel::InternalError::process called with too many frames");
  // The limit applies to input 1 as well, even when the count for input 0 is acceptable.
  EXPECT_EQ(pushF(e.h, x, 2, x, INT_MAX / 2 + 1), -1);
}

TEST(TrnLib, LibraryModeLeavesTheInterruptHandlerAlone)
{
  struct sigaction mine = {}, seen = {};
  mine.sa_handler = [](int) {};
  sigemptyset(&mine.sa_mask);
  struct sigaction old = {};
  ASSERT_EQ(sigaction(SIGINT, &mine, &old), 0);
  {
    // The inner scope makes shutdown run before the handler is looked at, so set-up and shutdown
    // are both covered.
    Engine e;
    EXPECT_FALSE(e.failed) << lastError();
  }
  // One call does two things: it puts the old handler back and reports in seen the one that was in
  // force until then.
  sigaction(SIGINT, &old, &seen);
  EXPECT_EQ(seen.sa_handler, mine.sa_handler);
}

TEST(TrnLib, ProcessFrameWrongSize)
{
  Engine e;
  ASSERT_FALSE(e.failed) << lastError();
  std::vector<float> f(100);
  EXPECT_EQ(processFrame<const float>(e.h, f.data(), 100, 0.0), -1);
  EXPECT_EQ(lastError(), "processFrame called with wrong frame size");
  std::vector<float> w(2205, 0.5f);
  EXPECT_GE(processFrame<const float>(e.h, w.data(), 2205, 10.0), 0);
  // The position becomes the given time in samples plus half a frame, rounded down: 1102 + 10 =
  // 1112.
  EXPECT_EQ(e.g().mFramesIn, 2205 / 2 + 10);
  EXPECT_EQ(e.g().mInputRing[0][0], 0.5f);
}

TEST(TrnLib, NullHandles)
{
  // Calls that feed samples report -1 for a null handle, the others give 0, and shutdown does
  // nothing.
  EXPECT_EQ(pushF(nullptr, nullptr, 0, nullptr, 0), -1);
  EXPECT_EQ(processFrame<const float>(nullptr, nullptr, 0, 0.0), -1);
  EXPECT_EQ(processToEOF(nullptr, 0), 0);
  EXPECT_EQ(getCurrDelay(nullptr), 0);
  shutdown(nullptr);
}

TEST(TrnLib, CurrentDelaySaturates)
{
  Engine e;
  ASSERT_FALSE(e.failed) << lastError();
  // Plain subtraction would overflow even 64 bits here, as INT64_MAX - (-5) does not fit, so the
  // limit has to be applied without forming that difference.
  e.g().mFramesIn = INT64_MAX;
  e.g().mFramesOut = -5;
  EXPECT_EQ(getCurrDelay(e.h), INT_MAX);
  // This difference fits 64 bits but not an int, so it must stop at INT_MIN instead of losing its
  // upper bits.
  e.g().mFramesIn = -(std::int64_t(1) << 40);
  e.g().mFramesOut = 0;
  EXPECT_EQ(getCurrDelay(e.h), INT_MIN);
  e.g().mFramesIn = 1000;
  e.g().mFramesOut = 10;
  EXPECT_EQ(getCurrDelay(e.h), 990);
}

TEST(TrnLib, FloatingPointControlIsRestored)
{
  trntest::roadInit();
  trntest::installTestModules();
  // The control word belongs to the calling thread, so it is saved here and restored before the
  // test ends.
  const unsigned saved = _mm_getcsr();
  // Round toward zero, flush to zero: not the engine's mode.
  const unsigned mine = (saved & ~0x6000u) | 0x6000u | 0x8000u;
  _mm_setcsr(mine);
  P_handle *h = nullptr;
  const bool failed = trninit(kVector.argc(), kVector.argv(), &h, 0, 0);
  // The low six bits are the sticky exception flags, which ordinary arithmetic may set; they are
  // masked out so that only the modes are compared.
  EXPECT_EQ(_mm_getcsr() & ~0x3Fu, mine & ~0x3Fu);
  const float x[300] = {};
  pushF(h, x, 300, nullptr, 0);
  EXPECT_EQ(_mm_getcsr() & ~0x3Fu, mine & ~0x3Fu);
  AmpldBSpecInfo r[4];
  getOutput(h, r, 4);
  EXPECT_EQ(_mm_getcsr() & ~0x3Fu, mine & ~0x3Fu);
  processToEOF(h, 0);
  EXPECT_EQ(_mm_getcsr() & ~0x3Fu, mine & ~0x3Fu);
  shutdown(h);
  EXPECT_EQ(_mm_getcsr() & ~0x3Fu, mine & ~0x3Fu);
  // The result of trninit is checked only after this line, so a failed set-up cannot leave the
  // changed modes to later tests.
  _mm_setcsr(saved);
  EXPECT_FALSE(failed);
}

TEST(TrnLib, ConstantTranspositionAndDilation)
{
  Engine e;
  ASSERT_FALSE(e.failed) << lastError();
  BreakPointDesc &bp = e.g().mBreakPoints;
  set_const_transpose(e.h, 100, 50);
  // The first curve holds the sum of both arguments, 100 + 50, and BP_TRANS_KE only the second. A
  // single breakpoint makes the value constant over time.
  EXPECT_EQ(bp[BP_TRANS](0.0, false), 150);
  EXPECT_EQ(bp[BP_TRANS].size(), 1u);
  EXPECT_EQ(bp[BP_TRANS_KE](0.0, false), 50);
  set_const_dilate(e.h, 2);
  EXPECT_EQ(bp[BP_DILATE](0.0, false), 2);
}

} // namespace
