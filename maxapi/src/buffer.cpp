// The built-in class "buffer~" and buffer references.
#include "calls.h"
#include "layer.h"

#include "ext_buffer.h"
#include "z_dsp.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

const long kBufferMagic = 0x62756666; // marks buffer~ records

struct Buffer {
  t_object ob;
  long magic;
  t_symbol *name;
  float *samples;
  t_atom_long frames;
  t_atom_long nchans;
  double sr;
  std::atomic<t_atom_long> modtime;
  // Locked samples are counted in `users` (an atomic count, as the audio
  // thread locks them: no wait and no system call, also when it unlocks while
  // a resize waits). A resize raises `resizing`, after which no lock
  // succeeds, waits on its own thread until the count is 0, and lowers it;
  // resizes of one buffer~ take turns through `resize`.
  std::atomic<long> users;
  std::atomic<bool> resizing;
  std::mutex *resize;
};

// Holds off every lock of b's samples and waits for the locks held.
void begin_resize(Buffer *b)
{
  b->resize->lock();
  b->resizing.store(true);
  while (b->users.load() != 0)
    std::this_thread::sleep_for(std::chrono::microseconds(20));
}

void end_resize(Buffer *b)
{
  b->resizing.store(false);
  b->resize->unlock();
}

struct Ref {
  t_object ob;
  t_symbol *name;
  t_object *owner;  // told of bindings and changes through its "notify"
  Ref *prev, *next; // among the references to the same name, oldest first
  bool linked;
};

using maxapi::as_method;
using maxapi::Entry;

t_class *buffer_class = nullptr;
t_class *ref_class = nullptr;

// Live buffer~ objects by name, in creation order.
std::mutex &names_mutex()
{
  static std::mutex *m = new std::mutex;
  return *m;
}

std::map<t_symbol *, std::vector<Buffer *>> &names()
{
  static auto *m = new std::map<t_symbol *, std::vector<Buffer *>>;
  return *m;
}

// Live buffer references by name, each name's in creation order, for the
// notifications of their owners: adding, renaming and freeing one costs the
// same however many there are.
std::mutex &refs_mutex()
{
  static std::mutex *m = new std::mutex;
  return *m;
}

struct Ref_list {
  Ref *first = nullptr, *last = nullptr;
};

std::unordered_map<t_symbol *, Ref_list> &refs()
{
  static auto *m = new std::unordered_map<t_symbol *, Ref_list>;
  return *m;
}

// Both with refs_mutex held.
void link_ref(Ref *r)
{
  Ref_list &l = refs()[r->name];
  r->prev = l.last;
  r->next = nullptr;
  (l.last ? l.last->next : l.first) = r;
  l.last = r;
  r->linked = true;
}

void unlink_ref(Ref *r)
{
  auto it = r->linked ? refs().find(r->name) : refs().end();
  if (it == refs().end())
    return;
  Ref_list &l = it->second;
  (r->prev ? r->prev->next : l.first) = r->next;
  (r->next ? r->next->prev : l.last) = r->prev;
  r->prev = r->next = nullptr;
  r->linked = false;
  if (!l.first)
    refs().erase(it);
}

Buffer *find_buffer(t_symbol *name);

// Calls notify (owner, buffer name, msg, buffer~, null) of the owner of every
// reference to the name; for "buffer_modified" only of references that
// resolve to b. Called without the layer's locks held.
void notify_refs(t_symbol *name, t_symbol *msg, Buffer *b, bool resolved_only)
{
  if (!name || !name->s_name[0])
    return;
  std::vector<t_object *> owners;
  {
    std::lock_guard<std::mutex> lock(refs_mutex());
    auto it = refs().find(name);
    if (it != refs().end())
      for (Ref *r = it->second.first; r; r = r->next)
        if (r->owner)
          owners.push_back(r->owner);
  }
  if (owners.empty() || (resolved_only && find_buffer(name) != b))
    return;
  static t_symbol *s_notify = gensym("notify");
  for (t_object *o : owners) {
    if (!object_isvalid(o))
      continue;
    if (method m = object_getmethod(o, s_notify))
      maxapi::call_registered<void *, t_object *, t_symbol *, t_symbol *, void *, void *>(
          m, o, name, msg, &b->ob, nullptr);
  }
}

