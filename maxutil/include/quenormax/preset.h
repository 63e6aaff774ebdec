// Attribute state for pattr (getvalueof, setvalueof) and the preset object.
#ifndef QUENORMAX_PRESET_H
#define QUENORMAX_PRESET_H

#include "ext.h"

namespace quenormax {

// The state list: the atoms of every storable attribute in alphabetical
// order, longs as 32-bit, floats at single precision. With *ac above 0 and
// *av not null the caller's array is filled (it must hold the whole state,
// else nothing is written and MAX_ERR_GENERIC comes back); otherwise the
// array is allocated (sysmem_newptr) and *ac set. Errors: MAX_ERR_INVALID_PTR
// for null pointers, MAX_ERR_GENERIC when not every atom could be stored.
t_max_err quenormax_getvalueof(t_object *x, long *ac, t_atom **av);
// Sets the attributes from a state list of exactly the expected length.
t_max_err quenormax_setvalueof(t_object *x, long ac, t_atom *av);
// Appends "object class recallpreset state..." to the binbuf bound to "_preset".
void quenormax_preset(t_object *x);
void quenormax_recallpreset(t_object *x, t_symbol *s, long argc, t_atom *argv);

// The number of atoms of the state list.
long GetStateAtomCount(t_object *x);

} // namespace quenormax

#endif
