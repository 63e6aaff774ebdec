/*
 * Interns the library's symbols once and keeps them in a single table. gensym returns the same
 * pointer for equal text, so symbols from this table can be compared by address.
 */
#include "quenormax/utilsymbols.h"

#include "kelodata/quenormaxCommon.h"

namespace quenormax {

namespace {

UtilSymbols MakeSymbols()
{
  UtilSymbols s;
  s.s_label = gensym("label");
  s.s_default = gensym("default");
  s.s_order = gensym("order");
  s.s_enumvals = gensym("enumvals");
  s.s_invisible = gensym("invisible");
  s.s_dontreset = gensym("dontreset");
  s.s_maxvalue = gensym("maxvalue");
  s.s_minvalue = gensym("minvalue");
  s.s_units = gensym("units");
  s.s_description = gensym("description");
  s.s_category = gensym("category");
  s.s_digest = gensym("digest");
  s.s_comma = gensym(",");
  s.s_dumpout = gensym("dumpout");
  s.s_recallpreset = gensym("recallpreset");
  s.s_none = gensym("none");
  s.s_list = gensym("list");
  s.s_dictionary = gensym("dictionary");
  s.s_classdescription = gensym("classdescription");
  s.s_classdigest = gensym("classdigest");
  s.s_classseealso = gensym("classseealso");
  s.s_externalversion = gensym("externalversion");
  s.s_arguments = gensym("arguments");
  s.s_methods = gensym("methods");
  s.s_inlets = gensym("inlets");
  s.s_outlets = gensym("outlets");
  s.s_object = gensym("object");
  // The texts here and on the next line are names that Max itself binds, so they must stay exactly
  // as written.
  s.s_preset = gensym("_preset");
  s.s_patcher = gensym("#P");
  s.s_empty = gensym("");
  return s;
}

} // namespace

// The table is built at the first call, which C++ runs once even if several threads arrive
// together.
const UtilSymbols &LibSymbols()
{
  static const UtilSymbols symbols = MakeSymbols();
  return symbols;
}

void InitLibrarySymbols()
{
  InitCommonSymbols();
  LibSymbols();
}

} // namespace quenormax
