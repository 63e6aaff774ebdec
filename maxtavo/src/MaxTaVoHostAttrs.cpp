// Module attributes mirrored as attributes of the host object.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "maxtavo/MaxTaVoHost.h"
#include "maxtavo/MaxTaVoModule.h"
#include "tavo/TaVoAttr.h"
#include "ext_dictionary.h"
#include "ext_dictobj.h"
#include "ext_sysmem.h"
#include "quenormax/attrdict.h"
#include "quenormax/enumitems.h"
#include "quenormax/guard.h"
#include "numtext/keloNumberText.h"

namespace {

// Longest instance name read from a mirrored name.
const size_t kMaxInstanceName = 256;

bool isList(const TaVo::Attr *a)
{
  // A variable-size attribute is a list even while it holds a single value.
  return a->isArray || a->isVarSize;
}

// Attributes whose values are numbers only: every kind but items and texts.
bool takesNumbersOnly(const TaVo::Attr *a)
{
  return a->type != TaVo::Enum && a->type != TaVo::String && a->type != TaVo::Dictionary;
}

// The values of a numeric attribute as they read back, blank-separated.
std::string numbersText(TaVo::Attr *a)
{
  std::string s;
  const unsigned int n = a->getSize();
  // Unsigned values are read as doubles and printed whole, so 3000000000, which does not fit an
  // int, keeps its digits.
  for (unsigned int i = 0; i < n; ++i) {
    char text[KELO_NUMBER_TEXT_SIZE];
    if (a->type == TaVo::Bool || a->type == TaVo::Int)
      snprintf(text, sizeof text, "%d", a->getInt(i));
    else if (a->type == TaVo::Float)
      keloNumber_floatText(static_cast<float>(a->getDbl(i)), text);
    else if (a->type == TaVo::Double)
      keloNumber_text(a->getDbl(i), text);
    else
      snprintf(text, sizeof text, "%lld", static_cast<long long>(a->getDbl(i)));
    if (i)
      s += ' ';
    s += text;
  }
  return s;
}

// Enumerations whose module answers a word that is no item with a text of
// its own when it sets up the stream.
bool moduleNamesItsOwnRefusal(TaVo::Attr *a)
{
  // The cast gives null for any other kind of attribute, and the answer is then false.
  const TaVo::EnumAttr *e = dynamic_cast<const TaVo::EnumAttr *>(a);
  return e && e->refusesOwnMistakes;
}

// One getter serves all mirrored attributes: the attribute object tells its full name, from which
// getAttr finds the module. An exception ends in Guarded and is returned as a generic error.
t_max_err hostGetModuleAttr(MaxTaVoHostSt *x, t_object *attr, long *ac, t_atom **av)
{
  t_symbol *name = static_cast<t_symbol *>(object_method(attr, gensym("getname")));
  if (name &&
      !quenormax::Guarded(&x->ob, name->s_name, [&] { x->host.getAttr(name->s_name, ac, av); }))
    return MAX_ERR_GENERIC;
  return MAX_ERR_NONE;
}

// While creation arguments are processed, inAttrArgs makes the call silent, so the chain is not
// set up anew for each attribute; hostNewMaxObject propagates once at the end.
t_max_err hostSetModuleAttr(MaxTaVoHostSt *x, t_object *attr, long ac, t_atom *av)
{
  t_symbol *name = static_cast<t_symbol *>(object_method(attr, gensym("getname")));
  if (name && !quenormax::Guarded(&x->ob, name->s_name, [&] {
        x->host.setAttr(name->s_name, ac, av, x->inAttrArgs != 0);
      }))
    return MAX_ERR_GENERIC;
  return MAX_ERR_NONE;
}

} // namespace

t_symbol *MaxTaVoHost::maxTypeOf(const TaVo::Attr *a)
{
  switch (a->type) {
  // A single enumeration is mirrored as its item index. A list of them may read back as words or
  // numbers, which takes the untyped "atom".
  case TaVo::Enum:
    return gensym(isList(a) ? "atom" : "long");
  case TaVo::Bool:
  case TaVo::Int:
    return gensym("long");
  case TaVo::Float:
    return gensym("float32");
  case TaVo::Double:
    return gensym("float64");
  case TaVo::String:
  case TaVo::Dictionary:
    return gensym("symbol");
  default:
    // Attributes of other value types (unsigned numbers) read as longs.
    return gensym("long");
  }
}

