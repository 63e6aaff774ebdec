/*
 * Takes the engine from a command line to a running or finished state. TRNmain calls startEngine,
 * which parses the options, builds a patch for each channel, splits them into parts and starts the
 * threads. Depending on the input, output and mode, it then hands the state to the caller or runs
 * it to the end, after which finishRun reports and cleans up. Until it is handed over, a
 * StateOwner holds the state, so every exception frees it. Failures become an exit status in an
 * autonomous run and a TRNError for other callers.
 */
#include "tornel/kernel/TRNmain.h"

#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dlfcn.h>
#include <unistd.h>

#include "dorix/dorix_error.h"
#include "tornel/kernel/callbacks.h"
#include "tornel/kernel/factory_table.h"
#include "tornel/kernel/fpmode.h"
#include "tornel/kernel/patch.h"
#include "tornel/kernel/trn.h"
#include "tornel/options/leccmd.h"
#include "tornel/util/langmessages.h"
#include "tornel/util/util.h"

namespace trn_internal {

void refuseNotBuilt(const char *name)
{
  throw trn_2_103_6::InternalError(std::string(name) + " not built yet\n", -1);
}

namespace {

// "trn" gives ".", "/trn" gives "/" and "/opt/bin/trn" gives "/opt/bin".
std::string directoryOf(const std::string &path)
{
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void statusText(P_handle *h, const char *text)
{
  callbacks().setprogressstring(h, text);
}

void reportError(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  callbacks().reporterror(format, args);
  va_end(args);
}

// Releases the state: worker parts stopped, patches destroyed.
void releaseState(Globals *g)
{
  if (!g)
    return;
  // Threads first: they work on modules that cleanup_patches deletes.
  g->stopThreads();
  cleanup_patches(g);
  delete g;
}

// Frees the state on every way out of the scope unless release() has passed it on; a null pointer
// is fine.
struct StateOwner {
  Globals *g = nullptr;
  ~StateOwner() { releaseState(g); }
  Globals *release()
  {
    Globals *r = g;
    g = nullptr;
    return r;
  }
};

} // namespace

// Returns 0 with an absolute directory, or -1 with the best substitute available. The path is not
// normalised: "./trn" started in /work gives "/work/.".
int getExePath(const char *programPath, std::string &dir)
{
  std::string path = programPath ? programPath : "";
  // A bare name says nothing about its place, so the loader is asked which file holds this
  // function.
  if (path.find('/') == std::string::npos) {
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&getExePath), &info) == 0 || !info.dli_fname ||
        std::strchr(info.dli_fname, '/') == nullptr) {
      dir = ".";
      return -1;
    }
    path = info.dli_fname;
  }
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) {
      dir = directoryOf(path);
      return -1;
    }
    path = std::string(cwd) + "/" + path;
  }
  dir = directoryOf(path);
  return 0;
}

void cleanup_patches(Globals *g)
{
  for (Module_Patch *&p : g->mPatches) {
    delete p;
    // Cleared pointers make a second call harmless, which finishRun relies on: it cleans up and
    // then calls releaseState, which does so again.
    p = nullptr;
  }
  delete g->mCurrentPatch;
  g->mCurrentPatch = nullptr;
}

// Signal 2 is SIGINT. The first one is only counted, and a further one leaves through the exit
// callback.
void trn_abort(int signal)
{
  if (signal != 2)
    return;
  if (control_c_count.load() != 0)
    callbacks().exittrn(0);
  ++control_c_count;
}

const char *version_trn()
{
  return "trn 2.103.6";
}

} // namespace trn_internal

