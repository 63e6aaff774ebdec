/*
 * Moves attribute values between objects, Max dictionaries and JSON text. Going out, attributes
 * are read into a dictionary, which can be sent through an outlet by name or formatted entry by
 * entry and written to a file. Coming in, dictionary entries are set as attributes, for the whole
 * dictionary, for one typed key or for a list of names. GetKeys, EntryJsonText and SetFromEntry
 * hold the shared steps, and key arrays and copied atoms are released by the function that
 * obtained them.
 */
#include "quenormax/attrdict.h"

#include "safefile/safefile.h"

#include <cstdarg>
#include <cstdio>

#include "ext_dictobj.h"
#include "quenormax/atoms.h"
#include "quenormax/attributes.h"
#include "quenormax/utilsymbols.h"
#include "quenormax/handlers.h"

namespace quenormax {

void AppendAttributeToDictionary(t_object *x, t_dictionary *d, t_symbol *name)
{
  if (!d || !name)
    return;
  if (!object_attr_get(x, name)) {
    object_error(x, "no attribute %s", name->s_name);
    return;
  }
  AttrValue v;
  t_max_err err = v.Read(x, name);
  if (err != MAX_ERR_NONE) {
    object_bug(x, "AppendAttributeToDictionary : %s in object_attr_getvalueof (%s)",
               MaxErrorName(err), name->s_name);
    return;
  }
  // One value is stored as a plain typed entry and several as an atom array; an attribute without
  // values adds no entry.
  if (v.count == 1 && v.atoms) {
    const t_atom &a = v.atoms[0];
    switch (a.a_type) {
    case A_LONG:
      // The low 32 bits are kept as a signed number, so 4294967295 is stored as -1.
      dictionary_appendlong(
          d, name, static_cast<t_int32>(static_cast<t_uint64>(a.a_w.w_long) & 0xffffffffu));
      break;
    case A_FLOAT:
      // At the attribute's own precision: a double keeps every digit.
      dictionary_appendfloat(d, name, a.a_w.w_float);
      break;
    case A_SYM:
      dictionary_appendsym(d, name, a.a_w.w_sym);
      break;
    default:
      object_warn(x, "unknown atom type in AppendAttributeToDictionary");
      break;
    }
  } else if (v.count > 1 && v.atoms) {
    dictionary_appendatoms(d, name, v.count, v.atoms);
  }
}

// The caller owns the new dictionary, or gets null when it cannot be created. An attribute that
// cannot be read is reported and left out, and the others still go in.
t_dictionary *AttributesToDictionary(t_object *x)
{
  t_dictionary *d = dictionary_new();
  if (!d)
    return nullptr;
  for (const std::string &n : GetStorableAttributeNames(x))
    AppendAttributeToDictionary(x, d, gensym(n.c_str()));
  return d;
}

namespace {

// A dictionary message carries a name rather than the contents, so d must be registered before
// sending. Receivers run inside the outlet call and look the name up there, so clearing comes
// last; earlier, they would find it empty. Callers get d back emptied, but not freed.
void SendDictionary(void *outlet, t_dictionary *d)
{
  t_symbol *name = symbol_unique();
  dictobj_register(d, &name);
  t_atom a;
  atom_setsym(&a, name);
  outlet_anything(outlet, LibSymbols().s_dictionary, 1, &a);
  dictionary_clear(d);
}

} // namespace

void DumpDictionary(t_object *x, t_dictionary *d)
{
  void *outlet = GetDumpOutlet(x);
  // Having no dump outlet is accepted silently here, whereas a null dictionary is an error.
  if (!outlet)
    return;
  if (!d) {
    object_error(x, "couldnt outlet dictionary");
    return;
  }
  SendDictionary(outlet, d);
}

void OutletDictionaryOrError(t_object *x, void *outlet, t_dictionary *d)
{
  if (!outlet || !d) {
    object_error(x, "couldnt outlet dictionary");
    return;
  }
  SendDictionary(outlet, d);
}

bool OutletDictionary(void *outlet, t_dictionary *d)
{
  // There is no object to attach the report to, so it goes to the general console error.
  if (!outlet || !d) {
    error("couldnt outlet dictionary");
    return false;
  }
  SendDictionary(outlet, d);
  return true;
}

namespace {

// The keys of d; false after reporting.
bool GetKeys(t_object *x, t_dictionary *d, long &n, t_symbol **&keys)
{
  // On success the caller must release keys with dictionary_freekeys.
  n = 0;
  keys = nullptr;
  t_max_err err = dictionary_getkeys_ordered(d, &n, &keys);
  if (err != MAX_ERR_NONE || n < 0) {
    object_error(x, "couldnt get dict key : %s", MaxErrorName(err));
    // A failed call may still have handed back an array. It is released here, with a negative
    // count taken as 0, and keys is then nulled so that the caller cannot free it again.
    if (keys)
      dictionary_freekeys(d, n > 0 ? n : 0, keys);
    keys = nullptr;
    return false;
  }
  return true;
}

// The JSON value of one entry; false when it cannot be read.
bool EntryJsonText(t_dictionary *d, t_symbol *key, std::string &value)
{
  t_atom a;
  if (dictionary_getatom(d, key, &a) != MAX_ERR_NONE)
    return false;
  if (atomisatomarray(&a)) {
    long ac = 0;
    t_atom *av = nullptr;
    if (atomarray_copyatoms(reinterpret_cast<t_atomarray *>(a.a_w.w_obj), &ac, &av) != MAX_ERR_NONE)
      return false;
    // An array of one atom comes out as a bare value: one holding 5 gives "5", not a list.
    AtomsToJsonText(static_cast<unsigned long>(ac), av, value);
    if (av)
      sysmem_freeptr(av);
    // AtomsToJsonText leaves the text empty for no atoms, which would put a key without a value in
    // the output.
    if (ac == 0)
      value = "[ ]";
    return true;
  }
  if (atomisdictionary(&a)) {
    if (!JsonWriterText(reinterpret_cast<t_dictionary *>(a.a_w.w_obj), value))
      return false;
    // Trailing line ends are removed so that the separator added by the caller stays on the line
    // of the closing brace.
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
      value.pop_back();
    return true;
  }
  AtomsToJsonText(1, &a, value);
  return true;
}

} // namespace

// Entries are applied in the order the keys are returned. One that cannot be read is reported and
// skipped, so true means that the keys were listed, not that every attribute was set.
bool quenormax_readdictionary(t_object *x, t_dictionary *d)
{
  if (!d)
    return false;
  long n = 0;
  t_symbol **keys = nullptr;
  if (!GetKeys(x, d, n, keys))
    return false;
  for (long i = 0; i < n; i++) {
    t_atom a;
    if (dictionary_getatom(d, keys[i], &a) != MAX_ERR_NONE) {
      object_error(x, "entry %s is not atom ? ", keys[i]->s_name);
      continue;
    }
    if (atomisatomarray(&a)) {
      long ac = 0;
      t_atom *av = nullptr;
      atomarray_copyatoms(reinterpret_cast<t_atomarray *>(a.a_w.w_obj), &ac, &av);
      object_attr_setvalueof(x, keys[i], ac, av);
      // The array was copied out of the dictionary for this call, so it is freed once the
      // attribute has been set.
      if (av)
        sysmem_freeptr(av);
    } else {
      object_attr_setvalueof(x, keys[i], 1, &a);
    }
  }
  dictionary_freekeys(d, n, keys);
  return true;
}

bool JsonWriterText(t_dictionary *d, std::string &out)
{
  out.clear();
  t_object *writer = static_cast<t_object *>(object_new(gensym("nobox"), gensym("jsonwriter")));
  if (!writer)
    return false;
  t_handle json = nullptr;
  // The order matters: the dictionary is written before the output is asked for, and && stops at
  // the first failure. A null result from either call counts as success.
  bool ok = object_method(writer, gensym("writedictionary"), d) == nullptr &&
            object_method(writer, gensym("getoutput"), &json) == nullptr && json && *json;
  // The text is copied while the writer still exists.
  if (ok)
    out = *json;
  object_free(writer);
  return ok;
}

bool DictionaryToJsonText(t_object *x, t_dictionary *d, std::string &out)
{
  out.clear();
  if (!d)
    return false;
  long n = 0;
  t_symbol **keys = nullptr;
  if (!GetKeys(x, d, n, keys))
    return false;
  // Lines are gathered before joining because unreadable entries are dropped; the comma then
  // depends on the lines kept, and the last one has none. An empty dictionary gives "{", a line
  // end, "}" and a line end.
  std::vector<std::string> lines;
  for (long i = 0; i < n; i++) {
    std::string value;
    if (!EntryJsonText(d, keys[i], value)) {
      object_error(x, "entry %s is not atom ? ", keys[i]->s_name);
      continue;
    }
    std::string line = "    ";
    AppendJsonString(keys[i]->s_name, line);
    line += " : ";
    line += value;
    lines.push_back(line);
  }
  if (keys)
    dictionary_freekeys(d, n, keys);
  out = "{\n";
  for (size_t i = 0; i < lines.size(); i++) {
    out += lines[i];
    if (i + 1 < lines.size())
      out += ", ";
    out += '\n';
  }
  out += "}\n";
  return true;
}

bool quenormax_dictionary_to_json(t_object *x, t_dictionary *d, const std::string &path,
                                  std::string *reason)
{
  // Cleared first so that no old text remains. When d is null or its keys cannot be listed, the
  // result is false with an empty reason; past that point writeFile supplies it.
  if (reason)
    reason->clear();
  if (!d)
    return false;
  std::string text;
  if (!DictionaryToJsonText(x, d, text))
    return false;
  // Beside the old file, moved over it only when complete.
  return safefile::writeFile(path, text, reason);
}

namespace {

bool HasEntry(t_object *x, t_dictionary *d, t_symbol *key)
{
  if (!d || !key || dictionary_hasentry(d, key) != 1) {
    object_error(x, "dictionary doesnt have entry for %s", key ? key->s_name : "");
    return false;
  }
  return true;
}

} // namespace

namespace {

// Sets attribute key of x to the entry read by get (a dictionary_get...
// function) and put into an atom by set; errorFormat reports an entry of
// another type, with the key.
template <class T, class Get, class Set>
bool SetFromEntry(t_object *x, t_dictionary *d, t_symbol *key, const char *errorFormat, Get get,
                  Set set)
{
  // Presence is tested before reading, so a missing entry and one of the wrong type are reported
  // differently.
  if (!HasEntry(x, d, key))
    return false;
  T v{};
  if (get(d, key, &v) != MAX_ERR_NONE) {
    object_error(x, errorFormat, key->s_name);
    return false;
  }
  t_atom a;
  set(&a, v);
  // The result of setting is not examined: true means the entry was read, not that the attribute
  // accepted it.
  object_attr_setvalueof(x, key, 1, &a);
  return true;
}

} // namespace

bool SetFloatAttributeFromDictionary(t_object *x, t_dictionary *d, t_symbol *key)
{
  return SetFromEntry<double>(x, d, key, "error getting float value from dict for entry %s",
                              dictionary_getfloat, atom_setfloat);
}

bool SetLongAttributeFromDictionary(t_object *x, t_dictionary *d, t_symbol *key)
{
  return SetFromEntry<t_atom_long>(x, d, key, "error getting long value from dict for entry %s",
                                   dictionary_getlong, atom_setlong);
}

bool SetSymbolAttributeFromDictionary(t_object *x, t_dictionary *d, t_symbol *key)
{
  return SetFromEntry<t_symbol *>(x, d, key, "error getting sym value from dict for entry \"%s\"",
                                  dictionary_getsym, atom_setsym);
}

bool SetAttributeFromDictionary(t_object *x, t_dictionary *d, t_symbol *key)
{
  // The whole atom is copied, so the attribute receives the type stored in the dictionary without
  // conversion.
  return SetFromEntry<t_atom>(x, d, key, "error getting atom value from dict for entry %s",
                              dictionary_getatom, [](t_atom *a, const t_atom &v) { *a = v; });
}

bool ProcessDictionaryArgument(t_object *x, long argc, t_atom *argv, bool check)
{
  t_dictionary *d = object_dictionaryarg(argc, argv);
  if (!d) {
    object_bug(x, "couldnt process dictionnary");
    return false;
  }
  // The optional check runs before the entries are applied to the object.
  if (check)
    attr_dictionary_check(x, d);
  attr_dictionary_process(x, d);
  return true;
}

// Exactly n names must follow, each passed as a const char pointer.
bool SetAttributesFromDictionaryArgument(t_object *x, long argc, t_atom *argv, unsigned n, ...)
{
  t_dictionary *d = object_dictionaryarg(argc, argv);
  if (!d) {
    object_bug(x, "couldnt process dictionnary");
    return false;
  }
  bool ok = true;
  va_list ap;
  va_start(ap, n);
  for (unsigned i = 0; i < n; i++) {
    const char *name = va_arg(ap, const char *);
    // The call stands left of &&, so later names are still handled after a failure. With three
    // names and the second missing, the first and third are set and the result is false.
    ok = SetAttributeFromDictionary(x, d, gensym(name ? name : "")) && ok;
  }
  va_end(ap);
  if (!ok) {
    object_error(x, "error parsing dictionary");
    return false;
  }
  return true;
}

} // namespace quenormax
