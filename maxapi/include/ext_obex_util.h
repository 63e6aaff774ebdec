// Attribute declaration macros over the calls of ext_obex.h.
#ifndef MAXAPI_EXT_OBEX_UTIL_H
#define MAXAPI_EXT_OBEX_UTIL_H

#include <stddef.h>

#define calcoffset(type, field) ((long)offsetof(type, field))
#define CALCOFFSET calcoffset
#define structmembersize(type, field) ((long)sizeof(((type *)0)->field))
#define USESYM(x) gensym(#x)

// Compile-time check that a member has the size of the attribute's type.
#define C74_ATTR_SIZECHECK(structname, field, size)                                                \
  ((void)sizeof(char[(sizeof(((structname *)0)->field) == (size)) ? 1 : -1]))
#define C74_ATTR_ELEMCHECK(structname, field, size)                                                \
  ((void)sizeof(char[(sizeof(((structname *)0)->field[0]) == (size)) ? 1 : -1]))

// Class attributes stored in the object at the field's offset.
#define C74_CLASS_ATTR_OFFSET(c, name, flags, typename_, size, s, f)                               \
  (C74_ATTR_SIZECHECK(s, f, size),                                                                 \
   class_addattr((c), attr_offset_new(name, USESYM(typename_), (flags), (method)0L, (method)0L,    \
                                      calcoffset(s, f))))
#define CLASS_ATTR_CHAR(c, name, flags, s, f)                                                      \
  C74_CLASS_ATTR_OFFSET(c, name, flags, char, sizeof(char), s, f)
#define CLASS_ATTR_LONG(c, name, flags, s, f)                                                      \
  C74_CLASS_ATTR_OFFSET(c, name, flags, long, sizeof(long), s, f)
#define CLASS_ATTR_ATOM_LONG(c, name, flags, s, f)                                                 \
  C74_CLASS_ATTR_OFFSET(c, name, flags, atom_long, sizeof(t_atom_long), s, f)
#define CLASS_ATTR_FLOAT(c, name, flags, s, f)                                                     \
  C74_CLASS_ATTR_OFFSET(c, name, flags, float32, sizeof(float), s, f)
#define CLASS_ATTR_DOUBLE(c, name, flags, s, f)                                                    \
  C74_CLASS_ATTR_OFFSET(c, name, flags, float64, sizeof(double), s, f)
#define CLASS_ATTR_SYM(c, name, flags, s, f)                                                       \
  C74_CLASS_ATTR_OFFSET(c, name, flags, symbol, sizeof(t_symbol *), s, f)
#define CLASS_ATTR_ATOM(c, name, flags, s, f)                                                      \
  C74_CLASS_ATTR_OFFSET(c, name, flags, atom, sizeof(t_atom), s, f)
#define CLASS_ATTR_OBJ(c, name, flags, s, f)                                                       \
  C74_CLASS_ATTR_OFFSET(c, name, flags, object, sizeof(t_object *), s, f)

// Fixed arrays of size values.
#define C74_CLASS_ATTR_ARRAY(c, name, flags, typename_, size, s, f, n)                             \
  (C74_ATTR_ELEMCHECK(s, f, size),                                                                 \
   class_addattr((c), attr_offset_array_new(name, USESYM(typename_), (n), (flags), (method)0L,     \
                                            (method)0L, 0L, calcoffset(s, f))))
#define CLASS_ATTR_CHAR_ARRAY(c, name, flags, s, f, n)                                             \
  C74_CLASS_ATTR_ARRAY(c, name, flags, char, sizeof(char), s, f, n)
#define CLASS_ATTR_LONG_ARRAY(c, name, flags, s, f, n)                                             \
  C74_CLASS_ATTR_ARRAY(c, name, flags, long, sizeof(long), s, f, n)
#define CLASS_ATTR_ATOM_LONG_ARRAY(c, name, flags, s, f, n)                                        \
  C74_CLASS_ATTR_ARRAY(c, name, flags, atom_long, sizeof(t_atom_long), s, f, n)
#define CLASS_ATTR_FLOAT_ARRAY(c, name, flags, s, f, n)                                            \
  C74_CLASS_ATTR_ARRAY(c, name, flags, float32, sizeof(float), s, f, n)