namespace trn_2_103_6 {

namespace {

using namespace trn_internal;

// Builds and starts the engine; every failure leaves by exception with the
// state still owned by `owner`. Null when the run ended (stop request or a
// finished autonomous run).
P_handle *startEngine(int argc, const char *const *argv, bool autonomous, int ga, const char *gb,
                      StateOwner &owner, double &startTime)
{
  std::string exeDir;
  getExePath(argc > 0 ? argv[0] : "trn", exeDir);
  // Counts the arguments that concern only help, piping, threads or verbosity, to find out whether
  // anything else was given.
  int meta = 0;
  bool help = false;
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    if (std::strncmp(a, "-h", 2) == 0) {
      ++meta;
      help = true;
    } else if (std::strncmp(a, "-xp_pipe", 8) == 0) {
      ++meta;
    } else if (std::strcmp(a, "-mt") == 0) {
      ++meta;
      // The number after -mt is optional: "-mt 4" counts as two arguments, while in "-mt file" the
      // second one is left for the normal count.
      if (i + 1 < argc && argv[i + 1][0] != '\0' &&
          std::strspn(argv[i + 1], "0123456789") == std::strlen(argv[i + 1])) {
        ++meta;
        ++i;
      }
    } else if (std::strcmp(a, "-nmt") == 0) {
      ++meta;
    } else if (std::strcmp(a, "-v") == 0 || std::strcmp(a, "-vv") == 0) {
      ++meta;
      unset_quiet();
    }
  }
  startTime = dtime();
  // Owned from the first moment, so whatever throws further down still frees the state.
  owner.g = new Globals(ga, gb);
  Globals *g = owner.g;
  // Also true when there are no arguments at all.
  const bool onlyMeta = argc - 1 == meta;
  if (!onlyMeta) {
    leccmd_initverb(argc, argv);
    if (!help && !quiet())
      statusText(g, "Initializing...");
  }
  LoadMessages(exeDir, "english");
  for (int i = 0; i < argc; ++i) {
    // Arguments with a space are quoted, so the recorded command line can be read back
    // unambiguously.
    const bool blank = std::strchr(argv[i], ' ') != nullptr;
    if (blank)
      g->mCommandLine += '"';
    g->mCommandLine += argv[i];
    if (blank)
      g->mCommandLine += '"';
    g->mCommandLine += ' ';
  }
  if (leccmd(argc, argv, g, onlyMeta)) {
    if (!quiet())
      statusText(g, LookupMessage("trn:terminate"));
    set_errorfile("stderr");
    callbacks().exittrn(0);
    // Empties the owner, which tells TRNmain that the run is over and nothing is left to finish.
    releaseState(owner.release());
    return nullptr;
  }
  if (g->mInfo) {
    ComplexMessage("%s\n", g->mCommandLine);
    show_version();
    ComplexParamMess("executable dir : %s ", exeDir);
    ComplexParamMess("sse support  : %d simple %d", int(g->mFeatures[0]), int(g->mFeatures[1]));
    ComplexParamMess("sse2 support : %d simple %d", int(g->mFeatures[2]), int(g->mFeatures[3]));
    ComplexParamMess("num thread limit  : %d ", g->mParams.mNumThreadLimit);
  }
  checkpar(g);
  if (g->mNumChannels == 0)
    g->mNumChannels = 1;
  Patch2State input2;
  // The second input's patch state is carried from channel to channel, and the guard deletes
  // whatever patch it still holds on any exit.
  struct Input2Guard {
    Patch2State &p;
    ~Input2Guard() { delete p.patch; }
  } input2Guard{input2};
  for (int ch = 0; ch < g->mNumChannels; ++ch) {
    build_channel_patch(g, ch, input2);
    if (g->mInfo)
      print_patch(g->mCurrentPatch);
    g->mPatches.push_back(g->mCurrentPatch);
    // mPatches owns the patch now; a pointer left here would make cleanup_patches delete it twice.
    g->mCurrentPatch = nullptr;
  }
  const int channels = g->mNumChannels > 0 ? g->mNumChannels : 0;
  g->mFftAnalysers.resize(std::size_t(channels));
  if (g->mSecondInput) {
    const ParametresCanal &c2 = g->mChannelParams[1];
    // One analyser for a mono second input, otherwise its own channel count but no more than the
    // engine has; without a count, all channels.
    const int n2 = c2.mMono              ? 1
                   : c2.mNumChannels > 0 ? std::min(channels, c2.mNumChannels)
                                         : channels;
    g->mFftAnalysers2.resize(std::size_t(n2));
  }
  if (!quiet())
    statusText(g, LookupMessage("trn:processing"));
  if (!g->prepareThreads(g))
    throw InternalError("Thread creation failed\n", -1);
  // Part 0 runs on the calling thread, so threads begin with part 1. Each thread keeps a pointer
  // into mParts, which must not be resized from here on.
  for (std::size_t i = 1; i < g->mParts.size(); ++i) {
    PartPatch &part = g->mParts[i];
    try {
      part.mThread = std::thread(run_part_patch_v2, &part);
    } catch (const std::system_error &) {
      throw InternalError(LookupMessage("trn:threadcreationfailed"), -1);
    }
    part.mStarted = true;
  }
  if (!g->mParts.empty()) {
    g->mParts[0].mThreadId = std::this_thread::get_id();
    g->mParts[0].mStarted = true;
  }
  // With input from memory the caller has to supply the samples, so the handle is returned instead
  // of running here.
  if (g->mMemoryInput[0] || g->mMemoryInput[1])
    return owner.release();
  if (!g->mMemoryOutput && autonomous) {
    if (!g->mParts.empty())
      g->mParts[0].run(-1);
    // Null with the state still in the owner marks a run that went to its end, unlike the stop
    // above, which empties it.
    return nullptr; // finished below
  }
  return owner.release();
}

// The end of an autonomous run with its status.
void finishRun(StateOwner &owner, double startTime, int status, bool autonomous)
{
  Globals *g = owner.g;
  if (g && status == 0) {
    if (!quiet()) {
      if (g->mOutputParams.mNormalise)
        statusText(g, LookupMessage("trn:normalizing"));
      else if (g->mOutputParams.mUpdate)
        statusText(g, LookupMessage("trn:updatingoutput"));
    }
    // Stopping the threads and deleting the patches before the time is taken makes the reported
    // total include that work.
    g->stopThreads();
    cleanup_patches(g);
    ComplexMessage(LookupMessage("trn:totaltime"), double(float(dtime() - startTime)));
    if (g->mChannelParams[0].mProgressPeriod != 0 || g->mOutputParams.mTime != 0)
      ComplexMessage("\n\n");
  }
  if (!quiet())
    statusText(g, LookupMessage("trn:terminate"));
  releaseState(owner.release());
  if (autonomous)
    set_errorfile("stderr");
  callbacks().exittrn(status);
}

} // namespace

