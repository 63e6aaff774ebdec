/*
 * Stores documentation for a Max class inside the object held by its classdescription attribute.
 * Arguments, inlets and outlets are atom arrays, while methods are a dictionary from message name
 * to an atom array. GetOrCreate finds or makes these containers, and the class_doc functions
 * append to them. A method has to be documented before its arguments, because class_doc_method_arg
 * does not create the entry it extends.
 */
#include "quenormax/classdoc.h"

#include <initializer_list>
#include <vector>

#include "quenormax/utilsymbols.h"

namespace quenormax {

namespace {

t_object *ClassDescription(t_class *c)
{
  return c ? static_cast<t_object *>(class_attr_get(c, LibSymbols().s_classdescription)) : nullptr;
}

// Returns the container stored under list if it has the wanted class. Otherwise it gives null, or
// with create set puts a new empty container in its place.
t_object *GetOrCreate(t_object *classdescription, t_symbol *list, bool create, bool dictionary)
{
  if (!classdescription)
    return nullptr;
  t_object *o = nullptr;
  // The attribute is looked up before its object is read, since list may not have been added yet.
  if (object_attr_get(classdescription, list))
    o = object_attr_getobj(classdescription, list);
  bool fits = o && object_classname_compare(o, gensym(dictionary ? "dictionary" : "atomarray"));
  if (fits || !create)
    return fits ? o : nullptr;
  o = dictionary ? reinterpret_cast<t_object *>(dictionary_new())
                 : reinterpret_cast<t_object *>(atomarray_new(0, nullptr));
  if (!o)
    return nullptr;
  // An existing attribute is given the new object; a missing one is added with the object as its
  // value.
  if (object_attr_get(classdescription, list))
    object_attr_setobj(classdescription, list, o);
  else
    object_addattr_format(classdescription, list->s_name, LibSymbols().s_object, 0, "o", o);
  // Read back to confirm that the attribute really holds the new object. If not, nothing refers to
  // it, and it is freed here.
  if (object_attr_getobj(classdescription, list) != o) {
    object_free(o);
    return nullptr;
  }
  return o;
}

// A null text is stored as an empty symbol, not skipped, so that values read by position stay
// aligned.
void AppendSymbols(t_atomarray *arr, std::initializer_list<const char *> texts)
{
  std::vector<t_atom> atoms(texts.size());
  size_t i = 0;
  for (const char *t : texts)
    atom_setsym(&atoms[i++], gensym(t ? t : ""));
  atomarray_appendatoms(arr, static_cast<long>(atoms.size()), atoms.data());
}

} // namespace

t_atomarray *GetClassDocArray(t_object *classdescription, t_symbol *list, bool create)
{
  return reinterpret_cast<t_atomarray *>(GetOrCreate(classdescription, list, create, false));
}

t_dictionary *GetClassDocMethods(t_object *classdescription, bool create)
{
  return reinterpret_cast<t_dictionary *>(
      GetOrCreate(classdescription, LibSymbols().s_methods, create, true));
}

// Arguments lie flat in one array as triples of name, description and type, so argument n starts
// at atom 3 * n.
void class_doc_arg(t_class *c, const char *name, const char *description, const char *type)
{
  t_object *cd = ClassDescription(c);
  if (!cd) {
    post("quenormax::class_doc_arg no %s class attribute", "classdescription");
    return;
  }
  t_atomarray *arr = GetClassDocArray(cd, LibSymbols().s_arguments, true);
  if (arr)
    AppendSymbols(arr, {name, description, type});
}

// An entry begins with two atoms, the description and a 0; the argument pairs of
// class_doc_method_arg follow from atom 2 on.
void class_doc_method(t_class *c, const char *message, const char *description)
{
  t_object *cd = ClassDescription(c);
  if (!cd || !message)
    return;
  t_dictionary *methods = GetClassDocMethods(cd, true);
  if (!methods)
    return;
  t_atom atoms[2];
  atom_setsym(&atoms[0], gensym(description ? description : ""));
  atom_setlong(&atoms[1], 0);
  t_atomarray *entry = atomarray_new(2, atoms);
  if (entry)
    dictionary_appendobject(methods, gensym(message), reinterpret_cast<t_object *>(entry));
}

// Appends a name and type pair to the message's entry. Without a methods dictionary or an entry
// that is an atom array, the call silently does nothing.
void class_doc_method_arg(t_class *c, const char *message, const char *argname, const char *type)
{
  t_object *cd = ClassDescription(c);
  if (!cd || !message)
    return;
  t_dictionary *methods = GetClassDocMethods(cd, false);
  if (!methods)
    return;
  t_object *entry = nullptr;
  if (dictionary_getobject(methods, gensym(message), &entry) != MAX_ERR_NONE ||
      !object_classname_compare(entry, gensym("atomarray")))
    return;
  AppendSymbols(reinterpret_cast<t_atomarray *>(entry), {argname, type});
}

void class_doc_inlet(t_class *c, t_int32 index, const char *description)
{
  class_doc_array_add_description(c, "inlets", index, description);
}

void class_doc_outlet(t_class *c, t_int32 index, const char *description)
{
  class_doc_array_add_description(c, "outlets", index, description);
}

// Position in the array is the inlet or outlet number, so descriptions should be added in
// ascending order: an index the array already covers keeps its text.
void class_doc_array_add_description(t_class *c, const char *list, t_int32 index,
                                     const char *description)
{
  t_object *cd = ClassDescription(c);
  if (!cd) {
    post("quenormax::class_doc_array_add_description no %s class attribute", "classdescription");
    return;
  }
  if (index < 0 || !list)
    return;
  t_atomarray *arr = GetClassDocArray(cd, gensym(list), true);
  if (!arr)
    return;
  t_atom_long size = atomarray_getsize(arr);
  t_symbol *undocumented = gensym("not documented");
  // Fills the gap up to index. With size 1 and index 3, atoms 1 and 2 become "not documented",
  // atom 3 takes the description, and the size ends at 4.
  while (size <= index) {
    t_atom a;
    atom_setsym(&a, size == index ? gensym(description ? description : "") : undocumented);
    atomarray_appendatom(arr, &a);
    size++;
  }
}

} // namespace quenormax
