// Classes, objects, message dispatch, loading of externals, obex,
// registration and notification.
#include "calls.h"
#include "core.h"
#include "z_dsp.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <set>

namespace maxapi {

namespace {

// These tables are shared by the whole process, and the functions below use them with
// registry_mutex held. An alias is a second key in spaces for the same class pointer, so one class
// can appear several times in a name space.
struct Registry {
  std::map<t_symbol *, std::map<t_symbol *, t_class *>> spaces;
  // Keyed by text rather than by symbol: the pair is name space and class name, the value the
  // function that registers the class when it is first asked for.
  std::map<std::pair<std::string, std::string>, void (*)()> builtins;
  // Keys whose function has been started. A key goes in before its function runs, so the function
  // runs at most once.
  std::set<std::pair<std::string, std::string>> builtins_done;
  std::set<std::string> loaded_files; // real paths, each loaded once
  std::vector<std::string> loaded_order;
  std::vector<void *> handles; // never closed
  // The pair is name space and name, and it leads to one object at most. The same pair is kept in
  // the object's reg_namespace and reg_name.
  std::map<std::pair<t_symbol *, t_symbol *>, t_object *> registered;
};

// Created on first use, because Builtin_class constructors in other source files may run before
// the statics of this one. It is never deleted, so code that runs at process exit can still reach
// it.
Registry &registry()
{
  static Registry *r = new Registry;
  return *r;
}

// Made as the library loads: a free, the first one too, never makes it.
[[maybe_unused]] const auto &registry_at_load = registry();

// o_messlist holds the class pointer itself, put there by init_header, not a message list. Nothing
// is checked here: callers first make sure of x through data_of or o_magic.
t_class *class_of(t_object *x)
{
  return reinterpret_cast<t_class *>(x->o_messlist);
}

// Pointer arguments given to a method of a form only its class knows (A_CANT
// and not one of the SDK's messages below, or a new method registered with
// A_CANT): the count is nowhere to be had, so as many as any caller passes in
// registers after the two named parameters, which object_method can read
// without going past the arguments a caller passed in memory.
constexpr int unknown_form_args = 4;

// The arguments object_method passes to a method registered with A_CANT:
// the count of pointer-sized arguments of the SDK's messages of that form.
int cant_arity(t_symbol *s)
{
  // Built once. Symbols are interned, so comparing their pointers is enough. For example "notify"
  // gives 4: the method receives its object and four pointers. A name not listed gets
  // unknown_form_args.
  static const std::map<t_symbol *, int> arity = [] {
    std::map<t_symbol *, int> m;
    const std::pair<const char *, int> known[] = {
        {"notify", 4},          {"assist", 4},     {"inletinfo", 3},
        {"dspstate", 1},        {"dblclick", 0},   {"loadbang", 0},
        {"getvalueof", 2},      {"setvalueof", 2}, {"helpname", 1},
        {"getname", 0},         {"gettype", 0},    {"getflags", 0},
        {"writedictionary", 1}, {"getoutput", 1},  {"parse", 1},
        {"getdictionary", 1},   {"dsp_add64", 4},  {"multichanneloutputs", 1}};
    for (const auto &k : known)
      m[gensym(k.first)] = k.second;
    return m;
  }();
  auto it = arity.find(s);
  return it == arity.end() ? unknown_form_args : it->second;
}

template <size_t... I>
void *call_cant(method fn, t_object *x, void *const *p, std::index_sequence<I...>)
{
  return call_registered<void *, t_object *, decltype((void)I, (void *)nullptr)...>(fn, x, p[I]...);
}

// A message entry called with the arguments of object_method: as many as its
// registered signature takes, each read as its type.
void *call_with_va(t_object *x, t_messlist *m, va_list ap)
{
  // The first type character decides the form of the whole call. A method registered without
  // argument types has a zero here, reaches the default case and is called with x alone.
  switch (m->m_type[0]) {
  case A_GIMME: {
    // The arguments must be read in the order and at the widths the caller passed them: the count
    // has to arrive as a long, not as an int.
    t_symbol *s = va_arg(ap, t_symbol *);
    long ac = va_arg(ap, long);
    t_atom *av = va_arg(ap, t_atom *);
    return call_registered<void *, t_object *, t_symbol *, long, t_atom *>(m->m_fun, x, s, ac, av);
  }
  case A_GIMMEBACK: {
    t_symbol *s = va_arg(ap, t_symbol *);
    long ac = va_arg(ap, long);
    t_atom *av = va_arg(ap, t_atom *);
    t_atom *rv = va_arg(ap, t_atom *);
    // The error code travels back inside the pointer result, since object_method has only one
    // return type.
    return reinterpret_cast<void *>(
        (t_ptr_int)call_registered<t_max_err, t_object *, t_symbol *, long, t_atom *, t_atom *>(
            m->m_fun, x, s, ac, av, rv));
  }
  case A_CANT: {
    void *p[MSG_MAXARG] = {};
    // At most 4, from the table or from unknown_form_args. A larger count in the table would need
    // its own case below, because the default case passes exactly four.
    int n = cant_arity(m->m_sym);
    for (int k = 0; k < n; ++k)
      p[k] = va_arg(ap, void *);
    switch (n) {
    case 0:
      return call_cant(m->m_fun, x, p, std::make_index_sequence<0>{});
    case 1:
      return call_cant(m->m_fun, x, p, std::make_index_sequence<1>{});
    case 2:
      return call_cant(m->m_fun, x, p, std::make_index_sequence<2>{});
    case 3:
      return call_cant(m->m_fun, x, p, std::make_index_sequence<3>{});
    default:
      return call_cant(m->m_fun, x, p, std::make_index_sequence<4>{});
    }
  }
  default: {
    char kinds[MSG_MAXARG + 1];
    int n = 0;
    if (!signature_kinds(m->m_type, kinds, &n))
      return nullptr;
    // One slot per argument. A float passed through "..." arrives as a double, so 'f' is read as
    // one; the other kinds are read at pointer width, which a caller passing an integer has to
    // match.
    Value v[MSG_MAXARG] = {};
    for (int k = 0; k < n; ++k) {
      if (kinds[k] == 'f')
        v[k].f = va_arg(ap, double);
      else
        v[k].i = va_arg(ap, t_ptr_int);
    }
    return Typed_call<void *, t_object *>::call(m->m_fun, x, kinds, n, v);
  }
  }
}

bool is_number(const t_atom &a)
{
  return a.a_type == A_LONG || a.a_type == A_FLOAT;
}

// Interned at the first call and kept, so later calls cost no lookup by name.
t_symbol *sym_anything()
{
  static t_symbol *s = gensym("anything");
  return s;
}

} // namespace

namespace {

// Interned as the library loads: a free or a message needs them and
// allocates nothing.
t_symbol *const sym_free = gensym("free");
t_symbol *const sym_notify = gensym("notify");
t_symbol *const sym_int = gensym("int");
t_symbol *const sym_float = gensym("float");
t_symbol *const sym_list = gensym("list");
t_symbol *const sym_bang = gensym("bang");

// Calls the "notify" method of each of clients still an object, as x's
// notice s.
void tell_clients(t_object *x, const Object_data *d, const std::vector<t_object *> &clients,
                  t_symbol *s, void *data)
{
  // Read once before the loop, so each client gets the same sender name even if a handler
  // unregisters x. It is null for an object that was never registered.
  t_symbol *sender_name = d->reg_name;
  for (t_object *client : clients) {
    // Checked anew for each client, just before its call: the handler of an earlier client may
    // have freed this one.
    if (!data_of(client))
      continue;
    if (t_messlist *m = find_message(class_of(client), sym_notify))
      call_registered<void *, t_object *, t_symbol *, t_symbol *, void *, void *>(
          m->m_fun, client, sender_name, s, x, data);
  }
}

} // namespace

// Recursive because find_or_load holds it while an external's ext_main runs, and that calls
// class_register and class_addmethod, which lock it again on the same thread. A plain mutex would
// deadlock there.
std::recursive_mutex &registry_mutex()
{
  static std::recursive_mutex *m = new std::recursive_mutex;
  return *m;
}

namespace {

// Half open: begin belongs to the range, end does not. Left at 0 and 0 it contains no address, and
// then call_registered treats each function as an external's.
struct Code_range {
  uintptr_t begin = 0, end = 0;
};

// The executable segment of the layer's own library: the one holding in_layer.
Code_range layer_code()
{
  Code_range range;
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *data) {
        // The address of in_layer is the probe: whichever loaded library has an executable segment
        // around it is the layer's own.
        uintptr_t self = reinterpret_cast<uintptr_t>(&in_layer);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr) &h = info->dlpi_phdr[i];
          // Segment addresses in a program header are relative to where the library was loaded, so
          // the load address is added before comparing.
          uintptr_t b = info->dlpi_addr + h.p_vaddr;
          if (h.p_type == PT_LOAD && (h.p_flags & PF_X) && b <= self && self < b + h.p_memsz) {
            *static_cast<Code_range *>(data) = {b, b + h.p_memsz};
            // A result other than zero ends dl_iterate_phdr, and zero goes on to the next library.
            return 1;
          }
        }
        return 0;
      },
      &range);
  return range;
}

} // namespace

