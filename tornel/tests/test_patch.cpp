// Module chains with test modules on real frames, joins through a mixer and
// the thread connector between two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "child.h"
#include "testing/thrown.h"
#include "testing/wait.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/patch.h"
#include "tornel/util/langmessages.h"

namespace {

// Writes n = 18 floats a frame: its count in mBD[0].
class Source : public Module {
public:
  explicit Source(int size = 18, int tag = TAG_DATAFRAME) : Module("source", nullptr, 0x001, 0)
  {
    mOut = new_connexion(size, 0x200, true);
    mOut->mTag = tag;
    mOut->mWriter = this;
    mOut->fhead.mSampleRate = 44100;
  }
  int run(bool) override
  {
    mOut->mBD[0] = static_cast<float>(++count);
    mOut->fhead.mInTime = count;
    return 0;
  }
  static ModuleID mSourceID;
  Module *matchesType(const ModuleID &id) override { return &id == &mSourceID ? this : nullptr; }
  int count = 0;
};
ModuleID Source::mSourceID;

class Sink : public Module {
public:
  Sink() : Module("sink", nullptr, 0x003, 0, MODULE_FEMALE) {}
  int run(bool) override { return 1; }
};

class Head : public Module {
public:
  explicit Head(int *gone = nullptr) : Module("head", nullptr, 0x001, 0, MODULE_MALE), gone(gone) {}
  ~Head() override
  {
    if (gone)
      ++*gone;
  }
  int run(bool) override { return 0; }
  int *gone;
};

class Mixer : public Module_Mixer {
public:
  explicit Mixer(int type = 0x301) : Module_Mixer("mixer", nullptr, type, 0) {}
  int run(bool) override { return 0; }
};

class NotMixer : public Module {
public:
  NotMixer() : Module("pretender", nullptr, 0x301, 0) {}
  int run(bool) override { return 0; }
};

std::string dieText(const std::function<void()> &fn)
{
  try {
    fn();
  } catch (const trn_2_103_6::KernelExit &e) {
    return e.what();
  }
  return "no stop";
}

std::string errorText(const char *key)
{
  return std::string("\n*** ERROR: ") + LookupMessage(key) + "\n";
}

TEST(Patch, ChainsOnRealFrames)
{
  auto *src = new Source;
  auto *pass = new VoidModule(nullptr, 0);
  std::unique_ptr<Module_Patch> p(new_patch(src));
  EXPECT_EQ(src->mConnected, 0); // the first module connects to nothing
  push_module(p.get(), pass);
  EXPECT_EQ(pass->mIn, src->mOut);
  EXPECT_EQ(src->mOut->mReaders.size(), 1u);
  EXPECT_EQ(src->mOut->mReaders[0], pass);
  ASSERT_NE(pass->mOut, nullptr);
  EXPECT_EQ(pass->mOut->fhead.mSampleRate, 44100);
  EXPECT_EQ(src->matchesType(Source::mSourceID), src);
  EXPECT_EQ(pass->matchesType(Source::mSourceID), nullptr);
  EXPECT_EQ(src->mRefCount, 1);

  src->run(true);
  EXPECT_EQ(pass->run(true), 0);
  EXPECT_EQ(pass->mOut->mBD[0], 1.0f);
  src->mOut->fhead.mEndOfStream = true;
  EXPECT_EQ(pass->run(true), -1);

  trntest::clearCaptured();
  int headGone = 0;
  push_module(p.get(), new Head(&headGone));
  EXPECT_EQ(trntest::capturedText(),
            std::string("\n*** WARNING: ") + LookupMessage("patch:nothead") + "\n");
  EXPECT_EQ(p->mCount, 2);
  EXPECT_EQ(headGone, 1); // held by nobody: released
  {
    // One held elsewhere stays with its holder.
    int heldGone = 0;
    refcnt_ptr<Module> held(new Head(&heldGone));
    push_module(p.get(), held.get());
    EXPECT_EQ(heldGone, 0);
    EXPECT_EQ(held->mRefCount, 1);
    EXPECT_EQ(p->mCount, 2);
  }

  push_module(p.get(), new Sink);
  EXPECT_EQ(p->mCount, 3);
  pop_module(p.get());
  pop_module(p.get());
  pop_module(p.get());
  EXPECT_TRUE(p->empty());
  pop_module(p.get()); // empty: nothing
  EXPECT_EQ(p->mCount, 0);

  trntest::clearCaptured();
  std::unique_ptr<Module_Patch> q(new_patch(new Source));
  print_patch(q.get());
  EXPECT_EQ(trntest::capturedText(),
            "\n---------------------------------------------------\n\n" +
                std::string(LookupMessage("module:unconnected")) +
                "\n\n\n---------------------------------------------------\n\n");
}

TEST(Patch, JoinsThroughAMixer)
{
  std::unique_ptr<Module_Patch> main(new_patch(new Source)), second(new_patch(new Source));
  std::unique_ptr<Module_Patch> empty(new Module_Patch), small(new_patch(new Source(10)));
  Mixer bad(0x201);
  EXPECT_EQ(dieText([&] { add_patch(&bad, second.get(), main.get(), false); }),
            errorText("patch:nomixer"));
  auto *mix = new Mixer;
  EXPECT_EQ(dieText([&] { add_patch(mix, empty.get(), main.get(), false); }),
            errorText("patch:mix_patch_empty"));
  EXPECT_EQ(dieText([&] { add_patch(mix, small.get(), main.get(), false); }),
            errorText("patch:outsizedifferent"));
  NotMixer pretender;
  EXPECT_EQ(
      dieText([&] { add_patch(&pretender, second.get(), main.get(), false); }),
      trn_internal::formatText(1000, LookupMessage("general:dynamiccast"), "add_patch", "Mixer"));

  Module *m1 = main->back(), *m2 = second->back();
  add_patch(mix, second.get(), main.get(), false);
  EXPECT_EQ(mix->mKind, MODULE_MIXER);
  EXPECT_EQ(mix->mWidth, 18 - 2);
  EXPECT_DOUBLE_EQ(mix->mSpacing, 44100.0 / 16);
  EXPECT_EQ(mix->mIn, m2->mOut);
  EXPECT_EQ(mix->mIn2, m1->mOut);
  ASSERT_NE(mix->mOut, nullptr);
  EXPECT_EQ(mix->mOut->mConnLimit, 18);
  EXPECT_EQ(main->mCount, 3); // main, input 2's chain, the mixer
  EXPECT_EQ(main->back(), mix);
  EXPECT_EQ(m2->mRefCount, 2); // shared by both patches
}

// Refuses its connection before or after the base connect has listed it as
// a reader of its input; counts its destructions.
class Refuser : public Module {
public:
  Refuser(bool afterBase, int &gone)
      : Module("refuser", nullptr, 0x101, 0),
        after(afterBase),
        gone(gone)
  {}
  ~Refuser() override { ++gone; }
  int run(bool) override { return 0; }
  DataFrame *connect(DataFrame *in) override
  {
    if (after)
      Module::connect(in);
    throw std::runtime_error("refused");
  }
  bool after;
  int &gone;
};

TEST(Patch, RefusedConnectionReleasesTheModule)
{
  for (bool afterBase : {false, true}) {
    SCOPED_TRACE(afterBase ? "after the base connect" : "before the base connect");
    auto *src = new Source;
    std::unique_ptr<Module_Patch> p(new_patch(src));
    push_module(p.get(), new VoidModule(nullptr, 0));
    DataFrame *in = p->back()->mOut;
    int gone = 0;
    EXPECT_THROW(push_module(p.get(), new Refuser(afterBase, gone)), std::runtime_error);
    EXPECT_EQ(gone, 1);
    EXPECT_TRUE(in->mReaders.empty());
    EXPECT_EQ(p->mCount, 2);
    ASSERT_EQ(p->mModules.size(), 2u);
    // The patch goes on as before.
    auto *pass = new VoidModule(nullptr, 0);
    push_module(p.get(), pass);
    ASSERT_EQ(in->mReaders.size(), 1u);
    EXPECT_EQ(in->mReaders[0], pass);

    // Joining a patch whose first module refuses: that patch keeps it, the
    // frame does not list it.
    int gone2 = 0;
    {
      std::unique_ptr<Module_Patch> q(new_patch(new Refuser(afterBase, gone2)));
      DataFrame *last = p->back()->mOut;
      EXPECT_THROW(p->push_back(*q), std::runtime_error);
      EXPECT_TRUE(last->mReaders.empty());
      EXPECT_EQ(gone2, 0);
      EXPECT_EQ(p->mCount, 3);
    }
    EXPECT_EQ(gone2, 1);

    // Joining through a mixer a patch whose first module refuses: the mixer
    // reads neither frame; the caller still holds it.
    int gone3 = 0;
    {
      auto *refuser = new Refuser(afterBase, gone3);
      refuser->mOut = new_connexion(18, 0, true);
      std::unique_ptr<Module_Patch> q(new_patch(refuser));
      DataFrame *last = p->back()->mOut, *own = refuser->mOut;
      std::unique_ptr<Mixer> mix(new Mixer);
      EXPECT_THROW(add_patch(mix.get(), q.get(), p.get(), false), std::runtime_error);
      EXPECT_TRUE(last->mReaders.empty());
      EXPECT_TRUE(own->mReaders.empty());
      EXPECT_EQ(p->mCount, 3);
      EXPECT_EQ(gone3, 0);
    }
    EXPECT_EQ(gone3, 1);
  }
}

TEST(ThreadConnector, UnpreparedCopiesAtOnce)
{
  Source src;
  std::unique_ptr<ThreadConnect> tc(new_threadconnector(nullptr, 0, 1));
  EXPECT_EQ(tc->mType, 0x800);
  EXPECT_EQ(tc->mType2, 4096);
  EXPECT_STREQ(tc->mName, "thread connector module");
  EXPECT_EQ(tc->matchesType(ThreadConnect::mThreadConnectID), tc.get());
  EXPECT_EQ(tc->matchesType(Module_Mixer::mMixerID), nullptr);
  tc->connect(src.mOut);
  EXPECT_TRUE(tc->mOut->mReaders.empty());
  for (int i = 1; i <= 3; ++i) {
    src.run(true);
    EXPECT_EQ(tc->run(true), 0);
    EXPECT_EQ(tc->mOut->mBD[0], static_cast<float>(i));
    EXPECT_EQ(tc->mOut->fhead.mInTime, i);
  }
  src.mOut->fhead.mEndOfStream = true;
  EXPECT_EQ(tc->run(true), -1);
  EXPECT_EQ(tc->run(true), -1); // both frames at the end: nothing more

  Source ana(18, TAG_DATAFRAMEANA);
  ThreadConnect other(nullptr, 0, 0);
  other.connect(ana.mOut);
  other.mOut->mTag = TAG_DATAFRAME;
  EXPECT_EQ(tavotest::thrownText([&] { other.run(true); }),
            "Tornel::InternalError::ThreadConnector::run::error cannot handle inhomogenous frame "
            "types in_right 1 and out 0 \n");
}

void exchanges(bool upstreamLate)
{
  Source src;
  ThreadConnect tc(nullptr, 0, 0);
  tc.connect(src.mOut);
  tc.prepare();
  constexpr int kFrames = 10000;
  std::atomic<bool> ok{true};
  std::thread down([&] {
    for (int i = 1; i <= kFrames; ++i) {
      if (!upstreamLate)
        for (volatile int k = 0; k < 200; ++k) {
        }
      tc.run(false);
      if (tc.mOut->mBD[0] != static_cast<float>(i))
        ok = false;
    }
  });
  for (int i = 1; i <= kFrames; ++i) {
    if (upstreamLate)
      for (volatile int k = 0; k < 200; ++k) {
      }
    src.run(true);
    tc.run(true);
  }
  down.join();
  EXPECT_TRUE(ok.load());
  EXPECT_EQ(tc.mUpCount, kFrames);
  EXPECT_EQ(tc.mDownCount, kFrames);
}

TEST(ThreadConnector, PreparedExchangesBetweenTwoThreads)
{
  exchanges(true);
  exchanges(false);
}

TEST(ThreadConnector, ReleaseWakesAWaiter)
{
  Source src;
  ThreadConnect tc(nullptr, 0, 0);
  tc.connect(src.mOut);
  tc.prepare();
  std::atomic<bool> back{false};
  std::thread down([&] {
    tc.run(false); // no upstream ever comes
    back = true;
  });
  // Wait (bounded against a hang) until the downstream part has arrived,
  // then release.
  const bool arrived = tavotest::waitUntil([&] {
    std::lock_guard<std::mutex> lock(tc.mMutex);
    return tc.mDownCount == 1;
  });
  EXPECT_FALSE(back.load()); // it waits for the release
  tc.release();
  down.join();
  EXPECT_TRUE(arrived); // else the release came first and woke nobody
  EXPECT_TRUE(back.load());
  EXPECT_FALSE(tc.useBlocking());
}

} // namespace
