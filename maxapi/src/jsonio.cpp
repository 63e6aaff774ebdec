// JSON text of dictionaries: writing, parsing, files, and the "jsonwriter"
// and "jsonreader" objects.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calls.h"
#include "dictionary_internal.h"
#include "ext.h"
#include "ext_dictobj.h"
#include "jpatcher_api.h"
#include "ext_obex.h"
#include "ext_path.h"
#include "layer.h"

namespace {

// Writing.

void write_string(const char *s, std::string &out)
{
  out += '"';
  for (const unsigned char *p = (const unsigned char *)(s ? s : ""); *p; p++) {
    switch (*p) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    default:
      if (*p < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", *p);
        out += buf;
      } else {
        out += (char)*p;
      }
    }
  }
  out += '"';
}

// Shortest text that reads back as the same double, always with a decimal
// point or an exponent so that it reads back as a float.
void write_float(double v, std::string &out)
{
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[64];
  for (int prec = 1; prec <= 17; prec++) {
    std::snprintf(buf, sizeof buf, "%.*g", prec, v);
    if (std::strtod(buf, nullptr) == v)
      break;
  }
  out += buf;
  if (!std::strpbrk(buf, ".eE"))
    out += ".0";
}

void write_dictionary(const t_dictionary *d, int depth, std::string &out);

void write_atom(const t_atom &a, int depth, std::string &out)
{
  switch (a.a_type) {
  case A_LONG:
    out += std::to_string((long long)a.a_w.w_long);
    break;
  case A_FLOAT:
    write_float(a.a_w.w_float, out);
    break;
  case A_SYM:
    write_string(a.a_w.w_sym ? a.a_w.w_sym->s_name : "", out);
    break;
  case A_OBJ:
    if (object_isdictionary(a.a_w.w_obj)) {
      write_dictionary((const t_dictionary *)a.a_w.w_obj, depth, out);
    } else if (object_isatomarray(a.a_w.w_obj)) {
      long ac = 0;
      t_atom *av = nullptr;
      atomarray_getatoms((t_atomarray *)a.a_w.w_obj, &ac, &av);
      out += "[ ";
      for (long i = 0; i < ac; i++) {
        if (i)
          out += ", ";
        write_atom(av[i], depth, out);
      }
      out += " ]";
    } else {
      out += "null";
    }
    break;
  default:
    out += "null";
    break;
  }
}

