/*
 * Reads, writes and resizes Max buffer~ objects, found by name or given directly. Reads and direct
 * resizes happen within the call, while SetSamples copies its values into a PendingWrite and
 * queues setSamplesDeferred, so a read right after it may still see the old samples. Names are
 * resolved through one shared buffer reference guarded by its own mutex. Samples lie interleaved,
 * at frame * channels + channel, and are touched only between a lock and its unlock.
 */
#include "kelodata/quenormaxSamples.h"

#include <string.h>

#include <algorithm>

#include "ext_buffer.h"

namespace {

// Sets the symbols up on first use if nothing has yet; the acquire load pairs with the release
// store in InitCommonSymbols.
const quenormax::CommonSymbols *syms()
{
  quenormax::CommonSymbols *t = __atomic_load_n(&quenormax::common_symbols, __ATOMIC_ACQUIRE);
  return t ? t : quenormax::InitCommonSymbols();
}

bool isBuffer(t_object *x)
{
  return x && object_classname(x) == syms()->s_buffer_tilde;
}

const char *bufferName(t_object *b)
{
  t_buffer_info info;
  if (buffer_getinfo(b, &info) == MAX_ERR_NONE && info.b_name)
    return info.b_name->s_name;
  return "";
}

bool sendSize(t_object *b, long frames)
{
  t_atom a;
  atom_setlong(&a, frames);
  return object_method_typed(b, syms()->s_sizeinsamps, 1, &a, nullptr) == MAX_ERR_NONE;
}

// A queued write: its own copy of the values.
struct PendingWrite {
  long n;
  long channel;
  t_symbol *name; // by name: looked up when the write runs
  float values[1];
};

// Runs from Max's low-priority queue and owns the record in its atom: every exit past the first
// check frees it. The buffer~ is resized to exactly n frames before the one channel is written,
// which changes the length of its other channels too.
void setSamplesDeferred(t_object *ob, t_symbol *, short argc, t_atom *argv)
{
  if (argc < 1 || argv[0].a_type != A_OBJ)
    return;
  PendingWrite *w = reinterpret_cast<PendingWrite *>(argv[0].a_w.w_obj);
  if (w->name)
    ob = get_buffer(w->name);
  long n = w->n, channel = w->channel;
  if (!ob || !isBuffer(ob)) {
    error("setSamples_deferred : invalid buffer~");
    sysmem_freeptr(w);
    return;
  }
  float *samples = buffer_locksamples(ob);
  // An empty buffer~ may have no samples to lock and is still a valid target, as the resize below
  // gives it some.
  if (!samples && buffer_getframecount(ob) != 0) {
    error("couldnt not acess buffer~ %s", bufferName(ob));
    sysmem_freeptr(w);
    return;
  }
  long chans = (long)buffer_getchannelcount(ob);
  if (channel < 0 || channel >= chans) {
    if (samples)
      buffer_unlocksamples(ob);
    error("invalid channel index %ld in buffer~ %s", channel + 1, bufferName(ob));
    sysmem_freeptr(w);
    return;
  }
  // The samples pointer holds only under its lock, so it is given up before the resize and fetched
  // again after.
  if ((long)buffer_getframecount(ob) != n) {
    if (samples)
      buffer_unlocksamples(ob);
    sendSize(ob, n);
    samples = buffer_locksamples(ob);
    if (!samples) {
      sysmem_freeptr(w);
      return;
    }
    chans = (long)buffer_getchannelcount(ob);
  }
  // never beyond what the buffer holds, even when the resize failed
  long frames = std::min(n, (long)buffer_getframecount(ob));
  if (channel < chans)
    for (long i = 0; i < frames; ++i)
      samples[i * chans + channel] = w->values[i];
  buffer_unlocksamples(ob);
  object_method_typed(ob, syms()->s_dirty, 0, nullptr, nullptr);
  sysmem_freeptr(w);
}

// The values are copied here, so the caller may free its array on return. The record already holds
// one float: n = 4 adds room for three more.
template <typename T>
void queueWrite(t_object *ob, t_symbol *name, const T *values, long n, long channel)
{
  if (!values || n <= 0)
    return;
  size_t bytes = sizeof(PendingWrite) + sizeof(float) * (size_t)(n > 1 ? n - 1 : 0);
  auto *w = reinterpret_cast<PendingWrite *>(sysmem_newptr((t_ptr_size)bytes));
  if (!w) {
    error("setSamples : no memory for %ld samples", n);
    return;
  }
  w->n = n;
  w->channel = channel;
  w->name = name;
  for (long i = 0; i < n; ++i)
    w->values[i] = (float)values[i];
  t_atom a;
  atom_setobj(&a, w);
  defer_low(ob, reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(&setSamplesDeferred)),
            syms()->s_none, 1, &a);
}

} // namespace

