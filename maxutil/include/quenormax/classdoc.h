// Reference documentation carried by a Max class: object arguments,
// messages, inlets and outlets, hung on its "classdescription" attribute.
#ifndef QUENORMAX_CLASSDOC_H
#define QUENORMAX_CLASSDOC_H

#include "ext.h"
#include "ext_atomarray.h"
#include "ext_dictionary.h"

namespace quenormax {

void class_doc_arg(t_class *c, const char *name, const char *description, const char *type);
void class_doc_method(t_class *c, const char *message, const char *description);
void class_doc_method_arg(t_class *c, const char *message, const char *argname, const char *type);
void class_doc_inlet(t_class *c, t_int32 index, const char *description);
void class_doc_outlet(t_class *c, t_int32 index, const char *description);
void class_doc_array_add_description(t_class *c, const char *list, t_int32 index,
                                     const char *description);

// The lists on the "classdescription" attribute object: "arguments",
// "inlets" and "outlets" (atom arrays), "methods" (dictionary); null when
// missing (create: made empty and attached).
t_atomarray *GetClassDocArray(t_object *classdescription, t_symbol *list, bool create);
t_dictionary *GetClassDocMethods(t_object *classdescription, bool create);

} // namespace quenormax

#endif
