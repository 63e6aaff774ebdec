/*
 * Builds chains of modules and joins two of them at a mixer. A pushed module is connected to the
 * output frame of the one before it. The patch holds modules by counted pointers, but frames list
 * their readers as plain pointers, so a refused connection has to take the module out of both.
 */
#include "tornel/kernel/patch.h"

#include <algorithm>
#include <exception>
#include <new>

#include "tornel/data/connexion.h"
#include "tornel/util/langmessages.h"

namespace {

// Removes every entry of m, as a module may be listed more than once; a null frame is ignored.
void dropReader(DataFrame *in, Module *m)
{
  if (in)
    in->mReaders.erase(std::remove(in->mReaders.begin(), in->mReaders.end(), m),
                       in->mReaders.end());
}

// Connects m to in; a refused connection leaves m among in's readers no
// more, whatever step of the module's own connect refused it.
void connectOrDetach(Module *m, DataFrame *in)
{
  try {
    m->connect(in);
  } catch (...) {
    dropReader(in, m);
    throw;
  }
}

} // namespace

void Module_Patch::push_back(Module *m)
{
  m->mTrace = mTrace;
  // Fetched before m is added, because back() would then return m itself.
  Module *prev = mModules.empty() || !mChained ? nullptr : back();
  // Held before it connects: a module whose connection is refused is
  // released with its place.
  mModules.emplace_back(m);
  if (prev) {
    try {
      connectOrDetach(m, prev->mOut);
    } catch (...) {
      mModules.pop_back();
      throw;
    }
  }
  // Reached only when the connection held, so a refused module is not counted.
  ++mCount;
}

void Module_Patch::push_back(Module_Patch &other)
{
  // Appending a patch to itself would grow the vector while looping over it.
  if (&other == this || other.mModules.empty())
    return;
  // Only the first module needs a link, the rest are connected among themselves. It comes before
  // the copying, so a refusal leaves this patch unchanged.
  if (!mModules.empty())
    connectOrDetach(other.mModules.front().get(), back()->mOut);
  // Copies the counted pointers: both patches hold these modules afterwards.
  for (const refcnt_ptr<Module> &m : other.mModules)
    mModules.push_back(m);
  mCount += other.mCount;
}

// A null m gives an empty patch.
Module_Patch *new_patch(Module *m)
{
  try {
    auto *p = new Module_Patch();
    if (m)
      p->push_back(m);
    return p;
  } catch (const std::bad_alloc &e) {
    MessageDie(LookupMessage("general:bad_alloc"), "new_patch", e.what());
  }
}

Module_Patch *push_module(Module_Patch *p, Module *m)
{
  if (p->mTrace)
    ComplexWarning(LookupMessage("patch:pushtrace"), m->mName);
  // A male module is refused even by an empty patch; new_patch is the way to put one at the head.
  if (m->mKind == MODULE_MALE) {
    ComplexWarning("\n*** WARNING: %s\n", LookupMessage("patch:nothead"));
    // Refused: a module nobody holds is released, as a refused connection is.
    if (m->mRefCount <= 0)
      delete m;
    return p;
  }
  p->push_back(m);
  return p;
}

Module_Patch *pop_module(Module_Patch *p)
{
  if (p->mTrace)
    ComplexWarning("\n%s\n", LookupMessage("patch:poptrace"));
  if (!p->mModules.empty()) {
    // Drops this patch's reference only; the module lives on while another holds it.
    p->mModules.pop_back();
    --p->mCount;
  }
  return p;
}

void print_patch(Module_Patch *p)
{
  ComplexMessage("\n");
  ComplexMessage("---------------------------------------------------\n");
  for (const refcnt_ptr<Module> &m : p->mModules)
    m->print();
  ComplexMessage("\n\n");
  ComplexMessage("---------------------------------------------------\n");
  ComplexMessage("\n");
}

void set_trace(Module_Patch *p)
{
  p->mTrace = true;
}

void unset_trace(Module_Patch *p)
{
  p->mTrace = false;
}

ModuleID Module_Mixer::mMixerID;

Module *Module_Mixer::matchesType(const ModuleID &id)
{
  return &id == &mMixerID ? this : nullptr;
}

// Ends main with a mixer that reads the last frames of both patches, second's as mIn and main's as
// mIn2. With shared set, second's modules are not appended to main.
Module_Patch *add_patch(Module *mixer, Module_Patch *second, Module_Patch *main, bool shared)
{
  // Bits 8 to 11 of the type code must be 3: 0x300 passes, while a thread connector's 0x800 gives
  // 8 and is refused.
  if (((mixer->mType >> 8) & 0xF) != 3)
    MessageDie("\n*** ERROR: %s\n", LookupMessage("patch:nomixer"));
  if (!second || !main || second->empty() || main->empty())
    MessageDie("\n*** ERROR: %s\n", LookupMessage("patch:mix_patch_empty"));
  // Taken now, because appending second below changes what main->back() returns.
  DataFrame *in2 = second->back()->mOut, *in1 = main->back()->mOut;
  if (!in1 || !in2 || in1->mConnLimit != in2->mConnLimit)
    MessageDie("\n*** ERROR: %s\n", LookupMessage("patch:outsizedifferent"));
  auto *mix = static_cast<Module_Mixer *>(mixer->matchesType(Module_Mixer::mMixerID));
  if (!mix)
    MessageDie(LookupMessage("general:dynamiccast"), "add_patch", "Mixer");
  const int size = in2->mConnLimit;
  mix->mIn = in2;
  mix->mIn2 = in1;
  in2->mReaders.push_back(mix);
  in1->mReaders.push_back(mix);
  mix->mKind = MODULE_MIXER;
  delete mix->mOut;
  mix->mOut = new_connexion(size, 0, true);
  mix->mOut->mWriter = mix;
  mix->mOut->fhead.mSampleRate = in2->fhead.mSampleRate;
  // A size of 4098 at 44100 Hz gives a width of 4096 and a spacing of about 10.77 Hz. A size of 2
  // would divide by zero, hence the test.
  mix->mWidth = size - 2;
  mix->mSpacing = size > 2 ? in2->fhead.mSampleRate / (size - 2) : 0.0;
  mix->mInputIndex = 0;
  mix->mConnected = 1;
  mix->prepareWork();
  if (!shared) {
    try {
      main->push_back(*second);
    } catch (...) {
      // The caller still holds the mixer: it reads neither frame.
      dropReader(in1, mix);
      dropReader(in2, mix);
      throw;
    }
  }
  const bool chained = main->mChained;
  // With chaining on, push_back would connect the mixer again, to a single input, and undo the
  // two-input link made above.
  main->mChained = false; // the mixer is linked already
  main->push_back(mix);
  main->mChained = chained;
  return main;
}

const char *version_patch()
{
  return "patch 2.103.6";
}
