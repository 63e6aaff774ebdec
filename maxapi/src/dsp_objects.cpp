// Built-in signal sources and sinks of the layer, for tests and maxhost:
//   "maxapi.sig~ VALUE"             a constant; "int" and "float" set it
//   "maxapi.ramp~ START RATE"       START + RATE x elapsed milliseconds (a position in ms)
//   "maxapi.sfread~ FILE"           a sound file, one signal outlet per channel
//   "maxapi.sfwrite~ FILE CHANNELS" one signal inlet per channel; a 32-bit float WAV
//                                   file written when audio stops
#include "calls.h"
#include "core.h"

#include "maxapi_dsp.h"
#include "safewrite.h"
#include "z_dsp.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using maxapi::as_method;
using maxapi::Entry;

t_class *new_signal_class(const char *name, method mnew, method mfree, long size)
{
  t_class *c = class_new(name, mnew, mfree, size, (method)0L, A_GIMME, 0);
  class_dspinit(c);
  return c;
}

// ---- maxapi.sig~

struct Sig {
  t_pxobject ob;
  std::atomic<double> value;
};

t_class *sig_class;

void *sig_new(t_symbol *, long ac, t_atom *av)
{
  Sig *x = static_cast<Sig *>(object_alloc(sig_class));
  if (!x)
    return nullptr;
  new (&x->value) std::atomic<double>(ac > 0 ? atom_getfloat(av) : 0.0);
  z_dsp_setup(&x->ob, 0);
  outlet_new(x, "signal");
  return x;
}

void sig_free(Sig *x)
{
  z_dsp_free(&x->ob);
}

void sig_float(Sig *x, double f)
{
  x->value = f;
}

void sig_int(Sig *x, long n)
{
  x->value = (double)n;
}

void sig_perform(Sig *x, t_object *, double **, long, double **outs, long, long n, long, void *)
{
  double v = x->value.load(std::memory_order_relaxed);
  for (long i = 0; i < n; ++i)
    outs[0][i] = v;
}

void sig_dsp64(Sig *x, t_object *chain, short *, double, long, long)
{
  dsp_add64(chain, &x->ob.z_ob, &Entry<sig_perform>::same, 0, nullptr);
}

void sig_init()
{
  sig_class = new_signal_class("maxapi.sig~", as_method(sig_new), as_method(&Entry<sig_free>::same),
                               (long)sizeof(Sig));
  class_addmethod(sig_class, as_method(&Entry<sig_float>::message), "float", A_FLOAT, 0);
  class_addmethod(sig_class, as_method(&Entry<sig_int>::message), "int", A_LONG, 0);
  class_addmethod(sig_class, as_method(&Entry<sig_dsp64>::same), "dsp64", A_CANT, 0);
  class_register(CLASS_BOX, sig_class);
}

maxapi::Builtin_class builtin_sig("box", "maxapi.sig~", &sig_init);

// ---- maxapi.ramp~

struct Ramp {
  t_pxobject ob;
  double start, rate; // ms, ms per ms
  double ms_per_frame;
  double frames; // elapsed since audio started
};

t_class *ramp_class;

void *ramp_new(t_symbol *, long ac, t_atom *av)
{
  Ramp *x = static_cast<Ramp *>(object_alloc(ramp_class));
  if (!x)
    return nullptr;
  x->start = ac > 0 ? atom_getfloat(av) : 0.0;
  x->rate = ac > 1 ? atom_getfloat(av + 1) : 1.0;
  x->ms_per_frame = 1000.0 / 44100.0;
  z_dsp_setup(&x->ob, 0);
  outlet_new(x, "signal");
  return x;
}

void ramp_free(Ramp *x)
{
  z_dsp_free(&x->ob);
}

void ramp_perform(Ramp *x, t_object *, double **, long, double **outs, long, long n, long, void *)
{
  for (long i = 0; i < n; ++i)
    outs[0][i] = x->start + x->rate * (x->frames + (double)i) * x->ms_per_frame;
  x->frames += (double)n;
}

