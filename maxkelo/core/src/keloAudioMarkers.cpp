#include "keloAudioMarkers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "kelocore/keloContainerTracks.h"
#include "kelodata/keloFrameTime.h"
#include "kelodata/keloTrack.h"
#include "keloAudioPcm.h"
#include "keloAudioTrack.h"

namespace kelo_markers {

using kelo_audio::dropUnowned;
using kelo_audio::setSymInfo;
using kelo_audio::sym;

namespace {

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

// Fills the new marker track m with the w cue points of the metadata: false
// when it has no room for them (left empty, without its column name).
// Memory that does not suffice for a step throws std::bad_alloc.
bool fillMarkers(KeLoTrackSt *m, const juce::StringPairArray &meta, int w, double rate,
                 double timeOffset)
{
  if (keloTrack_append(m, w) != w)
    return false;
  setSymInfo(m, "gui", gensym("markers"));
  // Labels belong to the cue of their identifier: a cue without a label does
  // not shift the labels of the later cues. Their count is held to the
  // metadata's size (each label has names in it).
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
    m->timeTags[i] = keloFrameTime_ms(off, rate) + timeOffset;
    m->mxData[i] = (float)id.getDoubleValue();
    auto label = labels.find(id);
    keloTrack_setLabel(m, i, label != labels.end() ? sym(label->second) : gensym(""));
  }
  return true;
}

} // namespace

bool isCueKey(const char *key)
{
  return after(key, "cue") || after(key, "numcue");
}

juce::StringPairArray MetaValues::pairs(bool aiff) const
{
  std::unordered_map<juce::String, juce::String> kept;
  for (const auto &p : pairs_) {
    const char *key = p.first.toRawUTF8();
    // The source format is the reader's to say: JUCE's writers take
    // metadata in their own format's form.
    if (caselessEqual(key, "metadatasource"))
      continue;
    if (!aiff || !((after(key, "cue") && !after(key, "cuenote")) ||
                   caselessEqual(key, "numcuepoints") || caselessEqual(key, "numcuelabels")))
      kept.insert(p);
  }
  juce::StringPairArray a;
  a.addUnorderedMap(kept);
  return a;
}

int readMarkers(KeLoContainerSt *c, int buffer, t_symbol *name, const juce::StringPairArray &meta,
                double rate, double timeOffset)
{
  // The counts by the metadata's own lookup, the texts they count in one pass.
  const juce::String numPoints = meta.getValue("NumCuePoints", juce::String());
  if (numPoints.isNotEmpty()) {
    // Held to the metadata's size, as the labels' count is below: each cue
    // point has names in it.
    int w = std::min(numPoints.getIntValue(), meta.size());
    if (w >= 1) {
      // The symbols first: the new track is never left unowned by them.
      char markerName[256];
      snprintf(markerName, sizeof(markerName), "%s-markers", name ? name->s_name : "");
      t_symbol *markers = name ? gensym(markerName) : nullptr;
      t_symbol *cue = gensym("cue");
      const int existing = markers ? keloContainer_getTrackIndexByName(c, markers) : -1;
      // The count is the file's: room for a fifth more only while it fits.
      const double room = std::ceil(1.2 * w);
      KeLoTrackSt *m =
          keloTrack_createEmpty(room <= INT_MAX ? (int)room : w, 1, 1, KELO_NONNUM_LABEL, 1, 0);
      if (!m)
        return -8;
      // A marker track that memory does not suffice to fill whole (its
      // labels, column name or info) fails the read. One that replaces a
      // track is made whole first, with room for its column name: the
      // replacement (which rebuilds the other buffers' tracks of that index
      // to its kind) then cannot fail half-way. A new one is removed again.
      bool filled = false;
      if (existing >= 0) {
        try {
          filled = fillMarkers(m, meta, w, rate, timeOffset);
          if (filled && !keloContainer_reserveTrackMxColNames(c, existing, 1))
            throw std::bad_alloc();
        } catch (...) {
          dropUnowned(m);
          throw;
        }
      }
      const int tracksBefore = c->numTracks;
      int mi = keloContainer_addTrack(c, buffer, m, markers);
      if (mi < 0) {
        dropUnowned(m);
        return -8;
      }
      try {
        if (existing < 0)
          filled = fillMarkers(m, meta, w, rate, timeOffset);
        if (filled && !keloContainer_setTrackMxColNames(c, mi, &cue, 1))
          throw std::bad_alloc();
      } catch (...) {
        if (c->numTracks > tracksBefore)
          keloContainer_removeTrack(c, mi);
        throw;
      }
      keloTrack_changedSilently(m);
    }
  }
  return 0;
}