bool in_layer(const void *fn)
{
  // The segments are walked only at the first call. A library does not move once loaded, so the
  // range stays valid and later calls are two comparisons.
  static const Code_range code = layer_code();
  uintptr_t p = reinterpret_cast<uintptr_t>(fn);
  return p >= code.begin && p < code.end;
}

// Turns a zero-terminated type list into kinds. A_LONG, A_DEFFLOAT, A_SYM gives "lfs" and n = 3;
// an empty list gives n = 0 and succeeds. The buffer needs MSG_MAXARG + 1 characters. On false,
// kinds is not terminated and n is not written, so neither may be used.
bool signature_kinds(const char *types, char *kinds, int *n)
{
  int k = 0;
  for (const char *t = types; *t && k < MSG_MAXARG; ++t) {
    switch (*t) {
    case A_LONG:
    // The A_DEF types travel like their plain forms. What differs is only whether an atom may be
    // left out, and call_typed fills in missing atoms for both alike.
    case A_DEFLONG:
      kinds[k++] = 'l';
      break;
    case A_FLOAT:
    case A_DEFFLOAT:
      kinds[k++] = 'f';
      break;
    case A_SYM:
    case A_DEFSYM:
      kinds[k++] = 's';
      break;
    case A_OBJ:
      kinds[k++] = 'o';
      break;
    default:
      return false;
    }
  }
  kinds[k] = 0;
  *n = k;
  return true;
}

// The gate for most functions that take an object from outside. The live set is asked before
// o_magic is read, because the memory of a freed object may no longer be readable. Null, freed and
// foreign pointers all give null.
Object_data *data_of(void *x)
{
  t_object *o = static_cast<t_object *>(x);
  if (!o || !live_contains(o) || o->o_magic != MAGIC)
    return nullptr;
  return static_cast<Object_data *>(o->o_obex);
}

Class_data *class_data(t_class *c)
{
  return c ? static_cast<Class_data *>(c->c_impl) : nullptr;
}

// Builds a class that no name space knows yet; class_register makes it findable. The parentheses
// in the new expression zero the struct, so c_newtype starts as an empty signature.
static t_class *make_class(const char *name, method mnew, method mfree, long size, method mmenu)
{
  t_class *c = new t_class();
  c->c_sym = gensym(name);
  c->c_new = mnew;
  c->c_freefun = mfree;
  c->c_menufun = mmenu;
  // A size smaller than the header is raised to it, since init_header writes a whole t_object into
  // the allocation.
  c->c_size = std::max<long>(size, (long)sizeof(t_object));
  c->c_impl = new Class_data;
  // Entry 0 is a placeholder holding the class name; it is never looked up.
  c->c_messlist = static_cast<t_messlist *>(std::calloc(1, sizeof(t_messlist)));
  c->c_messlist[0].m_sym = c->c_sym;
  // The placeholder is counted, so the first message added gets index 1.
  c->c_messcount = 1;
  return c;
}

// The class has no new method, so instantiate refuses it and its objects are made by the layer
// itself. With a dealloc, object_free hands the memory to that function instead of std::free.
t_class *internal_class(const char *name, long size, method free_fn, void (*dealloc)(t_object *))
{
  t_class *c = make_class(name, nullptr, free_fn, size, nullptr);
  class_data(c)->dealloc = dealloc;
  return c;
}

