// Max's table of frequently used symbols, interned once.
#ifndef MAXAPI_COMMON_SYMBOLS_H
#define MAXAPI_COMMON_SYMBOLS_H

#include "ext_mess.h"

BEGIN_USING_C_LINKAGE

typedef struct _common_symbols_table {
  t_symbol *s_nothing; // ""
  t_symbol *s_bang;
  t_symbol *s_int;
  t_symbol *s_float;
  t_symbol *s_list;
  t_symbol *s_symbol;
  t_symbol *s_anything;
  t_symbol *s_signal;
  t_symbol *s_box;
  t_symbol *s_nobox;
  t_symbol *s_dirty;
  t_symbol *s_sizeinsamps;
  t_symbol *s_sr;
  t_symbol *s_buffer_tilde;
  t_symbol *s_none;
  t_symbol *s_label;
  t_symbol *s_dumpout;
  t_symbol *s_notify;
} t_common_symbols_table;

// Interns the table (again on every call; interning is idempotent).
MAXAPI_EXPORT void common_symbols_init(void);
// The table, filled on first use.
MAXAPI_EXPORT t_common_symbols_table *common_symbols_gettable(void);

END_USING_C_LINKAGE

#endif
