// Attributes: class and instance attributes, by offset, as arrays, holding
// their own value, with custom accessors; properties are the attributes of
// the attribute object.
#include "calls.h"
#include "core.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

namespace maxapi {

namespace {

// Gives classes and objects named attributes; an object's own attributes hide those of its class,
// and since an attribute is itself an object, it can carry attributes as properties. A value lies
// at an offset in the owner's record, in an array there, or in the attribute itself. Setting clips
// a copy, calls the custom setter or default_set, then notifies; getting calls the custom getter
// or default_get, then clips the result. The typed accessors, messages and @ arguments reach
// attributes through object_attr_setvalueof and object_attr_getvalueof, so clipping and notifying
// hold for them too.
t_symbol *sym(const char *s)
{
  return gensym(s);
}

void *attr_getname(t_object *a)
{
  return reinterpret_cast<Attr *>(a)->e.name;
}

void *attr_gettype(t_object *a)
{
  return reinterpret_cast<Attr *>(a)->e.type;
}

void *attr_getflags(t_object *a)
{
  // The flags travel as the pointer's value, not as an address to read.
  return reinterpret_cast<void *>((t_ptr_int) reinterpret_cast<Attr *>(a)->e.flags);
}

// make_attr allocates with new, so delete must end the record and destroy its vector of values.
void attr_dealloc(t_object *o)
{
  delete reinterpret_cast<Attr *>(o);
}

t_class *attr_class()
{
  static t_class *c = [] {
    t_class *k = internal_class("attr", sizeof(Attr), nullptr, attr_dealloc);
    class_addmethod(k, (method)attr_getname, "getname", A_CANT, 0);
    class_addmethod(k, (method)attr_gettype, "gettype", A_CANT, 0);
    class_addmethod(k, (method)attr_getflags, "getflags", A_CANT, 0);
    return k;
  }();
  return c;
}

// Gives null for a missing or empty name. A null type becomes atom, and storage stays value unless
// an offset constructor changes it.
Attr *make_attr(const char *name, const t_symbol *type, long flags, method get, method set)
{
  if (!name || !*name)
    return nullptr;
  Attr *a = new Attr();
  init_header(&a->e.ob, attr_class());
  a->e.name = gensym(name);
  a->e.type = type ? const_cast<t_symbol *>(type) : gensym("atom");
  a->e.flags = flags;
  a->e.get = get;
  a->e.set = set;
  a->storage = Attr_storage::value;
  return a;
}

enum class Kind { ch, lng, f32, f64, symb, atom, obj, unknown };

// gensym gives one symbol per name, so comparing pointers is enough. int32 shares Kind::lng with
// the wider types, and the element functions look at type again to pick 4 bytes.
Kind kind_of(t_symbol *type)
{
  static t_symbol *s_char = sym("char"), *s_long = sym("long"), *s_atom_long = sym("atom_long"),
                  *s_f32 = sym("float32"), *s_f64 = sym("float64"), *s_sym = sym("symbol"),
                  *s_atom = sym("atom"), *s_obj = sym("object"), *s_int32 = sym("int32");
  if (type == s_char)
    return Kind::ch;
  if (type == s_long || type == s_atom_long || type == s_int32)
    return Kind::lng;
  if (type == s_f32)
    return Kind::f32;
  if (type == s_f64)
    return Kind::f64;
  if (type == s_sym)
    return Kind::symb;
  if (type == s_atom)
    return Kind::atom;
  if (type == s_obj)
    return Kind::obj;
  return Kind::unknown;
}

size_t element_size(Kind k, t_symbol *type)
{
  switch (k) {
  case Kind::ch:
    return 1;
  case Kind::lng:
    return type == sym("int32") ? 4 : sizeof(t_atom_long);
  case Kind::f32:
    return sizeof(float);
  case Kind::f64:
    return sizeof(double);
  case Kind::symb:
    return sizeof(t_symbol *);
  case Kind::atom:
    return sizeof(t_atom);
  case Kind::obj:
    return sizeof(t_object *);
  // default_get and default_set turn the 0 of an unknown type into an error instead of touching
  // the record.
  default:
    return 0;
  }
}

void read_element(Kind k, t_symbol *type, const char *p, t_atom *out)
{
  switch (k) {
  case Kind::ch:
    // Read as unsigned: the byte 200 gives 200, not -56.
    atom_setlong(out, *reinterpret_cast<const unsigned char *>(p));
    break;
  case Kind::lng:
    if (type == sym("int32"))
      atom_setlong(out, *reinterpret_cast<const t_int32 *>(p));
    else
      atom_setlong(out, *reinterpret_cast<const t_atom_long *>(p));
    break;
  case Kind::f32:
    atom_setfloat(out, *reinterpret_cast<const float *>(p));
    break;
  case Kind::f64:
    atom_setfloat(out, *reinterpret_cast<const double *>(p));
    break;
  case Kind::symb:
    atom_setsym(out, *reinterpret_cast<t_symbol *const *>(p));
    break;
  case Kind::atom:
    *out = *reinterpret_cast<const t_atom *>(p);
    break;
  case Kind::obj:
    atom_setobj(out, *reinterpret_cast<t_object *const *>(p));
    break;
  default:
    atom_setlong(out, 0);
  }
}

// Converts as the atom readers do: a char is clamped to 0 to 255, and a symbol field given a
// number gets the empty symbol.
void write_element(Kind k, t_symbol *type, char *p, const t_atom *in)
{
  switch (k) {
  case Kind::ch:
    *reinterpret_cast<unsigned char *>(p) = (unsigned char)atom_getcharfix(in);
    break;
  case Kind::lng:
    if (type == sym("int32"))
      *reinterpret_cast<t_int32 *>(p) = (t_int32)atom_getlong(in);
    else
      *reinterpret_cast<t_atom_long *>(p) = atom_getlong(in);
    break;
  case Kind::f32:
    *reinterpret_cast<float *>(p) = (float)atom_getfloat(in);
    break;
  case Kind::f64:
    *reinterpret_cast<double *>(p) = atom_getfloat(in);
    break;
  case Kind::symb:
    *reinterpret_cast<t_symbol **>(p) = atom_getsym(in);
    break;
  case Kind::atom:
    *reinterpret_cast<t_atom *>(p) = *in;
    break;
  case Kind::obj:
    *reinterpret_cast<t_object **>(p) = static_cast<t_object *>(atom_getobj(in));
    break;
  default:
    break;
  }
}

// A value as the attribute's type holds it.
t_atom coerce(Kind k, const t_atom &a)
{
  // For a long attribute the float 2.7 becomes 2, and for a float attribute the long 2 becomes
  // 2.0. Other mismatches are kept: a symbol stays a symbol.
  t_atom out = a;
  if ((k == Kind::lng || k == Kind::ch) && a.a_type == A_FLOAT)
    atom_setlong(&out, atom_getlong(&a));
  if ((k == Kind::f32 || k == Kind::f64) && a.a_type == A_LONG)
    atom_setfloat(&out, atom_getfloat(&a));
  return out;
}

long current_count(Attr *a, t_object *x)
{
  switch (a->storage) {
  case Attr_storage::offset:
    return 1;
  case Attr_storage::offset_array:
    // Without a count field the length is fixed. 0 can mark this, since the object header occupies
    // the start of the record.
    if (!a->offsetcount)
      return a->size;
    {
      // The count lies in the object's record, where its own code can write it, so it is clamped
      // to keep reads inside the array: with size 8, 12 gives 8 and -1 gives 0.
      t_atom_long n =
          *reinterpret_cast<t_atom_long *>(reinterpret_cast<char *>(x) + a->offsetcount);
      return (long)std::max<t_atom_long>(0, std::min<t_atom_long>(n, a->size));
    }
  case Attr_storage::value:
    return (long)a->value.size();
  }
  return 0;
}

// *av may be the caller's own array, reused when it is large enough. An attribute without values
// sets the count to 0 and leaves *av alone.
t_max_err default_get(t_object *x, Attr *a, long *ac, t_atom **av)
{
  Kind k = kind_of(a->e.type);
  long n = current_count(a, x);
  if (n == 0) {
    *ac = 0;
    return MAX_ERR_NONE;
  }
  char alloc;
  if (atom_alloc_array(n, ac, av, &alloc))
    return MAX_ERR_OUT_OF_MEM;
  if (a->storage == Attr_storage::value) {
    std::copy(a->value.begin(), a->value.end(), *av);
  } else {
    size_t es = element_size(k, a->e.type);
    // The array is allocated by now, so a caller that passed null must free it after an error as
    // well.
    if (!es)
      return MAX_ERR_GENERIC;
    const char *base = reinterpret_cast<const char *>(x) + a->offset;
    for (long i = 0; i < n; ++i)
      read_element(k, a->e.type, base + es * (size_t)i, *av + i);
  }
  *ac = n;
  return MAX_ERR_NONE;
}

t_max_err default_set(t_object *x, Attr *a, long ac, const t_atom *av)
{
  Kind k = kind_of(a->e.type);
  // A value attribute takes as many atoms as it is given and does not touch x; class_addattr_atoms
  // relies on this when it passes null.
  if (a->storage == Attr_storage::value) {
    a->value.clear();
    for (long i = 0; i < ac; ++i)
      a->value.push_back(coerce(k, av[i]));
    return MAX_ERR_NONE;
  }
  size_t es = element_size(k, a->e.type);
  if (!es)
    return MAX_ERR_GENERIC;
  char *base = reinterpret_cast<char *>(x) + a->offset;
  if (a->storage == Attr_storage::offset) {
    if (ac >= 1)
      write_element(k, a->e.type, base, av);
    return MAX_ERR_NONE;
  }
  // With size 4, six atoms store the first four. Two atoms store two, leave the other elements as
  // they were and set the count field, if there is one, to 2.
  long n = std::min(ac, a->size);
  for (long i = 0; i < n; ++i)
    write_element(k, a->e.type, base + es * (size_t)i, av + i);
  if (a->offsetcount)
    *reinterpret_cast<t_atom_long *>(reinterpret_cast<char *>(x) + a->offsetcount) = n;
  return MAX_ERR_NONE;
}

// A whole number past a bound becomes the bound as the attribute's type holds
// it: a float attribute takes a fractional bound as a float, not cut to the
// whole number on the wrong side of it.
void clip_long(t_atom &x, double bound, bool real)
{
  // With a minimum of 0.5, a float attribute turns the long 0 into the float 0.5; a whole bound
  // such as 2.0 keeps the atom a long.
  if (real && bound != std::trunc(bound)) {
    x.a_type = A_FLOAT;
    x.a_w.w_float = bound;
  } else {
    x.a_w.w_long = (t_atom_long)bound;
  }
}

// Clips numbers in place and passes other atoms through. The maximum is applied last and wins if
// the bounds cross: minimum 10, maximum 5 and value 3 give 5.
void clip_atoms(const Attr *a, bool use_min, double min, bool use_max, double max, long ac,
                t_atom *av)
{
  if (!use_min && !use_max)
    return;
  const Kind k = kind_of(a->e.type);
  const bool real = k == Kind::f32 || k == Kind::f64;
  for (long i = 0; i < ac; ++i) {
    t_atom &x = av[i];
    if (x.a_type == A_LONG) {
      // The long is compared with both bounds before anything is written, because clip_long may
      // turn the atom into a float.
      const bool below = use_min && (double)x.a_w.w_long < min;
      if (use_max && (below ? min : (double)x.a_w.w_long) > max)
        clip_long(x, max, real);
      else if (below)
        clip_long(x, min, real);
    } else if (x.a_type == A_FLOAT) {
      // The negated test also catches NaN, which compares false with the minimum and so becomes
      // it.
      if (use_min && !(x.a_w.w_float >= min))
        x.a_w.w_float = min;
      if (use_max && x.a_w.w_float > max)
        x.a_w.w_float = max;
    }
  }
}

// Works on a copy, because the caller's atoms are const.
std::vector<t_atom> clipped(Attr *a, long ac, const t_atom *av)
{
  std::vector<t_atom> v(av, av + ac);
  clip_atoms(a, a->clip_min, a->min, a->clip_max, a->max, ac, v.data());
  return v;
}

// Sets an attribute that belongs to the object itself, not to its class. One that holds its own
// value and has no setter is updated in place and keeps its flags; otherwise a new one is added,
// and object_addattr frees an older one of the same name.
t_max_err add_value_attr(t_object *x, const char *name, t_symbol *type, long flags,
                         const std::vector<t_atom> &atoms)
{
  Object_data *d = data_of(x);
  if (!d || !name)
    return MAX_ERR_INVALID_PTR;
  t_symbol *s = gensym(name);
  for (t_object *o : d->attrs) {
    Attr *a = reinterpret_cast<Attr *>(o);
    if (a->e.name == s && a->storage == Attr_storage::value && !a->e.set) {
      a->e.type = type ? type : a->e.type;
      return default_set(x, a, (long)atoms.size(), atoms.data());
    }
  }
  Attr *a = make_attr(name, type, flags, nullptr, nullptr);
  default_set(x, a, (long)atoms.size(), atoms.data());
  return object_addattr(x, &a->e.ob);
}

// The atoms of a format list; letters it does not know are skipped.
std::vector<t_atom> format_atoms(const char *fmt, va_list ap)
{
  std::vector<t_atom> out;
  maxapi::format_atoms(fmt, ap, out, true);
  return out;
}

// Either flag closes the attribute to messages and @ arguments. object_attr_setvalueof checks
// ATTR_SET_OPAQUE alone, so code can still set one that is closed just to the user.
bool user_can_set(Attr *a)
{
  return !(a->e.flags & (ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER));
}

bool user_can_get(Attr *a)
{
  return !(a->e.flags & (ATTR_GET_OPAQUE | ATTR_GET_OPAQUE_USER));
}

} // namespace

bool is_attr(t_object *x)
{
  return x && x->o_magic == MAGIC && reinterpret_cast<t_class *>(x->o_messlist) == attr_class();
}

t_object *find_attr(t_object *x, t_symbol *name)
{
  Object_data *d = data_of(x);
  if (!d || !name)
    return nullptr;
  for (t_object *a : d->attrs)
    if (reinterpret_cast<Attr *>(a)->e.name == name)
      return a;
  return static_cast<t_object *>(class_attr_get(object_class(x), name));
}

// Class names come first; an own attribute that hides a class attribute is listed once.
void collect_attr_names(t_object *x, std::vector<t_symbol *> &out)
{
  out.clear();
  Object_data *d = data_of(x);
  if (!d)
    return;
  if (Class_data *cd = class_data(object_class(x)))
    for (t_object *a : cd->attrs)
      out.push_back(reinterpret_cast<Attr *>(a)->e.name);
  for (t_object *a : d->attrs) {
    t_symbol *n = reinterpret_cast<Attr *>(a)->e.name;
    if (std::find(out.begin(), out.end(), n) == out.end())
      out.push_back(n);
  }
}

// True means that the message named an open attribute and was handled, even if setting or reading
// it failed; false leaves the message to the caller. The message gain sets the attribute gain,
// while getgain reads it and passes the value to object_obex_dumpout.
bool message_as_attribute(t_object *x, t_symbol *s, long ac, const t_atom *av)
{
  // The full name is tried first, so an attribute whose own name starts with get can be set.
  if (t_object *ao = find_attr(x, s)) {
    Attr *a = reinterpret_cast<Attr *>(ao);
    if (!user_can_set(a))
      return false;
    object_attr_setvalueof(x, s, ac, av);
    return true;
  }
  // The test of the fourth character keeps a bare get from asking for an attribute without a name.
  if (std::strncmp(s->s_name, "get", 3) == 0 && s->s_name[3]) {
    t_symbol *name = gensym(s->s_name + 3);
    if (t_object *ao = find_attr(x, name)) {
      if (!user_can_get(reinterpret_cast<Attr *>(ao)))
        return false;
      long n = 0;
      t_atom *v = nullptr;
      if (object_attr_getvalueof(x, name, &n, &v) == MAX_ERR_NONE)
        object_obex_dumpout(x, name, n, v);
      sysmem_freeptr(v);
      return true;
    }
  }
  return false;
}

} // namespace maxapi

