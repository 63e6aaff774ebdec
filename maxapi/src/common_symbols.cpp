// Max's common symbols.
#include "ext.h"

#include "commonsyms.h"

#include <mutex>

// Interns a fixed set of names once per process and publishes them through one static table, so
// that code can compare symbol pointers instead of strings. Both entry points fill the table
// through the same once_flag, whichever is called first; the global pointer stays null until then.
t_common_symbols_table *_common_symbols = nullptr;

namespace {

t_common_symbols_table table;
std::once_flag filled;

void fill()
{
  table.version = 1;
  table.s__preset = gensym("_preset");
  table.s_anything = gensym("anything");
  table.s_attr_modified = gensym("attr_modified");
  table.s_bang = gensym("bang");
  table.s_box = gensym("box");
  table.s_buffer_tilde = gensym("buffer~");
  table.s_dictionary = gensym("dictionary");
  table.s_dirty = gensym("dirty");
  table.s_dsp64 = gensym("dsp64");
  table.s_dumpout = gensym("dumpout");
  table.s_float = gensym("float");
  table.s_free = gensym("free");
  table.s_int = gensym("int");
  table.s_label = gensym("label");
  table.s_list = gensym("list");
  table.s_nobox = gensym("nobox");
  table.s_none = gensym("none");
  table.s_nothing = gensym("");
  table.s_notify = gensym("notify");
  table.s_signal = gensym("signal");
  table.s_sizeinsamps = gensym("sizeinsamps");
  table.s_sr = gensym("sr");
  table.s_symbol = gensym("symbol");
  // Assigned after the fields, so that the pointer becomes non-null only when the table is
  // complete.
  _common_symbols = &table;
}

} // namespace

void common_symbols_init(void)
{
  std::call_once(filled, fill);
}

t_common_symbols_table *common_symbols_gettable(void)
{
  std::call_once(filled, fill);
  return &table;
}
