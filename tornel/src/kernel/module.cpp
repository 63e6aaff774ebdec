/*
 * Gives processing modules their common base: ownership of the output frame, the link to an input
 * frame and default answers to queries. A module deletes its mOut but merely borrows mIn, whose
 * reader list it joins in connect. A derived connect creates the output first and then calls
 * Module::connect, which hands the sample rate on to it. VoidModule shows the whole pattern by
 * copying its input to its output on each run.
 */
#include "tornel/kernel/module.h"

#include "tornel/data/connexion.h"
#include "tornel/util/langmessages.h"

Module::Module(const char *name, Globals *g, int type, int channel, int kind)
    : mName(name),
      mKind(kind),
      mGlobals(g),
      mType(type),
      mChannel(channel)
{}

Module::~Module()
{
  delete mOut;
}

// The base accepts no ID; a derived class returns itself for its own.
Module *Module::matchesType(const ModuleID &)
{
  return nullptr;
}

void Module::print()
{
  if (mBranchMark == 1)
    ComplexMessage("\n%s\n", LookupMessage("module:startbranch"));
  else if (mBranchMark == 2)
    ComplexMessage("\n%s\n", LookupMessage("module:endbranch"));
  ComplexMessage("\n%s\n", LookupMessage(mConnected ? "module:connected" : "module:unconnected"));
}

DataFrame *Module::connect(DataFrame *in)
{
  // Set even for a null input, so a module without a source also counts as connected.
  mConnected = 1;
  if (in)
    in->mReaders.push_back(this);
  if (mKind != MODULE_FEMALE && in && mOut)
    mOut->fhead.mSampleRate = in->fhead.mSampleRate;
  if (mTrace)
    ComplexWarning(LookupMessage("module:trace"), mName, "left");
  mIn = in;
  return in;
}

bool Module::useBlocking() const
{
  return false;
}

void Module::reset() {}

void Module::info()
{
  static const char *const kinds[] = {"module:hetero", "module:bi", "module:male", "module:female"};
  ComplexParamMess(LookupMessage("module:name"), mName);
  // The range test guards the table of four names against other kinds.
  ComplexParamMess(LookupMessage("module:sex"),
                   LookupMessage(mKind >= 0 && mKind <= 3 ? kinds[mKind] : "module:unknown"));
}

void clear_output(Module *m)
{
  if (!m || !m->mOut)
    return;
  DataFrame &f = *m->mOut;
  // The sample data keeps its size and is zeroed, whereas the per-bin side data is emptied.
  f.mZero = true;
  for (int i = 0; i < f.mBD.size(); ++i)
    f.mBD[i] = 0.0f;
  for (int i = 0; i < f.mFre.size(); ++i)
    f.mFre[i] = 0.0f;
  f.mvBinPhaseSync.resize(0);
  f.mvBinChannelSync.resize(0);
  f.mvTransientBins.resize(0);
  f.mvBinClass.resize(0);
}

void module_set_trace(Module *m)
{
  m->mTrace = true;
}

void module_unset_trace(Module *m)
{
  m->mTrace = false;
}

VoidModule::VoidModule(Globals *g, int channel) : Module("shortcut", g, 0xB00, channel) {}

DataFrame *VoidModule::connect(DataFrame *in)
{
  if (in) {
    // The old output frame dies here, so connect before a reader takes mOut.
    delete mOut;
    mOut = in->clone();
    mOut->mWriter = this;
    // Readers of the input frame are not readers of this copy; they register themselves later.
    mOut->mReaders.clear();
  }
  return Module::connect(in);
}

int VoidModule::run(bool)
{
  mOut->assignTo(*mIn, true);
  // Set again so that the frame names this module as writer whatever assignTo did to it.
  mOut->mWriter = this;
  return mOut->fhead.mEndOfStream ? -1 : 0;
}

void VoidModule::print()
{
  ComplexMessage(LookupMessage("module:name"), "shortcut");
}

const char *version_module()
{
  return "module 2.103.6";
}