quenormax::CommonSymbols *class_initQuenorMax(t_class *c)
{
  (void)c;
  return quenormax::InitCommonSymbols();
}

// The library's own buffer~ reference: an object that owns it and forwards
// "notify" to it, as every buffer~ client does.
struct SampleLookup {
  t_object ob;
  t_buffer_ref *ref;
  t_systhread_mutex lock;
};

t_max_err sampleLookupNotify(SampleLookup *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
  return buffer_ref_notify(x->ref, s, msg, sender, data);
}

// Built once by the first caller; other threads arriving meanwhile wait for the static's
// initialiser to finish.
SampleLookup *sampleLookup()
{
  static SampleLookup *lookup = [] {
    t_class *c = class_new("quenormax.samplelookup", (method)0L, (method)0L,
                           (long)sizeof(SampleLookup), (method)0L, 0);
    class_addmethod(c, (method)sampleLookupNotify, "notify", A_CANT, 0);
    class_register(gensym("nobox"), c);
    SampleLookup *x = static_cast<SampleLookup *>(object_alloc(c));
    if (x) {
      x->ref = buffer_ref_new(&x->ob, gensym(""));
      systhread_mutex_new(&x->lock, 0);
    }
    return x;
  }();
  return lookup;
}

// Setting the shared reference and reading its object must be one step under the mutex, or another
// thread could point it at a different name in between.
t_object *get_buffer(t_symbol *name)
{
  SampleLookup *lookup = name ? sampleLookup() : nullptr;
  if (!lookup || !lookup->ref)
    return nullptr;
  systhread_mutex_lock(lookup->lock);
  buffer_ref_set(lookup->ref, name);
  t_object *b = buffer_ref_getobject(lookup->ref);
  systhread_mutex_unlock(lookup->lock);
  return b;
}

// With keep, the samples are copied out first, and a failed lock or allocation returns before the
// size is touched. They go back by frame and channel, as the channel count may differ afterwards:
// with 2 channels, frame 3 of channel 1 is index 7.
bool resize_buffer(t_object *b, long frames, bool keep)
{
  if (!b || frames < 0)
    return false;
  float *copy = nullptr;
  long oldFrames = 0, chans = 0;
  if (keep) {
    oldFrames = (long)buffer_getframecount(b);
    if (oldFrames > 0) {
      float *s = buffer_locksamples(b);
      if (!s)
        return false;
      // Read again under the lock, since the size could have changed after the first look.
      oldFrames = (long)buffer_getframecount(b);
      chans = (long)buffer_getchannelcount(b);
      copy = reinterpret_cast<float *>(
          sysmem_newptr((t_ptr_size)(sizeof(float) * (size_t)oldFrames * chans)));
      if (copy)
        memcpy(copy, s, sizeof(float) * (size_t)oldFrames * chans);
      buffer_unlocksamples(b);
      if (!copy)
        return false;
    }
  }
  bool ok = sendSize(b, frames);
  if (ok && copy) {
    if (float *s = buffer_locksamples(b)) {
      long nowFrames = (long)buffer_getframecount(b), nowChans = (long)buffer_getchannelcount(b);
      long f = std::min(nowFrames, oldFrames), ch = std::min(nowChans, chans);
      for (long i = 0; i < f; ++i)
        for (long c = 0; c < ch; ++c)
          s[i * nowChans + c] = copy[i * chans + c];
      buffer_unlocksamples(b);
      buffer_setdirty(b);
    }
  }
  if (copy)
    sysmem_freeptr(copy);
  return ok;
}

