// Audio files with cue markers through JUCE's audio formats (WAV, AIFF, FLAC,
// Ogg Vorbis): sampled tracks of channels x 1, cue points as marker tracks,
// other metadata as "meta_" track info.
// WAV and AIFF files are read by the checked reader (keloAudioPcm.h), their
// metadata by JUCE's reader from the checked metadata chunks alone; FLAC and
// Ogg Vorbis samples come from their decoders directly (keloAudioDecode.h);
// cue points and markers are keloAudioMarkers.h's.
#include <cerrno>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "kelocore/keloContainerCore.h"
#include "kelocore/keloContainerTracks.h"
#include "kelocore/keloFormats.h"
#include "kelocore/keloHashExt.h"
#include "kelocore/keloTrackOps.h"
#include "kelodata/keloFrameTime.h"
#include "kelodata/keloSize.h"
#include "keloAudioDecode.h"
#include "keloAudioMarkers.h"
#include "keloAudioPcm.h"
#include "keloAudioTrack.h"
#include "keloCoreInternal.h"
#include "safefile/safefile.h"

using kelo_audio::dropUnowned;
using kelo_audio::setSymInfo;
using kelo_audio::sym;

namespace {

juce::AudioFormatManager &formats()
{
  static juce::AudioFormatManager *m = [] {
    auto f = std::make_unique<juce::AudioFormatManager>();
    f->registerBasicFormats();
    return f.release();
  }();
  return *m;
}

std::mutex &formatsMutex()
{
  static std::mutex m;
  return m;
}

void fileInfos(KeLoTrackSt *t, const char *path)
{
  const char *slash = std::strrchr(path, '/');
  setSymInfo(t, "FileName", gensym(slash ? slash + 1 : path));
  setSymInfo(t, "FilePath", slash ? gensym(std::string(path, slash + 1).c_str()) : gensym(""));
  t_atom one;
  atom_setlong(&one, 1);
  kelo_audio::setInfo(t, gensym("AudioFile"), one);
}

// The last audio read of this thread, when its file held fewer frames than
// its header counts: both counts.
thread_local long long tlsCounted = -1, tlsHeld = -1;
// The damage of its file that the last audio read of this thread mended
// ("" for none), cut to fit: plain storage, since a thread_local with a
// destructor registers it at the thread's first read, allocating (and
// glibc stops the process when that fails).
thread_local char tlsDamage[256] = "";
// The bytes after the data chunk of no frames of its file, -1 when none.
thread_local long long tlsUncounted = -1;
thread_local const char *tlsUncountedChunk = "";
// Whether the last audio read of this thread selected no frame of its file.
thread_local bool tlsNothingRead = false;
// The "@sampleoffset" that the last audio read of this thread did not take,
// and the rate it was refused at; NaN when none.
thread_local double tlsRefusedOffset = NAN, tlsRefusedRate = NAN;
// The track's offset at which the last audio read of this thread did not
// read the markers asked for, and the track's rate; NaN when none.
thread_local double tlsMarkersOffset = NAN, tlsMarkersRate = NAN;

// A JUCE stream that clears the pointer holding it when it is deleted.
template <class Stream> class Tracked final : public Stream {
public:
  template <class... Args> explicit Tracked(Args &&...args) : Stream(std::forward<Args>(args)...) {}
  ~Tracked() override
  {
    if (holder)
      *holder = nullptr;
  }
  Tracked **holder = nullptr;
};

// A new stream, held until a JUCE reader or writer takes it. Their
// construction, failing once their base holds the stream, deletes it, and
// failing before does not: the stream clears the holder as it goes.
template <class Stream> class HeldStream {
public:
  template <class... Args>
  explicit HeldStream(Args &&...args) : stream(new Tracked<Stream>(std::forward<Args>(args)...))
  {
    stream->holder = &stream;
  }
  ~HeldStream() { delete stream; }
  HeldStream(const HeldStream &) = delete;
  HeldStream &operator=(const HeldStream &) = delete;
  // Once a reader or writer owns it.
  void release()
  {
    stream->holder = nullptr;
    stream = nullptr;
  }
  Tracked<Stream> *stream;
};

// JUCE's reader of a WAV or AIFF file's format over the file's checked
// metadata chunks (which it reads while h lives), for the metadata it takes
// from them: kept, not copied, as a copy costs as much again.
std::unique_ptr<juce::AudioFormatReader> headerReader(const kelo_pcm::Header &h)
{
  std::unique_ptr<juce::AudioFormat> format;
  if (h.aiff)
    format = std::make_unique<juce::AiffAudioFormat>();
  else
    format = std::make_unique<juce::WavAudioFormat>();
  HeldStream<juce::MemoryInputStream> held(h.metadata.data(), h.metadata.size(), false);
  std::unique_ptr<juce::AudioFormatReader> r(format->createReaderFor(held.stream, true));
  if (r)
    held.release();
  return r;
}

// The file at path, open while it is read: a read of a file that shrank
// meanwhile (cut under it) would read silence in place of what it lost.
struct Held {
  int fd;
  struct stat opened {};
  explicit Held(const char *p) : fd(open(p, O_RDONLY | O_CLOEXEC | O_NONBLOCK))
  {
    if (fd >= 0 && (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))) {
      close(fd);
      fd = -1;
    }
  }
  Held(const Held &) = delete;
  Held &operator=(const Held &) = delete;
  ~Held()
  {
    if (fd >= 0)
      close(fd);
  }
  long long size() const { return (long long)opened.st_size; }
  bool shrank() const
  {
    struct stat now;
    return fd >= 0 && (fstat(fd, &now) != 0 || now.st_size < opened.st_size);
  }
};

} // namespace