// Writes one atom per value and returns their number; av must have room for getSize() atoms.
long MaxTaVoHost::attrToAtoms(TaVo::Attr *a, t_atom *av)
{
  const long n = static_cast<long>(a->getSize());
  for (long k = 0; k < n; ++k) {
    const unsigned int i = static_cast<unsigned int>(k);
    switch (a->type) {
    case TaVo::Bool:
    case TaVo::Int:
      atom_setlong(&av[k], a->getInt(i));
      break;
    case TaVo::Float:
    case TaVo::Double:
      atom_setfloat(&av[k], a->getDbl(i));
      break;
    case TaVo::String:
    case TaVo::Dictionary: {
      const char *s = a->getStr(i);
      atom_setsym(&av[k], gensym(s ? s : ""));
      break;
    }
    case TaVo::Enum: {
      const std::vector<const char *> *items = a->getEnumList();
      // Only lists with items read as words. A single enumeration gives its index, to match the
      // "long" of maxTypeOf, and a null text falls back to the number.
      const char *s = (isList(a) && items && !items->empty()) ? a->getStr(i) : nullptr;
      if (s)
        atom_setsym(&av[k], gensym(s));
      else
        atom_setlong(&av[k], a->getInt(i));
      break;
    }
    default:
      // Unsigned values: the double read keeps the full range.
      atom_setlong(&av[k], static_cast<t_atom_long>(a->getDbl(i)));
      break;
    }
  }
  return n;
}

void MaxTaVoHost::addAllModuleAttributes()
{
  const std::vector<TaVo *> &mods = graph.getModules();
  const std::vector<std::string> &names = graph.getInstanceNames();
  for (size_t i = 0; i < mods.size() && i < names.size(); ++i)
    addModuleAttributes(mods[i], static_cast<int>(i), names[i]);
}

void MaxTaVoHost::addModuleAttributes(TaVo *module, int modulePosition,
                                      const std::string &instanceName)
{
  if (!module)
    return;
  const unsigned int numAttrs = module->getNumAttrs();
  for (unsigned int i = 0; i < numAttrs; ++i) {
    TaVo::Attr *a = module->getAttr(i);
    if (!a || !a->name)
      continue;
    // Attribute "size" of instance "fft" becomes "fft.size", the form that findAttr takes apart
    // again.
    const std::string name = instanceName + "." + a->name;
    const std::string label = std::string(a->descr ? a->descr : "") + " (" + instanceName + ")";
    // Two modules of one instance name: the first keeps the name.
    if (object_attr_get(hostObject, gensym(name.c_str())))
      continue;
    t_symbol *type = maxTypeOf(a);
    // The host object stores no value of its own: the offsets are 0 and both accessors go to the
    // module.
    t_object *ma = isList(a)
                       ? attr_offset_array_new(name.c_str(), type, MaxLabels, 0,
                                               maxtavo_method(hostGetModuleAttr),
                                               maxtavo_method(hostSetModuleAttr), 0, 0)
                       : attribute_new(name.c_str(), type, 0, maxtavo_method(hostGetModuleAttr),
                                       maxtavo_method(hostSetModuleAttr));
    if (!ma)
      continue;
    // An attribute the host did not take still belongs to this method.
    if (object_addattr(hostObject, ma) != MAX_ERR_NONE) {
      object_free(ma);
      continue;
    }
    // Format "s" keeps the label one symbol; parsed as text, its blanks would split it into
    // several atoms.
    object_attr_addattr_format(hostObject, name.c_str(), "label", gensym("symbol"), 0, "s",
                               gensym(label.c_str()));
    // Each module has a block of 256 places after the host's own attributes, which use 1 to 6:
    // attribute 3 of the first module gets 259, attribute 0 of the second 512. More than 256
    // attributes would run into the next block.
    const std::string order = std::to_string(256L * (modulePosition + 1) + i);
    object_attr_addattr_parse(hostObject, name.c_str(), "order", gensym("long"), 0, order.c_str());
    if (a->type == TaVo::Bool) {
      object_attr_addattr_parse(hostObject, name.c_str(), "style", gensym("symbol"), 0, "onoff");
    } else if (a->type == TaVo::Enum && !isList(a)) {
      const std::vector<const char *> *items = a->getEnumList();
      if (items && !items->empty()) {
        std::string vals;
        for (const char *it : *items) {
          if (!vals.empty())
            vals += ' ';
          vals += it ? it : "";
        }
        object_attr_addattr_parse(hostObject, name.c_str(), "style", gensym("symbol"), 0,
                                  "enumindex");
        object_attr_addattr_parse(hostObject, name.c_str(), "enumvals", gensym("atom"), 0,
                                  vals.c_str());
      }
    }
  }
}