using namespace maxapi;

extern "C" {

t_object *attribute_new(const char *name, t_symbol *type, long flags, method mget, method mset)
{
  Attr *a = make_attr(name, type, flags, mget, mset);
  return a ? &a->e.ob : nullptr;
}

t_object *attr_offset_new(const char *name, const t_symbol *type, long flags, const method mget,
                          const method mset, long offset)
{
  Attr *a = make_attr(name, type, flags, mget, mset);
  if (!a)
    return nullptr;
  a->storage = Attr_storage::offset;
  a->offset = offset;
  a->size = 1;
  return &a->e.ob;
}

t_object *attr_offset_array_new(const char *name, t_symbol *type, long size, long flags,
                                method mget, method mset, long offsetcount, long offset)
{
  Attr *a = make_attr(name, type, flags, mget, mset);
  if (!a)
    return nullptr;
  a->storage = Attr_storage::offset_array;
  a->offset = offset;
  // A negative size becomes 0, an attribute without elements.
  a->size = std::max(0L, size);
  a->offsetcount = offsetcount;
  return &a->e.ob;
}

// On success the class takes over attr; on an error it stays with the caller. An attribute of the
// same name is freed and its place in the order reused, so pointers to the old one must not be
// used afterwards.
t_max_err class_addattr(t_class *c, t_object *attr)
{
  Class_data *d = class_data(c);
  if (!d || !is_attr(attr))
    return MAX_ERR_INVALID_PTR;
  t_symbol *name = reinterpret_cast<Attr *>(attr)->e.name;
  for (t_object *&a : d->attrs)
    if (reinterpret_cast<Attr *>(a)->e.name == name) {
      object_free(a);
      a = attr;
      return MAX_ERR_NONE;
    }
  d->attrs.push_back(attr);
  return MAX_ERR_NONE;
}

t_max_err class_addattr_atoms(t_class *c, const char *attrname, t_symbol *type, long flags, long ac,
                              t_atom *av)
{
  Attr *a = make_attr(attrname, type, flags, nullptr, nullptr);
  if (!a)
    return MAX_ERR_INVALID_PTR;
  default_set(nullptr, a, ac, av);
  return class_addattr(c, &a->e.ob);
}

void *class_attr_get(t_class *c, t_symbol *attrname)
{
  Class_data *d = class_data(c);
  if (!d || !attrname)
    return nullptr;
  for (t_object *a : d->attrs)
    if (reinterpret_cast<Attr *>(a)->e.name == attrname)
      return a;
  return nullptr;
}

// Adds attrname2 as a property of the class attribute attrname, which must have been added before.
// Objects that do not hide the attribute with their own share the property.
t_max_err class_attr_addattr_format(t_class *c, const char *attrname, const char *attrname2,
                                    const t_symbol *type, long flags, const char *fmt, ...)
{
  t_object *a = static_cast<t_object *>(class_attr_get(c, gensym(attrname)));
  if (!a)
    return MAX_ERR_GENERIC;
  va_list ap;
  va_start(ap, fmt);
  std::vector<t_atom> atoms = format_atoms(fmt, ap);
  va_end(ap);
  return add_value_attr(a, attrname2, const_cast<t_symbol *>(type), flags, atoms);
}

t_max_err class_attr_addattr_parse(t_class *c, const char *attrname, const char *attrname2,
                                   const t_symbol *type, long flags, const char *parsestr)
{
  t_object *a = static_cast<t_object *>(class_attr_get(c, gensym(attrname)));
  if (!a)
    return MAX_ERR_GENERIC;
  return add_value_attr(a, attrname2, const_cast<t_symbol *>(type), flags, parse_atoms(parsestr));
}

// Ownership and replacement work as in class_addattr, but for this object alone.
t_max_err object_addattr(void *x, t_object *attr)
{
  Object_data *d = data_of(x);
  if (!d || !is_attr(attr))
    return MAX_ERR_INVALID_PTR;
  t_symbol *name = reinterpret_cast<Attr *>(attr)->e.name;
  for (t_object *&a : d->attrs)
    if (reinterpret_cast<Attr *>(a)->e.name == name) {
      object_free(a);
      a = attr;
      return MAX_ERR_NONE;
    }
  d->attrs.push_back(attr);
  return MAX_ERR_NONE;
}

// Searches the object's own attributes; a name that exists just in the class gives
// MAX_ERR_GENERIC.
t_max_err object_deleteattr(void *x, t_symbol *attrsym)
{
  Object_data *d = data_of(x);
  if (!d)
    return MAX_ERR_INVALID_PTR;
  for (auto it = d->attrs.begin(); it != d->attrs.end(); ++it)
    if (reinterpret_cast<Attr *>(*it)->e.name == attrsym) {
      t_object *a = *it;
      // Taken off the list before it is freed, so code that runs during object_free does not find
      // it there.
      d->attrs.erase(it);
      object_free(a);
      return MAX_ERR_NONE;
    }
  return MAX_ERR_GENERIC;
}

// Takes the attribute off the list without freeing it; from then on it is the caller's to free.
t_max_err object_chuckattr(void *x, t_symbol *attrsym)
{
  Object_data *d = data_of(x);
  if (!d)
    return MAX_ERR_INVALID_PTR;
  for (auto it = d->attrs.begin(); it != d->attrs.end(); ++it)
    if (reinterpret_cast<Attr *>(*it)->e.name == attrsym) {
      d->attrs.erase(it);
      return MAX_ERR_NONE;
    }
  return MAX_ERR_GENERIC;
}

t_max_err object_addattr_format(t_object *x, const char *attrname, t_symbol *type, long flags,
                                const char *fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  std::vector<t_atom> atoms = format_atoms(fmt, ap);
  va_end(ap);
  return add_value_attr(static_cast<t_object *>(x), attrname, type, flags, atoms);
}

t_max_err object_addattr_parse(t_object *x, const char *attrname, t_symbol *type, long flags,
                               const char *parsestr)
{
  return add_value_attr(static_cast<t_object *>(x), attrname, type, flags, parse_atoms(parsestr));
}

// The lookup falls back to the class, so unless the object has its own attribute of that name, the
// property lands on the class attribute and shows in other objects of the class.
t_max_err object_attr_addattr_format(t_object *x, const char *attrname, const char *attrname2,
                                     const t_symbol *type, long flags, const char *fmt, ...)
{
  t_object *a = static_cast<t_object *>(object_attr_get(x, gensym(attrname)));
  if (!a)
    return MAX_ERR_GENERIC;
  va_list ap;
  va_start(ap, fmt);
  std::vector<t_atom> atoms = format_atoms(fmt, ap);
  va_end(ap);
  return add_value_attr(a, attrname2, const_cast<t_symbol *>(type), flags, atoms);
}

t_max_err object_attr_addattr_parse(t_object *x, const char *attrname, const char *attrname2,
                                    const t_symbol *type, long flags, const char *parsestr)
{
  t_object *a = static_cast<t_object *>(object_attr_get(x, gensym(attrname)));
  if (!a)
    return MAX_ERR_GENERIC;
  return add_value_attr(a, attrname2, const_cast<t_symbol *>(type), flags, parse_atoms(parsestr));
}

void *object_attr_get(void *x, t_symbol *attrname)
{
  return find_attr(static_cast<t_object *>(x), attrname);
}

// Returns the custom setter. Null can mean no attribute or one without a setter; *attr tells them
// apart.
method object_attr_method(void *x, t_symbol *methodname, void **attr, long *get)
{
  t_object *a = find_attr(static_cast<t_object *>(x), methodname);
  if (attr)
    *attr = a;
  if (get)
    *get = 0;
  return a ? reinterpret_cast<Attr *>(a)->e.set : nullptr;
}

long object_attr_usercanset(void *x, t_symbol *s)
{
  t_object *a = find_attr(static_cast<t_object *>(x), s);
  return a && user_can_set(reinterpret_cast<Attr *>(a)) ? 1 : 0;
}

long object_attr_usercanget(void *x, t_symbol *s)
{
  t_object *a = find_attr(static_cast<t_object *>(x), s);
  return a && user_can_get(reinterpret_cast<Attr *>(a)) ? 1 : 0;
}

// The array comes from sysmem_newptr and is the caller's to free; the symbols in it are not.
t_max_err object_attr_getnames(void *x, long *argc, t_symbol ***argv)
{
  if (!argc || !argv)
    return MAX_ERR_INVALID_PTR;
  *argc = 0;
  *argv = nullptr;
  if (!data_of(x))
    return MAX_ERR_INVALID_PTR;
  std::vector<t_symbol *> names;
  collect_attr_names(static_cast<t_object *>(x), names);
  if (names.empty())
    return MAX_ERR_NONE;
  t_symbol **p = reinterpret_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * names.size()));
  if (!p)
    return MAX_ERR_OUT_OF_MEM;
  std::copy(names.begin(), names.end(), p);
  *argc = (long)names.size();
  *argv = p;
  return MAX_ERR_NONE;
}

