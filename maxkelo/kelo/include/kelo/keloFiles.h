// Reading whole folders into a container (one appended buffer per file, with
// a filter of file types) and writing all tracks of a buffer into one text
// file; the box messages "readfolder" and "writebufferdata".
#pragma once

#include "kelo/KeLo.h"
#include "kelo/keloDeferred.h"
#include "kelocore/keloFormats.h"
#include "kelodata/keloHash.h"

#define KELO_MAX_LOAD_TYPES 32

// "@track" and "@buffer" of a read or write: names, or numbers from 1 (-1).
typedef struct _keloSelection {
  t_symbol *trackName;
  int trackNumber;
  t_symbol *bufferName;
  int bufferNumber;
} KeLoSelection;

void keloSelection_init(KeLoSelection *selection);

// "@bufferinfo" entries (a table of 7 buckets) and "@buffername" of a read.
typedef struct _keloBufferOptions {
  KeLoHashSt info;
  t_symbol *bufferName;
} KeLoBufferOptions;

void keloBufferOptions_init(KeLoBufferOptions *options);
void keloBufferOptions_free(KeLoBufferOptions *options);
// The name when no other buffer bears it (buffer within range), and every
// info entry (buffer clipped into range).
void keloContainer_applyBufferOptions(KeLoContainerSt *c, int buffer,
                                      const KeLoBufferOptions *options);

// The text after the last '/', without its extension unless kept.
t_symbol *kelo_fileBaseName(const char *path, int keepExtension);
// 1 when the text begins with "C74" or "/C74" or holds ":/" (a Max path).
int kelo_isMaxPath(t_symbol *path);

// Option parsers: each takes its options out of the atoms and returns the
// new count (the freed atoms are cleared).
// "@loadmarkers", "@writemarkers", "@markers", "@startframe", "@startchannel",
// "@numframes", "@resample", "@numchannels".
long maxKelo_parseAudioOptions(KeLoAudioOptions *options, t_symbol *msg, long argc, t_atom *argv);
long maxKelo_parseSelection(KeLoSelection *selection, t_symbol *msg, long argc, t_atom *argv);
long maxKelo_parseBufferOptions(KeLoBufferOptions *options, t_symbol *msg, long argc, t_atom *argv);

// Options of folder reading ("@recursive", "@type", "@buffername", "@name",
// "@resample"); all zero before parsing.
typedef struct _keloLoadOptions {
  int recursive;
  int numTypes;
  t_fourcc types[KELO_MAX_LOAD_TYPES]; // code 0 matches no file
  t_symbol *bufferName;
  t_symbol *name;
  int bufferNameIsFileName; // "@buffername filename"
  int audio;
  int resample;
} KeLoLoadOptions;

// Takes the load options out of the atoms ("@name" stays: it names the
// tracks read); the new count. Type words beyond the 32 places of the list
// are dropped with a warning on the container (when x is given).
long maxKelo_parseLoadOptions(KeLoLoadOptions *options, MaxKelo *x, t_symbol *msg, long argc,
                              t_atom *argv);
// 1 when a file of that type code and name passes the type list.
int maxKelo_acceptFileType(const KeLoLoadOptions *options, t_fourcc type, const char *name);

// Reads one file or every accepted file of a folder (name none: the folder
// dialog), each appended as new buffers; the result of the last read (0 when
// nothing was read).
int maxKelo_readFolder(MaxKelo *x, t_symbol **name, t_object *errorSource, t_symbol *msg, long argc,
                       t_atom *argv, KeLoDeferredCall *record);
// readfolder [file or folder] [options]
void maxKelo_readFolderMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);

// writebufferdata buffer [file]: every track of the buffer side by side in one
// text file (".txt" added to any other extension). The result (-1 after a
// missing or invalid argument).
int maxKelo_writeBufferData(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv,
                            KeLoDeferredCall *record);
void maxKelo_writeBufferDataMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv);
