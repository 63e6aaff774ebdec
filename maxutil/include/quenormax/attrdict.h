// Attribute values to and from dictionaries, and dictionaries to JSON files.
#ifndef QUENORMAX_ATTRDICT_H
#define QUENORMAX_ATTRDICT_H

#include <string>

#include "ext.h"
#include "ext_dictionary.h"

namespace quenormax {

void AppendAttributeToDictionary(t_object *x, t_dictionary *d, t_symbol *name);
// A new dictionary of every storable attribute (the caller frees it).
t_dictionary *AttributesToDictionary(t_object *x);
// Registers d under a fresh name, sends "dictionary <name>" and clears d;
// d stays registered and is not freed.
void DumpDictionary(t_object *x, t_dictionary *d);
void OutletDictionaryOrError(t_object *x, void *outlet, t_dictionary *d);
bool OutletDictionary(void *outlet, t_dictionary *d);
bool quenormax_readdictionary(t_object *x, t_dictionary *d);
// Writes d as a JSON object, one entry per line; always valid JSON: keys
// and symbols escaped, entries that cannot be read left out. A file that
// cannot be written posts nothing: false, with *reason (when given) the
// system's reason.
bool quenormax_dictionary_to_json(t_object *x, t_dictionary *d, const std::string &path,
                                  std::string *reason = nullptr);
// The JSON text quenormax_dictionary_to_json writes; false when the keys
// cannot be read.
bool DictionaryToJsonText(t_object *x, t_dictionary *d, std::string &out);
// The JSON text of d (nested dictionaries and arrays included), written by
// Max's "jsonwriter".
bool JsonWriterText(t_dictionary *d, std::string &out);

bool SetFloatAttributeFromDictionary(t_object *x, t_dictionary *d, t_symbol *key);
bool SetLongAttributeFromDictionary(t_object *x, t_dictionary *d, t_symbol *key);
bool SetSymbolAttributeFromDictionary(t_object *x, t_dictionary *d, t_symbol *key);
bool SetAttributeFromDictionary(t_object *x, t_dictionary *d, t_symbol *key);
bool ProcessDictionaryArgument(t_object *x, long argc, t_atom *argv, bool check);
bool SetAttributesFromDictionaryArgument(t_object *x, long argc, t_atom *argv, unsigned n, ...);

} // namespace quenormax

#endif
