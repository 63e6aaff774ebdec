// Standard MIDI file reader and writer.
//
// The reader parses the header and track chunks and hands every event to a
// table of optional callbacks with the event's time in milliseconds. The
// writer emits the header, track chunks and channel, meta and tempo events.
// Errors are constant texts stored in MidiFile::error; the first one stops
// reading.
#pragma once

#include <cstdint>
#include <cstdio>

struct MidiFile;

// One entry of the tempo map of a format 1 file.
struct MidiTempoNode {
  int tick;
  double time;      // ms at that tick
  double msPerTick; // from that tick on
  MidiTempoNode *next;
};

// Channel-event kinds, for reading and writing.
enum {
  kMidiNote = 0, // note-on; a note-off arrives with data2 0
  kMidiPolyPressure = 1,
  kMidiControlChange = 2,
  kMidiProgramChange = 3,
  kMidiChannelPressure = 4,
  kMidiPitchBend = 5 // data1 = least significant 7 bits
};

// Ten optional callbacks, in this order; a null slot is skipped.
struct MidiFileCallbacks {
  void (*header)(MidiFile *f, int format, int numTracks);
  void (*trackStart)(MidiFile *f, int track);
  void (*trackEnd)(MidiFile *f, int track);
  void (*channelEvent)(MidiFile *f, int kind, int channel, int data1, int data2);
  void (*sequenceNumber)(MidiFile *f, int number);
  void (*smpteOffset)(MidiFile *f, int rate, int hours, int minutes, int seconds, int frames,
                      int fractionalFrames);
  void (*tempo)(MidiFile *f, int microsecondsPerQuarter);
  void (*timeSignature)(MidiFile *f, int numerator, int denominator, int clocksPerClick,
                        int thirtySecondsPerQuarter);
  void (*keySignature)(MidiFile *f, int sharpsFlats, int majorMinor);
  // type 0: system-exclusive data; 1-15: text meta events
  void (*data)(MidiFile *f, int type, int length, const unsigned char *bytes);
};

enum { kMidiFileBufferSize = 1024 };

struct MidiFile {
  FILE *file;
  unsigned char buffer[kMidiFileBufferSize];
  int bufferFill; // reader: valid bytes; writer: pending bytes
  int bufferPos;  // reader: next byte to take
  int format;
  int numTracks;
  int division; // ticks per quarter note (384 until set)
  int tempo;    // microseconds per quarter note (500000 until set)
  MidiTempoNode *tempoMapHead;
  MidiTempoNode *tempoMapTail;
  MidiTempoNode *tempoCursor;
  const MidiFileCallbacks *callbacks;
  double time;         // reader: time of the current event; writer: time of the last event
                       // written with a positive delta
  double msPerTick;    // reader: incremental timing
  int ticks;           // reader: absolute tick in the track; writer: ticks written in the track
  int bytesLeft;       // reader: bytes left in the chunk; writer: position of the track chunk
  int bytesWritten;    // writer: bytes written since the track chunk head
  unsigned char *data; // sysex and meta data of the current event
  int dataLength;
  int dataCapacity;
  int trackSelector; // -1 every track; N >= 0 track 0 and track N only
  int channelFilter; // 0 every channel; 1-16 only that channel
  const char *error;
  intptr_t userData;
  int smpte;   // reader: 1 when the division is an SMPTE time code
  int writing; // 1 for a writer
  void *part;  // writer: the part file beside the destination (safefile::File)
};

// Error texts.
extern const char *const kMidiErrorHeaderTag;
extern const char *const kMidiErrorTrackTag;
extern const char *const kMidiErrorSysexContinuation;
extern const char *const kMidiErrorRunningStatus;
extern const char *const kMidiErrorUnexpectedByte;
extern const char *const kMidiErrorSeek;
extern const char *const kMidiErrorVarLen;
extern const char *const kMidiErrorDivision;
extern const char *const kMidiErrorTruncatedHeader;
extern const char *const kMidiErrorWrite;

// Reading.
MidiFile *midiFile_openForRead(const char *path);
void midiFile_initCallbacks(MidiFileCallbacks *table);
int midiFile_read(MidiFile *f);
void midiFile_rewind(MidiFile *f);
// A writer's file is moved over its path only when complete: 0, or -1 when it
// could not be (the old file kept; the reason in safefile::lastReason()).
int midiFile_close(MidiFile *f);

// Low-level input (exposed for the reader's own use and for tests).
int midiFile_readByte(MidiFile *f);
int midiFile_read32(MidiFile *f);
int midiFile_readVarLen(MidiFile *f);
int midiFile_readHeader(MidiFile *f);
void midiFile_readEvents(MidiFile *f, int track);
void midiFile_addTempoChange(MidiFile *f, int tick, int tempo);

// Writing; times in ms, non-decreasing.
MidiFile *midiFile_openForWrite(const char *path);
int midiFile_writeHeader(MidiFile *f, int format, int numTracks, int division);
int midiFile_beginTrack(MidiFile *f);
int midiFile_endTrack(MidiFile *f);
int midiFile_writeChannelEvent(MidiFile *f, double time, int kind, int channel, int data1,
                               int data2);
int midiFile_writeMetaEvent(MidiFile *f, double time, int type, const unsigned char *bytes,
                            int length);
int midiFile_writeTempo(MidiFile *f, double time, int microsecondsPerQuarter);

// Low-level output.
void midiFile_putByte(MidiFile *f, int byte);
void midiFile_writeVarLen(MidiFile *f, int value);
void midiFile_flush(MidiFile *f);
