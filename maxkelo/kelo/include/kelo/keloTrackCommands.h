// Editing existing tracks from messages: one attribute applied to a track in
// place and the attribute queries, the track edit commands (whole frames or a
// row and column selection of each frame), and the audio clipboard that
// copies, cuts and pastes spans of buffer~ objects.
#pragma once

#include "ext.h"
#include "kelo/KeLo.h"
#include "kelo/keloTrackDef.h"

// ---- attributes of existing tracks

// Applies one attribute (id of the attribute table) to a track and, when
// given, to a definition. Structural changes of a track in a container run
// under the container's exclusive data lock and are announced after it is
// released. 1 accepted, 0 missing or invalid value (nothing changed).
int keloTrack_setAttribute(KeLoTrackSt *track, KeLoTrackDef *def, int id, long argc,
                           const t_atom *argv);
int keloTrack_applyAttribute(KeLoTrackSt *track, KeLoTrackDef *def, int id, long argc,
                             const t_atom *argv);
// The same for a caller that holds a retain on *track: a change that rebuilds
// the track replaces the container's record, and *track then becomes the new
// record (the caller's retain moves to it), so that later changes reach it.
int keloTrack_applyAttributeRetained(KeLoTrackSt **track, KeLoTrackDef *def, int id, long argc,
                                     const t_atom *argv);

// Atom count and atoms of a query (ids of the attribute table); the out
// atoms hold at least keloTrack_getAttributeSize atoms.
int keloTrack_getAttributeSize(KeLoTrackSt *track, int id);
int keloTrack_getAttribute(KeLoTrackSt *track, t_atom *out, int id, long argc, const t_atom *argv);
int keloTrackDef_getAttributeSize(KeLoTrackDef *def, int id);
int keloTrackDef_getAttribute(KeLoTrackDef *def, t_atom *out, int id);