// Start with *argc 0 and *argv null to have the array allocated, and free it even after an error.
// default_get reuses an array passed in if it is large enough.
t_max_err object_attr_getvalueof(void *x, t_symbol *s, long *argc, t_atom **argv)
{
  if (!argc || !argv)
    return MAX_ERR_INVALID_PTR;
  t_object *o = static_cast<t_object *>(x);
  if (!data_of(o))
    return MAX_ERR_INVALID_PTR;
  t_object *ao = find_attr(o, s);
  if (!ao)
    return MAX_ERR_GENERIC;
  Attr *a = reinterpret_cast<Attr *>(ao);
  if (a->e.flags & ATTR_GET_OPAQUE)
    return MAX_ERR_GENERIC;
  t_max_err err;
  if (a->e.get) {
    err = call_registered<t_max_err, t_object *, t_object *, long *, t_atom **>(a->e.get, o, ao,
                                                                                argc, argv);
  } else {
    err = default_get(o, a, argc, argv);
  }
  // Clips the atoms handed back, not the stored value. They are changed in place, so a custom
  // getter must not return a pointer to its own storage.
  if (!err && *argv)
    clip_atoms(a, a->get_clip_min, a->get_min, a->get_clip_max, a->get_max, *argc, *argv);
  return err;
}