// Object_data is stored before live_add, the last step, so data_of cannot find the object until
// its header is complete. Both steps may throw; object_alloc cleans up after them.
void init_header(t_object *x, t_class *c)
{
  x->o_messlist = reinterpret_cast<t_messlist *>(c);
  x->o_magic = MAGIC;
  x->o_inlet = nullptr;
  x->o_outlet = nullptr;
  x->o_obex = new Object_data;
  live_add(x);
}

// The result points into c_messlist, which class_addmethod may move when it grows the list, so it
// must not be kept across a call that adds a method.
t_messlist *find_message(t_class *c, t_symbol *s)
{
  Class_data *d = class_data(c);
  if (!d || !s)
    return nullptr;
  const long i = d->messages.find(s);
  return i < 0 ? nullptr : &c->c_messlist[i];
}

// Missing atoms become 0, 0.0, the empty symbol or null, and surplus atoms are ignored: with types
// A_LONG, A_FLOAT and the single atom 3, fn gets 3 and 0.0. Integers and floats stand in for each
// other; any other mismatch posts an error and returns false. A null x means a new method, called
// without a leading object.
bool call_typed(method fn, const char *types, t_object *x, t_symbol *s, long ac, const t_atom *av,
                void **result, t_object *errsource)
{
  char kinds[MSG_MAXARG + 1];
  int n = 0;
  Value v[MSG_MAXARG] = {};
  if (!signature_kinds(types, kinds, &n))
    goto bad;
  for (int k = 0; k < n; ++k) {
    // Null marks an argument for which no atom was given; the cases below then use the default of
    // their kind.
    const t_atom *a = k < ac ? av + k : nullptr;
    switch (kinds[k]) {
    case 'l':
      if (a && !is_number(*a))
        goto bad;
      v[k].i = (t_ptr_int)(a ? atom_getlong(a) : 0);
      break;
    case 'f':
      if (a && !is_number(*a))
        goto bad;
      v[k].f = a ? atom_getfloat(a) : 0.0;
      break;
    case 's':
      if (a && a->a_type != A_SYM)
        goto bad;
      v[k].i = reinterpret_cast<t_ptr_int>(a ? atom_getsym(a) : empty_symbol());
      break;
    default:
      if (a && a->a_type != A_OBJ)
        goto bad;
      v[k].i = reinterpret_cast<t_ptr_int>(a ? a->a_w.w_obj : nullptr);
      break;
    }
  }
  {
    // The block around r is needed: C++ does not let the jumps to bad pass over an initialised
    // variable in the same scope.
    void *r = x ? Typed_call<void *, t_object *>::call(fn, x, kinds, n, v)
                : Typed_call<void *>::call(fn, kinds, n, v);
    if (result)
      *result = r;
  }
  return true;
bad:
  object_error(errsource, "bad arguments for message \"%s\"", s ? s->s_name : "");
  return false;
}

// Calls a message entry with atoms. Returns false when its kind cannot take atoms.
static bool call_entry(t_object *x, t_messlist *m, t_symbol *s, long ac, const t_atom *av,
                       void **result, t_atom *rv)
{
  t_atom *args = const_cast<t_atom *>(av);
  void *r = nullptr;
  switch (m->m_type[0]) {
  case A_GIMME:
    r = call_registered<void *, t_object *, t_symbol *, long, t_atom *>(m->m_fun, x, s, ac, args);
    break;
  case A_GIMMEBACK: {
    t_atom dummy;
    // A caller that wants no result passes a null rv; the method still gets an atom it can write
    // to.
    r = reinterpret_cast<void *>(
        (t_ptr_int)call_registered<t_max_err, t_object *, t_symbol *, long, t_atom *, t_atom *>(
            m->m_fun, x, s, ac, args, rv ? rv : &dummy));
    break;
  }
  // Arguments of such a method have a form that atoms do not describe, so it is refused here and
  // can be reached only through object_method.
  case A_CANT:
    object_error(x, "doesn't understand \"%s\"", s->s_name);
    return false;
  default:
    // Wrong arguments still count as a message understood: call_typed has posted its error, and
    // result keeps the value the caller gave it.
    if (!call_typed(m->m_fun, m->m_type, x, s, ac, av, &r, x))
      return true;
  }
  if (result)
    *result = r;
  return true;
}

// The search goes from exact to general: the message itself, the coercions between numbers, lists
// and bang, an attribute of that name, "anything", and last an error. Reordering it changes which
// method answers. understood may be null.
void *dispatch(t_object *x, t_symbol *s, long ac, const t_atom *av, bool *understood)
{
  if (understood)
    *understood = false;
  // Only the magic number is checked, not the live set as in data_of, so x has to point at
  // readable memory.
  if (!x || x->o_magic != MAGIC || !s)
    return nullptr;
  t_class *c = class_of(x);
  t_symbol *const s_int = sym_int, *const s_float = sym_float, *const s_list = sym_list,
                  *const s_bang = sym_bang;
  void *result = nullptr;
  t_messlist *m = find_message(c, s);
  if (m) {
    // An exact entry ends the search even when it cannot take atoms: call_entry posts the error,
    // understood becomes false, and no later step is tried.
    bool ok = call_entry(x, m, s, ac, av, &result, nullptr);
    if (understood)
      *understood = ok;
    return result;
  }
  // Max's coercions between numbers and lists.
  if (s == s_int || s == s_float) {
    t_atom a;
    // An int or float message without a number as its first atom is sent on as 0.
    if (ac >= 1 && is_number(av[0]))
      a = av[0];
    else
      atom_setlong(&a, 0);
    t_symbol *other = s == s_int ? s_float : s_int;
    // The other number type is preferred to "list". A float 2.5 sent to an object with only an int
    // method arrives there as 2, because call_typed converts the atom. The entry's own name is
    // passed, so a list method sees "list" with one atom.
    if ((m = find_message(c, other)) || (m = find_message(c, s_list))) {
      bool ok = call_entry(x, m, m->m_sym, 1, &a, &result, nullptr);
      if (understood)
        *understood = ok;
      return result;
    }
  } else if (s == s_list) {
    // A list of one number is sent as that number: the list 5 goes to "int" if there is one, else
    // to "float". Longer lists, and a single symbol, skip this and go on to the attribute step.
    if (ac == 1 && is_number(av[0])) {
      t_symbol *one = av[0].a_type == A_LONG ? s_int : s_float;
      t_symbol *other = one == s_int ? s_float : s_int;
      if ((m = find_message(c, one)) || (m = find_message(c, other))) {
        bool ok = call_entry(x, m, m->m_sym, ac, av, &result, nullptr);
        if (understood)
          *understood = ok;
        return result;
      }
    } else if (ac == 0 && (m = find_message(c, s_bang))) {
      // An empty list acts as a bang.
      bool ok = call_entry(x, m, s_bang, 0, nullptr, &result, nullptr);
      if (understood)
        *understood = ok;
      return result;
    }
  }
  // Attributes come before "anything", so a class with a catch-all method still has its attributes
  // set by name.
  if (message_as_attribute(x, s, ac, av)) {
    if (understood)
      *understood = true;
    return nullptr;
  }
  if ((m = find_message(c, sym_anything()))) {
    // The original name is passed rather than "anything", so the method can tell which message it
    // received.
    bool ok = call_entry(x, m, s, ac, av, &result, nullptr);
    if (understood)
      *understood = ok;
    return result;
  }
  object_error(x, "doesn't understand \"%s\"", s->s_name);
  return nullptr;
}

