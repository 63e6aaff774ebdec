/*
 * Gathers Max atoms in one vector, m_atoms, and sends them through an outlet or prints them to the
 * Max window. The numeric overloads of Append funnel into the double and long long ones, and the
 * typed variants read a C argument list as a type string directs. OutletAtoms, OutletList and
 * OutletAnything ask Sendable first and keep the atoms unless told to clear.
 * OutletAnythingSingleMessage instead fills m_atoms from its own arguments and sends them at once.
 */
#include "quenormax/maxmessage.h"

#include <cstdarg>
#include <cstring>

#include "quenormax/atoms.h"
#include "quenormax/utilsymbols.h"
#include "typedvalues.h"

namespace quenormax {

MaxMessage::MaxMessage(size_t count)
{
  m_atoms.reserve(count);
}

void MaxMessage::Reserve(size_t count)
{
  if (m_atoms.capacity() < count)
    m_atoms.reserve(count);
}

void MaxMessage::Clear()
{
  m_atoms.clear();
}

void MaxMessage::Append(const MaxMessage &other)
{
  if (&other == this) {
    // A vector may not be given a range of itself to insert, since growth can move the source, so
    // a copy is inserted.
    std::vector<t_atom> copy(m_atoms);
    m_atoms.insert(m_atoms.end(), copy.begin(), copy.end());
    return;
  }
  m_atoms.insert(m_atoms.end(), other.m_atoms.begin(), other.m_atoms.end());
}

void MaxMessage::Append(double value)
{
  t_atom a;
  atom_setfloat(&a, value);
  m_atoms.push_back(a);
}

void MaxMessage::Append(float value)
{
  Append(static_cast<double>(value));
}

void MaxMessage::Append(long long value)
{
  t_atom a;
  atom_setlong(&a, static_cast<t_atom_long>(value));
  m_atoms.push_back(a);
}

void MaxMessage::Append(int value)
{
  Append(static_cast<long long>(value));
}

void MaxMessage::Append(long value)
{
  Append(static_cast<long long>(value));
}

void MaxMessage::Append(unsigned char value)
{
  Append(static_cast<long long>(value));
}

void MaxMessage::Append(bool value)
{
  Append(static_cast<long long>(value ? 1 : 0));
}

void MaxMessage::Append(const char *text)
{
  Append(gensym(text ? text : ""));
}

void MaxMessage::Append(t_symbol *symbol)
{
  t_atom a;
  atom_setsym(&a, symbol);
  m_atoms.push_back(a);
}

long MaxMessage::AppendAtoms(const t_atom *atoms, long count)
{
  if (!atoms || count <= 0)
    return 0;
  // The atoms must lie outside m_atoms, because growing the vector could move them while they are
  // read.
  m_atoms.insert(m_atoms.end(), atoms, atoms + count);
  return count;
}

void MaxMessage::AppendDoubles(const double *values, long count)
{
  if (!values || count <= 0)
    return;
  size_t at = m_atoms.size();
  // Room is made first and the values are written in place; the address of the first new atom is
  // taken after the resize, which may move the storage.
  m_atoms.resize(at + count);
  ::atom_setdouble_array(count, &m_atoms[at], count, const_cast<double *>(values));
}

void MaxMessage::AppendFloats(const float *values, long count)
{
  if (!values || count <= 0)
    return;
  size_t at = m_atoms.size();
  m_atoms.resize(at + count);
  ::atom_setfloat_array(count, &m_atoms[at], count, const_cast<float *>(values));
}

void MaxMessage::AppendComma()
{
  Append(LibSymbols().s_comma);
}

void MaxMessage::AppendMessage(t_symbol *selector, const char *types, long count, ...)
{
  Append(selector);
  va_list ap;
  va_start(ap, count);
  // The callee takes the count as unsigned, so a negative one is cut to zero here instead of
  // turning into a huge number.
  detail::AppendTypedValues(m_atoms, types, count > 0 ? count : 0, ap);
  va_end(ap);
}

void MaxMessage::AppendValues(const char *types, long count, ...)
{
  va_list ap;
  va_start(ap, count);
  detail::AppendTypedValues(m_atoms, types, count > 0 ? count : 0, ap);
  va_end(ap);
}

// Gate for the outlet methods, passed before the atom count is narrowed to short. An empty message
// is refused silently, an oversized one with an error that names the caller.
bool MaxMessage::Sendable(const char *caller) const
{
  if (m_atoms.empty())
    return false;
  if (static_cast<long>(m_atoms.size()) > kMaxMessageAtoms) {
    error("%s : %ld atoms, more than the %ld of one message; nothing sent", caller,
          static_cast<long>(m_atoms.size()), kMaxMessageAtoms);
    return false;
  }
  return true;
}

void MaxMessage::OutletAtoms(void *outlet, bool clear)
{
  if (Sendable("MaxMessage::OutletAtoms"))
    outlet_atoms(outlet, static_cast<short>(m_atoms.size()), m_atoms.data());
  // Clearing does not depend on the send: a refused message is emptied too.
  if (clear)
    Clear();
}

void MaxMessage::OutletList(void *outlet, bool clear)
{
  if (Sendable("MaxMessage::OutletList"))
    outlet_list(outlet, gensym("list"), static_cast<short>(m_atoms.size()), m_atoms.data());
  if (clear)
    Clear();
}

void MaxMessage::OutletAnything(void *outlet, t_symbol *selector, bool clear)
{
  if (Sendable("MaxMessage::OutletAnything"))
    outlet_anything(outlet, selector, static_cast<short>(m_atoms.size()), m_atoms.data());
  if (clear)
    Clear();
}

void MaxMessage::OutletAnythingSingleMessage(void *outlet, t_symbol *selector, const char *types,
                                             long count, ...)
{
  if (count < 0)
    count = 0;
  if (count > kMaxMessageAtoms) {
    error("MaxMessage::OutletAnythingSingleMessage : %ld atoms, more than the %ld of one message; "
          "nothing sent",
          count, kMaxMessageAtoms);
    return;
  }
  m_atoms.resize(static_cast<size_t>(count), t_atom{});
  va_list ap;
  va_start(ap, count);
  // Once the type string has ended it is not indexed again. With types fi and a count of 4, index
  // 2 meets the terminator and index 3 takes the null character without reading types.
  bool typesEnded = !types;
  for (long i = 0; i < count; i++) {
    char c = typesEnded ? '\0' : types[i];
    if (c == '\0')
      typesEnded = true;
    switch (c) {
    case 'f':
      atom_setfloat(&m_atoms[i], static_cast<float>(va_arg(ap, double)));
      break;
    case 'i':
    case 'l':
      atom_setlong(&m_atoms[i], va_arg(ap, int));
      break;
    case 's':
      atom_setsym(&m_atoms[i], va_arg(ap, t_symbol *));
      break;
    default:
      post("unexpected atom type in MaxMessage::OutletAnythingSingleMessage");
      break;
    }
  }
  va_end(ap);
  if (count)
    outlet_anything(outlet, selector, static_cast<short>(count), m_atoms.data());
}

void MaxMessage::Post(bool clear)
{
  // The text goes in as an argument, not as the format, so percent signs in it stay literal.
  post("%s", ToText().c_str());
  if (clear)
    Clear();
}

void MaxMessage::PostWithLabel(t_object *x, const char *label, bool clear)
{
  object_post(x, "%s : %s", label, ToText().c_str());
  if (clear)
    Clear();
}

std::string MaxMessage::ToText() const
{
  std::string text;
  AtomsToText(m_atoms.size(), m_atoms.data(), text);
  return text;
}

// Tests a prefix: further atoms after the typed ones are accepted, while an empty message fails
// whatever the types. Type n takes a long or a float, so the atoms 1.5 2 foo match fn, but 1 2
// does not.
bool MaxMessage::HasTypes(const char *types) const
{
  if (!types || m_atoms.empty())
    return false;
  size_t n = std::strlen(types);
  if (m_atoms.size() < n)
    return false;
  for (size_t i = 0; i < n; i++) {
    short t = m_atoms[i].a_type;
    bool ok = false;
    switch (types[i]) {
    case 'f':
      ok = t == A_FLOAT;
      break;
    case 'i':
    case 'l':
      ok = t == A_LONG;
      break;
    case 's':
      ok = t == A_SYM;
      break;
    case 'n':
      ok = t == A_LONG || t == A_FLOAT;
      break;
    default:
      ok = false;
      break;
    }
    if (!ok)
      return false;
  }
  return true;
}

} // namespace quenormax
