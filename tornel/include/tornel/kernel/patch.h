// Chains of modules in running order, their joining through a mixer, and the
// connector that hands frames from one thread's part of a chain to the next.
#ifndef TORNEL_KERNEL_PATCH_H
#define TORNEL_KERNEL_PATCH_H

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>

#include "dorix/dorix_containers.h"
#include "tornel/kernel/module.h"

class Module_Patch {
public:
  Module_Patch() = default;
  Module_Patch(const Module_Patch &) = delete;
  Module_Patch &operator=(const Module_Patch &) = delete;

  // Appends a module, connected to the last module's output when chained.
  void push_back(Module *m);
  // Appends the modules of another patch (shared), the first connected to
  // this patch's last output.
  void push_back(Module_Patch &other);
  bool empty() const { return mModules.empty(); }
  Module *back() const { return mModules.back().get(); }

  std::list<refcnt_ptr<Module>> mModules; // positions stay valid as it grows
  int mCount = 0;
  bool mChained = true;
  bool mTrace = false;
};

Module_Patch *new_patch(Module *m);
Module_Patch *push_module(Module_Patch *p, Module *m);
Module_Patch *pop_module(Module_Patch *p);
void print_patch(Module_Patch *p);
void set_trace(Module_Patch *p);
void unset_trace(Module_Patch *p);
// Joins input 2's chain to the main chain through a mixer; returns main.
Module_Patch *add_patch(Module *mixer, Module_Patch *second, Module_Patch *main, bool shared);

class MixerModel;

// The spectral mixer: input 1 (mIn2) is the main chain's frame, input 2
// (mIn) the second chain's, both set by add_patch; the model and its
// coefficients are tornel/modules/mixer.h's.
class Module_Mixer : public Module {
public:
  using Module::Module;
  ~Module_Mixer() override;
  static ModuleID mMixerID;
  Module *matchesType(const ModuleID &id) override;
  // Mixes one frame pair: -1 at the end of the input, else 0.
  int run(bool newInput) override;
  void print() override;
  // Nothing: add_patch links the mixer.
  DataFrame *connect(DataFrame *in) override;
  // Restarts the coefficient file.
  void reset() override;
  // Sizes the work copies of the two inputs (add_patch calls it; run makes
  // them on its first call when no one did).
  void prepareWork();

  int mWidth = 0;
  double mSpacing = 0;
  MixerModel *mModel = nullptr; // owned
  double mTime = 0;             // input time of input 1's frame
  float mA1 = 1, mA2 = 0, mP1 = 1, mP2 = 0, mC = 0;
  dorix::DoriXVectorDC<int> mRtIndex; // real-time indices of a1, a2, p1, p2, c
  // Copies of input 1 and input 2 that the conversions and the silence of
  // an ended input 2 are written to, so that the inputs, which another
  // mixer may read too, stay as they are. Owned.
  DataFrame *mWork[2] = {nullptr, nullptr};
};

// Hands a frame from the upstream part (run(true)) to the downstream part
// (run(false)); prepared, the two meet under a mutex, otherwise the frame
// passes at once.
class ThreadConnect : public Module {
public:
  static ModuleID mThreadConnectID;

  ThreadConnect(Globals *g, int channel, int inputIndex);
  Module *matchesType(const ModuleID &id) override;
  int run(bool upstream) override;
  void print() override;
  DataFrame *connect(DataFrame *in) override;
  bool useBlocking() const override;
  ~ThreadConnect() override;

  // The part preparation: blocking on. release: off, counts 0, waiters woken.
  void prepare();
  void release();
  // release by the upstream part as it stops: the downstream part's next
  // run (or the one waiting) marks the output frame as the end of stream and
  // answers -1. The mark is set in the downstream thread, which owns the
  // output frame after a hand-over.
  void releaseEnd();

  std::atomic<bool> mBlocking{false};
  int mDownCount = 0;
  int mUpCount = 0;
  bool mPrepared = false;
  std::atomic<bool> mEndPending{false};
  std::mutex mMutex;
  std::condition_variable mCond;

private:
  void handOver();
  int endIfPending();
};

ThreadConnect *new_threadconnector(Globals *g, int channel, int inputIndex);
const char *version_patch();

#endif
