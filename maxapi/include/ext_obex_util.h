// Attribute declaration macros over the calls of ext_obex.h.
#ifndef MAXAPI_EXT_OBEX_UTIL_H
#define MAXAPI_EXT_OBEX_UTIL_H

#include <stddef.h>

#define calcoffset(type, field) ((long)offsetof(type, field))
#define CALCOFFSET calcoffset
#define structmembersize(type, field) ((long)sizeof(((type *)0)->field))
#define USESYM(x) gensym(#x)

// Class attributes stored in the object at the field's offset.
#define CLASS_ATTR_TYPED(c, name, flags, typesym, structname, field)                               \
  class_addattr((c), attr_offset_new(name, typesym, (flags), (method)0L, (method)0L,               \
                                     calcoffset(structname, field)))
#define CLASS_ATTR_CHAR(c, name, flags, s, f) CLASS_ATTR_TYPED(c, name, flags, USESYM(char), s, f)
#define CLASS_ATTR_LONG(c, name, flags, s, f) CLASS_ATTR_TYPED(c, name, flags, USESYM(long), s, f)
#define CLASS_ATTR_ATOM_LONG(c, name, flags, s, f)                                                 \
  CLASS_ATTR_TYPED(c, name, flags, USESYM(atom_long), s, f)
#define CLASS_ATTR_FLOAT(c, name, flags, s, f)                                                     \
  CLASS_ATTR_TYPED(c, name, flags, USESYM(float32), s, f)
#define CLASS_ATTR_DOUBLE(c, name, flags, s, f)                                                    \
  CLASS_ATTR_TYPED(c, name, flags, USESYM(float64), s, f)
#define CLASS_ATTR_SYM(c, name, flags, s, f) CLASS_ATTR_TYPED(c, name, flags, USESYM(symbol), s, f)
#define CLASS_ATTR_ATOM(c, name, flags, s, f) CLASS_ATTR_TYPED(c, name, flags, USESYM(atom), s, f)
#define CLASS_ATTR_OBJ(c, name, flags, s, f) CLASS_ATTR_TYPED(c, name, flags, USESYM(object), s, f)

// Fixed arrays of size values.
#define CLASS_ATTR_ARRAY_TYPED(c, name, flags, typesym, s, f, size)                                \
  class_addattr((c), attr_offset_array_new(name, typesym, (size), (flags), (method)0L, (method)0L, \
                                           0L, calcoffset(s, f)))
#define CLASS_ATTR_CHAR_ARRAY(c, name, flags, s, f, n)                                             \
  CLASS_ATTR_ARRAY_TYPED(c, name, flags, USESYM(char), s, f, n)
#define CLASS_ATTR_LONG_ARRAY(c, name, flags, s, f, n)                                             \
  CLASS_ATTR_ARRAY_TYPED(c, name, flags, USESYM(long), s, f, n)
#define CLASS_ATTR_ATOM_LONG_ARRAY(c, name, flags, s, f, n)                                        \
  CLASS_ATTR_ARRAY_TYPED(c, name, flags, USESYM(atom_long), s, f, n)
#define CLASS_ATTR_FLOAT_ARRAY(c, name, flags, s, f, n)                                            \
  CLASS_ATTR_ARRAY_TYPED(c, name, flags, USESYM(float32), s, f, n)
#define CLASS_ATTR_DOUBLE_ARRAY(c, name, flags, s, f, n)                                           \
  CLASS_ATTR_ARRAY_TYPED(c, name, flags, USESYM(float64), s, f, n)
#define CLASS_ATTR_SYM_ARRAY(c, name, flags, s, f, n)                                              \
  CLASS_ATTR_ARRAY_TYPED(c, name, flags, USESYM(symbol), s, f, n)
#define CLASS_ATTR_ATOM_ARRAY(c, name, flags, s, f, n)                                             \
  CLASS_ATTR_ARRAY_TYPED(c, name, flags, USESYM(atom), s, f, n)
#define CLASS_ATTR_OBJ_ARRAY(c, name, flags, s, f, n)                                              \
  CLASS_ATTR_ARRAY_TYPED(c, name, flags, USESYM(object), s, f, n)

// Variable-size arrays: at most maxsize values, the count in the long field sizefield.
#define CLASS_ATTR_VARSIZE_TYPED(c, name, flags, typesym, s, f, sizefield, maxsize)                \
  class_addattr((c),                                                                               \
                attr_offset_array_new(name, typesym, (maxsize), (flags), (method)0L, (method)0L,   \
                                      calcoffset(s, sizefield), calcoffset(s, f)))
#define CLASS_ATTR_CHAR_VARSIZE(c, name, flags, s, f, sf, m)                                       \
  CLASS_ATTR_VARSIZE_TYPED(c, name, flags, USESYM(char), s, f, sf, m)
#define CLASS_ATTR_LONG_VARSIZE(c, name, flags, s, f, sf, m)                                       \
  CLASS_ATTR_VARSIZE_TYPED(c, name, flags, USESYM(long), s, f, sf, m)
#define CLASS_ATTR_ATOM_LONG_VARSIZE(c, name, flags, s, f, sf, m)                                  \
  CLASS_ATTR_VARSIZE_TYPED(c, name, flags, USESYM(atom_long), s, f, sf, m)
