/*
 * Reads and writes standard MIDI files through a buffered handle, whose writing flag decides which
 * half may use it. Reading takes the header, then goes through the track chunks, counting
 * bytesLeft down and turning events into callbacks; a tempo map built from format 1 tracks
 * converts ticks to milliseconds. Writing needs the order header, then for each track begin,
 * events and end, and finally close, which flushes and commits the file. The first error text
 * stays in the handle and ends the reading.
 */
#include "kelocore/midifile.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "safefile/safefile.h"

const char *const kMidiErrorHeaderTag = "expected beginning of header (didn't find 'MThd' tag)";
const char *const kMidiErrorTrackTag = "expected beginning of track (didn't find 'MTrk' tag)";
const char *const kMidiErrorSysexContinuation = "didn't find expected continuation of a sysex";
const char *const kMidiErrorRunningStatus = "unexpected running status";
const char *const kMidiErrorUnexpectedByte = "found unexpected byte";
const char *const kMidiErrorSeek = "error seeking during final stage of write";
const char *const kMidiErrorVarLen = "variable-length quantity longer than four bytes";
const char *const kMidiErrorDivision = "invalid division in header";
const char *const kMidiErrorTruncatedHeader = "unexpected end of file in header";
const char *const kMidiErrorWrite = "error writing file";

