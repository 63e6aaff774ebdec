// Frames of compressed audio files (FLAC, Ogg Vorbis) as their decoders
// deliver them: a stream cut short, damaged or counting more frames than it
// holds ends where its decoder stops, never padded, and the memory taken
// grows with what is decoded, not with the count of its header. Samples are
// scaled as JUCE's readers of these formats scale them.
#pragma once

#include <memory>
#include <vector>

namespace kelo_decode {

class Stream {
public:
  virtual ~Stream() = default;
  // The frames its header counts (FLAC's STREAMINFO, the granule of an Ogg
  // stream's last page); 0 when it does not tell.
  long long counted() const { return counted_; }
  int channels() const { return channels_; }
  // Appends to out, interleaved, the channels [ch0, ch0 + nch) of at most
  // frames frames from frame first, up to where the decoder stops: 0, or -8
  // when memory for what it delivers cannot be had.
  virtual int read(long long first, long long frames, int ch0, int nch,
                   std::vector<float> &out) = 0;

protected:
  long long counted_ = 0;
  int channels_ = 0;
};

// The stream of the file open as fd, of size bytes, read by position (the
// descriptor's own offset is left alone); null when it does not open as one.
std::unique_ptr<Stream> openFlac(int fd, long long size);
std::unique_ptr<Stream> openVorbis(int fd, long long size);

} // namespace kelo_decode
