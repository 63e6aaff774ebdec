// Classes, objects, attributes, obex, object console calls and atoms.
#ifndef MAXAPI_EXT_OBEX_H
#define MAXAPI_EXT_OBEX_H

#include "ext_proto.h"
#include "ext_hashtab.h"

BEGIN_USING_C_LINKAGE

#define CLASS_BOX gensym("box")
#define CLASS_NOBOX gensym("nobox")

// Attribute flags.
enum e_max_attrflags {
  ATTR_FLAGS_NONE = 0x00000000,
  ATTR_GET_OPAQUE = 0x00000001,
  ATTR_SET_OPAQUE = 0x00000002,
  ATTR_GET_OPAQUE_USER = 0x00000100,
  ATTR_SET_OPAQUE_USER = 0x00000200,
  ATTR_GET_DEFER = 0x00010000,
  ATTR_GET_USURP = 0x00020000,
  ATTR_GET_DEFER_LOW = 0x00040000,
  ATTR_GET_USURP_LOW = 0x00080000,
  ATTR_SET_DEFER = 0x01000000,
  ATTR_SET_USURP = 0x02000000,
  ATTR_SET_DEFER_LOW = 0x04000000,
  ATTR_SET_USURP_LOW = 0x08000000
};

// Attribute object as every caller may read it. The layer's own data
// follows this record.
typedef struct attr {
  t_object ob;
  t_symbol *name;
  t_symbol *type; // "char", "long", "float32", "float64", "symbol", "atom", "atom_long", "object"
  long flags;
  method get; // custom getter or null
  method set; // custom setter or null
  void *filterget;
  void *filterset;
  void *reserved;
} t_attr;

#ifdef __cplusplus
static_assert(offsetof(t_attr, name) == sizeof(t_object), "attribute name after the header");
static_assert(offsetof(t_attr, type) == sizeof(t_object) + 8, "attribute type symbol place");
static_assert(offsetof(t_attr, flags) == sizeof(t_object) + 16, "attribute flags place");
#else
_Static_assert(offsetof(t_attr, name) == sizeof(t_object), "attribute name after the header");
_Static_assert(offsetof(t_attr, flags) == sizeof(t_object) + 16, "attribute flags place");
#endif

// getter: t_max_err get(t_object *x, t_object *attr, long *argc, t_atom **argv)
//   with *argc 0 and *argv null it allocates (atom_alloc_array); the caller
//   frees *argv with sysmem_freeptr.
// setter: t_max_err set(t_object *x, t_object *attr, long argc, t_atom *argv)

// Classes. The type list's first entry is a long here (Max declares a
// short): va_start after a parameter that undergoes promotion is undefined.
// Callers pass the same arguments either way.
MAXAPI_EXPORT t_class *class_new(const char *name, const method mnew, const method mfree, long size,
                                 const method mmenu, long type, ...);
MAXAPI_EXPORT t_max_err class_free(t_class *c);
MAXAPI_EXPORT t_max_err class_register(t_symbol *name_space, t_class *c);
MAXAPI_EXPORT t_max_err class_alias(t_class *c, t_symbol *aliasname);
MAXAPI_EXPORT t_max_err class_addmethod(t_class *c, const method m, const char *name, ...);
MAXAPI_EXPORT t_max_err class_addattr(t_class *c, t_object *attr);
MAXAPI_EXPORT t_class *class_findbyname(t_symbol *name_space, const t_symbol *classname);
MAXAPI_EXPORT t_class *class_findbyname_casefree(t_symbol *name_space, t_symbol *classname);
// A name the class lacks gives the "anything" method (or null without one).
MAXAPI_EXPORT method class_method(t_class *c, const t_symbol *methodname);
MAXAPI_EXPORT t_messlist *class_mess(t_class *c, const t_symbol *methodname);
MAXAPI_EXPORT void *class_attr_get(t_class *c, t_symbol *attrname);
MAXAPI_EXPORT t_symbol *class_nameget(t_class *c);
// Extra data of a class by name; "methods" is a hash table of one object per
// message (the message's attributes live on it), in registration order.
MAXAPI_EXPORT void *class_extra_lookup(t_class *c, t_symbol *s);
MAXAPI_EXPORT void class_obexoffset_set(t_class *c, long offset);
MAXAPI_EXPORT long class_obexoffset_get(t_class *c);
MAXAPI_EXPORT void class_setname(char *obname, char *filename);
MAXAPI_EXPORT t_max_err class_attr_addattr_format(t_class *c, const char *attrname,
                                                  const char *attrname2, const t_symbol *type,
                                                  long flags, const char *fmt, ...);
