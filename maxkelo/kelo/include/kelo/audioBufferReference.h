// References from a container (or any owner) to the Max audio buffers of a
// name: the buffer~ of that name, or else the members "<name>.1", "<name>.2",
// ... of a polybuffer~, one per container buffer. One shared array of buffer
// references exists per name in the process; the owners bound to it are its
// listeners.
#pragma once

#include "ext.h"

// Listener kinds.
enum {
  AUDIOBUFFER_CHANGED = 0,  // any other buffer~ notification
  AUDIOBUFFER_MODIFIED = 1, // contents changed ("buffer_modified")
  AUDIOBUFFER_BOUND = 2     // a buffer~ of the name appeared ("globalsymbol_binding")
};

typedef void (*AudioBufferListenerFn)(void *owner, int kind);

struct _audioBufferArray;

typedef struct _audioBufferReference {
  t_symbol *name;
  void *owner;
  AudioBufferListenerFn callback;
  struct _audioBufferArray *array;
  int currentIndex;
} AudioBufferReference;

void audioBufferReference_init(AudioBufferReference *r, void *owner,
                               AudioBufferListenerFn callback);
// Binds to the name (none releases); the name already bound does nothing.
// 1, or 0 when memory did not suffice (left unbound).
int audioBufferReference_setName(AudioBufferReference *r, t_symbol *name);
void audioBufferReference_release(AudioBufferReference *r);
void audioBufferReference_free(AudioBufferReference *r);
// 1, or 0 when memory did not suffice for the members (their count as it
// was).
int audioBufferReference_setNumBuffers(AudioBufferReference *r, int count);
// Member count of the bound array; 1 when unbound.
int audioBufferReference_getNumBuffers(AudioBufferReference *r);
// The buffer~ for the index (stored as the current index): the buffer~ of the
// name itself when it exists; else the member's; else the empty placeholder
// buffer~ when some other member exists; else none.
t_object *audioBufferReference_getBuffer(AudioBufferReference *r, int index);
t_object *audioBufferReference_getCurrentBuffer(AudioBufferReference *r);
int audioBufferReference_isEmptyBuffer(void *any, t_object *object);
// holder: a record whose second pointer field is the object.
int audioBufferReference_isPolybuffer(void *holder);
