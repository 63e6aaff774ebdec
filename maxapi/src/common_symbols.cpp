// Max's common symbols.
#include "ext.h"

#include "common_symbols.h"

#include <mutex>

namespace {

t_common_symbols_table table;
std::once_flag filled;

void fill()
{
  table.s_nothing = gensym("");
  table.s_bang = gensym("bang");
  table.s_int = gensym("int");
  table.s_float = gensym("float");
  table.s_list = gensym("list");
  table.s_symbol = gensym("symbol");
  table.s_anything = gensym("anything");
  table.s_signal = gensym("signal");
  table.s_box = gensym("box");
  table.s_nobox = gensym("nobox");
  table.s_dirty = gensym("dirty");
  table.s_sizeinsamps = gensym("sizeinsamps");
  table.s_sr = gensym("sr");
  table.s_buffer_tilde = gensym("buffer~");
  table.s_none = gensym("none");
  table.s_label = gensym("label");
  table.s_dumpout = gensym("dumpout");
  table.s_notify = gensym("notify");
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
