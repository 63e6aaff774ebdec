// Steady paths allocate nothing: streaming through the sample buffer once its
// blocks exist (nor any system call), envelope scaling once its work vectors
// are sized.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "testing/noalloc.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/data/FftFrame.h"
#include "tornel/data/connexion.h"
#include "tornel/data/phase_remap.h"
#include "tornel/envelope/EnvComponent.h"
#include "tornel/kernel/TRNIOBuffer.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/envscaling.h"
#include "tornel/util/filterframe.h"

using namespace trn_2_103_6;

namespace {

// One round stores 100 frames channel by channel and 30 interleaved, and takes out the same
// amounts. The fill level therefore ends where it began, so more rounds need no more blocks. The
// interleaved call reads 60 values from in.
void stream(TRNIOBuffer &b, std::vector<float> &in, std::vector<short> &out, int rounds)
{
  identicGetMax<float> mod(0.0f);
  for (int r = 0; r < rounds; ++r) {
    for (int c = 0; c < 2; ++c)
      b.storeData(in.data(), 100, c, mod);
    b.getData(out.data(), 100);
    b.storeData(in.data(), 30); // interleaved
    b.getData(out.data(), 30);
  }
}

TEST(IOBufferRig, SteadyStreamingAllocatesNothing)
{
  TRNIOBuffer b;
  ASSERT_TRUE(b.initBuffers(64, 2));
  std::vector<float> in(200, 0.25f);
  std::vector<short> out(400);
  // Each round moves the position within a block by 130 - 2 * 64 = 2, so all even offsets recur
  // after 32 rounds and 100 rounds visit them three times.
  stream(b, in, out, 100); // warm up over every phase of 130 frames a round in blocks of 64
  {
    // The inner scope limits the count to the streaming and ends the counter before the system
    // call check starts.
    tavotest::noalloc::Counter counter;
    stream(b, in, out, 1000);
    EXPECT_EQ(counter.count(), 0);
  }
  // Receives the number of the system call for the failure text. Only the result made fails the
  // test, so other outcomes of the check pass.
  long number = -1;
  const auto r = tavotest::noalloc::runWithoutSyscalls([&] { stream(b, in, out, 200); }, &number);
  EXPECT_NE(r, tavotest::noalloc::SyscallResult::made) << "system call " << number;
}

} // namespace

namespace {

TEST(EnvScalingRig, ScalingAllocatesNothingOnceSized)
{
  // A half spectrum of 257 bins, both ends included, belongs to a transform of 2 * 257 - 2 = 512
  // points, the length the lifter needs.
  const int n = 257, N = 2 * n - 2;
  trn_internal::EnvScalingBase base;
  base.mPowWeights.resize(n);
  for (int i = 0; i < n; ++i)
    base.mPowWeights[i] = 1.0f;
  trn_internal::FBpf_DynScale dyn;
  // Supplies a non-null address and nothing more; the scaling must not read through it, because
  // only one char is there.
  char engine = 0;
  dyn.mGlobals = reinterpret_cast<Globals *>(&engine);
  dyn.mSampleRate = 44100;
  dyn.mLifter.resize(N);
  // Keeps indices 0 to 19 and their mirror images 493 to 511. The symmetry about 0 is that of a
  // real, even sequence.
  for (int q = 0; q < N; ++q)
    dyn.mLifter[q] = (q < 20 || N - q < 20) ? 1.0f : 0.0f;
  dyn.mFreqs.resize(2);
  dyn.mParamA.resize(2);
  dyn.mParamB.resize(2);
  // The upper breakpoint sits at half the sample rate, so the curve reaches the top of the
  // spectrum.
  dyn.mFreqs[1] = 22050;
  dorix::DoriXVectorDC<float> env(n);
  // Rewrites env with values from 0 down to -1.6, so each mode scales the same input and not the
  // previous mode's result.
  auto fill = [&] {
    for (int i = 0; i < n; ++i)
      env[i] = -static_cast<float>(i % 17) * 0.1f;
  };
  // Runs modes 0 to 3 in turn. A mode left out here would have neither its vectors sized in
  // advance nor its allocations counted.
  auto all = [&] {
    for (int mode = 0; mode < 4; ++mode) {
      base.mScalingType = mode;
      fill();
      scaleAmpEnvelope(&base, env, 0.5f, 1.5f, 2.0f, 1.0f, false, true, &dyn);
    }
  };
  all(); // sizes the work vectors and the transform set-up
  tavotest::noalloc::Counter counter;
  for (int i = 0; i < 20; ++i)
    all();
  EXPECT_EQ(counter.count(), 0);
  // Makes sure the scaling yields a usable number and does not merely run without allocating.
  EXPECT_TRUE(std::isfinite(env[3]));
}

} // namespace

