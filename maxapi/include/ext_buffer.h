// buffer~: named blocks of interleaved 32-bit float samples, reached through
// buffer references.
//
// The built-in class "buffer~" (box): arguments name, size in ms (at the
// layer's sample rate, sys_getsr) and channel count (1). Messages:
//   "sizeinsamps" frames [channels]  new size, samples cleared
//   "sr" rate                         sample rate in Hz
//   "dirty"                           marks the contents changed
// A resize waits until no thread holds the samples locked;
// buffer_locksamples never waits: it gives null while a resize runs.
#ifndef MAXAPI_EXT_BUFFER_H
#define MAXAPI_EXT_BUFFER_H

#include "ext_mess.h"

BEGIN_USING_C_LINKAGE

typedef t_object t_buffer_obj;
typedef struct _buffer_ref t_buffer_ref;

typedef struct _buffer_info {
  t_symbol *b_name;
  float *b_samples; // only meaningful while locked
  t_atom_long b_frames;
  t_atom_long b_nchans;
  t_atom_long b_size; // frames x channels
  float b_sr;
  t_atom_long b_modtime;
  t_atom_long b_rfu[57];
} t_buffer_info;

// A reference to the buffer~ of that name (which need not exist yet), owned
// by self (may be null); free it with object_free.
MAXAPI_EXPORT t_buffer_ref *buffer_ref_new(t_object *self, t_symbol *name);
MAXAPI_EXPORT void buffer_ref_set(t_buffer_ref *x, t_symbol *name);
MAXAPI_EXPORT t_atom_long buffer_ref_exists(t_buffer_ref *x);
MAXAPI_EXPORT t_buffer_obj *buffer_ref_getobject(t_buffer_ref *x);
// The owner passed to buffer_ref_new receives, through its "notify" method
// (owner, buffer name, message, buffer~, data), "globalsymbol_binding" when a
// buffer~ of the name appears, "globalsymbol_unbinding" when it goes and
// "buffer_modified" when its contents change; the owner hands them on here.
MAXAPI_EXPORT t_max_err buffer_ref_notify(t_buffer_ref *x, t_symbol *s, t_symbol *msg, void *sender,
                                          void *data);

// The samples, frame after frame (channels interleaved), until unlocked; null
// for a non-buffer object or while the buffer~ is being resized.
MAXAPI_EXPORT float *buffer_locksamples(t_buffer_obj *b);
MAXAPI_EXPORT void buffer_unlocksamples(t_buffer_obj *b);
MAXAPI_EXPORT t_atom_long buffer_getchannelcount(t_buffer_obj *b);
MAXAPI_EXPORT t_atom_long buffer_getframecount(t_buffer_obj *b);
MAXAPI_EXPORT t_atom_float buffer_getsamplerate(t_buffer_obj *b);
MAXAPI_EXPORT t_atom_float buffer_getmillisamplerate(t_buffer_obj *b);
MAXAPI_EXPORT t_max_err buffer_getinfo(t_buffer_obj *b, t_buffer_info *info);
MAXAPI_EXPORT t_max_err buffer_setdirty(t_buffer_obj *b);

END_USING_C_LINKAGE

#endif
