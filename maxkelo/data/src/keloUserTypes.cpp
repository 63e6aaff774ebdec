#include "kelodata/keloUserTypes.h"

#include <string.h>

#include <atomic>
#include <mutex>

namespace {

// Slot 0 is never used. Registrations are serialised by the mutex; a slot is
// filled before the count that publishes it is raised (release), and readers
// take the count first (acquire), so published slots are read without a lock.
KeLoNonNumUserTypeSt nonNumUserTypes[KELO_NONNUM_MAX_TYPES];
std::atomic<int> numNonNumUserTypesAtomic{1};
std::mutex registerMutex;

int publishedCount()
{
  return numNonNumUserTypesAtomic.load(std::memory_order_acquire);
}

} // namespace

int keloNonNumUserType_register(t_symbol *name, const void *handlerTable, long tableSize)
{
  std::lock_guard<std::mutex> lock(registerMutex);
  if (publishedCount() >= KELO_NONNUM_MAX_TYPES)
    return KELO_NONNUM_USER_BASE;
  int slot = publishedCount();
  KeLoNonNumUserTypeSt &e = nonNumUserTypes[slot];
  memset(&e, 0, sizeof(e));
  e.name = name;
  if (handlerTable && tableSize > 0) {
    size_t n = (size_t)tableSize < sizeof(e.handlers) ? (size_t)tableSize : sizeof(e.handlers);
    memcpy(&e.handlers, handlerTable, n);
  }
  numNonNumUserTypesAtomic.store(slot + 1, std::memory_order_release);
  return KELO_NONNUM_USER_BASE + slot;
}

t_symbol *keloNonNumUserType_getName(int id)
{
  if (id == KELO_NONNUM_NONE)
    return gensym("none");
  if (id == KELO_NONNUM_LABEL)
    return gensym("label");
  if (id >= KELO_NONNUM_USER_FIRST && id - KELO_NONNUM_USER_BASE < publishedCount())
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
  for (int i = 1; i < publishedCount(); ++i)
    if (nonNumUserTypes[i].name == name)
      return KELO_NONNUM_USER_BASE + i;
  return -1;
}

const KeLoNonNumUserTypeHandlersSt *keloNonNumUserType_getHandlers(int id)
{
  if (id >= KELO_NONNUM_USER_FIRST && id - KELO_NONNUM_USER_BASE < publishedCount())
    return &nonNumUserTypes[id - KELO_NONNUM_USER_BASE].handlers;
  return nullptr;
}

int keloNonNumUserType_getCount(void)
{
  return publishedCount();
}
