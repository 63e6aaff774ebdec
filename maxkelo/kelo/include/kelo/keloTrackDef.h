// Track definitions: attribute values collected before a track is created or
// rebuilt (track messages, predefined tracks, file reading), each with a used
// flag that the reading operations set.
#pragma once

#include "kelodata/keloContainer.h"
#include "kelodata/keloHash.h"
#include "kelodata/keloTrack.h"

struct _maxKelo;

// Attribute ids.
enum {
  KELO_ATTR_UNKNOWN = 0,
  KELO_ATTR_MAXSIZE = 1,
  KELO_ATTR_SIZE = 2,
  KELO_ATTR_RING = 3,
  KELO_ATTR_RINGTAIL = 4,
  KELO_ATTR_RINGOFFSET = 5,
  KELO_ATTR_MATRIXROWS = 6,
  KELO_ATTR_MATRIXCOLS = 7,
  KELO_ATTR_MATRIXVARROWS = 8,
  KELO_ATTR_TIMETAGGED = 9,
  KELO_ATTR_SAMPLERATE = 10,
  KELO_ATTR_FRAMERATE = 11,
  KELO_ATTR_SAMPLEOFFSET = 12,
  KELO_ATTR_ENDTIME = 13,
  KELO_ATTR_EXTRADATA = 14,
  KELO_ATTR_INFO = 15,
  KELO_ATTR_SILENT = 16,
  KELO_ATTR_INDEX = 17,
  KELO_ATTR_NAME = 18,
  KELO_ATTR_MATRIXCOLNAMES = 19,
  KELO_ATTR_MATRIXDIMS = 20,
  KELO_ATTR_SAMPLEPERIOD = 21,
  KELO_ATTR_DURATION = 22,
  KELO_ATTR_SELECTION = 23,
  KELO_ATTR_TIMESCALE = 24,
  KELO_ATTR_DURATIONCOL = 25,
  KELO_ATTR_COUNT = 26
};

// The unset double.
#define KELO_DEF_UNSET_DOUBLE (-1.7976931348623157e308)

typedef struct _keloTrackDef {
  int maxsize;
  int size;
  int ringtail;
  int ring;
  int matrixrows;
  int matrixcols;
  int matrixvarrows;
  int extradata;
  int timetagged;
  double samplerate;
  double sampleoffset;
  double endtime;
  KeLoHashSt *info; // 7 buckets, key symbol -> value
  int silent;
  int index;
  t_symbol *name;
  t_symbol **colNames; // 32 slots, grows by 32
  int colNamesCapacity;
  int colNamesCount;
  int used[KELO_ATTR_COUNT]; // by attribute id
  double pendingMaxsize;
  int pendingMaxsizeUnit;
  double pendingSize;
  int pendingSizeUnit;
  double pendingOffset;
  int pendingOffsetUnit;
  double pendingPeriod;
  int pendingPeriodUnit;
  char *selection; // owned text
  double timescale;
  int durationcol;
  struct _maxKelo *owner; // warnings are posted on it; none: no warnings
} KeLoTrackDef;

// 0, or -1 without memory (the definition is then unusable but safe to free).
int keloTrackDef_init(KeLoTrackDef *def, struct _maxKelo *owner);
void keloTrackDef_free(KeLoTrackDef *def);

// Column names and selection text of the definition.
int keloTrackDef_setColNames(KeLoTrackDef *def, t_symbol *const *names, int count);
void keloTrackDef_setSelection(KeLoTrackDef *def, const char *text);

// Reading marks the attribute used; 1 when a value was delivered.
int keloTrackDef_getInt(KeLoTrackDef *def, int id, int *value);
int keloTrackDef_getDouble(KeLoTrackDef *def, int id, double *value);
// info: the table (count = entries); name: the symbol; matrixcolnames: the
// array (count = names); selection: the text.
int keloTrackDef_getPointer(KeLoTrackDef *def, int id, void **value, int *count);
t_symbol *keloTrackDef_getName(KeLoTrackDef *def);

// A new track of the defined kind (reference count 0, in no container), a
// modified copy of existing when given; null without memory.
KeLoTrackSt *keloTrack_createFromDef(KeLoTrackDef *def, KeLoTrackSt *existing);
inline KeLoTrackSt *keloTrackDef_createTrack(KeLoTrackDef *def, KeLoTrackSt *existing)
{
  return keloTrack_createFromDef(def, existing);
}
// Sample rate, sample offset and info entries of the definition onto a track;
// 0 when memory did not suffice for the info entries, else 1.
int keloTrackDef_applyToTrack(KeLoTrackDef *def, KeLoTrackSt *track);
// The definition's column names onto a container track.
void keloTrackDef_setColumnNames(KeLoTrackDef *def, KeLoContainerSt *container, int track);

// ---- attribute names and values in messages

// Builds the attribute symbol table once: 1 when it is there, 0 when memory
// does not suffice (the next call tries again).
int maxKelo_initTrackSymbols(void);
// +id for "name" and "@name", -id for "getname", 0 unknown (or no table).
int maxKelo_getTrackAttributeId(t_symbol *s);
// The at-name of an id ("@maxsize"), "<unknown attr>" for others.
const char *maxKelo_getTrackAttributeAtName(int id);

// Units of values: 0 none (frames or ms), 1 ms, 2 s, 3 min, 4 h, 5 audio samples.
double maxKelo_parseTimeUnit(t_symbol *s, int *unit);
int maxKelo_unitToFrames(double value, int unit, double rate);
double maxKelo_unitToMs(double value, int unit);
// -1 none or invalid, else 0 or 1.
int maxKelo_parseBool(long argc, const t_atom *argv);

// Applies one attribute's values to the definition; 1 accepted, 0 invalid,
// -1 when memory does not suffice.
int keloTrackDef_setAttribute(KeLoTrackDef *def, int id, long argc, const t_atom *argv);
// Applies every "@" group of the arguments; the number applied, or -1 when
// memory does not suffice for the attribute table (said as an error).
// Warnings go to the definition's owner.
int maxKelo_parseTrackAttribute(KeLoTrackDef *def, t_symbol *msg, long argc, const t_atom *argv);
// Warns about every attribute given but not used.
void keloTrackDef_warnUnused(KeLoTrackDef *def, t_symbol *msg);
// Says on the definition's owner that memory did not suffice for the
// attributes of msg.
void keloTrackDef_reportOutOfMemory(const KeLoTrackDef *def, t_symbol *msg);

// Fills a new definition: from an existing track when given (its column
// names too with copyColNames), then the "@" groups, then the positional
// arguments [name] [maxsize [cols [rows]]] (positional: their count). 0, or
// -1 when memory does not suffice (said; the definition is then freed).
int maxKelo_parseTrackDef(struct _maxKelo *owner, KeLoTrackDef *def, t_symbol *msg, long argc,
                          const t_atom *argv, int positional, KeLoTrackSt *existing,
                          int copyColNames);
// Renames a container track to the definition's name (refused for a
// predefined index or a name another track bears).
void keloTrackDef_renameTrack(KeLoTrackDef *def, struct _maxKelo *x, KeLoContainerSt *container,
                              int index);
