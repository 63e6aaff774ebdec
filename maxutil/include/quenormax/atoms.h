// Atom text, JSON value text, console reports and array sending.
#ifndef QUENORMAX_ATOMS_H
#define QUENORMAX_ATOMS_H

#include <string>

#include "ext.h"
#include "ext_obex.h"

namespace quenormax {

// Largest atom count of one Max message (the count Max passes is 16-bit).
constexpr long kMaxMessageAtoms = 32767;

// Clips count to kMaxMessageAtoms; posts a warning naming the caller when it
// had to clip.
long ClipMessageAtomCount(long count, const char *caller);

// Console text: longs as 32-bit decimals, floats at single precision without
// trailing zeros, symbols by name, every value followed by one blank.
void AtomsToText(unsigned long count, const t_atom *atoms, std::string &out);

// JSON value text: one atom a bare value, several a bracketed list. Symbols
// are escaped JSON strings; non-finite floats and atoms of other kinds are
// written as null, so the text is always valid JSON.
void AtomsToJsonText(unsigned long count, const t_atom *atoms, std::string &out);

// Appends a JSON string literal (quotes included) of text to out.
void AppendJsonString(const char *text, std::string &out);

void quenormax_post_invalid_message(t_object *x, long count, const t_atom *atoms,
                                    const char *message);

void PostAtoms(t_object *x, long count, const t_atom *atoms, const char *label);
void WarnAtoms(t_object *x, long count, const t_atom *atoms, const char *label);
void PostFloatArray(t_object *x, const float *values, unsigned long count, const char *label);
void PostDoubleArray(t_object *x, const double *values, unsigned long count, const char *label);

// Send the values as one message with the selector. Counts above
// kMaxMessageAtoms are clipped with a warning.
void OutletFloatArray(void *outlet, t_symbol *selector, unsigned long count, const float *values);
void OutletDoubleArray(void *outlet, t_symbol *selector, unsigned long count, const double *values);
void OutletLongArray(void *outlet, t_symbol *selector, unsigned long count,
                     const t_atom_long *values);

// types: one character per value, 'f' double (sent as a single-precision
// float), 'i' or 'l' int (32-bit), 's' symbol.
void OutletTypedValues(void *outlet, t_symbol *selector, const char *types, unsigned long count,
                       ...);

// Forwarders to the Max functions of the same names.
t_max_err atom_setdouble_array(long ac, t_atom *av, long count, double *vals);
t_max_err atom_setfloat_array(long ac, t_atom *av, long count, float *vals);
t_max_err atom_getfloat_array(long ac, t_atom *av, long count, float *vals);
t_max_err atom_getdouble_array(long ac, t_atom *av, long count, double *vals);
t_max_err object_attr_setdouble_array(void *x, t_symbol *s, long ac, double *vals);
t_max_err object_attr_setfloat_array(void *x, t_symbol *s, long ac, float *vals);

} // namespace quenormax

#endif