t_max_err object_attr_setvalueof(void *x, t_symbol *s, long argc, const t_atom *argv)
{
  t_object *o = static_cast<t_object *>(x);
  if (!data_of(o))
    return MAX_ERR_INVALID_PTR;
  if (argc > 0 && !argv)
    return MAX_ERR_INVALID_PTR;
  // A negative count would make an invalid range for the copy in clipped.
  if (argc < 0)
    argc = 0;
  t_object *ao = find_attr(o, s);
  if (!ao)
    return MAX_ERR_GENERIC;
  Attr *a = reinterpret_cast<Attr *>(ao);
  if (a->e.flags & ATTR_SET_OPAQUE)
    return MAX_ERR_GENERIC;
  // The setter gets a clipped copy that lives until this call returns, so it must copy the atoms
  // it keeps.
  std::vector<t_atom> v = clipped(a, argc, argv);
  t_max_err err;
  if (a->e.set) {
    err = call_registered<t_max_err, t_object *, t_object *, long, t_atom *>(
        a->e.set, o, ao, (long)v.size(), v.data());
  } else {
    err = default_set(o, a, (long)v.size(), v.data());
  }
  static t_symbol *s_modified = gensym("attr_modified");
  // A custom setter can run arbitrary code, so the object is checked again before it notifies.
  // This happens even when err reports a failure.
  if (data_of(o))
    object_notify(o, s_modified, ao);
  return err;
}

