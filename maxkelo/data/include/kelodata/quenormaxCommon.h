// XML text escaping for reference pages, and the process-wide table of
// common symbols interned at class initialisation.
#ifndef QUENORMAX_COMMON_H
#define QUENORMAX_COMMON_H

#include <string>

#include "ext.h"

namespace quenormax {

// One interned symbol per word, in the order of quenormaxCommonSymbols.def.
struct CommonSymbols {
#define QUENORMAX_SYM(member, text) t_symbol *member;
#include "kelodata/quenormaxCommonSymbols.def"
#undef QUENORMAX_SYM
};

// The table published by InitCommonSymbols (null before the first call).
extern CommonSymbols *common_symbols;

// Max's own common symbols, then this table (filled again on every call);
// returns the table.
CommonSymbols *InitCommonSymbols();
// Interns every word into the table.
void quenormax_common_symbols_gettable();
// Number of words of the table.
int CommonSymbolsCount();

// The text with ", &, ' and > replaced by entities and every < escaped except
// the tags <b> <i> <m> <o>, their closing forms, and <br/> (blanks allowed
// before the slash).
std::string xmlencode(const std::string &text);
std::string xmlencode(const char *text);

} // namespace quenormax

#endif
