/*
 * Queues outgoing messages and lets send pass them to their outlets in the order they were added.
 * Each thread owns a stack of levels, and every Outbox that got memory holds one of them, so a
 * message that comes back during send fills another level. Outboxes must therefore be destroyed on
 * the thread that made them, in reverse order of construction. When memory runs out, messages are
 * counted in dropped_ and send reports the number.
 */
#include "quenormax/outbox.h"

#include <pthread.h>

#include <new>

namespace quenormax {

enum class Outbox::Kind { Anything, List, Int, Float };

// Messages hold an index and a count into the shared atoms vector, not pointers, since the vector
// may move while it grows. Two messages of 3 and 2 atoms have first 0 and 3.
struct Outbox::Level {
  struct Message {
    void *outlet;
    Kind kind;
    t_symbol *s;
    std::size_t first, count;
  };
  std::vector<Message> messages;
  std::vector<t_atom> atoms;
};

namespace {

// Levels sit behind unique_ptr so that the level_ pointers of live outboxes hold while the vector
// grows. Depth is the number in use; the levels above it are kept for reuse.
struct Levels {
  std::vector<std::unique_ptr<Outbox::Level>> levels;
  std::size_t depth = 0;
};

// Under a key of their own, freed when the thread ends: no thread_local of
// a type with a destructor in a module that is opened at run time.
pthread_key_t levelsKey()
{
  static const pthread_key_t key = [] {
    pthread_key_t k;
    pthread_key_create(&k, [](void *l) { delete static_cast<Levels *>(l); });
    return k;
  }();
  return key;
}

// The thread's levels, made at its first outbox; null when memory does not
// suffice.
Levels *levels() noexcept
{
  Levels *l = static_cast<Levels *>(pthread_getspecific(levelsKey()));
  if (!l) {
    l = new (std::nothrow) Levels;
    if (l && pthread_setspecific(levelsKey(), l) != 0) {
      delete l;
      l = nullptr;
    }
  }
  return l;
}

} // namespace

Outbox::Outbox() : level_(nullptr)
{
  Levels *l = levels();
  if (!l)
    return;
  // On failure depth is untouched and level_ stays null, so the destructor does nothing and add
  // counts its messages as dropped.
  try {
    if (l->depth == l->levels.size())
      l->levels.push_back(std::make_unique<Level>());
  } catch (const std::bad_alloc &) {
    return;
  }
  level_ = l->levels[l->depth++].get();
  level_->messages.clear();
  level_->atoms.clear();
}

Outbox::~Outbox()
{
  if (!level_)
    return;
  level_->messages.clear();
  level_->atoms.clear();
  --levels()->depth;
}

void Outbox::add(void *outlet, Kind kind, t_symbol *s, long ac, const t_atom *av)
{
  const std::size_t n = ac > 0 && av ? std::size_t(ac) : 0;
  if (!level_) {
    ++dropped_;
    return;
  }
  try {
    level_->messages.push_back({outlet, kind, s, level_->atoms.size(), n});
  } catch (const std::bad_alloc &) {
    ++dropped_;
    return;
  }
  // If the atoms do not fit, the message recorded above is removed again; send can thus rely on
  // the atoms of each queued message, above all for Int and Float.
  try {
    level_->atoms.insert(level_->atoms.end(), av, av + n);
  } catch (const std::bad_alloc &) {
    level_->messages.pop_back();
    ++dropped_;
  }
}

void Outbox::anything(void *outlet, t_symbol *s, long ac, const t_atom *av)
{
  add(outlet, Kind::Anything, s, ac, av);
}

void Outbox::list(void *outlet, long ac, const t_atom *av)
{
  add(outlet, Kind::List, nullptr, ac, av);
}

void Outbox::integer(void *outlet, t_atom_long v)
{
  t_atom a;
  atom_setlong(&a, v);
  add(outlet, Kind::Int, nullptr, 1, &a);
}

void Outbox::real(void *outlet, double v)
{
  t_atom a;
  atom_setfloat(&a, v);
  add(outlet, Kind::Float, nullptr, 1, &a);
}

// A leading symbol becomes the selector: foo 1 2 leaves as foo with two atoms, while 1 2 3 leaves
// as a list.
void Outbox::message(void *outlet, long ac, const t_atom *av)
{
  if (ac <= 0 || !av)
    return;
  if (atom_gettype(av) == A_SYM)
    anything(outlet, atom_getsym(av), ac - 1, av + 1);
  else
    list(outlet, ac, av);
}

void Outbox::reserve(std::size_t messages, std::size_t atoms)
{
  if (!level_)
    return;
  try {
    level_->messages.reserve(messages);
    level_->atoms.reserve(atoms);
  } catch (const std::bad_alloc &) {
  }
}

void Outbox::send()
{
  if (level_) {
    // A message fed back composes into the next level: this one stays as it is.
    for (std::size_t i = 0; i < level_->messages.size(); ++i) {
      const Level::Message m = level_->messages[i];
      t_atom *av = level_->atoms.data() + m.first;
      // The outlet functions count atoms in a short, so a longer message is cut to its first 32767
      // atoms.
      const short ac = short(m.count < 32767 ? m.count : 32767);
      switch (m.kind) {
      case Kind::Anything:
        outlet_anything(m.outlet, m.s, ac, av);
        break;
      case Kind::List:
        outlet_list(m.outlet, nullptr, ac, av);
        break;
      case Kind::Int:
        outlet_int(m.outlet, atom_getlong(av));
        break;
      case Kind::Float:
        outlet_float(m.outlet, atom_getfloat(av));
        break;
      }
    }
    level_->messages.clear();
    level_->atoms.clear();
  }
  if (dropped_ > 0) {
    const long n = dropped_;
    dropped_ = 0;
    try {
      error("out of memory: %ld outgoing message%s dropped", n, n == 1 ? "" : "s");
    } catch (const std::bad_alloc &) {
    }
  }
}

} // namespace quenormax