// Words must match an item exactly, case included; numbers pass unchecked. The first unknown word
// is reported with the items to choose from and ends the check. Without an item list no word is
// known.
bool MaxTaVoHost::enumWordsAreItems(TaVo::Attr *a, const char *name, long count,
                                    const t_atom *av) const
{
  const std::vector<const char *> *items = a->getEnumList();
  for (long k = 0; k < count; ++k) {
    if (atom_gettype(&av[k]) != A_SYM)
      continue;
    const char *word = atom_getsym(&av[k])->s_name;
    const bool known = items && std::any_of(items->begin(), items->end(), [word](const char *it) {
                         return it && std::strcmp(it, word) == 0;
                       });
    if (!known) {
      std::vector<std::string> names;
      if (items)
        for (const char *it : *items)
          names.emplace_back(it ? it : "");
      quenormax::PostNoSuchItem(hostObject, name, word, names);
      return false;
    }
  }
  return true;
}

// Has to run before anything is set, since the message quotes the current value as the one that
// stays.
bool MaxTaVoHost::wordsAreNumbers(TaVo::Attr *a, const char *name, long count,
                                  const t_atom *av) const
{
  for (long k = 0; k < count; ++k) {
    if (atom_gettype(&av[k]) != A_SYM)
      continue;
    object_error(hostObject, "%s: \"%s\" is no number; the value stays %s", name,
                 atom_getsym(&av[k])->s_name, numbersText(a).c_str());
    return false;
  }
  return true;
}

// Has to run after the values are set, since the message quotes the resulting list. All words go
// into one warning.
void MaxTaVoHost::warnWordsInNumbers(TaVo::Attr *a, const char *name, long count,
                                     const t_atom *av) const
{
  std::string words;
  int n = 0;
  for (long k = 0; k < count; ++k) {
    if (atom_gettype(&av[k]) != A_SYM)
      continue;
    if (n++)
      words += ' ';
    words += '"';
    words += atom_getsym(&av[k])->s_name;
    words += '"';
  }
  if (n == 0)
    return;
  object_warn(hostObject, "%s: %s %s, %s left unset; the list is %s", name, words.c_str(),
              n == 1 ? "is no number" : "are no numbers", n == 1 ? "its place" : "their places",
              numbersText(a).c_str());
}

// Splits at the last dot, so an instance name may hold dots itself: "a.b.gain" is attribute "gain"
// of instance "a.b". Gives null without a name, a dot or a matching instance. The module pointer
// is optional and is filled before the attribute is looked up.
TaVo::Attr *MaxTaVoHost::findAttr(const char *name, TaVo **module) const
{
  if (!name)
    return nullptr;
  const char *dot = std::strrchr(name, '.');
  if (!dot)
    return nullptr;
  const std::string instance(name,
                             std::min<size_t>(static_cast<size_t>(dot - name), kMaxInstanceName));
  TaVo *m = graph.findModule(instance);
  if (!m)
    return nullptr;
  if (module)
    *module = m;
  return m->getAttr(dot + 1);
}