void ramp_dsp64(Ramp *x, t_object *chain, short *, double sr, long, long)
{
  x->ms_per_frame = 1000.0 / sr;
  dsp_add64(chain, &x->ob.z_ob, &Entry<ramp_perform>::same, 0, nullptr);
}

void ramp_dspstate(Ramp *x, long on)
{
  if (on)
    x->frames = 0;
}

void ramp_init()
{
  ramp_class = new_signal_class("maxapi.ramp~", as_method(ramp_new),
                                as_method(&Entry<ramp_free>::same), (long)sizeof(Ramp));
  class_addmethod(ramp_class, as_method(&Entry<ramp_dsp64>::same), "dsp64", A_CANT, 0);
  class_addmethod(ramp_class, as_method(&Entry<ramp_dspstate>::same), "dspstate", A_CANT, 0);
  class_register(CLASS_BOX, ramp_class);
}

maxapi::Builtin_class builtin_ramp("box", "maxapi.ramp~", &ramp_init);

// Whether a file name fits the path buffers; a cut name could be another file's.
bool name_fits(t_symbol *name)
{
  return std::strlen(name->s_name) < MAX_PATH_CHARS;
}

// A file name as given, or found on the search path; the name fits (name_fits).
std::string file_path(t_symbol *name, bool must_exist)
{
  std::string given = name->s_name;
  if (given.empty() || given[0] == '/' || !must_exist)
    return given;
  char file[MAX_PATH_CHARS];
  std::memcpy(file, given.c_str(), given.size() + 1);
  short vol = 0;
  t_fourcc type = 0;
  char full[MAX_PATH_CHARS];
  if (locatefile_extended(file, &vol, &type, nullptr, 0) == 0 &&
      path_topathname(vol, file, full) == 0)
    return full;
  return given;
}

// ---- maxapi.sfread~

struct Sfread {
  t_pxobject ob;
  float *samples; // frames x channels, interleaved
  long frames, channels;
  long position; // next frame to play
};

t_class *sfread_class;

void *sfread_new(t_symbol *, long ac, t_atom *av)
{
  if (ac < 1 || atom_gettype(av) != A_SYM) {
    error("maxapi.sfread~: needs a file name");
    return nullptr;
  }
  if (!name_fits(atom_getsym(av))) {
    error("maxapi.sfread~: cannot read %s: %s", atom_getsym(av)->s_name,
          std::strerror(ENAMETOOLONG));
    return nullptr;
  }
  std::string path = file_path(atom_getsym(av), true);
  // A FIFO or a device would block the open: only a regular file is opened.
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error("maxapi.sfread~: cannot read %s: not a regular file", path.c_str());
    return nullptr;
  }
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  // Opened by descriptor: the library's own path buffer is shorter than a path.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error("maxapi.sfread~: cannot read %s: %s", path.c_str(), std::strerror(errno));
    return nullptr;
  }
  // The library closes the descriptor when it fails, and at sf_close.
  SNDFILE *f = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
  if (!f) {
    error("maxapi.sfread~: cannot read %s: %s", path.c_str(), sf_strerror(nullptr));
    return nullptr;
  }
  if (info.channels < 1 || info.channels > 256 || info.frames < 0) {
    sf_close(f);
    error("maxapi.sfread~: %s has %d channels", path.c_str(), info.channels);
    return nullptr;
  }
  // The header's frame count, checked before it sizes the samples: a file
  // read short of it (cut meanwhile, or damaged) is not taken in part.
  if ((unsigned long long)info.frames >
      (std::numeric_limits<size_t>::max() / sizeof(float) - 1) / (size_t)info.channels) {
    sf_close(f);
    error("maxapi.sfread~: cannot read %s: %lld frames do not fit in memory", path.c_str(),
          (long long)info.frames);
    return nullptr;
  }
  float *samples = reinterpret_cast<float *>(sysmem_newptrclear(
      (t_ptr_size)(sizeof(float) * ((size_t)info.frames * (size_t)info.channels + 1))));
  if (!samples) {
    sf_close(f);
    error("maxapi.sfread~: cannot read %s: %lld frames do not fit in memory", path.c_str(),
          (long long)info.frames);
    return nullptr;
  }
  const sf_count_t got = sf_readf_float(f, samples, info.frames);
  if (got < info.frames) {
    error("maxapi.sfread~: cannot read %s: read %lld of its %lld frames%s%s", path.c_str(),
          (long long)std::max<sf_count_t>(got, 0), (long long)info.frames, sf_error(f) ? ": " : "",
          sf_error(f) ? sf_strerror(f) : "");
    sf_close(f);
    sysmem_freeptr(samples);
    return nullptr;
  }
  sf_close(f);
  Sfread *x = static_cast<Sfread *>(object_alloc(sfread_class));
  if (!x) {
    sysmem_freeptr(samples);
    return nullptr;
  }
  x->channels = info.channels;
  x->frames = (long)info.frames;
  x->samples = samples;
  z_dsp_setup(&x->ob, 0);
  for (long c = 0; c < x->channels; ++c)
    outlet_new(x, "signal");
  return x;
}

