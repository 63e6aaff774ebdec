// The thread parts: cutting channel patches at their connectors, the part
// runner's re-entry rules, and stops and errors travelling between worker
// threads and part 0.
#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "testing/thrown.h"
#include "testing/wait.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/langmessages.h"

namespace {

using trn_2_103_6::TRNError;

float value(const DataFrame *f)
{
  return f->mBD[0];
}

// Frames 1 .. n, then the end of stream; answers 1 (no input yet) while
// starving.
class Source : public Module {
public:
  // A source for the second input passes 1 as its input; the others keep 0.
  Source(Globals *g, int n, int input = 0) : Module("source", g, 0x001, 0), limit(n)
  {
    mInputIndex = input;
    mOut = new_connexion(18, 0x200, true);
    mOut->mWriter = this;
  }
  int run(bool newInput) override
  {
    // Keeps the newInput flag of each visit, so a test can tell a fresh round from a resumed one,
    // even when no frame comes out.
    calls.push_back(newInput);
    if (starve)
      return 1;
    // Answers 1 for this many visits without counting a frame, then delivers; starve answers 1
    // until the test clears it.
    if (needMore > 0) {
      --needMore;
      return 1;
    }
    if (count == limit) {
      mOut->fhead.mEndOfStream = true;
      return -1;
    }
    mOut->mBD[0] = static_cast<float>(++count);
    return 0;
  }
  int count = 0;
  int limit;
  int needMore = 0;
  bool starve = false;
  std::vector<bool> calls;
};

Source *source(Globals *g, int n)
{
  return new Source(g, n);
}

// Copies its input; the modes: `outputs` frames per input (10 v, 10 v + 1,
// ...: result 2 until the last), a first visit per input answered with 4, a
// failure at the frame `failAt` of the kind `failKind`.
class Worker : public Module {
public:
  explicit Worker(Globals *g, const char *name = "worker") : Module(name, g, 0x101, 0) {}
  // The output is a copy of the incoming frame. Its reader list is cleared because the copied
  // entries belong to the input's frame, and the base class then makes the actual connection.
  DataFrame *connect(DataFrame *in) override
  {
    delete mOut;
    mOut = in->clone();
    mOut->mReaders.clear();
    return Module::connect(in);
  }
  int run(bool newInput) override
  {
    if (mIn->fhead.mEndOfStream) {
      mOut->fhead.mEndOfStream = true;
      return -1;
    }
    const float v = value(mIn);
    // Frames are numbered from 1, so the default -1 matches none and the worker does not fail.
    if (v == failAt) {
      if (failKind == 0)
        throw TRNError("worker failed\n", trn_2_103_6::ExcGeneral, -7);
      if (failKind == 1)
        throw std::runtime_error("plain failure");
      throw 5;
    }
    // Just the first visit for an input answers 4. The repeat visit comes with newInput false and
    // goes on to deliver the frame.
    if (revisit && newInput) {
      return 4;
    }
    if (outputs > 1) {
      mOut->mBD[0] = 10 * v + static_cast<float>(given);
      // With 3 outputs and input 1 the values are 10, 11 and 12 with results 2, 2 and 0. The last
      // one also sets given back to 0 for the next input.
      return ++given < outputs ? 2 : (given = 0);
    }
    mOut->mBD[0] = v;
    return 0;
  }
  int outputs = 1;
  int given = 0;
  bool revisit = false;
  float failAt = -1;
  int failKind = 0;
};

// Records what arrives; -1 at the end of stream.
class Sink : public Module {
public:
  explicit Sink(Globals *g) : Module("sink", g, 0xb01, 0, MODULE_FEMALE) {}
  int run(bool) override
  {
    if (mIn->fhead.mEndOfStream) {
      ended = true;
      return -1;
    }
    seen.push_back(value(mIn));
    return 0;
  }
  std::vector<float> seen;
  bool ended = false;
};

// Output: 100 x (main input) + (input 2).
class Mixer : public Module_Mixer {
public:
  explicit Mixer(Globals *g) : Module_Mixer("mixer", g, 0x301, 0) {}
  int run(bool) override
  {
    // Equal frames v on both inputs give 101 times v, so the results 101 and 202 show that the
    // inputs stay in step. Frames 1 and 2 mixed together would give 102 or 201.
    mOut->mBD[0] = 100 * value(mIn2) + value(mIn);
    return 0;
  }
};

// A module with the connector's type code that is no connector.
class Pretender : public Module {
public:
  explicit Pretender(Globals *g) : Module("pretender", g, 0x800, 0) {}
  int run(bool) override { return 0; }
};

// Channel patches owned by the test, declared before the Globals so that
// they outlive its worker threads.
struct Rig {
  std::vector<std::unique_ptr<Module_Patch>> patches;
  Globals g;

