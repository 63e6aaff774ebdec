// The signal chain and the offline audio driver.
//
// Signal objects (z_dsp_setup) are compiled into a chain on the thread that
// drives audio, never during a block: sorted by their signal cords (creation
// order among independent ones), each gets its vectors and "dsp64". A block
// gathers every inlet's vector (the sum of its cords, zero without one) and
// calls the perform routines in order. chain_mutex is held for a block in
// progress: whoever changes the chain (a recompile, z_dsp_free) takes it, so
// nothing of the chain changes during a block. In lockstep mode the lock is
// never contended and a block makes no system call.
#include "calls.h"
#include "core.h"
#include "dsp.h"

#include "maxapi_dsp.h"
#include "safewrite.h"
#include "z_dsp.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

namespace maxapi {

namespace {

struct Signal_object {
  t_pxobject *x;
  long nsignals;
};

struct Perform {
  t_perfroutine64 fn;
  long flags;
  void *userparam;
};

struct Node {
  t_pxobject *x = nullptr;
  std::vector<Perform> performs;
  std::vector<double *> ins, outs;
  std::vector<std::vector<const double *>> sources; // per signal inlet
  std::vector<bool> direct;                         // inlet reads its only source's vector as it is
  std::vector<double *> own_outs;                   // before aliasing
  std::vector<long> outlet_index;                   // signal outlets, from the left
  std::vector<long> outlet_first;                   // their first channel in outs
  std::vector<long> outlet_channels;
  bool dead = false;
};

struct Chain {
  double sr = 44100;
  long vs = 64;
  std::vector<Node> nodes;
  std::vector<std::unique_ptr<double[]>> memory;
  std::vector<const double *> unconnected;
  std::vector<maxapi_host::Dsp_channel> unconnected_info;
};

struct Driver {
  std::mutex chain_mutex; // held by a block in progress
  std::mutex objects_mutex;
  std::vector<Signal_object> objects; // creation order
  Chain *chain = nullptr;
  std::atomic<bool> dirty{true};
  std::atomic<bool> running{false};
  std::atomic<bool> compiled{false};
  std::atomic<float> sr{44100};
  std::atomic<int> vs{64};
  maxapi_host::Dsp_mode mode = maxapi_host::Dsp_mode::lockstep;
  std::thread audio;
  std::atomic<bool> stop_request{false};
  std::atomic<long> blocks{0};
  // Lockstep time: the virtual time of block 0 since the last compile.
  double origin = 0;
  long blocks_since_origin = 0;
  // Capture of unconnected outlets (dsp_run_to_wav).
  float *capture = nullptr;
  long capture_frames = 0, capture_pos = 0, capture_channels = 0;
  // The chain being compiled, for dsp_add64.
  Chain *compiling = nullptr;
  Node *compiling_node = nullptr;
  std::atomic<bool> in_compile{false};
};

Driver &drv()
{
  static Driver *d = new Driver;
  return *d;
}

// Made as the library loads: a free, the first one too, never makes it.
[[maybe_unused]] const auto &drv_at_load = drv();

thread_local bool on_audio = false;

// "dsp_add64" as object_method passes it: every argument a pointer.
void *chain_dsp_add64(t_object *chain, void *x, void *f, void *flags, void *userparam)
{
  dsp_add64(chain, static_cast<t_object *>(x), reinterpret_cast<t_perfroutine64>(f),
            (long)reinterpret_cast<t_ptr_int>(flags), userparam);
  return nullptr;
}

// The chain object "dsp64" gets; it also takes "dsp_add64" through object_method.
t_object *chain_object()
{
  static t_object *o = [] {
    t_class *c = internal_class("dspchain", (long)sizeof(t_object), nullptr);
    class_addmethod(c, as_method(&chain_dsp_add64), "dsp_add64", A_CANT, 0);
    return static_cast<t_object *>(object_alloc(c));
  }();
  return o;
}

bool is_signal_outlet(const Outlet *o)
{
  static t_symbol *s_signal = gensym("signal"), *s_mc = gensym("multichannelsignal");
  return o && (o->type == s_signal || o->type == s_mc);
}

long signal_inlets_of(const std::vector<Signal_object> &objs, t_object *x)
{
  for (const Signal_object &s : objs)
    if (&s.x->z_ob == x)
      return s.nsignals;
  return -1;
}

double *new_vector(Chain &c)
{
  c.memory.emplace_back(new double[(size_t)c.vs]());
  return c.memory.back().get();
}

// Order of the signal objects by their cords; creation order among the
// independent ones. Objects on a loop follow, in creation order.
std::vector<size_t> signal_order(const std::vector<Signal_object> &objs)
{
  size_t n = objs.size();
  std::vector<std::vector<size_t>> next(n);
  std::vector<long> pending(n, 0);
  for (size_t a = 0; a < n; ++a) {
    Object_data *d = data_of(objs[a].x);
    if (!d)
      continue;
    for (Outlet *o : d->outlets) {
      if (!is_signal_outlet(o))
        continue;
      for (const Connection &k : o->connections())
        for (size_t b = 0; b < n; ++b)
          if (&objs[b].x->z_ob == k.to && k.inlet < objs[b].nsignals) {
            next[a].push_back(b);
            ++pending[b];
          }
    }
  }
  std::vector<size_t> order;
  std::vector<bool> placed(n, false);
  for (;;) {
    size_t pick = n;
    for (size_t i = 0; i < n && pick == n; ++i)
      if (!placed[i] && pending[i] == 0)
        pick = i;
    if (pick == n)
      break;
    placed[pick] = true;
    order.push_back(pick);
    for (size_t b : next[pick])
      --pending[b];
  }
  if (order.size() < n) {
    error("dsp: signal cords form a loop");
    for (size_t i = 0; i < n; ++i)
      if (!placed[i])
        order.push_back(i);
  }
  return order;
}

bool read_settings(double *sr, long *vs)
{
  std::string rate = setting("dsp.samplerate", "44100"), size = setting("dsp.vectorsize", "64");
  char *end = nullptr;
  double r = std::strtod(rate.c_str(), &end);
  bool rate_ok = *end == '\0' && r >= 1 && r <= 1e7;
  long v = std::strtol(size.c_str(), &end, 10);
  bool size_ok = *end == '\0' && v >= 1 && v <= 65536;
  if (!rate_ok)
    error("dsp: bad sample rate \"%s\"", rate.c_str());
  if (!size_ok)
    error("dsp: bad vector size \"%s\"", size.c_str());
  *sr = r;
  *vs = v;
  return rate_ok && size_ok;
}

// Channel 0 of the one signal outlet corded into inlet i of the object of
// node k, when that outlet belongs to an earlier node and feeds no other
// signal inlet; else null.
const double *sole_source(const Chain &c, size_t k, const std::vector<Signal_object> &objs,
                          Object_data *d, long i)
{
  const Outlet *src = nullptr;
  int cords = 0;
  for (const auto &inc : d->incoming)
    if (inc.second == i && is_signal_outlet(inc.first) &&
        signal_inlets_of(objs, inc.first->owner) >= 0) {
      src = inc.first;
      ++cords;
    }
  if (cords != 1)
    return nullptr;
  int consumers = 0;
  for (const Connection &con : src->connections())
    consumers += signal_inlets_of(objs, con.to) > con.inlet;
  if (consumers != 1)
    return nullptr;
  for (size_t j = 0; j < k; ++j) {
    const Node &a = c.nodes[j];
    if (&a.x->z_ob != src->owner)
      continue;
    Object_data *ad = data_of(a.x);
    for (size_t s = 0; ad && s < a.outlet_index.size(); ++s)
      if (ad->outlets[(size_t)a.outlet_index[s]] == src)
        return a.outs[(size_t)a.outlet_first[s]];
  }
  return nullptr;
}

// Builds the chain of the current signal objects and calls their "dsp64".
// The caller holds chain_mutex (or runs blocks itself).
bool compile()
{
  Driver &g = drv();
  double sr;
  long vs;
  if (!read_settings(&sr, &vs))
    return false;
  const std::vector<Signal_object> objs = [&g] {
    std::lock_guard<std::mutex> lock(g.objects_mutex);
    return g.objects;
  }();
  std::unique_ptr<Chain> c(new Chain);
  c->sr = sr;
  c->vs = vs;
  g.sr = (float)sr;
  g.vs = (int)vs;
  g.compiled = true;
  g.in_compile = true;
  std::vector<size_t> order = signal_order(objs);
  c->nodes.resize(order.size());
  static t_symbol *s_mc = gensym("multichannelsignal"), *s_mcout = gensym("multichanneloutputs"),
                  *s_dsp64 = gensym("dsp64");

  for (size_t k = 0; k < order.size(); ++k) {
    const Signal_object &so = objs[order[k]];
    Node &n = c->nodes[k];
    n.x = so.x;
    Object_data *d = data_of(so.x);
    long nin = so.nsignals;
    n.sources.resize((size_t)nin);
    n.direct.assign((size_t)nin, false);
    for (long i = 0; i < nin; ++i) {
      // An inlet whose one cord comes from an outlet feeding nothing else
      // (and computed earlier) reads that outlet's vector without a copy.
      const double *only = d ? sole_source(*c, k, objs, d, i) : nullptr;
      n.direct[(size_t)i] = only != nullptr;
      n.ins.push_back(only ? const_cast<double *>(only) : new_vector(*c));
    }
    std::vector<short> count((size_t)nin, 0);
    if (d) {
      for (const auto &inc : d->incoming)
        if (is_signal_outlet(inc.first) && inc.second < nin &&
            signal_inlets_of(objs, inc.first->owner) >= 0)
          count[(size_t)inc.second] = 1;
      for (size_t oi = 0; oi < d->outlets.size(); ++oi) {
        Outlet *o = d->outlets[oi];
        if (!is_signal_outlet(o))
          continue;
        long channels = 1;
        if (o->type == s_mc && object_getmethod(so.x, s_mcout)) {
          channels = (long)(t_ptr_int)object_method(so.x, s_mcout, (void *)(t_ptr_int)oi);
          if (channels < 1)
            channels = 1;
        }
        n.outlet_index.push_back((long)oi);
        n.outlet_first.push_back((long)n.outs.size());
        n.outlet_channels.push_back(channels);
        for (long ch = 0; ch < channels; ++ch)
          n.outs.push_back(new_vector(*c));
        bool connected = false;
        for (const Connection &con : o->connections())
          connected = connected || signal_inlets_of(objs, con.to) > con.inlet;
        count.push_back(connected ? 1 : 0);
      }
    }
    n.own_outs = n.outs;
    if (method m = object_getmethod(so.x, s_dsp64)) {
      g.compiling = c.get();
      g.compiling_node = &n;
      call_registered<void, t_object *, t_object *, short *, double, long, long>(
          m, &so.x->z_ob, chain_object(), count.data(), sr, vs, 0);
      g.compiling = nullptr;
      g.compiling_node = nullptr;
    }
    if (!n.performs.empty() && !(so.x->z_misc & Z_NO_INPLACE) && !n.ins.empty() && !n.outs.empty())
      n.outs[0] = n.ins[0];
  }

  // Sources of each inlet: channel 0 of every signal outlet corded to it.
  std::vector<t_object *> node_object(c->nodes.size());
  for (size_t k = 0; k < c->nodes.size(); ++k)
    node_object[k] = &c->nodes[k].x->z_ob;
  for (Node &a : c->nodes) {
    Object_data *d = data_of(a.x);
    if (!d)
      continue;
    for (size_t s = 0; s < a.outlet_index.size(); ++s) {
      Outlet *o = d->outlets[(size_t)a.outlet_index[s]];
      const double *src = a.outs[(size_t)a.outlet_first[s]];
      for (const Connection &con : o->connections())
        for (Node &b : c->nodes)
          if (&b.x->z_ob == con.to && con.inlet < (long)b.sources.size() &&
              !b.direct[(size_t)con.inlet])
            b.sources[(size_t)con.inlet].push_back(src);
    }
  }

  // Unconnected signal outlets, objects in creation order, then outlets.
  for (const Signal_object &so : objs) {
    for (Node &n : c->nodes) {
      if (n.x != so.x)
        continue;
      Object_data *d = data_of(n.x);
      for (size_t s = 0; d && s < n.outlet_index.size(); ++s) {
        Outlet *o = d->outlets[(size_t)n.outlet_index[s]];
        bool connected = false;
        for (const Connection &con : o->connections())
          connected = connected || signal_inlets_of(objs, con.to) > con.inlet;
        if (connected)
          continue;
        for (long ch = 0; ch < n.outlet_channels[s]; ++ch) {
          c->unconnected.push_back(n.outs[(size_t)(n.outlet_first[s] + ch)]);
          c->unconnected_info.push_back({&n.x->z_ob, n.outlet_index[s], ch});
        }
      }
    }
  }

  g.in_compile = false;
  delete g.chain;
  g.chain = c.release();
  g.dirty = false;
  g.origin = maxapi_host::now();
  g.blocks_since_origin = 0;
  return true;
}

std::atomic<maxapi_host::Perform_hook> perform_hook{nullptr};
std::atomic<void *> perform_hook_user{nullptr};

void run_block(Chain &c)
{
  const size_t bytes = sizeof(double) * (size_t)c.vs;
  const maxapi_host::Perform_hook hook = perform_hook.load(std::memory_order_acquire);
  void *const hook_user = perform_hook_user.load(std::memory_order_acquire);
  for (Node &n : c.nodes) {
    if (n.dead)
      continue;
    for (size_t i = 0; i < n.ins.size(); ++i) {
      if (n.direct[i])
        continue;
      double *in = n.ins[i];
      const std::vector<const double *> &src = n.sources[i];
      if (src.empty()) {
        std::memset(in, 0, bytes);
        continue;
      }
      std::memcpy(in, src[0], bytes);
      for (size_t s = 1; s < src.size(); ++s)
        for (long f = 0; f < c.vs; ++f)
          in[f] += src[s][f];
    }
    for (const Perform &p : n.performs) {
      if (hook)
        hook(&n.x->z_ob, true, hook_user);
      call_registered<void, t_object *, t_object *, double **, long, double **, long, long, long,
                      void *>(p.fn, &n.x->z_ob, chain_object(), n.ins.data(), (long)n.ins.size(),
                              n.outs.data(), (long)n.outs.size(), c.vs, p.flags, p.userparam);
      if (hook)
        hook(&n.x->z_ob, false, hook_user);
    }
  }
  Driver &g = drv();
  if (g.capture && g.capture_pos < g.capture_frames) {
    long frames = std::min(c.vs, g.capture_frames - g.capture_pos);
    long channels = std::min(g.capture_channels, (long)c.unconnected.size());
    float *dst = g.capture + g.capture_pos * g.capture_channels;
    for (long f = 0; f < frames; ++f)
      for (long ch = 0; ch < channels; ++ch)
        dst[f * g.capture_channels + ch] = (float)c.unconnected[(size_t)ch][f];
    g.capture_pos += frames;
  }
}

// One block on the calling thread, which is the audio thread meanwhile.
bool process_block()
{
  Driver &g = drv();
  std::lock_guard<std::mutex> lock(g.chain_mutex);
  if (!g.chain)
    return false;
  on_audio = true;
  run_block(*g.chain);
  on_audio = false;
  ++g.blocks;
  ++g.blocks_since_origin;
  return true;
}

void send_dspstate(long state)
{
  static t_symbol *s_dspstate = gensym("dspstate");
  const std::vector<Signal_object> objs = [] {
    std::lock_guard<std::mutex> lock(drv().objects_mutex);
    return drv().objects;
  }();
  for (const Signal_object &so : objs)
    if (method m = object_getmethod(so.x, s_dspstate))
      call_registered<void, t_object *, long>(m, &so.x->z_ob, state);
}

void audio_thread()
{
  Driver &g = drv();
  on_audio = true;
  while (!g.stop_request.load()) {
    {
      std::lock_guard<std::mutex> lock(g.chain_mutex);
      if (g.chain)
        run_block(*g.chain);
      ++g.blocks;
    }
    std::this_thread::yield();
  }
  on_audio = false;
}

} // namespace

bool on_audio_thread()
{
  return on_audio;
}

bool dsp_realtime()
{
  return false;
}

void dsp_graph_changed(bool compile_now)
{
  Driver &g = drv();
  g.dirty = true;
  if (compile_now && g.running && g.mode == maxapi_host::Dsp_mode::free_running && !on_audio) {
    std::lock_guard<std::mutex> lock(g.chain_mutex);
    compile();
  }
}

void dsp_object_freed(t_object *x)
{
  Driver &g = drv();
  bool known = false;
  {
    std::lock_guard<std::mutex> lock(g.objects_mutex);
    for (const Signal_object &so : g.objects)
      known = known || &so.x->z_ob == x;
  }
  if (known)
    z_dsp_free(reinterpret_cast<t_pxobject *>(x));
}

} // namespace maxapi

