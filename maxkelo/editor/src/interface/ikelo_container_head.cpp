// Head of the tables whose object is a container (buffers summary, buffers
// info, buffer chooser): the container lock is the object's, and nothing reads
// the container or the data pointer as a track.
#include "ikelo_fill.h"
#include "keloeditor/interface/ikelo_common.h"
#include "keloeditor/interface/ikelo_registry.h"
#include "kelodata/keloContainer.h"

namespace {

// The number in count is handed straight back and nothing is written to the name lists, so the
// caller keeps the list it came with.
int possible(void *, void *, int *count, const char **, const char **)
{
  return *count;
}

// The container travels as the second argument with the first left null, here and in unlock alike,
// so that both calls address the same object.
void lock(void *object, void *, int exclusive)
{
  ikelo_lock_data(nullptr, object, exclusive);
}

void unlock(void *object, void *)
{
  ikelo_unlock_data(nullptr, object);
}

// Stands in for retain and release together, so the pair stays balanced.
void nothing(void *, void *) {}

void noRing(void *, void *, int *ringHead, int *storageSize, int *ringSize, double *displayOffset)
{
  *ringHead = *storageSize = *ringSize = 0;
  *displayOffset = 0.0;
}

void noRingOffset(void *, void *, double) {}

// As noRing reports no ring, an index needs no mapping: 7 comes back as 7.
int sameIndex(void *, void *, int index)
{
  return index;
}

double noProgress(void *, void *, int, int)
{
  return -1.0;
}

int firstPosition(void *, void *, int)
{
  return 0;
}

void noInitialInterfaces(void *, void *, int *, const char **) {}

int notTimeTagged(void *, void *)
{
  return 0;
}

} // namespace

namespace ikelo {

void fillContainerHead(_drel_guiInterface *h, t_symbol *name)
{
  // Both fields point at the symbol's own characters. Nothing is copied, because Max keeps a
  // symbol for the life of the application.
  h->interface_name = name->s_name;
  h->editor_kind = name->s_name;
  h->get_possible_interfaces = possible;
  h->lock_data = lock;
  h->unlock_data = unlock;
  h->retain_data = nothing;
  h->release_data = nothing;
  h->get_default_config = ikelo_empty_default_config;
  h->get_ring = noRing;
  h->set_ring_offset = noRingOffset;
  h->get_index_in_ring = sameIndex;
  h->get_num_buffers = ikelo_get_num_buffers_default;
  h->get_buffer_object = ikelo_get_buffer_object_default;
  h->get_buffer_index = ikelo_get_buffer_index_default;
  h->get_object_for_buffer = ikelo_get_object_for_buffer_default;
  h->get_progress_for_buffer = noProgress;
  h->get_original_display_order = firstPosition;
  h->get_initial_interfaces = noInitialInterfaces;
  h->get_interface_by_name = ikelo_get_interface_by_name;
  h->is_time_tagged = notTimeTagged;
  h->reserved20 = nullptr;
}

} // namespace ikelo
