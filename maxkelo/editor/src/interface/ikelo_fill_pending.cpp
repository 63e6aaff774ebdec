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
void fillBufferWave(_drelGuiInterfaceWave *t)
{
  nameOnly(head(t), ikelo_s_buffer_wave, ikelo_s_wave);
}
void fillBufferMultiwave(_drelGuiInterfaceMultiwave *t)
{
  nameOnly(head(t), ikelo_s_buffer_multiwave, ikelo_s_multiwave);
}
void fillBufferPixels(_drel_guiInterfacePixels *t)
{
  nameOnly(head(t), ikelo_s_buffer_pixels, ikelo_s_pixels);
}
void fillBufferMatrix(_drelGuiInterfaceMatrix *t)
{
  nameOnly(head(t), ikelo_s_buffer_matrix, ikelo_s_matrix);
}

} // namespace ikelo
