// Dumping, posting and resetting attributes.
#ifndef QUENORMAX_ATTRDUMP_H
#define QUENORMAX_ATTRDUMP_H

#include <string>
#include <vector>

#include "ext.h"

namespace quenormax {

void PostValueOfAttribute(t_object *x, const char *name);
// One list on the dump outlet: name, values, ",", next name, ...
void DumpAllAttributes(t_object *x, void *dumpOutlet);
void quenormax_dumpattributes(t_object *x, void *dumpOutlet, const std::vector<std::string> &names);
// A message whose selector is the attribute name.
void DumpAttribute(t_object *x, const char *name, void *dumpOutlet);
void DumpAttributeNamed(t_object *x, t_symbol *name, void *dumpOutlet);
void quenormax_resetattributes(t_object *x);
void ResetAttributeToDefault(t_object *x, const std::string &name, bool ignoreDontReset,
                             bool warnNoDefault);

t_max_err SetAttributeLong(t_object *x, t_symbol *name, t_int32 value);
t_max_err SetAttributeFloat(t_object *x, t_symbol *name, float value);
t_max_err SetAttributeFloatValue(t_object *x, t_symbol *name, float value);
t_max_err SetAttributeFloatValue(t_object *x, t_symbol *name, double value);
t_max_err SetAttributeValues(t_object *x, t_symbol *name, long count, t_atom *atoms);

// Copies a value atom in the stored form: longs keep their low 32 bits
// (sign-extended), floats are rounded to single precision, symbols are
// copied. False for atoms of other kinds.
bool CopyStoredAtom(const t_atom &in, t_atom &out);

} // namespace quenormax

#endif