namespace {

TEST(FrameRig, ReusedFramesAllocateNothing)
{
  DataFrame a(1026, 0x400, true), b(1026, 0x400, true);
  // Gives the header a vector of its own to copy, so header storage is covered as well as the
  // sample data.
  a.fhead.mvDilation.resize(3);
  b.assignTo(a, true); // sizes b's vectors
  tavotest::noalloc::Counter counter;
  for (int i = 0; i < 100; ++i) {
    // Resizing to the size already held must keep the buffer.
    a.resize(1026, false);
    a.mBD[i] = static_cast<float>(i);
    b.assignTo(a, true);
    // Swapping hands b's storage to a and the reverse. This stays free of allocation only because
    // both frames were brought to equal sizes before the counter started.
    b.swapSuppData(&a);
    a.fhead.FrameHeaderBase::swapDataFrom(b.fhead);
  }
  EXPECT_EQ(counter.count(), 0);
}

// Covers copying transform frames and combining envelope components as vector expressions, neither
// of which may create a temporary buffer on the heap.
TEST(FrameRig, FftFramesAndEnvelopesAllocateNothingAtOneSize)
{
  FftFrame a, b;
  a.mFftCplx.resize(512);
  a.mFreqReass.resize(513);
  a.initAmpPha(1024, true, true);
  b.assignTo(a, true);
  DataFrame plain(1026, 0x100, true);
  using Amp = trn_2_103_6::EnvComponent<float, false>;
  Amp env, src, work;
  dorix::DoriXVectorDC<float> ones(513, 1.0f), diff(513);
  env.assignComponent(ones, 10, true, 0.5f);
  src.assignComponent(ones, 5, true, 0.5f);
  work = env;
  // One round of everything under test. It runs once before counting so that every destination
  // already has its final size.
  auto hop = [&](int i) {
    a.mAmpPha[i] = static_cast<float>(i);
    b.assignTo(a, true);
    b.assignTo(plain, false); // empties, keeps the storage
    b.assignTo(a, false);
    // Starts again from env each round; otherwise the added and removed components would pile up
    // in work.
    work = env;
    work.addComponent(src);
    work.remComponent(src, "source");
    // The joined expression supplies one value per bin, with a leading 1 for bin 0 where the plain
    // index would be 0.
    work.addComponent(dorix::horzcat(1.0f, dorix::Range<int>(1, 512)), 4);
    work.remComponent(dorix::log(ones), 4, "radiation");
    diff = work - env;
  };
  hop(0); // the plain frame's buffer sizes b's once
  tavotest::noalloc::Counter counter;
  for (int i = 0; i < 100; ++i)
    hop(i);
  EXPECT_EQ(counter.count(), 0);
}

// Carries just the members the remapping functions use. They accept it because they are templates
// over the frame type, so these member names must match what the templates read.
struct RemapFrame {
  FrameHeader fhead{true};
  dorix::DoriXVectorDC<dorix::cplx<float>> mvOriCplx_Sin;
  dorix::DoriXVectorDC<int> mvMaxPos, mvMinPos, mvRegionBounds;
  dorix::DoriXVectorDC<float> mFre;
};

TEST(FrameRig, PhaseRemappingAllocatesNothingOnceSized)
{
  RemapFrame f;
  const int n = 513;
  f.mvOriCplx_Sin.resize(n);
  f.fhead.mvBinOffset.resize(n);
  f.mFre.resize(n);
  for (int k = 0; k < n; ++k) {
    f.mvOriCplx_Sin[k] = dorix::cplx<float>(1, 0);
    // Offsets cycle through -1, 0 and 1, so bins are remapped downwards, upwards and not at all.
    f.fhead.mvBinOffset[k] = k % 3 - 1;
    f.mFre[k] = 86.1328125f * k;
  }
  // The cycle gives -1 at bin 0 and 512 % 3 - 1 = 1 at bin 512, both pointing outside the
  // spectrum.
  f.fhead.mvBinOffset[0] = f.fhead.mvBinOffset[n - 1] = 0; // no diagnostics
  // Peak p at 10p + 5 lies midway between bounds 10p and 10p + 10. Fifty peaks need 51 bounds,
  // hence the extra 500 after the loop.
  for (int p = 0; p < 50; ++p) {
    f.mvMaxPos.push_back(10 * p + 5);
    f.mvRegionBounds.push_back(10 * p);
  }
  f.mvRegionBounds.push_back(500);
  f.mvMinPos.push_back(0);
  f.fhead.mSampleRate = 44100;
  f.fhead.mInFrameStep = 256;
  dorix::DoriXVectorDC<int> table;
  dorix::DoriXVectorDC<float> phases(n);
  dorix::DoriXVector<float> work;
  auto hop = [&] {
    // The steps run once with a negative F0 and once with 172.265625, which is two bin spacings of
    // 86.1328125. Both cases are thus exercised before the counting begins.
    f.fhead.mF0 = -1;
    trn_internal::prepPhaseReMap(f, table, 86.1328125f);
    trn_internal::reMapPhaseBins(f, table, phases, work, 86.1328125f);
    f.fhead.mF0 = 172.265625;
    trn_internal::prepPhaseReMap(f, table, 86.1328125f);
    trn_internal::reMapPhaseBins(f, table, phases, work, 86.1328125f);
    trn_internal::unwrapFreqs(f, 1024);
  };
  hop();
  tavotest::noalloc::Counter counter;
  for (int i = 0; i < 20; ++i)
    hop();
  EXPECT_EQ(counter.count(), 0);
}

} // namespace

