// The signal chain as the rest of the layer sees it.
#ifndef MAXAPI_DSP_INTERNAL_H
#define MAXAPI_DSP_INTERNAL_H

#include "ext.h"

namespace maxapi {

// True on the thread running a block (and on the free-running audio thread).
bool on_audio_thread();
// Signal cords, signal objects or audio settings changed: the chain is
// compiled again before the next block (at once in free-running mode when
// compile_now is set).
void dsp_graph_changed(bool compile_now);
// After an object's free method: takes a signal object that did not call
// z_dsp_free out of the chain.
void dsp_object_freed(t_object *x);

} // namespace maxapi

#endif
