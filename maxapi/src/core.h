// Records behind the public headers: what o_obex, c_impl and the attribute
// objects hold.
#ifndef MAXAPI_CORE_H
#define MAXAPI_CORE_H

#include "layer.h"
#include "dsp.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace maxapi {

struct Outlet;
struct Inlet;

struct Connection {
  t_object *to; // null once cleared in place (see Outlet)
  long inlet;
};

using Connection_list = std::vector<Connection>;

// An outlet's connections are a list replaced whole, never changed in place,
// so that a thread sending reads a list no one changes. Every send through an
// outlet, connected or not, names the outlet in its thread's own record of the
// sends it has open before it reads anything of it; a replacement, and the
// closing of an outlet, then waits for the sends that other threads' records
// name it in (see inout.cpp), so that the old list, and a closed outlet, are
// freed once no send holds them, and no send waits for anything. One change
// is made in place: a receiver freed when memory does not suffice for a list
// without it has its entries' `to` cleared (atomic stores, read so by sends),
// and the next replacement leaves them out.
struct Outlet {
  Outlet(t_object *owner, t_symbol *type) : owner(owner), type(type) {}
  ~Outlet();
  Outlet(const Outlet &) = delete;
  Outlet &operator=(const Outlet &) = delete;

  // The list as it stands (writers' thread: the main one).
  const Connection_list &connections() const;

  t_object *owner;
  t_symbol *type;
  // Its place among its object's outlets, from the left: kept by the main
  // thread as outlets are made and deleted, read by the sends it records, so
  // that no send reads the object's list of outlets.
  std::atomic<long> index{0};
  std::atomic<const Connection_list *> list{nullptr}; // null: no connection
  // Set once its object is being freed: sends go nowhere, not even to the
  // record of unconnected outlets.
  std::atomic<bool> closed{false};
  // Set when the outlet is freed within a send of the freeing thread through
  // it: the record entry of that thread's outermost such send, which frees
  // the outlet as it ends. No other send reads it as its own.
  std::atomic<const void *> freed_in_send{nullptr};
  std::mutex writer; // guards the exchange of list, and retired
  // Lists replaced while the replacing thread itself was sending through
  // them: freed by the next replacement made outside such a send, or with
  // the outlet.
  std::vector<const Connection_list *> retired;
};

enum class Inlet_kind { generic, int_in, float_in, proxy };

// Every further inlet is an object of the internal class "inlet", so that
// proxies can be freed with object_free.
struct Inlet {
  t_object ob;
  t_object *owner;
  Inlet_kind kind;
  t_symbol *accept; // generic inlet: only this message (null: every message)
  long number;      // intin/floatin number, proxy id
  long *stuffloc;
};

struct Object_data {
  std::vector<Outlet *> outlets;                   // leftmost first
  std::vector<Inlet *> inlets;                     // inlets 1, 2, ... (left to right)
  std::vector<std::pair<Outlet *, long>> incoming; // outlets connected to this object
  std::vector<std::pair<t_symbol *, t_object *>> obex;
  std::vector<t_object *> attrs;    // instance attributes, owned
  std::vector<t_object *> attached; // clients notified by object_notify
  std::vector<t_object *> attached_to;
  t_symbol *reg_namespace = nullptr;
  t_symbol *reg_name = nullptr;
  bool retain_memory = false; // patcher stand-ins keep their header after free
  bool released = false;      // connections released for good: none is made again
};

// Message names to their index in c_messlist: open addressing over a
// power-of-two table (symbols are unique addresses), searched on every
// message an object receives.
class Message_index {
public:
  long find(const t_symbol *s) const
  {
    if (slots.empty())
      return -1;
    for (size_t i = start(s);; i = (i + 1) & (slots.size() - 1)) {
      if (slots[i].first == s)
        return slots[i].second;
      if (!slots[i].first)
        return -1;
    }
  }
  void set(t_symbol *s, long index)
  {
    if ((count + 1) * 2 > slots.size())
      grow();
    size_t i = start(s);
    while (slots[i].first && slots[i].first != s)
      i = (i + 1) & (slots.size() - 1);
    if (!slots[i].first)
      ++count;
    slots[i] = {s, index};
  }

private:
  size_t start(const t_symbol *s) const
  {
    const std::uint64_t h =
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(s)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> shift);
  }
  void grow()
  {
    std::vector<std::pair<t_symbol *, long>> old;
    old.swap(slots);
    slots.assign(old.empty() ? 16 : old.size() * 2, {nullptr, 0});
    shift = 64;
    for (size_t n = slots.size(); n > 1; n >>= 1)
      --shift;
    count = 0;
    for (const auto &e : old)
      if (e.first)
        set(e.first, e.second);
  }
  std::vector<std::pair<t_symbol *, long>> slots;
  size_t count = 0;
  unsigned shift = 64;
};