void sfread_free(Sfread *x)
{
  z_dsp_free(&x->ob);
  sysmem_freeptr(x->samples);
}

void sfread_perform(Sfread *x, t_object *, double **, long, double **outs, long numouts, long n,
                    long, void *)
{
  for (long i = 0; i < n; ++i) {
    long f = x->position + i;
    for (long c = 0; c < numouts && c < x->channels; ++c)
      outs[c][i] = f < x->frames ? (double)x->samples[f * x->channels + c] : 0.0;
  }
  x->position += n;
}

void sfread_dsp64(Sfread *x, t_object *chain, short *, double, long, long)
{
  dsp_add64(chain, &x->ob.z_ob, &Entry<sfread_perform>::same, 0, nullptr);
}

void sfread_dspstate(Sfread *x, long on)
{
  if (on)
    x->position = 0;
}

void sfread_init()
{
  sfread_class = new_signal_class("maxapi.sfread~", as_method(sfread_new),
                                  as_method(&Entry<sfread_free>::same), (long)sizeof(Sfread));
  class_addmethod(sfread_class, as_method(&Entry<sfread_dsp64>::same), "dsp64", A_CANT, 0);
  class_addmethod(sfread_class, as_method(&Entry<sfread_dspstate>::same), "dspstate", A_CANT, 0);
  class_register(CLASS_BOX, sfread_class);
}

maxapi::Builtin_class builtin_sfread("box", "maxapi.sfread~", &sfread_init);

// ---- maxapi.sfwrite~
//
// The perform routine writes into blocks of memory that a helper thread of
// the object allocates ahead of it, so that it never allocates. A block that
// is not ready in time is waited for when the driver has no deadlines (the
// layer's lockstep and free-running blocks run as fast as they can); under a
// real-time driver its frames are dropped and reported at stop.

constexpr long kChunkFrames = 16384;
constexpr long kMaxChunks = 8192;
constexpr long kChunksAhead = 2; // beyond the last one a block writes

// The perform routine asks with `request` (a semaphore post takes no lock,
// but waking the waiting helper is one system call, made once per block of
// memory); the helper answers each request with `ready` once it has
// allocated, and a perform routine that has no deadline may wait for it.
struct Sfwrite_helper {
  std::thread thread;
  sem_t request, ready;
  std::atomic<long> wanted{0}; // chunks [0, wanted) are asked for
  std::atomic<bool> running{false}, quit{false}, failed{false};
};

struct Sfwrite {
  t_pxobject ob;
  t_symbol *path;
  long channels;
  double sr;                    // of the last "dsp64"
  std::atomic<float *> *chunks; // kMaxChunks entries
  std::atomic<long> frames;     // written since audio started
  std::atomic<long> dropped;
  Sfwrite_helper *helper;
};

