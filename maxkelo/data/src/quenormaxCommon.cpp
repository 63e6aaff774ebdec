/*
 * Fills one table of interned Max symbols and escapes text for XML. Slot i of the table takes word
 * i of the list built from the definition file. InitCommonSymbols publishes the table's address
 * only after filling it, so a reader that gets the pointer through an acquire load also sees the
 * symbols.
 */
#include "kelodata/quenormaxCommon.h"

#include "commonsyms.h"

namespace quenormax {

namespace {

CommonSymbols table;

const char *const kWords[] = {
#define QUENORMAX_SYM(member, text) text,
#include "kelodata/quenormaxCommonSymbols.def"
#undef QUENORMAX_SYM
};

// The table is filled as a plain array, so it may hold nothing but t_symbol pointers.
static_assert(sizeof(kWords) / sizeof(kWords[0]) == sizeof(CommonSymbols) / sizeof(t_symbol *),
              "one word per table entry");

inline bool isBlank(char c)
{
  return c == ' ' || c == '\t';
}

} // namespace

CommonSymbols *common_symbols = nullptr;

void quenormax_common_symbols_gettable()
{
  t_symbol **slots = reinterpret_cast<t_symbol **>(&table);
  for (size_t i = 0; i < sizeof(kWords) / sizeof(kWords[0]); ++i)
    slots[i] = gensym(kWords[i]);
}

CommonSymbols *InitCommonSymbols()
{
  common_symbols_init();
  quenormax_common_symbols_gettable();
  __atomic_store_n(&common_symbols, &table, __ATOMIC_RELEASE);
  return &table;
}

int CommonSymbolsCount()
{
  return (int)(sizeof(kWords) / sizeof(kWords[0]));
}

std::string xmlencode(const char *text)
{
  return text ? xmlencode(std::string(text)) : std::string();
}

std::string xmlencode(const std::string &s)
{
  std::string out;
  out.reserve((size_t)(s.size() * 1.1));
  const size_t n = s.size();
  for (size_t i = 0; i < n; ++i) {
    char c = s[i];
    switch (c) {
    case '"':
      out += "&quot;";
      continue;
    case '&':
      out += "&amp;";
      continue;
    case '\'':
      out += "&apos;";
      continue;
    case '>':
      out += "&gt;";
      continue;
    case '<':
      break;
    default:
      out += c;
      continue;
    }
    // An opening bracket is kept only before an optional slash, one of b, i, m or o and a closing
    // bracket, or before br, optional blanks and a closing slash and bracket. For a closing b tag
    // at i = 0, j is 2, four characters are copied and i becomes 3, so the loop goes on after the
    // tag.
    size_t j = i + 1;
    if (j < n && s[j] == '/')
      j = i + 2;
    if (j + 1 < n && (s[j] == 'b' || s[j] == 'i' || s[j] == 'm' || s[j] == 'o') &&
        s[j + 1] == '>') {
      out.append(s, i, j + 2 - i);
      i = j + 1;
      continue;
    }
    if (j + 1 < n && s[j] == 'b' && s[j + 1] == 'r') {
      size_t k = j + 2;
      while (k < n && isBlank(s[k]))
        ++k;
      if (k + 1 < n && s[k] == '/' && s[k + 1] == '>') {
        out.append(s, i, k + 2 - i);
        i = k + 1;
        continue;
      }
    }
    out += "&lt;";
  }
  return out;
}

} // namespace quenormax
