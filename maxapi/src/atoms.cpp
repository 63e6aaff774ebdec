// Atom helpers, atom text and parsing.
#include "core.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Builds, reads and converts atoms, and turns atom lists into text and back. parse_words tries an
// unquoted word as a long, then as a float, and else keeps it as a symbol; atom_text writes one
// atom as text. Readers such as atom_getlong return a zero value for a type they cannot convert,
// while the atom_arg_ calls report an error and leave the caller's variable alone. Parsed and
// formatted lists reach the caller through give_atoms and atom_alloc_array, which reuse the
// caller's array when it is large enough and otherwise allocate one for the caller to free.
bool parse_long(const std::string &w, t_atom_long *out)
{
  size_t i = 0;
  if (i < w.size() && (w[i] == '-' || w[i] == '+'))
    ++i;
  if (i == w.size())
    return false;
  for (size_t k = i; k < w.size(); ++k)
    if (!std::isdigit((unsigned char)w[k]))
      return false;
  // strtoll reports overflow through errno and does not clear it on success. A word such as
  // 99999999999999999999 fails here and becomes a float in parse_words.
  errno = 0;
  long long v = std::strtoll(w.c_str(), nullptr, 10);
  if (errno)
    return false;
  *out = (t_atom_long)v;
  return true;
}

bool parse_float(const std::string &w, double *out)
{
  size_t i = 0;
  if (i < w.size() && (w[i] == '-' || w[i] == '+'))
    ++i;
  if (i == w.size())
    return false;
  // strtod would also accept words such as inf and nan; asking for a digit, or a point and a
  // digit, keeps those as symbols.
  bool digit = std::isdigit((unsigned char)w[i]) ||
               (w[i] == '.' && i + 1 < w.size() && std::isdigit((unsigned char)w[i + 1]));
  if (!digit)
    return false;
  char *end = nullptr;
  double v = std::strtod(w.c_str(), &end);
  // The whole word must be used up: 2.5 passes, while 2.5x stops at the x and stays a symbol.
  if (!end || *end)
    return false;
  *out = v;
  return true;
}

std::vector<t_atom> parse_words(const char *text)
{
  std::vector<t_atom> out;
  if (!text)
    return out;
  const char *p = text;
  while (*p) {
    while (*p && std::isspace((unsigned char)*p))
      ++p;
    if (!*p)
      break;
    std::string word;
    bool quoted = false;
    if (*p == '"') {
      quoted = true;
      ++p;
      while (*p && *p != '"') {
        if (*p == '\\' && p[1])
          ++p;
        word += *p++;
      }
      if (*p == '"')
        ++p;
    } else {
      while (*p && !std::isspace((unsigned char)*p)) {
        if (*p == '\\' && p[1])
          ++p;
        word += *p++;
      }
    }
    t_atom a;
    t_atom_long l;
    double f;
    // Long goes first, because parse_float accepts whole numbers too.
    if (!quoted && parse_long(word, &l))
      atom_setlong(&a, l);
    else if (!quoted && parse_float(word, &f))
      atom_setfloat(&a, f);
    else
      atom_setsym(&a, gensym(word.c_str()));
    out.push_back(a);
  }
  return out;
}

// An empty list sets the count to 0 and leaves *av as it was, so a caller that frees *av should
// start it at null.
t_max_err give_atoms(const std::vector<t_atom> &atoms, long *ac, t_atom **av)
{
  if (!ac || !av)
    return MAX_ERR_INVALID_PTR;
  char alloc = 0;
  if (atoms.empty()) {
    *ac = 0;
    return MAX_ERR_NONE;
  }
  if (atom_alloc_array((long)atoms.size(), ac, av, &alloc))
    return MAX_ERR_OUT_OF_MEM;
  // A reused array still has its capacity in *ac, so the count is set afterwards: 3 atoms in an
  // array of 10 give 3.
  std::copy(atoms.begin(), atoms.end(), *av);
  *ac = (long)atoms.size();
  return MAX_ERR_NONE;
}