MAXAPI_EXPORT t_max_err class_attr_addattr_parse(t_class *c, const char *attrname,
                                                 const char *attrname2, const t_symbol *type,
                                                 long flags, const char *parsestr);
MAXAPI_EXPORT t_max_err class_addattr_atoms(t_class *c, const char *attrname, t_symbol *type,
                                            long flags, long ac, t_atom *av);
MAXAPI_EXPORT t_max_err class_sticky(t_class *x, t_symbol *stickyname, t_symbol *s, t_object *o);
MAXAPI_EXPORT t_max_err class_sticky_clear(t_class *x, t_symbol *stickyname, t_symbol *s);

// Objects. As in Max, objects are freed (and connections made and cut) on
// the main thread only. object_free first closes the object's outlets and
// cuts the connections into it, waiting for the sends through them that
// other threads have in flight (they never wait for the free); a send of the
// calling thread's own goes on, and an outlet it is sending through is freed
// as that send ends. A send on another thread that begins later finds the
// outlets closed; the object's free function, called next, stops the threads
// and clocks of its own that could still send. Called on other threads,
// within sends, it can wait for ever: two threads that each, within a send,
// free the object the other is sending through or into wait for each other.
MAXAPI_EXPORT void *object_alloc(t_class *c);
MAXAPI_EXPORT t_max_err object_free(void *x);
MAXAPI_EXPORT void *object_new(t_symbol *name_space, t_symbol *classname, ...);
MAXAPI_EXPORT void *object_new_typed(t_symbol *name_space, t_symbol *classname, long ac,
                                     t_atom *av);
MAXAPI_EXPORT t_symbol *object_classname(void *x);
MAXAPI_EXPORT t_class *object_class(void *x);
MAXAPI_EXPORT t_symbol *object_namespace(t_object *x);
// 1 when x is of the class named name.
MAXAPI_EXPORT long object_classname_compare(void *x, t_symbol *name);
MAXAPI_EXPORT long object_isvalid(void *x); // 1 while alive
// Up to eight pointer-sized arguments, passed as given (A_CANT methods).
MAXAPI_EXPORT void *object_method(void *x, t_symbol *s, ...);
MAXAPI_EXPORT t_max_err object_method_typed(void *x, t_symbol *s, long ac, t_atom *av, t_atom *rv);
MAXAPI_EXPORT t_max_err object_method_parse(t_object *x, t_symbol *s, const char *parsestr,
                                            t_atom *rv);
MAXAPI_EXPORT method object_getmethod(void *x, t_symbol *s);
// One-argument typed calls; the method's result comes back in *rv.
MAXAPI_EXPORT t_max_err object_method_long(t_object *x, t_symbol *s, long a, t_atom *rv);
MAXAPI_EXPORT t_max_err object_method_float(t_object *x, t_symbol *s, float f, t_atom *rv);
MAXAPI_EXPORT t_max_err object_method_double(t_object *x, t_symbol *s, double f, t_atom *rv);
MAXAPI_EXPORT t_max_err object_method_sym(t_object *x, t_symbol *s, t_symbol *sym, t_atom *rv);
MAXAPI_EXPORT t_max_err object_method_obj(t_object *x, t_symbol *s, t_object *obj, t_atom *rv);

// Obex. A missing key gives MAX_ERR_GENERIC and a null value.
MAXAPI_EXPORT t_max_err object_obex_store(void *x, t_symbol *key, t_object *val);
MAXAPI_EXPORT t_max_err object_obex_lookup(void *x, t_symbol *key, t_object **val);
MAXAPI_EXPORT void object_obex_dumpout(void *x, const t_symbol *s, long argc, const t_atom *argv);

// Registration by name and notification.
MAXAPI_EXPORT void *object_register(t_symbol *name_space, t_symbol *s, void *x);
MAXAPI_EXPORT t_max_err object_unregister(void *x);
MAXAPI_EXPORT void *object_findregistered(t_symbol *name_space, t_symbol *s);
MAXAPI_EXPORT t_max_err object_findregisteredbyptr(t_symbol **name_space, t_symbol **s, void *x);
MAXAPI_EXPORT void *object_attach(t_symbol *name_space, t_symbol *s, void *x);
MAXAPI_EXPORT t_max_err object_detach(t_symbol *name_space, t_symbol *s, void *x);
MAXAPI_EXPORT t_max_err object_attach_byptr(void *x, void *registeredobject);
MAXAPI_EXPORT t_max_err object_detach_byptr(void *x, void *registeredobject);
MAXAPI_EXPORT t_max_err object_attach_byptr_register(void *x, void *object_to_attach,
                                                     t_symbol *reg_name_space);