// "setattribute" buffer track @attribute values ...: every group applied to
// the track; unknown at-names and invalid values are warned about.
void maxKelo_setAttribute(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
// "getmaxsize" ... "getduration" buffer track [arguments]: the attribute name
// followed by the values out of the outlet.
void maxKelo_getAttribute(MaxKelo *x, t_symbol *msg, void *outlet, long *capacity, t_atom **buffer,
                          long argc, t_atom *argv);

// ---- track edit commands

enum {
  KELO_CMD_UNKNOWN = 0,
  KELO_CMD_CLEAR,
  KELO_CMD_CLEARALL,
  KELO_CMD_INSERT,
  KELO_CMD_APPEND,
  KELO_CMD_REMOVE,
  KELO_CMD_INSERTPOINTS,
  KELO_CMD_APPENDPOINTS,
  KELO_CMD_REMOVEPOINTS,
  KELO_CMD_SET,
  KELO_CMD_SETTIME,
  KELO_CMD_SETMATRIX,
  KELO_CMD_SETLABEL,
  KELO_CMD_FILL,
  KELO_CMD_FILLTIME,
  KELO_CMD_FILLMATRIX,
  KELO_CMD_FILLLABEL,
  KELO_CMD_EXTRAMESS,
  KELO_CMD_COUNT
};

// The command id of a name, 0 for others; the name of an id.
int maxKelo_getTrackCommandId(t_symbol *s);
const char *maxKelo_getTrackCommandName(int id);

// Runs a command on whole frames (row and column KELO_ALL) or on a selection
// (a row or column index, or KELO_ALL). Frame atoms: the time tag
// (time-tagged tracks), the values of the selection, the label (label tracks).
void keloTrack_command(KeLoTrackSt *track, int id, long argc, const t_atom *argv);
void keloTrack_selectionCommand(KeLoTrackSt *track, int id, int row, int column, long argc,
                                const t_atom *argv);

// The selection forms of the commands.
void keloTrack_setAtoms(KeLoTrackSt *track, int row, int column, long argc, const t_atom *argv);
void keloTrack_insertAtoms(KeLoTrackSt *track, int row, int column, long argc, const t_atom *argv);
void keloTrack_appendAtoms(KeLoTrackSt *track, int row, int column, long argc, const t_atom *argv);
void keloTrack_removeAtoms(KeLoTrackSt *track, long argc, const t_atom *argv);
void keloTrack_insertPointsAtoms(KeLoTrackSt *track, int row, int column, long argc,
                                 const t_atom *argv);
void keloTrack_appendPointsAtoms(KeLoTrackSt *track, int row, int column, long argc,
                                 const t_atom *argv);
void keloTrack_removePointsAtoms(KeLoTrackSt *track, long argc, const t_atom *argv);
void keloTrack_setTimeAtoms(KeLoTrackSt *track, long argc, const t_atom *argv);
void keloTrack_setMatrixAtoms(KeLoTrackSt *track, int row, int column, long argc,
                              const t_atom *argv);
void keloTrack_setLabelAtoms(KeLoTrackSt *track, long argc, const t_atom *argv);
void keloTrack_fillAtoms(KeLoTrackSt *track, int row, int column, long argc, const t_atom *argv);
void keloTrack_fillTimeAtoms(KeLoTrackSt *track, long argc, const t_atom *argv);
void keloTrack_fillMatrixAtoms(KeLoTrackSt *track, int row, int column, long argc,
                               const t_atom *argv);
void keloTrack_fillLabelAtoms(KeLoTrackSt *track, long argc, const t_atom *argv);
void keloTrack_extraMessageAtoms(KeLoTrackSt *track, long argc, const t_atom *argv);

// Building blocks (they record the change, they do not report it).
long keloTrack_setFramesAtoms(KeLoTrackSt *track, int index, int row, int column, long argc,
                              const t_atom *argv, int insert);
long keloTrack_setFrameAtoms(KeLoTrackSt *track, int frame, int row, int column, long argc,
                             const t_atom *argv);
void keloTrack_reserveFrameRows(KeLoTrackSt *track, int frame, int row, int column, long count);
long keloTrack_fillSelection(KeLoTrackSt *track, int row, int column, long argc,
                             const t_atom *argv);
// Appends the frames to a ring track (the oldest are overwritten when it is
// full) and reports the change.
void keloTrack_ringAppendAtoms(KeLoTrackSt *track, int row, int column, long argc,
                               const t_atom *argv);

// Writing frames given as atoms or as arrays of doubles. Modes: 0 append,
// 1 insert at the time, 2 overwrite, 3 add to the values. A ring track takes
// them through its ring append.
// One frame: 1 written (the index used in *index), 0 not.
int keloTrack_writeFrame(KeLoTrackSt *track, double time, long count, const t_atom *values,
                         t_symbol *label, int mode, int *index);
// n frames, element i of frame k from values[i][k], times start + k x step:
// the index after the written block, or 0.
int keloTrack_writeFrames(KeLoTrackSt *track, double start, double step,
                          const double *const *values, int elements, t_symbol *label, int n,
                          int mode);
int keloTrack_ringWriteFrame(KeLoTrackSt *track, double time, long count, const t_atom *values,
                             t_symbol *label, int mode, int *index);
int keloTrack_ringWriteFrames(KeLoTrackSt *track, double start, double step,
                              const double *const *values, int elements, t_symbol *label, int n,
                              int mode);

// "<command>" buffer track arguments: the command on the track of that buffer.
void maxKelo_trackCommand(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);

// ---- audio clipboard (times and durations in ms)

int maxKelo_copyAudioToClipboard(t_object *buffer, double time, double duration, int add,
                                 int report, t_object *reporter);
int maxKelo_cutAudioBuffer(t_object *buffer, double time, double duration);
// Mode 0 inserts (duration 0 or less) or replaces a span; any other mode
// replaces the whole buffer~. The pasted duration in ms, 0 when nothing was pasted.
double maxKelo_pasteClipboardIntoBuffer(t_object *buffer, double time, double duration, int mode,
                                        int report, t_object *reporter);
double maxKelo_pasteClipboard(t_object *buffer, KeLoTrackSt *clip, double clipDuration, double time,
                              double duration, int mode, int report, t_object *reporter);
int maxKelo_checkClipboardAudio(KeLoTrackSt *track, t_object *buffer);
double maxKelo_getAudioBufferDuration(t_object *buffer);
void maxKelo_setAudioBufferChannels(t_object *buffer, KeLoTrackSt *track);
// The locked samples of the resized buffer~ (the caller unlocks), or null.
float *maxKelo_resizeAudioBuffer(t_object *buffer, long channels, long frames, int replace,
                                 long *oldFrames);
void maxKelo_shiftAudioFrames(float *samples, long frames, long channels, long position,
                              long count);

// "copyaudiotoclipboard" buffer~ time duration [add],
// "cutaudiobuffer" buffer~ time duration,
// "pasteclipboardintobuffer" buffer~ time [duration [mode]].
void maxKelo_copyAudioMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_cutAudioMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_pasteAudioMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
