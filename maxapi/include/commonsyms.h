// Max's table of frequently used symbols, interned once.
#ifndef MAXAPI_COMMONSYMS_H
#define MAXAPI_COMMONSYMS_H

#include "ext_mess.h"

BEGIN_USING_C_LINKAGE

typedef struct _common_symbols_table {
  long version;
  t_symbol *s__preset;     // "_preset"
  t_symbol *s_anything;    // "anything"
  t_symbol *s_attr_modified; // "attr_modified"
  t_symbol *s_bang;        // "bang"
  t_symbol *s_box;         // "box"
  t_symbol *s_buffer_tilde; // "buffer~"
  t_symbol *s_dictionary;  // "dictionary"
  t_symbol *s_dirty;       // "dirty"
  t_symbol *s_dsp64;       // "dsp64"
  t_symbol *s_dumpout;     // "dumpout"
  t_symbol *s_float;       // "float"
  t_symbol *s_free;        // "free"
  t_symbol *s_int;         // "int"
  t_symbol *s_label;       // "label"
  t_symbol *s_list;        // "list"
  t_symbol *s_nobox;       // "nobox"
  t_symbol *s_none;        // "none"
  t_symbol *s_nothing;     // ""
  t_symbol *s_notify;      // "notify"
  t_symbol *s_signal;      // "signal"
  t_symbol *s_sizeinsamps; // "sizeinsamps"
  t_symbol *s_sr;          // "sr"
  t_symbol *s_symbol;      // "symbol"
} t_common_symbols_table;

// Filled by common_symbols_init (also on first use of common_symbols_gettable).
MAXAPI_EXPORT extern t_common_symbols_table *_common_symbols;

#define _sym__preset (_common_symbols->s__preset)
#define _sym_anything (_common_symbols->s_anything)
#define _sym_attr_modified (_common_symbols->s_attr_modified)
#define _sym_bang (_common_symbols->s_bang)
#define _sym_box (_common_symbols->s_box)
#define _sym_buffer_tilde (_common_symbols->s_buffer_tilde)
#define _sym_dictionary (_common_symbols->s_dictionary)
#define _sym_dirty (_common_symbols->s_dirty)
#define _sym_dsp64 (_common_symbols->s_dsp64)
#define _sym_dumpout (_common_symbols->s_dumpout)
#define _sym_float (_common_symbols->s_float)
#define _sym_free (_common_symbols->s_free)
#define _sym_int (_common_symbols->s_int)
#define _sym_label (_common_symbols->s_label)
#define _sym_list (_common_symbols->s_list)
#define _sym_nobox (_common_symbols->s_nobox)
#define _sym_none (_common_symbols->s_none)
#define _sym_nothing (_common_symbols->s_nothing)
#define _sym_notify (_common_symbols->s_notify)
#define _sym_signal (_common_symbols->s_signal)
#define _sym_sizeinsamps (_common_symbols->s_sizeinsamps)
#define _sym_sr (_common_symbols->s_sr)
#define _sym_symbol (_common_symbols->s_symbol)

// Interns the table (again on every call; interning is idempotent).
MAXAPI_EXPORT void common_symbols_init(void);
MAXAPI_EXPORT t_common_symbols_table *common_symbols_gettable(void);

END_USING_C_LINKAGE

#endif
