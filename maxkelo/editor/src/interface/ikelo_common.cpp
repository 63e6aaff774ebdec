/*
 * Supplies the head operations shared by interfaces whose object is a track and whose data is the
 * container holding it. Locking acts on the container, while retaining and releasing act on the
 * track. Buffer queries first search the container for the track's index, then use that index to
 * reach the same track in another buffer. Functions ending in _default serve an object that stands
 * alone as its only buffer. The rest are retain and release functions without effect and fixed
 * configuration strings.
 */
#include "keloeditor/interface/ikelo_common.h"

#include "kelodata/keloContainer.h"

namespace {

// Shared by the info and buffers_info tables. The two literals are joined by the compiler, so the
// space that ends the first one is needed to separate the words.
const char *const infoConfig =
    "bgcolor 182 200 218, header bgcolor 169 188 211, header bordercolor 134 154 185, header "
    "visible columns, grid color 126 166 183, header fontstyle bold";

KeLoTrackSt *trackOf(void *object)
{
  return static_cast<KeLoTrackSt *>(object);
}

KeLoContainerSt *containerOf(void *data)
{
  return static_cast<KeLoContainerSt *>(data);
}

// Track index of the object, searched buffer by buffer (slots read as they
// stand, so that the search gives no shared empty track a copy); -1 when absent.
int findTrackIndex(KeLoContainerSt *c, void *object)
{
  if (!c || !object)
    return -1;
  for (int b = 0; b < c->numBuffers; ++b)
    for (int t = 0; t < c->numTracks; ++t)
      if (keloContainer_peekTrack(c, b, t) == object)
        return t;
  return -1;
}

} // namespace

// Each lock that was obtained needs one ikelo_unlock_data with the same data. Without a container
// there is nothing to lock.
void ikelo_lock_data(void *, void *data, int exclusive)
{
  if (!data)
    return;
  if (exclusive)
    keloContainer_lockExclusive(containerOf(data));
  else
    keloContainer_lockShared(containerOf(data));
}

void ikelo_unlock_data(void *, void *data)
{
  if (data)
    keloContainer_unlock(containerOf(data));
}

void ikelo_retain_data(void *object, void *)
{
  if (object)
    keloTrack_retain(trackOf(object));
}

void ikelo_release_data(void *object, void *)
{
  if (object)
    keloTrack_release(trackOf(object));
}

const char *ikelo_empty_default_config(void *, void *)
{
  return "";
}

void ikelo_get_ring(void *object, void *, int *ringHead, int *storageSize, int *ringSize,
                    double *displayOffset)
{
  // A null object leaves the outputs as the caller set them.
  KeLoTrackSt *t = trackOf(object);
  if (!t)
    return;
  *ringHead = __atomic_load_n(&t->ringTail, __ATOMIC_ACQUIRE);
  *storageSize = keloTrack_getStorageSize(t);
  *ringSize = t->ringSize;
  *displayOffset = t->ringTime;
}

void ikelo_set_ring_offset(void *object, void *, double displayOffset)
{
  if (object)
    trackOf(object)->ringTime = displayOffset;
}

// Translates a logical index to its place in the track's storage; without a track the index passes
// through.
int ikelo_get_index_in_ring(void *object, void *, int index)
{
  return object ? keloTrack_getIndexInRing(trackOf(object), index) : index;
}

int ikelo_get_num_buffers(void *, void *data)
{
  return data ? containerOf(data)->numBuffers : 1;
}

// Finds which track the object is, then returns that track in the requested buffer. The search
// only peeks at slots, so just the one requested goes through getTrackByIndex.
void *ikelo_get_buffer_object(void *object, void *data, int bufferIndex)
{
  KeLoContainerSt *c = containerOf(data);
  if (!c)
    return nullptr;
  int t = findTrackIndex(c, object);
  if (t < 0)
    return nullptr;
  return keloContainer_getTrackByIndex(c, bufferIndex, t);
}

int ikelo_get_buffer_index(void *object, void *data)
{
  KeLoContainerSt *c = containerOf(data);
  // A null container also yields -1 here, so c is not dereferenced in the loop below.
  int t = findTrackIndex(c, object);
  if (t < 0)
    return -1;
  for (int b = 0; b < c->numBuffers; ++b)
    if (keloContainer_peekTrack(c, b, t) == object)
      return b;
  return -1;
}

// Addresses the track by both indexes, so the object itself is not needed.
void *ikelo_get_object_for_buffer(void *, void *data, int trackIndex, int bufferIndex)
{
  return data ? keloContainer_getTrackByIndex(containerOf(data), bufferIndex, trackIndex) : nullptr;
}

double ikelo_get_progress_for_buffer(void *, void *data, int trackIndex, int bufferIndex)
{
  if (!data)
    return -1.0;
  KeLoTrackSt *t = keloContainer_getTrackByIndex(containerOf(data), bufferIndex, trackIndex);
  t_atom a;
  // Progress counts only if it is stored as a float: a missing track, a missing entry or an
  // integer atom all give -1.0.
  if (!t || !keloTrack_getInfo(t, gensym("progress"), &a) || atom_gettype(&a) != A_FLOAT)
    return -1.0;
  return atom_getfloat(&a);
}

// Gives the track index from zero, or from one when flag is positive: the third track is 2 or 3.
// An object not in the container gives -1 or 0 accordingly.
int ikelo_get_original_display_order(void *object, void *data, int flag)
{
  int t = findTrackIndex(containerOf(data), object);
  return flag > 0 ? t + 1 : t;
}

int ikelo_is_time_tagged(void *object, void *)
{
  return object && trackOf(object)->timeTags ? 1 : 0;
}

// This and the next three functions agree with each other: one buffer, at index 0, which is the
// object itself.
int ikelo_get_num_buffers_default(void *, void *)
{
  return 1;
}

void *ikelo_get_buffer_object_default(void *object, void *, int)
{
  return object;
}

int ikelo_get_buffer_index_default(void *, void *)
{
  return 0;
}

void *ikelo_get_object_for_buffer_default(void *object, void *, int, int)
{
  return object;
}

// These do nothing because the object need not be a track: for bufferchooser_markers it is the
// container, which ikelo_retain_data would wrongly cast to a track.
void ikelo_gui_buffers_summary_retain_data(void *, void *) {}
void ikelo_gui_buffers_summary_release_data(void *, void *) {}
void ikelo_gui_buffers_info_retain_data(void *, void *) {}
void ikelo_gui_buffers_info_release_data(void *, void *) {}
void ikelo_gui_bufferchooser_markers_retain_data(void *, void *) {}
void ikelo_gui_bufferchooser_markers_release_data(void *, void *) {}

const char *ikelo_gui_info_get_default_config(void *, void *)
{
  return infoConfig;
}

const char *ikelo_gui_buffers_info_get_default_config(void *, void *)
{
  return infoConfig;
}

const char *ikelo_gui_summary_get_default_config(void *, void *)
{
  return "bgcolor 227 227 227";
}

const char *ikelo_gui_bufferchooser_markers_get_default_config(void *, void *)
{
  return "shape track";
}