void writeCues(const KeLoTrackSt *sound, KeLoTrackSt *m, MetaValues &meta)
{
  keloTrack_resetRingOnly(m);
  meta.set("NumCuePoints", juce::String(m->size));
  int labels = 0;
  for (int i = 0; i < m->size; ++i) {
    juce::String n(i);
    meta.set("Cue" + n + "Identifier", juce::String(i + 1));
    // A marker before the first frame is at the first, as one past the
    // last is at the last.
    const juce::String offset(std::max(0, keloTrack_getCurrentIndex(sound, -1, m->timeTags[i])));
    meta.set("Cue" + n + "Offset", offset);
    // Its place in play order, which other readers take as its sample: the
    // sample itself without a playlist. The writer's own defaults give the
    // chunk 'data' and its starts 0, the form of a PCM file.
    meta.set("Cue" + n + "Order", offset);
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

void completeCuePositions(MetaValues &meta)
{
  const juce::String *count = meta.find("numcuepoints");
  if (!count)
    return;
  // Each cue point has names in the metadata: its count is held to their number.
  const long long points =
      std::min<long long>(count->getLargeIntValue(), (long long)meta.all().size());
  for (long long i = 0; i < points; ++i) {
    const std::string cue = "cue" + std::to_string(i);
    if (meta.find(cue + "order"))
      continue;
    const juce::String *offset = meta.find(cue + "offset");
    meta.set("Cue" + juce::String(i) + "Order", offset ? *offset : juce::String("0"));
  }
}

std::string aiffMarkChunk(const MetaValues &meta, long long *dropped, long long *cut)
{
  *dropped = 0;
  *cut = 0;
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
  std::string out = "MARK";
  kelo_pcm::putBe32(out, 0); // its size, set below
  kelo_pcm::putBe16(out, (uint32_t)numCues);
  for (int i = 0; i < numCues; ++i) {
    const std::string cue = "cue" + std::to_string(i);
    const int id = idOffset + value(cue + "identifier", "1").getIntValue();
    const int offset = value(cue + "offset", "0").getIntValue();
    // A cue without a label has an empty name, which reads back as none.
    juce::String label;
    auto at = firstLabel.find(id);
    if (at != firstLabel.end())
      label = value("cuelabel" + std::to_string(at->second) + "text", "");
    kelo_pcm::putBe16(out, (uint32_t)id);
    kelo_pcm::putBe32(out, (uint32_t)offset);
    // Cut to 254 bytes, not inside a UTF-8 character (other bytes as they are).
    const char *bytes = label.toRawUTF8();
    size_t length = label.getNumBytesAsUTF8();
    if (length > kAiffMaxNameBytes) {
      ++*cut;
      length = kAiffMaxNameBytes;
      for (int k = 0; k < 3 && ((unsigned char)bytes[length] & 0xC0) == 0x80; ++k)
        --length;
      if (((unsigned char)bytes[length] & 0xC0) != 0xC0)
        length = kAiffMaxNameBytes;
    }
    out += (char)(length + 1);
    out.append(bytes, length);
    out += '\0';
    if (out.size() % 2)
      out += '\0';
  }
  std::string size;
  kelo_pcm::putBe32(size, (uint32_t)(out.size() - 8));
  out.replace(4, 4, size);
  return out;
}

} // namespace kelo_markers
