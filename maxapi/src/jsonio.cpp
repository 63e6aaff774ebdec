// JSON text of dictionaries through RapidJSON: writing, parsing, files, and
// the "jsonwriter" and "jsonreader" objects.
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "tavojson/rapidjson.h"
#include "safefile/safefile.h"

#include "calls.h"
#include "dictionary_internal.h"
#include "ext.h"
#include "ext_dictobj.h"
#include "jpatcher_api.h"
#include "ext_obex.h"
#include "ext_path.h"
#include "layer.h"

namespace {

// Writing: the layout of Max's dictionary texts (tabs, " : ", "[ a, b ]"),
// with strings written by RapidJSON's writer one token at a time.

using Out = rapidjson::StringBuffer;

struct Tokens {
  Out &out;
  rapidjson::Writer<Out> writer;
  explicit Tokens(Out &o) : out(o), writer(o) {}
  void text(const char *s)
  {
    writer.Reset(out);
    writer.String(s ? s : "");
  }
  void put(const char *s) { put(s, std::strlen(s)); }
  void put(const char *s, size_t n)
  {
    char *p = out.Push(n);
    std::memcpy(p, s, n);
  }
  void indent(int depth) { rapidjson::PutN(out, '\t', (size_t)depth); }
};

// Shortest text that reads back as the same double ("%.*g" of the fewest
// digits), always with a decimal point or an exponent so that it reads back
// as a float.
void write_float(double v, Tokens &t)
{
  if (!std::isfinite(v)) {
    t.put("null");
    return;
  }
  char buf[64];
  char *end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific).ptr;
  int digits = 0;
  for (const char *p = buf; p < end && *p != 'e'; ++p)
    digits += *p >= '0' && *p <= '9';
  for (int prec = std::max(digits, 1); prec <= 17; prec++) {
    end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, prec).ptr;
    double back = 0;
    std::from_chars(buf, end, back);
    if (back == v)
      break;
  }
  t.put(buf, (size_t)(end - buf));
  if (!std::memchr(buf, '.', (size_t)(end - buf)) && !std::memchr(buf, 'e', (size_t)(end - buf)))
    t.put(".0");
}

void write_dictionary(const t_dictionary *d, int depth, Tokens &t);

void write_atom(const t_atom &a, int depth, Tokens &t)
{
  switch (a.a_type) {
  case A_LONG: {
    char buf[24];
    t.put(buf, (size_t)(std::to_chars(buf, buf + sizeof buf, (long long)a.a_w.w_long).ptr - buf));
    break;
  }
  case A_FLOAT:
    write_float(a.a_w.w_float, t);
    break;
  case A_SYM:
    t.text(a.a_w.w_sym ? a.a_w.w_sym->s_name : "");
    break;
  case A_OBJ:
    if (object_isdictionary(a.a_w.w_obj)) {
      write_dictionary((const t_dictionary *)a.a_w.w_obj, depth, t);
    } else if (object_isatomarray(a.a_w.w_obj)) {
      long ac = 0;
      t_atom *av = nullptr;
      atomarray_getatoms((t_atomarray *)a.a_w.w_obj, &ac, &av);
      t.put("[ ");
      for (long i = 0; i < ac; i++) {
        if (i)
          t.put(", ");
        write_atom(av[i], depth, t);
      }
      t.put(" ]");
    } else {
      t.put("null");
    }
    break;
  default:
    t.put("null");
    break;
  }
}