#define CLASS_ATTR_DOUBLE_ARRAY(c, name, flags, s, f, n)                                           \
  C74_CLASS_ATTR_ARRAY(c, name, flags, float64, sizeof(double), s, f, n)
#define CLASS_ATTR_SYM_ARRAY(c, name, flags, s, f, n)                                              \
  C74_CLASS_ATTR_ARRAY(c, name, flags, symbol, sizeof(t_symbol *), s, f, n)
#define CLASS_ATTR_ATOM_ARRAY(c, name, flags, s, f, n)                                             \
  C74_CLASS_ATTR_ARRAY(c, name, flags, atom, sizeof(t_atom), s, f, n)
#define CLASS_ATTR_OBJ_ARRAY(c, name, flags, s, f, n)                                              \
  C74_CLASS_ATTR_ARRAY(c, name, flags, object, sizeof(t_object *), s, f, n)

// Variable-size arrays: at most maxsize values, the count in the long field sizefield.
#define C74_CLASS_ATTR_VARSIZE(c, name, flags, typename_, size, s, f, sizefield, maxsize)          \
  (C74_ATTR_ELEMCHECK(s, f, size), C74_ATTR_SIZECHECK(s, sizefield, sizeof(long)),                 \
   class_addattr((c), attr_offset_array_new(name, USESYM(typename_), (maxsize), (flags),           \
                                            (method)0L, (method)0L, calcoffset(s, sizefield),      \
                                            calcoffset(s, f))))
#define CLASS_ATTR_CHAR_VARSIZE(c, name, flags, s, f, sf, m)                                       \
  C74_CLASS_ATTR_VARSIZE(c, name, flags, char, sizeof(char), s, f, sf, m)
#define CLASS_ATTR_LONG_VARSIZE(c, name, flags, s, f, sf, m)                                       \
  C74_CLASS_ATTR_VARSIZE(c, name, flags, long, sizeof(long), s, f, sf, m)
#define CLASS_ATTR_ATOM_LONG_VARSIZE(c, name, flags, s, f, sf, m)                                  \
  C74_CLASS_ATTR_VARSIZE(c, name, flags, atom_long, sizeof(t_atom_long), s, f, sf, m)
#define CLASS_ATTR_FLOAT_VARSIZE(c, name, flags, s, f, sf, m)                                      \
  C74_CLASS_ATTR_VARSIZE(c, name, flags, float32, sizeof(float), s, f, sf, m)
#define CLASS_ATTR_DOUBLE_VARSIZE(c, name, flags, s, f, sf, m)                                     \
  C74_CLASS_ATTR_VARSIZE(c, name, flags, float64, sizeof(double), s, f, sf, m)
#define CLASS_ATTR_SYM_VARSIZE(c, name, flags, s, f, sf, m)                                        \
  C74_CLASS_ATTR_VARSIZE(c, name, flags, symbol, sizeof(t_symbol *), s, f, sf, m)
#define CLASS_ATTR_ATOM_VARSIZE(c, name, flags, s, f, sf, m)                                       \
  C74_CLASS_ATTR_VARSIZE(c, name, flags, atom, sizeof(t_atom), s, f, sf, m)
#define CLASS_ATTR_OBJ_VARSIZE(c, name, flags, s, f, sf, m)                                        \
  C74_CLASS_ATTR_VARSIZE(c, name, flags, object, sizeof(t_object *), s, f, sf, m)

// Custom getter and setter of an existing class attribute (either may be null).
#define CLASS_ATTR_ACCESSORS(c, attrname, getter, setter)                                          \
  do {                                                                                             \
    t_attr *theattr__ = (t_attr *)class_attr_get((c), gensym(attrname));                                   \
    if (theattr__) {                                                                               \
      theattr__->get = (method)(getter);                                              \
      theattr__->set = (method)(setter);                                              \
    }                                                                                              \
  } while (0)
#define CLASS_ATTR_ADD_FLAGS(c, attrname, mask)                                                    \
  do {                                                                                             \
    t_attr *theattr__ = (t_attr *)class_attr_get((c), gensym(attrname));                                   \
    if (theattr__)                                                                                 \
      theattr__->flags |= (mask);                                                     \
  } while (0)
