// The editor's keyword symbols: one global per keyword, interned once and
// compared by identity (ikelo_s_fgcolor for "fgcolor"; ikelo_s_empty_string is
// the empty symbol).
#ifndef KELOEDITOR_IKELO_SYMBOLS_H
#define KELOEDITOR_IKELO_SYMBOLS_H

#include "ext.h"

BEGIN_USING_C_LINKAGE

#define IKELO_KEYWORD(id, text) extern t_symbol *ikelo_s_##id;
#include "keloeditor/interface/ikelo_keywords.def"
#undef IKELO_KEYWORD

// Interns every keyword, in order; later calls do nothing.
void imaxkelo_init_symbol(void);

END_USING_C_LINKAGE

#endif
