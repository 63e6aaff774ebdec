// Standard MIDI file import: a counting pass makes the tracks with fitting
// capacities, a filling pass appends the events; the tracks of a MIDI track
// read from more than one chunk then have their frames put in time order.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "kelocore/keloContainerCore.h"
#include "kelocore/keloContainerTracks.h"
#include "kelocore/keloFormats.h"
#include "kelocore/keloTrackOps.h"
#include "kelocore/midifile.h"

namespace {

// Channels come in as 1 to 16 and are stored as 0 to 15. kKeys bounds note keys and controller
// numbers alike, both 0 to 127.
enum { kChannels = 16, kKeys = 128 };

// Per MIDI track: event counts in the first pass, track indices after it.
struct TrackRecord {
  int number = 0;
  int chunks = 0; // past one, its frames arrive chunk by chunk, not in time order
  // Each of these slots, down to pb, holds a count until makeTracks runs and a track index
  // afterwards. A slot that counted nothing becomes -1, since 0 would name the first track.
  int notes = 0, texts = 0;
  int pp[kChannels][kKeys] = {};
  int cc[kChannels][kKeys] = {};
  int pc[kChannels] = {}, cp[kChannels] = {}, pb[kChannels] = {};
  std::string name;
  // The latest end among the chunks read in the first pass; each track made from this record gets
  // it as its end time.
  double endTime = 0;
};

// State the callbacks share through the file's userData. pass is 0 while events are counted and 1
// while they are appended; the records filled in the first pass tell the second one which track
// each event belongs to.
struct Import {
  int pass = 0;
  KeLoContainerSt *c = nullptr;
  int buffer = -1;
  int append = 0;
  int tracksBefore = 0;
  std::map<int, std::unique_ptr<TrackRecord>> records;
  TrackRecord *current = nullptr;
  // Counted and its tracks not made yet: the tracks of a MIDI track are made
  // once its last chunk is read (a format 1 file's tempo track and first
  // music track are both track 0).
  TrackRecord *unmade = nullptr;
  // Frame of the note now sounding on a channel and key, -1 for none. trackStart resets it for
  // each chunk, so a note never stays open from one chunk into the next.
  int open[kChannels][kKeys];
  // Note-ons on a channel and key that no note-off has answered yet.
  int nesting[kChannels][kKeys];
  int format = -1, numTracks = 0;
  int tracksMade = 0; // note, text and controller tracks
  t_symbol *name = nullptr;
  t_symbol *fileName = nullptr;
  std::set<t_symbol *> namesMade;
  bool outOfMemory = false; // a track, column name or info entry not made
};

Import *of(MidiFile *f)
{
  return reinterpret_cast<Import *>(f->userData);
}

void header(MidiFile *f, int format, int numTracks)
{
  Import *im = of(f);
  im->format = format;
  im->numTracks = numTracks;
  // Both passes arrive here. A buffer picked in the first pass is no longer negative in the
  // second, which keeps the clear below from removing the tracks just made.
  if (im->buffer < 0) {
    if (im->append) {
      im->buffer = keloContainer_appendBufferIfUsed(im->c);
      if (im->buffer < 0)
        im->outOfMemory = true; // no buffer for the tracks
    } else {
      keloContainer_clear(im->c);
      im->buffer = 0;
    }
  }
}

void makeTracks(Import *im, TrackRecord *r);

void trackStart(MidiFile *f, int track)
{
  Import *im = of(f);
  im->current = nullptr;
  // A chunk with another number ends the wait of the counted record, while one with the same
  // number adds to its counts. Chunks numbered 0, 0, 1 thus have the tracks of 0 made when 1
  // starts.
  if (im->pass == 0 && im->unmade && im->unmade->number != track) {
    makeTracks(im, im->unmade);
    im->unmade = nullptr;
  }
  if (track < 0)
    return;
  if (im->pass == 0) {
    auto &r = im->records[track];
    if (!r) {
      r.reset(new TrackRecord);
      r->number = track;
    }
    ++r->chunks;
    im->current = r.get();
  } else {
    auto it = im->records.find(track);
    im->current = it == im->records.end() ? nullptr : it->second.get();
  }
  for (int ch = 0; ch < kChannels; ++ch)
    for (int k = 0; k < kKeys; ++k) {
      im->open[ch][k] = -1;
      im->nesting[ch][k] = 0;
    }
}

KeLoTrackSt *trackAt(Import *im, int index)
{
  return index >= 0 ? keloContainer_getTrackByIndex(im->c, im->buffer, index) : nullptr;
}

// Appends a frame with its time tag; the frame index, or -1 when full.
int appendFrame(KeLoTrackSt *t, double time)
{
  if (!t)
    return -1;
  // Taken before the append, because the old size is the index of the new frame.
  int fr = t->pendingSize;
  if (keloTrack_append(t, 1) != 1)
    return -1;
  t->timeTags[fr] = time;
  return fr;
}

// A note frame is four floats, so the duration of frame 3 is value 3 x 4 + 1 = 13. The start is
// read back from the frame's own time tag: a note tagged 500 and ended at 750 gets 250.
void setDuration(Import *im, int ch, int key, double time)
{
  KeLoTrackSt *t = trackAt(im, im->current->notes);
  int fr = im->open[ch][key];
  if (t && fr >= 0 && fr < t->pendingSize)
    t->mxData[(size_t)fr * 4 + 1] = (float)(time - t->timeTags[fr]);
}

// One switch serves both passes, so that what is counted and what is appended stay the same
// events; the capacities rest on that. A change to which events are accepted must hold for both
// passes.
void channelEvent(MidiFile *f, int kind, int channel, int data1, int data2)
{
  Import *im = of(f);
  TrackRecord *r = im->current;
  if (!r || channel < 1 || channel > kChannels || data1 < 0 || data1 >= kKeys)
    return;
  int ch = channel - 1;
  double time = f->time;
  // Appends a one-column frame, where the frame index is also the value index. An index of -1 or a
  // full track drops the event.
  auto one = [&](int index, float value) {
    KeLoTrackSt *t = trackAt(im, index);
    int fr = appendFrame(t, time);
    if (fr >= 0) {
      t->mxData[fr] = value;
      keloTrack_changedSilently(t);
    }
  };
  switch (kind) {
  case kMidiNote:
    if (data2 > 0) {
      if (im->pass == 0) {
        ++r->notes;
        return;
      }
      // A note-on for a key that still sounds ends the earlier note. On at 0, on at 100, off at
      // 150 and off at 200 give two notes of 100 each: the off at 150 only lowers nesting from 2
      // to 1, and the off at 200 closes the second note.
      if (im->open[ch][data1] >= 0)
        setDuration(im, ch, data1, time);
      KeLoTrackSt *t = trackAt(im, r->notes);
      int fr = appendFrame(t, time);
      if (fr < 0)
        return;
      float *v = t->mxData + (size_t)fr * 4;
      v[0] = (float)data1;
      // The duration stays 0 until a note-off, a repeated note-on or the end of the chunk writes
      // it.
      v[1] = 0;
      v[2] = (float)data2;
      v[3] = (float)channel;
      keloTrack_changedSilently(t);
      im->open[ch][data1] = fr;
      ++im->nesting[ch][data1];
    } else if (im->pass == 1 && im->open[ch][data1] >= 0) {
      if (im->nesting[ch][data1] <= 1) {
        setDuration(im, ch, data1, time);
        im->open[ch][data1] = -1;
        im->nesting[ch][data1] = 0;
      } else {
        --im->nesting[ch][data1];
      }
    }
    return;
  case kMidiPolyPressure:
  case kMidiControlChange: {
    // A reference, since the first pass raises the count in place and the second reads the same
    // slot as a track index.
    int &slot = kind == kMidiPolyPressure ? r->pp[ch][data1] : r->cc[ch][data1];
    if (im->pass == 0)
      ++slot;
    else
      one(slot, (float)data2);
    return;
  }
  case kMidiProgramChange:
  case kMidiChannelPressure: {
    int &slot = kind == kMidiProgramChange ? r->pc[ch] : r->cp[ch];
    if (im->pass == 0)
      ++slot;
    else
      one(slot, (float)data1);
    return;
  }
  // data1 carries the low seven bits and data2 the high seven: 0 and 64 give 64 x 128 = 8192, the
  // middle of the range 0 to 16383.
  case kMidiPitchBend:
    if (im->pass == 0)
      ++r->pb[ch];
    else
      one(r->pb[ch], (float)((data1 & 0x7f) | ((data2 & 0x7f) << 7))); // all 14 bits
    return;
  default:
    return;
  }
}

void textData(MidiFile *f, int type, int length, const unsigned char *bytes)
{
  Import *im = of(f);
  TrackRecord *r = im->current;
  if (!r || length < 0)
    return;
  // At most 1024 bytes of a text are kept. The label made from it further down also stops at the
  // first zero byte, as it goes through c_str.
  std::string text((const char *)bytes, (size_t)std::min(length, 1024));
  bool isText = type == 1 || type == 2 || type == 5 || type == 6 || type == 7;
  if (im->pass == 0) {
    // The first track or instrument name that is not blank names the record, without its spaces:
    // "Lead Gtr" becomes "LeadGtr". This happens in the first pass because makeTracks needs the
    // name before the second.
    if ((type == 3 || type == 4) && r->name.empty()) {
      for (char ch : text)
        if (ch != ' ')
          r->name.push_back(ch);
    } else if (isText) {
      ++r->texts;
    }
  } else if (isText) {
    KeLoTrackSt *t = trackAt(im, r->texts);
    int fr = appendFrame(t, f->time);
    if (fr >= 0) {
      keloTrack_setLabel(t, fr, gensym(text.c_str()));
      keloTrack_changedSilently(t);
    }
  }
}

// A failure is only noted here: makeTrack then makes no more tracks, and a read that otherwise
// ends well returns -8.
void setInfo(Import *im, KeLoTrackSt *t, const char *key, const t_atom &a)
{
  if (!keloTrack_setInfo(t, gensym(key), &a))
    im->outOfMemory = true;
}

void setSym(Import *im, KeLoTrackSt *t, const char *key, const char *value)
{
  t_atom a;
  atom_setsym(&a, gensym(value));
  setInfo(im, t, key, a);
}

void setInt(Import *im, KeLoTrackSt *t, const char *key, long v)
{
  t_atom a;
  atom_setlong(&a, v);
  setInfo(im, t, key, a);
}

// Makes a track and adds it; its index, or -1.
int makeTrack(Import *im, int count, int cols, int type, const std::string &name, double endTime)
{
  if (im->outOfMemory)
    return -1; // the read fails: no more tracks
  // A fifth more than the counted frames, and at least 128: 50 frames get 128, 200 get 240. The
  // second pass therefore finds room for each event counted.
  int capacity = std::max(128, (int)std::ceil(1.2 * count));
  KeLoTrackSt *t = keloTrack_createEmpty(capacity, cols > 0 ? 1 : 0, cols, type, 1, 0);
  if (!t) {
    im->outOfMemory = true;
    return -1;
  }
  t_atom fn;
  atom_setsym(&fn, im->fileName);
  keloTrack_setEndTime(t, endTime);
  t_symbol *s = name.empty() ? nullptr : gensym(name.c_str());
  // Two MIDI tracks may carry the same name; the later one is added without a name instead of
  // sharing it.
  if (s && im->namesMade.count(s))
    s = nullptr; // a name this import used already
  int index = -1;
  if (keloTrack_setInfo(t, gensym("FileName"), &fn))
    index = keloContainer_addTrack(im->c, im->buffer, t, s);
  // The container did not take the track, so it is still ours to drop, which the retain and
  // release pair does.
  if (index < 0) {
    keloTrack_retain(t);
    keloTrack_release(t);
    im->outOfMemory = true;
    return -1;
  }
  if (s)
    im->namesMade.insert(s);
  ++im->tracksMade;
  return index;
}

// Empty parts leave no stray dash: "Song", "" and "Bass" give "Song-Bass".
std::string join(const std::vector<std::string> &parts)
{
  std::string s;
  for (const std::string &p : parts) {
    if (p.empty())
      continue;
    if (!s.empty())
      s += "-";
    s += p;
  }
  return s;
}

void trackEnd(MidiFile *f, int)
{
  Import *im = of(f);
  TrackRecord *r = im->current;
  if (!r)
    return;
  if (im->pass == 0) {
    // The maximum, because a track read from several chunks may have its longest one first.
    r->endTime = std::max(r->endTime, f->time);
    im->unmade = r;
    return;
  }
  // Notes that got no note-off last until the end of their chunk.
  for (int ch = 0; ch < kChannels; ++ch)
    for (int k = 0; k < kKeys; ++k)
      if (im->open[ch][k] >= 0) {
        setDuration(im, ch, k, f->time);
        im->open[ch][k] = -1;
        im->nesting[ch][k] = 0;
      }
  for (KeLoTrackSt *t : {trackAt(im, r->notes), trackAt(im, r->texts)})
    if (t)
      keloTrack_changedSilently(t);
}

// Orders a track's frames by time, equal times in the order they came: the
// values (a note with its duration), labels and time tags move together.
void sortByTime(KeLoTrackSt *t)
{
  if (!t || t->size < 2)
    return;
  const int n = t->size;
  const double *begin = t->timeTags, *end = begin + n;
  // split is the first frame earlier than the one before it. Times 0, 5, 9, 0, 4 split at index 3,
  // and the merge gives the order 0, 3, 4, 1, 2, so the times become 0, 0, 4, 5, 9. Both the merge
  // and the sort are stable, which keeps equal times in the order they came.
  const double *split = std::is_sorted_until(begin, end);
  if (split == end)
    return;
  std::vector<int> order((size_t)n);
  for (int i = 0; i < n; ++i)
    order[(size_t)i] = i;
  auto earlier = [t](int a, int b) { return t->timeTags[a] < t->timeTags[b]; };
  auto mid = order.begin() + (split - begin);
  if (std::is_sorted(split, end)) // two chunks: one merge
    std::inplace_merge(order.begin(), mid, order.end(), earlier);
  else
    std::stable_sort(order.begin(), order.end(), earlier);
  // The order must be complete before this point, as the comparison reads the time tags that are
  // now overwritten. Times, values and labels are each copied first, since writing in place would
  // destroy entries still to be moved.
  std::vector<double> times(t->timeTags, t->timeTags + n);
  for (int i = 0; i < n; ++i)
    t->timeTags[i] = times[(size_t)order[(size_t)i]];
  const size_t vals = (size_t)keloTrack_getValuesPerFrame(t);
  if (vals > 0 && t->mxData) {
    std::vector<float> values(t->mxData, t->mxData + (size_t)n * vals);
    for (int i = 0; i < n; ++i)
      std::copy_n(values.data() + (size_t)order[(size_t)i] * vals, vals,
                  t->mxData + (size_t)i * vals);
  }
  if (t->nonNumType == KELO_NONNUM_LABEL) {
    // All labels are fetched before one is set, for the same reason.
    std::vector<t_symbol *> labels((size_t)n);
    for (int i = 0; i < n; ++i)
      labels[(size_t)i] = keloTrack_getNonNumericSymbol(t, i);
    for (int i = 0; i < n; ++i)
      keloTrack_setLabel(t, i, labels[(size_t)order[(size_t)i]]);
  }
  keloTrack_changedSilently(t);
}

// The tracks of a MIDI track read from several chunks, in time order.
void sortTracks(Import *im, const TrackRecord &r)
{
  sortByTime(trackAt(im, r.notes));
  sortByTime(trackAt(im, r.texts));
  for (int ch = 0; ch < kChannels; ++ch) {
    for (int k = 0; k < kKeys; ++k) {
      sortByTime(trackAt(im, r.pp[ch][k]));
      sortByTime(trackAt(im, r.cc[ch][k]));
    }
    sortByTime(trackAt(im, r.pc[ch]));
    sortByTime(trackAt(im, r.cp[ch]));
    sortByTime(trackAt(im, r.pb[ch]));
  }
}

// Makes the note, text and controller tracks of a counted MIDI track; its
// count slots take the tracks' indices.
void makeTracks(Import *im, TrackRecord *r)
{
  const std::string N = im->name ? im->name->s_name : "";
  const std::string T = r->name;
  const std::string n = std::to_string(r->number + 1);
  bool single = im->numTracks < 2;
  std::string base;
  // With the import name "Song", a track named "Bass" gets "Song-Bass", an unnamed track number 2
  // among several gets "Song-3", and an unnamed one in a single-track file just "Song". Without an
  // import name the track's own name is used, and if that is empty too, the tracks stay unnamed.
  if (!N.empty())
    base = !T.empty() ? join({N, T}) : single ? N : join({N, n});
  else
    base = T;
  if (r->notes > 0) {
    r->notes = makeTrack(im, r->notes, 4, 0, base, r->endTime);
    if (KeLoTrackSt *t = trackAt(im, r->notes)) {
      // The order must match the four values channelEvent writes into a note frame.
      t_symbol *cols[4] = {gensym("pitch"), gensym("duration"), gensym("velocity"),
                           gensym("channel")};
      if (!keloContainer_setTrackMxColNames(im->c, r->notes, cols, 4))
        im->outOfMemory = true;
      setInt(im, t, "MIDI.Track", r->number);
      setSym(im, t, "MIDI.Type", "note");
      setSym(im, t, "gui", "score");
    }
  } else {
    r->notes = -1;
  }
  if (r->texts > 0) {
    std::string name = base.empty() ? std::string() : base + "-text";
    if (N.empty() && !T.empty())
      name = T + "-text";
    r->texts = makeTrack(im, r->texts, 0, KELO_NONNUM_LABEL, name, r->endTime);
    if (KeLoTrackSt *t = trackAt(im, r->texts)) {
      setInt(im, t, "MIDI.Track", r->number);
      setSym(im, t, "MIDI.Type", "text");
      setSym(im, t, "gui", "markers");
    }
  } else {
    r->texts = -1;
  }
  // Takes the event count in slot and leaves the new track's index there, or -1. A number below 0
  // marks a type without one, which then gets neither a number in its name nor a MIDI.Number
  // entry.
  auto controller = [&](int &slot, int ch, const char *type, int number, const char *gui) {
    if (slot <= 0) {
      slot = -1;
      return;
    }
    char typeText[32];
    if (number >= 0)
      snprintf(typeText, sizeof(typeText), "%s%d", type, number);
    else
      snprintf(typeText, sizeof(typeText), "%s", type);
    char b[256];
    if (single || !T.empty())
      snprintf(b, sizeof(b), "ch%d-%s", ch + 1, typeText);
    else
      snprintf(b, sizeof(b), "%s-ch%d-%s", n.c_str(), ch + 1, typeText);
    std::string name;
    if (!N.empty())
      name = !T.empty() ? join({N, T, b}) : single ? join({N, b}) : join({N, n, b});
    else if (!T.empty())
      name = join({T, b});
    slot = makeTrack(im, slot, 1, 0, name, r->endTime);
    if (KeLoTrackSt *t = trackAt(im, slot)) {
      setInt(im, t, "MIDI.Track", r->number);
      setInt(im, t, "MIDI.Channel", ch + 1);
      if (number >= 0)
        setInt(im, t, "MIDI.Number", number);
      setSym(im, t, "MIDI.Type", type);
      setSym(im, t, "gui", gui);
    }
  };
  for (int ch = 0; ch < kChannels; ++ch) {
    for (int k = 0; k < kKeys; ++k)
      controller(r->pp[ch][k], ch, "pp", k, "bpf");
    for (int k = 0; k < kKeys; ++k)
      controller(r->cc[ch][k], ch, "cc", k, "bpf");
    controller(r->pc[ch], ch, "pc", -1, "markers");
    controller(r->cp[ch], ch, "cp", -1, "bpf");
    controller(r->pb[ch], ch, "pb", -1, "bpf");
  }
}

} // namespace

