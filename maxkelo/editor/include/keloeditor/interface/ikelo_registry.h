// The 21 editor data tables, their registry by interface name, and the rules
// that decide which interfaces can show a track and which one it shows first.
#ifndef KELOEDITOR_IKELO_REGISTRY_H
#define KELOEDITOR_IKELO_REGISTRY_H

#include "ext.h"
#include "keloeditor/interface/ikelo_slots.h"
#include "keloeditor/interface/ikelo_tables.h"

struct _keloTrack;

BEGIN_USING_C_LINKAGE

// Interns the keyword symbols, then fills and registers every table (main
// thread, at load). Calling it again refills the same records and registers
// nothing new.
void ikelo_install_interfaces(void);

// Registers a table under a name; a name already registered keeps its table.
void ikelo_set_gui_interface(t_symbol *name, _drel_guiInterface *table);
// The table registered under the name, or null.
_drel_guiInterface *ikelo_get_gui_interface(t_symbol *name);
// Slot 18 of every table: the table registered under the text, or null.
_drel_guiInterface *ikelo_get_interface_by_name(void *object, void *data, const char *name);

// Non-zero when the interface of that name can show the track.
int ikelo_is_interface_possible_for_track(struct _keloTrack *track, t_symbol *name);

// Slot 2 of the track tables: appends the interfaces that can show the track
// (and their editor kinds) at names[*count] onward; returns the new count.
int ikelo_get_possible_interfaces(void *object, void *data, int *count, const char **names,
                                  const char **kinds);
// Slot 17 of the track tables: names[i] = the interface track i of the
// container starts with; *count = number of tracks. Nothing without a container.
void ikelo_get_initial_interfaces(void *object, void *data, int *count, const char **names);

END_USING_C_LINKAGE

#endif
