// The checked reader of WAV and AIFF files (keloAudioPcm.h).
#include "keloAudioPcm.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

#include "kelodata/keloSize.h"

namespace kelo_pcm {

uint32_t be32(const unsigned char *b)
{
  return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | (uint32_t)b[3];
}
void putBe32(std::string &s, uint32_t v)
{
  for (int i = 3; i >= 0; --i)
    s += (char)((v >> (8 * i)) & 0xFF);
}
void putBe16(std::string &s, uint32_t v)
{
  s += (char)((v >> 8) & 0xFF);
  s += (char)(v & 0xFF);
}

namespace {

uint32_t le16(const unsigned char *b)
{
  return (uint32_t)b[0] | (uint32_t)b[1] << 8;
}
uint32_t le32(const unsigned char *b)
{
  return le16(b) | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}
uint64_t le64(const unsigned char *b)
{
  return (uint64_t)le32(b) | (uint64_t)le32(b + 4) << 32;
}
uint32_t be16(const unsigned char *b)
{
  return (uint32_t)b[0] << 8 | (uint32_t)b[1];
}

void putLe32(std::string &s, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    s += (char)((v >> (8 * i)) & 0xFF);
}

// n bytes from offset at: false when the file ends before them.
bool readAt(int fd, long long at, size_t n, void *to)
{
  unsigned char *p = static_cast<unsigned char *>(to);
  while (n > 0) {
    const ssize_t got = pread(fd, p, n, (off_t)at);
    if (got <= 0)
      return false;
    p += got;
    n -= (size_t)got;
    at += got;
  }
  return true;
}

// The chunk headers of a file read 64 KiB at a time: a walk over many small
// chunks costs one read for each 64 KiB, not one for each chunk.
struct Headers {
  int fd;
  long long start = 0, held = 0;
  unsigned char bytes[65536];

  explicit Headers(int f) : fd(f) {}

  // The 8 bytes of the chunk header at offset at; false when the file ends
  // before them.
  bool read(long long at, unsigned char *to)
  {
    if (at < start || at + 8 > start + held) {
      const ssize_t got = pread(fd, bytes, sizeof bytes, (off_t)at);
      if (got < 8)
        return false;
      start = at;
      held = got;
    }
    std::memcpy(to, bytes + (at - start), 8);
    return true;
  }
};

// held bytes of a chunk's body into out; false when the memory or the bytes
// cannot be had.
bool bodyOf(int fd, long long at, long long held, std::string &out)
{
  if (!keloSize_fits(keloSize_product(held, 1, 1)))
    return false;
  out.assign((size_t)held, '\0');
  return held == 0 || readAt(fd, at, (size_t)held, &out[0]);
}

// Data sizes that writers to a pipe leave in the header for a length they
// cannot go back to write: the data runs to the end of the file.
bool placeholderSize(uint32_t size)
{
  return size == 0xFFFFFFFFu || size == 0x7FFFFFFFu || size == 0x7FFFF000u;
}

// Whether the bytes at offset at begin a chunk: a type of four printable
// characters and a length within the file. Samples seldom do.
bool chunkAt(Headers &headers, long long at, long long size, bool bigEndian)
{
  unsigned char b[8];
  if (at + 8 > size || !headers.read(at, b))
    return false;
  for (int i = 0; i < 4; ++i)
    if (b[i] < 32 || b[i] > 126)
      return false;
  return (long long)(bigEndian ? be32(b + 4) : le32(b + 4)) <= size - (at + 8);
}

std::string typeName(const unsigned char *b)
{
  std::string s(reinterpret_cast<const char *>(b), 4);
  for (char &c : s)
    if ((unsigned char)c < 32 || (unsigned char)c > 126)
      c = '?';
  return s;
}

void note(Header &h, const std::string &what)
{
  if (h.damage.empty())
    h.damage = what;
}

// A chunk of the metadata file: its type, length, body and pad byte.
void emit(std::string &file, const char *type, const std::string &body, bool bigEndian)
{
  file.append(type, 4);
  if (bigEndian)
    putBe32(file, (uint32_t)body.size());
  else
    putLe32(file, (uint32_t)body.size());
  file += body;
  if (body.size() & 1)
    file += '\0';
}

// Whether every byte of s belongs to a well-formed UTF-8 sequence (no
// overlong forms, surrogates or code points past U+10FFFF). JUCE's XML parser
// steps over as many bytes as a lead byte claims without looking at them, so
// a broken sequence at the end of a text takes it past the text's end.
bool validUtf8(const std::string &s)
{
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = (unsigned char)s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF; // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      lo = c == 0xE0 ? 0xA0 : 0x80;
      hi = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      lo = c == 0xF0 ? 0x90 : 0x80;
      hi = c == 0xF4 ? 0x8F : 0xBF;
    } else {
      return false;
    }
    if (n - i < len)
      return false;
    for (size_t k = 1; k < len; ++k) {
      const unsigned char b = (unsigned char)s[i + k];
      if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
        return false;
    }
    i += len;
  }
  return true;
}