// Calls "notify" (A_CANT: x, sender name, msg, sender, data) of every attached object;
// MAX_ERR_OUT_OF_MEM, none called, when memory does not suffice.
MAXAPI_EXPORT t_max_err object_notify(void *x, t_symbol *s, void *data);

// Console calls with the object as source.
MAXAPI_EXPORT void object_post(t_object *x, const char *s, ...)
    __attribute__((format(printf, 2, 3)));
MAXAPI_EXPORT void object_warn(t_object *x, const char *s, ...)
    __attribute__((format(printf, 2, 3)));
MAXAPI_EXPORT void object_error(t_object *x, const char *s, ...)
    __attribute__((format(printf, 2, 3)));
MAXAPI_EXPORT void object_error_obtrusive(t_object *x, const char *s, ...)
    __attribute__((format(printf, 2, 3)));
MAXAPI_EXPORT void object_bug(t_object *x, const char *s, ...)
    __attribute__((format(printf, 2, 3)));

// Attributes.
MAXAPI_EXPORT t_object *attribute_new(const char *name, t_symbol *type, long flags, method mget,
                                      method mset);
MAXAPI_EXPORT t_object *attr_offset_new(const char *name, const t_symbol *type, long flags,
                                        const method mget, const method mset, long offset);
// offsetcount: offset of a long holding the current count, 0 for a fixed array of size values.
MAXAPI_EXPORT t_object *attr_offset_array_new(const char *name, t_symbol *type, long size,
                                              long flags, method mget, method mset,
                                              long offsetcount, long offset);
MAXAPI_EXPORT t_max_err object_addattr(void *x, t_object *attr);
MAXAPI_EXPORT t_max_err object_deleteattr(void *x, t_symbol *attrsym);
MAXAPI_EXPORT t_max_err object_chuckattr(void *x, t_symbol *attrsym);
// Adds an attribute holding the given value (a property when x is an attribute object).
MAXAPI_EXPORT t_max_err object_addattr_format(t_object *x, const char *attrname, t_symbol *type,
                                              long flags, const char *fmt, ...);
MAXAPI_EXPORT t_max_err object_addattr_parse(t_object *x, const char *attrname, t_symbol *type,
                                             long flags, const char *parsestr);
MAXAPI_EXPORT t_max_err object_attr_addattr_format(t_object *x, const char *attrname,
                                                   const char *attrname2, const t_symbol *type,
                                                   long flags, const char *fmt, ...);
MAXAPI_EXPORT t_max_err object_attr_addattr_parse(t_object *x, const char *attrname,
                                                  const char *attrname2, const t_symbol *type,
                                                  long flags, const char *parsestr);
MAXAPI_EXPORT void *object_attr_get(void *x, t_symbol *attrname);
MAXAPI_EXPORT method object_attr_method(void *x, t_symbol *methodname, void **attr, long *get);
MAXAPI_EXPORT long object_attr_usercanset(void *x, t_symbol *s);
MAXAPI_EXPORT long object_attr_usercanget(void *x, t_symbol *s);
MAXAPI_EXPORT t_max_err object_attr_getnames(void *x, long *argc, t_symbol ***argv);
MAXAPI_EXPORT t_max_err object_attr_getvalueof(void *x, t_symbol *s, long *argc, t_atom **argv);
MAXAPI_EXPORT t_max_err object_attr_setvalueof(void *x, t_symbol *s, long argc, const t_atom *argv);
MAXAPI_EXPORT t_max_err object_attr_touch(t_object *x, t_symbol *attrname);
MAXAPI_EXPORT t_max_err object_attr_touch_parse(t_object *x, char *attrnames);
MAXAPI_EXPORT t_atom_long object_attr_getlong(void *x, t_symbol *s);
MAXAPI_EXPORT t_max_err object_attr_setlong(void *x, t_symbol *s, t_atom_long c);
MAXAPI_EXPORT t_atom_float object_attr_getfloat(void *x, t_symbol *s);
MAXAPI_EXPORT t_max_err object_attr_setfloat(void *x, t_symbol *s, t_atom_float c);
MAXAPI_EXPORT t_symbol *object_attr_getsym(void *x, t_symbol *s);
MAXAPI_EXPORT t_max_err object_attr_setsym(void *x, t_symbol *s, t_symbol *c);
MAXAPI_EXPORT char object_attr_getchar(void *x, t_symbol *s);
MAXAPI_EXPORT t_max_err object_attr_setchar(void *x, t_symbol *s, char c);
MAXAPI_EXPORT t_object *object_attr_getobj(void *x, t_symbol *s);
MAXAPI_EXPORT t_max_err object_attr_setobj(void *x, t_symbol *s, t_object *o);
MAXAPI_EXPORT long object_attr_getlong_array(void *x, t_symbol *s, long max, t_atom_long *vals);
MAXAPI_EXPORT t_max_err object_attr_setlong_array(void *x, t_symbol *s, long count,
                                                  t_atom_long *vals);
