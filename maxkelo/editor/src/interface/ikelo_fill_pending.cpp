/*
 * Puts the scatterplot symbol's text into the record head as both the interface name and the
 * editor kind.
 */
#include "ikelo_fill.h"
#include "keloeditor/interface/ikelo_symbols.h"

namespace ikelo {

static void nameOnly(_drel_guiInterface *h, t_symbol *name, t_symbol *kind)
{
  h->interface_name = name->s_name;
  h->editor_kind = kind->s_name;
}

void fillScatterplot(_drel_guiInterfaceScatterplot *t)
{
  nameOnly(head(t), ikelo_s_scatterplot, ikelo_s_scatterplot);
}

} // namespace ikelo
