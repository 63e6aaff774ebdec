// Core records of the Max API layer: symbols, atoms, objects, classes.
// Separately built externals read each other's objects, so every layout here
// is fixed and checked with static assertions.
#ifndef MAXAPI_EXT_MESS_H
#define MAXAPI_EXT_MESS_H

#include "ext_prefix.h"

BEGIN_USING_C_LINKAGE

struct object;
struct messlist;
struct inlet;
struct outlet;

// Interned name: s_name first, then the binding slot.
typedef struct symbol {
  char *s_name;
  struct object *s_thing;
} t_symbol;

union word {
  t_atom_long w_long;
  t_atom_float w_float;
  struct symbol *w_sym;
  struct object *w_obj;
};

// A 16-bit type tag then a 64-bit payload.
typedef struct atom {
  short a_type;
  union word a_w;
} t_atom;

enum e_max_atomtypes {
  A_NOTHING = 0,
  A_LONG = 1,
  A_FLOAT = 2,
  A_SYM = 3,
  A_OBJ = 4,
  A_DEFLONG = 5,
  A_DEFFLOAT = 6,
  A_DEFSYM = 7,
  A_GIMME = 8,
  A_CANT = 9,
  A_SEMI = 10,
  A_COMMA = 11,
  A_DOLLAR = 12,
  A_DOLLSYM = 13,
  A_GIMMEBACK = 14,
  A_DEFER = 0x41,
  A_USURP = 0x42,
  A_DEFER_LOW = 0x43,
  A_USURP_LOW = 0x44
};

enum e_max_errorcodes {
  MAX_ERR_NONE = 0,
  MAX_ERR_GENERIC = -1,
  MAX_ERR_INVALID_PTR = -2,
  MAX_ERR_DUPLICATE = -3,
  MAX_ERR_OUT_OF_MEM = -4
};

// As on macOS: methods with more arguments are cast to their exact type.
typedef void *(*method)(void *);
typedef long (*t_intmethod)(void *);
typedef void (*zero_method)(void *);

// Value of o_magic while an object is alive.
#define MAGIC 1758379419L
#define OB_MAGIC MAGIC
#define NOGOOD(x) (!(x) || ((struct object *)(x))->o_magic != MAGIC)

#define MSG_MAXARG 7

// Object header, first member of every object.
typedef struct object {
  struct messlist *o_messlist; // the object's class (t_class *)
  t_ptr_int o_magic;           // MAGIC while alive
  struct inlet *o_inlet;       // layer-owned: inlets and proxies
  struct outlet *o_outlet;     // layer-owned: outlets, leftmost first
  void *o_obex;                // layer-owned: obex, attributes, attachments
} t_object;

// One message of a class: name, function, argument types (0-terminated).
typedef struct messlist {
  struct symbol *m_sym;
  method m_fun;
  char m_type[MSG_MAXARG + 1];
} t_messlist;

// Class record. c_messlist[0] is a placeholder entry; registered messages
// follow in registration order; c_messcount counts all entries.
typedef struct maxclass {
  struct symbol *c_sym;       // class name
  struct symbol *c_namespace; // "box", "nobox" or null before class_register
  method c_new;
  method c_freefun;
  method c_menufun;
  long c_size;
  long c_flags;
  long c_messcount;
  t_messlist *c_messlist;
  char c_newtype[MSG_MAXARG + 1];
  void *c_impl; // layer-owned: attributes, lookup tables
} t_class;

typedef t_object t_patcher;
typedef t_object t_box;
typedef void t_outlet;
typedef void t_inlet;
typedef void t_binbuf;
typedef void t_clock;
typedef void t_qelem;

enum e_max_class_flags {
  CLASS_FLAG_BOX = 0x00000001L,
  CLASS_FLAG_POLYGLOT = 0x00000002L,
  CLASS_FLAG_NEWDICTIONARY = 0x00000004L,
  CLASS_FLAG_REGISTERED = 0x00000008L,
  CLASS_FLAG_UIOBJECT = 0x00000010L,
  CLASS_FLAG_ALIAS = 0x00000020L,
  CLASS_FLAG_MULTITOUCH = 0x00000040L,
  CLASS_FLAG_DO_NOT_PARSE_ATTR_ARGS = 0x00000080L,
  CLASS_FLAG_DO_NOT_ZERO = 0x00000100L,
  CLASS_FLAG_NOATTRIBUTES = 0x00010000L,
  CLASS_FLAG_OWNATTRIBUTES = 0x00020000L,
  CLASS_FLAG_PARAMETER = 0x00040000L,
  CLASS_FLAG_RETYPEABLE = 0x00080000L,
  CLASS_FLAG_OBJECT_METHOD = 0x00100000L
};

END_USING_C_LINKAGE

#ifdef __cplusplus
static_assert(sizeof(t_symbol) == 16, "t_symbol layout");
static_assert(offsetof(t_symbol, s_name) == 0, "s_name first");
static_assert(offsetof(t_symbol, s_thing) == 8, "s_thing second");
static_assert(sizeof(t_atom) == 16, "t_atom layout");
static_assert(sizeof(((t_atom *)0)->a_type) == 2, "16-bit type tag");
static_assert(offsetof(t_atom, a_w) == 8, "64-bit payload after the tag");
static_assert(sizeof(t_atom_long) == 8, "t_atom_long is 64-bit");
static_assert(sizeof(t_object) == 40, "t_object layout");
static_assert(offsetof(t_object, o_magic) == 8, "o_magic place");
static_assert(sizeof(t_messlist) == 24, "t_messlist layout");
static_assert(offsetof(t_class, c_flags) == 48, "c_flags place");
static_assert(offsetof(t_class, c_messcount) == 56, "c_messcount place");
static_assert(offsetof(t_class, c_messlist) == 64, "c_messlist place");
static_assert(sizeof(t_class) == 88, "t_class layout");
#else
_Static_assert(sizeof(t_symbol) == 16, "t_symbol layout");
_Static_assert(sizeof(t_atom) == 16, "t_atom layout");
_Static_assert(offsetof(t_atom, a_w) == 8, "64-bit payload after the tag");
_Static_assert(sizeof(t_object) == 40, "t_object layout");
#endif

#endif
