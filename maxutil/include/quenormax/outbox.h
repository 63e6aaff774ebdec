// Messages composed while an object holds its own lock and sent once it has
// released it: a receiver may send the object a message that takes the lock.
#ifndef QUENORMAX_OUTBOX_H
#define QUENORMAX_OUTBOX_H

#include "ext.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace quenormax {

// The storage is per thread and per nesting level, and kept between uses: a
// message fed back while an outbox sends composes into the next level, and a
// steady stream of lists allocates nothing once the levels have grown.
// Nothing here throws: a message that memory does not suffice to queue is
// dropped, and send() names those dropped on the console.
class Outbox {
public:
  Outbox();
  ~Outbox();
  Outbox(const Outbox &) = delete;
  Outbox &operator=(const Outbox &) = delete;

  void anything(void *outlet, t_symbol *s, long ac, const t_atom *av);
  void list(void *outlet, long ac, const t_atom *av);
  void integer(void *outlet, t_atom_long v);
  void real(void *outlet, double v);
  // A list whose first atom is a symbol goes out as that message.
  void message(void *outlet, long ac, const t_atom *av);

  // Room for this many messages and atoms in all, kept for later uses
  // (what memory allows).
  void reserve(std::size_t messages, std::size_t atoms);

  // Sends what was composed, in order, and empties the outbox; call it with
  // no lock of the object held.
  void send();

  struct Level;

private:
  enum class Kind;
  void add(void *outlet, Kind kind, t_symbol *s, long ac, const t_atom *av);

  Level *level_;     // null: no storage could be had, every message dropped
  long dropped_ = 0; // messages not queued since the last send
};

} // namespace quenormax

#endif
