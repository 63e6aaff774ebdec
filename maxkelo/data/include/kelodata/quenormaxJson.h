// JSON string literals for the package's own JSON texts, written by RapidJSON
// (texts are read by the layer's dictionary reader, on the same library).
#ifndef QUENORMAX_JSON_H
#define QUENORMAX_JSON_H

#include <string>

namespace quenormax {

// Appends text (UTF-8, null taken as empty) as a JSON string literal, quotes
// included: '"', '\\' and every control character escaped, all other bytes as
// they are.
void JsonAppendString(const char *text, std::string &out);

} // namespace quenormax

#endif