void notify_modified(Buffer *b)
{
  static t_symbol *s_modified = gensym("buffer_modified");
  notify_refs(b->name, s_modified, b, true);
}

Buffer *as_buffer(t_object *x)
{
  if (!x || !buffer_class || object_class(x) != buffer_class)
    return nullptr;
  Buffer *b = reinterpret_cast<Buffer *>(x);
  return b->magic == kBufferMagic ? b : nullptr;
}

// The sample accessors below are the audio thread's: as in Max they trust the
// pointer (a live object, as its caller keeps it), so that they take no lock;
// the header still tells a buffer~ from another object.
Buffer *as_buffer_audio(t_object *x)
{
  if (NOGOOD(x) || !buffer_class || reinterpret_cast<t_class *>(x->o_messlist) != buffer_class)
    return nullptr;
  Buffer *b = reinterpret_cast<Buffer *>(x);
  return b->magic == kBufferMagic ? b : nullptr;
}

Buffer *find_buffer(t_symbol *name)
{
  if (!name)
    return nullptr;
  std::lock_guard<std::mutex> lock(names_mutex());
  auto it = names().find(name);
  if (it == names().end() || it->second.empty())
    return nullptr;
  return it->second.front();
}

// Most samples (frames times channels) one buffer~ holds: 1 GiB of floats.
const t_atom_long kMaxSamples = (t_atom_long)1 << 28;

// A frame count from a double: -1 when it is no number, negative, or more
// than any buffer~ holds (so that no out-of-range conversion happens).
t_atom_long frames_of(double v)
{
  if (!(v >= 0))
    return -1;
  if (!(v <= (double)kMaxSamples))
    return kMaxSamples + 1;
  return (t_atom_long)v;
}

bool set_size(Buffer *b, t_atom_long frames, t_atom_long nchans)
{
  if (frames < 0 || nchans < 1 || nchans > 4096 || frames > kMaxSamples / nchans)
    return false;
  size_t n = (size_t)(frames * nchans);
  float *s = n ? static_cast<float *>(calloc(n, sizeof(float))) : nullptr;
  if (n && !s)
    return false;
  begin_resize(b);
  free(b->samples);
  b->samples = s;
  b->frames = frames;
  b->nchans = nchans;
  end_resize(b);
  b->modtime++;
  return true;
}

void *buffer_new(t_symbol *, long argc, t_atom *argv)
{
  Buffer *b = static_cast<Buffer *>(object_alloc(buffer_class));
  if (!b)
    return nullptr;
  b->magic = kBufferMagic;
  new (&b->modtime) std::atomic<t_atom_long>(0);
  new (&b->users) std::atomic<long>(0);
  new (&b->resizing) std::atomic<bool>(false);
  b->resize = new std::mutex;
  b->sr = sys_getsr();
  b->name = (argc > 0 && argv[0].a_type == A_SYM) ? argv[0].a_w.w_sym : gensym("");
  double ms = 0;
  if (argc > 1 && (argv[1].a_type == A_LONG || argv[1].a_type == A_FLOAT))
    ms = argv[1].a_type == A_LONG ? (double)argv[1].a_w.w_long : argv[1].a_w.w_float;
  t_atom_long chans = 1;
  if (argc > 2 && argv[2].a_type == A_LONG)
    chans = argv[2].a_w.w_long;
  if (chans < 1)
    chans = 1;
  if (chans > 4096)
    chans = 4096;
  const t_atom_long frames = ms > 0 ? frames_of(ms * b->sr / 1000.0 + 0.5) : 0;
  if (!set_size(b, frames, chans)) {
    object_error(&b->ob, "%g ms of %ld channels: more than the %ld samples a buffer~ holds", ms,
                 (long)chans, (long)kMaxSamples);
    set_size(b, 0, 1);
  }
  b->modtime = 0;
  bool first = false;
  if (b->name && b->name->s_name[0]) {
    std::lock_guard<std::mutex> lock(names_mutex());
    auto &v = names()[b->name];
    first = v.empty();
    v.push_back(b);
  }
  if (first) {
    static t_symbol *s_binding = gensym("globalsymbol_binding");
    notify_refs(b->name, s_binding, b, false);
  }
  return b;
}