// Only notes the function. The class itself is made when lookup_or_builtin is first asked for this
// name.
Builtin_class::Builtin_class(const char *name_space, const char *classname, void (*init)())
{
  std::lock_guard<std::recursive_mutex> lock(registry_mutex());
  registry().builtins[{name_space, classname}] = init;
}

// The caller holds registry_mutex. It uses find and not the index operator, so asking for an
// unknown name space does not create an empty one.
static t_class *lookup(t_symbol *ns, const t_symbol *name)
{
  Registry &r = registry();
  auto sp = r.spaces.find(ns);
  if (sp == r.spaces.end())
    return nullptr;
  auto it = sp->second.find(const_cast<t_symbol *>(name));
  return it == sp->second.end() ? nullptr : it->second;
}

// A registered class, or a built-in one registered now.
static t_class *lookup_or_builtin(t_symbol *ns, const t_symbol *name)
{
  if (t_class *c = lookup(ns, name))
    return c;
  Registry &r = registry();
  auto key = std::make_pair(std::string(ns->s_name), std::string(name->s_name));
  auto b = r.builtins.find(key);
  if (b == r.builtins.end() || r.builtins_done.count(key))
    return nullptr;
  // Marked before the call, so a function that looks up its own class while registering it does
  // not start itself again.
  r.builtins_done.insert(key);
  b->second();
  // Asked again because the function returns nothing: only what it registered under this very name
  // counts.
  return lookup(ns, name);
}

// Registered classes come first, then built-in ones, then files. The lock is held throughout, also
// while ext_main runs, so another thread waits and does not load the same file a second time.
t_class *find_or_load(t_symbol *ns, t_symbol *name)
{
  if (!ns || !name || !*name->s_name)
    return nullptr;
  std::lock_guard<std::recursive_mutex> lock(registry_mutex());
  Registry &r = registry();
  if (t_class *c = lookup_or_builtin(ns, name))
    return c;
  // The name becomes a file name inside a search folder, and a slash would lead out of that
  // folder.
  if (std::strchr(name->s_name, '/'))
    return nullptr;
  for (const std::string &dir : search_folders()) {
    // The class "foo" is looked for as foo.so in each folder in turn.
    std::string path = dir + "/" + name->s_name + ".so";
    if (access(path.c_str(), R_OK) != 0)
      continue;
    char real[PATH_MAX];
    // The real path is the key, so one file reached through two folders or a symbolic link is
    // loaded once.
    if (!realpath(path.c_str(), real))
      continue;
    if (r.loaded_files.count(real))
      continue;
    // Recorded before loading: a file that fails is not tried again, and an ext_main that asks for
    // its own class does not load the file anew.
    r.loaded_files.insert(real);
    // RTLD_NOW makes a missing symbol fail here, where it can be reported, and not at some later
    // call. RTLD_LOCAL keeps the symbols of one external, ext_main above all, apart from those of
    // the next.
    void *h = dlopen(real, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char *why = dlerror();
      error("cannot load %s: %s", real, why ? why : "unknown error");
      continue;
    }
    r.handles.push_back(h);
    r.loaded_order.push_back(real);
    void *entry = dlsym(h, "ext_main");
    if (!entry) {
      error("%s has no ext_main", real);
      continue;
    }
    // ext_main is expected to call class_register. Its result is not used: the lookup after it
    // decides, and if the name is still unknown the next folder is tried.
    reinterpret_cast<void (*)(void *)>(entry)(nullptr);
    if (t_class *c = lookup(ns, name))
      return c;
  }
  return nullptr;
}

} // namespace maxapi

using namespace maxapi;

