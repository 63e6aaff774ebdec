#include "quenormax/outbox.h"

#include <pthread.h>

namespace quenormax {

struct Outbox::Level {
  enum Kind { Anything, List, Int, Float };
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

Levels &levels()
{
  Levels *l = static_cast<Levels *>(pthread_getspecific(levelsKey()));
  if (!l) {
    l = new Levels;
    pthread_setspecific(levelsKey(), l);
  }
  return *l;
}

} // namespace

Outbox::Outbox()
{
  Levels &l = levels();
  if (l.depth == l.levels.size())
    l.levels.push_back(std::make_unique<Level>());
  level_ = l.levels[l.depth++].get();
  level_->messages.clear();
  level_->atoms.clear();
}

Outbox::~Outbox()
{
  level_->messages.clear();
  level_->atoms.clear();
  --levels().depth;
}

void Outbox::anything(void *outlet, t_symbol *s, long ac, const t_atom *av)
{
  const std::size_t n = ac > 0 && av ? std::size_t(ac) : 0;
  level_->messages.push_back({outlet, Level::Anything, s, level_->atoms.size(), n});
  level_->atoms.insert(level_->atoms.end(), av, av + n);
}

void Outbox::list(void *outlet, long ac, const t_atom *av)
{
  const std::size_t n = ac > 0 && av ? std::size_t(ac) : 0;
  level_->messages.push_back({outlet, Level::List, nullptr, level_->atoms.size(), n});
  level_->atoms.insert(level_->atoms.end(), av, av + n);
}

void Outbox::integer(void *outlet, t_atom_long v)
{
  t_atom a;
  atom_setlong(&a, v);
  level_->messages.push_back({outlet, Level::Int, nullptr, level_->atoms.size(), 1});
  level_->atoms.push_back(a);
}

void Outbox::real(void *outlet, double v)
{
  t_atom a;
  atom_setfloat(&a, v);
  level_->messages.push_back({outlet, Level::Float, nullptr, level_->atoms.size(), 1});
  level_->atoms.push_back(a);
}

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
  level_->messages.reserve(messages);
  level_->atoms.reserve(atoms);
}

void Outbox::send()
{
  // A message fed back composes into the next level: this one stays as it is.
  for (std::size_t i = 0; i < level_->messages.size(); ++i) {
    const Level::Message m = level_->messages[i];
    t_atom *av = level_->atoms.data() + m.first;
    const short ac = short(m.count < 32767 ? m.count : 32767);
    switch (m.kind) {
    case Level::Anything:
      outlet_anything(m.outlet, m.s, ac, av);
      break;
    case Level::List:
      outlet_list(m.outlet, nullptr, ac, av);
      break;
    case Level::Int:
      outlet_int(m.outlet, atom_getlong(av));
      break;
    case Level::Float:
      outlet_float(m.outlet, atom_getfloat(av));
      break;
    }
  }
  level_->messages.clear();
  level_->atoms.clear();
}

} // namespace quenormax
