/*
 * Saves and restores an object's storable attributes as one flat run of atoms, for Max's pattr and
 * preset systems. Reading and writing both walk the names from GetStorableAttributeNames, and that
 * order is the only layout: no names are stored with the values. quenormax_preset wraps the saved
 * atoms into a recallpreset message, which comes back through quenormax_recallpreset into
 * quenormax_setvalueof. A change in the set or order of storable attributes therefore changes what
 * saved data means.
 */
#include "quenormax/preset.h"

#include <string>
#include <vector>

#include "quenormax/atoms.h"
#include "quenormax/attrdump.h"
#include "quenormax/attributes.h"
#include "quenormax/utilsymbols.h"

namespace quenormax {

namespace {

long SumOfAtoms(t_object *x, const std::vector<std::string> &names)
{
  long total = 0;
  for (const std::string &n : names)
    total += GetNumberOfAtomsNeededToStoreAttribute(x, n.c_str());
  return total;
}

} // namespace

long GetStateAtomCount(t_object *x)
{
  return SumOfAtoms(x, GetStorableAttributeNames(x));
}

// Works in two ways. Memory passed in must hold the whole state; otherwise a block is allocated
// and *ac and *av are set, and the caller frees it with sysmem_freeptr, also when the error comes
// after the allocation.
t_max_err quenormax_getvalueof(t_object *x, long *ac, t_atom **av)
{
  if (!ac || !av) {
    object_bug(x, "quenormax_getvalueof : there is a problem");
    return MAX_ERR_INVALID_PTR;
  }
  std::vector<std::string> names = GetStorableAttributeNames(x);
  long total = SumOfAtoms(x, names);
  t_atom *out = nullptr;
  long room = total;
  if (*ac > 0 && *av) {
    object_warn(x, "quenormax_getvalueof : memory passed in");
    if (*ac < total) {
      object_error(x, "quenormax_getvalueof : %ld atoms passed in, %ld needed", *ac, total);
      return MAX_ERR_GENERIC;
    }
    out = *av;
    room = *ac;
  } else {
    out = total > 0 ? reinterpret_cast<t_atom *>(
                          sysmem_newptrclear(total * static_cast<long>(sizeof(t_atom))))
                    : nullptr;
    if (total > 0 && !out) {
      *ac = 0;
      *av = nullptr;
      return MAX_ERR_OUT_OF_MEM;
    }
    *av = out;
    *ac = total;
  }
  long filled = 0;
  for (const std::string &n : names) {
    AttrValue v;
    t_max_err err = v.Read(x, gensym(n.c_str()));
    if (err != MAX_ERR_NONE) {
      object_bug(x, "quenormax_getvalueof : %s in object_attr_getvalueof (%s)", MaxErrorName(err),
                 n.c_str());
      // The skipped attribute adds nothing to filled, so the comparison with total at the end
      // notices it.
      continue;
    }
    // An empty value adds nothing and is no error.
    if (v.count < 0 || (v.count > 0 && !v.atoms)) {
      object_bug(x, "quenormax_getvalueof : error in object_attr_getvalueof %s (tmpac=%ld)",
                 n.c_str(), v.count);
      continue;
    }
    for (long i = 0; i < v.count; i++) {
      t_atom a;
      if (!CopyStoredAtom(v.atoms[i], a)) {
        object_bug(x, "quenormax_getvalueof : unknown atom type");
        continue;
      }
      // A value that grew since it was counted must not overrun.
      if (filled < room)
        out[filled] = a;
      // Counted even when not written, so that a value that grew shows up in the comparison with
      // total.
      filled++;
    }
  }
  if (filled != total) {
    object_error(x, "%ld atoms allocated but %ld atoms stored by the pattrstorage", total, filled);
    return MAX_ERR_GENERIC;
  }
  return MAX_ERR_NONE;
}

t_max_err quenormax_setvalueof(t_object *x, long ac, t_atom *av)
{
  if (ac <= 0 || !av)
    return MAX_ERR_NONE;
  std::vector<std::string> names = GetStorableAttributeNames(x);
  long expected = SumOfAtoms(x, names);
  // The count must match exactly, because position alone tells which atom belongs to which
  // attribute. If two attributes need 1 and 3 atoms, 4 are expected: the first takes av[0], the
  // second av[1] to av[3].
  if (ac != expected) {
    object_error(x, "setvalueof error (received %ld atoms. %ld atoms were expected)", ac, expected);
    return MAX_ERR_GENERIC;
  }
  long pos = 0;
  t_max_err result = MAX_ERR_NONE;
  for (const std::string &n : names) {
    // Measured again here, when setting an earlier attribute may have changed the size; the test
    // of pos below then keeps the reading inside av.
    long need = GetNumberOfAtomsNeededToStoreAttribute(x, n.c_str());
    if (need <= 0)
      continue;
    std::vector<t_atom> value(static_cast<size_t>(need), t_atom{});
    long slot = 0;
    while (slot < need) {
      if (pos >= expected) {
        object_error(x, "error reading atoms in quenormax_setvalueof");
        return MAX_ERR_GENERIC;
      }
      if (CopyStoredAtom(av[pos], value[slot])) {
        slot++;
      } else {
        object_warn(x, "unknown atom type in quenormax_setvalueof");
        // The slot keeps a zero long; the atom is passed over.
        atom_setlong(&value[slot], 0);
        slot++;
      }
      pos++;
    }
    t_max_err err = object_attr_setvalueof(x, gensym(n.c_str()), need, value.data());
    if (err != MAX_ERR_NONE) {
      object_error(x, "%s in object_attr_setvalueof %s", MaxErrorName(err), n.c_str());
      // The remaining attributes are still set, and the last error is the one returned.
      result = err;
    }
  }
  return result;
}

void quenormax_preset(t_object *x)
{
  long total = GetStateAtomCount(x);
  long count = 0;
  t_atom *state = nullptr;
  t_max_err err = quenormax_getvalueof(x, &count, &state);
  if (err != MAX_ERR_NONE || count == 0 || !state || count != total) {
    object_error(x, "error in quenormax_preset");
    if (state)
      sysmem_freeptr(state);
    return;
  }
  // Three leading atoms address the entry: the object, its class name and the message to send. A
  // state of 5 atoms makes an entry of 8.
  std::vector<t_atom> entry(static_cast<size_t>(total) + 3);
  atom_setobj(&entry[0], x);
  atom_setsym(&entry[1], object_classname(x));
  atom_setsym(&entry[2], LibSymbols().s_recallpreset);
  for (long i = 0; i < total; i++)
    entry[3 + i] = state[i];
  sysmem_freeptr(state);
  // The symbol is bound only while a preset object is collecting entries; at other times there is
  // nothing to add to.
  t_object *bound = LibSymbols().s_preset->s_thing;
  if (!bound)
    return;
  if (total + 3 > kMaxMessageAtoms) {
    object_error(x, "error in quenormax_preset : %ld atoms, more than the %ld of one preset entry",
                 total + 3, kMaxMessageAtoms);
    return;
  }
  binbuf_insert(bound, nullptr, static_cast<short>(total + 3), entry.data());
}

void quenormax_recallpreset(t_object *x, t_symbol *, long argc, t_atom *argv)
{
  quenormax_setvalueof(x, argc, argv);
}

} // namespace quenormax
