// Audio files with cue markers through JUCE's audio formats (WAV, AIFF, FLAC,
// Ogg Vorbis): sampled tracks of channels x 1, cue points as marker tracks,
// other metadata as "meta_" track info.
// WAV and AIFF files are read by the checked reader (keloAudioPcm.h), their
// metadata by JUCE's reader from the checked metadata chunks alone; FLAC and
// Ogg Vorbis samples come from their decoders directly (keloAudioDecode.h).
#include <cerrno>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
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
#include "kelodata/keloSize.h"
#include "keloAudioDecode.h"
#include "keloAudioPcm.h"
#include "keloCoreInternal.h"
#include "safefile/safefile.h"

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

// Texts alike but for the case of their ASCII letters.
inline unsigned char asciiLower(char c)
{
  return c >= 'A' && c <= 'Z' ? (unsigned char)(c - 'A' + 'a') : (unsigned char)c;
}

// The rest of a text after a prefix (case aside), or null.
const char *after(const char *text, const char *prefix)
{
  for (; *prefix; ++prefix, ++text)
    if (asciiLower(*text) != (unsigned char)*prefix)
      return nullptr;
  return text;
}

bool caselessEqual(const char *a, const char *b)
{
  const char *rest = after(a, b);
  return rest && !*rest;
}

// The number n of a key "<prefix><n><suffix>" (n in decimal as the metadata
// writes it, without leading zeros), or -1.
long long numberIn(const char *text, const char **rest)
{
  const char *p = text;
  long long n = 0;
  while (*p >= '0' && *p <= '9' && p - text < 10)
    n = 10 * n + (*p++ - '0');
  if (p == text || (*text == '0' && p - text > 1) || (*p >= '0' && *p <= '9'))
    return -1;
  *rest = p;
  return n;
}

// The texts of the cue points and their labels, by number, found in one pass
// over the metadata as its own lookup finds them (case aside, the first of
// each name); null where the metadata has none.
struct CueTexts {
  std::vector<const juce::String *> ids, offsets, labelIds, labelTexts;
  CueTexts(int points, int labels)
      : ids((size_t)points),
        offsets((size_t)points),
        labelIds((size_t)labels),
        labelTexts((size_t)labels)
  {}
  void take(const char *key, const juce::String *value)
  {
    const char *rest = nullptr;
    std::vector<const juce::String *> *slots = nullptr;
    long long n = -1;
    if (const char *l = after(key, "cuelabel")) {
      n = numberIn(l, &rest);
      if (n >= 0)
        slots = caselessEqual(rest, "identifier") ? &labelIds
                : caselessEqual(rest, "text")     ? &labelTexts
                                                  : nullptr;
    } else if (const char *c = after(key, "cue")) {
      n = numberIn(c, &rest);
      if (n >= 0)
        slots = caselessEqual(rest, "identifier") ? &ids
                : caselessEqual(rest, "offset")   ? &offsets
                                                  : nullptr;
    }
    if (slots && n < (long long)slots->size() && !(*slots)[(size_t)n])
      (*slots)[(size_t)n] = value;
  }
  static juce::String text(const std::vector<const juce::String *> &slots, int n)
  {
    return slots[(size_t)n] ? *slots[(size_t)n] : juce::String();
  }
};

t_symbol *sym(const juce::String &s)
{
  return gensym(s.toRawUTF8());
}

void setSymInfo(KeLoTrackSt *t, const char *key, t_symbol *value)
{
  t_atom a;
  atom_setsym(&a, value);
  keloTrack_setInfo(t, gensym(key), &a);
}

void fileInfos(KeLoTrackSt *t, const char *path)
{
  const char *slash = std::strrchr(path, '/');
  setSymInfo(t, "FileName", gensym(slash ? slash + 1 : path));
  setSymInfo(t, "FilePath", slash ? gensym(std::string(path, slash + 1).c_str()) : gensym(""));
  t_atom one;
  atom_setlong(&one, 1);
  keloTrack_setInfo(t, gensym("AudioFile"), &one);
}

void dropUnowned(KeLoTrackSt *t)
{
  keloTrack_retain(t);
  keloTrack_release(t);
}