std::string atom_text(const t_atom &a, long flags)
{
  char buf[64];
  switch (a.a_type) {
  case A_LONG:
    std::snprintf(buf, sizeof buf, "%" PRIdPTR, (intptr_t)a.a_w.w_long);
    return buf;
  case A_FLOAT:
    std::snprintf(buf, sizeof buf, (flags & OBEX_UTIL_ATOM_GETTEXT_NUM_HI_RES) ? "%.17g" : "%g",
                  a.a_w.w_float);
    // A float that prints like a whole number gets a point, 3 becoming 3., so that parsing reads a
    // float again. The n in the set leaves nan and inf as they are.
    if ((flags & OBEX_UTIL_ATOM_GETTEXT_FORCE_ZEROS) && !std::strpbrk(buf, ".eEn"))
      std::strcat(buf, ".");
    return buf;
  case A_SYM: {
    std::string s = a.a_w.w_sym ? a.a_w.w_sym->s_name : "";
    // An empty symbol or one with a blank would read back as nothing or as several words, so it is
    // quoted. The force flag wins over the no-quote flag.
    bool quote = (flags & OBEX_UTIL_ATOM_GETTEXT_SYM_FORCE_QUOTE) ||
                 (!(flags & OBEX_UTIL_ATOM_GETTEXT_SYM_NO_QUOTE) &&
                  (s.empty() || s.find_first_of(" \t\n") != std::string::npos));
    return quote ? "\"" + s + "\"" : s;
  }
  case A_OBJ:
    return "<object>";
  case A_SEMI:
    return ";";
  case A_COMMA:
    return ",";
  default:
    return "";
  }
}

} // namespace