// Every check that refuses a message comes before setSize, so a refused one leaves the attribute
// as it was. An unknown name is ignored without a message. The silent flag holds back only the
// notice of a stream change, not the errors.
void MaxTaVoHost::setAttr(const char *name, long ac, const t_atom *av, bool silent)
{
  Lock lock(*this);
  TaVo::Attr *a = findAttr(name, nullptr);
  if (!a)
    return;
  long count = 0;
  // Only the leading run of numbers and symbols counts; an atom of another type ends it.
  while (count < ac) {
    const long t = atom_gettype(&av[count]);
    if (t != A_LONG && t != A_FLOAT && t != A_SYM)
      break;
    ++count;
  }
  // Only a variable-size attribute takes an empty message, which sets its size to 0.
  if (count == 0 && !a->isVarSize) {
    object_error(hostObject, "missing argument for attribute %s", name);
    return;
  }
  // A word on a list of numbers leaves its place as it was; a single value
  // given a word is refused whole.
  const bool numbers = takesNumbersOnly(a);
  if (numbers && !isList(a) && !wordsAreNumbers(a, name, count, av))
    return;
  // Where the module words its own refusal, an unknown word is passed on to it unchecked.
  if (a->type == TaVo::Enum && !moduleNamesItsOwnRefusal(a) &&
      !enumWordsAreItems(a, name, count, av))
    return;
  a->setSize(static_cast<unsigned int>(count));
  for (long k = 0; k < count; ++k) {
    const unsigned int i = static_cast<unsigned int>(k);
    switch (atom_gettype(&av[k])) {
    case A_SYM:
      a->set(i, atom_getsym(&av[k])->s_name, true);
      break;
    case A_LONG: {
      const t_atom_long v = atom_getlong(&av[k]);
      // Limited before the cast, so that 5000000000 is set as 2147483647 and does not wrap to an
      // unrelated number.
      a->set(i, static_cast<int>(std::clamp<t_atom_long>(v, INT32_MIN, INT32_MAX)), true);
      break;
    }
    default:
      a->set(i, static_cast<double>(atom_getfloat(&av[k])), true);
      break;
    }
  }
  if (numbers && isList(a))
    warnWordsInNumbers(a, name, count, av);
  // The loop has stored the word itself; now it is resolved. If a dictionary is registered under
  // that name, its contents go in as JSON, otherwise the word itself is taken as the JSON text.
  if (a->type == TaVo::Dictionary && count > 0 && atom_gettype(&av[0]) == A_SYM) {
    // The type code tells that this is a dictionary attribute.
    TaVoDictionaryAttr *d = static_cast<TaVoDictionaryAttr *>(a);
    t_symbol *dictName = atom_getsym(&av[0]);
    t_dictionary *dict = dictobj_findregistered_retain(dictName);
    if (dict) {
      std::string json;
      if (quenormax::JsonWriterText(dict, json))
        d->setJson(json.c_str());
      // Balances the retain of the lookup, also when no JSON could be written.
      dictobj_release(dict);
    } else {
      d->setJson(dictName->s_name);
    }
  }
  a->changed = true;
  // The host's streamAttributesChanged takes the lock again while it is held here, which works
  // because its mutexes are recursive.
  if (!silent && a->changesStream && a->owner && a->owner->getParent())
    a->owner->getParent()->streamAttributesChanged(a->owner, a);
}

void MaxTaVoHost::getAttr(const char *name, long *ac, t_atom **av)
{
  if (!ac || !av)
    return;
  // Held until the atoms are written: the array is allocated for the size read here, and
  // attrToAtoms asks for the size again.
  Lock lock(*this);
  TaVo::Attr *a = findAttr(name, nullptr);
  const long n = a ? static_cast<long>(a->getSize()) : 0;
  // An unknown name and an empty attribute both read as no atoms.
  if (n == 0) {
    *ac = 0;
    return;
  }
  // Uses the caller's array if there is one, or else allocates one that the caller must free.
  char alloc = 0;
  if (atom_alloc_array(n, ac, av, &alloc) != MAX_ERR_NONE || !*av) {
    *ac = 0;
    return;
  }
  *ac = attrToAtoms(a, *av);
}