#define CLASS_ATTR_FLOAT_VARSIZE(c, name, flags, s, f, sf, m)                                      \
  CLASS_ATTR_VARSIZE_TYPED(c, name, flags, USESYM(float32), s, f, sf, m)
#define CLASS_ATTR_DOUBLE_VARSIZE(c, name, flags, s, f, sf, m)                                     \
  CLASS_ATTR_VARSIZE_TYPED(c, name, flags, USESYM(float64), s, f, sf, m)
#define CLASS_ATTR_SYM_VARSIZE(c, name, flags, s, f, sf, m)                                        \
  CLASS_ATTR_VARSIZE_TYPED(c, name, flags, USESYM(symbol), s, f, sf, m)
#define CLASS_ATTR_ATOM_VARSIZE(c, name, flags, s, f, sf, m)                                       \
  CLASS_ATTR_VARSIZE_TYPED(c, name, flags, USESYM(atom), s, f, sf, m)
#define CLASS_ATTR_OBJ_VARSIZE(c, name, flags, s, f, sf, m)                                        \
  CLASS_ATTR_VARSIZE_TYPED(c, name, flags, USESYM(object), s, f, sf, m)

// Custom getter and setter of an existing class attribute (either may be null).
#define CLASS_ATTR_ACCESSORS(c, attrname, getter, setter)                                          \
  do {                                                                                             \
    t_object *theattr__ = class_attr_get((c), gensym(attrname));                                   \
    if (theattr__) {                                                                               \
      ((t_eattr *)theattr__)->get = (method)(getter);                                              \
      ((t_eattr *)theattr__)->set = (method)(setter);                                              \
    }                                                                                              \
  } while (0)
#define CLASS_ATTR_ADD_FLAGS(c, attrname, mask)                                                    \
  do {                                                                                             \
    t_object *theattr__ = class_attr_get((c), gensym(attrname));                                   \
    if (theattr__)                                                                                 \
      ((t_eattr *)theattr__)->flags |= (mask);                                                     \
  } while (0)
#define CLASS_ATTR_REMOVE_FLAGS(c, attrname, mask)                                                 \
  do {                                                                                             \
    t_object *theattr__ = class_attr_get((c), gensym(attrname));                                   \
    if (theattr__)                                                                                 \
      ((t_eattr *)theattr__)->flags &= ~(long)(mask);                                              \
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
#define CLASS_ATTR_DEFAULT(c, attrname, flags, parsestr)                                           \
  class_attr_addattr_parse((c), attrname, "default", USESYM(atom), flags, parsestr)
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
#define CLASS_ATTR_MIN(c, attrname, flags, parsestr)                                               \
  class_attr_addattr_parse((c), attrname, "min", USESYM(atom), flags, parsestr)
#define CLASS_ATTR_MAX(c, attrname, flags, parsestr)                                               \
  class_attr_addattr_parse((c), attrname, "max", USESYM(atom), flags, parsestr)
#define CLASS_ATTR_UNITS(c, attrname, flags, parsestr)                                             \
  class_attr_addattr_parse((c), attrname, "units", USESYM(symbol), flags, parsestr)
#define CLASS_ATTR_BASIC(c, attrname, flags)                                                       \
  class_attr_addattr_parse((c), attrname, "basic", USESYM(long), flags, "1")
#define CLASS_ATTR_PAINT(c, attrname, flags)                                                       \
  class_attr_addattr_parse((c), attrname, "paint", USESYM(long), flags, "1")
// Clipping on set, with the matching "min"/"max" properties.
#define CLASS_ATTR_FILTER_MIN(c, attrname, minval)                                                 \
  do {                                                                                             \
    t_object *theattr__ = class_attr_get((c), gensym(attrname));                                   \
    if (theattr__)                                                                                 \
      attr_addfilterset_clip(theattr__, (minval), 0, 1, 0);                                        \
  } while (0)
#define CLASS_ATTR_FILTER_MAX(c, attrname, maxval)                                                 \
  do {                                                                                             \
    t_object *theattr__ = class_attr_get((c), gensym(attrname));                                   \
    if (theattr__)                                                                                 \
      attr_addfilterset_clip(theattr__, 0, (maxval), 0, 1);                                        \
  } while (0)
#define CLASS_ATTR_FILTER_CLIP(c, attrname, minval, maxval)                                        \
  do {                                                                                             \
    t_object *theattr__ = class_attr_get((c), gensym(attrname));                                   \
    if (theattr__)                                                                                 \
      attr_addfilterset_clip(theattr__, (minval), (maxval), 1, 1);                                 \
  } while (0)

// Instance attributes.
#define OBJ_ATTR_ATTR_PARSE(x, attrname, attrname2, type, flags, parsestr)                         \
  object_attr_addattr_parse((t_object *)(x), attrname, attrname2, type, flags, parsestr)
#define OBJ_ATTR_ATTR_FORMAT(x, attrname, attrname2, type, flags, ...)                             \
  object_attr_addattr_format((t_object *)(x), attrname, attrname2, type, flags, __VA_ARGS__)

// Methods that run on the main thread (flag accepted, methods run as called).
#define CLASS_METHOD_ATTR_PARSE(c, methodname, attrname, type, flags, parsestr) ((void)0)

#endif
