// The markers of sound files: cue points and their labels in a file's
// metadata become a marker track on reading, a marker track becomes cue
// points on writing, and an AIFF file's MARK chunk is made of them. A cue's
// sample and a marker's time in ms convert by one pair of conversions
// (kelodata/keloFrameTime.h), so that a cue read goes back to its sample.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

#include "kelodata/keloContainer.h"

namespace kelo_markers {

// An AIFF file holds at most this many markers (its count has 16 bits), and
// a marker's name at most this many bytes (its length has 8, the final NUL
// counted).
constexpr int kAiffMaxMarkers = 65535;
constexpr size_t kAiffMaxNameBytes = 254;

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
  // For a writer, without the format the metadata came from (which it
  // writes nothing of and wants to be none other); for an AIFF writer,
  // without the cue points' keys too (their notes kept).
  juce::StringPairArray pairs(bool aiff) const;

private:
  std::unordered_map<std::string, size_t> index_;
  std::vector<std::pair<juce::String, juce::String>> pairs_;
};

// Whether a metadata key is one of the cues' (case aside): "Cue…" (the cue
// points', their labels', notes' and regions') or "NumCue…" (their counts).
bool isCueKey(const char *key);

// The marker track of the cue points in a file's metadata, added to the
// buffer as "<name>-markers" (unnamed without a name): marker i at the time
// of its cue's sample at rate plus timeOffset, its identifier as value, the
// label of that identifier. 0, or -8 when the track is not made or added;
// nothing when the metadata counts no cue point.
int readMarkers(KeLoContainerSt *c, int buffer, t_symbol *name, const juce::StringPairArray &meta,
                double rate, double timeOffset);

// The cue points of a marker track (time-tagged, with frames) into the
// metadata: cue i at the last frame of the sound at or before marker i's
// time (a marker before the first frame at the first), its place in play
// order that sample too, identifier i + 1; a cue label for each non-empty
// label.
void writeCues(const KeLoTrackSt *sound, KeLoTrackSt *markers, MetaValues &meta);

// A cue point of the metadata whose place in play order is not given (a
// file's cues read from AIFF, or without it) gets its sample offset as that
// place, as other readers expect of a file without a playlist; the places a
// file gave stay as they are.
void completeCuePositions(MetaValues &meta);

// The MARK chunk (header included) that JUCE's AIFF writer makes of the
// metadata (its count, each cue's identifier, position and name), each cue
// found by lookup: empty when the metadata holds no cue point. At most 65535
// markers, dropped counting the cue points beyond them; a cue without a
// label has an empty name; a name is cut to 254 bytes (not inside a UTF-8
// character), cut counting the names cut.
std::string aiffMarkChunk(const MetaValues &meta, long long *dropped, long long *cut);

} // namespace kelo_markers
