// File formats of containers and tracks: container JSON ("kelojson1"), text
// files of track data and audio files with cue markers. Readers and writers
// return the file result codes (0 success, -3 cannot open, -4 invalid or
// unsupported format, -5 several tracks where one is needed, -6 cannot append,
// -7 no data, -8 out of memory, -9 cannot read or write, -11 incompatible
// format, -12 no data in the file) and post nothing. Readers run under the
// container's exclusive lock, writers under its shared lock, both taken by the
// caller. Writers replace an existing file only once the new one is complete.
#pragma once

#include "kelodata/keloContainer.h"
#include "kelodata/keloHash.h"

// Options of audio files (and frame ranges of the other writers).
typedef struct _keloAudioOptions {
  int loadMarkers;
  int writeMarkers;
  t_symbol *markerTrackName;
  int markerTrackIndex;
  int startChannel;
  int numChannels; // -1 all
  int startFrame;
  int numFrames; // -1 all
  int resample;
} KeLoAudioOptions;

void keloAudioOptions_init(KeLoAudioOptions *options);

// Track attributes given with a read: -1 (ints), the unset double, or null
// when not given.
typedef struct _keloReadAttributes {
  t_symbol *name;
  int maxsize;
  int matrixrows;
  int matrixcols;
  int matrixvarrows;
  int timetagged;
  int extradata;
  int ringtail;
  double samplerate;
  double sampleoffset;
  const KeLoHashSt *info;
  t_symbol *const *colNames;
  int colNamesCount;
} KeLoReadAttributes;

#define KELO_UNSET_DOUBLE (-1.7976931348623157e308)

void keloReadAttributes_init(KeLoReadAttributes *attributes);

// A read that ends before the size its file had when opened, or on an I/O
// error, fails with -9: the file changed under it. Each reader calls
// keloFile_opened with the path once it has opened and sized the file, before
// it reads the data; a hook set here (tests change the file under a read with
// it) is called there. None by default.
typedef void (*KeLoFileOpenedHook)(const char *path);
void keloFile_setOpenedHook(KeLoFileOpenedHook hook);
void keloFile_opened(const char *path);

// Container JSON. Buffer and track -1 mean all.
int keloContainer_writeJson(KeLoContainerSt *c, int buffer, int track, const char *path,
                            const KeLoAudioOptions *options);
// The values (NaN and infinities: JSON has no number for them) that this
// thread's last JSON write gave as null, which reads back as 0.
long long keloJson_lastNulls(void);
int keloContainer_readJson(KeLoContainerSt *c, int buffer, int track, const char *path, int append,
                           int keepTrackData);
// Why this thread's last JSON read refused its file (-3 or -4), for the
// caller that reads it as text instead: a text that does not parse (the
// parser's reason, at a line and column counted from 1, lines ending with
// LF, CRLF or CR alone, columns in characters), a string naming a lone
// surrogate, or JSON that is no container file. KELO_JSON_NOT_REFUSED when
// it was read, or its file was not opened or read.
enum {
  KELO_JSON_NOT_REFUSED = 0,
  KELO_JSON_SYNTAX,
  KELO_JSON_SURROGATE,
  KELO_JSON_NO_OBJECT,
  KELO_JSON_NO_FORMAT,
};
typedef struct {
  int kind;
  const char *reason;     // KELO_JSON_SYNTAX: the parser's text ("Invalid value.")
  long long line, column; // where it stopped; 0 when the file could not be opened again
} KeLoJsonRefusal;
KeLoJsonRefusal keloJson_lastRefusal(void);