// The last audio read of this thread, when its file held fewer frames than
// its header counts: both counts.
thread_local long long tlsCounted = -1, tlsHeld = -1;
// The damage of its file that the last audio read of this thread mended.
thread_local std::string tlsDamage;
// The bytes after the data chunk of no frames of its file, -1 when none.
thread_local long long tlsUncounted = -1;
thread_local const char *tlsUncountedChunk = "";
// Whether the last audio read of this thread selected no frame of its file.
thread_local bool tlsNothingRead = false;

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
  return tlsDamage.empty() ? nullptr : tlsDamage.c_str();
}

int keloAudioFile_lastUncounted(const char **chunk, long long *bytes)
{
  if (tlsUncounted < 0)
    return 0;
  *chunk = tlsUncountedChunk;
  *bytes = tlsUncounted;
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
  tlsDamage.clear();
  tlsNothingRead = false;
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
  tlsDamage = pcm.damage;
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
  double rate = r ? r->sampleRate : pcm.sampleRate, markerOffset = 0;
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
      markerOffset = keloTrack_getEndTime(t);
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
  double offset = a && a->sampleoffset > KELO_UNSET_DOUBLE ? a->sampleoffset : t->sampleOffset;
  if (a && a->info) {
    KeLoRwLockGuard info(&t->infoLock, true);
    keloHash_merge(&t->info, a->info);
  }
  keloTrack_setSampleRate(t, rate);
  keloTrack_setSampleOffset(t, offset);
  int s0 = t->pendingSize;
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
  // The counts by the metadata's own lookup, the texts they count in one pass.
  const juce::String numPoints = meta.getValue("NumCuePoints", juce::String());
  if (numPoints.isNotEmpty()) {
    // Held to the metadata's size, as the labels' count is below: each cue
    // point has names in it.
    int w = std::min(numPoints.getIntValue(), meta.size());
    if (w >= 1) {
      // The count is the file's: room for a fifth more only while it fits.
      const double room = std::ceil(1.2 * w);
      KeLoTrackSt *m =
          keloTrack_createEmpty(room <= INT_MAX ? (int)room : w, 1, 1, KELO_NONNUM_LABEL, 1, 0);
      if (!m)
        return -8;
      char markerName[256];
      snprintf(markerName, sizeof(markerName), "%s-markers", name ? name->s_name : "");
      int mi = keloContainer_addTrack(c, buffer, m, name ? gensym(markerName) : nullptr);
      if (mi < 0) {
        dropUnowned(m);
        return -8;
      }
      if (keloTrack_append(m, w) == w) {
        t_symbol *cue = gensym("cue");
        keloContainer_setTrackMxColNames(c, mi, &cue, 1);
        setSymInfo(m, "gui", gensym("markers"));
        // Labels belong to the cue of their identifier: a cue without a
        // label does not shift the labels of the later cues. Their count is
        // held to the metadata's size (each label has names in it).
        const int numLabels = std::max(
            0, std::min(meta.getValue("NumCueLabels", juce::String()).getIntValue(), meta.size()));
        CueTexts cues(w, numLabels);
        for (int i = 0; i < meta.size(); ++i)
          cues.take(meta.getAllKeys()[i].toRawUTF8(), &meta.getAllValues()[i]);
        std::unordered_map<juce::String, juce::String> labels;
        labels.reserve((size_t)numLabels);
        for (int k = 0; k < numLabels; ++k)
          labels[CueTexts::text(cues.labelIds, k)] = CueTexts::text(cues.labelTexts, k);
        for (int i = 0; i < w; ++i) {
          juce::String id = CueTexts::text(cues.ids, i);
          double off = CueTexts::text(cues.offsets, i).getDoubleValue();
          m->timeTags[i] = off / (rate * 0.001) + markerOffset;
          m->mxData[i] = (float)id.getDoubleValue();
          auto label = labels.find(id);
          keloTrack_setLabel(m, i, label != labels.end() ? sym(label->second) : gensym(""));
        }
      }
      keloTrack_changedSilently(m);
    }
  }
  return 0;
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

// Metadata gathered as a StringPairArray's own set gathers it (keys alike but
// for case are one, spelt as first set, holding the last value), found by
// lookup rather than by a scan of every key for each.
class MetaValues {
public:
  void set(const juce::String &key, const juce::String &value)
  {
    auto at = index_.emplace(key.toLowerCase().toStdString(), pairs_.size());
    if (at.second)
      pairs_.emplace_back(key, value);
    else
      pairs_[at.first->second].second = value;
  }
  // The value of a key (given in lower case), or null.
  const juce::String *find(const std::string &lowerKey) const
  {
    auto at = index_.find(lowerKey);
    return at == index_.end() ? nullptr : &pairs_[at->second].second;
  }
  const std::vector<std::pair<juce::String, juce::String>> &all() const { return pairs_; }
  // For an AIFF writer, without the cue points' keys (their notes kept) and
  // the format the metadata came from (which it writes nothing of and wants
  // to be none other).
  juce::StringPairArray pairs(bool aiff) const
  {
    std::unordered_map<juce::String, juce::String> kept;
    for (const auto &p : pairs_) {
      const char *key = p.first.toRawUTF8();
      if (!aiff ||
          !((after(key, "cue") && !after(key, "cuenote")) || caselessEqual(key, "numcuepoints") ||
            caselessEqual(key, "numcuelabels") || caselessEqual(key, "metadatasource")))
        kept.insert(p);
    }
    juce::StringPairArray a;
    a.addUnorderedMap(kept);
    return a;
  }

private:
  std::unordered_map<std::string, size_t> index_;
  std::vector<std::pair<juce::String, juce::String>> pairs_;
};

// Why this thread's last audio export wrote no cue points it was asked for.
thread_local int tlsCuesSkipped = KELO_CUES_WRITTEN;
// The cue points that this thread's last audio export could not hold.
thread_local long long tlsCuesDropped = 0;

// An AIFF file holds at most this many markers (its count has 16 bits).
constexpr int kAiffMaxMarkers = 65535;

// The MARK chunk that JUCE's AIFF writer makes of the metadata (its count,
// each cue's identifier, position and name, a cue without a label named
// "CueLabel" and its number, names cut to 254 bytes), each cue found by
// lookup: empty when the metadata holds no cue point. At most 65535 markers;
// dropped counts the cue points beyond them.
std::string aiffMarkChunk(const MetaValues &meta, long long *dropped)
{
  *dropped = 0;
  auto value = [&](const std::string &lowerKey, const char *otherwise) {
    const juce::String *v = meta.find(lowerKey);
    return v ? *v : juce::String(otherwise);
  };
  int numCues = value("numcuepoints", "0").getIntValue();
  if (numCues <= 0)
    return std::string();
  if (numCues > kAiffMaxMarkers) {
    *dropped = (long long)numCues - kAiffMaxMarkers;
    numCues = kAiffMaxMarkers;
  }
  const int numLabels = value("numcuelabels", "0").getIntValue();
  // Zero identifiers are shifted by one, as AIFF has none.
  int idOffset = 0;
  for (const auto &p : meta.all())
    if (p.first.startsWith("Cue") && !p.first.startsWith("CueNote") &&
        p.first.contains("Identifier") && p.second.getIntValue() == 0)
      idOffset = 1;
  // The first label (by number, below the label count) of each identifier;
  // a label without an identifier has identifier 1.
  std::unordered_map<int, long long> firstLabel;
  std::vector<long long> numbered;
  for (const auto &p : meta.all()) {
    const char *rest = nullptr;
    const char *l = after(p.first.toRawUTF8(), "cuelabel");
    const long long k = l ? numberIn(l, &rest) : -1;
    if (k < 0 || k >= numLabels || !caselessEqual(rest, "identifier"))
      continue;
    numbered.push_back(k);
    auto at = firstLabel.emplace(idOffset + p.second.getIntValue(), k);
    if (!at.second && k < at.first->second)
      at.first->second = k;
  }
  std::sort(numbered.begin(), numbered.end());
  long long unnumbered = 0;
  for (long long k : numbered)
    if (k == unnumbered)
      ++unnumbered;
  if (unnumbered < numLabels) {
    auto at = firstLabel.emplace(idOffset + 1, unnumbered);
    if (!at.second && unnumbered < at.first->second)
      at.first->second = unnumbered;
  }
  std::string out;
  kelo_pcm::putBe16(out, (uint32_t)numCues);
  for (int i = 0; i < numCues; ++i) {
    const std::string cue = "cue" + std::to_string(i);
    const int id = idOffset + value(cue + "identifier", "1").getIntValue();
    const int offset = value(cue + "offset", "0").getIntValue();
    juce::String label = "CueLabel" + juce::String(i);
    auto at = firstLabel.find(id);
    if (at != firstLabel.end())
      label = value("cuelabel" + std::to_string(at->second) + "text", label.toRawUTF8());
    kelo_pcm::putBe16(out, (uint32_t)id);
    kelo_pcm::putBe32(out, (uint32_t)offset);
    // Cut to 254 bytes, not inside a UTF-8 character (other bytes as they are).
    const char *bytes = label.toRawUTF8();
    size_t length = label.getNumBytesAsUTF8();
    if (length > 254) {
      length = 254;
      for (int k = 0; k < 3 && ((unsigned char)bytes[length] & 0xC0) == 0x80; ++k)
        --length;
      if (((unsigned char)bytes[length] & 0xC0) != 0xC0)
        length = 254;
    }
    out += (char)(length + 1);
    out.append(bytes, length);
    out += '\0';
    if (out.size() % 2)
      out += '\0';
  }
  return out;
}

} // namespace

