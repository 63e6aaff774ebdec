// Tables in the list form for the tests: copies of the installed tables
// whose is_vector answers 0 and whose iteration entries walk the frames of
// the track as a list. A handle is a frame's position plus one; a handle
// past the track's frames is one the table no longer holds. The index
// entries stay the installed ones, so edits reach the track as through the
// vector form. Every call of an iteration entry is counted.
#ifndef KELOEDITOR_TESTS_LIST_TABLES_H
#define KELOEDITOR_TESTS_LIST_TABLES_H

#include <cstdint>
#include <type_traits>

#include "keloeditor/interface/ikelo_registry.h"
#include "keloeditor/interface/ikelo_tables.h"
#include "ext.h"

namespace listtest {

inline int &iterationCalls()
{
  static int calls = 0;
  return calls;
}

inline void *handleOf(int i)
{
  return reinterpret_cast<void *>(static_cast<std::uintptr_t>(i) + 1u);
}
inline int indexOf(void *h)
{
  return (int)(reinterpret_cast<std::uintptr_t>(h) - 1u);
}

inline int listForm(void *, void *)
{
  return 0;
}

inline _drel_guiInterfaceBpf *installedBpf()
{
  return reinterpret_cast<_drel_guiInterfaceBpf *>(ikelo_get_gui_interface(gensym("bpf")));
}
inline _drel_guiInterfaceMultibpf *installedMultibpf()
{
  return reinterpret_cast<_drel_guiInterfaceMultibpf *>(
      ikelo_get_gui_interface(gensym("multibpf")));
}

template <class Table> void *firstPoint(void *o, void *d, int c, double *t, double *v)
{
  ++iterationCalls();
  Table *table = reinterpret_cast<Table *>(std::is_same<Table, _drel_guiInterfaceBpf>::value
                                               ? (void *)installedBpf()
                                               : (void *)installedMultibpf());
  if (table->get_size(o, d) < 1)
    return nullptr;
  table->get_point(o, d, c, 0, t, v);
  return handleOf(0);
}

template <class Table> void *nextPoint(void *o, void *d, int c, void *h, double *t, double *v)
{
  ++iterationCalls();
  Table *table = reinterpret_cast<Table *>(std::is_same<Table, _drel_guiInterfaceBpf>::value
                                               ? (void *)installedBpf()
                                               : (void *)installedMultibpf());
  if (h == nullptr)
    return nullptr;
  const int i = indexOf(h);
  if (i < 0 || i + 1 >= table->get_size(o, d))
    return nullptr;
  table->get_point(o, d, c, i + 1, t, v);
  return handleOf(i + 1);
}

// A list that never ends: every handle leads back to itself.
inline void *loopingNext(void *, void *, int, void *h, double *, double *)
{
  ++iterationCalls();
  return h;
}

inline _drel_guiInterfaceBpf bpfListTable()
{
  _drel_guiInterfaceBpf t = *installedBpf();
  t.is_vector = listForm;
  t.get_first_point = firstPoint<_drel_guiInterfaceBpf>;
  t.get_next_point = nextPoint<_drel_guiInterfaceBpf>;
  return t;
}

inline _drel_guiInterfaceMultibpf multibpfListTable()
{
  _drel_guiInterfaceMultibpf t = *installedMultibpf();
  t.is_vector = listForm;
  t.get_first_point = firstPoint<_drel_guiInterfaceMultibpf>;
  t.get_next_point = nextPoint<_drel_guiInterfaceMultibpf>;
  return t;
}

} // namespace listtest

#endif