using namespace maxapi;

extern "C" {

void z_dsp_setup(t_pxobject *x, long nsignals)
{
  if (!x || !data_of(x)) {
    error("z_dsp_setup: not an object");
    return;
  }
  if (nsignals < 0)
    nsignals = 0;
  x->z_count = (short)nsignals;
  x->z_disabled = 0;
  // Extra signal inlets are proxies, created right to left.
  for (long i = nsignals - 1; i >= 1; --i) {
    void *p = proxy_new(x, i, &x->z_in);
    if (i == nsignals - 1)
      x->z_proxy = p;
  }
  Driver &g = drv();
  {
    std::lock_guard<std::mutex> lock(g.objects_mutex);
    for (Signal_object &so : g.objects)
      if (so.x == x) {
        so.nsignals = nsignals;
        g.dirty = true;
        return;
      }
    g.objects.push_back(Signal_object{x, nsignals});
  }
  g.dirty = true;
}

void z_dsp_free(t_pxobject *x)
{
  if (!x)
    return;
  Driver &g = drv();
  std::unique_lock<std::mutex> lock(g.chain_mutex, std::defer_lock);
  if (!on_audio)
    lock.lock(); // waits for a block in progress
  if (g.chain)
    for (Node &n : g.chain->nodes)
      if (n.x == x && !n.dead) {
        n.dead = true;
        for (double *v : n.outs)
          std::memset(v, 0, sizeof(double) * (size_t)g.chain->vs);
      }
  {
    std::lock_guard<std::mutex> olock(g.objects_mutex);
    g.objects.erase(std::remove_if(g.objects.begin(), g.objects.end(),
                                   [x](const Signal_object &s) { return s.x == x; }),
                    g.objects.end());
  }
  g.dirty = true;
}

void dsp_add64(t_object *chain, t_object *x, t_perfroutine64 f, long flags, void *userparam)
{
  Driver &g = drv();
  if (!g.compiling_node || chain != chain_object() || !f || &g.compiling_node->x->z_ob != x) {
    error("dsp_add64: called outside the object's \"dsp64\"");
    return;
  }
  g.compiling_node->performs.push_back(Perform{f, flags, userparam});
}

int sys_getdspstate(void)
{
  if (drv().running)
    return 1;
  return std::atoi(maxapi::setting("dsp.state", "0").c_str());
}

float sys_getsr(void)
{
  Driver &g = drv();
  if (g.running || g.in_compile)
    return g.sr;
  return (float)std::atof(maxapi::setting("dsp.samplerate", "44100").c_str());
}

int sys_getblksize(void)
{
  Driver &g = drv();
  if (g.running || g.in_compile)
    return g.vs;
  return std::atoi(maxapi::setting("dsp.vectorsize", "64").c_str());
}

int sys_getmaxblksize(void)
{
  return sys_getblksize();
}

} // extern "C"