namespace quenormax {

long GetNumChannels(t_symbol *name)
{
  t_object *b = get_buffer(name);
  return b ? (long)buffer_getchannelcount(b) : 0;
}

long GetNumSamples(t_symbol *name)
{
  t_object *b = get_buffer(name);
  return b ? (long)buffer_getframecount(b) : 0;
}

// Returns 1 on success and 0 otherwise. The channel counts from 0 but is reported from 1, so
// asking a stereo buffer~ for channel 2 reports index 3. n may be less than the frame count but
// not more, and dst needs room for n values.
int GetSamples(t_object *b, double *dst, long n, long channel)
{
  if (!isBuffer(b) || !dst)
    return 0;
  float *s = buffer_locksamples(b);
  if (!s) {
    if (n == 0 && buffer_getframecount(b) == 0 && channel >= 0 &&
        channel < (long)buffer_getchannelcount(b))
      return 1; // nothing to read from an empty buffer~
    return 0;
  }
  long chans = (long)buffer_getchannelcount(b), frames = (long)buffer_getframecount(b);
  if (channel < 0 || channel >= chans) {
    buffer_unlocksamples(b);
    error("invalid channel index %ld in buffer~ %s", channel + 1, bufferName(b));
    return 0;
  }
  if (n < 0 || n > frames) {
    buffer_unlocksamples(b);
    error("invalid number of samples %ld for buffer~ %s", n, bufferName(b));
    return 0;
  }
  for (long i = 0; i < n; ++i)
    dst[i] = (double)s[i * chans + channel];
  buffer_unlocksamples(b);
  return 1;
}

int GetSamples(t_symbol *name, double *dst, long n, long channel)
{
  t_object *b = get_buffer(name);
  return b ? GetSamples(b, dst, n, channel) : 0;
}

// A named buffer~ is found again by its name when the write runs, so that a
// buffer~ freed in the meantime is never touched.
static t_symbol *nameToResolve(t_object *b)
{
  if (!isBuffer(b))
    return nullptr;
  t_buffer_info info;
  if (buffer_getinfo(b, &info) != MAX_ERR_NONE || !info.b_name || !info.b_name->s_name[0])
    return nullptr;
  // If the name leads to a different object, null makes the caller queue the object itself
  // instead.
  return get_buffer(info.b_name) == b ? info.b_name : nullptr;
}

void SetSamples(t_object *b, const double *values, long n, long channel)
{
  t_symbol *name = nameToResolve(b);
  queueWrite(name ? nullptr : b, name, values, n, channel);
}

void SetSamples(t_object *b, const float *values, long n, long channel)
{
  t_symbol *name = nameToResolve(b);
  queueWrite(name ? nullptr : b, name, values, n, channel);
}

// Nothing is queued when no buffer~ has this name at the time of the call; the write itself looks
// the name up again.
void SetSamples(t_symbol *name, const double *values, long n, long channel)
{
  if (name && get_buffer(name))
    queueWrite<double>(nullptr, name, values, n, channel);
}

void SetSamples(t_symbol *name, const float *values, long n, long channel)
{
  if (name && get_buffer(name))
    queueWrite<float>(nullptr, name, values, n, channel);
}

bool Resize(t_object *b, long frames)
{
  if (!isBuffer(b))
    return false;
  return sendSize(b, frames);
}

bool SetSamplerate(t_symbol *name, float rate)
{
  t_object *b = get_buffer(name);
  if (!b)
    return false;
  t_atom a;
  atom_setlong(&a, (t_atom_long)rate);
  return object_method_typed(b, syms()->s_sr, 1, &a, nullptr) == MAX_ERR_NONE;
}

} // namespace quenormax

// C entry point for the float write by name; values can be reused once it returns.
extern "C" void capi_buffer_set_samples(t_symbol *name, float *values, long count, long channel)
{
  quenormax::SetSamples(name, (const float *)values, count, channel);
}
