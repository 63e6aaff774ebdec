/*
 * Defines a null symbol pointer per listed keyword and interns them all; once ikelo_s_add is set,
 * later calls return.
 */
#include "keloeditor/interface/ikelo_symbols.h"

#define IKELO_KEYWORD(id, text) t_symbol *ikelo_s_##id = nullptr;
#include "keloeditor/interface/ikelo_keywords.def"
#undef IKELO_KEYWORD

void imaxkelo_init_symbol(void)
{
  if (ikelo_s_add)
    return;
#define IKELO_KEYWORD(id, text) ikelo_s_##id = gensym(text);
#include "keloeditor/interface/ikelo_keywords.def"
#undef IKELO_KEYWORD
}
