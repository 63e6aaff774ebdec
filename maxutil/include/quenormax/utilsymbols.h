// Symbols the utility library compares and sends, interned once.
#ifndef QUENORMAX_UTILSYMBOLS_H
#define QUENORMAX_UTILSYMBOLS_H

#include "ext.h"

namespace quenormax {

struct UtilSymbols {
  t_symbol *s_label;
  t_symbol *s_default;
  t_symbol *s_order;
  t_symbol *s_enumvals;
  t_symbol *s_invisible;
  t_symbol *s_dontreset;
  t_symbol *s_maxvalue;
  t_symbol *s_minvalue;
  t_symbol *s_units;
  t_symbol *s_description;
  t_symbol *s_category;
  t_symbol *s_digest;
  t_symbol *s_comma;
  t_symbol *s_dumpout;
  t_symbol *s_recallpreset;
  t_symbol *s_none;
  t_symbol *s_list;
  t_symbol *s_dictionary;
  t_symbol *s_classdescription;
  t_symbol *s_classdigest;
  t_symbol *s_classseealso;
  t_symbol *s_externalversion;
  t_symbol *s_arguments;
  t_symbol *s_methods;
  t_symbol *s_inlets;
  t_symbol *s_outlets;
  t_symbol *s_object;
  t_symbol *s_preset;
  t_symbol *s_patcher;
  t_symbol *s_empty;
};

// The table, filled on first use (gensym is safe from any thread).
const UtilSymbols &LibSymbols();
// Sets up Max's and the package's common-symbol tables and this library's
// symbols.
void InitLibrarySymbols();

} // namespace quenormax

#endif
