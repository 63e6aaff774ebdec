/*
 * Posts, sends, resets and sets the attributes of a Max object. Reading goes through AttrValue,
 * and the full dump joins the attributes into one list in which each group is a name, its values
 * and a comma. Resetting looks up properties stored on the attribute object itself and then sets
 * the value on the owner. The small setters at the end wrap one value, or a ready array, for Max's
 * attribute calls.
 */
#include "quenormax/attrdump.h"

#include <vector>

#include "quenormax/atoms.h"
#include "quenormax/attributes.h"
#include "quenormax/utilsymbols.h"

namespace quenormax {

// Reduces a value to its stored form: integers to their low 32 bits, floats to single precision.
// For another kind it returns false and leaves out untouched, so the caller must not use it then.
bool CopyStoredAtom(const t_atom &in, t_atom &out)
{
  switch (in.a_type) {
  case A_LONG:
    atom_setlong(&out, static_cast<t_int32>(static_cast<t_uint64>(in.a_w.w_long) & 0xffffffffu));
    return true;
  case A_FLOAT:
    atom_setfloat(&out, static_cast<float>(in.a_w.w_float));
    return true;
  case A_SYM:
    atom_setsym(&out, in.a_w.w_sym);
    return true;
  default:
    return false;
  }
}

namespace {

// Reads attribute name of x into v: true when it has values. A missing
// attribute is an error, a failed read a bug report from caller.
bool ReadNamedAttribute(t_object *x, const char *name, const char *caller, AttrValue &v)
{
  t_symbol *s = gensym(name);
  if (!object_attr_get(x, s)) {
    object_error(x, "no attribute %s", name);
    return false;
  }
  t_max_err err = v.Read(x, s);
  if (err != MAX_ERR_NONE) {
    object_bug(x, "%s : %s in object_attr_getvalueof (%s)", caller, MaxErrorName(err), name);
    return false;
  }
  // An attribute that exists but has no values gives false without a report.
  return v.count > 0 && v.atoms;
}

} // namespace

void PostValueOfAttribute(t_object *x, const char *name)
{
  AttrValue v;
  if (ReadNamedAttribute(x, name, "PostValueOfAttribute", v))
    PostAtoms(x, v.count, v.atoms, name);
}

void DumpAllAttributes(t_object *x, void *dumpOutlet)
{
  if (!dumpOutlet) {
    object_error(x, "no dump outlet");
    return;
  }
  quenormax_dumpattributes(x, dumpOutlet, GetStorableAttributeNames(x));
}

void quenormax_dumpattributes(t_object *x, void *dumpOutlet, const std::vector<std::string> &names)
{
  if (!dumpOutlet) {
    object_error(x, "no dump outlet");
    return;
  }
  // Two extra atoms per attribute, for its name and its closing comma. Attributes needing 1 and 3
  // atoms give 4 + 1 + 3 = 8.
  long total = 2 * static_cast<long>(names.size());
  for (const std::string &n : names)
    total += GetNumberOfAtomsNeededToStoreAttribute(x, n.c_str());
  std::vector<t_atom> out;
  out.reserve(static_cast<size_t>(total));
  t_symbol *comma = LibSymbols().s_comma;
  for (const std::string &n : names) {
    AttrValue v;
    t_max_err err = v.Read(x, gensym(n.c_str()));
    if (err != MAX_ERR_NONE) {
      object_bug(x, "DumpAllAttributes : %s in object_attr_getvalueof (%s)", MaxErrorName(err),
                 n.c_str());
      continue;
    }
    if (v.count <= 0 || !v.atoms)
      continue;
    t_atom a;
    atom_setsym(&a, gensym(n.c_str()));
    out.push_back(a);
    for (long i = 0; i < v.count; i++) {
      if (CopyStoredAtom(v.atoms[i], a))
        out.push_back(a);
      else
        object_warn(x, "unknown atom type in quenormax_dumpattributes");
    }
    // The atom that carried the name and values is reused; the last group gets its comma too.
    atom_setsym(&a, comma);
    out.push_back(a);
  }
  long written = static_cast<long>(out.size());
  // An attribute or atom skipped above makes the list shorter than planned, and an incomplete list
  // is withheld.
  if (written != total) {
    object_error(x, "%ld atoms allocated but %ld atoms dumped", total, written);
    return;
  }
  // Refused rather than clipped, since clipping could cut a group in the middle. The test also
  // comes before the count is narrowed to short.
  if (total > kMaxMessageAtoms) {
    object_error(x, "%ld atoms to dump, more than the %ld of one message; nothing sent", total,
                 kMaxMessageAtoms);
    return;
  }
  outlet_list(dumpOutlet, nullptr, static_cast<short>(total), total ? out.data() : nullptr);
}

void DumpAttribute(t_object *x, const char *name, void *dumpOutlet)
{
  if (!dumpOutlet) {
    object_error(x, "no dump outlet");
    return;
  }
  AttrValue v;
  t_symbol *s = gensym(name);
  if (ReadNamedAttribute(x, name, "DumpAttribute", v)) {
    // Here a long value is clipped with a warning and the rest is sent, unlike in the full dump.
    long n = ClipMessageAtomCount(v.count, "DumpAttribute");
    outlet_anything(dumpOutlet, s, static_cast<short>(n), v.atoms);
  }
}

void DumpAttributeNamed(t_object *x, t_symbol *name, void *dumpOutlet)
{
  DumpAttribute(x, name ? name->s_name : "", dumpOutlet);
}

void quenormax_resetattributes(t_object *x)
{
  // The flags mean that attributes marked against resetting are respected and that a missing
  // default passes silently.
  for (const std::string &n : GetStorableAttributeNames(x))
    ResetAttributeToDefault(x, n, false, false);
}

void ResetAttributeToDefault(t_object *x, const std::string &name, bool ignoreDontReset,
                             bool warnNoDefault)
{
  // The attribute is itself an object, and its default and reset mark are read as attributes of
  // that object, not of x.
  t_object *attr = static_cast<t_object *>(object_attr_get(x, gensym(name.c_str())));
  if (!attr) {
    object_error(x, "no attribute %s", name.c_str());
    return;
  }
  {
    AttrValue v;
    t_max_err err = v.Read(attr, LibSymbols().s_dontreset);
    // MAX_ERR_GENERIC is tolerated, here and for the default below, and handled like a property
    // that is not there. Another error is posted, but the reset still goes on.
    if (err != MAX_ERR_NONE && err != MAX_ERR_GENERIC) {
      post("MaxAttribute::CanBeReset : %s in object_attr_getvalueof", MaxErrorName(err));
    } else if (v.count > 0 && v.atoms) {
      if (v.atoms[0].a_type == A_LONG) {
        // Only the integer 1 blocks the reset, and ignoreDontReset overrides it.
        if (v.atoms[0].a_w.w_long == 1 && !ignoreDontReset)
          return;
      } else {
        post("bug ? MaxAttribute::CanBeReset()");
      }
    }
  }
  AttrValue def;
  t_max_err err = def.Read(attr, LibSymbols().s_default);
  // Unlike a failed read of the reset mark, this one ends the reset, as there is no value to
  // apply.
  if (err != MAX_ERR_NONE && err != MAX_ERR_GENERIC) {
    object_bug(x, "ResetAttributeToDefault : %s in object_attr_getvalueof default %s",
               MaxErrorName(err), name.c_str());
    return;
  }
  if (def.count > 0 && def.atoms) {
    object_attr_setvalueof(x, gensym(name.c_str()), def.count, def.atoms);
    return;
  }
  if (warnNoDefault)
    object_warn(x, "attribute %s doesnt have a default value", name.c_str());
}

t_max_err SetAttributeLong(t_object *x, t_symbol *name, t_int32 value)
{
  t_atom a;
  atom_setlong(&a, value);
  return object_attr_setvalueof(x, name, 1, &a);
}

t_max_err SetAttributeFloat(t_object *x, t_symbol *name, float value)
{
  t_atom a;
  atom_setfloat(&a, value);
  return object_attr_setvalueof(x, name, 1, &a);
}

t_max_err SetAttributeFloatValue(t_object *x, t_symbol *name, float value)
{
  // Hands the number to Max's float setter directly, where SetAttributeFloat builds an atom first.
  return object_attr_setfloat(x, name, value);
}

t_max_err SetAttributeFloatValue(t_object *x, t_symbol *name, double value)
{
  // The double is narrowed, so 0.1 is set as about 0.100000001.
  return object_attr_setfloat(x, name, static_cast<float>(value));
}

t_max_err SetAttributeValues(t_object *x, t_symbol *name, long count, t_atom *atoms)
{
  return object_attr_setvalueof(x, name, count, atoms);
}

} // namespace quenormax