void write_dictionary(const t_dictionary *d, int depth, std::string &out)
{
  const std::vector<maxapi_dict::Entry> *entries = maxapi_dict::entries(d);
  if (!entries || depth > 64) {
    out += "{ }";
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(d->impl->mutex);
  out += "{\n";
  std::string indent(depth + 1, '\t');
  for (size_t i = 0; i < entries->size(); i++) {
    const maxapi_dict::Entry &e = (*entries)[i];
    out += indent;
    write_string(e.key->s_name, out);
    out += " : ";
    write_atom(e.value, depth + 1, out);
    if (i + 1 < entries->size())
      out += ',';
    out += '\n';
  }
  out += std::string(depth, '\t');
  out += '}';
}

// Parsing.

struct Parser {
  const char *p;
  const char *end;
  std::string error;
  int depth = 0;

  void ws()
  {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
      p++;
  }

  bool fail(const char *what)
  {
    if (error.empty())
      error = what;
    return false;
  }

  static void put_utf8(unsigned long c, std::string &s)
  {
    if (c < 0x80) {
      s += (char)c;
    } else if (c < 0x800) {
      s += (char)(0xC0 | (c >> 6));
      s += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      s += (char)(0xE0 | (c >> 12));
      s += (char)(0x80 | ((c >> 6) & 0x3F));
      s += (char)(0x80 | (c & 0x3F));
    } else {
      s += (char)(0xF0 | (c >> 18));
      s += (char)(0x80 | ((c >> 12) & 0x3F));
      s += (char)(0x80 | ((c >> 6) & 0x3F));
      s += (char)(0x80 | (c & 0x3F));
    }
  }

  bool hex4(unsigned long &v)
  {
    if (end - p < 4)
      return fail("short \\u escape");
    v = 0;
    for (int i = 0; i < 4; i++) {
      char c = *p++;
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= (unsigned long)(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= (unsigned long)(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= (unsigned long)(c - 'A' + 10);
      else
        return fail("bad \\u escape");
    }
    return true;
  }

  bool string(std::string &s)
  {
    if (p >= end || *p != '"')
      return fail("string expected");
    p++;
    while (p < end && *p != '"') {
      unsigned char c = (unsigned char)*p++;
      if (c < 0x20)
        return fail("control character in string");
      if (c != '\\') {
        s += (char)c;
        continue;
      }
      if (p >= end)
        return fail("unterminated string");
      char e = *p++;
      switch (e) {
      case '"':
        s += '"';
        break;
      case '\\':
        s += '\\';
        break;
      case '/':
        s += '/';
        break;
      case 'b':
        s += '\b';
        break;
      case 'f':
        s += '\f';
        break;
      case 'n':
        s += '\n';
        break;
      case 'r':
        s += '\r';
        break;
      case 't':
        s += '\t';
        break;
      case 'u': {
        unsigned long v;
        if (!hex4(v))
          return false;
        if (v >= 0xD800 && v < 0xDC00 && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
          p += 2;
          unsigned long lo;
          if (!hex4(lo))
            return false;
          if (lo >= 0xDC00 && lo < 0xE000)
            v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
          else
            return fail("bad surrogate pair");
        }
        if (v == 0)
          return fail("NUL character in string");
        put_utf8(v, s);
        break;
      }
      default:
        return fail("bad escape");
      }
    }
    if (p >= end)
      return fail("unterminated string");
    p++;
    return true;
  }

  bool number(t_atom &a)
  {
    const char *start = p;
    if (p < end && *p == '-')
      p++;
    if (p >= end || !(*p >= '0' && *p <= '9'))
      return fail("bad number");
    bool isfloat = false;
    while (p < end && ((*p >= '0' && *p <= '9') || *p == '.' || *p == 'e' || *p == 'E' ||
                       *p == '+' || *p == '-')) {
      if (*p == '.' || *p == 'e' || *p == 'E')
        isfloat = true;
      p++;
    }
    std::string text(start, p);
    char *stop = nullptr;
    if (!isfloat) {
      errno = 0;
      long long v = std::strtoll(text.c_str(), &stop, 10);
      if (*stop == '\0' && errno == 0) {
        atom_setlong(&a, (t_atom_long)v);
        return true;
      }
    }
    errno = 0;
    double v = std::strtod(text.c_str(), &stop);
    if (*stop != '\0')
      return fail("bad number");
    // Beyond the double range: the largest finite value of that sign, which
    // the writer writes as a number again (it writes what is not finite as null).
    if (errno == ERANGE && std::isinf(v))
      v = v > 0 ? DBL_MAX : -DBL_MAX;
    atom_setfloat(&a, v);
    return true;
  }

  bool literal(const char *word)
  {
    size_t n = std::strlen(word);
    if ((size_t)(end - p) < n || std::strncmp(p, word, n) != 0)
      return fail("unexpected character");
    p += n;
    return true;
  }

  // One value as an atom. Objects and arrays become dictionaries and atom
  // arrays, listed in owned so that the caller can hand them over. null
  // gives has_value false.
  bool value(t_atom &a, bool &has_value, std::vector<t_object *> &owned)
  {
    ws();
    has_value = true;
    if (p >= end)
      return fail("value expected");
    switch (*p) {
    case '{': {
      t_dictionary *sub = dictionary_new();
      owned.push_back((t_object *)sub);
      if (!object(sub))
        return false;
      atom_setobj(&a, sub);
      return true;
    }
    case '[': {
      if (++depth > 256)
        return fail("nesting too deep");
      p++;
      t_atomarray *arr = atomarray_new(0, nullptr);
      owned.push_back((t_object *)arr);
      ws();
      if (p < end && *p == ']') {
        p++;
      } else {
        for (;;) {
          t_atom e;
          bool has = false;
          if (!value(e, has, owned))
            return false;
          if (has)
            atomarray_appendatom(arr, &e);
          ws();
          if (p < end && *p == ',') {
            p++;
            continue;
          }
          if (p < end && *p == ']') {
            p++;
            break;
          }
          return fail("',' or ']' expected");
        }
      }
      depth--;
      atom_setobj(&a, arr);
      return true;
    }
    case '"': {
      std::string s;
      if (!string(s))
        return false;
      atom_setsym(&a, gensym(s.c_str()));
      return true;
    }
    case 't':
      atom_setlong(&a, 1);
      return literal("true");
    case 'f':
      atom_setlong(&a, 0);
      return literal("false");
    case 'n':
      has_value = false;
      return literal("null");
    default:
      return number(a);
    }
  }

  // The members of an object into d (p at '{').
  bool object(t_dictionary *d)
  {
    if (++depth > 256)
      return fail("nesting too deep");
    ws();
    if (p >= end || *p != '{')
      return fail("'{' expected");
    p++;
    ws();
    if (p < end && *p == '}') {
      p++;
      depth--;
      return true;
    }
    for (;;) {
      ws();
      std::string key;
      if (!string(key))
        return false;
      ws();
      if (p >= end || *p != ':')
        return fail("':' expected");
      p++;
      t_atom a;
      bool has = false;
      std::vector<t_object *> owned;
      if (!value(a, has, owned)) {
        for (t_object *o : owned)
          object_free(o);
        return false;
      }
      t_symbol *k = gensym(key.c_str());
      if (!has) {
        // A null member stays as an entry of no value (written as null again),
        // so that a written text reads back to the same keys.
        t_atom none;
        none.a_type = A_NOTHING;
        none.a_w.w_long = 0;
        dictionary_appendatom(d, k, &none);
      } else {
        if (a.a_type == A_OBJ) {
          // owned[0] is the value itself; the rest are the objects
          // inside an array, which its entry frees with it.
          std::vector<t_object *> nested(owned.begin() + 1, owned.end());
          maxapi_dict::put_owned_with_nested(d, k, a.a_w.w_obj, nested);
        } else {
          dictionary_appendatom(d, k, &a);
        }
      }
      ws();
      if (p < end && *p == ',') {
        p++;
        continue;
      }
      if (p < end && *p == '}') {
        p++;
        break;
      }
      return fail("',' or '}' expected");
    }
    depth--;
    return true;
  }
};

// Output of a "jsonwriter" object.
struct t_jsonwriter {
  t_object ob;
  char *text;
};

struct t_jsonreader {
  t_object ob;
  t_dictionary *dict;
};

t_class *g_writer_class = nullptr;
t_class *g_reader_class = nullptr;

void *jsonwriter_new()
{
  t_jsonwriter *x = (t_jsonwriter *)object_alloc(g_writer_class);
  return x;
}

void jsonwriter_free(t_jsonwriter *x)
{
  if (x->text)
    sysmem_freeptr(x->text);
  x->text = nullptr;
}

t_max_err jsonwriter_writedictionary(t_jsonwriter *x, t_dictionary *d)
{
  if (x->text)
    sysmem_freeptr(x->text);
  x->text = nullptr;
  return dictionary_tojsontext(d, &x->text);
}

// *out: a handle on the text written (owned by the writer, valid until the
// next write or the writer's end).
t_max_err jsonwriter_getoutput(t_jsonwriter *x, t_handle *out)
{
  if (!out)
    return MAX_ERR_INVALID_PTR;
  *out = x->text ? &x->text : nullptr;
  return x->text ? MAX_ERR_NONE : MAX_ERR_GENERIC;
}

void *jsonreader_new()
{
  return object_alloc(g_reader_class);
}

void jsonreader_free(t_jsonreader *x)
{
  if (x->dict)
    object_free(x->dict);
  x->dict = nullptr;
}

t_max_err jsonreader_parse(t_jsonreader *x, const char *text)
{
  if (x->dict)
    object_free(x->dict);
  x->dict = nullptr;
  return dictobj_dictionaryfromstring(&x->dict, text, 1, nullptr);
}

// *d: the dictionary parsed; the caller owns it from now on.
t_max_err jsonreader_getdictionary(t_jsonreader *x, t_dictionary **d)
{
  if (!d)
    return MAX_ERR_INVALID_PTR;
  *d = x->dict;
  x->dict = nullptr;
  return *d ? MAX_ERR_NONE : MAX_ERR_GENERIC;
}

void jsonwriter_init()
{
  g_writer_class = class_new("jsonwriter", maxapi::as_method(&jsonwriter_new),
                             maxapi::as_method(&maxapi::Entry<jsonwriter_free>::same),
                             sizeof(t_jsonwriter), (method)0L, 0);
  class_addmethod(g_writer_class,
                  maxapi::as_method(&maxapi::Cant<jsonwriter_writedictionary>::entry),
                  "writedictionary", A_CANT, 0);
  class_addmethod(g_writer_class, maxapi::as_method(&maxapi::Cant<jsonwriter_getoutput>::entry),
                  "getoutput", A_CANT, 0);
  class_register(CLASS_NOBOX, g_writer_class);
}

void jsonreader_init()
{
  g_reader_class = class_new("jsonreader", maxapi::as_method(&jsonreader_new),
                             maxapi::as_method(&maxapi::Entry<jsonreader_free>::same),
                             sizeof(t_jsonreader), (method)0L, 0);
  class_addmethod(g_reader_class, maxapi::as_method(&maxapi::Cant<jsonreader_parse>::entry),
                  "parse", A_CANT, 0);
  class_addmethod(g_reader_class, maxapi::as_method(&maxapi::Cant<jsonreader_getdictionary>::entry),
                  "getdictionary", A_CANT, 0);
  class_register(CLASS_NOBOX, g_reader_class);
}

maxapi::Builtin_class builtin_jsonwriter("nobox", "jsonwriter", &jsonwriter_init);
maxapi::Builtin_class builtin_jsonreader("nobox", "jsonreader", &jsonreader_init);

} // namespace

t_max_err dictionary_tojsontext(const t_dictionary *d, char **text)
{
  if (!text)
    return MAX_ERR_INVALID_PTR;
  *text = nullptr;
  if (!object_isdictionary((void *)d))
    return MAX_ERR_INVALID_PTR;
  std::string out;
  write_dictionary(d, 0, out);
  out += '\n';
  *text = (char *)sysmem_newptr((long)out.size() + 1);
  if (!*text)
    return MAX_ERR_OUT_OF_MEM;
  std::memcpy(*text, out.c_str(), out.size() + 1);
  return MAX_ERR_NONE;
}

t_max_err dictobj_dictionaryfromstring(t_dictionary **d, const char *str, int str_is_already_json,
                                       char *errorstring)
{
  if (errorstring)
    errorstring[0] = '\0';
  if (!d)
    return MAX_ERR_INVALID_PTR;
  *d = nullptr;
  auto report = [errorstring](const std::string &what) {
    if (errorstring)
      std::snprintf(errorstring, 256, "%s", what.c_str());
  };
  if (!str) {
    report("no text");
    return MAX_ERR_INVALID_PTR;
  }
  if (!str_is_already_json) {
    report("only JSON text can be read");
    return MAX_ERR_GENERIC;
  }
  Parser parser{str, str + std::strlen(str), std::string()};
  t_dictionary *dict = dictionary_new();
  bool ok = parser.object(dict);
  if (ok) {
    parser.ws();
    if (parser.p != parser.end)
      ok = parser.fail("text after the end of the object");
  }
  if (!ok) {
    char where[64];
    std::snprintf(where, sizeof where, " at offset %ld", (long)(parser.p - str));
    report(parser.error + where);
    object_free(dict);
    return MAX_ERR_GENERIC;
  }
  *d = dict;
  return MAX_ERR_NONE;
}

t_max_err dictionary_read_path(const char *fullpath, t_dictionary **d)
{
  if (!d || !fullpath)
    return MAX_ERR_INVALID_PTR;
  *d = nullptr;
  FILE *f = std::fopen(fullpath, "rb");
  if (!f)
    return MAX_ERR_GENERIC;
  std::string text;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    text.append(buf, n);
  bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad || text.find('\0') != std::string::npos)
    return MAX_ERR_GENERIC;
  char err[256];
  t_max_err r = dictobj_dictionaryfromstring(d, text.c_str(), 1, err);
  if (r)
    error("dictionary: %s: %s", fullpath, err);
  return r;
}

t_max_err dictionary_write_path(const t_dictionary *d, const char *fullpath)
{
  if (!fullpath)
    return MAX_ERR_INVALID_PTR;
  char *text = nullptr;
  t_max_err r = dictionary_tojsontext(d, &text);
  if (r)
    return r;
  FILE *f = std::fopen(fullpath, "wb");
  if (!f) {
    sysmem_freeptr(text);
    return MAX_ERR_GENERIC;
  }
  size_t len = std::strlen(text);
  bool ok = std::fwrite(text, 1, len, f) == len;
  ok = (std::fclose(f) == 0) && ok;
  sysmem_freeptr(text);
  return ok ? MAX_ERR_NONE : MAX_ERR_GENERIC;
}

t_max_err dictionary_read(char *filename, short path, t_dictionary **d)
{
  char full[MAX_PATH_CHARS];
  if (d)
    *d = nullptr;
  if (!filename || path_topathname(path, filename, full) != 0)
    return MAX_ERR_GENERIC;
  return dictionary_read_path(full, d);
}

t_max_err dictionary_write(t_dictionary *d, char *filename, short path)
{
  char full[MAX_PATH_CHARS];
  if (!filename || path_topathname(path, filename, full) != 0)
    return MAX_ERR_GENERIC;
  return dictionary_write_path(d, full);
}
