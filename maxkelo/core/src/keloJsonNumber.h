// The number text of container JSON files: 16 significant digits (17 for a
// double when 16 do not read back to it; a float always reads back from 16)
// with the trailing zeros dropped and at least one decimal kept, in exponent
// form ("1.0e-7", "2.5e20") below 1e-5 and from 1e6 in magnitude; zero is
// "0.0".
#ifndef KELO_JSON_NUMBER_H
#define KELO_JSON_NUMBER_H

#include <cstddef>

// Writes the text of a finite value into text (room for kKeloJsonNumberMax
// characters, no terminator); returns its length.
constexpr size_t kKeloJsonNumberMax = 32;
size_t keloJson_numberText(double value, char *text);
size_t keloJson_numberText(float value, char *text);

#endif