// Sends the change notice without setting a value, for instance after the object has written the
// field directly.
t_max_err object_attr_touch(t_object *x, t_symbol *attrname)
{
  t_object *ao = find_attr(static_cast<t_object *>(x), attrname);
  if (!ao)
    return MAX_ERR_GENERIC;
  static t_symbol *s_modified = gensym("attr_modified");
  return object_notify(x, s_modified, ao);
}

// Names are separated by blanks. One that fails does not stop the rest, and a word that parses as
// a number is skipped without an error.
t_max_err object_attr_touch_parse(t_object *x, char *attrnames)
{
  t_max_err err = MAX_ERR_NONE;
  for (const t_atom &a : parse_atoms(attrnames))
    if (a.a_type == A_SYM && object_attr_touch(x, a.a_w.w_sym))
      err = MAX_ERR_GENERIC;
  return err;
}

// Text without words sends no atoms: without a custom setter, that empties a value attribute and
// leaves a single offset field unchanged.
t_max_err object_attr_setparse(t_object *x, t_symbol *s, const char *parsestr)
{
  std::vector<t_atom> atoms = parse_atoms(parsestr);
  return object_attr_setvalueof(x, s, (long)atoms.size(), atoms.data());
}

void object_attr_getdump(void *x, t_symbol *s, long, t_atom *)
{
  long n = 0;
  t_atom *v = nullptr;
  t_max_err err = object_attr_getvalueof(x, s, &n, &v);
  if (!err)
    object_obex_dumpout(x, s, n, v);
  sysmem_freeptr(v);
}

} // extern "C"