void buffer_free(Buffer *b)
{
  bool was_bound = false;
  {
    std::lock_guard<std::mutex> lock(names_mutex());
    auto it = names().find(b->name);
    if (it != names().end()) {
      auto &v = it->second;
      for (size_t i = 0; i < v.size(); ++i)
        if (v[i] == b) {
          was_bound = i == 0;
          v.erase(v.begin() + (long)i);
          break;
        }
    }
  }
  if (was_bound) {
    static t_symbol *s_unbinding = gensym("globalsymbol_unbinding");
    notify_refs(b->name, s_unbinding, b, false);
  }
  begin_resize(b);
  free(b->samples);
  b->samples = nullptr;
  end_resize(b);
  delete b->resize;
  b->resize = nullptr;
  b->magic = 0;
}

t_max_err buffer_sizeinsamps(Buffer *b, t_symbol *, long argc, t_atom *argv)
{
  if (argc < 1 || (argv[0].a_type != A_LONG && argv[0].a_type != A_FLOAT)) {
    object_error(&b->ob, "sizeinsamps: needs a frame count");
    return MAX_ERR_GENERIC;
  }
  const t_atom_long frames =
      argv[0].a_type == A_LONG ? argv[0].a_w.w_long : frames_of(argv[0].a_w.w_float);
  t_atom_long chans = b->nchans;
  if (argc > 1 && argv[1].a_type == A_LONG)
    chans = argv[1].a_w.w_long;
  if (!set_size(b, frames, chans)) {
    object_error(&b->ob,
                 "sizeinsamps: cannot hold %ld frames of %ld channels (at most %ld samples)",
                 (long)frames, (long)chans, (long)kMaxSamples);
    return MAX_ERR_GENERIC;
  }
  notify_modified(b);
  return MAX_ERR_NONE;
}

t_max_err buffer_sr(Buffer *b, double sr)
{
  if (!(sr > 0)) {
    object_error(&b->ob, "sr: invalid sample rate");
    return MAX_ERR_GENERIC;
  }
  b->sr = sr;
  return MAX_ERR_NONE;
}

t_max_err buffer_dirty(Buffer *b)
{
  b->modtime++;
  notify_modified(b);
  return MAX_ERR_NONE;
}

void buffer_init()
{
  buffer_class = class_new("buffer~", as_method(&buffer_new), as_method(&Entry<buffer_free>::same),
                           (long)sizeof(Buffer), nullptr, A_GIMME, 0);
  class_addmethod(buffer_class, as_method(&Entry<buffer_sizeinsamps>::message), "sizeinsamps",
                  A_GIMME, 0);
  class_addmethod(buffer_class, as_method(&Entry<buffer_sr>::message), "sr", A_FLOAT, 0);
  class_addmethod(buffer_class, as_method(&Entry<buffer_dirty>::message), "dirty", 0);
  class_register(gensym("box"), buffer_class);
}

maxapi::Builtin_class builtin_buffer("box", "buffer~", &buffer_init);

void ensure_buffer_class()
{
  // the first lookup by name runs buffer_init
  class_findbyname(gensym("box"), gensym("buffer~"));
}

void *ref_new()
{
  return object_alloc(ref_class);
}

void ref_free(Ref *r)
{
  std::lock_guard<std::mutex> lock(refs_mutex());
  unlink_ref(r);
}

t_class *get_ref_class()
{
  static std::once_flag once;
  std::call_once(once, [] {
    ref_class = class_new("buffer_ref", as_method(&ref_new), as_method(&Entry<ref_free>::same),
                          (long)sizeof(Ref), nullptr, 0, 0);
    class_register(gensym("nobox"), ref_class);
  });
  return ref_class;
}

} // namespace