const char *keloAudioFile_lastDamage(void)
{
  return tlsDamage[0] ? tlsDamage : nullptr;
}

int keloAudioFile_lastUncounted(const char **chunk, long long *bytes)
{
  if (tlsUncounted < 0)
    return 0;
  *chunk = tlsUncountedChunk;
  *bytes = tlsUncounted;
  return 1;
}

int keloAudioFile_lastOffsetRefused(double *offset, double *rate)
{
  if (std::isnan(tlsRefusedOffset))
    return 0;
  *offset = tlsRefusedOffset;
  *rate = tlsRefusedRate;
  return 1;
}

int keloAudioFile_lastMarkersRefused(double *offset, double *rate)
{
  if (std::isnan(tlsMarkersRate))
    return 0;
  *offset = tlsMarkersOffset;
  *rate = tlsMarkersRate;
  return 1;
}

int keloAudioFile_lastReadNothing(void)
{
  return tlsNothingRead ? 1 : 0;
}

int keloAudioFile_lastShortRead(long long *counted, long long *held)
{
  if (tlsCounted < 0)
    return 0;
  *counted = tlsCounted;
  *held = tlsHeld;
  tlsCounted = tlsHeld = -1; // told once
  return 1;
}

void keloAudioFile_getInfo(const char *path, int *channels, long long *frames)
{
  *channels = 0;
  *frames = 0;
  Held held(path);
  if (held.fd < 0)
    return;
  kelo_pcm::Header pcm;
  const int kind = kelo_pcm::probe(held.fd, held.size(), pcm);
  if (kind == kelo_pcm::READABLE) {
    *channels = pcm.channels;
    *frames = pcm.frames;
  } else if (kind == kelo_pcm::NOT_PCM) {
    std::lock_guard<std::mutex> lock(formatsMutex());
    std::unique_ptr<juce::AudioFormatReader> r(
        formats().createReaderFor(juce::File(juce::String::fromUTF8(path))));
    *channels = r ? (int)r->numChannels : 0;
    *frames = r ? (long long)r->lengthInSamples : 0;
  }
}