namespace {

const char *const kMidiErrorMemory = "out of memory";
const int kMaxVarLen = 0x0FFFFFFF; // four bytes of seven bits

// Keeps the first error, since later ones tend to follow from it.
void setError(MidiFile *f, const char *text)
{
  if (!f->error)
    f->error = text;
}

// Overwrites the data and tempo map pointers without freeing them, so a handle in use must have
// both freed first. The file, callbacks and writing flag are left alone.
void setDefaults(MidiFile *f)
{
  f->bufferFill = 0;
  f->bufferPos = 0;
  f->format = 0;
  f->numTracks = 0;
  f->division = 384;
  f->tempo = 500000;
  f->tempoMapHead = nullptr;
  f->tempoMapTail = nullptr;
  f->tempoCursor = nullptr;
  f->time = 0.0;
  // The default tempo of 500000 microseconds is 500 ms per quarter, spread over 384 ticks: about
  // 1.3 ms a tick.
  f->msPerTick = 500.0 / 384.0;
  f->ticks = 0;
  f->bytesLeft = 0;
  f->bytesWritten = 0;
  f->data = nullptr;
  f->dataLength = 0;
  f->dataCapacity = 0;
  f->trackSelector = -1;
  f->channelFilter = 0;
  f->error = nullptr;
  f->smpte = 0;
}

void freeTempoMap(MidiFile *f)
{
  MidiTempoNode *n = f->tempoMapHead;
  while (n) {
    MidiTempoNode *next = n->next;
    free(n);
    n = next;
  }
  // The cursor points into the same list, so it must be cleared along with the ends.
  f->tempoMapHead = f->tempoMapTail = f->tempoCursor = nullptr;
}

MidiFile *openFile(const char *path, const char *mode, int writing)
{
  if (!path)
    return nullptr;
  FILE *fp = fopen(path, mode);
  if (!fp)
    return nullptr;
  MidiFile *f = static_cast<MidiFile *>(calloc(1, sizeof(MidiFile)));
  if (!f) {
    fclose(fp);
    return nullptr;
  }
  setDefaults(f);
  f->file = fp;
  f->callbacks = nullptr;
  f->userData = 0;
  f->writing = writing;
  return f;
}

int expectTag(MidiFile *f, const char *tag, const char *err)
{
  for (int i = 0; i < 4; ++i) {
    // At the end of the file the read gives -1, which equals no unsigned char, so a missing tag is
    // reported like a wrong one.
    if (midiFile_readByte(f) != static_cast<unsigned char>(tag[i])) {
      setError(f, err);
      return 0;
    }
  }
  return 1;
}

// Appends one byte to the event data, growing it in steps of at least 128.
int appendData(MidiFile *f, int byte)
{
  if (f->dataLength >= f->dataCapacity) {
    // Grows by half the capacity, rounded up to a multiple of 128: 128, 256, 384, 640.
    int grow = f->dataCapacity / 2;
    if (grow < 128)
      grow = 128;
    grow = (grow + 127) & ~127;
    if (f->dataCapacity > INT_MAX - grow) {
      setError(f, kMidiErrorMemory);
      return 0;
    }
    unsigned char *p = static_cast<unsigned char *>(realloc(f->data, f->dataCapacity + grow));
    // A failed realloc leaves the old block in place; f->data still points to it and is freed on
    // close.
    if (!p) {
      setError(f, kMidiErrorMemory);
      return 0;
    }
    f->data = p;
    f->dataCapacity += grow;
  }
  f->data[f->dataLength++] = static_cast<unsigned char>(byte);
  return 1;
}

// Reads n bytes into the event data (appended); 0 at end of file or on error.
int readData(MidiFile *f, int n)
{
  // The buffer grows as bytes arrive, so a large length in a short file takes no more memory than
  // the file has bytes to fill. Running out of bytes returns 0 without setting an error.
  for (int i = 0; i < n; ++i) {
    int c = midiFile_readByte(f);
    if (c < 0)
      return 0;
    if (!appendData(f, c))
      return 0;
  }
  return 1;
}

void deliverChannel(MidiFile *f, int kind, int channel, int d1, int d2)
{
  // Filter 0 passes all channels; others compare with the channel counted from 1.
  if (f->channelFilter != 0 && f->channelFilter != channel)
    return;
  if (f->callbacks && f->callbacks->channelEvent)
    f->callbacks->channelEvent(f, kind, channel, d1, d2);
}

// The callback gets the handle's own buffer, which the next event with data overwrites, so it must
// copy what it wants to keep. Type 0 marks system-exclusive data, text events come with their
// types 1 to 15.
void deliverData(MidiFile *f, int type)
{
  if (f->callbacks && f->callbacks->data)
    f->callbacks->data(f, type, f->dataLength, f->data);
}

// Reads one meta event after its 0xFF status; 0 when the track loop must end.
int readMeta(MidiFile *f)
{
  int type = midiFile_readByte(f);
  if (type < 0)
    return 0;
  int length = midiFile_readVarLen(f);
  if (f->error)
    return 0;
  f->dataLength = 0;
  if (!readData(f, length))
    return 0;
  // Taken after readData because growing can move the buffer. It may be null when length is 0, so
  // the cases test the length before they read.
  const unsigned char *d = f->data;
  const MidiFileCallbacks *cb = f->callbacks;
  if (type >= 0x01 && type <= 0x0F) {
    deliverData(f, type);
    return 1;
  }
  switch (type) {
  case 0x00:
    if (length >= 2 && cb && cb->sequenceNumber)
      cb->sequenceNumber(f, d[0] * 256 + d[1]);
    break;
  case 0x51:
    if (length >= 3) {
      // High byte first: 07 A1 20 gives 500000 microseconds per quarter.
      int tempo = (d[0] << 16) | (d[1] << 8) | d[2];
      // With an SMPTE division a tick has a fixed length, so a tempo is reported but does not
      // alter the timing.
      if (!f->smpte) {
        // Format 1 tracks share one time line, so changes go into the map for the tracks read
        // later. The track that starts the map runs with a null cursor and goes by msPerTick
        // instead.
        if (f->format == 1)
          midiFile_addTempoChange(f, f->ticks, tempo);
        if (f->division > 0)
          f->msPerTick = tempo * 0.001 / f->division;
      }
      f->tempo = tempo;
      if (cb && cb->tempo)
        cb->tempo(f, tempo);
    }
    break;
  case 0x54:
    // The first byte holds the frame rate code in bits 5 and 6 and the hour in the low five: 0x61
    // gives rate code 3, hour 1.
    if (length >= 5 && cb && cb->smpteOffset)
      cb->smpteOffset(f, (d[0] >> 5) & 3, d[0] & 0x1F, d[1], d[2], d[3], d[4]);
    break;
  case 0x58:
    // The denominator is stored as a power of two, so 3 means 8. From 31 on the shift would not
    // fit an int, and 0 is passed.
    if (length >= 4 && cb && cb->timeSignature)
      cb->timeSignature(f, d[0], d[1] < 31 ? (1 << d[1]) : 0, d[2], d[3]);
    break;
  case 0x59:
    if (length >= 2 && cb && cb->keySignature)
      cb->keySignature(f, d[0], d[1]);
    break;
  default: // end of track (the chunk length ends the loop), sequencer data, others
    break;
  }
  return 1;
}

void skipTrack(MidiFile *f)
{
  if (!expectTag(f, "MTrk", kMidiErrorTrackTag))
    return;
  f->bytesLeft = midiFile_read32(f);
  f->tempoCursor = f->tempoMapHead;
  f->ticks = 0;
  f->time = 0.0;
  // Reads through the chunk instead of seeking, which keeps the buffer in step with the stream.
  while (f->bytesLeft > 0)
    if (midiFile_readByte(f) < 0)
      break;
}

} // namespace

