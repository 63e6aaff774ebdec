// Label lookup of label tracks, the text token of non-numeric elements, and
// the numbering of user types in stored files. The user-type registry itself
// is the track library's (keloUserTypes.h): ids 257 and up.
#pragma once

#include <cstdio>

#include "kelodata/keloTrack.h"
#include "kelodata/keloUserTypes.h"

// Turns the label hash of a label track on (rebuilt from all frames) or off (emptied).
void keloTrack_setLabelHashEnabled(KeLoTrackSt *track, int flag);
// Rebuilds the label hash of a label track whose hash is on.
void keloTrack_updateLabelHash(KeLoTrackSt *track);
// Frame of the label, or -1; *unique (may be null) 1 when one frame holds it.
int keloTrack_getLabelIndex(KeLoTrackSt *track, t_symbol *label, int *unique);

// Writes one token of a text file followed by the separator: bare, or
// between double quotes (inner quotes and backslashes escaped) when the text
// reader would read it bare otherwise than as this one symbol: when it holds
// a digit, white space, a double quote, a backslash or a delimiter ($ ' , ;),
// is "()", begins with a byte order mark or reads as a number ("inf", "nan").
void keloText_writeSymbol(FILE *file, const char *text, char separator);

// Container files store user types by their registration position counted
// from 256 (the first type registered, "node", is stored as 256); the
// registry numbers them from 257. Other ids are stored unchanged.
int keloNonNumType_toStoredId(int id);
int keloNonNumType_fromStoredId(int storedId);
