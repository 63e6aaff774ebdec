// The data road of the segmentation configuration, module by module: the
// memory sample input channel feeding the data output channel under full
// data-frame output, 10 s of seeded noise pushed one hop at a time and the
// frames read back as the library's frame reader does.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <random>
#include <vector>

#include "road.h"
#include "road_modules.h"
#include "testing/python.h"
#include "tornel/channels/ica-num-mem.h"
#include "tornel/channels/ocanal-data-mem.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/kernel/IODataFrameTag.h"
#include "tornel/kernel/factory_table.h"
#include "tornel/kernel/trn.h"
#include "tornel/lib/multianalyses.h"
#include "tornel/lib/trn_dataframe.h"
#include "tornel/lib/trn_flat.h"
#include "tornel/lib/trnlib.h"

using namespace trn_2_103_6;

namespace {

constexpr int kRate = 44100, kWindow = 2205, kHop = 221;

struct Read {
  std::vector<double> times;
  std::vector<float> samples; // the windows one after the other
  int groups = 0;
  bool ended = false;
};

// Copies whole queued frame records into the caller's frame and recycles
// them, as getSpectralOutput does for one channel.
void readFrames(Globals &g, DataFrameAna &frame, Read &out)
{
  TRNQueue<IODataTag *> &q = g.mOutQueue;
  while (g.mDataOutputReady && q.size() > 0 && q.front()->tag == trn_2_103_6::TAG_DATAFRAME) {
    frame.assignTo(static_cast<DataFrameTagged *>(q.front())->frame, true);
    q.recycle_front();
    out.times.push_back(frame.fhead.mInTime);
    out.samples.insert(out.samples.end(), frame.mBD.begin(),
                       frame.mBD.begin() + frame.fhead.mWindowSize);
    ++out.groups;
  }
}

Read runChain(const std::vector<float> &x)
{
  Globals g;
  g.mNumChannels = 1;
  g.mOSControl.mAnaStandard = 9.977376;
  g.mFullDataFrameOutput = true;
  ParametresCanal &p = g.mChannelParams[0];
  p.mChannelType = "num-mem";
  p.mSampleRate = kRate;
  p.mWindowSamples = kWindow;
  std::unique_ptr<Canal_Num_Mem> in(new_canal_num_mem(&g, &p, 0, 0));
  std::unique_ptr<Module> out(new_ocanal_data_mem(&g, 0));
  out->connect(in->mOut);
  DataFrameAna frame;
  Read r;
  std::vector<float> &ring = g.mInputRing[0];
  auto runPatch = [&] {
    const int a = in->run(true);
    const int b = out->run(true);
    EXPECT_EQ(a, b);
    return a;
  };
  // One hop of samples per push; the patch runs while the input needs none.
  for (std::size_t pos = 0; pos < x.size(); pos += kHop) {
    for (std::size_t i = pos; i < std::min(x.size(), pos + kHop); ++i) {
      ring[static_cast<std::size_t>(g.mWritePos[0]++)] = x[i];
      if (g.mWritePos[0] >= static_cast<int>(ring.size()))
        g.mWritePos[0] = 0;
      if (--g.mRequiredFrames[0] <= 0) {
        runPatch();
        readFrames(g, frame, r);
      }
    }
  }
  g.mEndOfInput = true;
  for (int guard = 0; guard < 100; ++guard) {
    if (runPatch() < 0) {
      r.ended = in->mOut->fhead.mEndOfStream;
      break;
    }
    readFrames(g, frame, r);
  }
  EXPECT_EQ(g.mOutQueue.size(), 0u);
  return r;
}

std::vector<float> tenSeconds()
{
  std::mt19937 rng(64);
  std::normal_distribution<float> n(0.0f, 0.3f);
  std::vector<float> x(static_cast<std::size_t>(10 * kRate));
  for (float &v : x)
    v = n(rng);
  return x;
}

// The windows numpy cuts at every hop, zeros outside the input.
void expectWindows(const std::vector<float> &x, const Read &a)
{
  const int K = (10 * kRate) / kHop;
  ASSERT_EQ(a.groups, K + 2); // every hop of the input and the frame beyond its end
  for (int k = 0; k < a.groups; ++k)
    ASSERT_EQ(a.times[std::size_t(k)], double(kHop) * k / kRate) << k;
  std::vector<float> first;
  for (int k = 0; k < a.groups; ++k)
    first.push_back(float(kHop * k - (kWindow - 1) / 2));
  const std::vector<double> want =
      tavotest::numpy("W = 2205\n"
                      "x = np.concatenate([np.zeros(W, np.float32), ins[0], np.zeros(4 * W, "
                      "np.float32)])\n"
                      "out = np.concatenate([x[int(s) + W:int(s) + 2 * W] for s in ins[1]])",
                      {x, first});
  ASSERT_EQ(want.size(), a.samples.size());
  std::size_t bad = 0;
  for (std::size_t i = 0; i < want.size(); ++i)
    bad += want[i] != a.samples[i];
  EXPECT_EQ(bad, 0u);
}

// The same road built by the driver from the segmentation module's
// argument vector (the two analysis stages pass the frames through, as the
// analysis is not built), fed with the library's sample call one hop at a
// time and read with its frame reader.
Read runLibrary(const std::vector<float> &x)
{
  trntest::roadInit();
  trn_internal::TRNFactoryTable saved = trn_internal::gTRNFactories;
  trn_internal::gTRNFactories.raw_fft = trntest::makeRawFft;
  trn_internal::gTRNFactories.fft = trntest::makeFft;
  const trntest::Args args = {"trn",       "-nmt",    "-numC",     "1",           "-M2205",
                              "-Np1",      "-R44100", "-oversamp", "9.977376",    "-Wblackman",
                              "-Imem",     "-A",      "-D1",       "-vu_errlev",  "@0@",
                              "-vu_remix", "@1@,@2@", "-P0",       "--data_frame"};
  P_handle *h = nullptr;
  Read r;
  const bool failed = trninit(args.argc(), args.argv(), &h, 0, 0);
  trn_internal::gTRNFactories = saved;
  EXPECT_FALSE(failed);
  if (failed)
    return r;
  DataFrameAna frame;
  DataFrame *frames[1] = {&frame};
  auto read = [&] {
    while (getOutput(h, frames, 1) == 1) {
      r.times.push_back(frame.fhead.mInTime);
      r.samples.insert(r.samples.end(), frame.mBD.begin(),
                       frame.mBD.begin() + frame.fhead.mWindowSize);
      ++r.groups;
    }
  };
  for (std::size_t pos = 0; pos < x.size(); pos += kHop) {
    const int n = int(std::min<std::size_t>(kHop, x.size() - pos));
    EXPECT_GE((process<const float, const float>(h, x.data() + pos, n, nullptr, 0)), 0);
    read();
  }
  EXPECT_GE(processToEOF(h, 0), 0);
  read();
  r.ended = getOBufLevel(h) == 0 && static_cast<Globals *>(h)->mParts[0].mState.load() == -1;
  shutdown(h);
  return r;
}

// The same road set up by the analysis call (its spectrum vector) and read
// with the spectrum frame reader.
Read runMultiAnalyses(const std::vector<float> &x)
{
  trntest::roadInit();
  trn_internal::TRNFactoryTable saved = trn_internal::gTRNFactories;
  trn_internal::gTRNFactories.raw_fft = trntest::makeRawFft;
  trn_internal::gTRNFactories.fft = trntest::makeFft;
  AnaSyntCommonParams c;
  c.windowType = 6; // blackman
  c.windowSize = kWindow;
  c.sampleRate = kRate;
  c.vuRemix = 1;
  SpectrumParams s;
  TRN_handleS *h = initMultiAnalyses(c, 9.977376, &s, nullptr, nullptr, nullptr, nullptr, 0, false);
  trn_internal::gTRNFactories = saved;
  Read r;
  EXPECT_NE(h, nullptr);
  if (!h)
    return r;
  DataFrameAna frame;
  DataFrame *frames[1] = {&frame};
  auto read = [&] {
    while (getSpectralOutput(h, frames, 1) == 1) {
      r.times.push_back(frame.fhead.mInTime);
      r.samples.insert(r.samples.end(), frame.mBD.begin(),
                       frame.mBD.begin() + frame.fhead.mWindowSize);
      ++r.groups;
    }
  };
  for (std::size_t pos = 0; pos < x.size(); pos += kHop) {
    const int n = int(std::min<std::size_t>(kHop, x.size() - pos));
    EXPECT_GE(process(h, x.data() + pos, n), 0);
    read();
  }
  EXPECT_GE(finish(h, 0), 0);
  read();
  r.ended = getOBufLevel(h->engine) == 0 &&
            static_cast<Globals *>(h->engine)->mParts[0].mState.load() == -1;
  deinit(h);
  return r;
}

// A clean end, the windows numpy cuts, and the same bits in a second run.
void expectRoad(Read (*road)(const std::vector<float> &))
{
  const std::vector<float> x = tenSeconds();
  const Read a = road(x);
  EXPECT_TRUE(a.ended);
  expectWindows(x, a);
  const Read b = road(x);
  EXPECT_EQ(a.times, b.times);
  EXPECT_EQ(a.samples, b.samples);
}

TEST(Chain, TenSecondsOfNoiseThroughTheLibrary)
{
  expectRoad(runLibrary);
}

TEST(Chain, TenSecondsOfNoiseThroughTheAnalysisSetUp)
{
  expectRoad(runMultiAnalyses);
}

TEST(Chain, TenSecondsOfNoiseThroughInputAndDataOutput)
{
  expectRoad(runChain);
}

// Locking with a fixed step, from the argument vector: the channel refuses.
TEST(Chain, LockingWithAFixedStepIsRefused)
{
  trntest::roadInit();
  const char *want = "Tornel::Parameter Error::Canal_Num_Mem::Canal_Num_Mem"
                     "Parameter change locking '-sync_pc' cannot be combined with a fixed "
                     "analysis step '-I'";
  const trntest::Args args = {"trn",   "-nmt",  "-numC",    "1", "-M2205", "-R44100",
                              "-Imem", "-I256", "-sync_pc", "1", "-A",     "--data_frame"};
  P_handle *h = nullptr;
  EXPECT_TRUE(trninit(args.argc(), args.argv(), &h, 0, 0));
  EXPECT_EQ(h, nullptr);
  char text[1024] = "";
  ASSERT_TRUE(getErrorMessage(text, sizeof text));
  EXPECT_EQ(std::string(text), want);
  // The command line prints it and ends with an error status.
  std::string out;
  std::FILE *p = popen((std::string(TORNEL_BINARY_DIR) +
                        "/tornel-cli -nmt -numC 1 -M2205 -R44100 -Imem -I256 -sync_pc 1 -A "
                        "--data_frame 2>&1")
                           .c_str(),
                       "r");
  ASSERT_NE(p, nullptr);
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
    out.append(buf, n);
  const int status = pclose(p);
  EXPECT_NE(out.find(want), std::string::npos) << out;
  EXPECT_NE(status, 0);
  // Without a value the option is refused.
  const trntest::Args missing = {"trn", "-nmt", "-Imem", "-sync_pc", "-A"};
  EXPECT_TRUE(trninit(missing.argc(), missing.argv(), &h, 0, 0));
}

} // namespace
