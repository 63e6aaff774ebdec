// Outputs: the following and recognition results and the dump outlet.
#include "hx.h"

#include <exception>

namespace hx {

namespace {
// Head of this thread's chain of entered regions, linked through outer. hx_send searches it, and
// being per thread it needs no lock.
thread_local Region *innermost = nullptr;
}

t_critical hx_sharedRegion()
{
  // A static local is initialised once, even when several threads make the first call together.
  static t_critical region = [] {
    t_critical r = nullptr;
    critical_new(&r);
    return r;
  }();
  return region;
}

Region::Region(HXMaxObject *x)
    : x(x),
      entered(true),
      outer(innermost),
      unwinding(std::uncaught_exceptions())
{
  // The chain is changed only once the critical region is held, so a waiting Region is never found
  // by hx_send.
  critical_enter(x->criticalRegion);
  take();
}

Region::Region(HXMaxObject *x, std::try_to_lock_t)
    : x(x),
      entered(false),
      outer(innermost),
      unwinding(std::uncaught_exceptions())
{
  // A non-zero result means that another thread is inside. The object then stays out of the chain,
  // and callers must test entered before they touch x.
  if (critical_tryenter(x->criticalRegion) != 0)
    return;
  entered = true;
  take();
}

void Region::take()
{
  // Only the outermost region of x on this thread gets an outbox. With regions nested as x, y, x,
  // the third finds the first and adds none, so its messages wait until the first is left.
  bool held = false;
  for (Region *r = outer; r && !held; r = r->outer)
    held = r->x == x;
  if (!held)
    out.emplace();
  innermost = this;
}

Region::~Region() noexcept(false)
{
  if (!entered)
    return;
  // The outermost region of x on this thread takes what was told to x
  // meanwhile, before it is left (what they send waits in out with the rest).
  if (out && x->heldNotices.load(std::memory_order_acquire) > 0)
    hx_takeNotices(x);
  // The order matters: off the chain first, so that replies to the messages do not queue in this
  // dying outbox, then out of the critical region, then send. A higher exception count than at
  // construction means that the scope is being unwound, and the queued messages are dropped.
  innermost = outer;
  critical_exit(x->criticalRegion);
  if (out && std::uncaught_exceptions() == unwinding)
    out->send();
}

void hx_send(HXMaxObject *x, void *outlet, t_symbol *s, long ac, const t_atom *av)
{
  // Nested regions of x have no outbox and are passed over up to the one that has. Outside every
  // region of x the message goes out at once.
  for (Region *r = innermost; r; r = r->outer)
    if (r->x == x && r->out) {
      r->out->anything(outlet, s, ac, av);
      return;
    }
  outlet_anything(outlet, s, short(ac), const_cast<t_atom *>(av));
}

void hx_outputResults(HXMaxObject *x)
{
  // The caller must have checked the engine, for instance with valid().
  const Sorvex &e = *x->engine;
  if (e.lastLearned < 0 || !x->outputAtoms)
    return;
  // lastLearned is an index, so 4 means five values, one per phrase up to it, learned or not.
  const int K = std::min(e.lastLearned + 1, kOutputAtoms);
  t_atom *a = x->outputAtoms;
  auto send = [&](void *outlet, const char *sel, auto value) {
    for (int i = 0; i < K; ++i)
      atom_setfloat(a + i, value(static_cast<size_t>(i)));
    hx_send(x, outlet, gensym(sel), K, a);
  };
  send(x->followingOutlet, "time",
       [&](size_t i) { return static_cast<double>(e.position[i]) * e.framePeriod; });
  send(x->followingOutlet, "timenorm", [&](size_t i) { return e.positionNorm[i]; });
  send(x->followingOutlet, "frame", [&](size_t i) { return static_cast<double>(e.position[i]); });
  send(x->followingOutlet, "speed", [&](size_t i) { return e.speed[i]; });
  send(x->recognitionOutlet, "likelihood", [&](size_t i) { return e.likelihood[i]; });
  send(x->recognitionOutlet, "likelihoodnorm", [&](size_t i) { return e.likelihoodNorm[i]; });
  atom_setfloat(a, e.likeliest + 1);
  hx_send(x, x->recognitionOutlet, gensym("likeliest"), 1, a);
  if (x->alignedDataOutput)
    for (int i = 0; i <= e.lastLearned; ++i) {
      const HXPhrase &p = e.phrase(i);
      if (!p.learned || p.frameCount <= 0)
        continue;
      // The position is held inside the phrase: with 50 frames, 60 reads frame 49 and -1 reads
      // frame 0. One atom is kept back from the channels for the phrase number in front.
      const int pos = std::min(std::max(e.position[static_cast<size_t>(i)], 0), p.frameCount - 1);
      const int c = std::min(e.channels, kOutputAtoms - 1);
      atom_setlong(a, i + 1);
      for (int k = 0; k < c; ++k)
        atom_setfloat(a + 1 + k, p.data[static_cast<size_t>(pos) * e.channels + k]);
      hx_send(x, x->dumpOutlet, gensym("aligneddata"), static_cast<short>(c + 1), a);
    }
}

void outDump(HXMaxObject *x, std::vector<t_atom> items)
{
  hx_send(x, x->dumpOutlet, gensym("dump"), static_cast<short>(items.size()), items.data());
}

t_atom symA(const char *s)
{
  t_atom a;
  atom_setsym(&a, gensym(s));
  return a;
}
t_atom longA(long v)
{
  t_atom a;
  atom_setlong(&a, v);
  return a;
}
t_atom floatA(double v)
{
  t_atom a;
  atom_setfloat(&a, v);
  return a;
}

} // namespace hx