void write_dictionary(const t_dictionary *d, int depth, Tokens &t)
{
  const std::vector<maxapi_dict::Entry> *entries = maxapi_dict::entries(d);
  if (!entries || depth > 64) {
    t.put("{ }");
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(d->impl->mutex);
  t.put("{\n");
  for (size_t i = 0; i < entries->size(); i++) {
    const maxapi_dict::Entry &e = (*entries)[i];
    t.indent(depth + 1);
    t.text(e.key->s_name);
    t.put(" : ");
    write_atom(e.value, depth + 1, t);
    if (i + 1 < entries->size())
      t.put(",");
    t.put("\n");
  }
  t.indent(depth);
  t.put("}");
}

// Parsing: RapidJSON's reader, its events building the dictionaries. Numbers
// arrive as their text: integers that fit 64 bits become longs, all others
// doubles, and a number beyond the double range the largest finite value of
// its sign (which the writer writes as a number again; it writes what is not
// finite as null).

struct Builder : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
  struct Frame {
    t_dictionary *dict = nullptr;  // an object being read, with
    t_symbol *key = nullptr;       // the key of the member under way and
    std::vector<t_object *> owned; // the objects of its value, not yet in dict
    t_atomarray *array = nullptr;  // or an array being read
  };
  std::vector<Frame> stack;
  t_dictionary *root = nullptr;
  std::string error;

  bool fail(const char *why)
  {
    if (error.empty())
      error = why;
    return false;
  }

  // The object whose member's value holds the array on top.
  Frame &owner()
  {
    size_t i = stack.size();
    while (i > 0 && !stack[i - 1].dict)
      --i;
    return stack[i - 1];
  }

  bool value(const t_atom &a)
  {
    if (stack.empty())
      return fail("'{' expected");
    Frame &top = stack.back();
    if (top.array) {
      atomarray_appendatom(top.array, const_cast<t_atom *>(&a));
    } else {
      dictionary_appendatom(top.dict, top.key, const_cast<t_atom *>(&a));
    }
    return true;
  }

  // An object or array value begun: into its array at once, or kept as the
  // pending value of its object's member.
  bool begin(t_object *o)
  {
    if (stack.size() >= 256) {
      object_free(o);
      return fail("nesting too deep");
    }
    Frame &top = stack.back();
    if (top.array) {
      owner().owned.push_back(o);
      t_atom a;
      atom_setobj(&a, o);
      atomarray_appendatom(top.array, &a);
    } else {
      top.owned.assign(1, o);
    }
    return true;
  }

  // The value on top ended: a member's value goes into its object, with the
  // objects inside it.
  void end()
  {
    stack.pop_back();
    if (stack.empty() || stack.back().array)
      return;
    Frame &top = stack.back();
    std::vector<t_object *> nested(top.owned.begin() + 1, top.owned.end());
    maxapi_dict::put_owned_with_nested(top.dict, top.key, top.owned[0], nested);
    top.owned.clear();
  }

  bool Null()
  {
    if (stack.empty())
      return fail("'{' expected");
    Frame &top = stack.back();
    if (!top.array) {
      // A null member stays as an entry of no value (written as null again),
      // so that a written text reads back to the same keys.
      t_atom none;
      none.a_type = A_NOTHING;
      none.a_w.w_long = 0;
      dictionary_appendatom(top.dict, top.key, &none);
    }
    return true;
  }
  bool Bool(bool b)
  {
    t_atom a;
    atom_setlong(&a, b ? 1 : 0);
    return value(a);
  }
  bool RawNumber(const char *text, rapidjson::SizeType n, bool)
  {
    const char *end = text + n;
    t_atom a;
    bool whole =
        !std::memchr(text, '.', n) && !std::memchr(text, 'e', n) && !std::memchr(text, 'E', n);
    long long i = 0;
    if (whole && std::from_chars(text, end, i).ec == std::errc()) {
      atom_setlong(&a, (t_atom_long)i);
      return value(a);
    }
    double v = 0;
    if (std::from_chars(text, end, v).ec == std::errc::result_out_of_range) {
      v = std::strtod(std::string(text, n).c_str(), nullptr); // zero or tiny below the range
      if (std::isinf(v))
        v = v > 0 ? DBL_MAX : -DBL_MAX;
    }
    atom_setfloat(&a, v);
    return value(a);
  }
  bool String(const char *s, rapidjson::SizeType n, bool)
  {
    if (std::memchr(s, 0, n))
      return fail("NUL character in string");
    if (tavojson::holdsSurrogate(s, n))
      return fail("lone surrogate in string");
    t_atom a;
    atom_setsym(&a, gensym(s));
    return value(a);
  }
  bool Key(const char *s, rapidjson::SizeType n, bool)
  {
    if (std::memchr(s, 0, n))
      return fail("NUL character in string");
    if (tavojson::holdsSurrogate(s, n))
      return fail("lone surrogate in string");
    stack.back().key = gensym(s);
    return true;
  }
  bool StartObject()
  {
    t_dictionary *d = dictionary_new();
    if (stack.empty()) {
      if (root)
        return fail("text after the end of the object");
      root = d;
    } else if (!begin((t_object *)d)) {
      return false;
    }
    stack.emplace_back();
    stack.back().dict = d;
    return true;
  }
  bool EndObject(rapidjson::SizeType)
  {
    end();
    return true;
  }
  bool StartArray()
  {
    if (stack.empty())
      return fail("'{' expected");
    t_atomarray *arr = atomarray_new(0, nullptr);
    if (!begin((t_object *)arr))
      return false;
    stack.emplace_back();
    stack.back().array = arr;
    return true;
  }
  bool EndArray(rapidjson::SizeType)
  {
    end();
    return true;
  }

  // After a failure: every object not yet in its place, then the root.
  void discard()
  {
    for (Frame &f : stack)
      for (t_object *o : f.owned)
        object_free(o);
    stack.clear();
    if (root)
      object_free(root);
    root = nullptr;
  }
};