namespace {

// First value of an attribute, through the getter.
bool first_value(void *x, t_symbol *s, t_atom *out)
{
  long n = 0;
  t_atom *v = nullptr;
  t_max_err err = object_attr_getvalueof(x, s, &n, &v);
  // An attribute without values counts as a failure here, so the typed getters return their zero
  // value for it.
  bool ok = !err && n > 0 && v;
  if (ok)
    *out = v[0];
  sysmem_freeptr(v);
  return ok;
}

// Converts up to max values and returns how many were written: 5 values with max 3 give 3. max
// must not be negative. A failure gives 0, just like an empty attribute.
template <typename T, typename Get> long get_array(void *x, t_symbol *s, long max, T *vals, Get get)
{
  long n = 0;
  t_atom *v = nullptr;
  if (object_attr_getvalueof(x, s, &n, &v) || !vals) {
    // A getter that fails may already have allocated the array, so it is freed on this path too.
    sysmem_freeptr(v);
    return 0;
  }
  long k = std::min(n, max);
  for (long i = 0; i < k; ++i)
    vals[i] = (T)get(v + i);
  sysmem_freeptr(v);
  return k;
}

// A count of 0 may come with null vals and sends an empty list.
template <typename T, typename Set>
t_max_err set_array(void *x, t_symbol *s, long count, const T *vals, Set set)
{
  if (count < 0 || (count && !vals))
    return MAX_ERR_INVALID_PTR;
  std::vector<t_atom> v((size_t)count);
  for (long i = 0; i < count; ++i)
    set(&v[(size_t)i], vals[i]);
  return object_attr_setvalueof(x, s, count, v.data());
}

} // namespace

