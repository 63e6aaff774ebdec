// Host side of the signal chain (not part of the Max API): the layer's
// offline audio driver.
//
//     maxapi_host::dsp_start();            // compiles, "dspstate" 1 to each object
//     maxapi_host::dsp_run_blocks(100);    // 100 blocks on this thread, clocks between
//     maxapi_host::dsp_stop();             // "dspstate" 0
//
// Blocks are "dsp.vectorsize" frames at "dsp.samplerate". In lockstep mode a
// block runs on the calling thread (which is the audio thread while it runs),
// then the virtual clock moves on by the block's duration and due clocks,
// qelems and deferred calls run. In free-running mode an audio thread runs
// blocks without pause while the caller goes on (stress tests). A cord change,
// a freed signal object or a new rate recompiles the chain at the next block
// boundary.
#ifndef MAXAPI_DSP_H
#define MAXAPI_DSP_H

#include "z_dsp.h"

#include <string>
#include <vector>

namespace maxapi_host {

enum class Dsp_mode { lockstep, free_running };

// Compiles the chain and starts audio; false (with a console error) when the
// settings are unusable. Starting again while running restarts nothing.
MAXAPI_EXPORT bool dsp_start(Dsp_mode mode = Dsp_mode::lockstep);
// Stops audio (joining the audio thread of free-running mode).
MAXAPI_EXPORT void dsp_stop();
MAXAPI_EXPORT bool dsp_running();
// Lockstep: runs n blocks, starting audio first when needed; the number run.
MAXAPI_EXPORT long dsp_run_blocks(long n);
// Runs n blocks on the calling thread (the audio thread meanwhile) and
// nothing else: no clocks, no recompiling. The number run.
MAXAPI_EXPORT long dsp_process_blocks(long n);
// Called on the audio thread just before (begin true) and just after (begin
// false) every perform routine of a block, with the routine's object: the
// per-call counters and timers of tests and benchmarks. Null removes it; set
// it while no block runs.
using Perform_hook = void (*)(t_object *x, bool begin, void *user);
MAXAPI_EXPORT void dsp_set_perform_hook(Perform_hook hook, void *user);
// Blocks run since the layer started.
MAXAPI_EXPORT long dsp_blocks_done();
// Holds (true) or lets go (false) the helper threads that make the memory of
// "maxapi.sfwrite~" ready: a held helper makes nothing ready, as a starved
// one would. Let them go before audio stops.
MAXAPI_EXPORT void dsp_hold_sfwrite_helpers(bool hold);
// Sets the disabled flag (z_disabled) of a signal object.
MAXAPI_EXPORT bool dsp_set_disabled(t_object *x, bool disabled);

// Runs whole blocks in lockstep up to round(seconds x rate) frames and
// writes every unconnected signal outlet's channels (objects in creation
// order, then outlets from the left) as one 32-bit float WAV file. Audio is
// stopped afterwards. False with *error set on failure. each_block, when
// given, is called with user after every block and the clocks that followed
// it (the host prints what they sent as it goes).
MAXAPI_EXPORT bool dsp_run_to_wav(double seconds, const std::string &path, std::string *error,
                                  void (*each_block)(void *user) = nullptr, void *user = nullptr);

// The unconnected signal outlets' channels of the current chain, as captured
// by dsp_run_to_wav: (object, outlet from the left, channel).
struct Dsp_channel {
  t_object *object;
  long outlet;
  long channel;
};
MAXAPI_EXPORT std::vector<Dsp_channel> dsp_unconnected_channels();

} // namespace maxapi_host

#endif
