// FLAC and Ogg Vorbis frames through libFLAC and libvorbisfile, read from a
// descriptor by position.
#include "keloAudioDecode.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include <unistd.h>

#include <FLAC/stream_decoder.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "kelodata/keloSize.h"

namespace kelo_decode {
namespace {

// The bytes of a file read by position.
struct Source {
  int fd;
  long long size, at = 0;

  // Up to n bytes at the position: the count, 0 at the end, -1 on an error.
  long long read(void *to, size_t n)
  {
    const size_t room = at >= size ? 0 : (size_t)std::min<long long>((long long)n, size - at);
    if (room == 0)
      return 0;
    const ssize_t got = pread(fd, to, room, (off_t)at);
    if (got > 0)
      at += got;
    return got;
  }
};

// more values appended to out, to be written through the pointer returned:
// null when the memory for them cannot be had. The room grows to at most
// limit values: first to 32 values a byte of the file (fileBytes), beyond
// what a truthful header of a lossless file or of Vorbis at 24 kbit/s for
// 44.1 kHz stereo needs, so that such a file takes its room at once; then by
// doubling; where that much is not to be had, by as much as can be had, down
// to what is needed. A header counting more than its file holds thus costs
// memory for what is decoded only, and the copies stay linear in it.
float *append(std::vector<float> &out, size_t more, size_t limit, long long fileBytes)
{
  const size_t need = out.size() + more;
  if (need > out.capacity()) {
    const size_t first = (size_t)std::min<long long>(32 * std::max(fileBytes, 1024LL), 1LL << 40);
    const size_t doubled = std::max(need, std::min(limit, 2 * out.capacity()));
    const size_t ample = std::max(doubled, std::min(limit, first));
    const size_t quarter = std::max(need, std::min(limit, out.capacity() + out.capacity() / 4));
    bool made = false;
    for (size_t room : {ample, doubled, quarter, need})
      if (!made && keloSize_fits(keloSize_product((long long)room, sizeof(float), 1))) {
        try {
          out.reserve(room);
          made = true;
        } catch (const std::bad_alloc &) {
        }
      }
    if (!made)
      return nullptr;
  }
  out.resize(need);
  return out.data() + (need - more);
}

class Flac : public Stream {
public:
  explicit Flac(int fd, long long size) : source_{fd, size} {}
  ~Flac() override
  {
    if (decoder_)
      FLAC__stream_decoder_delete(decoder_);
  }