namespace {

// Runs the frame filter with float and with double factors, then the frequency smoothing and phase
// decoding, all on buffers sized beforehand.
TEST(FilterRig, FrameFilteringAllocatesNothing)
{
  DataFrame d(1026, 0x200, false);
  d.mTag = 1;
  // The two factor sets nearly cancel, 0.999 * 1.001 = 0.999999, so fifty rounds on the same data
  // do not drift far.
  std::vector<float> f(513, 0.999f);
  std::vector<double> g(513, 1.001);
  dorix::DoriXVectorDC<float> env(513, 1.0f), phases(513, 0.0f);
  dorix::DoriXVectorDC<double> fr(8, 0.1), am(8, 1.0);
  std::vector<dorix::cplx<float>> spec(513, {1.0f, 1.0f});
  trn_internal::AnaFilterData ana;
  // The filter data refers to the vectors by pointer and takes the spectrum's length separately,
  // so those vectors must outlive it and the count must match spec.
  ana.envelope = &env;
  ana.peakFreqs = &fr;
  ana.peakAmps = &am;
  ana.spectra[0] = spec.data();
  ana.spectraCount[0] = 513;
  dorix::DoriXVector<float> target(513, 2.0f), tracked(513, 1.0f);
  tavotest::noalloc::Counter counter;
  for (int i = 0; i < 50; ++i) {
    trn_internal::filterFrame(&d, &ana, f.data(), 513, 1);
    trn_internal::filterFrame(&d, &ana, g.data(), 513, 1);
    filterFreqLim(target, tracked, 0.01f, 0.5, phases);
    filterFreq(target, tracked, 0.5, phases);
    decodePhaseNewPC(phases, tracked);
  }
  EXPECT_EQ(counter.count(), 0);
}

} // namespace