int keloAudioFile_lastCuesSkipped(void)
{
  return tlsCuesSkipped;
}

long long keloAudioFile_lastCuesDropped(void)
{
  return tlsCuesDropped;
}

namespace {

// The export, written into the caller's part file (opened here).
int exportAudio(KeLoContainerSt *c, int buffer, int track, const char *path,
                const KeLoAudioOptions *o, safefile::File &part)
{
  tlsCuesSkipped = KELO_CUES_WRITTEN;
  tlsCuesDropped = 0;
  if (c->numTracks <= 0)
    return -7;
  if (buffer < 0 && c->numBuffers == 1)
    buffer = 0;
  if (buffer >= c->numBuffers)
    buffer = c->numBuffers - 1;
  if (track < 0 && c->numTracks == 1)
    track = 0;
  if (track >= c->numTracks)
    track = c->numTracks - 1;
  if (buffer < 0 || track < 0)
    return -5;
  KeLoTrackSt *t = keloContainer_getTrackByIndex(c, buffer, track);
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
  MetaValues meta;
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
    if (m && m->timeTags && m->size > 0) {
      keloTrack_resetRingOnly(m);
      cues = true;
      meta.set("NumCuePoints", juce::String(m->size));
      int labels = 0;
      for (int i = 0; i < m->size; ++i) {
        juce::String n(i);
        meta.set("Cue" + n + "Identifier", juce::String(i + 1));
        // A marker before the first frame is at the first, as one past the
        // last is at the last.
        meta.set("Cue" + n + "Offset",
                 juce::String(std::max(0, keloTrack_getCurrentIndex(t, -1, m->timeTags[i]))));
        if (m->nonNumType == KELO_NONNUM_LABEL) {
          t_symbol *label = keloTrack_getNonNumericSymbol(m, i);
          if (label && label->s_name[0]) {
            juce::String k(labels++);
            meta.set("CueLabel" + k + "Text", juce::String::fromUTF8(label->s_name));
            meta.set("CueLabel" + k + "Identifier", juce::String(i + 1));
          }
        }
      }
      meta.set("NumCueLabels", juce::String(labels));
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
      if (cues && (plain == "NumCuePoints" || plain == "NumCueLabels" || plain.startsWith("Cue")))
        continue;
      juce::String value = v.a_type == A_FLOAT  ? juce::String(v.a_w.w_float)
                           : v.a_type == A_LONG ? juce::String((juce::int64)v.a_w.w_long)
                           : v.a_type == A_SYM  ? juce::String::fromUTF8(v.a_w.w_sym->s_name)
                                                : juce::String();
      meta.set(plain, value);
    }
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
  const bool aiff = dynamic_cast<juce::AiffAudioFormat *>(format) != nullptr;
  std::string mark;
  if (aiff) {
    mark = aiffMarkChunk(meta, &tlsCuesDropped);
    if (!mark.empty()) {
      std::string head = "MARK";
      kelo_pcm::putBe32(head, (uint32_t)mark.size());
      mark.insert(0, head);
    }
  }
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