extern "C" {

// 0 can also mean that the attribute is missing or cannot be read; object_attr_getvalueof tells
// the cases apart through its error.
t_atom_long object_attr_getlong(void *x, t_symbol *s)
{
  t_atom a;
  return first_value(x, s, &a) ? atom_getlong(&a) : 0;
}

t_max_err object_attr_setlong(void *x, t_symbol *s, t_atom_long c)
{
  t_atom a;
  atom_setlong(&a, c);
  return object_attr_setvalueof(x, s, 1, &a);
}

t_atom_float object_attr_getfloat(void *x, t_symbol *s)
{
  t_atom a;
  return first_value(x, s, &a) ? atom_getfloat(&a) : 0;
}

t_max_err object_attr_setfloat(void *x, t_symbol *s, t_atom_float c)
{
  t_atom a;
  atom_setfloat(&a, c);
  return object_attr_setvalueof(x, s, 1, &a);
}

t_symbol *object_attr_getsym(void *x, t_symbol *s)
{
  t_atom a;
  return first_value(x, s, &a) ? atom_getsym(&a) : empty_symbol();
}

t_max_err object_attr_setsym(void *x, t_symbol *s, t_symbol *c)
{
  t_atom a;
  atom_setsym(&a, c);
  return object_attr_setvalueof(x, s, 1, &a);
}

char object_attr_getchar(void *x, t_symbol *s)
{
  t_atom a;
  return first_value(x, s, &a) ? (char)atom_getlong(&a) : 0;
}

t_max_err object_attr_setchar(void *x, t_symbol *s, char c)
{
  // The cast keeps the bits: where char is signed, -56 goes in as 200, and object_attr_getchar
  // turns it back into -56. Sent as a negative number, it would be clamped to 0 in a char
  // attribute.
  return object_attr_setlong(x, s, (unsigned char)c);
}

t_object *object_attr_getobj(void *x, t_symbol *s)
{
  t_atom a;
  return first_value(x, s, &a) ? static_cast<t_object *>(atom_getobj(&a)) : nullptr;
}

t_max_err object_attr_setobj(void *x, t_symbol *s, t_object *o)
{
  t_atom a;
  atom_setobj(&a, o);
  return object_attr_setvalueof(x, s, 1, &a);
}

long object_attr_getlong_array(void *x, t_symbol *s, long max, t_atom_long *vals)
{
  return get_array(x, s, max, vals, atom_getlong);
}

t_max_err object_attr_setlong_array(void *x, t_symbol *s, long count, t_atom_long *vals)
{
  return set_array(x, s, count, vals, atom_setlong);
}

long object_attr_getchar_array(void *x, t_symbol *s, long max, t_uint8 *vals)
{
  return get_array(x, s, max, vals, atom_getcharfix);
}

t_max_err object_attr_setchar_array(void *x, t_symbol *s, long count, const t_uint8 *vals)
{
  return set_array(x, s, count, vals, [](t_atom *a, t_uint8 v) { atom_setlong(a, v); });
}

long object_attr_getfloat_array(void *x, t_symbol *s, long max, float *vals)
{
  return get_array(x, s, max, vals, atom_getfloat);
}

t_max_err object_attr_setfloat_array(void *x, t_symbol *s, long count, float *vals)
{
  return set_array(x, s, count, vals, [](t_atom *a, float v) { atom_setfloat(a, v); });
}

long object_attr_getdouble_array(void *x, t_symbol *s, long max, double *vals)
{
  return get_array(x, s, max, vals, atom_getfloat);
}

t_max_err object_attr_setdouble_array(void *x, t_symbol *s, long count, double *vals)
{
  return set_array(x, s, count, vals, atom_setfloat);
}

long object_attr_getsym_array(void *x, t_symbol *s, long max, t_symbol **vals)
{
  return get_array(x, s, max, vals, atom_getsym);
}

t_max_err object_attr_setsym_array(void *x, t_symbol *s, long count, t_symbol **vals)
{
  return set_array(x, s, count, vals, [](t_atom *a, t_symbol *v) { atom_setsym(a, v); });
}

// Counts the arguments before the first @ word: 440 0.5 @gain 1 gives 2. Without such a word the
// result is ac, so the loop in attr_args_process does not run.
long attr_args_offset(short ac, t_atom *av)
{
  if (!av)
    return 0;
  for (long i = 0; i < ac; ++i)
    if (av[i].a_type == A_SYM && av[i].a_w.w_sym && av[i].a_w.w_sym->s_name[0] == '@')
      return i;
  return ac < 0 ? 0 : ac;
}

// For 440 @range 0 10 @mode 1 the scan starts at index 1, sets range from indexes 2 and 3, then
// mode from index 5. Arguments before the first @ word are left to the caller. A value cannot be a
// symbol that starts with @, since that begins the next name.
void attr_args_process(void *x, short ac, t_atom *av)
{
  t_object *o = static_cast<t_object *>(x);
  if (!data_of(o) || !av || ac <= 0)
    return;
  long i = attr_args_offset(ac, av);
  while (i < ac) {
    // i stands on an @ word whenever the loop comes here, so the atom is known to hold a symbol; +
    // 1 drops the @.
    t_symbol *name = gensym(av[i].a_w.w_sym->s_name + 1);
    long start = ++i;
    while (i < ac &&
           !(av[i].a_type == A_SYM && av[i].a_w.w_sym && av[i].a_w.w_sym->s_name[0] == '@'))
      ++i;
    long n = i - start;
    if (t_object *ao = find_attr(o, name)) {
      if (user_can_set(reinterpret_cast<Attr *>(ao)))
        object_attr_setvalueof(o, name, n, av + start);
      else
        object_error(o, "attribute \"%s\" cannot be set", name->s_name);
    } else {
      // No attribute has this name, so it is sent as a message with its values, which lets an @
      // word reach a method.
      typedmess(o, name, (short)n, av + start);
    }
  }
}

// Sets the bounds that object_attr_setvalueof applies before the setter runs. x is the attribute
// object, not its owner. A zero usemin or usemax keeps the bound of an earlier call and does not
// remove it.
t_max_err attr_addfilterset_clip(void *x, double min, double max, long usemin, long usemax)
{
  if (!is_attr(static_cast<t_object *>(x)))
    return MAX_ERR_INVALID_PTR;
  Attr *a = static_cast<Attr *>(x);
  if (usemin) {
    a->clip_min = true;
    a->min = min;
  }
  if (usemax) {
    a->clip_max = true;
    a->max = max;
  }
  return MAX_ERR_NONE;
}

// These bounds change what a reader gets; the stored value stays as it is.
t_max_err attr_addfilterget_clip(void *x, double min, double max, long usemin, long usemax)
{
  if (!is_attr(static_cast<t_object *>(x)))
    return MAX_ERR_INVALID_PTR;
  Attr *a = static_cast<Attr *>(x);
  if (usemin) {
    a->get_clip_min = true;
    a->get_min = min;
  }
  if (usemax) {
    a->get_clip_max = true;
    a->get_max = max;
  }
  return MAX_ERR_NONE;
}

// Both halves reject the same wrong x, so an error from the first means that neither set of bounds
// has changed.
t_max_err attr_addfilter_clip(void *x, double min, double max, long usemin, long usemax)
{
  t_max_err err = attr_addfilterset_clip(x, min, max, usemin, usemax);
  return err ? err : attr_addfilterget_clip(x, min, max, usemin, usemax);
}

} // extern "C"