// The text with every number that RapidJSON's reader refuses as too big (at
// or near the double range's end) written as its value, beyond the range the
// largest finite value of its sign, in the shortest form. Strings are kept
// as they are.
std::string tame_numbers(const char *text)
{
  std::string out;
  out.reserve(std::strlen(text) + 64);
  for (const char *p = text; *p;) {
    if (*p == '"') {
      const char *q = p + 1;
      while (*q && *q != '"')
        q += q[0] == '\\' && q[1] ? 2 : 1;
      q += *q ? 1 : 0;
      out.append(p, (size_t)(q - p));
      p = q;
    } else if (*p == '-' || (*p >= '0' && *p <= '9')) {
      const char *q = p;
      while (*q && std::strchr("+-.eE0123456789", *q))
        ++q;
      const std::string token(p, (size_t)(q - p));
      double v = std::strtod(token.c_str(), nullptr);
      if (std::fabs(v) >= 1e307) {
        v = std::isinf(v) ? (v > 0 ? DBL_MAX : -DBL_MAX) : v;
        char buf[32];
        out.append(buf, (size_t)(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
      } else {
        out += token;
      }
      p = q;
    } else {
      out += *p++;
    }
  }
  return out;
}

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
  Out out;
  Tokens t(out);
  write_dictionary(d, 0, t);
  t.put("\n");
  *text = (char *)sysmem_newptr((long)out.GetSize() + 1);
  if (!*text)
    return MAX_ERR_OUT_OF_MEM;
  std::memcpy(*text, out.GetString(), out.GetSize() + 1);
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
  // The reader refuses numbers beyond the double range: on such a refusal the
  // text is read once more with every such number tamed.
  std::string tamed;
  const char *text = str;
  Builder builder;
  rapidjson::ParseResult ok;
  for (int pass = 0;; ++pass) {
    rapidjson::Reader reader;
    rapidjson::StringStream in(text);
    ok = reader.Parse<rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag>(
        in, builder);
    if (ok || ok.Code() != rapidjson::kParseErrorNumberTooBig || !builder.error.empty() || pass > 0)
      break;
    builder.discard();
    builder = Builder();
    tamed = tame_numbers(str);
    text = tamed.c_str();
  }
  if (!ok || !builder.root) {
    std::string why = !builder.error.empty() ? builder.error
                      : ok                   ? std::string("'{' expected")
                                             : rapidjson::GetParseError_En(ok.Code());
    char where[64];
    std::snprintf(where, sizeof where, " at offset %ld", (long)ok.Offset());
    report(why + where);
    builder.discard();
    return MAX_ERR_GENERIC;
  }
  t_dictionary *dict = builder.root;
  *d = dict;
  return MAX_ERR_NONE;
}

t_max_err dictionary_read_path(const char *fullpath, t_dictionary **d)
{
  if (!d || !fullpath)
    return MAX_ERR_INVALID_PTR;
  *d = nullptr;
  // A FIFO or a device would block the open: only a regular file is read.
  struct stat st;
  if (stat(fullpath, &st) == 0 && !S_ISREG(st.st_mode)) {
    error("dictionary: %s: not a regular file", fullpath);
    return MAX_ERR_GENERIC;
  }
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
  // A part file beside the path, moved over it when complete.
  std::string why;
  const bool ok = safefile::writeFile(fullpath, text, std::strlen(text), &why);
  sysmem_freeptr(text);
  if (!ok)
    error("cannot write '%s': %s", fullpath, why.c_str());
  return ok ? MAX_ERR_NONE : MAX_ERR_GENERIC;
}

t_max_err dictionary_read(const char *filename, short path, t_dictionary **d)
{
  char full[MAX_PATH_CHARS];
  if (d)
    *d = nullptr;
  if (!filename || path_topathname(path, filename, full) != 0)
    return MAX_ERR_GENERIC;
  return dictionary_read_path(full, d);
}

t_max_err dictionary_write(t_dictionary *d, const char *filename, short path)
{
  char full[MAX_PATH_CHARS];
  if (!filename || path_topathname(path, filename, full) != 0)
    return MAX_ERR_GENERIC;
  return dictionary_write_path(d, full);
}
