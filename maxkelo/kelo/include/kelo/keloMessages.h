// Conventions of the container messages: positional arguments, buffer and
// track arguments (numbered from 1, or by name), option words ("@..."), the
// error texts; and the read and write messages.
#pragma once

#include "kelo/KeLo.h"

#define KELO_INVALID_INDEX (-2147483647 - 1)

// Posts "%s in %s message to KeLo container %s" (or "%s in %s message" for an
// unnamed container) while the report-errors flag is set.
void maxKelo_reportReason(MaxKelo *x, const char *reason, t_symbol *msg);
int maxKelo_isOptionWord(t_symbol *s);
int maxKelo_countOptionWords(long argc, const t_atom *argv);
// Atoms before the first option word; warns "ignored track attributes in
// message %s" unless quiet when an option word is present.
int maxKelo_countPositionalArgs(MaxKelo *x, t_symbol *msg, long argc, const t_atom *argv,
                                int quiet);
// A buffer (track) index, or KELO_INVALID_INDEX after posting why; with a
// lowest index of -1 the number 0 stands for all (-1).
int maxKelo_getBufferArg(MaxKelo *x, const t_atom *a, int lowest, t_symbol *msg);
int maxKelo_getTrackArg(MaxKelo *x, const t_atom *a, int lowest, t_symbol *msg);
// Values of an option word (at most maxValues copied); 1 when found.
int maxKelo_getOptionValues(t_symbol *option, long argc, const t_atom *argv, long *outCount,
                            t_atom *out, long maxValues);
// Removes the option word and its values; the new count.
long maxKelo_removeOption(long argc, t_atom *argv, t_symbol *option);
// 1 when "@keep" is absent or its first value keeps (yes, 1, 1.x).
int maxKelo_getKeepOption(MaxKelo *x, long argc, const t_atom *argv);
// Numbers up to the first word, sorted ascending; their count.
int maxKelo_getSortedTimes(double *out, long argc, const t_atom *argv);

// Read and write messages of the box.
void maxKelo_readMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_readAppendMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_readBufferMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
int maxKelo_readTrackMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
int maxKelo_readIntoMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_writeMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_writeBufferMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
int maxKelo_writeTrackMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_writeTracksMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);