extern "C" {

t_max_err atom_setlong(t_atom *a, t_atom_long b)
{
  if (!a)
    return MAX_ERR_INVALID_PTR;
  a->a_type = A_LONG;
  a->a_w.w_long = b;
  return MAX_ERR_NONE;
}

t_max_err atom_setfloat(t_atom *a, double b)
{
  if (!a)
    return MAX_ERR_INVALID_PTR;
  a->a_type = A_FLOAT;
  a->a_w.w_float = b;
  return MAX_ERR_NONE;
}

t_max_err atom_setsym(t_atom *a, const t_symbol *b)
{
  if (!a)
    return MAX_ERR_INVALID_PTR;
  a->a_type = A_SYM;
  a->a_w.w_sym = const_cast<t_symbol *>(b);
  return MAX_ERR_NONE;
}

t_max_err atom_setobj(t_atom *a, void *b)
{
  if (!a)
    return MAX_ERR_INVALID_PTR;
  a->a_type = A_OBJ;
  a->a_w.w_obj = static_cast<t_object *>(b);
  return MAX_ERR_NONE;
}

t_atom_long atom_getlong(const t_atom *a)
{
  if (!a)
    return 0;
  if (a->a_type == A_LONG)
    return a->a_w.w_long;
  if (a->a_type == A_FLOAT) {
    double f = a->a_w.w_float;
    // NaN is the one value that differs from itself. Converting it, or a float outside the integer
    // range, is undefined in C++, so NaN gives 0 and the others stop at the ends of the range.
    if (!(f == f))
      return 0;
    if (f >= 9.2233720368547758e18)
      return INTPTR_MAX;
    if (f <= -9.2233720368547758e18)
      return INTPTR_MIN;
    return (t_atom_long)f;
  }
  return 0;
}

t_atom_float atom_getfloat(const t_atom *a)
{
  if (!a)
    return 0;
  if (a->a_type == A_FLOAT)
    return a->a_w.w_float;
  if (a->a_type == A_LONG)
    return (double)a->a_w.w_long;
  return 0;
}

t_symbol *atom_getsym(const t_atom *a)
{
  if (a && a->a_type == A_SYM && a->a_w.w_sym)
    return a->a_w.w_sym;
  return maxapi::empty_symbol();
}

void *atom_getobj(const t_atom *a)
{
  if (a && a->a_type == A_OBJ)
    return a->a_w.w_obj;
  return nullptr;
}

// Clamps to a byte: -5 gives 0 and 300 gives 255.
long atom_getcharfix(const t_atom *a)
{
  t_atom_long v = atom_getlong(a);
  return v < 0 ? 0 : (v > 255 ? 255 : (long)v);
}

long atom_gettype(const t_atom *a)
{
  return a ? (long)a->a_type : (long)A_NOTHING;
}

// Accepts a long or a float, cut to a whole number. On an error *c keeps its value, so a caller
// can put its default there before the call.
t_max_err atom_arg_getlong(t_atom_long *c, long idx, long ac, const t_atom *av)
{
  if (!c || !av || idx < 0 || idx >= ac)
    return MAX_ERR_GENERIC;
  if (av[idx].a_type != A_LONG && av[idx].a_type != A_FLOAT)
    return MAX_ERR_GENERIC;
  *c = atom_getlong(av + idx);
  return MAX_ERR_NONE;
}

long atom_arg_getfloat(float *c, long idx, long ac, const t_atom *av)
{
  if (!c || !av || idx < 0 || idx >= ac)
    return MAX_ERR_GENERIC;
  if (av[idx].a_type != A_LONG && av[idx].a_type != A_FLOAT)
    return MAX_ERR_GENERIC;
  *c = (float)atom_getfloat(av + idx);
  return MAX_ERR_NONE;
}

long atom_arg_getdouble(double *c, long idx, long ac, const t_atom *av)
{
  if (!c || !av || idx < 0 || idx >= ac)
    return MAX_ERR_GENERIC;
  if (av[idx].a_type != A_LONG && av[idx].a_type != A_FLOAT)
    return MAX_ERR_GENERIC;
  *c = atom_getfloat(av + idx);
  return MAX_ERR_NONE;
}

long atom_arg_getsym(t_symbol **c, long idx, long ac, const t_atom *av)
{
  if (!c || !av || idx < 0 || idx >= ac)
    return MAX_ERR_GENERIC;
  if (av[idx].a_type != A_SYM)
    return MAX_ERR_GENERIC;
  *c = atom_getsym(av + idx);
  return MAX_ERR_NONE;
}

// Writes the smaller of ac and count elements: with ac 4 and count 2, the last two atoms stay
// untouched. A zero or negative count writes nothing.
#define MAXAPI_SET_ARRAY(name, type, setter)                                                       \
  t_max_err name(long ac, t_atom *av, long count, type *vals)                                      \
  {                                                                                                \
    if (!av || (count > 0 && !vals))                                                               \
      return MAX_ERR_INVALID_PTR;                                                                  \
    long n = std::min(ac, count);                                                                  \
    for (long i = 0; i < n; ++i)                                                                   \
      setter(av + i, vals[i]);                                                                     \
    return MAX_ERR_NONE;                                                                           \
  }
// Same limits in the other direction; an atom of the wrong type gives the getter's fallback, such
// as 0 or the empty symbol.
#define MAXAPI_GET_ARRAY(name, type, getter)                                                       \
  t_max_err name(long ac, t_atom *av, long count, type *vals)                                      \
  {                                                                                                \
    if (!av || (count > 0 && !vals))                                                               \
      return MAX_ERR_INVALID_PTR;                                                                  \
    long n = std::min(ac, count);                                                                  \
    for (long i = 0; i < n; ++i)                                                                   \
      vals[i] = (type)getter(av + i);                                                              \
    return MAX_ERR_NONE;                                                                           \
  }

static void set_atom(t_atom *a, t_atom v)
{
  *a = v;
}
static t_atom get_atom(const t_atom *a)
{
  return *a;
}
static void set_obj(t_atom *a, t_object *o)
{
  atom_setobj(a, o);
}
static t_object *get_obj(const t_atom *a)
{
  return static_cast<t_object *>(atom_getobj(a));
}
static void set_char(t_atom *a, unsigned char c)
{
  atom_setlong(a, c);
}

MAXAPI_SET_ARRAY(atom_setlong_array, t_atom_long, atom_setlong)
MAXAPI_SET_ARRAY(atom_setfloat_array, float, atom_setfloat)
MAXAPI_SET_ARRAY(atom_setdouble_array, double, atom_setfloat)
MAXAPI_SET_ARRAY(atom_setsym_array, t_symbol *, atom_setsym)
MAXAPI_SET_ARRAY(atom_setatom_array, t_atom, set_atom)
MAXAPI_SET_ARRAY(atom_setobj_array, t_object *, set_obj)
MAXAPI_SET_ARRAY(atom_setchar_array, unsigned char, set_char)
MAXAPI_GET_ARRAY(atom_getlong_array, t_atom_long, atom_getlong)
MAXAPI_GET_ARRAY(atom_getfloat_array, float, atom_getfloat)
MAXAPI_GET_ARRAY(atom_getdouble_array, double, atom_getfloat)
MAXAPI_GET_ARRAY(atom_getsym_array, t_symbol *, atom_getsym)
MAXAPI_GET_ARRAY(atom_getatom_array, t_atom, get_atom)
MAXAPI_GET_ARRAY(atom_getobj_array, t_object *, get_obj)
MAXAPI_GET_ARRAY(atom_getchar_array, unsigned char, atom_getcharfix)

t_max_err atom_alloc(long *ac, t_atom **av, char *alloc)
{
  return atom_alloc_array(1, ac, av, alloc);
}

// With *av set, *ac is the capacity on entry: an array of 8 serves a request for 5, stays at 8 and
// gives *alloc 0. Otherwise a cleared array is allocated, *ac becomes minsize and *alloc 1, and
// the caller frees it. An array that is too small is replaced in *av but not freed.
t_max_err atom_alloc_array(long minsize, long *ac, t_atom **av, char *alloc)
{
  if (!ac || !av)
    return MAX_ERR_INVALID_PTR;
  if (alloc)
    *alloc = 0;
  if (minsize < 0)
    minsize = 0;
  if (*av && *ac >= minsize)
    return MAX_ERR_NONE;
  t_atom *p = reinterpret_cast<t_atom *>(
      sysmem_newptrclear(sizeof(t_atom) * (t_ptr_size)std::max(minsize, 1L)));
  if (!p) {
    *ac = 0;
    *av = nullptr;
    return MAX_ERR_OUT_OF_MEM;
  }
  *av = p;
  *ac = minsize;
  if (alloc)
    *alloc = 1;
  return MAX_ERR_NONE;
}

t_max_err atom_gettext(long ac, t_atom *av, long *textsize, char **text, long flags)
{
  if (!textsize || !text || (ac > 0 && !av))
    return MAX_ERR_INVALID_PTR;
  std::string out;
  for (long i = 0; i < ac; ++i) {
    if (i)
      out += (flags & OBEX_UTIL_ATOM_GETTEXT_COMMA_DELIM) ? ", " : " ";
    out += atom_text(av[i], flags);
  }
  long need = (long)out.size() + 1;
  // The caller's own buffer: with room for 10, the text abc sets *textsize to 4, closing zero
  // included. A longer text is cut to fit and still returns no error. Without a buffer one is
  // allocated below, for the caller to free.
  if (*text && *textsize > 0) {
    strncpy_zero(*text, out.c_str(), *textsize);
    if (*textsize > need)
      *textsize = need;
    return MAX_ERR_NONE;
  }
  char *p = sysmem_newptr((t_ptr_size)need);
  if (!p)
    return MAX_ERR_OUT_OF_MEM;
  std::memcpy(p, out.c_str(), (size_t)need);
  *text = p;
  *textsize = need;
  return MAX_ERR_NONE;
}

t_max_err atom_setparse(long *ac, t_atom **av, const char *parsestr)
{
  return give_atoms(parse_words(parsestr), ac, av);
}

t_max_err atom_setformat(long *ac, t_atom **av, const char *fmt, ...)
{
  if (!fmt)
    return MAX_ERR_INVALID_PTR;
  std::vector<t_atom> atoms;
  va_list ap;
  va_start(ap, fmt);
  // Strict mode: an unknown letter fails the call before the caller's array is touched.
  bool ok = maxapi::format_atoms(fmt, ap, atoms, false);
  va_end(ap);
  if (!ok)
    return MAX_ERR_GENERIC;
  return give_atoms(atoms, ac, av);
}

// Orders by byte value, so capitals come before small letters, and equal names keep their order.
// Entries must not be null.
t_max_err symbolarray_sort(long ac, t_symbol **av)
{
  if (!av && ac > 0)
    return MAX_ERR_INVALID_PTR;
  if (ac <= 1)
    return MAX_ERR_NONE;
  std::stable_sort(av, av + ac,
                   [](t_symbol *a, t_symbol *b) { return std::strcmp(a->s_name, b->s_name) < 0; });
  return MAX_ERR_NONE;
}

} // extern "C"