namespace {

int importAudio(KeLoContainerSt *c, int buffer, int track, const char *path,
                const KeLoReadAttributes *a, int append, const KeLoAudioOptions *o, int *trackOut,
                int *replaced)
{
  if (replaced)
    *replaced = 0;
  tlsCounted = tlsHeld = tlsUncounted = -1;
  tlsDamage[0] = 0;
  tlsNothingRead = false;
  tlsRefusedOffset = tlsRefusedRate = NAN;
  tlsMarkersOffset = tlsMarkersRate = NAN;
  if (buffer >= c->numBuffers)
    buffer = c->numBuffers - 1;
  if (track >= c->numTracks)
    track = c->numTracks - 1;
  Held held(path);
  if (held.fd < 0)
    return -3;
  // WAV and AIFF files through the checked reader; FLAC and Ogg Vorbis
  // through JUCE's reader of their format for their header.
  kelo_pcm::Header pcm;
  const int kind = kelo_pcm::probe(held.fd, held.size(), pcm);
  std::snprintf(tlsDamage, sizeof tlsDamage, "%s", pcm.damage.c_str());
  tlsUncounted = pcm.uncounted;
  tlsUncountedChunk = pcm.aiff ? "SSND" : "data";
  if (kind == kelo_pcm::NO_READER)
    return -3;
  if (kind == kelo_pcm::UNSUPPORTED)
    return -4;
  std::unique_ptr<juce::AudioFormatReader> r;
  if (kind == kelo_pcm::NOT_PCM) {
    std::lock_guard<std::mutex> lock(formatsMutex());
    r.reset(formats().createReaderFor(juce::File(juce::String::fromUTF8(path))));
    if (!r)
      return -3;
  }
  // FLAC and Ogg Vorbis: the frames their decoder delivers, read before the
  // track is made, so that its room is that of what the file holds.
  std::unique_ptr<kelo_decode::Stream> stream;
  if (r) {
    const bool flac = r->getFormatName() == "FLAC file";
    if (!flac && r->getFormatName() != "Ogg-Vorbis file")
      return -4;
    stream = flac ? kelo_decode::openFlac(held.fd, held.size())
                  : kelo_decode::openVorbis(held.fd, held.size());
    if (!stream || stream->channels() != (int)r->numChannels)
      return -4;
  }
  // The frames the header counts when the file holds fewer.
  long long counted = r ? -1 : pcm.counted;
  keloFile_opened(path);
  int fileChannels = r ? (int)r->numChannels : pcm.channels;
  long long length = stream && stream->counted() > 0 ? stream->counted()
                     : r                             ? (long long)r->lengthInSamples
                                                     : pcm.frames;
  long long heldFrames = length;
  int ch0 = std::max(0, std::min(o ? o->startChannel : 0, fileChannels));
  int nch = (o && o->numChannels >= 1) ? o->numChannels : fileChannels;
  nch = std::min(nch, fileChannels - ch0);
  long long f0 = std::max(0LL, std::min((long long)(o ? o->startFrame : 0), length));
  long long nf = (o && o->numFrames >= 1) ? o->numFrames : length;
  nf = std::min(nf, length - f0);
  std::vector<float> decoded; // channels ch0 to ch0 + nch - 1, interleaved
  if (stream && nf > 0 && nch > 0) {
    // One frame past the most a track takes tells a longer stream.
    if (stream->read(f0, std::min(nf, 0x7fffffffLL / 2 + 1), ch0, nch, decoded) != 0)
      return -8;
    if (held.shrank())
      return -9;
    const long long delivered = (long long)(decoded.size() / (size_t)nch);
    if (delivered < nf) {
      counted = length;
      heldFrames = f0 + delivered;
      nf = delivered;
    }
  }
  // Told once the read has succeeded.
  auto tellShort = [&] {
    if (counted >= 0) {
      tlsCounted = counted;
      tlsHeld = heldFrames;
    }
  };
  // Nothing to read: the container stays as it was, and the read succeeds.
  if (nf <= 0 || nch <= 0) {
    tellShort();
    tlsNothingRead = true;
    return 0;
  }
  if (nf > 0x7fffffff / 2)
    return -8;
  int capacity = (int)std::ceil(1.2 * (double)nf);
  double rate = r ? r->sampleRate : pcm.sampleRate;
  int appendedBuffer = -1;
  t_symbol *name = a ? a->name : nullptr;
  if (buffer < 0) {
    if (!append) {
      keloContainer_clear(c);
      buffer = 0;
    } else {
      int before = c->numBuffers;
      buffer = keloContainer_appendBufferForTrack(c, name);
      if (buffer < 0)
        return -8;
      if (c->numBuffers > before)
        appendedBuffer = buffer;
    }
  }
  KeLoTrackSt *t = track >= 0 ? keloContainer_getTrackByIndex(c, buffer, track) : nullptr;
  int rows = nch, cols = 1, type = 0;
  if (t) {
    if (append && t->size > 0) {
      if (keloTrack_getValuesPerFrame(t) != nch || t->timeTags || t->mxVarRows)
        return -6;
      rows = t->mxRows;
      cols = t->mxCols;
      type = t->nonNumType;
      rate = t->sampleRate;
      capacity = std::max(capacity + t->size, t->maxSize);
    } else {
      keloTrack_clear(t);
      keloTrack_clearInfo(t);
    }
  }
  if (a && a->maxsize >= 0)
    capacity = a->maxsize;
  if (!t) {
    t = keloTrack_createEmpty(capacity, nch, 1, 0, 0, 0);
    if (!t)
      return -8;
    try {
      fileInfos(t, path);
    } catch (...) {
      dropUnowned(t); // not yet the container's
      throw;
    }
    int existing = name ? keloContainer_getTrackIndexByName(c, name) : -1;
    int tracksBefore = c->numTracks;
    track = keloContainer_addTrack(c, buffer, t, name);
    if (track < 0) {
      if (appendedBuffer > 0)
        keloContainer_removeBuffer(c, appendedBuffer);
      if (c->numTracks > tracksBefore)
        keloContainer_removeTrack(c, c->numTracks - 1);
      dropUnowned(t);
      return -8;
    }
    if (replaced)
      *replaced = existing >= 0;
  } else {
    KeLoTrackSt *rebuilt =
        keloContainer_setTrackKind(c, buffer, track, capacity, rows, cols, type, 0, 0, 0);
    if (!rebuilt)
      return -8;
    t = rebuilt;
    fileInfos(t, path);
  }
  if (trackOut)
    *trackOut = track;
  if (a && a->samplerate > KELO_UNSET_DOUBLE)
    rate = a->samplerate;
  double offset = t->sampleOffset;
  if (a && a->sampleoffset > KELO_UNSET_DOUBLE) {
    // Markers read at an offset past the time of 2^31 samples would no
    // longer hold their samples: such an offset is not taken.
    if (o && o->loadMarkers && !(std::fabs(a->sampleoffset) <= keloFrameTime_maxOffset(rate))) {
      tlsRefusedOffset = a->sampleoffset;
      tlsRefusedRate = rate;
    } else {
      offset = a->sampleoffset;
    }
  }
  if (a && a->info) {
    KeLoRwLockGuard info(&t->infoLock, true);
    if (!keloHash_merge(&t->info, a->info))
      throw std::bad_alloc();
  }
  keloTrack_setSampleRate(t, rate);
  keloTrack_setSampleOffset(t, offset);
  int s0 = t->pendingSize;
  // A cue's marker is at the time its sample has in the track: after the
  // track's offset and the frames it held before.
  const double markerOffset = offset + keloFrameTime_ms(s0, rate);
  int want = (int)std::min<long long>(nf, t->maxSize - s0);
  int got = keloTrack_append(t, want);
  if (got == nf && stream) {
    int vpf = keloTrack_getValuesPerFrame(t);
    for (int j = 0; j < got; ++j)
      for (int ch = 0; ch < nch; ++ch)
        t->mxData[(size_t)(s0 + j) * vpf + ch] = decoded[(size_t)j * (size_t)nch + (size_t)ch];
    keloTrack_changed(t);
    keloTrack_changedSilently(t);
    tellShort();
  } else if (got == nf) {
    const int vpf = keloTrack_getValuesPerFrame(t);
    if (!kelo_pcm::readFrames(held.fd, pcm, f0, nf, ch0, nch, t->mxData + (size_t)s0 * vpf, vpf) ||
        held.shrank()) {
      keloTrack_setSize(t, s0);
      keloTrack_changedSilently(t);
      return -9;
    }
    keloTrack_changed(t);
    keloTrack_changedSilently(t);
    tellShort();
  } else {
    // Fewer frames fit than the file holds: nothing is half read.
    keloTrack_setSize(t, s0);
    keloTrack_changedSilently(t);
    return -6;
  }
  const std::unique_ptr<juce::AudioFormatReader> header = r ? nullptr : headerReader(pcm);
  const juce::StringPairArray none;
  const juce::StringPairArray &meta = r        ? r->metadataValues
                                      : header ? header->metadataValues
                                               : none;
  std::string key = "meta_";
  for (int i = 0; i < meta.size(); ++i) {
    key.resize(5);
    key += meta.getAllKeys()[i].toRawUTF8();
    setSymInfo(t, key.c_str(), sym(meta.getAllValues()[i]));
  }
  if (!o || !o->loadMarkers || track < 0 || !trackOut)
    return 0;
  // The offset the track already had is past where its markers' times
  // would hold their samples: the sound is read, its markers are not.
  if (!(std::fabs(offset) <= keloFrameTime_maxOffset(rate))) {
    tlsMarkersOffset = offset;
    tlsMarkersRate = rate;
    return 0;
  }
  return kelo_markers::readMarkers(c, buffer, name, meta, rate, markerOffset);
}

} // namespace