// Buffer messages.
void maxKelo_setNumBuffers(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_renameBuffer(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_setBufferNames(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_setBufferInfo(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
// Sends "bufferinfo key value" from the outlet, or "nobufferinfo key".
void maxKelo_getBufferInfo(MaxKelo *x, t_symbol *msg, void *outlet, long argc, t_atom *argv);
void maxKelo_clearBufferInfo(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_clearBuffer(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_addBuffer(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_insertBuffer(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_moveBuffer(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_removeBuffer(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_copyBuffer(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_clear(MaxKelo *x);
// Gives the predefined tracks of a new buffer the sizes of their definitions.
void maxKelo_initBufferPredefinedTracks(MaxKelo *x, int buffer, int lock);

// Track data output through an outlet into a caller-owned atom buffer that
// grows in steps of 64 atoms. Results: 1 sent (or nothing to send), -1 sent
// but clipped to KELO_MAX_OUTPUT_ATOMS atoms, 0 not sent.
#define KELO_ALL 2147483647
#define KELO_MAX_OUTPUT_ATOMS 32767
int maxKelo_outputAtoms(void *outlet, long count, t_atom *data, long prefixCount,
                        const t_atom *prefix);
int keloTrack_parseFrameRange(KeLoTrackSt *track, long argc, const t_atom *argv, int *start,
                              int *count, int byTime);
long keloTrack_frameAtoms(KeLoTrackSt *track, int frame, int row, int column, t_atom *out);
int keloTrack_outputFrames(KeLoTrackSt *track, int row, int column, long argc, const t_atom *argv,
                           void *outlet, long *capacity, t_atom **buffer, long prefixCount,
                           const t_atom *prefix, int byTime);
int keloTrack_dump(KeLoTrackSt *track, void *dataOutlet, void *infoOutlet, long *capacity,
                   t_atom **buffer);
// "get" buffer track [word] [start [count]] and "dump" buffer track.
void maxKelo_get(MaxKelo *x, t_symbol *msg, void *outlet, long *capacity, t_atom **buffer,
                 long argc, t_atom *argv);
void maxKelo_dumpTrack(MaxKelo *x, t_symbol *msg, void *outlet, long *capacity, t_atom **buffer,
                       long argc, t_atom *argv);

// Statistics over all frames of a track, one float per selected element
// (row and column: an index or KELO_ALL); an empty track sends only "nomean",
// "nomedian", "nostddev", "nomin" or "nomax" (one prefix slot is reserved).
int keloTrack_outputMean(KeLoTrackSt *t, int row, int column, void *outlet, long *capacity,
                         t_atom **buffer, long prefixCount, const t_atom *prefix);
int keloTrack_outputMedian(KeLoTrackSt *t, int row, int column, void *outlet, long *capacity,
                           t_atom **buffer, long prefixCount, const t_atom *prefix);
int keloTrack_outputStdDev(KeLoTrackSt *t, int row, int column, void *outlet, long *capacity,
                           t_atom **buffer, long prefixCount, const t_atom *prefix);
int keloTrack_outputMin(KeLoTrackSt *t, int row, int column, void *outlet, long *capacity,
                        t_atom **buffer, long prefixCount, const t_atom *prefix);
int keloTrack_outputMax(KeLoTrackSt *t, int row, int column, void *outlet, long *capacity,
                        t_atom **buffer, long prefixCount, const t_atom *prefix);
// "mean", "median", "stddev", "min", "max" buffer track [row] [column] (from 1):
// the message name followed by the values.
void maxKelo_statMessage(MaxKelo *x, t_symbol *msg, void *outlet, long *capacity, t_atom **buffer,
                         long argc, t_atom *argv);

// Track messages.
// Puts a track in place of (buffer, index) and rebuilds the tracks of that
// index in the other buffers to its kind (columns, non-numeric type, time
// tags, row counts), so that every buffer keeps the same kinds. 0, or -1 for
// a bad index or without memory (then nothing changed).
int maxKelo_replaceTrackInAllBuffers(KeLoContainerSt *c, int buffer, int index, KeLoTrackSt *track);
void maxKelo_clearTrack(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_clearAllTrackData(MaxKelo *x);
void maxKelo_renameTrack(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_setTrackNames(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_setColumnNames(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_addTrack(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_addTrackToNewBuffer(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_insertTrack(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_duplicateTrack(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
// The buffer, then the definition; the track to copy comes after the atoms.
void maxKelo_addTrackCopy(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv, KeLoTrackSt *track);
void maxKelo_redefineTrack(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_modifyTrack(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_moveTrack(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_removeTrack(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_removeTracks(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_cropTrackCapacity(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_insertTimeGap(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_resampleTrack(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);

// Split, crop, merge and join ("@bufferindex", "@name", "@keep", merge "@mode").
void maxKelo_split(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_crop(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_merge(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_join(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);

// Descriptions on the console.
void keloContainer_postTrackLine(KeLoContainerSt *c, int buffer, int track, const char *indent);
void keloTrack_postInfo(t_object *owner, KeLoTrackSt *track);
void maxKelo_postContainerInfo(MaxKelo *x);
void maxKelo_postInfo(MaxKelo *x);
void maxKelo_postBufferInfo(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
void maxKelo_postTrackInfo(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
// "info": the container without arguments, a buffer with one, a track with two.
void maxKelo_info(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);

// Times, values, labels and interpolated values of a range of frames.
long keloTrack_elementRange(KeLoTrackSt *track, int frame, int row, int column, long *start,
                            long *step);
long keloTrack_valueAtoms(KeLoTrackSt *track, int frame, int row, int column, t_atom *out);
long keloTrack_interpolatedAtoms(KeLoTrackSt *track, double time, int row, int column, t_atom *out);
int keloTrack_outputTimes(KeLoTrackSt *track, long argc, const t_atom *argv, void *outlet,
                          long *capacity, t_atom **buffer, long prefixCount, const t_atom *prefix,
                          int byTime);
// Without outlet: fills the buffer and returns the number of value atoms.
int keloTrack_outputValues(KeLoTrackSt *track, int row, int column, long argc, const t_atom *argv,
                           void *outlet, long *capacity, t_atom **buffer, long prefixCount,
                           const t_atom *prefix, int byTime);
int keloTrack_outputLabels(KeLoTrackSt *track, long argc, const t_atom *argv, void *outlet,
                           long *capacity, t_atom **buffer, long prefixCount, const t_atom *prefix,
                           int byTime);
// Arguments: [start [step [count]]] (ms; count 0 or less: up to the last time).
int keloTrack_outputInterpolated(KeLoTrackSt *track, int row, int column, long argc,
                                 const t_atom *argv, void *outlet, long *capacity, t_atom **buffer,
                                 long prefixCount, const t_atom *prefix);
// "times" and "labels" buffer track [start [count]]; "values" buffer track
// [row column [start [count]]]; "interpolated" buffer track [row column
// [start [step [count]]]]. Rows and columns from 1, 0 for all; the message
// name comes first in the output.
void maxKelo_outputMessage(MaxKelo *x, t_symbol *msg, void *outlet, long *capacity, t_atom **buffer,
                           long argc, t_atom *argv);