t_class *sfwrite_class;

std::atomic<bool> sfwrite_helpers_held{false};

void sem_take(sem_t *s)
{
  while (sem_wait(s) != 0 && errno == EINTR) {
  }
}

// The missing chunks of [0, wanted); false when memory runs out.
bool sfwrite_allocate(Sfwrite *x, long wanted)
{
  const t_ptr_size bytes = (t_ptr_size)(sizeof(float) * (size_t)(kChunkFrames * x->channels));
  for (long k = 0; k < wanted && k < kMaxChunks; ++k)
    if (!x->chunks[k].load(std::memory_order_acquire)) {
      float *chunk = reinterpret_cast<float *>(sysmem_newptrclear(bytes));
      if (!chunk)
        return false;
      x->chunks[k].store(chunk, std::memory_order_release);
    }
  return true;
}

void sfwrite_helper_run(Sfwrite *x)
{
  Sfwrite_helper &h = *x->helper;
  for (;;) {
    sem_take(&h.request);
    while (sfwrite_helpers_held.load() && !h.quit.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (h.quit.load())
      break;
    h.failed = !sfwrite_allocate(x, h.wanted.load(std::memory_order_acquire));
    sem_post(&h.ready);
  }
}

void sfwrite_stop_helper(Sfwrite *x)
{
  Sfwrite_helper &h = *x->helper;
  if (!h.running)
    return;
  h.quit = true;
  sem_post(&h.request);
  h.thread.join();
  h.running = false;
  sem_post(&h.ready); // a perform routine that waits no longer
}

// Main thread, audio stopped or not yet started.
void sfwrite_start_helper(Sfwrite *x)
{
  Sfwrite_helper &h = *x->helper;
  sfwrite_stop_helper(x);
  h.wanted = 1 + kChunksAhead;
  h.failed = !sfwrite_allocate(x, h.wanted);
  h.quit = false;
  try {
    h.thread = std::thread(sfwrite_helper_run, x);
    h.running = true;
  } catch (const std::exception &e) {
    object_error(&x->ob.z_ob, "no writer thread: %s", e.what());
  }
}

void *sfwrite_new(t_symbol *, long ac, t_atom *av)
{
  if (ac < 1 || atom_gettype(av) != A_SYM || !*atom_getsym(av)->s_name) {
    error("maxapi.sfwrite~: needs a file name");
    return nullptr;
  }
  // Refused before audio runs: nothing is recorded for a file that cannot be written.
  if (!name_fits(atom_getsym(av))) {
    error("maxapi.sfwrite~: cannot write '%s': %s", atom_getsym(av)->s_name,
          std::strerror(ENAMETOOLONG));
    return nullptr;
  }
  long channels = ac > 1 ? (long)atom_getlong(av + 1) : 1;
  if (channels < 1 || channels > 256) {
    error("maxapi.sfwrite~: bad channel count %ld", channels);
    return nullptr;
  }
  Sfwrite *x = static_cast<Sfwrite *>(object_alloc(sfwrite_class));
  if (!x)
    return nullptr;
  x->path = atom_getsym(av);
  x->channels = channels;
  x->sr = sys_getsr();
  x->chunks = new std::atomic<float *>[kMaxChunks];
  for (long k = 0; k < kMaxChunks; ++k)
    x->chunks[k] = nullptr;
  new (&x->frames) std::atomic<long>(0);
  new (&x->dropped) std::atomic<long>(0);
  x->helper = new Sfwrite_helper;
  sem_init(&x->helper->request, 0, 0);
  sem_init(&x->helper->ready, 0, 0);
  z_dsp_setup(&x->ob, channels);
  return x;
}

void sfwrite_free(Sfwrite *x)
{
  z_dsp_free(&x->ob);
  sfwrite_stop_helper(x);
  sem_destroy(&x->helper->request);
  sem_destroy(&x->helper->ready);
  delete x->helper;
  for (long k = 0; k < kMaxChunks; ++k)
    sysmem_freeptr(x->chunks[k].load());
  delete[] x->chunks;
}

void sfwrite_perform(Sfwrite *x, t_object *, double **ins, long numins, double **, long, long n,
                     long, void *)
{
  Sfwrite_helper &h = *x->helper;
  const long start = x->frames.load(std::memory_order_relaxed);
  if (n <= 0)
    return;
  const long first = start / kChunkFrames, last = (start + n - 1) / kChunkFrames;
  const long ahead = std::min(last + 1 + kChunksAhead, kMaxChunks);
  const bool helping = h.running.load(std::memory_order_acquire);
  if (h.wanted.load(std::memory_order_relaxed) < ahead) {
    h.wanted.store(ahead, std::memory_order_release);
    if (helping)
      sem_post(&h.request);
  }
  if (helping && !maxapi::dsp_realtime())
    for (long k = first; k <= last && k < kMaxChunks; ++k)
      while (!x->chunks[k].load(std::memory_order_acquire) && !h.failed.load() &&
             h.running.load(std::memory_order_acquire))
        sem_take(&h.ready);
  for (long i = 0; i < n; ++i) {
    long f = start + i;
    long k = f / kChunkFrames;
    float *chunk = k < kMaxChunks ? x->chunks[k].load(std::memory_order_acquire) : nullptr;
    if (!chunk) {
      x->dropped.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    float *frame = chunk + (f % kChunkFrames) * x->channels;
    for (long c = 0; c < x->channels && c < numins; ++c)
      frame[c] = (float)ins[c][i];
  }
  x->frames.store(start + n, std::memory_order_release);
}

void sfwrite_dsp64(Sfwrite *x, t_object *chain, short *, double sr, long, long)
{
  x->sr = sr;
  dsp_add64(chain, &x->ob.z_ob, &Entry<sfwrite_perform>::same, 0, nullptr);
}

void sfwrite_write(Sfwrite *x)
{
  long frames = x->frames.load();
  std::string path = file_path(x->path, false);
  // A part file beside the path, moved over it when complete.
  maxapi::Part_wav f;
  bool ok = f.open(path, (int)(x->sr + 0.5), (int)x->channels);
  std::vector<float> silence((size_t)(kChunkFrames * x->channels), 0.0f);
  for (long done = 0; ok && done < frames;) {
    long k = done / kChunkFrames;
    long count = std::min(kChunkFrames, frames - done);
    float *chunk = x->chunks[k].load();
    ok = f.write(chunk ? chunk : silence.data(), count);
    done += count;
  }
  if (!ok || !f.finish()) {
    object_error(&x->ob.z_ob, "%s", f.message().c_str());
    return;
  }
  if (long d = x->dropped.load())
    object_warn(&x->ob.z_ob, "%ld frames were lost (no memory ready)", d);
}

void sfwrite_dspstate(Sfwrite *x, long on)
{
  if (on) {
    x->frames = 0;
    x->dropped = 0;
    sfwrite_start_helper(x);
  } else {
    sfwrite_stop_helper(x);
    sfwrite_write(x);
  }
}

void sfwrite_init()
{
  sfwrite_class = new_signal_class("maxapi.sfwrite~", as_method(sfwrite_new),
                                   as_method(&Entry<sfwrite_free>::same), (long)sizeof(Sfwrite));
  class_addmethod(sfwrite_class, as_method(&Entry<sfwrite_dsp64>::same), "dsp64", A_CANT, 0);
  class_addmethod(sfwrite_class, as_method(&Entry<sfwrite_dspstate>::same), "dspstate", A_CANT, 0);
  class_register(CLASS_BOX, sfwrite_class);
}

maxapi::Builtin_class builtin_sfwrite("box", "maxapi.sfwrite~", &sfwrite_init);

} // namespace

void maxapi_host::dsp_hold_sfwrite_helpers(bool hold)
{
  sfwrite_helpers_held.store(hold);
}