int keloContainer_importAudioFile(KeLoContainerSt *c, int buffer, int track, const char *path,
                                  const KeLoReadAttributes *a, int append,
                                  const KeLoAudioOptions *o, int *trackOut, int *replaced)
{
  // Out of memory on the way is a failed read (the caller restores the target).
  try {
    return importAudio(c, buffer, track, path, a, append, o, trackOut, replaced);
  } catch (const std::bad_alloc &) {
    return -8;
  }
}

namespace {

// A JUCE output stream over a part file: buffered writes to its descriptor;
// a failed write marks the part failed with the system's reason. A chunk may
// be inserted at a position of what the writer writes: the file holds it
// there each time the writer passes that position, the writer's later bytes
// follow it, and the size of the container chunk (the 4 bytes from 4 on,
// big-endian) counts it.
class PartOutputStream : public juce::OutputStream {
public:
  explicit PartOutputStream(safefile::File *part) : part_(part) { buffer_.reserve(kSize); }
  ~PartOutputStream() override { flushBuffer(); }
  void insertChunk(juce::int64 at, std::string chunk)
  {
    insertAt_ = at;
    insert_ = std::move(chunk);
  }
  void flush() override { flushBuffer(); }
  bool setPosition(juce::int64 at) override
  {
    const juce::int64 shift = insertAt_ >= 0 && at > insertAt_ ? (juce::int64)insert_.size() : 0;
    if (!flushBuffer() || lseek(part_->fd(), (off_t)(at + shift), SEEK_SET) < 0)
      return false;
    position_ = at;
    return true;
  }
  juce::int64 getPosition() override { return position_; }
  bool write(const void *data, size_t size) override
  {
    const char *p = static_cast<const char *>(data);
    const juce::int64 end = position_ + (juce::int64)size;
    if (insertAt_ >= 0 && position_ <= 4 && end >= 8) {
      std::string patched(p, size);
      const size_t at = (size_t)(4 - position_);
      std::string n;
      kelo_pcm::putBe32(n, kelo_pcm::be32((const unsigned char *)patched.data() + at) +
                               (uint32_t)insert_.size());
      patched.replace(at, 4, n);
      return writeSplit(patched.data(), size);
    }
    return writeSplit(p, size);
  }

private:
  static constexpr size_t kSize = 32768;
  bool writeSplit(const char *p, size_t size)
  {
    const juce::int64 end = position_ + (juce::int64)size;
    if (insertAt_ < position_ || insertAt_ >= end)
      return put(p, size);
    const size_t before = (size_t)(insertAt_ - position_);
    if (!put(p, before) || !put(insert_.data(), insert_.size()))
      return false;
    position_ -= (juce::int64)insert_.size(); // the chunk is not the writer's
    return put(p + before, size - before);
  }
  bool put(const char *p, size_t size)
  {
    if (part_->failed())
      return false;
    if (buffer_.size() + size > kSize && !flushBuffer())
      return false;
    if (size >= kSize) {
      if (!part_->write(p, size))
        return false;
    } else {
      buffer_.insert(buffer_.end(), p, p + size);
    }
    position_ += (juce::int64)size;
    return true;
  }
  bool flushBuffer()
  {
    if (buffer_.empty())
      return !part_->failed();
    const bool ok = part_->write(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
  }
  safefile::File *part_;
  std::vector<char> buffer_;
  juce::int64 position_ = 0, insertAt_ = -1;
  std::string insert_;
};

// Why this thread's last audio export wrote no cue points it was asked for.
thread_local int tlsCuesSkipped = KELO_CUES_WRITTEN;
// Whether this thread's last audio export wrote the cue points of its
// track's own file (its "meta_" info), none of a marker track.
thread_local bool tlsCuesKept = false;
// The cue points that this thread's last audio export could not hold.
thread_local long long tlsCuesDropped = 0;
// The cue labels that this thread's last audio export cut.
thread_local long long tlsLabelsCut = 0;
// The sound's offset and rate when this thread's last audio export wrote no
// cue points for it (KELO_CUES_OFFSET_PAST).
thread_local double tlsCuesOffset = 0, tlsCuesRate = 0;

} // namespace

int keloAudioFile_lastCuesSkipped(void)
{
  return tlsCuesSkipped;
}

int keloAudioFile_lastCuesKept(void)
{
  return tlsCuesKept;
}

long long keloAudioFile_lastCuesDropped(void)
{
  return tlsCuesDropped;
}

long long keloAudioFile_lastLabelsCut(void)
{
  return tlsLabelsCut;
}

void keloAudioFile_lastCuesOffset(double *offset, double *rate)
{
  *offset = tlsCuesOffset;
  *rate = tlsCuesRate;
}

namespace {

// The export, written into the caller's part file (opened here).
int exportAudio(KeLoContainerSt *c, int buffer, int track, const char *path,
                const KeLoAudioOptions *o, safefile::File &part)
{
  tlsCuesSkipped = KELO_CUES_WRITTEN;
  tlsCuesKept = false;
  tlsCuesDropped = 0;
  tlsLabelsCut = 0;
  tlsCuesOffset = tlsCuesRate = 0;
  KeLoTrackSt *t = nullptr;
  if (int r = keloExport_track(c, buffer, track, &t))
    return r;
  if (!t || !t->mxData || t->size <= 0)
    return -7;
  const char *dot = std::strrchr(path, '.');
  const char *slash = std::strrchr(path, '/');
  juce::String ext = (dot && (!slash || dot > slash)) ? juce::String(dot).toLowerCase() : "";
  keloTrack_resetRingOnly(t);
  juce::AudioFormat *format = nullptr;
  {
    std::lock_guard<std::mutex> lock(formatsMutex());
    format = ext.isEmpty() ? nullptr : formats().findFormatForFileExtension(ext);
  }
  if (!format)
    return -4;
  kelo_markers::MetaValues meta;
  bool cues = false;
  if (o && o->writeMarkers > 0) {
    KeLoTrackSt *m = nullptr;
    if (o->markerTrackIndex >= 0)
      m = keloContainer_getTrackByIndex(c, buffer, o->markerTrackIndex);
    else if (o->markerTrackName && o->markerTrackName->s_name[0])
      m = keloContainer_getTrackByName(c, buffer, o->markerTrackName);
    const bool given =
        o->markerTrackIndex >= 0 || (o->markerTrackName && o->markerTrackName->s_name[0]);
    tlsCuesSkipped = !given         ? KELO_CUES_NO_TRACK_GIVEN
                     : !m           ? KELO_CUES_NO_SUCH_TRACK
                     : !m->timeTags ? KELO_CUES_NOT_TIME_TAGGED
                     : m->size <= 0 ? KELO_CUES_NO_FRAMES
                                    : KELO_CUES_WRITTEN;
    // Past the time of 2^31 samples from the sound's offset, a marker's
    // time no longer tells its sample: no cue point is written, nor the
    // file's old ones that the markers were to replace.
    const bool offsetPast =
        !t->timeTags && !(std::fabs(t->sampleOffset) <= keloFrameTime_maxOffset(t->sampleRate));
    if (tlsCuesSkipped == KELO_CUES_WRITTEN && offsetPast) {
      tlsCuesSkipped = KELO_CUES_OFFSET_PAST;
      tlsCuesOffset = t->sampleOffset;
      tlsCuesRate = t->sampleRate;
      cues = true;
    } else if (m && m->timeTags && m->size > 0) {
      kelo_markers::writeCues(t, m, meta);
      cues = true;
    }
  }
  {
    KeLoRwLockGuard info(&t->infoLock, false);
    const int entries = keloHash_getNumEntries(&t->info);
    for (int i = 0; i < entries; ++i) {
      t_atom k, v;
      if (!keloHash_getByIndex(&t->info, i, &k, &v) || k.a_type != A_SYM)
        continue;
      const char *key = k.a_w.w_sym->s_name;
      if (std::strncmp(key, "meta_", 5) != 0)
        continue;
      juce::String plain(key + 5);
      // The old cues' keys (their labels', notes' and regions' too, and their
      // counts) would mix with the new cues or count notes that are gone.
      if (cues && kelo_markers::isCueKey(key + 5))
        continue;
      juce::String value = v.a_type == A_FLOAT  ? juce::String(v.a_w.w_float)
                           : v.a_type == A_LONG ? juce::String((juce::int64)v.a_w.w_long)
                           : v.a_type == A_SYM  ? juce::String::fromUTF8(v.a_w.w_sym->s_name)
                                                : juce::String();
      meta.set(plain, value);
    }
  }
  const bool aiff = dynamic_cast<juce::AiffAudioFormat *>(format) != nullptr;
  // Of the formats, WAV and AIFF files hold cue points.
  const bool holdsCues = aiff || dynamic_cast<juce::WavAudioFormat *>(format) != nullptr;
  if (cues && !holdsCues && tlsCuesSkipped == KELO_CUES_WRITTEN)
    tlsCuesSkipped = KELO_CUES_NOT_HELD;
  if (!cues) {
    kelo_markers::completeCuePositions(meta);
    const juce::String *count = meta.find("numcuepoints");
    tlsCuesKept = count && count->getLargeIntValue() > 0 && holdsCues;
  }
  int channels = keloTrack_getValuesPerFrame(t);
  int ch0 = std::max(0, std::min(o ? o->startChannel : 0, channels));
  int nch = (o && o->numChannels >= 1) ? o->numChannels : channels;
  nch = std::min(nch, channels - ch0);
  int f0 = std::max(0, std::min(o ? o->startFrame : 0, t->size));
  int nf = (o && o->numFrames >= 1) ? o->numFrames : t->size;
  nf = std::min(nf, t->size - f0);
  if (nch <= 0 || nf <= 0)
    return -7;
  // AIFF markers are written here, not by JUCE's writer, whose lookups cost
  // the cube of their number: the chunk it writes, where it writes it (after
  // the 38 bytes of the FORM header and COMM chunk).
  std::string mark;
  if (aiff)
    mark = kelo_markers::aiffMarkChunk(meta, &tlsCuesDropped, &tlsLabelsCut);
  const juce::StringPairArray metadata = meta.pairs(aiff);
  if (!part.open(path))
    return -3;
  {
    HeldStream<PartOutputStream> held(&part);
    if (!mark.empty())
      held.stream->insertChunk(38, std::move(mark));
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format->createWriterFor(held.stream, t->sampleRate, (unsigned)nch, 16, metadata, 0));
    if (!writer)
      return -11;   // the format cannot hold this rate or channel count
    held.release(); // the writer owns it now
    juce::AudioBuffer<float> samples(nch, nf);
    int vpf = channels;
    for (int ch = 0; ch < nch; ++ch)
      for (int j = 0; j < nf; ++j)
        samples.setSample(ch, j, t->mxData[(size_t)(f0 + j) * vpf + ch0 + ch]);
    if (!writer->writeFromAudioSampleBuffer(samples, 0, nf))
      part.fail(std::string("the audio writer stopped"));
    writer->flush();
  } // the writer completes the header and flushes the stream as it goes
  return part.commit() ? 0 : -9;
}

} // namespace

int keloContainer_exportAudioFile(KeLoContainerSt *c, int buffer, int track, const char *path,
                                  const KeLoAudioOptions *o)
{
  // Written into a part file beside the path, moved over it when complete.
  safefile::File part;
  try {
    return exportAudio(c, buffer, track, path, o, part);
  } catch (const std::bad_alloc &) {
    // Out of memory on the way: no file, and the failed write says why.
    part.abandon();
    part.fail(ENOMEM);
    return -9;
  }
}
