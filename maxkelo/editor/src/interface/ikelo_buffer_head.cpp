// Sample access of the buffer~ tables and their head operations.
#include <map>
#include <mutex>

#include "ikelo_fill.h"
#include "ikelo_samples.h"
#include "kelo/audioBufferReference.h"
#include "keloeditor/interface/ikelo_buffer.h"
#include "keloeditor/interface/ikelo_common.h"
#include "keloeditor/interface/ikelo_registry.h"
#include "keloeditor/interface/ikelo_symbols.h"

namespace ikelo {

namespace {

// Sample locks handed out with their pointers, by buffer~.
struct Holds {
  // Guards count and nothing else. It is not held across the calls that lock or unlock the buffer~
  // itself.
  std::mutex mutex;
  // Outstanding holds per object. An entry exists only while its count is at least one, so finding
  // no entry means there is nothing to give back.
  std::map<void *, int> count;
};

// Created on the first call and never deleted, so the map and its mutex stay usable while other
// static objects are being destroyed at shutdown.
Holds &holds()
{
  static Holds *h = new Holds;
  return *h;
}

AudioBufferReference *referenceOf(void *data)
{
  return static_cast<AudioBufferReference *>(data);
}

} // namespace

// Takes the sample lock for the lifetime of this object. When the object is null, is no longer
// valid or refuses the lock, samples_ stays null and the destructor has nothing to undo. Frame and
// channel counts are read after the lock is taken, so they describe the samples it covers.
Samples::Samples(void *object, bool writing) : writing_(writing)
{
  if (!object || !object_isvalid(object))
    return;
  buffer_ = static_cast<t_object *>(object);
  samples_ = buffer_locksamples(buffer_);
  if (!samples_)
    return;
  frames_ = (long)buffer_getframecount(buffer_);
  channels_ = (long)buffer_getchannelcount(buffer_);
}

// Unlocks only what the constructor locked. The dirty mark follows the unlock and is skipped when
// nothing was locked.
Samples::~Samples()
{
  if (!samples_)
    return;
  buffer_unlocksamples(buffer_);
  if (dirty_)
    buffer_setdirty(buffer_);
}

// Samples are interleaved by frame: with 2 channels, frame 3 of channel 1 is at offset 3 * 2 + 1 =
// 7. A position outside the buffer~ gives null, so callers test the pointer instead of the range.
float *Samples::at(long frame, long channel) const
{
  if (!samples_ || frame < 0 || frame >= frames_ || channel < 0 || channel >= channels_)
    return nullptr;
  return samples_ + frame * channels_ + channel;
}

// Unlike Samples, this leaves the lock in place on return, for callers that hand the pointer out.
// Each non-null result needs one releaseSamples; a null result leaves both counts at zero and no
// hold behind.
float *holdSamples(void *object, long *frames, long *channels)
{
  *frames = *channels = 0;
  if (!object || !object_isvalid(object))
    return nullptr;
  t_object *b = static_cast<t_object *>(object);
  float *s = buffer_locksamples(b);
  if (!s)
    return nullptr;
  *frames = (long)buffer_getframecount(b);
  *channels = (long)buffer_getchannelcount(b);
  Holds &h = holds();
  std::lock_guard<std::mutex> lock(h.mutex);
  // A first hold creates the entry at zero and raises it to 1; a second hold on the same buffer~
  // makes it 2.
  ++h.count[object];
  return s;
}

// Gives back one hold. A call for an object with no recorded hold returns early, so it cannot
// unlock samples that holdSamples did not lock.
void releaseSamples(void *object)
{
  Holds &h = holds();
  {
    // The inner block ends the mutex before the buffer~ is unlocked, so the Max call runs outside
    // it.
    std::lock_guard<std::mutex> lock(h.mutex);
    auto it = h.count.find(object);
    if (it == h.count.end())
      return;
    if (--it->second == 0)
      h.count.erase(it);
  }
  // A buffer~ cannot be freed while its samples are locked.
  if (object_isvalid(object))
    buffer_unlocksamples(static_cast<t_object *>(object));
}

} // namespace ikelo

using namespace ikelo;

// Both arrays need room for three entries. Names and kinds are parallel: entry i of kinds is the
// editor kind for entry i of names.
int ikelo_buffer_get_possible_interfaces(void *, void *, int *count, const char **names,
                                         const char **kinds)
{
  const t_symbol *pairs[3][2] = {{ikelo_s_buffer_wave, ikelo_s_wave},
                                 {ikelo_s_buffer_multiwave, ikelo_s_multiwave},
                                 {ikelo_s_buffer_matrix, ikelo_s_matrix}};
  for (int i = 0; i < 3; ++i) {
    names[i] = pairs[i][0]->s_name;
    kinds[i] = pairs[i][1]->s_name;
  }
  *count = 3;
  return 3;
}