// Whether an XML text nests no deeper than JUCE's recursive parser can take
// on any thread, and declares no entities (start tags counted past quoted
// values, comments and sections; a stray end tag never lowers the count
// below 0). A quote in a tag that does not open an attribute's value makes
// the text one the parser refuses; it would still parse what follows, so the
// text is refused here too, before anything it hides goes uncounted. A text
// that is not well-formed UTF-8 is refused as well (validUtf8).
bool shallowXml(const std::string &s)
{
  if (!validUtf8(s))
    return false;
  if (s.find("<!DOCTYPE") != std::string::npos || s.find("<!ENTITY") != std::string::npos)
    return false;
  const size_t n = s.size();
  int depth = 0;
  for (size_t i = 0; i < n; ++i) {
    if (s[i] != '<')
      continue;
    const char *skipTo = s.compare(i, 4, "<!--") == 0                        ? "-->"
                         : s.compare(i, 9, "<![CDATA[") == 0                 ? "]]>"
                         : i + 1 < n && (s[i + 1] == '?' || s[i + 1] == '!') ? ">"
                                                                             : nullptr;
    if (skipTo) {
      i = s.find(skipTo, i + 1);
      if (i == std::string::npos)
        return true;
      continue;
    }
    if (i + 1 < n && s[i + 1] == '/') {
      depth = std::max(0, depth - 1);
      continue;
    }
    size_t j = i + 1;
    for (char last = 0; j < n && s[j] != '>'; ++j) {
      const char c = s[j];
      if (c == '"' || c == '\'') {
        if (last != '=')
          return false;
        j = s.find(c, j + 1);
        if (j == std::string::npos)
          return true; // the value runs to the end of the text
      }
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
        last = c;
    }
    if (j >= n)
      return true;
    if (s[j - 1] != '/' && ++depth > 64)
      return false;
    i = j;
  }
  return true;
}

// A WAV cue chunk with its count cut to the cue points it holds.
void checkCues(Header &h, std::string &body)
{
  if (body.size() < 4)
    return;
  const uint32_t count = le32(reinterpret_cast<const unsigned char *>(body.data()));
  const uint32_t holds = (uint32_t)((body.size() - 4) / 24);
  if (count <= holds)
    return;
  note(h, "its 'cue ' chunk counts " + std::to_string(count) + " cue points, it holds " +
              std::to_string(holds));
  std::string fixed;
  putLe32(fixed, holds);
  body = fixed + body.substr(4, (size_t)holds * 24);
}

// A WAV LIST adtl chunk rebuilt of its label, note and text chunks that hold
// what their kind needs, each cut to what the list holds.
void checkAdtl(Header &h, std::string &body)
{
  const unsigned char *b = reinterpret_cast<const unsigned char *>(body.data());
  const long long size = (long long)body.size();
  std::string out = "adtl";
  for (long long p = 4; p + 8 <= size;) {
    const uint32_t length = le32(b + p + 4);
    const long long held = std::min((long long)length, size - (p + 8));
    const bool text = std::memcmp(b + p, "ltxt", 4) == 0;
    const bool label = std::memcmp(b + p, "labl", 4) == 0 || std::memcmp(b + p, "note", 4) == 0;
    if (held < length)
      note(h, "its 'LIST' chunk holds a '" + typeName(b + p) + "' chunk past its end");
    if ((label && held >= 4) || (text && held >= 20)) {
      out.append(reinterpret_cast<const char *>(b + p), 4);
      putLe32(out, (uint32_t)held);
      out.append(reinterpret_cast<const char *>(b + p + 8), (size_t)held);
      if (held & 1)
        out += '\0';
    } else if (label || text) {
      note(h, "its 'LIST' chunk holds a '" + typeName(b + p) + "' chunk too short to read");
    }
    p += 8 + (long long)length + (length & 1);
  }
  body = out;
}

