// Non-numeric element types of tracks: none, label (a symbol per element) and
// user types registered at run time with a table of twelve handlers.
#ifndef KELO_USER_TYPES_H
#define KELO_USER_TYPES_H

#include "ext.h"

struct _keloTrack;

#define KELO_NONNUM_NONE 0
#define KELO_NONNUM_LABEL 1
// Ids of registered user types are KELO_NONNUM_USER_BASE + slot, slot >= 1;
// KELO_NONNUM_USER_BASE itself means "no user type" (a full registry).
#define KELO_NONNUM_USER_BASE 256
#define KELO_NONNUM_USER_FIRST 257
#define KELO_NONNUM_MAX_TYPES 256
#define KELO_NONNUM_NUM_HANDLERS 12

// Handler table of a user type, in registration order (twelve pointers).
// Positions and counts are in elements (frame x elements per frame).
typedef struct _keloNonNumUserTypeHandlers {
  // 1: make the per-track data
  void (*createData)(void **userData, struct _keloTrack *track);
  // 2: free it (after freeElements)
  void (*freeData)(void *userData);
  // 3: copy per-track settings between tracks of this type
  void (*copyData)(void *dstUserData, void *srcUserData);
  // 4: not called by the library
  void (*reserved)(void);
  // 5: a message sent to the track's data
  void (*message)(void *userData, t_symbol *msg, long argc, t_atom *argv);
  // 6: initialise the element array of the whole storage
  void (*initElements)(void *userData, void **elements, long count);
  // 7: free the elements of the whole storage
  void (*freeElements)(void *userData, void **elements, long count);
  // 8: delta > 0 opens delta empty elements at position, moving later ones up;
  //    delta < 0 drops the -delta elements just before position
  void (*resize)(void *userData, void **elements, long position, long delta);
  // 9: move a run of elements within the array
  void (*move)(void *userData, void **elements, long dstPosition, long srcPosition, long count);
  // 10: copy count elements; a null source clears the destination elements
  void (*copyElements)(void *dstUserData, void **dstElements, long dstPosition, void *srcUserData,
                       void **srcElements, long srcPosition, long count);
  // 11: write the element's text into buffer (size 256)
  void (*toText)(void *userData, void *element, char *buffer, long size);
  // 12: parse text into the element
  void (*fromText)(void *userData, void *element, const char *text);
} KeLoNonNumUserTypeHandlersSt;

typedef struct _keloNonNumUserType {
  t_symbol *name;
  KeLoNonNumUserTypeHandlersSt handlers;
} KeLoNonNumUserTypeSt;

// Registers a type: copies min(tableSize, 12 pointers) bytes of the table (the
// rest null) into the next slot; returns its id, or 256 when the table is full.
int keloNonNumUserType_register(t_symbol *name, const void *handlerTable, long tableSize);
// 0 "none", 1 "label", a registered id its name; null otherwise.
t_symbol *keloNonNumUserType_getName(int id);
// "none" 0, "label" 1, a registered name its id, else -1.
int keloNonNumUserType_getId(t_symbol *name);
// Handlers of a registered user type id, or null (also for 0, 1 and 256).
const KeLoNonNumUserTypeHandlersSt *keloNonNumUserType_getHandlers(int id);
// Number of used slots including the unused slot 0 (1 when none is registered).
int keloNonNumUserType_getCount(void);

#endif