MidiFile *midiFile_openForRead(const char *path)
{
  return openFile(path, "rb", 0);
}

void midiFile_initCallbacks(MidiFileCallbacks *table)
{
  if (table)
    memset(table, 0, sizeof(*table));
}

// Gives -1 for the end of the file and for a read error alike and sets no error text. Each byte
// delivered lowers bytesLeft, so callers set that count after reading the chunk length, or the
// length's own bytes would be counted.
int midiFile_readByte(MidiFile *f)
{
  if (f->bufferPos >= f->bufferFill) {
    size_t n = fread(f->buffer, 1, kMidiFileBufferSize, f->file);
    f->bufferPos = 0;
    f->bufferFill = static_cast<int>(n);
    if (n == 0)
      return -1;
  }
  f->bytesLeft--;
  return f->buffer[f->bufferPos++];
}

int midiFile_read32(MidiFile *f)
{
  unsigned int v = 0;
  for (int i = 0; i < 4; ++i) {
    int c = midiFile_readByte(f);
    if (c < 0)
      return 0;
    v = (v << 8) | static_cast<unsigned int>(c);
  }
  // Clipped because chunk lengths are kept in an int.
  return v > static_cast<unsigned int>(INT_MAX) ? INT_MAX : static_cast<int>(v);
}

// Seven bits per byte, high group first, with the top bit set on all but the last: 0x81 0x48 is 1
// * 128 + 72 = 200. The end of the file also returns 0; the error is set just for a quantity that
// goes on past four bytes.
int midiFile_readVarLen(MidiFile *f)
{
  int value = 0;
  for (int i = 0; i < 4; ++i) {
    int c = midiFile_readByte(f);
    if (c < 0)
      return 0;
    value = (value << 7) | (c & 0x7F);
    if (!(c & 0x80))
      return value;
  }
  setError(f, kMidiErrorVarLen);
  return 0;
}

int midiFile_readHeader(MidiFile *f)
{
  if (!expectTag(f, "MThd", kMidiErrorHeaderTag))
    return 0;
  int length = midiFile_read32(f);
  f->bytesLeft = length;
  int b[6];
  for (int i = 0; i < 6; ++i) {
    b[i] = midiFile_readByte(f);
    if (b[i] < 0) {
      setError(f, kMidiErrorTruncatedHeader);
      return 0;
    }
  }
  f->format = b[0] * 256 + b[1];
  f->numTracks = b[2] * 256 + b[3];
  f->division = b[4] * 256 + b[5];
  if (f->division & 0x8000) {
    // SMPTE time code: frames per second (negative high byte) and ticks per frame.
    int fps = 256 - b[4];
    int ticksPerFrame = b[5];
    if (ticksPerFrame == 0) {
      setError(f, kMidiErrorDivision);
      return 0;
    }
    // Code 29 stands for the 29.97 drop-frame rate. High byte 0xE8 is 256 - 232 = 24 frames, which
    // with 40 ticks per frame makes 1000 / 960, about 1.04 ms a tick.
    double rate = fps == 29 ? 29.97 : fps;
    f->smpte = 1;
    f->msPerTick = 1000.0 / (rate * ticksPerFrame);
  } else if (f->division == 0) {
    setError(f, kMidiErrorDivision);
    return 0;
  } else {
    f->msPerTick = 500.0 / f->division;
  }
  if (!f->error && f->callbacks && f->callbacks->header)
    f->callbacks->header(f, f->format, f->numTracks - f->format);
  // A header may be longer than six bytes; the rest is skipped so that the next read starts at a
  // track tag.
  while (f->bytesLeft > 0)
    if (midiFile_readByte(f) < 0)
      return 0;
  return f->numTracks;
}