bool isAny(const unsigned char *type, std::initializer_list<const char *> names)
{
  for (const char *n : names)
    if (std::memcmp(type, n, 4) == 0)
      return true;
  return false;
}

const unsigned char kPcmGuid[16] = {1,    0, 0, 0,    0, 0,    0x10, 0,
                                    0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
const unsigned char kFloatGuid[16] = {3,    0, 0, 0,    0, 0,    0x10, 0,
                                      0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
const unsigned char kAmbisonicGuid[16] = {1,    0,    0,    0,    0x21, 0x07, 0xd3, 0x11,
                                          0x86, 0x44, 0xC8, 0xC1, 0xCA, 0,    0,    0};

// Sample formats the frame reader decodes.
int checkSamples(Header &h)
{
  const bool whole = h.bits == 8 || h.bits == 16 || h.bits == 24 || h.bits == 32;
  if (!whole || h.frameBytes != (long long)h.channels * (h.bits / 8))
    return UNSUPPORTED;
  h.isFloat = h.isFloat && h.bits == 32;
  return READABLE;
}

int probeWav(int fd, long long size, Header &h)
{
  unsigned char b[40];
  if (!readAt(fd, 0, 12, b))
    return NOT_PCM;
  const bool rf64 = std::memcmp(b, "RF64", 4) == 0;
  uint64_t end = 0, ds64Data = 0;
  long long at = 12;
  if (rf64) {
    if (!readAt(fd, 12, 28, b) || std::memcmp(b, "ds64", 4) != 0 || le32(b + 4) < 28)
      return NO_READER;
    // As in a WAV, a size that cannot hold the form type was never written.
    const uint64_t riff = le64(b + 8);
    end = riff < 4 ? (uint64_t)size : std::min<uint64_t>(riff, (uint64_t)size) + 8;
    ds64Data = le64(b + 16);
    at = 20 + (long long)le32(b + 4) + (le32(b + 4) & 1);
  } else {
    // A size that cannot hold the form type was never written: no bound.
    const uint32_t riff = le32(b + 4);
    end = riff < 4 ? (uint64_t)size : (uint64_t)riff + 8;
  }
  const long long limit = (long long)std::min<uint64_t>(end, (uint64_t)size);
  long long channels = 0, rate = 0, frameBytes = 0, dataAt = -1, frameBytesAtData = 0;
  uint64_t bits = 0, declared = 0;
  bool isFloat = false, placeholder = false;
  std::string meta;
  std::unique_ptr<Headers> headers(new Headers(fd));
  // Every step passes at least one chunk header: the walk ends within the file.
  while (at < limit && at + 8 <= size) {
    if (!headers->read(at, b))
      break;
    const uint32_t length = le32(b + 4);
    const long long body = at + 8, held = std::min((long long)length, size - body);
    long long next = body + (long long)length + (length & 1);
    const bool cut = held < (long long)length;
    if (std::memcmp(b, "data", 4) == 0) {
      dataAt = body;
      frameBytesAtData = frameBytes;
      // An RF64 data chunk's size is in ds64 unless its own is a real one.
      const bool inDs64 = rf64 && (ds64Data > 0 || length == 0xFFFFFFFFu);
      declared = inDs64 ? ds64Data : length;
      placeholder = !inDs64 && placeholderSize(length);
      if (inDs64)
        next = declared >= (uint64_t)size ? size : body + (long long)declared + (declared & 1);
      // No frames counted, and what follows is no chunk: the samples of a
      // header never completed, not chunks to walk.
      if (declared == 0 && body < size && !chunkAt(*headers, body, size, false)) {
        h.uncounted = size - body;
        break;
      }
    } else if (std::memcmp(b, "fmt ", 4) == 0) {
      if (held < 16) {
        note(h, "its 'fmt ' chunk is too short");
        return UNSUPPORTED;
      }
      if (!readAt(fd, body, (size_t)std::min(held, 40LL), b))
        return UNSUPPORTED;
      const uint32_t format = le16(b);
      channels = le16(b + 2);
      rate = (int32_t)le32(b + 4);
      const long long perSecond = (int32_t)le32(b + 8);
      bits = (uint32_t)(int32_t)(int16_t)le16(b + 14); // as the format reader widens it
      if (bits > 64 && rate != 0) {
        frameBytes = perSecond / rate;
        if (channels != 0)
          bits = (uint32_t)(8 * (uint32_t)frameBytes) / (uint32_t)channels;
      } else {
        frameBytes = (int)((uint32_t)channels * (uint32_t)bits / 8);
      }
      isFloat = false;
      if (format == 3) {
        isFloat = true;
      } else if (format == 0xfffe) { // WAVE_FORMAT_EXTENSIBLE
        if (held < 40) {
          frameBytes = 0;
        } else if (std::memcmp(b + 24, kFloatGuid, 16) == 0) {
          isFloat = true;
        } else if (std::memcmp(b + 24, kPcmGuid, 16) != 0 &&
                   std::memcmp(b + 24, kAmbisonicGuid, 16) != 0) {
          frameBytes = 0;
        }
      } else if ((format >= 0x674f && format <= 0x6751) || (format >= 0x676f && format <= 0x6771)) {
        return NO_READER; // Ogg Vorbis in a WAV file
      } else if (format != 1) {
        frameBytes = 0;
      }
      std::string chunk;
      if (!bodyOf(fd, body, std::min(held, 40LL), chunk))
        return UNSUPPORTED;
      emit(meta, "fmt ", chunk, false);
    } else if (isAny(b, {"bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "LIST", "acid",
                         "Trkn"})) {
      const std::string type = typeName(b);
      if (cut)
        note(h, "its '" + type + "' chunk runs past the end of the file");
      // A list of another kind is no metadata: its body is not read.
      unsigned char kind[4];
      if (type == "LIST" &&
          (held < 4 || !readAt(fd, body, 4, kind) || !isAny(kind, {"adtl", "INFO", "info"}))) {
        at = next;
        continue;
      }
      std::string chunk;
      if (!bodyOf(fd, body, held, chunk)) {
        note(h, "its '" + type + "' chunk is too large to read");
      } else if (type == "cue ") {
        checkCues(h, chunk);
        emit(meta, "cue ", chunk, false);
      } else if (type == "LIST") {
        if (chunk.compare(0, 4, "adtl") == 0)
          checkAdtl(h, chunk);
        if (chunk.compare(0, 4, "adtl") == 0 || chunk.compare(0, 4, "INFO") == 0 ||
            chunk.compare(0, 4, "info") == 0)
          emit(meta, "LIST", chunk, false);
      } else if ((type == "axml" || type == "iXML") && !shallowXml(chunk)) {
        note(h, "its '" + type + "' chunk nests too deeply or is malformed");
      } else {
        emit(meta, type.c_str(), chunk, false);
      }
    } else if (cut) {
      note(h, "its '" + typeName(b) + "' chunk runs past the end of the file");
    }
    at = next;
  }
  if (rate <= 0 || channels <= 0 || frameBytes <= 0 || bits > 32)
    return NO_READER;
  h.channels = (int)channels;
  h.sampleRate = (double)rate;
  h.bits = (int)bits;
  h.isFloat = isFloat;
  h.littleEndian = true;
  h.offsetBinary = bits == 8;
  h.frameBytes = frameBytes;
  if (checkSamples(h) != READABLE)
    return UNSUPPORTED;
  if (dataAt < 0) {
    note(h, "it holds no 'data' chunk");
  } else {
    h.dataAt = dataAt;
    const long long counted =
        frameBytesAtData > 0
            ? (long long)std::min(declared / (uint64_t)frameBytesAtData, (uint64_t)INT64_MAX)
            : 0;
    const long long held = (size - dataAt) / frameBytes;
    h.frames = std::min(counted, held);
    if (held < counted && !placeholder)
      h.counted = counted;
  }
  std::string file = "RIFF";
  putLe32(file, (uint32_t)(meta.size() + 4));
  h.metadata = file + "WAVE" + meta;
  return READABLE;
}

// An AIFF MARK chunk cut to the markers it holds whole (the pad byte of the
// last one may be missing).
void checkMarkers(Header &h, std::string &body)
{
  const unsigned char *b = reinterpret_cast<const unsigned char *>(body.data());
  const size_t size = body.size();
  const uint32_t count = size >= 2 ? be16(b) : 0;
  std::string out;
  uint32_t kept = 0;
  for (size_t p = 2; kept < count && p + 7 <= size; ++kept) {
    const size_t text = b[p + 6], whole = 7 + text + (text & 1 ? 0 : 1);
    if (p + 7 + text > size)
      break;
    out.append(body, p, std::min(whole, size - p));
    out.resize(out.size() + (whole - std::min(whole, size - p)), '\0');
    p += whole;
  }
  if (kept < count)
    note(h, "its 'MARK' chunk counts " + std::to_string(count) + " markers, it holds " +
                std::to_string(kept));
  std::string fixed;
  putBe16(fixed, kept);
  body = fixed + out;
}

// An AIFF COMT chunk cut to the comments it holds whole.
void checkComments(Header &h, std::string &body)
{
  const unsigned char *b = reinterpret_cast<const unsigned char *>(body.data());
  const size_t size = body.size();
  const uint32_t count = size >= 2 ? be16(b) : 0;
  std::string out;
  uint32_t kept = 0;
  for (size_t p = 2; kept < count && p + 8 <= size; ++kept) {
    const size_t text = be16(b + p + 6), whole = 8 + text + (text & 1);
    if (p + whole > size)
      break;
    out.append(body, p, whole);
    p += whole;
  }
  if (kept < count)
    note(h, "its 'COMT' chunk counts " + std::to_string(count) + " comments, it holds " +
                std::to_string(kept));
  std::string fixed;
  putBe16(fixed, kept);
  body = fixed + out;
}

// An AIFF cate chunk as JUCE's reader can take it, false when it is left
// out. The reader takes a chunk too short for its 4-byte header as one that
// runs to the end of the file, and copies the rest of the chunk with each tag
// it finds, at a cost of the square of the chunk's size: a chunk longer than
// 8 KiB (dozens of tags of at most 168 bytes) is cut there. The four 0 bytes
// after the tags hold what the reader looks at past a tag's start.
bool checkCategories(Header &h, std::string &body)
{
  const size_t most = 8192;
  if (body.size() < 4) {
    note(h, "its 'cate' chunk is too short");
    return false;
  }
  if (body.size() > most) {
    note(h, "its 'cate' chunk holds " + std::to_string(body.size()) + " bytes, more than " +
                std::to_string(most));
    body.resize(most);
  }
  body.append(4, '\0');
  return true;
}

int probeAiff(int fd, long long size, Header &h)
{
  unsigned char b[32];
  if (!readAt(fd, 0, 12, b))
    return NOT_PCM;
  const std::string form = typeName(b + 8);
  // A size that cannot hold the form type was never written: no bound.
  const uint32_t formSize = be32(b + 4);
  const long long end = formSize < 4 ? size : std::min(size, 8 + (long long)formSize);
  long long channels = 0, frames = -1, bits = 0, rate = 0, dataAt = -1, dataBytes = 0;
  bool comm = false, isFloat = false, little = false;
  uint32_t ssndSize = 0;
  std::string meta;
  std::unique_ptr<Headers> headers(new Headers(fd));
  // Every step passes at least one chunk header: the walk ends within the file.
  for (long long at = 12; at + 8 <= end;) {
    if (!headers->read(at, b))
      break;
    const uint32_t length = be32(b + 4);
    const long long body = at + 8, held = std::min((long long)length, size - body);
    const long long chunkEnd = body + (long long)length;
    const std::string type = typeName(b);
    if (held < (long long)length && type != "SSND")
      note(h, "its '" + type + "' chunk runs past the end of the file");
    if (type == "COMM") {
      if (held < 18 || !readAt(fd, body, (size_t)std::min(held, 22LL), b)) {
        note(h, "its 'COMM' chunk is too short");
        return UNSUPPORTED;
      }
      comm = true;
      channels = be16(b);
      frames = be32(b + 2);
      bits = be16(b + 6);
      // The rate's 80-bit float as the format reader takes it: exponents
      // from 2^2 to 2^30 of the upper 32 bits of its mantissa.
      const unsigned e0 = b[8];
      if ((e0 & 0x80) != 0 || e0 <= 0x3F || e0 > 0x40 || (e0 == 0x40 && b[9] > 0x1C))
        return NO_READER;
      rate = (int)(be32(b + 10) >> (16414 - be16(b + 8)));
      isFloat = little = false;
      if (length > 18) {
        if (held < 22) {
          note(h, "its 'COMM' chunk is too short");
          return UNSUPPORTED;
        }
        if (std::memcmp(b + 18, "sowt", 4) == 0)
          little = true;
        else if (std::memcmp(b + 18, "fl32", 4) == 0 || std::memcmp(b + 18, "FL32", 4) == 0)
          isFloat = true;
        else if (std::memcmp(b + 18, "NONE", 4) != 0 && std::memcmp(b + 18, "twos", 4) != 0)
          return NO_READER;
      }
      std::string chunk;
      if (!bodyOf(fd, body, std::min(held, 22LL), chunk))
        return UNSUPPORTED;
      emit(meta, "COMM", chunk, true);
    } else if (type == "SSND") {
      ssndSize = length;
      const uint32_t offset = length >= 8 && readAt(fd, body, 4, b) ? be32(b) : 0;
      // An offset the format reader takes as negative names no data.
      dataAt = length >= 8 && offset <= 0x7FFFFFFFu ? body + 8 + (long long)offset : size;
      dataBytes = length >= 8 + (long long)offset ? (long long)length - 8 - offset : 0;
      emit(meta, "SSND", std::string(8, '\0'), true);
      // No sample counted, and what follows is no chunk: the samples of a
      // header never completed, not chunks to walk.
      const long long after = std::min(chunkEnd + (chunkEnd & 1), size);
      if (dataBytes == 0 && after < size && !chunkAt(*headers, after, size, true)) {
        h.uncounted = size - after;
        break;
      }
    } else if (type == "MARK" || type == "COMT" || type == "INST" || type == "basc" ||
               type == "cate" || type == "FVER") {
      std::string chunk;
      if (!bodyOf(fd, body, held, chunk)) {
        note(h, "its '" + type + "' chunk is too large to read");
      } else {
        if (type == "MARK")
          checkMarkers(h, chunk);
        else if (type == "COMT")
          checkComments(h, chunk);
        if (type != "cate" || checkCategories(h, chunk))
          emit(meta, type.c_str(), chunk, true);
      }
    } else {
      // Other chunks stand as empty ones: the format reader's walk ends at
      // the same places.
      emit(meta, type.c_str(), std::string(), true);
    }
    at = chunkEnd + (chunkEnd & 1);
  }
  if (!comm || rate <= 0 || channels <= 0)
    return NO_READER;
  h.aiff = true;
  h.channels = (int)channels;
  h.sampleRate = (double)rate;
  h.bits = (int)bits;
  h.isFloat = isFloat;
  h.littleEndian = little;
  h.frameBytes = (channels * bits) >> 3;
  if (checkSamples(h) != READABLE)
    return UNSUPPORTED;
  const long long bpf = h.frameBytes;
  // Sizes that writers to a pipe leave (the WAV ones, or sox's 0x7F000000
  // bytes of whole frames) with a COMM count that reaches them are
  // placeholders: the data runs to the end of the file.
  const bool placeholder = (placeholderSize(ssndSize) || ssndSize == 0x7F000000u / bpf * bpf + 8) &&
                           frames * bpf >= (long long)ssndSize - 8;
  if (dataAt < 0)
    note(h, "it holds no 'SSND' chunk");
  const long long present = dataAt < 0 ? 0 : std::max(0LL, size - dataAt);
  const long long held = (placeholder ? present : std::min(present, dataBytes)) / bpf;
  h.dataAt = dataAt < 0 ? 0 : dataAt;
  h.frames = placeholder ? held : std::min(frames, held);
  if (!placeholder && held < frames && h.uncounted < 0)
    h.counted = frames;
  std::string file = "FORM";
  putBe32(file, (uint32_t)(meta.size() + 4));
  h.metadata = file + form + meta;
  return READABLE;
}

const float kScale = 1.0f / static_cast<float>(0x7fffffff); // 2^-31, as JUCE's readers scale

// A sample of w bytes as the upper bits of 32.
template <int W, bool LE> inline uint32_t sampleBits(const unsigned char *p)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (LE && W == 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  if (LE && W == 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return (uint32_t)v << 16;
  }
#endif
  uint32_t u = 0;
  for (int i = 0; i < W; ++i)
    u |= (uint32_t)p[LE ? i : W - 1 - i] << (8 * (4 - W + i));
  return u;
}

template <int W, bool LE, bool FLOAT, bool OFFSET>
void decode(const unsigned char *from, long long frames, long long frameBytes, int ch0, int nch,
            float *to, long long stride)
{
  for (long long j = 0; j < frames; ++j) {
    const unsigned char *f = from + j * frameBytes + (long long)ch0 * W;
    float *o = to + j * stride;
    for (int c = 0; c < nch; ++c) {
      uint32_t u = sampleBits<W, LE>(f + (long long)c * W);
      if (FLOAT) {
        std::memcpy(&o[c], &u, sizeof(float));
      } else {
        if (OFFSET)
          u ^= 0x80000000u;
        o[c] = (float)(int32_t)u * kScale;
      }
    }
  }
}

} // namespace

int probe(int fd, long long size, Header &out)
{
  out = Header();
  unsigned char b[12];
  if (size < 12 || !readAt(fd, 0, 12, b))
    return NOT_PCM;
  if ((std::memcmp(b, "RIFF", 4) == 0 || std::memcmp(b, "RF64", 4) == 0) &&
      std::memcmp(b + 8, "WAVE", 4) == 0)
    return probeWav(fd, size, out);
  if (std::memcmp(b, "FORM", 4) == 0 &&
      (std::memcmp(b + 8, "AIFF", 4) == 0 || std::memcmp(b + 8, "AIFC", 4) == 0))
    return probeAiff(fd, size, out);
  return NOT_PCM;
}

bool readFrames(int fd, const Header &h, long long first, long long count, int ch0, int nch,
                float *to, long long stride)
{
  if (count <= 0 || nch <= 0)
    return true;
  const long long block = std::max(1LL, 65536 / h.frameBytes);
  const long long bytes = keloSize_product(block, h.frameBytes, 1);
  if (!keloSize_fits(bytes))
    return false;
  std::vector<unsigned char> buffer((size_t)bytes);
  for (long long done = 0; done < count;) {
    const long long n = std::min(block, count - done);
    if (!readAt(fd, h.dataAt + (first + done) * h.frameBytes, (size_t)(n * h.frameBytes),
                buffer.data()))
      return false;
    float *o = to + done * stride;
    const unsigned char *f = buffer.data();
    const long long fb = h.frameBytes;
    switch (h.bits) {
    case 8:
      if (h.offsetBinary)
        decode<1, true, false, true>(f, n, fb, ch0, nch, o, stride);
      else
        decode<1, true, false, false>(f, n, fb, ch0, nch, o, stride);
      break;
    case 16:
      if (h.littleEndian)
        decode<2, true, false, false>(f, n, fb, ch0, nch, o, stride);
      else
        decode<2, false, false, false>(f, n, fb, ch0, nch, o, stride);
      break;
    case 24:
      if (h.littleEndian)
        decode<3, true, false, false>(f, n, fb, ch0, nch, o, stride);
      else
        decode<3, false, false, false>(f, n, fb, ch0, nch, o, stride);
      break;
    default:
      if (h.isFloat && h.littleEndian)
        decode<4, true, true, false>(f, n, fb, ch0, nch, o, stride);
      else if (h.isFloat)
        decode<4, false, true, false>(f, n, fb, ch0, nch, o, stride);
      else if (h.littleEndian)
        decode<4, true, false, false>(f, n, fb, ch0, nch, o, stride);
      else
        decode<4, false, false, false>(f, n, fb, ch0, nch, o, stride);
      break;
    }
    done += n;
  }
  return true;
}

} // namespace kelo_pcm