namespace maxapi_host {

bool dsp_start(Dsp_mode mode)
{
  Driver &g = drv();
  if (g.running)
    return true;
  {
    std::lock_guard<std::mutex> lock(g.chain_mutex);
    if (!compile())
      return false;
  }
  g.mode = mode;
  g.running = true;
  send_dspstate(1);
  if (mode == Dsp_mode::free_running) {
    g.stop_request = false;
    g.audio = std::thread(audio_thread);
  }
  return true;
}

void dsp_stop()
{
  Driver &g = drv();
  if (!g.running)
    return;
  if (g.audio.joinable()) {
    g.stop_request = true;
    g.audio.join();
  }
  g.running = false;
  send_dspstate(0);
}

bool dsp_running()
{
  return drv().running;
}

long dsp_run_blocks(long n)
{
  Driver &g = drv();
  if (!g.running && !dsp_start(Dsp_mode::lockstep))
    return 0;
  if (g.mode != Dsp_mode::lockstep) {
    error("dsp: blocks run on their own in free-running mode");
    return 0;
  }
  long done = 0;
  for (; done < n; ++done) {
    if (g.dirty) {
      std::lock_guard<std::mutex> lock(g.chain_mutex);
      if (!compile())
        break;
    }
    if (!process_block())
      break;
    // The main thread's turn: due clocks, qelems and deferred calls, then
    // the virtual clock moves on by the block's duration.
    run_pending();
    double target =
        g.origin + (double)g.blocks_since_origin * 1000.0 * (double)g.chain->vs / g.chain->sr;
    double step = target - now();
    if (step > 0)
      advance(step);
  }
  return done;
}

long dsp_process_blocks(long n)
{
  long done = 0;
  for (; done < n; ++done)
    if (!process_block())
      break;
  return done;
}

void dsp_set_perform_hook(Perform_hook hook, void *user)
{
  perform_hook.store(nullptr, std::memory_order_release);
  perform_hook_user.store(user, std::memory_order_release);
  perform_hook.store(hook, std::memory_order_release);
}

long dsp_blocks_done()
{
  return drv().blocks;
}

bool dsp_set_disabled(t_object *x, bool disabled)
{
  Driver &g = drv();
  std::lock_guard<std::mutex> lock(g.objects_mutex);
  for (const Signal_object &so : g.objects)
    if (&so.x->z_ob == x) {
      so.x->z_disabled = disabled ? 1 : 0;
      return true;
    }
  return false;
}

std::vector<Dsp_channel> dsp_unconnected_channels()
{
  Driver &g = drv();
  std::lock_guard<std::mutex> lock(g.chain_mutex);
  if (g.dirty || !g.chain)
    compile();
  return g.chain ? g.chain->unconnected_info : std::vector<Dsp_channel>();
}

bool dsp_run_to_wav(double seconds, const std::string &path, std::string *err,
                    void (*each_block)(void *), void *user)
{
  Driver &g = drv();
  auto fail = [err](const std::string &why) {
    if (err)
      *err = why;
    return false;
  };
  if (!(seconds >= 0) || seconds > 86400)
    return fail("bad duration");
  if (path.empty())
    return fail("no file name");
  if (g.running && g.mode != Dsp_mode::lockstep)
    dsp_stop();
  if (!g.running && !dsp_start(Dsp_mode::lockstep))
    return fail("audio cannot start");
  if (g.dirty) {
    std::lock_guard<std::mutex> lock(g.chain_mutex);
    if (!compile())
      return fail("the signal chain cannot be compiled");
  }
  long frames = std::lround(seconds * g.chain->sr);
  long channels = (long)g.chain->unconnected.size();
  double sr = g.chain->sr;
  long vs = g.chain->vs;
  if (channels == 0) {
    dsp_stop();
    return fail("no unconnected signal outlet");
  }
  // The file is written block by block (one block's frames are kept) into a
  // part file, moved over the path when complete.
  maxapi::Part_wav f;
  if (!f.open(path, (int)std::lround(sr), (int)channels)) {
    dsp_stop();
    return fail(f.message());
  }
  std::vector<float> block((size_t)vs * (size_t)channels);
  bool written = true;
  long done = 0;
  // After a block that did not run, the rest of the file is silence.
  bool running = true;
  while (done < frames) {
    std::fill(block.begin(), block.end(), 0.0f);
    const long want = std::min(vs, frames - done);
    g.capture = block.data();
    g.capture_frames = want;
    g.capture_pos = 0;
    g.capture_channels = channels;
    if (running)
      running = dsp_run_blocks(1) == 1;
    g.capture = nullptr;
    if (!f.write(block.data(), want)) {
      written = false;
      break;
    }
    done += want;
    if (running && each_block)
      each_block(user);
  }
  g.capture = nullptr;
  g.capture_frames = g.capture_pos = g.capture_channels = 0;
  dsp_stop();
  if (!written || !f.finish())
    return fail(f.message());
  return true;
}

} // namespace maxapi_host