// Adds new tracks only. Returns 0, or -3 when the file does not open, -4 without a header, -5 when
// an existing track is asked for, -7 when no track was made, -8 when memory ran out and -9 for a
// damaged or shortened file.
int keloContainer_importMidi(KeLoContainerSt *c, int buffer, int track, const char *path,
                             const KeLoReadAttributes *a, int append)
{
  if (buffer >= c->numBuffers)
    buffer = c->numBuffers - 1;
  if (track >= c->numTracks)
    track = c->numTracks - 1;
  MidiFile *f = midiFile_openForRead(path);
  if (!f)
    return -3; // the dispatcher then tries the file as text
  struct stat opened;
  // The size at opening is kept for the check at the end; it means something for regular files
  // only.
  const bool sized = fstat(fileno(f->file), &opened) == 0 && S_ISREG(opened.st_mode);
  keloFile_opened(path);
  std::unique_ptr<Import> im(new Import);
  im->c = c;
  im->buffer = buffer;
  im->append = buffer >= 0 ? 1 : append;
  im->tracksBefore = c->numTracks;
  im->name = track < 0 && a ? a->name : nullptr;
  const char *slash = std::strrchr(path, '/');
  im->fileName = gensym(slash ? slash + 1 : path);
  MidiFileCallbacks table;
  midiFile_initCallbacks(&table);
  table.header = &header;
  table.trackStart = &trackStart;
  table.trackEnd = &trackEnd;
  table.channelEvent = &channelEvent;
  table.data = &textData;
  // The table and the Import are locals that the reader reaches by pointer, so both must live
  // until the last midiFile_read returns.
  f->callbacks = &table;
  f->userData = reinterpret_cast<intptr_t>(im.get());
  int result = 0;
  if (track >= 0) {
    result = -5; // new tracks only
  } else {
    midiFile_read(f);
    // No further chunk starts after the last one, so trackStart cannot make its tracks; they are
    // made here, before the second pass looks for them.
    if (!f->error && im->unmade)
      makeTracks(im.get(), im->unmade);
    im->unmade = nullptr;
    if (f->error) {
      result = im->format < 0 ? -4 : -9;
    } else if (im->format < 0) {
      result = -4;
    } else {
      // Set before the second read, so that the same callbacks now append.
      im->pass = 1;
      midiFile_rewind(f);
      midiFile_read(f);
      if (f->error) {
        result = -9;
      } else {
        // Sorting waits for the whole second pass, because open notes are remembered by frame
        // index and a sort would move those frames.
        for (const auto &r : im->records)
          if (r.second->chunks > 1)
            sortTracks(im.get(), *r.second);
        result = im->tracksMade > 0 ? 0 : -7; // the header's count leaves out track 0 of format 1
        // A track or an entry of one that memory did not suffice for fails
        // the read: the caller puts back what was there.
        if (im->outOfMemory)
          result = -8;
      }
    }
  }
  // A file cut under the read, or one that failed to read, is not taken in part.
  struct stat now;
  // Done before the close, while the stream's error state and descriptor can still be asked.
  if (result == 0 && (std::ferror(f->file) || (sized && (fstat(fileno(f->file), &now) != 0 ||
                                                         now.st_size < opened.st_size))))
    result = -9;
  midiFile_close(f);
  return result;
}
