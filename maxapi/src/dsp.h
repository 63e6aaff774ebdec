// The signal chain as the rest of the layer sees it.
#ifndef MAXAPI_DSP_INTERNAL_H
#define MAXAPI_DSP_INTERNAL_H

#include "ext.h"

namespace maxapi {

// True on the thread running a block (and on the free-running audio thread).
bool on_audio_thread();
// Whether blocks have deadlines. The layer's drivers have none (lockstep and
// free-running blocks run as fast as they can), so a perform routine may wait
// for a helper of its own rather than lose data.
bool dsp_realtime();
// Signal cords, signal objects or audio settings changed: the chain is
// compiled again before the next block (at once in free-running mode when
// compile_now is set).
void dsp_graph_changed(bool compile_now);
// After an object's free method: takes a signal object that did not call
// z_dsp_free out of the chain.
void dsp_object_freed(t_object *x);

} // namespace maxapi

#endif
