// The engine's main driver: an argument vector, as a command line gives it,
// into a running engine instance; and the small services of its module.
#ifndef TORNEL_KERNEL_TRNMAIN_H
#define TORNEL_KERNEL_TRNMAIN_H

#include <string>

class Globals;
class Module_Patch;
class P_handle;

namespace trn_2_103_6 {

// Parses, checks, builds one patch per channel and starts the parts. With
// memory input the handle comes back for the library to drive; an
// autonomous run without memory input or output runs to its end and gives
// null. Library mode rethrows every failure as a TRNError (the state
// released first); autonomous mode reports it and calls the exit callback.
// The last three arguments have no effect.
P_handle *TRNmain(int argc, const char *const *argv, bool autonomousMode, void * = nullptr, int = 0,
                  const char * = "");

} // namespace trn_2_103_6

namespace trn_internal {

// The directory of the program (a path with '/'), or for a bare name that of
// the module holding the engine; 0 when found.
int getExePath(const char *programPath, std::string &dir);
// Destroys every patch of mPatches (the entries become null) and the patch
// under construction.
void cleanup_patches(Globals *g);
// The interrupt handler: a second interrupt calls the exit callback with 0;
// every one raises control_c_count.
void trn_abort(int signal);
const char *version_trn();

// The patch of input 2, held across channels while it is shared.
struct Patch2State {
  Module_Patch *patch = nullptr;
  bool joined = false;
};

// Builds the main patch of one channel into g->mCurrentPatch.
void build_channel_patch(Globals *g, int channel, Patch2State &input2);

} // namespace trn_internal

#endif
