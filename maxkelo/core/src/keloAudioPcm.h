// WAV (RIFF and RF64) and AIFF / AIFC files read by a checked walk of their
// chunks: every length and count is held against the file before anything
// trusts it, a frame of any width is read, and the memory taken is bounded by
// the file's size. Samples are scaled as JUCE's readers of these formats
// scale them (an integer sample v of b bits: v * 2^(1-b), as a float).
#pragma once

#include <cstdint>
#include <string>

namespace kelo_pcm {

// Big-endian fields: read from 4 bytes, appended as 4 or as 2 (the low bits).
uint32_t be32(const unsigned char *b);
void putBe32(std::string &s, uint32_t v);
void putBe16(std::string &s, uint32_t v);

// What a WAV or AIFF file's header says, held against the file.
struct Header {
  bool aiff = false;
  int channels = 0;
  double sampleRate = 0;
  int bits = 0; // of one sample
  bool isFloat = false, littleEndian = true, offsetBinary = false;
  long long frameBytes = 0;
  long long dataAt = 0; // offset of the first frame
  long long frames = 0; // the frames to read: the header's count, cut to what the file holds
  // The header's count when the file holds fewer frames and no placeholder
  // size of a writer to a pipe explains it (the file is cut short), else -1.
  long long counted = -1;
  // The bytes after a data chunk (WAV 'data', AIFF 'SSND') that counts no
  // frames when they begin no chunk: samples that a writer which never
  // completed its header left uncounted, not read as chunks. Else -1.
  long long uncounted = -1;
  // The first fault of the file's chunks that the walk mended (a chunk cut
  // at the end of the file, a count cut to what its chunk holds, a chunk
  // left out), "" when none.
  std::string damage;
  // The file's metadata chunks as a file of the same format of their own,
  // every length and count within what the chunk holds, no samples: what
  // JUCE's reader takes its metadata from.
  std::string metadata;
};

enum Probe {
  NOT_PCM = 0,     // neither a WAV nor an AIFF file
  READABLE = 1,    // out describes it
  NO_READER = -3,  // a WAV or AIFF file with no playable format (no rate, no channels)
  UNSUPPORTED = -4 // a sample format that cannot be read, or a header too short
};

// The header of the file open as fd, of size bytes, read by position.
int probe(int fd, long long size, Header &out);

// Channels [ch0, ch0 + nch) of frames [first, first + count) of the file:
// channel c of frame j into to[j * stride + c]. False when the file does not
// give those bytes or the memory for a block cannot be had.
bool readFrames(int fd, const Header &h, long long first, long long count, int ch0, int nch,
                float *to, long long stride);

} // namespace kelo_pcm