extern "C" {

t_class *class_new(const char *name, const method mnew, const method mfree, long size,
                   const method mmenu, long type, ...)
{
  if (!name)
    return nullptr;
  t_class *c = make_class(name, mnew, mfree, size, mmenu);
  int n = 0;
  int t = static_cast<int>(type);
  va_list ap;
  va_start(ap, type);
  // The types after the first are read as int and end with A_NOTHING. A_GIMME and A_CANT describe
  // the whole argument list, so nothing is read after them. At most MSG_MAXARG types are kept.
  while (t != A_NOTHING && n < MSG_MAXARG) {
    c->c_newtype[n++] = (char)t;
    if (t == A_GIMME || t == A_CANT)
      break;
    t = va_arg(ap, int);
  }
  va_end(ap);
  return c;
}

// The objects of the class must be gone before this: each one holds a pointer to c in its header,
// and object_free reads the class through it.
t_max_err class_free(t_class *c)
{
  if (!c)
    return MAX_ERR_INVALID_PTR;
  std::lock_guard<std::recursive_mutex> lock(registry_mutex());
  if (c->c_namespace) {
    auto &space = registry().spaces[c->c_namespace];
    // Erased by class and not by name, so that aliases go too.
    for (auto it = space.begin(); it != space.end();)
      it = it->second == c ? space.erase(it) : std::next(it);
  }
  Class_data *d = class_data(c);
  // The class owns its attribute objects and the table of method objects, so they are freed before
  // the Class_data that points to them.
  for (t_object *a : d->attrs)
    object_free(a);
  if (d->methods)
    object_free(d->methods);
  delete d;
  std::free(c->c_messlist);
  delete c;
  return MAX_ERR_NONE;
}

t_max_err class_register(t_symbol *name_space, t_class *c)
{
  if (!name_space || !c)
    return MAX_ERR_INVALID_PTR;
  std::lock_guard<std::recursive_mutex> lock(registry_mutex());
  auto &space = registry().spaces[name_space];
  auto it = space.find(c->c_sym);
  // Registering the same class again is accepted; a different class under a taken name is refused
  // and the first one stays.
  if (it != space.end() && it->second != c)
    return MAX_ERR_DUPLICATE;
  space[c->c_sym] = c;
  // class_alias and class_free find the name space of the class through this field.
  c->c_namespace = name_space;
  c->c_flags |= CLASS_FLAG_REGISTERED;
  if (name_space == gensym("box"))
    c->c_flags |= CLASS_FLAG_BOX;
  return MAX_ERR_NONE;
}

// The class must be registered first, since the alias goes into its c_namespace. A taken name is
// refused, even if it already leads to this class.
t_max_err class_alias(t_class *c, t_symbol *aliasname)
{
  if (!c || !aliasname || !c->c_namespace)
    return MAX_ERR_INVALID_PTR;
  std::lock_guard<std::recursive_mutex> lock(registry_mutex());
  auto &space = registry().spaces[c->c_namespace];
  if (space.count(aliasname))
    return MAX_ERR_DUPLICATE;
  space[aliasname] = c;
  return MAX_ERR_NONE;
}

namespace {

// The object standing for one message of a class; its attributes describe it.
void add_method_object(t_hashtab *methods, t_symbol *name)
{
  // One class serves all method objects and is made at the first need.
  static t_class *method_class = internal_class("method", (long)sizeof(t_object), nullptr);
  t_object *existing = nullptr;
  if (hashtab_lookup(methods, name, &existing) == MAX_ERR_NONE && existing)
    return;
  if (t_object *o = static_cast<t_object *>(object_alloc(method_class)))
    hashtab_store(methods, name, o);
}

} // namespace

t_max_err class_addmethod(t_class *c, const method m, const char *name, ...)
{
  if (!c || !name || !*name)
    return MAX_ERR_INVALID_PTR;
  // The entry is completed before the class is touched, so a bad type list returns an error and
  // leaves the messages as they were.
  t_messlist entry;
  std::memset(&entry, 0, sizeof entry);
  entry.m_sym = gensym(name);
  entry.m_fun = m;
  va_list ap;
  va_start(ap, name);
  int n = 0;
  t_max_err err = MAX_ERR_NONE;
  for (int t = va_arg(ap, int); t != A_NOTHING; t = va_arg(ap, int)) {
    bool known = (t >= A_LONG && t <= A_CANT) || t == A_GIMMEBACK || t == A_OBJ;
    if (!known || n >= MSG_MAXARG) {
      err = MAX_ERR_GENERIC;
      break;
    }
    entry.m_type[n++] = (char)t;
    // These three stand for the whole argument list, and no terminator is read after them.
    if (t == A_GIMME || t == A_CANT || t == A_GIMMEBACK)
      break;
  }
  va_end(ap);
  if (err)
    return err;
  // The layer's own function that classes register as their "inletinfo": an
  // exactly typed entry of the form A_CANT methods are called with.
  if (m == reinterpret_cast<method>(stdinletinfo))
    entry.m_fun = as_method(&Cant<stdinletinfo>::entry);
  std::lock_guard<std::recursive_mutex> lock(registry_mutex());
  Class_data *d = class_data(c);
  // Adding a name again replaces its entry in place. The index stays the same, so the messages
  // table needs no change.
  const long existing = d->messages.find(entry.m_sym);
  if (existing >= 0) {
    c->c_messlist[existing] = entry;
    return MAX_ERR_NONE;
  }
  // The result goes to a separate pointer: if realloc fails, the old list is still valid and still
  // belongs to the class.
  t_messlist *grown = static_cast<t_messlist *>(
      std::realloc(c->c_messlist, sizeof(t_messlist) * (size_t)(c->c_messcount + 1)));
  if (!grown)
    return MAX_ERR_OUT_OF_MEM;
  c->c_messlist = grown;
  c->c_messlist[c->c_messcount] = entry;
  // The table maps a name to an index and not to a pointer, so it stays right when realloc moves
  // the list. The index is the count before it is raised.
  d->messages.set(entry.m_sym, c->c_messcount);
  ++c->c_messcount;

  // Only a table that exists is extended. Otherwise class_extra_lookup builds it later from the
  // full list, this message included.
  if (d->methods)
    add_method_object(d->methods, entry.m_sym);
  return MAX_ERR_NONE;
}

void *class_extra_lookup(t_class *c, t_symbol *s)
{
  static t_symbol *s_methods = gensym("methods");
  if (!c || s != s_methods)
    return nullptr;
  std::lock_guard<std::recursive_mutex> lock(registry_mutex());
  Class_data *d = class_data(c);
  if (!d)
    return nullptr;
  // Built at the first request and then owned by the class, which frees it in class_free. The
  // caller must not free it.
  if (!d->methods) {
    d->methods = hashtab_new(0);
    // Starts at 1 to leave out the placeholder that holds the class name.
    for (long i = 1; i < c->c_messcount; ++i)
      if (c->c_messlist[i].m_sym)
        add_method_object(d->methods, c->c_messlist[i].m_sym);
  }
  return d->methods;
}

// May register a built-in class, but unlike find_or_load it never loads a file.
t_class *class_findbyname(t_symbol *name_space, const t_symbol *classname)
{
  if (!name_space || !classname)
    return nullptr;
  std::lock_guard<std::recursive_mutex> lock(registry_mutex());
  return lookup_or_builtin(name_space, classname);
}

// The exact name is tried first. The scan after it sees only what is already registered in the
// space, so a built-in class not yet asked for by its exact name is not found. If several names
// differ only in case, which one is returned is not fixed.
t_class *class_findbyname_casefree(t_symbol *name_space, t_symbol *classname)
{
  if (t_class *c = class_findbyname(name_space, classname))
    return c;
  if (!name_space || !classname)
    return nullptr;
  std::lock_guard<std::recursive_mutex> lock(registry_mutex());
  auto sp = registry().spaces.find(name_space);
  if (sp == registry().spaces.end())
    return nullptr;
  for (auto &kv : sp->second)
    if (strcasecmp(kv.first->s_name, classname->s_name) == 0)
      return kv.second;
  return nullptr;
}

// Falls back to the "anything" method, which class_mess and object_getmethod do not do.
method class_method(t_class *c, const t_symbol *methodname)
{
  t_messlist *m = find_message(c, const_cast<t_symbol *>(methodname));
  if (!m)
    m = find_message(c, sym_anything());
  return m ? m->m_fun : nullptr;
}

t_messlist *class_mess(t_class *c, const t_symbol *methodname)
{
  return find_message(c, const_cast<t_symbol *>(methodname));
}

t_symbol *class_nameget(t_class *c)
{
  return c ? c->c_sym : nullptr;
}

// The offset is ignored: the extra data of an object is reached through o_obex in its header,
// whatever the layout of its class.
void class_obexoffset_set(t_class *, long) {}

long class_obexoffset_get(t_class *)
{
  return 0;
}

void class_setname(char *, char *) {}

void class_dspinit(t_class *c)
{
  if (Class_data *d = class_data(c))
    d->dsp = true;
}

void class_dspinitjbox(t_class *c)
{
  class_dspinit(c);
  if (c)
    c->c_flags |= CLASS_FLAG_UIOBJECT;
}

// Accepted without effect and reported as success, so an external that sets sticky attributes
// carries on.
t_max_err class_sticky(t_class *, t_symbol *, t_symbol *, t_object *)
{
  return MAX_ERR_NONE;
}

t_max_err class_sticky_clear(t_class *, t_symbol *, t_symbol *)
{
  return MAX_ERR_NONE;
}

void *object_alloc(t_class *c)
{
  if (!c)
    return nullptr;
  // Zeroed memory matters twice: the external's own fields start at zero, and o_obex is null if
  // init_header throws before setting it, so the delete below then does nothing.
  t_object *x = static_cast<t_object *>(std::calloc(1, (size_t)c->c_size));
  if (!x)
    return nullptr;
  // A header that memory does not suffice for frees the object.
  try {
    init_header(x, c);
  } catch (...) {
    delete static_cast<Object_data *>(x->o_obex);
    std::free(x);
    throw;
  }
  return x;
}

// Works only on a live object, so freeing null or freeing twice returns an error. The order
// counts: clients are told and the free method runs while the object is still whole, then its
// links are cut, and its memory goes last.
t_max_err object_free(void *x)
{
  t_object *o = static_cast<t_object *>(x);
  Object_data *d = data_of(o);
  if (!d)
    return MAX_ERR_INVALID_PTR;
  // First of all: no thread sends into it or through it from here on.
  release_connections(o);
  t_class *c = class_of(o);
  // Its clients are told from the list itself, taken whole: nothing to copy.
  std::vector<t_object *> clients;
  // The swap leaves attached empty, so a client that attaches while the others are told lands in a
  // list of its own, handled further down.
  clients.swap(d->attached);
  tell_clients(o, d, clients, sym_free, nullptr);
  if (c->c_freefun)
    call_registered<void, t_object *>(c->c_freefun, o);
  dsp_object_freed(o);
  globalsymbol_forget(o);
  // Has to come before d is deleted, since the name to erase is kept there.
  if (d->reg_name)
    object_unregister(o);
  // Takes this object out of the client lists of its targets, which would otherwise hold a
  // dangling pointer. A target already freed fails data_of and is skipped.
  for (t_object *target : d->attached_to)
    if (Object_data *td = data_of(target))
      td->attached.erase(std::remove(td->attached.begin(), td->attached.end(), o),
                         td->attached.end());
  // Those told and those that attached while being told.
  for (const std::vector<t_object *> *list : {&clients, &d->attached})
    for (t_object *client : *list)
      if (Object_data *cd = data_of(client))
        cd->attached_to.erase(std::remove(cd->attached_to.begin(), cd->attached_to.end(), o),
                              cd->attached_to.end());
  free_inlets_outlets(o);
  forget_deferred(o);
  for (t_object *a : d->attrs)
    object_free(a);
  // Copied out because d is deleted before the flag is used.
  const bool retain = d->retain_memory;
  delete d;
  o->o_obex = nullptr;
  // From here on data_of rejects the address, by its magic number and by the live set, before the
  // memory is given back.
  o->o_magic = 0;
  live_remove(o);
  // The memory of such an object is not released here; patcher_freed is told instead.
  if (retain) {
    patcher_freed(o);
    return MAX_ERR_NONE;
  }
  Class_data *cd = class_data(c);
  if (cd && cd->dealloc)
    cd->dealloc(o);
  else
    std::free(o);
  return MAX_ERR_NONE;
}

void freeobject(void *op)
{
  object_free(op);
}

static void *instantiate(t_class *c, long ac, const t_atom *av)
{
  if (!c || !c->c_new)
    return nullptr;
  // The new method receives the name of the class itself, so an object made through an alias sees
  // the original name.
  if (c->c_newtype[0] == A_GIMME)
    return call_registered<void *, t_symbol *, long, t_atom *>(c->c_new, c->c_sym, ac,
                                                               const_cast<t_atom *>(av));
  // A new method of this form cannot be called with atoms; object_new can call it.
  if (c->c_newtype[0] == A_CANT)
    return nullptr;
  void *r = nullptr;
  if (!call_typed(c->c_new, c->c_newtype, nullptr, c->c_sym, ac, av, &r, nullptr))
    return nullptr;
  return r;
}

void *object_new_typed(t_symbol *name_space, t_symbol *classname, long ac, t_atom *av)
{
  t_class *c = find_or_load(name_space, classname);
  return instantiate(c, ac, av);
}

void *object_new(t_symbol *name_space, t_symbol *classname, ...)
{
  t_class *c = find_or_load(name_space, classname);
  if (!c || !c->c_new)
    return nullptr;
  if (c->c_newtype[0] == A_GIMME)
    return instantiate(c, 0, nullptr);
  va_list ap;
  va_start(ap, classname);
  void *r = nullptr;
  if (c->c_newtype[0] == A_CANT) {
    // Pointers of a form only the class knows.
    void *p[unknown_form_args];
    for (int k = 0; k < unknown_form_args; ++k)
      p[k] = va_arg(ap, void *);
    r = call_registered<void *, void *, void *, void *, void *>(c->c_new, p[0], p[1], p[2], p[3]);
  } else {
    char kinds[MSG_MAXARG + 1];
    int n = 0;
    Value v[MSG_MAXARG] = {};
    // The arguments are read in the same way as in call_with_va. A type that is no single argument
    // leaves r null.
    if (signature_kinds(c->c_newtype, kinds, &n)) {
      for (int k = 0; k < n; ++k) {
        if (kinds[k] == 'f')
          v[k].f = va_arg(ap, double);
        else
          v[k].i = va_arg(ap, t_ptr_int);
      }
      r = Typed_call<void *>::call(c->c_new, kinds, n, v);
    }
  }
  va_end(ap);
  return r;
}

// Looks only in the "box" name space, and loads the external if needed.
void *newinstance(const t_symbol *s, short argc, const t_atom *argv)
{
  return object_new_typed(gensym("box"), const_cast<t_symbol *>(s), argc,
                          const_cast<t_atom *>(argv));
}

t_symbol *object_classname(void *x)
{
  if (!data_of(x))
    return nullptr;
  return class_of(static_cast<t_object *>(x))->c_sym;
}

t_class *object_class(void *x)
{
  if (!data_of(x))
    return nullptr;
  return class_of(static_cast<t_object *>(x));
}

t_symbol *object_namespace(t_object *x)
{
  t_class *c = object_class(x);
  return c ? c->c_namespace : nullptr;
}

long object_classname_compare(void *x, t_symbol *name)
{
  return object_classname(x) == name ? 1 : 0;
}

long object_isvalid(void *x)
{
  return data_of(x) ? 1 : 0;
}

method object_getmethod(void *x, t_symbol *s)
{
  t_class *c = object_class(x);
  t_messlist *m = c ? find_message(c, s) : nullptr;
  return m ? m->m_fun : nullptr;
}

// The same lookup as object_getmethod, but a live object without the method posts an error. egetfn
// and zgetfn return null silently.
method getfn(t_object *op, t_symbol *msg)
{
  method m = object_getmethod(op, msg);
  if (!m && data_of(op))
    object_error(op, "doesn't understand \"%s\"", msg ? msg->s_name : "");
  return m;
}

method egetfn(t_object *op, t_symbol *msg)
{
  return object_getmethod(op, msg);
}

method zgetfn(t_object *op, t_symbol *msg)
{
  return object_getmethod(op, msg);
}

// Finds exact entries only: no coercion, no attribute and no "anything". A null result can mean
// that the method returned null or that there is none.
void *object_method(void *x, t_symbol *s, ...)
{
  t_class *c = object_class(x);
  t_messlist *m = c ? find_message(c, s) : nullptr;
  if (!m || !m->m_fun)
    return nullptr;
  va_list ap;
  va_start(ap, s);
  void *r = call_with_va(static_cast<t_object *>(x), m, ap);
  va_end(ap);
  return r;
}

t_max_err object_method_typed(void *x, t_symbol *s, long ac, t_atom *av, t_atom *rv)
{
  t_object *o = static_cast<t_object *>(x);
  if (!data_of(o) || !s)
    return MAX_ERR_INVALID_PTR;
  t_messlist *m = find_message(class_of(o), s);
  // Called directly because dispatch has no way to hand rv on. The method's own error code,
  // carried in the pointer, becomes the result.
  if (m && m->m_type[0] == A_GIMMEBACK) {
    void *r = nullptr;
    call_entry(o, m, s, ac, av, &r, rv);
    return (t_max_err)(t_ptr_int)r;
  }
  bool understood = false;
  void *r = dispatch(o, s, ac, av, &understood);
  // rv is written only if the class has an entry of exactly this name that is not A_GIMME. After a
  // coercion, an attribute or "anything" it keeps its old content.
  if (rv && understood && m && m->m_type[0] != A_GIMME) {
    atom_setobj(rv, r);
  }
  return understood ? MAX_ERR_NONE : MAX_ERR_GENERIC;
}

t_max_err object_method_parse(t_object *x, t_symbol *s, const char *parsestr, t_atom *rv)
{
  // The atoms live only until the return, so a method that wants to keep them has to copy them.
  std::vector<t_atom> atoms = parse_atoms(parsestr);
  return object_method_typed(x, s, (long)atoms.size(), atoms.data(), rv);
}

// This function and the next four wrap one value in a local atom and send it through
// object_method_typed, so the coercions apply: a long reaches a class that has only a float method
// for "int".
t_max_err object_method_long(t_object *x, t_symbol *s, long a, t_atom *rv)
{
  t_atom at;
  atom_setlong(&at, a);
  return object_method_typed(x, s, 1, &at, rv);
}

t_max_err object_method_float(t_object *x, t_symbol *s, float f, t_atom *rv)
{
  t_atom at;
  atom_setfloat(&at, f);
  return object_method_typed(x, s, 1, &at, rv);
}

t_max_err object_method_double(t_object *x, t_symbol *s, double f, t_atom *rv)
{
  t_atom at;
  atom_setfloat(&at, f);
  return object_method_typed(x, s, 1, &at, rv);
}

t_max_err object_method_sym(t_object *x, t_symbol *s, t_symbol *sym, t_atom *rv)
{
  t_atom at;
  atom_setsym(&at, sym);
  return object_method_typed(x, s, 1, &at, rv);
}

t_max_err object_method_obj(t_object *x, t_symbol *s, t_object *obj, t_atom *rv)
{
  t_atom at;
  atom_setobj(&at, obj);
  return object_method_typed(x, s, 1, &at, rv);
}

void *typedmess(t_object *op, t_symbol *msg, short argc, t_atom *argv)
{
  return dispatch(op, msg, argc, argv, nullptr);
}

t_max_err object_obex_store(void *x, t_symbol *key, t_object *val)
{
  Object_data *d = data_of(x);
  if (!d || !key)
    return MAX_ERR_INVALID_PTR;
  for (auto &kv : d->obex)
    if (kv.first == key) {
      // The value replaced is not freed here.
      kv.second = val;
      return MAX_ERR_NONE;
    }
  d->obex.emplace_back(key, val);
  return MAX_ERR_NONE;
}

t_max_err object_obex_lookup(void *x, t_symbol *key, t_object **val)
{
  if (val)
    *val = nullptr;
  Object_data *d = data_of(x);
  if (!d || !key || !val)
    return MAX_ERR_INVALID_PTR;
  for (auto &kv : d->obex)
    if (kv.first == key) {
      *val = kv.second;
      return MAX_ERR_NONE;
    }
  // A missing key gives MAX_ERR_GENERIC, while a bad argument gives MAX_ERR_INVALID_PTR; in both
  // cases val, if given, has been set to null.
  return MAX_ERR_GENERIC;
}

void object_obex_dumpout(void *x, const t_symbol *s, long argc, const t_atom *argv)
{
  t_object *out = nullptr;
  // The outlet must have been stored under "dumpout" with object_obex_store; without it nothing is
  // sent.
  if (object_obex_lookup(x, gensym("dumpout"), &out) == MAX_ERR_NONE && out)
    outlet_anything(out, s, (short)argc, argv);
}

void *object_register(t_symbol *name_space, t_symbol *s, void *x)
{
  Object_data *d = data_of(x);
  if (!d || !name_space || !s)
    return nullptr;
  std::lock_guard<std::recursive_mutex> lock(registry_mutex());
  auto &slot = registry().registered[{name_space, s}];
  // The name belongs to another object, and that one is returned instead. A caller has to compare
  // the result with x to know whether x was registered.
  if (slot && slot != x)
    return slot;
  slot = static_cast<t_object *>(x);
  d->reg_namespace = name_space;
  d->reg_name = s;
  return x;
}

t_max_err object_unregister(void *x)
{
  Object_data *d = data_of(x);
  if (!d || !d->reg_name)
    return MAX_ERR_GENERIC;
  std::lock_guard<std::recursive_mutex> lock(registry_mutex());
  // Erased before the two fields are cleared, because they are the key.
  registry().registered.erase({d->reg_namespace, d->reg_name});
  d->reg_namespace = d->reg_name = nullptr;
  return MAX_ERR_NONE;
}

void *object_findregistered(t_symbol *name_space, t_symbol *s)
{
  std::lock_guard<std::recursive_mutex> lock(registry_mutex());
  auto it = registry().registered.find({name_space, s});
  return it == registry().registered.end() ? nullptr : it->second;
}

t_max_err object_findregisteredbyptr(t_symbol **name_space, t_symbol **s, void *x)
{
  Object_data *d = data_of(x);
  if (!d || !d->reg_name)
    return MAX_ERR_GENERIC;
  if (name_space)
    *name_space = d->reg_namespace;
  if (s)
    *s = d->reg_name;
  return MAX_ERR_NONE;
}

// The link is kept on both sides, so that object_free can cut it whichever of the two goes first.
// Attaching twice succeeds but adds nothing, so a client is told once per notice.
t_max_err object_attach_byptr(void *x, void *registeredobject)
{
  Object_data *client = data_of(x);
  Object_data *target = data_of(registeredobject);
  if (!client || !target)
    return MAX_ERR_INVALID_PTR;
  t_object *c = static_cast<t_object *>(x), *t = static_cast<t_object *>(registeredobject);
  if (std::find(target->attached.begin(), target->attached.end(), c) == target->attached.end()) {
    target->attached.push_back(c);
    client->attached_to.push_back(t);
  }
  return MAX_ERR_NONE;
}

// Detaching something that was not attached changes nothing and still succeeds.
t_max_err object_detach_byptr(void *x, void *registeredobject)
{
  Object_data *client = data_of(x);
  Object_data *target = data_of(registeredobject);
  if (!client || !target)
    return MAX_ERR_INVALID_PTR;
  t_object *c = static_cast<t_object *>(x), *t = static_cast<t_object *>(registeredobject);
  target->attached.erase(std::remove(target->attached.begin(), target->attached.end(), c),
                         target->attached.end());
  client->attached_to.erase(std::remove(client->attached_to.begin(), client->attached_to.end(), t),
                            client->attached_to.end());
  return MAX_ERR_NONE;
}

t_max_err object_attach_byptr_register(void *x, void *object_to_attach, t_symbol *reg_name_space)
{
  Object_data *d = data_of(object_to_attach);
  if (!d)
    return MAX_ERR_INVALID_PTR;
  // An object without a name gets a unique one, so that its clients receive a sender name with
  // each notice.
  if (!d->reg_name)
    object_register(reg_name_space, symbol_unique(), object_to_attach);
  return object_attach_byptr(x, object_to_attach);
}

// Attaches only to an object registered by now. If there is none it returns null and remembers
// nothing for later.
void *object_attach(t_symbol *name_space, t_symbol *s, void *x)
{
  void *target = object_findregistered(name_space, s);
  if (target && object_attach_byptr(x, target) == MAX_ERR_NONE)
    return target;
  return nullptr;
}

t_max_err object_detach(t_symbol *name_space, t_symbol *s, void *x)
{
  void *target = object_findregistered(name_space, s);
  return target ? object_detach_byptr(x, target) : (t_max_err)MAX_ERR_GENERIC;
}

t_max_err object_notify(void *x, t_symbol *s, void *data)
{
  Object_data *d = data_of(x);
  if (!d)
    return MAX_ERR_INVALID_PTR;
  // Without clients there is nothing to copy, so the common case allocates nothing.
  if (d->attached.empty())
    return MAX_ERR_NONE;
  // The clients are called from a copy: one may detach itself or another.
  // Memory that does not suffice for it fails the call, as an error code
  // (its C callers catch nothing).
  std::vector<t_object *> clients;
  try {
    clients = d->attached;
  } catch (const std::bad_alloc &) {
    return MAX_ERR_OUT_OF_MEM;
  }
  tell_clients(static_cast<t_object *>(x), d, clients, s, data);
  return MAX_ERR_NONE;
}

} // extern "C"

namespace maxapi_host {

// A copy in load order, made under the lock. It includes a file that loaded but has no ext_main,
// and leaves out one that dlopen refused.
std::vector<std::string> loaded_externals()
{
  std::lock_guard<std::recursive_mutex> lock(registry_mutex());
  return registry().loaded_order;
}

} // namespace maxapi_host

// Writes 0 for inlet 0 and 1 for those to its right, so a = 2 gives 1. Through Cant the index
// arrives as a pointer and is converted back to a long before this runs.
void stdinletinfo(t_object *s, void *b, long a, char *t)
{
  (void)s;
  (void)b;
  if (t)
    *t = a > 0 ? 1 : 0;
}