// Appends at the tail and derives the new node's time from the one before, so changes must come in
// ascending ticks.
void midiFile_addTempoChange(MidiFile *f, int tick, int tempo)
{
  if (f->division <= 0)
    return;
  MidiTempoNode *n = static_cast<MidiTempoNode *>(malloc(sizeof(MidiTempoNode)));
  if (!n) {
    setError(f, kMidiErrorMemory);
    return;
  }
  n->tick = tick;
  n->msPerTick = tempo * 0.001 / f->division;
  n->next = nullptr;
  if (!f->tempoMapHead) {
    if (tick == 0) {
      n->time = 0.0;
      f->tempoMapHead = f->tempoMapTail = n;
      return;
    }
    // Times are looked up from the head, so the map has to begin at tick 0. A first change further
    // on gets a node with the default tempo before it: at division 480 a change at tick 960 falls
    // at 1000 ms.
    MidiTempoNode *d = static_cast<MidiTempoNode *>(malloc(sizeof(MidiTempoNode)));
    if (!d) {
      // Not linked into the map yet, so nothing else would free it.
      free(n);
      setError(f, kMidiErrorMemory);
      return;
    }
    d->tick = 0;
    d->time = 0.0;
    d->msPerTick = 500000 * 0.001 / f->division;
    d->next = n;
    n->time = tick * d->msPerTick;
    f->tempoMapHead = d;
    f->tempoMapTail = n;
    return;
  }
  MidiTempoNode *t = f->tempoMapTail;
  n->time = (tick - t->tick) * t->msPerTick + t->time;
  t->next = n;
  f->tempoMapTail = n;
}

void midiFile_readEvents(MidiFile *f, int track)
{
  if (!expectTag(f, "MTrk", kMidiErrorTrackTag))
    return;
  f->bytesLeft = midiFile_read32(f);
  f->tempoCursor = f->tempoMapHead;
  f->ticks = 0;
  f->time = 0.0;
  const MidiFileCallbacks *cb = f->callbacks;
  if (cb && cb->trackStart)
    cb->trackStart(f, track);
  int running = 0; // channel status (upper four bits), 0 for none
  int channel = 0;
  int sysexPending = 0;

  while (f->bytesLeft > 0 && !f->error) {
    int delta = midiFile_readVarLen(f);
    if (f->error)
      break;
    int c = midiFile_readByte(f);
    if (c < 0)
      break;
    // Summed in 64 bits, as the int could overflow; the count then stays at INT_MAX.
    long long ticks = static_cast<long long>(f->ticks) + delta;
    f->ticks = ticks > INT_MAX ? INT_MAX : static_cast<int>(ticks);
    if (f->tempoCursor) {
      MidiTempoNode *n = f->tempoCursor;
      // Ticks do not fall within a track, so the cursor moves forward alone. The time is computed
      // from the node instead of added up, which keeps rounding errors from piling up.
      while (n->next && n->next->tick <= f->ticks)
        n = n->next;
      f->tempoCursor = n;
      f->time = (f->ticks - n->tick) * n->msPerTick + n->time;
    } else {
      f->time += delta * f->msPerTick;
    }
    // An unfinished system-exclusive message can be followed by nothing but an 0xF7 packet, which
    // also keeps the buffered part from being overwritten.
    if (sysexPending && c != 0xF7) {
      setError(f, kMidiErrorSysexContinuation);
      break;
    }
    int status;
    int data1 = 0;
    if (c & 0x80) {
      status = c;
      if (c < 0xF0) {
        // The status nibble is kept for running status: 0x93 gives 0x90 and channel 4.
        running = c & 0xF0;
        channel = (c & 0x0F) + 1;
        status = running;
        data1 = midiFile_readByte(f);
        if (data1 < 0)
          break;
      } else {
        running = 0; // system-exclusive and meta events cancel running status
      }
    } else {
      if (!running) {
        setError(f, kMidiErrorRunningStatus);
        break;
      }
      status = running;
      // With running status the byte just read is already the first data byte.
      data1 = c;
    }

    int ok = 1;
    switch (status) {
    case 0x80: {
      // Note-off is passed on as a note with velocity 0. Its release velocity is dropped but must
      // be read, or the next delta time would start one byte early.
      int velocity = midiFile_readByte(f);
      if (velocity < 0) {
        ok = 0;
        break;
      }
      deliverChannel(f, kMidiNote, channel, data1, 0);
      break;
    }
    case 0x90:
    case 0xA0:
    case 0xB0:
    case 0xE0: {
      int data2 = midiFile_readByte(f);
      if (data2 < 0) {
        ok = 0;
        break;
      }
      int kind = status == 0x90   ? kMidiNote
                 : status == 0xA0 ? kMidiPolyPressure
                 : status == 0xB0 ? kMidiControlChange
                                  : kMidiPitchBend;
      deliverChannel(f, kind, channel, data1, data2);
      break;
    }
    case 0xC0:
      // The -1 marks a missing second data byte; midiFile_writeChannelEvent takes the same value.
      deliverChannel(f, kMidiProgramChange, channel, data1, -1);
      break;
    case 0xD0:
      deliverChannel(f, kMidiChannelPressure, channel, data1, -1);
      break;
    case 0xF0: {
      int length = midiFile_readVarLen(f);
      if (f->error) {
        ok = 0;
        break;
      }
      f->dataLength = 0;
      if (!readData(f, length)) {
        ok = 0;
        break;
      }
      // A message that ends in 0xF7 is complete. Otherwise its bytes stay in the buffer and the
      // following 0xF7 packets are added to them.
      if (f->dataLength > 0 && f->data[f->dataLength - 1] == 0xF7)
        deliverData(f, 0);
      else
        sysexPending = 1;
      break;
    }
    case 0xF7: {
      int length = midiFile_readVarLen(f);
      if (f->error) {
        ok = 0;
        break;
      }
      // With no message pending, 0xF7 introduces bytes that are delivered as they stand, without a
      // closing 0xF7.
      if (!sysexPending) {
        f->dataLength = 0;
        if (!readData(f, length)) {
          ok = 0;
          break;
        }
        if (f->dataLength > 0)
          deliverData(f, 0);
      } else {
        if (!readData(f, length)) {
          ok = 0;
          break;
        }
        // The length is tested first: with an empty packet the buffer may be empty too, and the
        // index would be -1.
        if (length == 0 || f->data[f->dataLength - 1] == 0xF7) {
          if (f->dataLength > 0)
            deliverData(f, 0);
          sysexPending = 0;
        }
      }
      break;
    }
    case 0xFF:
      ok = readMeta(f);
      break;
    default:
      setError(f, kMidiErrorUnexpectedByte);
      ok = 0;
      break;
    }
    if (!ok)
      break;
  }
  // A track cut short by the end of the file sets no error here, so trackEnd is still called for
  // it.
  if (!f->error && cb && cb->trackEnd)
    cb->trackEnd(f, track);
}

