// Head operations of the track tables (object = track, data = its container
// or null), their single-buffer and do-nothing variants, the default
// configurations, and the deferred notification of container listeners that
// follows structural edits.
#ifndef KELOEDITOR_IKELO_COMMON_H
#define KELOEDITOR_IKELO_COMMON_H

#include "ext.h"

struct _keloContainer;

BEGIN_USING_C_LINKAGE

void ikelo_lock_data(void *object, void *data, int exclusive);
void ikelo_unlock_data(void *object, void *data);
void ikelo_retain_data(void *object, void *data);
void ikelo_release_data(void *object, void *data);
const char *ikelo_empty_default_config(void *object, void *data);
void ikelo_get_ring(void *object, void *data, int *ringHead, int *storageSize, int *ringSize,
                    double *displayOffset);
void ikelo_set_ring_offset(void *object, void *data, double displayOffset);
int ikelo_get_index_in_ring(void *object, void *data, int index);
int ikelo_get_num_buffers(void *object, void *data);
void *ikelo_get_buffer_object(void *object, void *data, int bufferIndex);
int ikelo_get_buffer_index(void *object, void *data);
void *ikelo_get_object_for_buffer(void *object, void *data, int trackIndex, int bufferIndex);
double ikelo_get_progress_for_buffer(void *object, void *data, int trackIndex, int bufferIndex);
int ikelo_get_original_display_order(void *object, void *data, int flag);
int ikelo_is_time_tagged(void *object, void *data);

// Single-buffer defaults.
int ikelo_get_num_buffers_default(void *object, void *data);
void *ikelo_get_buffer_object_default(void *object, void *data, int bufferIndex);
int ikelo_get_buffer_index_default(void *object, void *data);
void *ikelo_get_object_for_buffer_default(void *object, void *data, int trackIndex,
                                          int bufferIndex);

// Retain and release of the container-level tables: nothing to count.
void ikelo_gui_buffers_summary_retain_data(void *object, void *data);
void ikelo_gui_buffers_summary_release_data(void *object, void *data);
void ikelo_gui_buffers_info_retain_data(void *object, void *data);
void ikelo_gui_buffers_info_release_data(void *object, void *data);
void ikelo_gui_bufferchooser_markers_retain_data(void *object, void *data);
void ikelo_gui_bufferchooser_markers_release_data(void *object, void *data);

const char *ikelo_gui_info_get_default_config(void *object, void *data);
const char *ikelo_gui_buffers_info_get_default_config(void *object, void *data);
const char *ikelo_gui_summary_get_default_config(void *object, void *data);
const char *ikelo_gui_bufferchooser_markers_get_default_config(void *object, void *data);

// Calls the container's listeners (kind, buffer, track) later, from the main
// thread's queue. One notification waits per container: a later edit of the
// same container replaces the waiting one. Safe from any thread.
void callContainerListenersDeferred(struct _keloContainer *container, int bufferIndex,
                                    int trackIndex, int kind);
// Drops the notification waiting for a container; its owner calls this
// before the container record goes away.
void ikelo_forget_container(struct _keloContainer *container);

END_USING_C_LINKAGE

#endif