namespace maxapi {

std::vector<t_atom> parse_atoms(const char *text)
{
  return parse_words(text);
}

// A letter reads one argument of a fixed C type, so i needs an int and l a t_atom_long; a mismatch
// in the call spoils the arguments after it too. On failure out keeps the atoms made so far.
bool format_atoms(const char *fmt, va_list ap, std::vector<t_atom> &out, bool lenient)
{
  for (const char *f = fmt ? fmt : ""; *f; ++f) {
    t_atom a;
    switch (*f) {
    case 'i':
      atom_setlong(&a, va_arg(ap, int));
      break;
    case 'l':
      atom_setlong(&a, va_arg(ap, t_atom_long));
      break;
    case 'f':
    case 'd':
      atom_setfloat(&a, va_arg(ap, double));
      break;
    case 's':
      atom_setsym(&a, va_arg(ap, t_symbol *));
      break;
    case 'c':
      atom_setsym(&a, gensym(va_arg(ap, const char *)));
      break;
    case 'o':
      atom_setobj(&a, va_arg(ap, void *));
      break;
    case 'a':
      a = *va_arg(ap, t_atom *);
      break;
    case ' ':
      continue;
    default:
      // A skipped letter reads no argument, so the caller must not pass one for it.
      if (lenient)
        continue;
      return false;
    }
    out.push_back(a);
  }
  return true;
}

} // namespace maxapi

namespace maxapi_host {

// Symbols go unquoted, so one that holds a space cannot be told from two words.
std::string atoms_text(long ac, const t_atom *av)
{
  std::string out;
  for (long i = 0; i < ac; ++i) {
    if (i)
      out += ' ';
    out += atom_text(av[i], OBEX_UTIL_ATOM_GETTEXT_SYM_NO_QUOTE);
  }
  return out;
}

} // namespace maxapi_host