#define CLASS_ATTR_REMOVE_FLAGS(c, attrname, mask)                                                 \
  do {                                                                                             \
    t_attr *theattr__ = (t_attr *)class_attr_get((c), gensym(attrname));                                   \
    if (theattr__)                                                                                 \
      theattr__->flags &= ~(long)(mask);                                              \
  } while (0)

// Properties (attributes of the attribute object).
#define CLASS_ATTR_ATTR_PARSE(c, attrname, attrname2, type, flags, parsestr)                       \
  class_attr_addattr_parse((c), attrname, attrname2, type, flags, parsestr)
#define CLASS_ATTR_ATTR_FORMAT(c, attrname, attrname2, type, flags, ...)                           \
  class_attr_addattr_format((c), attrname, attrname2, type, flags, __VA_ARGS__)
#define CLASS_ATTR_STYLE(c, attrname, flags, parsestr)                                             \
  class_attr_addattr_parse((c), attrname, "style", USESYM(symbol), flags, parsestr)
#define CLASS_ATTR_LABEL(c, attrname, flags, labelstr)                                             \
  class_attr_addattr_format((c), attrname, "label", USESYM(symbol), flags, "s", gensym_tr(labelstr))
#define CLASS_ATTR_STYLE_LABEL(c, attrname, flags, stylestr, labelstr)                             \
  do {                                                                                             \
    CLASS_ATTR_STYLE(c, attrname, flags, stylestr);                                                \
    CLASS_ATTR_LABEL(c, attrname, flags, labelstr);                                                \
  } while (0)
#define CLASS_ATTR_ENUM(c, attrname, flags, parsestr)                                              \
  do {                                                                                             \
    CLASS_ATTR_STYLE(c, attrname, flags, "enum");                                                  \
    class_attr_addattr_parse((c), attrname, "enumvals", USESYM(atom), flags, parsestr);            \
  } while (0)
#define CLASS_ATTR_ENUMINDEX(c, attrname, flags, parsestr)                                         \
  do {                                                                                             \
    CLASS_ATTR_STYLE(c, attrname, flags, "enumindex");                                             \
    class_attr_addattr_parse((c), attrname, "enumvals", USESYM(atom), flags, parsestr);            \
  } while (0)
#define CLASS_ATTR_ENUMINDEX2(c, a, f, e1, e2)                                                     \
  CLASS_ATTR_ENUMINDEX(c, a, f, "\"" e1 "\" \"" e2 "\"")
#define CLASS_ATTR_ENUMINDEX3(c, a, f, e1, e2, e3)                                                 \
  CLASS_ATTR_ENUMINDEX(c, a, f, "\"" e1 "\" \"" e2 "\" \"" e3 "\"")
#define CLASS_ATTR_CATEGORY(c, attrname, flags, parsestr)                                          \
  class_attr_addattr_parse((c), attrname, "category", USESYM(symbol), flags, parsestr)
#define CLASS_ATTR_SAVE(c, attrname, flags)                                                        \
  class_attr_addattr_parse((c), attrname, "save", USESYM(long), flags, "1")
#define CLASS_ATTR_SELFSAVE(c, attrname, flags)                                                    \
  class_attr_addattr_parse((c), attrname, "selfsave", USESYM(long), flags, "1")
#define CLASS_ATTR_INVISIBLE(c, attrname, flags)                                                   \
  class_attr_addattr_parse((c), attrname, "invisible", USESYM(long), flags, "1")
#define CLASS_ATTR_DONTRESET(c, attrname, flags)                                                   \
  class_attr_addattr_parse((c), attrname, "dontreset", USESYM(long), flags, "1")
#define CLASS_ATTR_ORDER(c, attrname, flags, parsestr)                                             \
  class_attr_addattr_parse((c), attrname, "order", USESYM(long), flags, parsestr)
#define CLASS_ATTR_DEFAULT(c, attrname, flags, parsestr)                                     \
  do {                                                                                             \
    t_attr *theattr__ = (t_attr *)class_attr_get((c), gensym(attrname));                           \
    if (theattr__)                                                                                 \
      class_attr_addattr_parse((c), attrname, "default", theattr__->type, flags, parsestr);            \
  } while (0)
#define CLASS_ATTR_DEFAULTNAME(c, attrname, flags, parsestr)                                       \
  class_attr_addattr_parse((c), attrname, "defaultname", USESYM(symbol), flags, parsestr)