struct Class_data {
  Message_index messages;                // name -> index in c_messlist
  std::vector<t_object *> attrs;         // class attributes in order, owned
  void (*dealloc)(t_object *) = nullptr; // memory release, std::free when null
  bool dsp = false;                      // class_dspinit was called
  t_hashtab *methods = nullptr;          // "methods": one object per message
};

enum class Attr_storage { offset, offset_array, value };

// Attribute object: t_attr first, then the layer's own fields.
struct Attr {
  t_attr e;
  Attr_storage storage;
  long offset;
  long size;                               // maximum count of an array attribute
  long offsetcount;                        // offset of the count field, 0 for a fixed array
  std::vector<t_atom> value;               // storage of a value attribute
  bool clip_min = false, clip_max = false; // on set
  double min = 0, max = 0;
  bool get_clip_min = false, get_clip_max = false; // on get
  double get_min = 0, get_max = 0;
};

// A record list that threads append to under its lock, read by the host:
// a copy, the list taken (leaving it empty), or cleared.
template <class T> std::vector<T> locked_copy(std::mutex &m, const std::vector<T> &v)
{
  std::lock_guard<std::mutex> lock(m);
  return v;
}

template <class T> std::vector<T> locked_take(std::mutex &m, std::vector<T> &v)
{
  std::lock_guard<std::mutex> lock(m);
  std::vector<T> out;
  out.swap(v);
  return out;
}

template <class T> void locked_clear(std::mutex &m, std::vector<T> &v)
{
  std::lock_guard<std::mutex> lock(m);
  v.clear();
}

// Registry lock: recursive, held while classes and loading change.
std::recursive_mutex &registry_mutex();

Object_data *data_of(void *x); // null for a non-object or a freed one

// Live objects: every header made by init_header until object_free, so that a
// pointer can be tested without reading memory that may have been freed.
void live_add(t_object *x);
void live_remove(t_object *x);
bool live_contains(const void *x);
// Drops the global-symbol references that a freed object held.
void globalsymbol_forget(t_object *x);
Class_data *class_data(t_class *c);
// Classes of the layer's own objects (attributes, inlets, lists...), in no
// name space; dealloc releases memory that was not allocated by object_alloc.
t_class *internal_class(const char *name, long size, method free_fn,
                        void (*dealloc)(t_object *) = nullptr);
// Header of an object whose memory the caller allocated.
void init_header(t_object *x, t_class *c);
std::vector<t_atom> parse_atoms(const char *text);
// Appends an atom per letter of fmt, its value taken from ap: i int, l
// t_atom_long, f and d double, s symbol, c C string, o object, a t_atom
// pointer; blanks are skipped. Another letter is skipped when lenient, and
// otherwise ends the list with false.
bool format_atoms(const char *fmt, va_list ap, std::vector<t_atom> &out, bool lenient);
t_messlist *find_message(t_class *c, t_symbol *s);
bool is_attr(t_object *x);

// Dispatch of a message to an object by its registered types (typedmess).
void *dispatch(t_object *x, t_symbol *s, long ac, const t_atom *av, bool *understood);
// Calls fn with the given arguments converted by the type list (A_LONG...).
bool call_typed(method fn, const char *types, t_object *x, t_symbol *s, long ac, const t_atom *av,
                void **result, t_object *errsource);

// Delivery into an inlet of an object (0 is its own).
void deliver(t_object *x, long inlet, t_symbol *s, long ac, const t_atom *av);
// Around one event on this thread (a host's message, a clock, a qelem, a
// deferred or scheduled call, a mouse message): outlet calls that overflow
// within it stop the whole of it, and the outlets work again once the
// outermost event has ended.
struct Event_scope {
  Event_scope();
  ~Event_scope();
  Event_scope(const Event_scope &) = delete;
  Event_scope &operator=(const Event_scope &) = delete;
};
// Releases every connection into and out of x and closes its outlets; a
// send through one of them in flight on another thread ends first, a later
// one finds nothing. Never waits for the calling thread's own sends.
void release_connections(t_object *x);
void free_inlets_outlets(t_object *x);
void forget_outlet_messages(t_object *x);
void forget_deferred(t_object *x);

// Attribute helpers for attributes.cpp and classes.cpp.
t_object *find_attr(t_object *x, t_symbol *name);
void collect_attr_names(t_object *x, std::vector<t_symbol *> &out);
bool message_as_attribute(t_object *x, t_symbol *s, long ac, const t_atom *av);

// Loading of externals by class name.
t_class *find_or_load(t_symbol *name_space, t_symbol *classname);

std::uint64_t next_seq();
t_symbol *empty_symbol();

// Patchers.
void patcher_freed(t_object *x);

} // namespace maxapi

#endif