  // The rig owns the patch, the Globals gets a plain pointer to it. The channel count is kept
  // equal to the number of patches, which prepareThreads relies on.
  Module_Patch *add(Module *first)
  {
    patches.emplace_back(new_patch(first));
    g.mPatches.push_back(patches.back().get());
    g.mNumChannels = static_cast<int>(g.mPatches.size());
    return patches.back().get();
  }
  ThreadConnect *connector(Module_Patch *p, int channel = 0)
  {
    ThreadConnect *tc = new_threadconnector(&g, channel, 0);
    push_module(p, tc);
    return tc;
  }
  // Starts at 1 because part 0 runs on the test's own thread through run0. Each thread holds a
  // pointer into mParts, so the vector must not be resized once they run.
  void startWorkers()
  {
    for (std::size_t d = 1; d < g.mParts.size(); ++d)
      g.mParts[d].mThread = std::thread(run_part_patch_v2, &g.mParts[d]);
  }
  int run0() { return g.mParts[0].run(1).mState; }
};

// Position 0 is the source; the end of the module list is not reached this way but through end().
PatchPosition at(Module_Patch *p, int k)
{
  return std::next(p->mModules.begin(), k);
}

// Waits (bounded against a hang) until the downstream part waits at the
// connector for the frame after `frames`.
bool downstreamWaits(ThreadConnect *tc, int frames)
{
  // The worker changes the counter on its own thread, so it is read under the connector's mutex.
  return tavotest::waitUntil([&] {
    std::lock_guard<std::mutex> lock(tc->mMutex);
    return tc->mDownCount == frames + 1;
  });
}

TEST(Parts, OneChannelWithoutConnectorRunsInOnePart)
{
  Rig r;
  Source *src = source(&r.g, 3);
  Module_Patch *p = r.add(src);
  push_module(p, new VoidModule(&r.g, 0));
  auto *sink = new Sink(&r.g);
  push_module(p, sink);
  ASSERT_TRUE(r.g.prepareThreads(&r.g));
  ASSERT_EQ(r.g.mParts.size(), 1u);
  const PartPatch &part = r.g.mParts[0];
  EXPECT_TRUE(part.mHead);
  EXPECT_FALSE(part.mThread.joinable());
  EXPECT_EQ(part.mClosing, nullptr);
  // The value is the number of channels, which means that no channel is shared.
  EXPECT_EQ(part.mSharedChannel, 1);
  EXPECT_TRUE(part.mSegStart[0] == p->mModules.begin());
  EXPECT_TRUE(part.mSegEnd[0] == p->mModules.end());

  sink->mTrace = true;
  trntest::clearCaptured();
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(r.run0(), 0);
  const std::string trace = trn_internal::formatText(200, LookupMessage("patch:runtrace"), "sink");
  EXPECT_EQ(trntest::capturedText(), trace + trace + trace);
  EXPECT_EQ(sink->seen, (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(r.run0(), -1);
  EXPECT_TRUE(sink->ended);
  // Three frames and the end of stream make four visits, each with new input, as nothing was left
  // pending.
  EXPECT_EQ(src->calls, std::vector<bool>(4, true));
}

TEST(Parts, ChannelsWithOneAndTwoConnectorsGiveThreeParts)
{
  Rig r;
  Source *s0 = source(&r.g, 300), *s1 = source(&r.g, 300);
  Module_Patch *p0 = r.add(s0);
  push_module(p0, new Worker(&r.g));
  ThreadConnect *a = r.connector(p0);
  push_module(p0, new Worker(&r.g));
  auto *k0 = new Sink(&r.g);
  push_module(p0, k0);
  Module_Patch *p1 = r.add(s1);
  ThreadConnect *b = r.connector(p1, 1);
  push_module(p1, new Worker(&r.g));
  ThreadConnect *c = r.connector(p1, 1);
  auto *k1 = new Sink(&r.g);
  push_module(p1, k1);

  ASSERT_TRUE(r.g.prepareThreads(&r.g));
  // The channel with the most connectors decides: two of them cut channel 1 into three segments,
  // so there are three parts.
  ASSERT_EQ(r.g.mParts.size(), 3u);
  const std::vector<PartPatch> &parts = r.g.mParts;
  // Every connector ends one segment and begins the next.
  EXPECT_TRUE(parts[0].mSegEnd[0] == at(p0, 3));
  // In p0 the connector a stands at position 2. Part 0 ends before position 3 and part 1 starts at
  // 2, so the connector lies in both segments: last in one, first in the other.
  EXPECT_TRUE(parts[1].mSegStart[0] == at(p0, 2));
  EXPECT_TRUE(parts[1].mSegEnd[0] == p0->mModules.end());
  EXPECT_TRUE(parts[2].mSegStart[0] == parts[2].mSegEnd[0]); // empty: finished there
  EXPECT_TRUE(parts[0].mSegEnd[1] == at(p1, 2));
  EXPECT_TRUE(parts[1].mSegStart[1] == at(p1, 1));
  EXPECT_TRUE(parts[1].mSegEnd[1] == at(p1, 4));
  EXPECT_TRUE(parts[2].mSegStart[1] == at(p1, 3));
  EXPECT_TRUE(parts[2].mSegEnd[1] == p1->mModules.end());
  EXPECT_EQ(parts[0].closingConnector(0), a);
  EXPECT_EQ(parts[1].startConnector(1), b);
  EXPECT_EQ(parts[1].closingConnector(1), c);
  EXPECT_EQ(parts[2].closingConnector(1), nullptr);
  // Each connector must be prepared and blocking before the workers start, since the parts wait
  // for one another there.
  for (ThreadConnect *tc : {a, b, c})
    EXPECT_TRUE(tc->mPrepared && tc->useBlocking());
  EXPECT_TRUE(parts[0].mHead);
  EXPECT_FALSE(parts[1].mHead || parts[2].mHead);

  r.startWorkers();
  int runs = 0, state = 0;
  // The limit on the runs keeps a missing end of stream from looping for ever.
  while (state != -1 && runs < 1000) {
    state = r.run0();
    ++runs;
  }
  EXPECT_EQ(state, -1);
  // One run for each of the 300 frames and one that carries the end of stream.
  EXPECT_EQ(runs, 301);
  for (const PartPatch &part : parts) {
    EXPECT_FALSE(part.mThread.joinable()); // joined from part 0 on
    EXPECT_EQ(part.mState, -1);
  }
  EXPECT_TRUE(parts[1].mStarted && parts[2].mStarted);
  EXPECT_NE(parts[1].mThreadId, std::this_thread::get_id());
  std::vector<float> all(300);
  for (int i = 0; i < 300; ++i)
    all[i] = static_cast<float>(i + 1);
  // Every frame must arrive once and in order, on both channels and across all connectors.
  EXPECT_EQ(k0->seen, all);
  EXPECT_EQ(k1->seen, all);
  EXPECT_TRUE(k0->ended && k1->ended);
}

TEST(Parts, ResultTwoIsDrainedBeforeNewInput)
{
  Rig r;
  Source *s0 = source(&r.g, 5), *s1 = source(&r.g, 5);
  Module_Patch *p0 = r.add(s0);
  auto *rep = new Worker(&r.g);
  // Three outputs for each input make channel 0 answer 2 twice before its source may be asked
  // again.
  rep->outputs = 3;
  push_module(p0, rep);
  auto *k0 = new Sink(&r.g);
  push_module(p0, k0);
  Module_Patch *p1 = r.add(s1);
  auto *k1 = new Sink(&r.g);
  push_module(p1, k1);
  ASSERT_TRUE(r.g.prepareThreads(&r.g));

  // While channel 0 has more to give, channel 1 (shallower) waits.
  EXPECT_EQ(r.run0(), 1);
  EXPECT_EQ(r.run0(), 1);
  // Both sources have been asked once after two runs: a new frame is fetched only after 10, 11 and
  // 12 have all gone through.
  EXPECT_EQ(s0->count, 1);
  EXPECT_EQ(s1->count, 1);
  EXPECT_EQ(r.run0(), 0);
  EXPECT_EQ(k0->seen, (std::vector<float>{10, 11, 12}));
  EXPECT_EQ(k1->seen, (std::vector<float>{1}));
  EXPECT_EQ(s0->calls, (std::vector<bool>{true}));
  // The library's loop: run(1) while the state is 1.
  while (r.g.mParts[0].run(1).mState == 1) {
  }
  EXPECT_EQ(k0->seen, (std::vector<float>{10, 11, 12, 20, 21, 22}));
  EXPECT_EQ(k1->seen, (std::vector<float>{1, 2}));
  // An empty stack means that no module is waiting to be resumed.
  EXPECT_TRUE(r.g.mParts[0].mStates[0].mStack1.empty());
}

TEST(Parts, ResultFourIsRevisited)
{
  Rig r;
  Source *src = source(&r.g, 5);
  Module_Patch *p = r.add(src);
  auto *w = new Worker(&r.g);
  w->revisit = true;
  push_module(p, w);
  auto *sink = new Sink(&r.g);
  push_module(p, sink);
  ASSERT_TRUE(r.g.prepareThreads(&r.g));
  EXPECT_EQ(r.run0(), 1); // pending: the module is revisited first
  // The stack holds the place to resume at, here the worker behind the source. That is why the
  // source has still delivered one frame after the second run.
  EXPECT_TRUE(r.g.mParts[0].mStates[0].mStack1.back() == at(p, 1));
  EXPECT_TRUE(sink->seen.empty());
  EXPECT_EQ(r.run0(), 0);
  EXPECT_EQ(src->count, 1);
  EXPECT_EQ(sink->seen, (std::vector<float>{1}));
  EXPECT_TRUE(r.g.mParts[0].mStates[0].mStack1.empty());
}

TEST(Parts, InputTwoAskingForMoreResumesThere)
{
  Rig r;
  Source *s1 = source(&r.g, 5);
  Module_Patch *main = r.add(s1);
  auto *s2 = new Source(&r.g, 5, 1);
  // The second source answers 1 on its first visit and delivers on the next one.
  s2->needMore = 1;
  std::unique_ptr<Module_Patch> second(new_patch(s2));
  auto *mix = new Mixer(&r.g);
  // Puts the modules of the second patch and then the mixer into the main patch, so position 1 is
  // the second source.
  add_patch(mix, second.get(), main, false);
  auto *sink = new Sink(&r.g);
  push_module(main, sink);
  ASSERT_TRUE(r.g.prepareThreads(&r.g));
  const PatchState &st = r.g.mParts[0].mStates[0];
  ASSERT_EQ(st.mStack2.size(), 1u);
  EXPECT_TRUE(st.mStack2[0] == at(main, 1)); // input 2's first module

  EXPECT_EQ(r.run0(), 1); // input 2 has no frame yet
  EXPECT_EQ(r.run0(), 0); // resumed at input 2: input 1 keeps its frame
  EXPECT_EQ(s1->count, 1);
  // The second visit has newInput false: it resumes the round that was left unfinished, and the
  // first source is not asked again, or the frames would no longer match.
  EXPECT_EQ(s2->calls, (std::vector<bool>{true, false}));
  EXPECT_EQ(r.run0(), 0);
  EXPECT_EQ(sink->seen, (std::vector<float>{101, 202}));
  EXPECT_TRUE(st.mStack1.empty());
}

TEST(Parts, ModuleFailuresInPartZeroSurfaceOnce)
{
  struct Case {
    int kind;
    std::string text;
  };
  // The library's own error keeps its text and its code -7. A standard exception keeps its text
  // and gets code -1, and a thrown value of another type gets a fixed text and -1 too.
  const Case cases[] = {
      {0, "worker failed\n"},
      {1, "plain failure"},
      {2, "PartPatch::run\n Unknown exception caught\n"},
  };
  for (const Case &c : cases) {
    Rig r;
    Module_Patch *p = r.add(source(&r.g, 10));
    auto *w = new Worker(&r.g);
    w->failAt = 2;
    w->failKind = c.kind;
    push_module(p, w);
    push_module(p, new Sink(&r.g));
    ASSERT_TRUE(r.g.prepareThreads(&r.g));
    // Frame 1 passes before the failure, so the part is already running normally when frame 2
    // fails.
    EXPECT_EQ(r.run0(), 0);
    TRNError caught;
    bool thrown = false;
    try {
      r.run0();
    } catch (const TRNError &e) {
      // The error is copied out so that the checks can follow the catch block, where a missing
      // throw is reported as well.
      caught = e;
      thrown = true;
    }
    ASSERT_TRUE(thrown) << c.kind;
    EXPECT_EQ(std::string(caught.what()), c.text);
    EXPECT_EQ(caught.getType(), trn_2_103_6::ExcGeneral);
    EXPECT_EQ(caught.getCode(), c.kind == 0 ? -7 : -1);
    EXPECT_EQ(r.g.mParts[0].mState, 2);
    EXPECT_TRUE(r.g.mShuttingDown);
    EXPECT_EQ(r.run0(), 2); // stopped, the error already given
  }
}

TEST(Parts, AWorkersErrorSurfacesFromPartZero)
{
  Rig r;
  Module_Patch *p = r.add(source(&r.g, 100));
  r.connector(p);
  auto *w = new Worker(&r.g);
  w->failAt = 3;
  push_module(p, w);
  auto *sink = new Sink(&r.g);
  push_module(p, sink);
  ASSERT_TRUE(r.g.prepareThreads(&r.g));
  r.startWorkers();
  std::string text;
  int runs = 0;
  // The error comes from another thread, so the number of runs before it shows is not fixed; the
  // limit of 10 ends the loop if it does not come at all.
  while (text.empty() && runs < 10) {
    ++runs;
    text = tavotest::thrownText([&] { r.run0(); });
  }
  // Frame 3 fails in the worker; part 0 learns of it after handing over
  // frame 3 or frame 4.
  EXPECT_EQ(text, "worker failed\n");
  EXPECT_TRUE(runs == 3 || runs == 4) << runs;
  EXPECT_EQ(r.g.mParts[0].mState, 2);
  // The worker has been joined by the time part 0 throws, so the sink can be read below without a
  // lock.
  EXPECT_FALSE(r.g.mParts[1].mThread.joinable());
  ASSERT_GE(sink->seen.size(), 2u);
  EXPECT_EQ(sink->seen[0], 1);
  EXPECT_EQ(sink->seen[1], 2);
}

TEST(Parts, InterruptStopsPartZeroAndFreesWaiters)
{
  Rig r;
  Source *src = source(&r.g, 100);
  Module_Patch *p = r.add(src);
  ThreadConnect *tc = r.connector(p);
  auto *sink = new Sink(&r.g);
  push_module(p, sink);
  ASSERT_TRUE(r.g.prepareThreads(&r.g));
  r.startWorkers();
  EXPECT_EQ(r.run0(), 0);
  EXPECT_EQ(r.run0(), 0);
  // The worker waits for frame 3, which part 0 has not got.
  ASSERT_TRUE(downstreamWaits(tc, 2));
  // From here part 0 has no frame to hand over, so the worker can be woken just by the stop
  // itself.
  src->starve = true;
  trn_internal::control_c_count = 1;
  const int state = r.run0();
  // The counter is global, so it is reset before any check can leave the test; otherwise later
  // tests would be interrupted too.
  trn_internal::control_c_count = 0;
  EXPECT_EQ(state, 2);
  EXPECT_FALSE(r.g.mParts[1].mThread.joinable());
  EXPECT_EQ(r.g.mParts[1].mState, -1); // woken with the end of stream
  EXPECT_TRUE(sink->ended);
  EXPECT_EQ(sink->seen, (std::vector<float>{1, 2}));
  // The connector no longer blocks, which is what frees a part waiting there.
  EXPECT_FALSE(tc->useBlocking());
  // An interrupt leaves this flag clear, whereas a failing module sets it.
  EXPECT_FALSE(r.g.mShuttingDown);
}

TEST(Parts, DestroyingTheStateStopsWaitingWorkers)
{
  // Declared outside the block so that the patches and the connector outlive the Globals: its
  // destructor still needs them, and the last check reads the connector.
  std::vector<std::unique_ptr<Module_Patch>> patches;
  ThreadConnect *tc = nullptr;
  {
    auto g = std::make_unique<Globals>();
    patches.emplace_back(new_patch(source(g.get(), 100)));
    tc = new_threadconnector(g.get(), 0, 0);
    push_module(patches[0].get(), tc);
    push_module(patches[0].get(), new Worker(g.get()));
    push_module(patches[0].get(), new Sink(g.get()));
    g->mPatches.push_back(patches[0].get());
    g->mNumChannels = 1;
    ASSERT_TRUE(g->prepareThreads(g.get()));
    g->mParts[1].mThread = std::thread(run_part_patch_v2, &g->mParts[1]);
    // Hands over a single frame, so the worker uses it and then waits for a second one that does
    // not come.
    g->mParts[0].run(1);
    ASSERT_TRUE(downstreamWaits(tc, 1));
  } // joins the worker: it must not wait for ever
  EXPECT_FALSE(tc->useBlocking());
}

TEST(Parts, PreparationErrors)
{
  const std::string at = "Tornel::InternalError::<<P_handle::prepareThreads>>\n";
  // A negative count is refused with the same text as 0, and no parts are left behind.
  for (int count : {0, -3}) {
    Rig r;
    r.g.mNumChannels = count;
    EXPECT_EQ(tavotest::thrownText([&] { r.g.prepareThreads(&r.g); }),
              at + "number of channels equal 0");
    EXPECT_TRUE(r.g.mParts.empty());
  }
  {
    Rig r;
    r.add(source(&r.g, 1));
    r.g.mNumChannels = 2; // no patch for channel 1
    EXPECT_EQ(tavotest::thrownText([&] { r.g.prepareThreads(&r.g); }),
              at + LookupMessage("patch:notrunnable"));
    // A null patch is refused like a missing one, now that the list has the right length.
    r.g.mPatches.push_back(nullptr);
    EXPECT_EQ(tavotest::thrownText([&] { r.g.prepareThreads(&r.g); }),
              at + LookupMessage("patch:notrunnable"));
  }
  {
    Rig r;
    // A patch that is not marked as chained cannot be run, even though it exists.
    r.add(source(&r.g, 1))->mChained = false;
    EXPECT_EQ(tavotest::thrownText([&] { r.g.prepareThreads(&r.g); }),
              at + LookupMessage("patch:notrunnable"));
    EXPECT_TRUE(r.g.mParts.empty());
  }
  {
    Rig r;
    Module_Patch *p = r.add(source(&r.g, 1));
    // Its type code makes the preparation cut the channel here, and the check of the new part's
    // first module then finds that it is no connector. The parts already made are dropped again.
    push_module(p, new Pretender(&r.g));
    push_module(p, new Sink(&r.g));
    EXPECT_EQ(tavotest::thrownText([&] { r.g.prepareThreads(&r.g); }),
              at + "expected thread connector instead of pretender at thread junction channel 0 "
                   "thread 1 mod pretender\n");
    EXPECT_TRUE(r.g.mParts.empty());
  }
}

TEST(Parts, MixersOfSharedChannelsAreRecorded)
{
  // Input 2 with one channel shared by two channels of input 1.
  Rig r;
  r.g.mSecondInput = 1;
  r.g.mChannelParams[1].mNumChannels = 1;
  std::unique_ptr<Module_Patch> second(new_patch(new Source(&r.g, 5, 1)));
  Module_Patch *p0 = r.add(source(&r.g, 5));
  add_patch(new Mixer(&r.g), second.get(), p0, false);
  Module_Patch *p1 = r.add(source(&r.g, 5));
  // The last argument is true because the second patch is already part of channel 0: channel 1
  // gets just its mixer, which reads the same frames.
  add_patch(new Mixer(&r.g), second.get(), p1, true);
  ASSERT_TRUE(r.g.prepareThreads(&r.g));
  const PartPatch &part = r.g.mParts[0];
  // Channel 0 runs the shared source itself. Its entry in mStack2 is therefore that source, while
  // the entry of channel 1 is the mixer.
  EXPECT_EQ(part.mSharedChannel, 0);
  ASSERT_EQ(part.mStates[0].mStack2.size(), 1u);
  EXPECT_TRUE(part.mStates[0].mStack2[0] == at(p0, 1));
  ASSERT_EQ(part.mStates[1].mStack2.size(), 1u);
  EXPECT_TRUE(part.mStates[1].mStack2[0] == at(p1, 1)); // the mixer

  r.g.mChannelParams[0].mMono = true; // nothing shared
  // A second preparation of the same Globals replaces the results of the first: the shared channel
  // is 2, the channel count, and channel 1 loses its entry.
  ASSERT_TRUE(r.g.prepareThreads(&r.g));
  EXPECT_EQ(r.g.mParts[0].mSharedChannel, 2);
  EXPECT_TRUE(r.g.mParts[0].mStates[1].mStack2.empty());
}

} // namespace