#define CLASS_ATTR_DEFAULT_SAVE(c, attrname, flags, parsestr)                                      \
  do {                                                                                             \
    CLASS_ATTR_DEFAULT(c, attrname, flags, parsestr);                                              \
    CLASS_ATTR_SAVE(c, attrname, flags);                                                           \
  } while (0)
#define CLASS_ATTR_DEFAULT_PAINT(c, attrname, flags, parsestr)                                     \
  CLASS_ATTR_DEFAULT(c, attrname, flags, parsestr)
#define CLASS_ATTR_DEFAULT_SAVE_PAINT(c, attrname, flags, parsestr)                                \
  CLASS_ATTR_DEFAULT_SAVE(c, attrname, flags, parsestr)
#define CLASS_ATTR_MIN(c, attrname, flags, parsestr)                                     \
  do {                                                                                             \
    t_attr *theattr__ = (t_attr *)class_attr_get((c), gensym(attrname));                           \
    if (theattr__)                                                                                 \
      class_attr_addattr_parse((c), attrname, "min", theattr__->type, flags, parsestr);            \
  } while (0)
#define CLASS_ATTR_MAX(c, attrname, flags, parsestr)                                     \
  do {                                                                                             \
    t_attr *theattr__ = (t_attr *)class_attr_get((c), gensym(attrname));                           \
    if (theattr__)                                                                                 \
      class_attr_addattr_parse((c), attrname, "max", theattr__->type, flags, parsestr);            \
  } while (0)
#define CLASS_ATTR_UNITS(c, attrname, flags, parsestr)                                             \
  class_attr_addattr_parse((c), attrname, "units", USESYM(symbol), flags, parsestr)
#define CLASS_ATTR_BASIC(c, attrname, flags)                                                       \
  class_attr_addattr_parse((c), attrname, "basic", USESYM(long), flags, "1")
#define CLASS_ATTR_PAINT(c, attrname, flags)                                                       \
  class_attr_addattr_parse((c), attrname, "paint", USESYM(long), flags, "1")
// Clipping on get and on set.
#define CLASS_ATTR_FILTER_MIN(c, attrname, minval)                                                 \
  do {                                                                                             \
    void *theattr__ = class_attr_get((c), gensym(attrname));                                       \
    if (theattr__)                                                                                 \
      attr_addfilter_clip(theattr__, (minval), 0, 1, 0);                                           \
  } while (0)
#define CLASS_ATTR_FILTER_MAX(c, attrname, maxval)                                                 \
  do {                                                                                             \
    void *theattr__ = class_attr_get((c), gensym(attrname));                                       \
    if (theattr__)                                                                                 \
      attr_addfilter_clip(theattr__, 0, (maxval), 0, 1);                                           \
  } while (0)
#define CLASS_ATTR_FILTER_CLIP(c, attrname, minval, maxval)                                        \
  do {                                                                                             \
    void *theattr__ = class_attr_get((c), gensym(attrname));                                       \
    if (theattr__)                                                                                 \
      attr_addfilter_clip(theattr__, (minval), (maxval), 1, 1);                                    \
  } while (0)

// Instance attributes.
#define OBJ_ATTR_ATTR_PARSE(x, attrname, attrname2, type, flags, parsestr)                         \
  object_attr_addattr_parse((t_object *)(x), attrname, attrname2, type, flags, parsestr)
#define OBJ_ATTR_ATTR_FORMAT(x, attrname, attrname2, type, flags, ...)                             \
  object_attr_addattr_format((t_object *)(x), attrname, attrname2, type, flags, __VA_ARGS__)

// An attribute of a message's method object (class_extra_lookup "methods").
#define CLASS_METHOD_ATTR_PARSE(c, methodname, attrname, type, flags, parsestr)                    \
  do {                                                                                             \
    t_hashtab *methods__ = (t_hashtab *)class_extra_lookup((c), gensym("methods"));                \
    t_object *method__ = NULL;                                                                     \
    if (methods__)                                                                                 \
      hashtab_lookup(methods__, gensym(methodname), &method__);                                    \
    if (method__)                                                                                  \
      object_addattr_parse(method__, attrname, type, flags, parsestr);                             \
  } while (0)

#endif