  bool open()
  {
    decoder_ = FLAC__stream_decoder_new();
    if (!decoder_ ||
        FLAC__stream_decoder_init_stream(decoder_, &readBytes, &seekBytes, &tellBytes, &lengthBytes,
                                         &atEnd, &frameDecoded, &metadata, &error,
                                         this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
      return false;
    // A file cut within its metadata holds no frames, but counts them.
    FLAC__stream_decoder_process_until_end_of_metadata(decoder_);
    return channels_ > 0 && bits_ >= 4 && bits_ <= 32;
  }

  int read(long long first, long long frames, int ch0, int nch, std::vector<float> &out) override
  {
    out_ = &out;
    ch0_ = ch0;
    nch_ = nch;
    wanted_ = frames;
    limit_ = (size_t)frames * (size_t)nch;
    got_ = 0;
    damaged_ = noMemory_ = false;
    // A seek decodes frames of its own and may lose sync on the way: only the
    // frames from the target on count.
    seeking_ = true;
    const bool there =
        first <= 0 || FLAC__stream_decoder_seek_absolute(decoder_, (FLAC__uint64)first);
    seeking_ = false;
    if (!there)
      return 0; // past the frames it holds
    while (got_ < wanted_ && !damaged_ && !noMemory_) {
      const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder_);
      if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED ||
          !FLAC__stream_decoder_process_single(decoder_))
        break;
    }
    return noMemory_ ? -8 : 0;
  }

private:
  static FLAC__StreamDecoderReadStatus readBytes(const FLAC__StreamDecoder *, FLAC__byte buffer[],
                                                 size_t *bytes, void *self)
  {
    const long long got = static_cast<Flac *>(self)->source_.read(buffer, *bytes);
    *bytes = got > 0 ? (size_t)got : 0;
    return got < 0    ? FLAC__STREAM_DECODER_READ_STATUS_ABORT
           : got == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                      : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  }
  static FLAC__StreamDecoderSeekStatus seekBytes(const FLAC__StreamDecoder *, FLAC__uint64 to,
                                                 void *self)
  {
    Source &s = static_cast<Flac *>(self)->source_;
    if (to > (FLAC__uint64)s.size)
      return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    s.at = (long long)to;
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
  }
  static FLAC__StreamDecoderTellStatus tellBytes(const FLAC__StreamDecoder *, FLAC__uint64 *at,
                                                 void *self)
  {
    *at = (FLAC__uint64) static_cast<Flac *>(self)->source_.at;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
  }
  static FLAC__StreamDecoderLengthStatus lengthBytes(const FLAC__StreamDecoder *,
                                                     FLAC__uint64 *length, void *self)
  {
    *length = (FLAC__uint64) static_cast<Flac *>(self)->source_.size;
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
  }
  static FLAC__bool atEnd(const FLAC__StreamDecoder *, void *self)
  {
    const Source &s = static_cast<Flac *>(self)->source_;
    return s.at >= s.size;
  }
  static void metadata(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *m, void *self)
  {
    if (m->type != FLAC__METADATA_TYPE_STREAMINFO)
      return;
    Flac *f = static_cast<Flac *>(self);
    f->counted_ = (long long)m->data.stream_info.total_samples;
    f->channels_ = (int)m->data.stream_info.channels;
    f->bits_ = (int)m->data.stream_info.bits_per_sample;
  }
  static void error(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *self)
  {
    Flac *f = static_cast<Flac *>(self);
    f->damaged_ = f->damaged_ || !f->seeking_;
  }
  // A frame's samples, as JUCE scales them: shifted to 32 bits, times 1 / 0x7fffffff.
  static FLAC__StreamDecoderWriteStatus frameDecoded(const FLAC__StreamDecoder *,
                                                     const FLAC__Frame *frame,
                                                     const FLAC__int32 *const buffer[], void *self)
  {
    Flac *f = static_cast<Flac *>(self);
    if (!f->out_ || f->damaged_ || (int)frame->header.channels != f->channels_ ||
        (int)frame->header.bits_per_sample != f->bits_) {
      f->damaged_ = f->out_ != nullptr;
      return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    const long long n = std::min<long long>(frame->header.blocksize, f->wanted_ - f->got_);
    if (n <= 0)
      return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    const size_t nch = (size_t)f->nch_;
    float *to = append(*f->out_, (size_t)n * nch, f->limit_, f->source_.size);
    if (!to) {
      f->noMemory_ = true;
      return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const unsigned shift = 32u - (unsigned)f->bits_;
    constexpr float scale = 1.0f / (float)0x7fffffff;
    for (size_t c = 0; c < nch; ++c) {
      const FLAC__int32 *from = buffer[(size_t)f->ch0_ + c];
      for (long long j = 0; j < n; ++j)
        to[(size_t)j * nch + c] = (float)(int32_t)((uint32_t)from[j] << shift) * scale;
    }
    f->got_ += n;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }

  Source source_;
  FLAC__StreamDecoder *decoder_ = nullptr;
  int bits_ = 0;
  std::vector<float> *out_ = nullptr;
  int ch0_ = 0, nch_ = 0;
  long long wanted_ = 0, got_ = 0;
  size_t limit_ = 0;
  bool damaged_ = false, noMemory_ = false, seeking_ = false;
};

class Vorbis : public Stream {
public:
  explicit Vorbis(int fd, long long size) : source_{fd, size} {}
  ~Vorbis() override
  {
    if (opened_)
      ov_clear(&file_);
  }

  bool open()
  {
    const ov_callbacks callbacks = {&readBytes, &seekBytes, nullptr, &tellBytes};
    opened_ = ov_open_callbacks(&source_, &file_, nullptr, 0, callbacks) == 0;
    const vorbis_info *info = opened_ ? ov_info(&file_, -1) : nullptr;
    if (!info || info->channels <= 0)
      return false;
    channels_ = info->channels;
    counted_ = std::max<long long>(0, (long long)ov_pcm_total(&file_, -1));
    return true;
  }

  int read(long long first, long long frames, int ch0, int nch, std::vector<float> &out) override
  {
    const size_t limit = (size_t)frames * (size_t)nch;
    if (first > 0 && ov_pcm_seek(&file_, (ogg_int64_t)first) != 0)
      return 0; // past the frames it holds
    for (long long got = 0; got < frames;) {
      float **pcm = nullptr;
      int link = 0;
      const long n =
          ov_read_float(&file_, &pcm, (int)std::min<long long>(frames - got, 4096), &link);
      const vorbis_info *info = n > 0 ? ov_info(&file_, link) : nullptr;
      if (!info || info->channels != channels_)
        break; // the end, a hole or a link of other channels
      float *to = append(out, (size_t)n * (size_t)nch, limit, source_.size);
      if (!to)
        return -8;
      for (int c = 0; c < nch; ++c)
        for (long j = 0; j < n; ++j)
          to[(size_t)j * (size_t)nch + (size_t)c] = pcm[ch0 + c][j];
      got += n;
    }
    return 0;
  }

private:
  static size_t readBytes(void *to, size_t size, size_t count, void *self)
  {
    if (size == 0)
      return 0;
    const long long got = static_cast<Source *>(self)->read(to, size * count);
    if (got < 0)
      errno = EIO;
    return got > 0 ? (size_t)got / size : 0;
  }
  static int seekBytes(void *self, ogg_int64_t offset, int whence)
  {
    Source &s = *static_cast<Source *>(self);
    const long long to = whence == SEEK_SET   ? (long long)offset
                         : whence == SEEK_CUR ? s.at + (long long)offset
                         : whence == SEEK_END ? s.size + (long long)offset
                                              : -1;
    if (to < 0)
      return -1;
    s.at = to;
    return 0;
  }
  static long tellBytes(void *self) { return (long)static_cast<Source *>(self)->at; }

  Source source_;
  OggVorbis_File file_{};
  bool opened_ = false;
};

} // namespace

std::unique_ptr<Stream> openFlac(int fd, long long size)
{
  auto f = std::make_unique<Flac>(fd, size);
  if (!f->open())
    return nullptr;
  return f;
}

std::unique_ptr<Stream> openVorbis(int fd, long long size)
{
  auto v = std::make_unique<Vorbis>(fd, size);
  if (!v->open())
    return nullptr;
  return v;
}

} // namespace kelo_decode
