// Numbers as text. keloNumber_text gives the form that is stored or sent (a
// label column, a saved attribute, a message, a file): the shortest text that
// reads back to the same value. keloNumber_label gives the form that is only
// shown: every integer digit and at most 6 significant digits.
#ifndef KELO_NUMBER_TEXT_H
#define KELO_NUMBER_TEXT_H

#include <stddef.h>

// Bytes that every text of keloNumber_text and keloNumber_floatText fits in,
// with its ending zero.
#define KELO_NUMBER_TEXT_SIZE 32
// Bytes that every text of keloNumber_label fits in, with its ending zero.
#define KELO_NUMBER_LABEL_SIZE 400

// The shortest text that strtod reads back to v: "0.1",
// "0.30000000000000004", "1e+300", "-1234567.891", "123456789"; "nan",
// "inf" and "-inf" for the values that are not finite. text holds
// KELO_NUMBER_TEXT_SIZE bytes; returns the length.
size_t keloNumber_text(double v, char *text);
// The same for a single-precision value: the shortest text that reads back
// to the same float ("0.1" for 0.1f).
size_t keloNumber_floatText(float v, char *text);

// Positional notation with every integer digit and at most 6 significant
// digits, trailing zeros of the fraction dropped: 1234567.891 gives "1234568",
// 0.10000000149 "0.1", -0.0 "0"; "nan", "inf", "-inf". text holds
// KELO_NUMBER_LABEL_SIZE bytes; returns the length.
size_t keloNumber_label(double v, char *text);

#endif