MAXAPI_EXPORT long object_attr_getchar_array(void *x, t_symbol *s, long max, t_uint8 *vals);
MAXAPI_EXPORT t_max_err object_attr_setchar_array(void *x, t_symbol *s, long count,
                                                  const t_uint8 *vals);
MAXAPI_EXPORT long object_attr_getfloat_array(void *x, t_symbol *s, long max, float *vals);
MAXAPI_EXPORT t_max_err object_attr_setfloat_array(void *x, t_symbol *s, long count, float *vals);
MAXAPI_EXPORT long object_attr_getdouble_array(void *x, t_symbol *s, long max, double *vals);
MAXAPI_EXPORT t_max_err object_attr_setdouble_array(void *x, t_symbol *s, long count, double *vals);
MAXAPI_EXPORT long object_attr_getsym_array(void *x, t_symbol *s, long max, t_symbol **vals);
MAXAPI_EXPORT t_max_err object_attr_setsym_array(void *x, t_symbol *s, long count, t_symbol **vals);
MAXAPI_EXPORT t_max_err object_attr_setparse(t_object *x, t_symbol *s, const char *parsestr);
MAXAPI_EXPORT void object_attr_getdump(void *x, t_symbol *s, long argc, t_atom *argv);
// Index of the first "@name" atom (ac when there is none).
MAXAPI_EXPORT long attr_args_offset(short ac, t_atom *av);
// Applies every "@name values..." group through the attribute setters.
MAXAPI_EXPORT void attr_args_process(void *x, short ac, t_atom *av);
typedef struct _dictionary t_dictionary;
// Stores the "@name value..." groups of the arguments in a dictionary.
MAXAPI_EXPORT void attr_args_dictionary(t_dictionary *x, short ac, t_atom *av);
MAXAPI_EXPORT t_max_err attr_addfilterset_clip(void *x, double min, double max, long usemin,
                                               long usemax);
MAXAPI_EXPORT t_max_err attr_addfilterget_clip(void *x, double min, double max, long usemin,
                                               long usemax);
// Clipping on get and on set.
MAXAPI_EXPORT t_max_err attr_addfilter_clip(void *x, double min, double max, long usemin,
                                            long usemax);

