// JSON string literals for the package's own JSON texts: one writer and one
// reader, shared by every format that writes or reads JSON.
#ifndef QUENORMAX_JSON_H
#define QUENORMAX_JSON_H

#include <cstddef>
#include <string>

namespace quenormax {

// Appends text (UTF-8, null taken as empty) as a JSON string literal, quotes
// included: '"', '\\' and every control character escaped, all other bytes as
// they are.
void JsonAppendString(const char *text, std::string &out);

// Reads the JSON string literal that starts at text[pos] (the opening quote).
// On success: the decoded UTF-8 text in out, pos just after the closing quote,
// true. On failure: false, pos unchanged, and a short reason in *error when
// given ("unterminated string", "bad escape", ...). A lone surrogate escape
// decodes to U+FFFD; an escaped NUL is refused (our texts are C strings).
bool JsonReadString(const std::string &text, std::size_t &pos, std::string &out,
                    std::string *error = nullptr);

} // namespace quenormax

#endif