int midiFile_read(MidiFile *f)
{
  if (!f || !f->file || f->writing)
    return 0;
  if (midiFile_readHeader(f) <= 0 || f->error)
    return 0;
  int handled = 0;
  for (int pos = 0; pos < f->numTracks && !f->error; ++pos) {
    // In format 1 the first chunk has no number of its own: positions 0, 1, 2 become tracks 0, 0,
    // 1.
    int track = pos - f->format;
    if (track < 0)
      track = 0;
    // The first chunk is read even when another is selected, because in format 1 it is the usual
    // place for the tempo changes that time the others.
    if (pos == 0 || f->trackSelector < 0 || pos == f->trackSelector)
      midiFile_readEvents(f, track);
    else
      skipTrack(f);
    if (f->error)
      break;
    // Skipped tracks count as well: selector 3 ends with 4.
    ++handled;
    if (f->trackSelector >= 0 && pos >= f->trackSelector)
      break;
  }
  return handled;
}

void midiFile_rewind(MidiFile *f)
{
  if (!f)
    return;
  freeTempoMap(f);
  free(f->data);
  // This also empties the read buffer and resets trackSelector and channelFilter, so a caller has
  // to set those two again before the next read.
  setDefaults(f);
  if (f->file) {
    fseek(f->file, 0, SEEK_SET);
    clearerr(f->file);
  }
}

int midiFile_close(MidiFile *f)
{
  if (!f)
    return 0;
  int result = 0;
  // Must come before the commit, or the bytes still in the buffer would be missing from the file.
  if (f->writing)
    midiFile_flush(f);
  if (f->part) {
    // The stream belongs to the part, which closes it.
    safefile::File *part = static_cast<safefile::File *>(f->part);
    result = part->commit() ? 0 : -1;
    delete part;
  } else if (f->file) {
    fclose(f->file);
  }
  freeTempoMap(f);
  free(f->data);
  free(f);
  return result;
}

// ---- writing ----