t_buffer_ref *buffer_ref_new(t_object *self, t_symbol *name)
{
  ensure_buffer_class();
  Ref *r = static_cast<Ref *>(object_alloc(get_ref_class()));
  if (!r)
    return nullptr;
  r->name = name;
  r->owner = self;
  try {
    std::lock_guard<std::mutex> lock(refs_mutex());
    link_ref(r);
  } catch (...) {
    object_free(r); // not linked: its free unlinks nothing
    throw;
  }
  return reinterpret_cast<t_buffer_ref *>(r);
}

t_max_err buffer_ref_notify(t_buffer_ref *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
  (void)s;
  (void)msg;
  (void)sender;
  (void)data;
  // References resolve their name at every lookup: nothing to rebind.
  if (!x || !ref_class || object_class(x) != ref_class)
    return MAX_ERR_INVALID_PTR;
  return MAX_ERR_NONE;
}

void buffer_ref_set(t_buffer_ref *x, t_symbol *name)
{
  if (!x || object_class(x) != ref_class)
    return;
  Ref *r = reinterpret_cast<Ref *>(x);
  std::lock_guard<std::mutex> lock(refs_mutex());
  if (r->name == name)
    return;
  unlink_ref(r);
  r->name = name;
  link_ref(r);
}

t_atom_long buffer_ref_exists(t_buffer_ref *x)
{
  return buffer_ref_getobject(x) ? 1 : 0;
}

t_buffer_obj *buffer_ref_getobject(t_buffer_ref *x)
{
  if (!x || !ref_class || object_class(x) != ref_class)
    return nullptr;
  Buffer *b = find_buffer(reinterpret_cast<Ref *>(x)->name);
  return b ? &b->ob : nullptr;
}

float *buffer_locksamples(t_buffer_obj *x)
{
  Buffer *b = as_buffer_audio(x);
  if (!b || b->resizing.load())
    return nullptr;
  b->users.fetch_add(1);
  // A resize that began meanwhile waits for this count: let go at once.
  if (b->resizing.load() || !b->samples) {
    // (an empty buffer~ has nothing to lock)
    b->users.fetch_sub(1);
    return nullptr;
  }
  return b->samples;
}

void buffer_unlocksamples(t_buffer_obj *x)
{
  if (Buffer *b = as_buffer_audio(x))
    b->users.fetch_sub(1);
}

t_atom_long buffer_getchannelcount(t_buffer_obj *x)
{
  Buffer *b = as_buffer_audio(x);
  return b ? b->nchans : 0;
}

t_atom_long buffer_getframecount(t_buffer_obj *x)
{
  Buffer *b = as_buffer_audio(x);
  return b ? b->frames : 0;
}

t_atom_float buffer_getsamplerate(t_buffer_obj *x)
{
  Buffer *b = as_buffer_audio(x);
  return b ? b->sr : 0.0;
}

t_atom_float buffer_getmillisamplerate(t_buffer_obj *x)
{
  return buffer_getsamplerate(x) * 0.001;
}

t_max_err buffer_getinfo(t_buffer_obj *x, t_buffer_info *info)
{
  Buffer *b = as_buffer(x);
  if (!b || !info)
    return MAX_ERR_INVALID_PTR;
  memset(info, 0, sizeof(*info));
  info->b_name = b->name;
  info->b_samples = b->samples;
  info->b_frames = b->frames;
  info->b_nchans = b->nchans;
  info->b_size = b->frames * b->nchans;
  info->b_sr = (float)b->sr;
  info->b_modtime = b->modtime;
  return MAX_ERR_NONE;
}

t_max_err buffer_setdirty(t_buffer_obj *x)
{
  Buffer *b = as_buffer(x);
  if (!b)
    return MAX_ERR_INVALID_PTR;
  b->modtime++;
  notify_modified(b);
  return MAX_ERR_NONE;
}

t_atom_long buffer_getdirtycount(t_buffer_obj *x)
{
  Buffer *b = as_buffer(x);
  return b ? b->modtime.load() : 0;
}