// Nothing is locked for a whole session: the sample functions of the tables take the buffer~ lock
// themselves, call by call.
void ikelo_buffer_lock_data(void *, void *, int) {}
void ikelo_buffer_unlock_data(void *, void *) {}
void ikelo_buffer_retain_data(void *, void *) {}
void ikelo_buffer_release_data(void *, void *) {}

// A buffer~ is presented as linear storage, so all ring values are zero and get_index_in_ring
// returns the index unchanged.
void ikelo_buffer_get_ring(void *, void *, int *ringHead, int *storageSize, int *ringSize,
                           double *displayOffset)
{
  *ringHead = *storageSize = *ringSize = 0;
  *displayOffset = 0.0;
}

void ikelo_buffer_set_ring_offset(void *, void *, double) {}

int ikelo_buffer_get_index_in_ring(void *, void *, int index)
{
  return index;
}

// Without a reference in data the object counts as a single buffer.
int ikelo_buffer_get_num_buffers(void *, void *data)
{
  return data ? audioBufferReference_getNumBuffers(referenceOf(data)) : 1;
}

// Needs the reference: without data it returns null, whereas get_object_for_buffer falls back to
// the object itself.
void *ikelo_buffer_get_buffer_object(void *, void *data, int bufferIndex)
{
  AudioBufferReference *r = referenceOf(data);
  if (!r || bufferIndex >= audioBufferReference_getNumBuffers(r))
    return nullptr;
  return audioBufferReference_getBuffer(r, bufferIndex);
}

// Compares by pointer, and the first match wins if a buffer~ is listed twice. No reference or no
// match gives -1.
int ikelo_buffer_get_buffer_index(void *object, void *data)
{
  AudioBufferReference *r = referenceOf(data);
  if (!r)
    return -1;
  for (int i = 0, n = audioBufferReference_getNumBuffers(r); i < n; ++i)
    if (audioBufferReference_getBuffer(r, i) == object)
      return i;
  return -1;
}

void *ikelo_buffer_get_object_for_buffer(void *object, void *data, int, int bufferIndex)
{
  AudioBufferReference *r = referenceOf(data);
  if (r && bufferIndex < audioBufferReference_getNumBuffers(r))
    return audioBufferReference_getBuffer(r, bufferIndex);
  return object;
}

// -1.0 is also what the container version returns when a track has no progress value.
double ikelo_buffer_get_progress_for_buffer(void *, void *, int, int)
{
  return -1.0;
}

int ikelo_buffer_get_original_display_order(void *, void *, int)
{
  return 0;
}

void ikelo_buffer_get_initial_interfaces(void *, void *, int *count, const char **)
{
  *count = 0;
}

int ikelo_buffer_is_time_tagged(void *, void *)
{
  return 0;
}

namespace ikelo {

// Names and the buffer~ head (slots 0 to 19).
void fillBufferHead(_drel_guiInterface *h, t_symbol *name, t_symbol *kind)
{
  // The table keeps the symbols' own character pointers, not copies.
  h->interface_name = name->s_name;
  h->editor_kind = kind->s_name;
  h->get_possible_interfaces = ikelo_buffer_get_possible_interfaces;
  h->lock_data = ikelo_buffer_lock_data;
  h->unlock_data = ikelo_buffer_unlock_data;
  h->retain_data = ikelo_buffer_retain_data;
  h->release_data = ikelo_buffer_release_data;
  h->get_default_config = ikelo_empty_default_config;
  h->get_ring = ikelo_buffer_get_ring;
  h->set_ring_offset = ikelo_buffer_set_ring_offset;
  h->get_index_in_ring = ikelo_buffer_get_index_in_ring;
  h->get_num_buffers = ikelo_buffer_get_num_buffers;
  h->get_buffer_object = ikelo_buffer_get_buffer_object;
  h->get_buffer_index = ikelo_buffer_get_buffer_index;
  h->get_object_for_buffer = ikelo_buffer_get_object_for_buffer;
  h->get_progress_for_buffer = ikelo_buffer_get_progress_for_buffer;
  h->get_original_display_order = ikelo_buffer_get_original_display_order;
  h->get_initial_interfaces = ikelo_buffer_get_initial_interfaces;
  h->get_interface_by_name = ikelo_get_interface_by_name;
  h->is_time_tagged = ikelo_buffer_is_time_tagged;
  h->reserved20 = nullptr;
}

} // namespace ikelo