MidiFile *midiFile_openForWrite(const char *path)
{
  // Written beside the path, moved over it when complete.
  auto part = std::make_unique<safefile::File>();
  FILE *fp = path && part->open(path) ? part->stream() : nullptr;
  if (!fp)
    return nullptr;
  MidiFile *f = static_cast<MidiFile *>(calloc(1, sizeof(MidiFile)));
  if (!f)
    return nullptr;
  setDefaults(f);
  f->file = fp;
  f->writing = 1;
  // From here on the handle owns the part and midiFile_close deletes it; before this, the
  // unique_ptr disposes of it on a failed allocation.
  f->part = part.release();
  return f;
}

// The sole place where bytesWritten grows. midiFile_endTrack takes the chunk length from it, so
// event bytes have to pass through the buffer.
void midiFile_flush(MidiFile *f)
{
  if (f->bufferFill <= 0)
    return;
  size_t n = fwrite(f->buffer, 1, f->bufferFill, f->file);
  if (n == static_cast<size_t>(f->bufferFill))
    f->bytesWritten += f->bufferFill;
  else
    setError(f, kMidiErrorWrite);
  f->bufferFill = 0;
}

void midiFile_putByte(MidiFile *f, int byte)
{
  if (f->bufferFill >= kMidiFileBufferSize)
    midiFile_flush(f);
  f->buffer[f->bufferFill++] = static_cast<unsigned char>(byte);
}

void midiFile_writeVarLen(MidiFile *f, int value)
{
  if (value < 0)
    value = 0;
  if (value > kMaxVarLen)
    value = kMaxVarLen;
  // The groups are gathered low first and written in reverse: 200 gives 72 and 1, written as 0x81
  // 0x48.
  unsigned char groups[4];
  int n = 0;
  do {
    groups[n++] = value & 0x7F;
    value >>= 7;
  } while (value > 0);
  while (n > 1)
    midiFile_putByte(f, groups[--n] | 0x80);
  midiFile_putByte(f, groups[0]);
}

namespace {

void writeDelta(MidiFile *f, double time)
{
  // Milliseconds to ticks, rounded: 500 ms at division 480 and tempo 500000 make 480 ticks.
  double d = (time - f->time) * 1000.0 * f->division / f->tempo + 0.5;
  if (!(d < kMaxVarLen))
    d = d > 0 ? kMaxVarLen : 0; // also catches NaN
  int delta = static_cast<int>(d);
  // f->time stays put here, so steps shorter than a tick add up instead of getting lost. At about
  // 1.04 ms a tick, events at 0.3 and 0.6 ms after the last one get deltas 0 and 1. A time that
  // runs backwards also gives 0.
  if (delta <= 0) {
    midiFile_putByte(f, 0);
    return;
  }
  f->ticks = f->ticks > INT_MAX - delta ? INT_MAX : f->ticks + delta;
  f->time = time;
  midiFile_writeVarLen(f, delta);
}

// Goes straight to the stream, so the buffer must be flushed first. The bytes are not added to
// bytesWritten, which keeps chunk heads out of the chunk length.
void writeBytes(MidiFile *f, const unsigned char *bytes, int n)
{
  size_t k = fwrite(bytes, 1, n, f->file);
  if (k != static_cast<size_t>(n))
    setError(f, kMidiErrorWrite);
}

void put32(unsigned char *p, unsigned int v)
{
  p[0] = (v >> 24) & 0xFF;
  p[1] = (v >> 16) & 0xFF;
  p[2] = (v >> 8) & 0xFF;
  p[3] = v & 0xFF;
}

} // namespace

int midiFile_writeHeader(MidiFile *f, int format, int numTracks, int division)
{
  // The top bit of the division would mark SMPTE time, so 0x7FFF is the largest tick count
  // accepted.
  if (!f || !f->writing || division <= 0 || division > 0x7FFF)
    return 0;
  const char *tag = "MThd";
  for (int i = 0; i < 4; ++i)
    midiFile_putByte(f, tag[i]);
  midiFile_putByte(f, 0);
  midiFile_putByte(f, 0);
  midiFile_putByte(f, 0);
  midiFile_putByte(f, 6);
  int words[3] = {format, numTracks, division};
  for (int w : words) {
    midiFile_putByte(f, (w >> 8) & 0xFF);
    midiFile_putByte(f, w & 0xFF);
  }
  // Kept for writeDelta, which converts times with it, so the header has to be written before
  // events.
  f->division = division;
  return 1;
}

