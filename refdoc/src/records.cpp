/*
 * Builds the record of a class by making a live object of it and asking that object. readRecord
 * drives the work: it creates the object, copies out its messages, attributes and inlet and outlet
 * texts, then destroys it. For a made object whose name carries a module prefix, a second pass
 * creates a host and a carrier object and pairs the module's own attribute table with the values
 * the host reports. The helpers turn type codes, atoms and symbols into plain text. Console and
 * outlet messages gathered on the way are cleared before the record is returned.
 */
#include "refdoc/records.h"

#include <cstdlib>
#include <set>

#include "ext.h"
#include "ext_obex.h"
#include "maxapi_host.h"
#include "maxtavo/MaxTaVoModule.h"
#include "tavo/TaVo.h"

namespace refdoc {

namespace {

// Messages only the layer or Max itself sends.
bool internalMessage(const t_messlist &m)
{
  for (const char *t = m.m_type; *t; ++t)
    if (*t == A_CANT)
      return true;
  return false;
}

// Walks the zero-terminated type codes and joins their words with single blanks: A_SYM followed by
// A_DEFLONG gives "symbol [int]". Brackets mark an argument that has a default.
std::string argumentText(const char *types)
{
  std::string out;
  for (const char *t = types; *t; ++t) {
    const char *word = nullptr;
    switch (*t) {
    case A_LONG:
      word = "int";
      break;
    case A_FLOAT:
      word = "float";
      break;
    case A_SYM:
      word = "symbol";
      break;
    case A_OBJ:
      word = "object";
      break;
    case A_DEFLONG:
      word = "[int]";
      break;
    case A_DEFFLOAT:
      word = "[float]";
      break;
    case A_DEFSYM:
      word = "[symbol]";
      break;
    case A_GIMME:
    case A_GIMMEBACK:
      word = "anything…";
      break;
    default:
      break;
    }
    // A code without a word is skipped before the blank is added, so it leaves no gap in the text.
    if (!word)
      continue;
    if (!out.empty())
      out += ' ';
    out += word;
  }
  return out;
}

std::string typeName(t_symbol *type)
{
  if (!type)
    return "atom";
  const std::string t = type->s_name;
  if (t == "long" || t == "atom_long" || t == "int32")
    return "int";
  if (t == "float32" || t == "float64")
    return "float";
  return t;
}

// A property of an attribute object as atoms text; empty when it has none.
std::string property(t_object *attr, const char *name)
{
  // A zero count and a null pointer ask Max to allocate the atoms, which this function then has to
  // free.
  long ac = 0;
  t_atom *av = nullptr;
  if (object_attr_getvalueof(attr, gensym(name), &ac, &av) != MAX_ERR_NONE)
    return "";
  const std::string text = ac > 0 ? maxapi_host::atoms_text(ac, av) : "";
  if (av)
    sysmem_freeptr(av);
  return text;
}

// The value of an attribute; object values (pointers) are left out.
std::string valueText(t_object *x, t_symbol *name, long *count = nullptr)
{
  long ac = 0;
  t_atom *av = nullptr;
  std::string text;
  if (object_attr_getvalueof(x, name, &ac, &av) == MAX_ERR_NONE && ac > 0 && av) {
    bool plain = true;
    for (long i = 0; i < ac; ++i)
      plain = plain && (av[i].a_type == A_LONG || av[i].a_type == A_FLOAT || av[i].a_type == A_SYM);
    if (plain)
      text = maxapi_host::atoms_text(ac, av);
  }
  if (av)
    sysmem_freeptr(av);
  // The count is handed back even when the text is left out, so a caller can still tell a list of
  // objects from a single value.
  if (count)
    *count = ac;
  return text;
}

std::vector<std::string> attributeNames(t_object *x)
{
  long n = 0;
  t_symbol **names = nullptr;
  std::vector<std::string> out;
  if (object_attr_getnames(x, &n, &names) == MAX_ERR_NONE)
    for (long i = 0; i < n; ++i)
      if (names[i])
        out.push_back(names[i]->s_name);
  // Only the array is freed; the symbols in it belong to Max's symbol table.
  if (names)
    sysmem_freeptr(names);
  return out;
}

AttributeRecord readAttribute(t_object *x, const std::string &name)
{
  AttributeRecord a;
  a.name = name;
  t_object *attr = static_cast<t_object *>(object_attr_get(x, gensym(name.c_str())));
  // An attribute that cannot be looked up still gives a record, holding nothing but its name.
  if (!attr)
    return a;
  a.type = typeName(reinterpret_cast<t_attr *>(attr)->type);
  long count = 0;
  a.value = valueText(x, gensym(name.c_str()), &count);
  // Judged by how many values the attribute holds now, not by its declaration.
  a.list = count > 1;
  a.label = property(attr, "label");
  a.style = property(attr, "style");
  const std::string min = property(attr, "min"), max = property(attr, "max");
  // One bound is enough for a range: a min of 0 without a max gives "0 to " with nothing after it.
  if (!min.empty() || !max.empty())
    a.range = (min.empty() ? "" : min) + " to " + (max.empty() ? "" : max);
  const std::string items = property(attr, "enumvals");
  size_t start = 0;
  // Splits at blanks, and the test on end drops empty pieces. For "off on", start 0 and end 3 give
  // "off", then start 4 and end 6 give "on", and start 7 ends the loop.
  while (start < items.size()) {
    size_t end = items.find(' ', start);
    if (end == std::string::npos)
      end = items.size();
    if (end > start)
      a.items.push_back({items.substr(start, end - start), ""});
    start = end + 1;
  }
  return a;
}

bool invisible(t_object *x, const std::string &name)
{
  t_object *attr = static_cast<t_object *>(object_attr_get(x, gensym(name.c_str())));
  const std::string v = attr ? property(attr, "invisible") : "";
  return !v.empty() && v != "0";
}

// Through object_method, which calls the entry as the type it was written with.
std::string assistText(t_object *x, method assist, long kind, long index)
{
  // Zeroed first, so the result is empty when there is no assist method or it writes nothing. The
  // assist pointer is only tested; the call itself goes by name.
  char text[512] = {0};
  if (assist)
    object_method(x, gensym("assist"), nullptr,
                  reinterpret_cast<void *>(static_cast<t_ptr_int>(kind)),
                  reinterpret_cast<void *>(static_cast<t_ptr_int>(index)), text);
  return text;
}

const char *tavoTypeName(int32_t type)
{
  switch (type) {
  case TaVo::Bool:
    return "bool";
  case TaVo::Enum:
    return "enum";
  case TaVo::Int:
    return "int";
  case TaVo::Float:
  case TaVo::Double:
    return "float";
  case TaVo::String:
    return "symbol";
  case TaVo::Dictionary:
    return "dictionary";
  default:
    return "int";
  }
}

// The module's attributes as a host "tavo <module>" shows them.
void readHostAttributes(const std::string &className, const std::string &module, ClassRecord &r)
{
  t_object *host = maxapi_host::create("tavo", module);
  t_object dummy{};
  t_atom arg;
  // The dummy lives on the stack until the function returns, so the address in the argument stays
  // valid for the carrier's whole life.
  atom_setobj(&arg, &dummy);
  t_object *carrier = maxapi_host::create(className, 1, &arg);
  TaVo *m = maxtavo_module_of(carrier);
  if (host && m) {
    for (unsigned int i = 0; i < m->getNumAttrs(); ++i) {
      TaVo::Attr *a = m->getAttr(i);
      if (!a || !a->name)
        continue;
      AttributeRecord h;
      // The host lists a module's attribute under the module's name, so "size" of module "rms" is
      // looked up as "rms.size".
      const std::string hostName = module + "." + a->name;
      h.name = hostName;
      h.type = tavoTypeName(a->type);
      h.list = a->isArray || a->isVarSize;
      h.label = a->descr ? a->descr : "";
      // An attribute the host does not have is still recorded, with an empty value.
      if (object_attr_get(host, gensym(hostName.c_str())))
        h.value = valueText(host, gensym(hostName.c_str()));
      if (a->type == TaVo::Enum) {
        // The cast relies on the type tag just tested. The descriptions may be fewer than the
        // items, hence the bounds check on k below.
        const TaVo::EnumAttr *e = static_cast<const TaVo::EnumAttr *>(a);
        for (size_t k = 0; k < e->items.size(); ++k)
          h.items.push_back({e->items[k] ? e->items[k] : "",
                             k < e->itemDescrs.size() && e->itemDescrs[k] ? e->itemDescrs[k] : ""});
        // A single item reads as its index: shown by name.
        char *end = nullptr;
        // With items "off" and "on", the value "1" becomes "on". The whole text must be a number
        // within range: "1 2" stops at the blank and is kept as it is, and a list gets -1 so that
        // it is never translated.
        const long index = h.list ? -1 : std::strtol(h.value.c_str(), &end, 10);
        if (!h.value.empty() && end && *end == '\0' && index >= 0 &&
            static_cast<size_t>(index) < h.items.size())
          h.value = h.items[static_cast<size_t>(index)].name;
      }
      r.hostAttributes.push_back(h);
    }
  }
  // Destroyed only now because the loop above reads the module obtained through the carrier. Each
  // object is tested alone, since one may exist without the other.
  if (carrier)
    maxapi_host::destroy(carrier);
  if (host)
    maxapi_host::destroy(host);
}

} // namespace

// Gives "rms" for "tavo.rms", and an empty string for "tavo." alone or any other name. The 5 is
// the length of both prefixes, so a prefix of another length would need its own cut.
std::string moduleName(const std::string &className)
{
  for (const char *prefix : {"tavo.", "vamo."})
    if (className.rfind(prefix, 0) == 0 && className.size() > 5)
      return className.substr(5);
  return "";
}

ClassRecord readRecord(const std::string &className)
{
  ClassRecord r;
  r.name = className;
  t_object *x = maxapi_host::create(className);
  maxapi_host::run_pending();
  // Kept apart from made, since a registered class may still refuse to make an object without
  // arguments.
  r.registered = class_findbyname(gensym("box"), gensym(className.c_str())) != nullptr;
  r.made = x != nullptr;
  if (x) {
    t_class *c = object_class(x);
    std::set<std::string> seen;
    for (long i = 1; c && i < c->c_messcount; ++i) {
      const t_messlist &m = c->c_messlist[i];
      // The name is inserted last, so an internal message does not use it up and a later public
      // entry of the same name is still listed. Among public duplicates the first wins.
      if (!m.m_sym || internalMessage(m) || !seen.insert(m.m_sym->s_name).second)
        continue;
      r.messages.push_back({m.m_sym->s_name, argumentText(m.m_type)});
    }
    for (const std::string &name : attributeNames(x))
      if (!invisible(x, name))
        r.attributes.push_back(readAttribute(x, name));
    method assist = c ? class_method(c, gensym("assist")) : nullptr;
    // An entry is added even when its text is empty, so the position in the vector stays the
    // inlet's number.
    for (long i = 0; i < maxapi_host::num_inlets(x); ++i)
      r.inlets.push_back({assistText(x, assist, ASSIST_INLET, i)});
    for (long i = 0; i < maxapi_host::num_outlets(x); ++i)
      r.outlets.push_back({assistText(x, assist, ASSIST_OUTLET, i)});
    maxapi_host::destroy(x);
  }
  const std::string module = moduleName(className);
  if (r.made && !module.empty()) {
    r.module = true;
    readHostAttributes(className, module, r);
  }
  // Pending work runs before the clearing, so that anything it writes is cleared too and does not
  // reach the next record.
  maxapi_host::run_pending();
  maxapi_host::clear_console();
  maxapi_host::clear_outlet_messages();
  return r;
}

} // namespace refdoc
