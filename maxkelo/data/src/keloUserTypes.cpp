#include "kelodata/keloUserTypes.h"

#include <string.h>

namespace {

// Slot 0 is never used; types are registered at class initialisation and
// read without a lock afterwards.
KeLoNonNumUserTypeSt nonNumUserTypes[KELO_NONNUM_MAX_TYPES];
int numNonNumUserTypes = 1;

} // namespace

int keloNonNumUserType_register(t_symbol *name, const void *handlerTable, long tableSize)
{
  if (numNonNumUserTypes >= KELO_NONNUM_MAX_TYPES)
    return KELO_NONNUM_USER_BASE;
  int slot = numNonNumUserTypes;
  KeLoNonNumUserTypeSt &e = nonNumUserTypes[slot];
  memset(&e, 0, sizeof(e));
  e.name = name;
  if (handlerTable && tableSize > 0) {
    size_t n = (size_t)tableSize < sizeof(e.handlers) ? (size_t)tableSize : sizeof(e.handlers);
    memcpy(&e.handlers, handlerTable, n);
  }
  numNonNumUserTypes = slot + 1;
  return KELO_NONNUM_USER_BASE + slot;
}

t_symbol *keloNonNumUserType_getName(int id)
{
  if (id == KELO_NONNUM_NONE)
    return gensym("none");
  if (id == KELO_NONNUM_LABEL)
    return gensym("label");
  if (id >= KELO_NONNUM_USER_FIRST && id - KELO_NONNUM_USER_BASE < numNonNumUserTypes)
    return nonNumUserTypes[id - KELO_NONNUM_USER_BASE].name;
  return nullptr;
}

int keloNonNumUserType_getId(t_symbol *name)
{
  if (!name)
    return -1;
  if (name == gensym("none"))
    return KELO_NONNUM_NONE;
  if (name == gensym("label"))
    return KELO_NONNUM_LABEL;
  for (int i = 1; i < numNonNumUserTypes; ++i)
    if (nonNumUserTypes[i].name == name)
      return KELO_NONNUM_USER_BASE + i;
  return -1;
}

const KeLoNonNumUserTypeHandlersSt *keloNonNumUserType_getHandlers(int id)
{
  if (id >= KELO_NONNUM_USER_FIRST && id - KELO_NONNUM_USER_BASE < numNonNumUserTypes)
    return &nonNumUserTypes[id - KELO_NONNUM_USER_BASE].handlers;
  return nullptr;
}

int keloNonNumUserType_getCount(void)
{
  return numNonNumUserTypes;
}