P_handle *TRNmain(int argc, const char *const *argv, bool autonomous, void *, int ga,
                  const char *gb)
{
  initLibrary(autonomous);
  // Declared before the owner, so it is destroyed after it and the mode also covers the release of
  // the state.
  TRNFloatingPointMode fpMode("TRNmain(int argc, const char* const* argv,bool autonomousMode)");
  StateOwner owner;
  double startTime = 0;
  int status = 0;
  try {
    P_handle *h = startEngine(argc, argv, autonomous, ga, gb, owner, startTime);
    // A handle goes to the caller, and an empty owner means the run was stopped early. Only a
    // finished autonomous run goes on to finishRun.
    if (h || !owner.g)
      return h;
    // An autonomous run went to its end.
  } catch (const TRNError &e) {
    if (!autonomous)
      throw;
    if (!quiet())
      reportError("%s\n", e.what());
    status = e.getCode();
  } catch (const dorix::error &e) {
    // Foreign exceptions are turned into TRNError, so a caller that is not autonomous has one type
    // to catch.
    if (!autonomous)
      throw TRNError("Tornel::dorix::error caught \n", ExcGeneral, -1);
    if (!quiet())
      reportError("dorix::error <%s> \n", e.what());
    status = -1;
  } catch (const std::exception &e) {
    if (!autonomous)
      throw TRNError("Tornel::Unknown std::exception caught  \n", ExcGeneral, -1);
    if (!quiet())
      reportError("std::exception caught <%s> \n", e.what());
    status = -1;
  } catch (...) {
    if (!autonomous)
      throw TRNError("Tornel::Unknown Internal Error  \n", ExcGeneral, -1);
    if (!quiet())
      reportError("unknown exception caught <...> \n");
    status = -1;
  }
  // After a failure the owner still holds the state; finishRun then skips the closing messages,
  // frees it and passes on the status.
  finishRun(owner, startTime, status, autonomous);
  return nullptr;
}

} // namespace trn_2_103_6