// Atoms.
MAXAPI_EXPORT t_max_err atom_setlong(t_atom *a, t_atom_long b);
MAXAPI_EXPORT t_max_err atom_setfloat(t_atom *a, double b);
MAXAPI_EXPORT t_max_err atom_setsym(t_atom *a, const t_symbol *b);
MAXAPI_EXPORT t_max_err atom_setobj(t_atom *a, void *b);
MAXAPI_EXPORT t_atom_long atom_getlong(const t_atom *a);   // float truncated, else 0
MAXAPI_EXPORT t_atom_float atom_getfloat(const t_atom *a); // long converted, else 0
MAXAPI_EXPORT t_symbol *atom_getsym(const t_atom *a);      // non-symbol: the empty symbol
MAXAPI_EXPORT void *atom_getobj(const t_atom *a);
MAXAPI_EXPORT long atom_getcharfix(const t_atom *a);
MAXAPI_EXPORT long atom_gettype(const t_atom *a);
MAXAPI_EXPORT t_max_err atom_arg_getlong(t_atom_long *c, long idx, long ac, const t_atom *av);
MAXAPI_EXPORT long atom_arg_getfloat(float *c, long idx, long ac, const t_atom *av);
MAXAPI_EXPORT long atom_arg_getdouble(double *c, long idx, long ac, const t_atom *av);
MAXAPI_EXPORT long atom_arg_getsym(t_symbol **c, long idx, long ac, const t_atom *av);
MAXAPI_EXPORT t_max_err atom_setlong_array(long ac, t_atom *av, long count, t_atom_long *vals);
MAXAPI_EXPORT t_max_err atom_setfloat_array(long ac, t_atom *av, long count, float *vals);
MAXAPI_EXPORT t_max_err atom_setdouble_array(long ac, t_atom *av, long count, double *vals);
MAXAPI_EXPORT t_max_err atom_setsym_array(long ac, t_atom *av, long count, t_symbol **vals);
MAXAPI_EXPORT t_max_err atom_setatom_array(long ac, t_atom *av, long count, t_atom *vals);
MAXAPI_EXPORT t_max_err atom_setobj_array(long ac, t_atom *av, long count, t_object **vals);
MAXAPI_EXPORT t_max_err atom_setchar_array(long ac, t_atom *av, long count, unsigned char *vals);
MAXAPI_EXPORT t_max_err atom_getlong_array(long ac, t_atom *av, long count, t_atom_long *vals);
MAXAPI_EXPORT t_max_err atom_getfloat_array(long ac, t_atom *av, long count, float *vals);
MAXAPI_EXPORT t_max_err atom_getdouble_array(long ac, t_atom *av, long count, double *vals);
MAXAPI_EXPORT t_max_err atom_getsym_array(long ac, t_atom *av, long count, t_symbol **vals);
MAXAPI_EXPORT t_max_err atom_getatom_array(long ac, t_atom *av, long count, t_atom *vals);
MAXAPI_EXPORT t_max_err atom_getobj_array(long ac, t_atom *av, long count, t_object **vals);
MAXAPI_EXPORT t_max_err atom_getchar_array(long ac, t_atom *av, long count, unsigned char *vals);
// Room for at least minsize atoms: reuses *av when it holds enough (*ac),
// else allocates (sysmem_newptr) and sets *alloc to 1.
MAXAPI_EXPORT t_max_err atom_alloc(long *ac, t_atom **av, char *alloc);
MAXAPI_EXPORT t_max_err atom_alloc_array(long minsize, long *ac, t_atom **av, char *alloc);

// Text of atoms, separated by spaces; floats with six significant digits.
#define OBEX_UTIL_ATOM_GETTEXT_DEFAULT 0x00000000
#define OBEX_UTIL_ATOM_GETTEXT_TRUNCATE_ZEROS 0x00000001
#define OBEX_UTIL_ATOM_GETTEXT_SYM_NO_QUOTE 0x00000002
#define OBEX_UTIL_ATOM_GETTEXT_SYM_FORCE_QUOTE 0x00000004
#define OBEX_UTIL_ATOM_GETTEXT_COMMA_DELIM 0x00000008
#define OBEX_UTIL_ATOM_GETTEXT_FORCE_ZEROS 0x00000010
#define OBEX_UTIL_ATOM_GETTEXT_NUM_HI_RES 0x00000020
#define OBEX_UTIL_ATOM_GETTEXT_NUM_LO_RES 0x00000040
// *text null: allocated (caller frees with sysmem_freeptr); *textsize is the
// size including the terminator.
MAXAPI_EXPORT t_max_err atom_gettext(long ac, t_atom *av, long *textsize, char **text, long flags);
// Parses words (numbers become longs or floats, "double quotes" group);
// *av null: allocated, caller frees with sysmem_freeptr.
MAXAPI_EXPORT t_max_err atom_setparse(long *ac, t_atom **av, const char *parsestr);
MAXAPI_EXPORT t_max_err atom_setformat(long *ac, t_atom **av, const char *fmt, ...);
MAXAPI_EXPORT t_max_err symbolarray_sort(long ac, t_symbol **av);

// State of objects for pattr and the preset object: calls the object's
// "getvalueof" method (t_max_err f(x, long *ac, t_atom **av)) or its
// "setvalueof" method (t_max_err f(x, long ac, t_atom *av)). MAX_ERR_GENERIC
// when the object has no such method, else the method's result.
MAXAPI_EXPORT t_max_err object_getvalueof(void *x, long *ac, t_atom **av);
MAXAPI_EXPORT t_max_err object_setvalueof(void *x, long ac, t_atom *av);
// The standard "inletinfo" handler: every inlet but the leftmost is cold (*t = 1).
MAXAPI_EXPORT void stdinletinfo(t_object *s, void *b, long a, char *t);

END_USING_C_LINKAGE

#include "ext_obex_util.h"

#endif