namespace {

// Alternates between an analysis frame and a plain one as the source: the plain one empties b's
// analysis vectors, and the next copy must fit into the storage they kept.
TEST(FrameRig, AnalysisFramesAllocateNothingAtOneSize)
{
  DataFrameAna a(1026, 0x400), b(1026, 0x400);
  DataFrame plain(1026, 0x400, true);
  a.mvOriCplx.resize(512);
  a.mvEnv.values().resize(513);
  a.mEnvPha.values().resize(513);
  a.mvSinPar0.resize(40);
  a.mvSinPar1.resize(40);
  a.mvMaxPos.resize(40);
  a.mvRegionBounds.resize(41);
  b.assignTo(a, true); // sizes b's vectors
  std::vector<float> f(513, 0.999f);
  tavotest::noalloc::Counter counter;
  for (int i = 0; i < 50; ++i) {
    a.mvEnv[i] = static_cast<float>(i);
    b.assignTo(a, false);
    // Two swaps in a row give each frame its own contents back, so the storage passes through both
    // directions each round.
    b.swapSuppData(&a);
    a.swapSuppData(&b);
    b.assignTo(plain, false); // clears, keeps the storage
    b.assignTo(a, false);
    // The cast makes the filter work through the base type although b is an analysis frame.
    trn_internal::filterFrame(static_cast<DataFrame *>(&b), f.data(), 513, 1);
  }
  EXPECT_EQ(counter.count(), 0);
}

} // namespace

namespace {

// Endless frames; every third answer says more is to come (result 2).
class CountingSource : public Module {
public:
  // Creates the frame that is passed downstream and names itself as its writer.
  explicit CountingSource(Globals *g) : Module("source", g, 0x001, 0)
  {
    mOut = new_connexion(1026, 0x200, true);
    mOut->mWriter = this;
  }
  // Returns 2 on counts 3, 6, 9 and so on, which sends the part through its re-entry handling, and
  // 0 otherwise.
  int run(bool) override
  {
    mOut->mBD[0] = static_cast<float>(++count);
    return count % 3 == 0 ? 2 : 0;
  }
  int count = 0;
};

class CountingSink : public Module {
public:
  // Has an input only: it creates no output frame and reads what reaches it through mIn.
  explicit CountingSink(Globals *g) : Module("sink", g, 0xb01, 0, MODULE_FEMALE) {}
  // Reads the frame's first value, so the data the source wrote is really used.
  int run(bool) override
  {
    sum += mIn->mBD[0];
    return 0;
  }
  double sum = 0;
};

TEST(PatchRig, SteadyPartRunsAllocateNothing)
{
  // Declared before the patch because the modules hold its address; the patch and its modules are
  // then destroyed first.
  Globals g;
  std::unique_ptr<Module_Patch> p(new_patch(new CountingSource(&g)));
  push_module(p.get(), new VoidModule(&g, 0));
  push_module(p.get(), new CountingSink(&g));
  g.mPatches.push_back(p.get());
  g.mNumChannels = 1;
  // Must come after the patch is registered and the channel count set, and before mParts[0] is
  // used.
  ASSERT_TRUE(g.prepareThreads(&g));
  for (int i = 0; i < 10; ++i) // the re-entry stack takes its capacity
    g.mParts[0].run(1);
  tavotest::noalloc::Counter counter;
  for (int i = 0; i < 200; ++i)
    g.mParts[0].run(1);
  EXPECT_EQ(counter.count(), 0);
}

} // namespace
