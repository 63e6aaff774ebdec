// A growable list of Max atoms, sent through outlets or posted.
#ifndef QUENORMAX_MAXMESSAGE_H
#define QUENORMAX_MAXMESSAGE_H

#include <string>
#include <vector>

#include "ext.h"

namespace quenormax {

class MaxMessage {
public:
  explicit MaxMessage(size_t count = 0);
  MaxMessage(const MaxMessage &) = default;
  MaxMessage &operator=(const MaxMessage &) = default;

  void Reserve(size_t count);
  void Clear();
  long GetSize() const { return static_cast<long>(m_atoms.size()); }
  const t_atom *GetAtoms() const { return m_atoms.data(); }
  t_atom *GetAtoms() { return m_atoms.data(); }

  void Append(const MaxMessage &other);
  void Append(double value);
  void Append(float value);
  void Append(int value);
  void Append(long value);
  void Append(long long value);
  void Append(unsigned char value);
  void Append(bool value);
  void Append(const char *text);
  void Append(t_symbol *symbol);

  template <typename T> MaxMessage &operator<<(const T &value)
  {
    Append(value);
    return *this;
  }

  long AppendAtoms(const t_atom *atoms, long count);
  void AppendDoubles(const double *values, long count);
  void AppendFloats(const float *values, long count);
  void AppendComma();
  // The selector, then count typed values ('f' double, 'i'/'l' int, 's' symbol).
  void AppendMessage(t_symbol *selector, const char *types, long count, ...);
  void AppendValues(const char *types, long count, ...);

  // Nothing is sent for an empty list. Lists longer than the largest Max
  // message are refused with an error.
  void OutletAtoms(void *outlet, bool clear);
  void OutletList(void *outlet, bool clear);
  void OutletAnything(void *outlet, t_symbol *selector, bool clear);
  void OutletAnythingSingleMessage(void *outlet, t_symbol *selector, const char *types, long count,
                                   ...);

  void Post(bool clear);
  void PostWithLabel(t_object *x, const char *label, bool clear);
  std::string ToText() const;

  // 'f' float, 'i'/'l' long, 's' symbol, 'n' long or float.
  bool HasTypes(const char *types) const;

private:
  bool Sendable(const char *caller) const;

  std::vector<t_atom> m_atoms;
};

} // namespace quenormax

#endif