int midiFile_beginTrack(MidiFile *f)
{
  if (!f || !f->writing)
    return 0;
  // Flushed first so that ftell gives the true place of the chunk head, and so that earlier bytes
  // are out before the count is reset.
  midiFile_flush(f);
  // While writing, bytesLeft holds the file position of the chunk head, to which midiFile_endTrack
  // returns to fill in the length.
  f->bytesLeft = static_cast<int>(ftell(f->file));
  const unsigned char head[8] = {'M', 'T', 'r', 'k', 0, 0, 0, 0};
  writeBytes(f, head, 8);
  f->ticks = 0;
  f->time = 0.0;
  f->bytesWritten = 0;
  return 1;
}

int midiFile_endTrack(MidiFile *f)
{
  if (!f || !f->writing)
    return -1;
  // The end-of-track event: delta 0, then FF 2F 00. It belongs to the chunk, so it is flushed
  // before the length is taken.
  midiFile_putByte(f, 0);
  midiFile_putByte(f, 0xFF);
  midiFile_putByte(f, 0x2F);
  midiFile_putByte(f, 0x00);
  midiFile_flush(f);
  long end = ftell(f->file);
  if (end < 0 || fseek(f->file, f->bytesLeft, SEEK_SET) != 0) {
    setError(f, kMidiErrorSeek);
    return -1;
  }
  unsigned char head[8] = {'M', 'T', 'r', 'k', 0, 0, 0, 0};
  put32(head + 4, static_cast<unsigned int>(f->bytesWritten));
  writeBytes(f, head, 8);
  // Back to the end, or the next chunk would overwrite this track's events.
  if (fseek(f->file, end, SEEK_SET) != 0) {
    setError(f, kMidiErrorSeek);
    return -1;
  }
  return f->error ? -1 : 1;
}

int midiFile_writeChannelEvent(MidiFile *f, double time, int kind, int channel, int data1,
                               int data2)
{
  if (!f || !f->writing || kind < kMidiNote || kind > kMidiPitchBend)
    return 0;
  writeDelta(f, time);
  // Relies on the kinds being numbered in the order of the status bytes: kind 0 gives 0x90, kind 5
  // gives 0xE0. Channels 1 to 16 become 0 to 15. No kind yields 0x80, so a note is ended by a note
  // with velocity 0.
  midiFile_putByte(f, (kind + 9) * 16 + ((channel - 1) & 15));
  midiFile_putByte(f, data1 & 0x7F);
  // Program change and channel pressure carry one data byte, the others two.
  if (kind != kMidiProgramChange && kind != kMidiChannelPressure)
    midiFile_putByte(f, data2 == -1 ? 0 : (data2 & 0x7F));
  return 1;
}

int midiFile_writeMetaEvent(MidiFile *f, double time, int type, const unsigned char *bytes,
                            int length)
{
  // The length may not exceed what midiFile_writeVarLen can express, since that would clip it and
  // the length written would no longer match the bytes.
  if (!f || !f->writing || length < 0 || length > kMaxVarLen || (length > 0 && !bytes))
    return 0;
  writeDelta(f, time);
  midiFile_putByte(f, 0xFF);
  midiFile_putByte(f, type & 0xFF);
  midiFile_writeVarLen(f, length);
  for (int i = 0; i < length; ++i)
    midiFile_putByte(f, bytes[i]);
  return length;
}

int midiFile_writeTempo(MidiFile *f, double time, int microsecondsPerQuarter)
{
  // The event has three bytes for the tempo, hence the upper limit.
  if (!f || !f->writing || microsecondsPerQuarter <= 0 || microsecondsPerQuarter > 0xFFFFFF)
    return 0;
  // Written before f->tempo changes, because the time up to this event still runs at the old
  // tempo.
  writeDelta(f, time);
  midiFile_putByte(f, 0xFF);
  midiFile_putByte(f, 0x51);
  midiFile_putByte(f, 0x03);
  midiFile_putByte(f, (microsecondsPerQuarter >> 16) & 0xFF);
  midiFile_putByte(f, (microsecondsPerQuarter >> 8) & 0xFF);
  midiFile_putByte(f, microsecondsPerQuarter & 0xFF);
  f->tempo = microsecondsPerQuarter;
  return 1;
}