// What a text read took otherwise than the file's writer may have meant,
// for the caller to say: the tokens it did not read as values (numbers in
// the column of labels, the column of the last word found; words where no
// label goes, quoted numbers among them), the values moved left after such a
// word, the values of a line past those its frame holds; the lines holding
// empty fields between tabs, commas or semicolons (the values after them
// moved left too); the times of a time-tagged track that are not finite
// (NaN, infinities), read as no time, as a word there is; lines of words
// only left out (a header, a comment, column names); a double quote never
// closed, its word ended at its line's end; and commas or semicolons, each
// read as a blank where it touches a token (a word where it stands alone).
enum { KELO_TEXT_REPORT_LINES = 5 };
enum { KELO_TEXT_EMPTY_TABS = 1, KELO_TEXT_EMPTY_COMMAS = 2, KELO_TEXT_EMPTY_SEMICOLONS = 4 };
typedef struct _keloTextReport {
  long long dropped;                                 // tokens not read as values
  long long droppedLines;                            // the lines holding them
  long long firstLines[KELO_TEXT_REPORT_LINES];      // the first of those lines, from 1
  long long atLabels;                                // numbers in the label column
  int labelColumn;                                   // their column, from 0
  long long words;                                   // words not read
  long long quotedNumbers;                           // quoted words that are numbers, of those
  const char *word;                                  // the first word not read that is no number
  const char *quotedNumber;                          // the first quoted number not read
  int moved;                                         // 1 when values followed a word not read
  long long beyond;                                  // values past those a frame holds
  int frameValues;                                   // the values the frame held, at the first
  long long emptyLines;                              // lines with empty fields
  int emptyFields;                                   // KELO_TEXT_EMPTY_*: what they were between
  long long emptyFieldLines[KELO_TEXT_REPORT_LINES]; // the first of them, from 1
  long long noTimes;                                 // times not finite
  long long noTimeLines[KELO_TEXT_REPORT_LINES];     // the lines of the first ones, from 1
  long long headerLine;                              // the first line left out, or 0
  long long leftOut;                                 // lines of words only left out
  long long leftOutLines[KELO_TEXT_REPORT_LINES];    // the first of them, from 1
  long long unclosedQuote;                           // the line of a quote never closed, or 0
  int commas;                                        // 1 when the file holds unquoted commas
  int semicolons;                                    // likewise semicolons
  int loneCommas;     // 1 when an unquoted comma stands alone, read as a word
  int loneSemicolons; // likewise a semicolon
  long long comments; // lines left out as comments ("# " and more) holding numbers
  long long commentLines[KELO_TEXT_REPORT_LINES]; // the first of them, from 1
} KeLoTextReport;

// Text files: one frame per line, an optional time, values, an optional label.
// A byte order mark at the start of the file is passed over. The report (may
// be null) is filled on success.
int keloContainer_importText(KeLoContainerSt *c, int buffer, int track, const char *path,
                             double timeScale, int durationColumn,
                             const KeLoReadAttributes *attributes, int append,
                             KeLoTextReport *report = nullptr);
// The number of frames of the track (> 0) on success.
int keloContainer_exportText(KeLoContainerSt *c, int buffer, int track, const char *path,
                             double timeScale, const KeLoAudioOptions *options);
// Every track of a buffer side by side, one line per frame (a track with
// fewer frames gives zeros, tracks without values are left out): 0, -3, -7
// (no tracks), -9, -11 (a matrix track of more than one row and column, or
// no frame and no value anywhere). A negative buffer means buffer 0, one
// beyond the last the last.
int keloContainer_writeBufferDataText(KeLoContainerSt *c, int buffer, const char *path);
// The frames from the one before the first frame at or after the start time up
// to (not including) the one before the first frame at or after the end time:
// the number written, or -3, -5, -7, -9 as keloContainer_exportText.
int keloContainer_exportTextTimeRange(KeLoContainerSt *c, int buffer, int track, const char *path,
                                      double timeScale, double startTime, double endTime);
// Writes a number ("%.17g", ".0" added without a '.') and the separator.
void keloText_writeNumber(FILE *file, double value, char separator);

// Audio files (WAV, AIFF, FLAC, Ogg Vorbis) with cue markers.
int keloContainer_importAudioFile(KeLoContainerSt *c, int buffer, int track, const char *path,
                                  const KeLoReadAttributes *attributes, int append,
                                  const KeLoAudioOptions *options, int *trackOut, int *replaced);
int keloContainer_exportAudioFile(KeLoContainerSt *c, int buffer, int track, const char *path,
                                  const KeLoAudioOptions *options);
// Why this thread's last audio export, asked for cue points (write markers
// set), wrote none: the marker track is not given, not found, not
// time-tagged or without frames, the sound's offset is past the time of
// 2^31 samples at its rate (keloFrameTime_maxOffset), beyond which a
// marker's time no longer tells its sample (then the file's old cue points
// are not written either), or its format holds none (only WAV and AIFF
// files do). KELO_CUES_WRITTEN when it wrote them, was not asked, or
// stopped before the markers.
enum {
  KELO_CUES_WRITTEN = 0,
  KELO_CUES_NO_TRACK_GIVEN,
  KELO_CUES_NO_SUCH_TRACK,
  KELO_CUES_NOT_TIME_TAGGED,
  KELO_CUES_NO_FRAMES,
  KELO_CUES_OFFSET_PAST,
  KELO_CUES_NOT_HELD,
};
int keloAudioFile_lastCuesSkipped(void);
// Whether this thread's last audio export, writing no marker track's cue
// points, wrote those of its track's own file (its "meta_" info) into a
// file that holds cue points (WAV, AIFF).
int keloAudioFile_lastCuesKept(void);
// The sound's offset (ms) and rate of this thread's last audio export that
// wrote no cue points for KELO_CUES_OFFSET_PAST.
void keloAudioFile_lastCuesOffset(double *offset, double *rate);
// The cue points that this thread's last audio export left out: those past
// the 65535 markers an AIFF file holds (0 when none).
long long keloAudioFile_lastCuesDropped(void);
// The cue labels that this thread's last audio export cut to the 254 bytes
// of an AIFF marker's name (0 when none).
long long keloAudioFile_lastLabelsCut(void);
// Channels and frames of an audio file (a FLAC or Ogg file's as its header
// counts them); 0, 0 when it cannot be read.
void keloAudioFile_getInfo(const char *path, int *channels, long long *frames);
// A WAV or AIFF file's frames run to the end of the file when its header
// holds a placeholder size, and end there (or at the end of an AIFF file's
// SSND chunk) when the file is cut short; a FLAC or Ogg file's end where its
// decoder stops. Nothing is padded. 1, with the frames its header counts and
// those it holds, when this thread's last audio read took a file cut short
// (for FLAC and Ogg: its decoder stopped before the frames asked for) and
// this was not asked since; else 0.
int keloAudioFile_lastShortRead(long long *counted, long long *held);
// 1, with the offset (ms) and the track's rate, when this thread's last audio
// read, asked for markers, did not take its "@sampleoffset": past the time of
// 2^31 samples at that rate (keloFrameTime_maxOffset), the markers' times
// would no longer hold their samples. The track keeps its own offset (0 when
// new). Kept until the next audio read.
int keloAudioFile_lastOffsetRefused(double *offset, double *rate);
// 1, with the track's offset (ms) and rate, when this thread's last audio
// read, asked for markers, read the sound but not its markers: the offset
// the track had (its own, the read's refused or not given) is past the time
// of 2^31 samples at that rate. Kept until the next audio read.
int keloAudioFile_lastMarkersRefused(double *offset, double *rate);
// 1 when this thread's last audio read selected no frame of its file (a
// start frame or channel past the file's, or a file without frames): it
// returned 0 and changed nothing. Kept until the next audio read.
int keloAudioFile_lastReadNothing(void);
// What this thread's last audio read found damaged in its file's chunks and
// mended (a chunk cut at the end of the file, a count cut to what its chunk
// holds, a chunk left out), as a clause ("its 'cue ' chunk runs past the end
// of the file"); null when nothing. Kept until the next audio read.
const char *keloAudioFile_lastDamage(void);
// 1, with the type of the chunk and the bytes that follow it, when this
// thread's last audio read found a WAV or AIFF file whose data chunk counts
// 0 frames though bytes that begin no chunk follow it (a writer that never
// completed its header leaves it so): nothing is read of them. Else 0. Kept
// until the next audio read.
int keloAudioFile_lastUncounted(const char **chunk, long long *bytes);

// Most tracks a buffer of the container's own files holds: the stream
// numbers cannot tell more apart.
enum { KELO_FILE_MAX_TRACKS = 1000 };

// The container's own files (extension "kelo"): an SDIF file whose
// name-value tables describe the container, its buffers and tracks, one
// stream per track and buffer. Containers of more than KELO_FILE_MAX_TRACKS
// tracks are refused (-11).
int keloContainer_exportSdif(KeLoContainerSt *c, int buffer, int track, const char *path,
                             const KeLoAudioOptions *options);
// sourceBuffer / sourceTrack: the file's buffer and track to take (-1 all).
int keloContainer_importSdifContainer(KeLoContainerSt *c, int buffer, int track, const char *path,
                                      int sourceBuffer, t_symbol *sourceBufferName, int sourceTrack,
                                      t_symbol *sourceTrackName, int append, int keepTrackData);
// SDIF header test: 0, -3 cannot open, -4 not SDIF, -7 shorter than 16 bytes.
int keloSdif_checkHeader(const char *path);

// Standard MIDI files into new time-tagged tracks: per MIDI track a note
// track (pitch, duration, velocity, channel), a text track and one track per
// channel and controller that occurs. Pitch bend keeps its 14 bits.
int keloContainer_importMidi(KeLoContainerSt *c, int buffer, int track, const char *path,
                             const KeLoReadAttributes *attributes, int append);

// SDIF files of tracks: one time-tagged track per stream, frame and matrix
// signature (selection text: the SDIF selection syntax, empty for all); the
// track's SDIF identity in its info ("SDIF.StreamId", "SDIF.FrameSignature",
// "SDIF.MatrixSignature", "SDIF.MatrixName"). Name-value tables become
// info-only tracks.
int keloContainer_importSdif(KeLoContainerSt *c, int buffer, int track, const char *path,
                             const char *selection, const KeLoReadAttributes *attributes,
                             int append);
// 1 when this thread's last SDIF read of tracks stopped at damage in its
// file (the frames before it read) and this was not asked since; else 0.
int keloSdifFile_lastDamagedRead(void);
int keloTrack_exportSdif(KeLoContainerSt *c, int buffer, int track, const char *path);
