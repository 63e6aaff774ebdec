// Reading and writing containers, buffers and tracks: finding the file, the
// options of the message, the format by the file's extension, the console
// texts of the results and the notifications; and all tracks of a buffer
// into one text file.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "ext_path.h"
#include "kelo/KeLo.h"
#include "kelo/keloDeferred.h"
#include "kelo/keloFiles.h"
#include "kelo/keloMessages.h"
#include "kelocore/keloContainerCore.h"
#include "kelocore/keloContainerTracks.h"
#include "kelocore/keloContainerMerge.h"
#include "kelocore/keloFormats.h"
#include "kelocore/keloTrackOps.h"
#include "kelodata/keloFrameTime.h"
#include "kelodata/kzFile.h"
#include "numtext/keloNumberText.h"
#include "safefile/safefile.h"

#include "keloFileSupport.h"
#include "keloSupport.h"

using namespace keloSupport;
using namespace keloFileSupport;

namespace {

// A number past an int held at its ends, not wrapped to a small one that
// would select other frames or channels.
int intOf(const t_atom &a)
{
  return (int)std::clamp<t_atom_long>(atom_getlong(&a), INT_MIN, INT_MAX);
}

// The marker options as given: a write tells when they select nothing.
struct MarkerOptions {
  bool off = false;     // "@writemarkers" given a value that turns it off
  bool track = false;   // "@markers" given
  bool number = false;  // ... as a number:
  long long index = -1; // that number, truncated
};

// The audio options of a read or write. With refusal given, a word or NaN
// where a frame or channel number goes is not taken: why goes there (the
// first one).
void parseAudioOptions(KeLoAudioOptions *o, std::vector<t_atom> &args,
                       MarkerOptions *given = nullptr, std::string *refusal = nullptr)
{
  MarkerOptions g;
  std::vector<t_atom> v;
  if (takeOption(args, "@loadmarkers", &v))
    o->loadMarkers = flagOf(v);
  if (takeOption(args, "@writemarkers", &v)) {
    o->writeMarkers = flagOf(v);
    g.off = !v.empty() && o->writeMarkers <= 0;
  }
  if ((g.track = takeOption(args, "@markers", &v)) && !v.empty()) {
    if (v[0].a_type == A_SYM) {
      o->markerTrackName = v[0].a_w.w_sym;
    } else if (isNumber(v[0])) {
      g.number = true;
      g.index = (long long)atom_getlong(&v[0]);
      o->markerTrackIndex = (int)std::clamp<long long>(g.index, INT_MIN, INT_MAX);
    }
  }
  if (given)
    *given = g;
  // A start below 0 is 0. Without refusal a word is passed over, and NaN
  // starts at 0.
  auto number = [&](const char *option, int *field, bool start) {
    if (!takeOption(args, option, &v) || v.empty())
      return;
    const bool word = v[0].a_type == A_SYM, nan = isNumber(v[0]) && std::isnan(numberOf(v[0]));
    if (refusal && (word || nan)) {
      if (refusal->empty())
        *refusal = (word ? "word '" + std::string(v[0].a_w.w_sym->s_name) + "'" : "NaN") +
                   " where a number goes after " + option;
    } else if (isNumber(v[0])) {
      *field = start ? std::max(0, intOf(v[0])) : intOf(v[0]);
    }
  };
  number("@startframe", &o->startFrame, true);
  number("@startchannel", &o->startChannel, true);
  number("@numframes", &o->numFrames, false);
  if (takeOption(args, "@resample", &v) && !v.empty() && isNumber(v[0]))
    o->resample = intOf(v[0]);
  number("@numchannels", &o->numChannels, false);
}

void nameOrNumber(const std::vector<t_atom> &v, t_symbol **name, int *number)
{
  if (v.empty())
    return;
  if (v[0].a_type == A_SYM)
    *name = v[0].a_w.w_sym;
  else if (isNumber(v[0]))
    *number = (int)atom_getlong(&v[0]);
}

// "@track" then "@buffer": a word sets the name, a number the number.
void selectionFrom(KeLoSelection *s, std::vector<t_atom> &args)
{
  std::vector<t_atom> v;
  if (takeOption(args, "@track", &v))
    nameOrNumber(v, &s->trackName, &s->trackNumber);
  if (takeOption(args, "@buffer", &v))
    nameOrNumber(v, &s->bufferName, &s->bufferNumber);
}

// "@buffername" (a word, else none) and "@bufferinfo" key value ... (pairs
// with a word as key).
void bufferOptionsFrom(KeLoBufferOptions *o, std::vector<t_atom> &args)
{
  std::vector<t_atom> v;
  if (takeOption(args, "@buffername", &v) && !v.empty())
    o->bufferName = v[0].a_type == A_SYM ? v[0].a_w.w_sym : nullptr;
  if (takeOption(args, "@bufferinfo", &v))
    for (size_t i = 0; i + 1 < v.size(); i += 2)
      if (v[i].a_type == A_SYM)
        keloHash_insert(&o->info, &v[i], &v[i + 1]);
}

struct ScopedBufferOptions {
  ScopedBufferOptions() { keloBufferOptions_init(&options); }
  ~ScopedBufferOptions() { keloBufferOptions_free(&options); }
  ScopedBufferOptions(const ScopedBufferOptions &) = delete;
  ScopedBufferOptions &operator=(const ScopedBufferOptions &) = delete;
  KeLoBufferOptions options;
};

bool absolutePath(const char *p)
{
  return p[0] == '/' ||
         (std::isalpha((unsigned char)p[0]) && p[1] == ':' && (p[2] == '/' || p[2] == '\\'));
}

// A name too long for a path is refused whole, never cut to another file's name.
void reportNameTooLong(MaxKelo *x, t_object *src, const char *name, const char *direction)
{
  if (src && x->reportErrors)
    object_error(src, "cannot open file '%s' to %s: %s", name, direction,
                 std::strerror(ENAMETOOLONG));
}

void reportRead(MaxKelo *x, t_object *src, int result, const char *path, const char *label,
                int buffer, int track)
{
  if (!src || !x->reportErrors)
    return;
  switch (result) {
  case -12:
    object_warn(&x->ob, "no data in file '%s'", path);
    break;
  case -11:
    object_error(&x->ob, "cannot read file '%s' in track with invalid format", path);
    break;
  case -9:
  case -7:
    object_error(src, "cannot read data from file '%s'", path);
    break;
  case -8:
    object_error(src, "out of memory reading data from file '%s'", path);
    break;
  case -6:
    if (track < 0 && buffer < 0)
      object_error(src, "cannot append data from %sfile to existing data", label);
    else if (track < 0)
      object_error(src, "cannot insert data from %sfile into buffer", label);
    else
      object_error(src, "cannot append data from %sfile to track %d", label, track + 1);
    break;
  case -5:
    object_error(src, "cannot read data from %sfile into a specific track", label);
    break;
  case -4:
    object_error(src, "cannot open file '%s' with invalid or not supported format", path);
    break;
  case -3:
    object_error(src, "cannot open file '%s' to read", path);
    break;
  default:
    break;
  }
}

// The warnings of an audio file read: the damage of its chunks that the read
// mended, and with a read that succeeded or found nothing to read a file cut
// short.
void warnAudioRead(MaxKelo *x, t_object *src, const char *path, bool loaded)
{
  long long counted = 0, held = 0;
  const bool cut = keloAudioFile_lastShortRead(&counted, &held) != 0; // asked even when not told
  if (!src || !x->reportErrors)
    return;
  if (const char *damage = keloAudioFile_lastDamage())
    object_warn(src, "file '%s' is damaged: %s", path, damage);
  if (cut && loaded)
    object_warn(src, "file '%s' is cut short: its header counts %lld frames, it holds %lld", path,
                counted, held);
}

// An offset (ms) at a rate and the most a marker's time takes there (the time
// of 2^31 samples, past which it no longer holds its sample), as texts.
struct OffsetTexts {
  char given[KELO_NUMBER_TEXT_SIZE], most[KELO_NUMBER_TEXT_SIZE], hz[KELO_NUMBER_TEXT_SIZE];
  OffsetTexts(double offset, double rate)
  {
    keloNumber_text(offset, given);
    keloNumber_text(keloFrameTime_maxOffset(rate), most);
    keloNumber_text(rate, hz);
  }
};

// Why a track's offset (ms) at a rate takes no markers.
std::string offsetPastReason(double offset, double rate)
{
  const OffsetTexts t(offset, rate);
  return std::string("the track's @sampleoffset ") + t.given +
         " is past where a marker's time holds its sample, " + t.most +
         " ms either way (2^31 samples at " + t.hz + " Hz)";
}

// Markers that the audio read did not read, as the offset the track has
// is past where their times would hold their samples.
void warnMarkersRefused(MaxKelo *x, const char *path)
{
  double offset = 0, rate = 0;
  if (!x->reportErrors || !keloAudioFile_lastMarkersRefused(&offset, &rate))
    return;
  object_warn(&x->ob, "markers of file '%s' not read: %s", path,
              offsetPastReason(offset, rate).c_str());
}

// An "@sampleoffset" that the audio read with markers did not take: past
// it a marker's time no longer holds its sample.
void warnOffsetRefused(MaxKelo *x, t_symbol *msg)
{
  double offset = 0, rate = 0;
  if (!x->reportErrors || !keloAudioFile_lastOffsetRefused(&offset, &rate))
    return;
  const OffsetTexts t(offset, rate);
  object_warn(&x->ob,
              "invalid track attribute @sampleoffset %s in %s message: a marker's time holds its "
              "sample up to %s ms either way (2^31 samples at %s Hz)",
              t.given, msg ? msg->s_name : "", t.most, t.hz);
}

// Why an audio file read read nothing (the container stays as it was): a
// header that counts no frames of the bytes after it, a selection past the
// file's frames or channels, or no frames.
void warnNothingRead(MaxKelo *x, t_object *src, const char *path, const KeLoAudioOptions &o)
{
  if (!src || !x->reportErrors)
    return;
  const char *chunk = nullptr;
  long long uncounted = 0;
  if (keloAudioFile_lastUncounted(&chunk, &uncounted)) {
    object_warn(src,
                "nothing read from file '%s': its '%s' chunk counts 0 frames, though %lld bytes "
                "follow it, as a writer that never completed its header leaves it",
                path, chunk, uncounted);
    return;
  }
  int channels = 0;
  long long frames = 0;
  keloAudioFile_getInfo(path, &channels, &frames);
  if (frames > 0 && o.startFrame >= frames)
    object_warn(src, "nothing read from file '%s': @startframe %d is past its %lld frames", path,
                o.startFrame, frames);
  else if (channels > 0 && o.startChannel >= channels)
    object_warn(src, "nothing read from file '%s': @startchannel %d is past its %d channels", path,
                o.startChannel, channels);
  else
    object_warn(src, "no data in file '%s'", path);
}

// ": " and the system's reason of this thread's last failed write, or "".
std::string writeReason()
{
  const std::string &r = safefile::lastReason();
  return r.empty() ? std::string() : ": " + r;
}

void reportWrite(MaxKelo *x, t_object *src, int result, const char *path, const char *label,
                 int buffer, t_symbol *msg)
{
  if (!src || !x->reportErrors)
    return;
  switch (result) {
  case -12:
    object_warn(src, "no data to write");
    break;
  case -11:
    object_error(src, "data format incompatible with %sfile", label);
    break;
  case -10:
    object_error(src, "invalid buffer index %d in %s message", buffer, msg ? msg->s_name : "");
    break;
  case -9:
    object_error(src, "cannot write data into file '%s'%s", path, writeReason().c_str());
    break;
  case -7:
    object_error(src, "no data to write");
    break;
  case -5:
    object_error(src, "cannot write data of multiple tracks into %sfile", label);
    break;
  case -4:
    object_error(src, "invalid file extension");
    break;
  case -3:
    object_error(src, "cannot open file '%s' to write%s", path, writeReason().c_str());
    break;
  default:
    break;
  }
}

// Why a file written with marker options holds no cue points: the options
// do not ask for them, the file is no sound file, or the marker track they
// name (why, the audio writer's reason) is missing or unusable. Empty when
// none was asked for or they were written.
std::string cuesNotWritten(const KeLoAudioOptions &o, const MarkerOptions &given, bool audio,
                           int why)
{
  if (o.writeMarkers <= 0 && (!given.track || given.off))
    return std::string(); // not asked for, or refused ("@writemarkers 0")
  if (!audio)
    return "only audio files hold cue points";
  if (o.writeMarkers <= 0)
    return "@markers needs @writemarkers 1";
  const std::string index = std::to_string(given.index);
  const std::string track = given.number        ? "of index " + index
                            : o.markerTrackName ? "'" + std::string(o.markerTrackName->s_name) + "'"
                                                : std::string();
  switch (why) {
  case KELO_CUES_WRITTEN:
    return std::string();
  case KELO_CUES_NO_TRACK_GIVEN:
    return given.number ? "invalid marker track index " + index
                        : "no marker track given (@markers)";
  case KELO_CUES_NO_SUCH_TRACK:
    return given.number ? "invalid marker track index " + index
                        : "invalid marker track name " + track;
  case KELO_CUES_NOT_TIME_TAGGED:
    return "marker track " + track + " is not time-tagged";
  case KELO_CUES_NOT_HELD:
    return "only WAV and AIFF files hold cue points";
  case KELO_CUES_OFFSET_PAST: {
    double offset = 0, rate = 0;
    keloAudioFile_lastCuesOffset(&offset, &rate); // this thread's write, just made
    return offsetPastReason(offset, rate);
  }
  default:
    return "marker track " + track + " is empty";
  }
}

// The attributes a reader takes from the definition; each one read is used.
KeLoReadAttributes readerAttributes(KeLoTrackDef *d)
{
  KeLoReadAttributes a;
  keloReadAttributes_init(&a);
  a.name = keloTrackDef_getName(d);
  int v;
  if (keloTrackDef_getInt(d, KELO_ATTR_MAXSIZE, &v))
    a.maxsize = v;
  d->used[KELO_ATTR_MATRIXROWS] = d->used[KELO_ATTR_MATRIXCOLS] = 1;
  a.matrixrows = d->matrixrows;
  a.matrixcols = d->matrixcols;
  if (keloTrackDef_getInt(d, KELO_ATTR_MATRIXVARROWS, &v))
    a.matrixvarrows = v;
  keloTrackDef_getInt(d, KELO_ATTR_TIMETAGGED, &a.timetagged);
  keloTrackDef_getInt(d, KELO_ATTR_EXTRADATA, &a.extradata);
  if (keloTrackDef_getInt(d, KELO_ATTR_RINGTAIL, &v))
    a.ringtail = v;
  keloTrackDef_getDouble(d, KELO_ATTR_SAMPLERATE, &a.samplerate);
  keloTrackDef_getDouble(d, KELO_ATTR_SAMPLEOFFSET, &a.sampleoffset);
  void *p = nullptr;
  int n = 0;
  if (keloTrackDef_getPointer(d, KELO_ATTR_INFO, &p, &n))
    a.info = static_cast<const KeLoHashSt *>(p);
  if (keloTrackDef_getPointer(d, KELO_ATTR_MATRIXCOLNAMES, &p, &n)) {
    a.colNames = static_cast<t_symbol *const *>(p);
    a.colNamesCount = n;
  }
  return a;
}

int readText(KeLoContainerSt *c, int buffer, int track, const char *path, KeLoTrackDef *d,
             int append, KeLoTextReport *report)
{
  double scale = 1.0;
  int durationCol = 0;
  keloTrackDef_getDouble(d, KELO_ATTR_TIMESCALE, &scale);
  keloTrackDef_getInt(d, KELO_ATTR_DURATIONCOL, &durationCol);
  if (KeLoTrackSt *t = track >= 0 ? keloContainer_getTrackByIndex(c, buffer, track) : nullptr) {
    if (d->timetagged != 1)
      d->timetagged = t->timeTags != nullptr;
    if (d->extradata == -1)
      d->extradata = t->nonNumType;
  }
  KeLoReadAttributes a = readerAttributes(d);
  return keloContainer_importText(c, buffer, track, path, scale, durationCol, &a, append, report);
}

// "1, 3, 5, 7, 9 and 2 more": the first lines of count, as many as listed.
std::string lineList(const long long *first, long long count)
{
  std::string lines;
  const long long listed = std::min<long long>(count, KELO_TEXT_REPORT_LINES);
  for (long long i = 0; i < listed; ++i)
    lines += (i ? ", " : "") + std::to_string(first[i]);
  if (count > listed)
    lines += " and " + std::to_string(count - listed) + " more";
  return lines;
}

// A word of a file as a console line shows it: a line end in it as "\n"
// ("\r" for a carriage return).
std::string shownWord(const char *word)
{
  std::string s;
  for (const char *p = word; *p; ++p)
    s += *p == '\n' ? "\\n" : *p == '\r' ? "\\r" : std::string(1, *p);
  return s;
}

// The warnings of a text read: lines of words only left out, a double quote
// never closed, the tokens not read as values and why, empty fields between
// tabs, commas or semicolons, the times that are not finite, and values
// separated by commas or semicolons (and any standing alone, read as words).
void warnTextRead(MaxKelo *x, t_object *src, const char *path, const KeLoTextReport &r)
{
  if (!x->reportErrors)
    return;
  // A client's read (hx's files) has no source of its own: the container
  // says what the file held otherwise, since the client only sees the track.
  if (!src)
    src = &x->ob;
  if (r.leftOut == 1)
    object_warn(src, "file '%s': line %lld holds words only: read as a header, not as a frame",
                path, r.headerLine);
  else if (r.leftOut > 1)
    object_warn(src, "file '%s': lines %s hold words only: read as headers, not as frames", path,
                lineList(r.leftOutLines, r.leftOut).c_str());
  if (r.comments == 1)
    object_warn(src, "file '%s': line %lld begins with \"# \": read as a comment, not as a frame",
                path, r.commentLines[0]);
  else if (r.comments > 1)
    object_warn(src, "file '%s': lines %s begin with \"# \": read as comments, not as frames", path,
                lineList(r.commentLines, r.comments).c_str());
  if (r.unclosedQuote > 0)
    object_warn(src,
                "file '%s': the double quote on line %lld is never closed: its word ends with "
                "its line",
                path, r.unclosedQuote);
  if (r.dropped > 0) {
    std::string why;
    auto add = [&why](const std::string &s) { why += (why.empty() ? "" : "; ") + s; };
    if (r.atLabels > 0)
      add("column " + std::to_string(r.labelColumn + 1) + " holds the labels");
    if (r.quotedNumbers > 0)
      add("the file holds quoted numbers (\"" + shownWord(r.quotedNumber) + "\"), read as words");
    if (r.words > r.quotedNumbers)
      add(std::string(r.words - r.quotedNumbers == 1 ? "a word is no value ("
                                                     : "words are no values (") +
          shownWord(r.word) + ")");
    if (r.moved)
      add(r.words == 1 ? "the values after it moved left" : "the values after them moved left");
    if (r.beyond > 0)
      add(r.frameValues == 0 ? std::string("a frame holds no values")
          : r.frameValues == 1
              ? std::string("a frame holds 1 value, not those after it")
              : "a frame holds " + std::to_string(r.frameValues) + " values, not those after them");
    object_warn(src, "file '%s': %lld %s not read, on %s %s: %s", path, r.dropped,
                r.dropped == 1 ? "value" : "values", r.droppedLines == 1 ? "line" : "lines",
                lineList(r.firstLines, r.droppedLines).c_str(), why.c_str());
  }
  if (r.emptyLines > 0) {
    std::string between;
    for (auto [bit, name] : {std::pair{KELO_TEXT_EMPTY_TABS, "tabs"},
                             {KELO_TEXT_EMPTY_COMMAS, "commas"},
                             {KELO_TEXT_EMPTY_SEMICOLONS, "semicolons"}})
      if (r.emptyFields & bit)
        between += (between.empty() ? "" : " or ") + std::string(name);
    object_warn(src,
                "file '%s': empty fields between %s on %s %s: the values after them moved left",
                path, between.c_str(), r.emptyLines == 1 ? "line" : "lines",
                lineList(r.emptyFieldLines, r.emptyLines).c_str());
  }
  if (r.noTimes > 0)
    object_warn(src, "file '%s': %lld %s not finite, on %s %s: read as no time", path, r.noTimes,
                r.noTimes == 1 ? "time" : "times", r.noTimes == 1 ? "line" : "lines",
                lineList(r.noTimeLines, r.noTimes).c_str());
  if (r.commas)
    object_warn(src, "file '%s' separates values with commas: each comma is read as a blank%s",
                path, r.loneCommas ? ", one standing alone as a word" : "");
  if (r.semicolons)
    object_warn(src,
                "file '%s' separates values with semicolons: each semicolon is read as a blank%s",
                path, r.loneSemicolons ? ", one standing alone as a word" : "");
}

// What a failed read puts back, so that it leaves the container as it was:
// the whole content (moved aside while the reader replaces it), a copy of the
// target track, or nothing but the buffers and tracks the reader added.
class ReadGuard {
public:
  ReadGuard(KeLoContainerSt *c, int buffer, int track, int append)
      : c_(c),
        buffer_(buffer),
        track_(track),
        buffers_(c->numBuffers),
        tracks_(c->numTracks)
  {
    if (buffer < 0 && !append) {
      if ((saved_ = keloContainer_new())) {
        if (c->numTracks > 0) {
          keloContainer_takeOver(saved_, c);
          keloContainer_setNumBuffers(c, 0);
        } else if (!keloContainer_copy(saved_, c)) { // buffers without tracks: names and infos
          keloContainer_delete(saved_);
          saved_ = nullptr;
        }
      }
      ready_ = saved_ != nullptr;
    } else if (buffer >= 0 && track >= 0) {
      if (KeLoTrackSt *t = keloContainer_getTrackByIndex(c, buffer, track))
        ready_ = (copy_ = keloTrack_clone(t)) != nullptr;
    } else if (buffer >= 0) {
      // A read into a buffer fills its tracks and infos in place.
      // Reserved first: a clone is never left outside both lists.
      originals_.reserve((size_t)std::max(c->numTracks, 0));
      bufferTracks_.reserve((size_t)std::max(c->numTracks, 0));
      for (int t = 0; t < c->numTracks; ++t) {
        KeLoTrackSt *tr = keloContainer_getTrackByIndex(c, buffer, t);
        originals_.push_back(tr);
        bufferTracks_.push_back(tr ? keloTrack_clone(tr) : nullptr);
        if (tr && !bufferTracks_.back())
          ready_ = false;
      }
      if (KeLoHashSt *info = keloContainer_getBufferInfoTable(c, buffer)) {
        bool copied = false;
        if ((info_ = keloHash_new(1))) {
          pthread_rwlock_rdlock(&c->bufferInfoLock);
          copied = keloHash_copy(info_, info);
          pthread_rwlock_unlock(&c->bufferInfoLock);
        }
        ready_ = ready_ && copied;
      }
    }
  }
  // Whether all that a failed read would put back is kept: else the read
  // is refused before it changes anything.
  bool ready() const { return ready_; }
  ReadGuard(const ReadGuard &) = delete;
  ReadGuard &operator=(const ReadGuard &) = delete;
  ~ReadGuard()
  {
    // Left by an exception: the read failed.
    if (std::uncaught_exceptions() > unwinding_)
      restore();
    if (saved_)
      keloContainer_delete(saved_);
    if (copy_)
      discard(copy_);
    for (KeLoTrackSt *t : bufferTracks_)
      discard(t);
    if (info_)
      keloHash_delete(info_);
  }
  void restore()
  {
    if (returnSetAside())
      return;
    while (c_->numTracks > tracks_ && tracks_ >= 0)
      if (keloContainer_removeTrack(c_, c_->numTracks - 1) < 0)
        break;
    while (buffers_ >= 1 && c_->numBuffers > buffers_)
      if (keloContainer_removeBuffer(c_, c_->numBuffers - 1) < 0)
        break;
    if (copy_ && keloContainer_replaceTrack(c_, buffer_, track_, copy_, -1) >= 0)
      copy_ = nullptr; // the container holds it now
    for (size_t t = 0; t < bufferTracks_.size() && (int)t < c_->numTracks; ++t) {
      KeLoTrackSt *now = keloContainer_getTrackByIndex(c_, buffer_, (int)t);
      if (bufferTracks_[t] && !(now == originals_[t] && sameFrames(now, bufferTracks_[t])) &&
          keloContainer_replaceTrack(c_, buffer_, (int)t, bufferTracks_[t], -1) >= 0)
        bufferTracks_[t] = nullptr;
    }
    // The copy takes the table's place, which allocates nothing.
    KeLoHashArraySt &infos = c_->bufferInfos;
    if (info_ && buffer_ >= 0 && buffer_ < infos.count && infos.tables[buffer_]) {
      pthread_rwlock_wrlock(&c_->bufferInfoLock);
      std::swap(infos.tables[buffer_], info_);
      pthread_rwlock_unlock(&c_->bufferInfoLock);
      keloHash_delete(info_); // the read's
      info_ = nullptr;
    }
  }

  // Puts back the content moved aside, for a read that changed nothing else;
  // false when none was moved.
  bool returnSetAside()
  {
    if (!saved_)
      return false;
    if (saved_->numTracks > 0)
      keloContainer_takeOver(c_, saved_);
    else
      keloContainer_copy(c_, saved_);
    return true;
  }

private:
  int unwinding_ = std::uncaught_exceptions();
  bool ready_ = true;
  // Whether a track still holds the frames of its clone (an untouched track
  // stays in place, with whoever listens to it).
  static bool sameFrames(const KeLoTrackSt *t, const KeLoTrackSt *c)
  {
    const long long storage = keloTrack_getStorageSize(t);
    auto same = [storage](const void *a, const void *b, size_t perFrame) {
      return (!a && !b) || (a && b && std::memcmp(a, b, (size_t)storage * perFrame) == 0);
    };
    return t->size == c->size && t->maxSize == c->maxSize && t->ringSize == c->ringSize &&
           t->mxRows == c->mxRows && t->mxCols == c->mxCols &&
           t->nonNumElements == c->nonNumElements && storage == keloTrack_getStorageSize(c) &&
           same(t->mxData, c->mxData, sizeof(float) * (size_t)keloTrack_getValuesPerFrame(t)) &&
           same(t->mxVarRows, c->mxVarRows, sizeof(int)) &&
           same(t->timeTags, c->timeTags, sizeof(double)) &&
           same(t->nonNumerics, c->nonNumerics, sizeof(void *) * (size_t)t->nonNumElements);
  }
  static void discard(KeLoTrackSt *t)
  {
    if (t) {
      keloTrack_retain(t);
      keloTrack_release(t);
    }
  }

  KeLoContainerSt *c_;
  int buffer_, track_, buffers_, tracks_;
  KeLoContainerSt *saved_ = nullptr;
  KeLoTrackSt *copy_ = nullptr;
  std::vector<KeLoTrackSt *> originals_;    // the tracks of a buffer read into
  std::vector<KeLoTrackSt *> bufferTracks_; // and their clones
  KeLoHashSt *info_ = nullptr;
};

// Characters of a track name that could leave the chosen folder, or are not
// welcome in file names, are replaced.
std::string safeFilePart(const char *name)
{
  std::string s = name;
  for (char &ch : s)
    if (ch == '/' || ch == '\\' || ch == ':' || (unsigned char)ch < 32)
      ch = '_';
  size_t p;
  while ((p = s.find("..")) != std::string::npos)
    s.replace(p, 2, "__");
  return s.empty() ? std::string("_") : s;
}

} // namespace

namespace {

// The outcome of a read for a waiting caller, told once: with success the
// buffer options go to the buffer read (-1: the last buffer; track -1: the
// last track). Options that memory did not suffice for are said; the read
// stands.
void completeRead(MaxKelo *x, KeLoDeferredCall *reply, int buffer, int track, t_symbol *msg,
                  t_symbol *file, int audioLoaded, int resample, const KeLoBufferOptions *options,
                  int result, t_object *src = nullptr, const char *path = "") noexcept
{
  if (!reply || !reply->fn)
    return;
  if (result == 0) {
    KeLoContainerSt *c = &x->container;
    afterCall(x, src, "buffer options not applied", path, [&] {
      DataLock lock(x, true, msg ? msg : gensym("read"));
      if (!lock)
        return;
      if (buffer < 0)
        buffer = c->numBuffers - 1;
      if (track < 0)
        track = c->numTracks - 1;
      if (options)
        keloContainer_applyBufferOptions(c, buffer, options);
    });
  }
  maxKelo_reportCompletion(reply, buffer, track, msg, file ? file : gensym(""), audioLoaded,
                           resample, 0, nullptr, result);
}

// Why a .json file was read as text, said before what that read says:
// "file 'x.json' is no JSON (invalid value at line 3, column 7): read as
// text" (without ": read as text" when the text read failed too).
void warnJsonRefused(MaxKelo *x, t_object *src, const char *path, const KeLoJsonRefusal &r,
                     bool readAsText)
{
  if (r.kind == KELO_JSON_NOT_REFUSED || !x->reportErrors)
    return;
  if (!src)
    src = &x->ob;
  std::string why;
  switch (r.kind) {
  case KELO_JSON_SYNTAX: {
    // The parser's sentence as a clause: "Invalid value." as "invalid value".
    std::string reason = r.reason ? r.reason : "";
    if (!reason.empty() && reason.back() == '.')
      reason.pop_back();
    if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z')
      reason[0] = (char)(reason[0] - 'A' + 'a');
    if (r.line > 0)
      reason += " at line " + std::to_string(r.line) + ", column " + std::to_string(r.column);
    why = "is no JSON (" + reason + ")";
    break;
  }
  case KELO_JSON_SURROGATE:
    why = "is no JSON (a string names a lone surrogate)";
    break;
  case KELO_JSON_NO_OBJECT:
    why = "is no kelojson1 container (its JSON is no object)";
    break;
  default:
    why = "is no kelojson1 container (its \"format\" is not \"kelojson1\")";
    break;
  }
  object_warn(src, "file '%s' %s%s", path, why.c_str(), readAsText ? ": read as text" : "");
}

// A read in progress: what the message asks, then what the read did, for
// the steps that follow it once the container's lock is released.
struct ReadState {
  ReadState() { keloAudioOptions_init(&audio); }
  ~ReadState() { keloTrackDef_free(&def); }
  ReadState(const ReadState &) = delete;
  ReadState &operator=(const ReadState &) = delete;

  KeLoAudioOptions audio;
  ScopedBufferOptions bufferOptions;
  KeLoTrackDef def = {};   // freeing a cleared definition frees nothing
  bool refused = false;    // the options were refused (said): nothing read
  std::string refusal;     // why, when it is said after the read
  bool predefined = false; // read into a predefined track
  const char *label = "";
  int result = 0;
  int track = -1;       // the track read (an audio file's track)
  int reportTrack = -1; // the track its result names
  int audioLoaded = 0, resample = 0;
  bool audioRead = false;   // the audio reader ran
  bool nothingRead = false; // it succeeded, selecting no frame: nothing changed
  bool sdifDamaged = false;
  KeLoTextReport textReport = {};   // what a text read took otherwise
  KeLoJsonRefusal jsonRefusal = {}; // why a .json file was read as text
};

// The read of the file found at path, under the container's lock; an
// exception leaves it with the lock released and the container as it was.
// What the read says, and what follows it, is left to finishRead.
void readFound(MaxKelo *x, int buffer, const char *path, t_object *src, t_symbol *msg, long argc,
               t_atom *argv, int append, int keep, ReadState &s)
{
  std::vector<t_atom> args(argv, argv + (argc > 0 ? argc : 0));
  KeLoContainerSt *c = &x->container;
  DataLock lock(c, true);
  if (!lock) {
    s.refusal = lockRefusalText();
    s.refused = true;
    s.result = -1;
    return;
  }
  parseAudioOptions(&s.audio, args, nullptr, &s.refusal);
  if (!s.refusal.empty()) {
    s.refused = true;
    s.result = -1;
    return;
  }
  KeLoSelection selection;
  keloSelection_init(&selection);
  selectionFrom(&selection, args);
  KeLoBufferOptions *bufferOptions = &s.bufferOptions.options;
  bufferOptionsFrom(bufferOptions, args);
  KeLoTrackDef &def = s.def;
  const bool defMade = keloTrackDef_init(&def, src ? x : nullptr) == 0;
  if (!defMade)
    keloTrackDef_reportOutOfMemory(&def, msg);
  if (!defMade || maxKelo_parseTrackAttribute(&def, msg, (long)args.size(), args.data()) < 0) {
    s.refused = true;
    s.result = -8;
    return;
  }
  const char *m = msg ? msg->s_name : "";
  std::string ext = extensionOf(path);
  int &result = s.result;
  int &track = s.track;
  s.reportTrack = track;
  lastReadSelectedNothing = false;
  // After an audio read: whether it selected nothing of its file.
  auto audioReadDone = [&] {
    s.audioRead = true;
    s.nothingRead = result == 0 && keloAudioFile_lastReadNothing();
    lastReadSelectedNothing = s.nothingRead;
  };
  if (def.name) {
    pthread_mutex_lock(&x->predefMutex);
    t_atom k, v;
    atom_setsym(&k, def.name);
    s.predefined = x->predefNames && keloHash_get(x->predefNames, &k, &v);
    pthread_mutex_unlock(&x->predefMutex);
  }
  if (s.predefined) {
    int t = keloContainer_getTrackIndexByName(c, def.name);
    s.reportTrack = t;
    if (buffer >= c->numBuffers) {
      if (src && x->reportErrors)
        object_error(src, "invalid buffer index %d in %s message", buffer, m);
    } else if (ext == "kelo" || ext == "json" || ext == "sdif" || ext == "mid") {
      if (x->reportErrors)
        object_error(&x->ob, "cannot load this file in a predefined track %s (with message %s)",
                     def.name->s_name, m);
    } else if (ext == "txt") {
      s.label = "text ";
      ReadGuard guard(c, buffer < 0 ? 0 : buffer, t, append);
      if (!guard.ready())
        throw std::bad_alloc();
      result = readText(c, buffer < 0 ? 0 : buffer, t, path, &def, append, &s.textReport);
      if (result < 0)
        guard.restore();
    } else {
      int channels = 0;
      long long frames = 0;
      keloAudioFile_getInfo(path, &channels, &frames);
      KeLoTrackSt *pt = t >= 0 ? keloContainer_getTrackByIndex(c, buffer, t) : nullptr;
      if (pt && !pt->timeTags && pt->mxRows == 1 && pt->mxCols == channels) {
        KeLoReadAttributes a = readerAttributes(&def);
        s.label = "audio ";
        int out = t, replaced = 0;
        ReadGuard guard(c, buffer < 0 ? 0 : buffer, t, append);
        if (!guard.ready())
          throw std::bad_alloc();
        result = keloContainer_importAudioFile(c, buffer < 0 ? 0 : buffer, t, path, &a, append,
                                               &s.audio, &out, &replaced);
        audioReadDone();
        if (result < 0)
          guard.restore();
        if (result == 0 && !s.nothingRead) {
          track = out;
          s.audioLoaded = 1;
          s.resample = s.audio.resample;
        }
      } else if (x->reportErrors) {
        object_error(&x->ob, "incompatible predefined track %s in message %s", def.name->s_name, m);
      }
    }
    return;
  }
  if (buffer >= c->numBuffers || track >= c->numTracks) {
    if (src && x->reportErrors) {
      if (buffer >= c->numBuffers)
        object_error(src, "invalid buffer index %d in %s message", buffer, m);
      else
        object_error(src, "invalid track index %d in %s message", track, m);
    }
    return;
  }
  // The container reader keeps target data and reads through a temporary
  // container itself.
  std::unique_ptr<ReadGuard> guard;
  // A guard that could not keep what it would put back refuses the read.
  auto guardRead = [&] {
    guard.reset(new ReadGuard(c, buffer, track, append));
    if (!guard->ready())
      throw std::bad_alloc();
  };
  if (ext != "kelo")
    guardRead();
  if (ext == "kelo") {
    s.label = "KeLo ";
    result = keloContainer_importSdifContainer(c, buffer, track, path, selection.bufferNumber,
                                               selection.bufferName, selection.trackNumber,
                                               selection.trackName, append, keep);
  } else if (ext == "json") {
    s.label = "JSON ";
    result = keloContainer_readJson(c, buffer, track, path, append, keep);
    s.jsonRefusal = keloJson_lastRefusal();
  } else if (ext == "sdif") {
    s.label = "SDIF ";
    void *text = nullptr;
    keloTrackDef_getPointer(&def, KELO_ATTR_SELECTION, &text, nullptr);
    KeLoReadAttributes a = readerAttributes(&def);
    result = keloContainer_importSdif(c, buffer, track, path, static_cast<const char *>(text), &a,
                                      append);
    s.sdifDamaged = keloSdifFile_lastDamagedRead() && result == 0;
  } else if (ext == "mid" || ext == "midi") {
    s.label = "MIDI ";
    KeLoReadAttributes a = readerAttributes(&def);
    result = keloContainer_importMidi(c, buffer, track, path, &a, append);
  } else {
    s.label = "audio ";
    KeLoReadAttributes a = readerAttributes(&def);
    int out = track, replaced = 0;
    result = keloContainer_importAudioFile(c, buffer, track, path, &a, append, &s.audio, &out,
                                           &replaced);
    audioReadDone();
    if (result == 0 && !s.nothingRead) {
      track = out;
      s.audioLoaded = 1;
      s.resample = s.audio.resample;
      if (bufferOptions->bufferName == gensym("filename"))
        bufferOptions->bufferName = kelo_fileBaseName(path, 0);
    }
  }
  if (result == -3 || result == -4) {
    s.label = "text ";
    if (!guard)
      guardRead();
    result = readText(c, buffer, track, path, &def, append, &s.textReport);
  }
  if (result < 0 && guard)
    guard->restore();
  else if (s.nothingRead && guard)
    guard->returnSetAside();
  s.reportTrack = track;
}

// What follows a read, its lock released: its messages, the predefined
// tracks it may have replaced, the change notice and the reply, each told
// once. Memory that runs out in one of them is said; the read keeps its
// result.
int finishRead(MaxKelo *x, int buffer, const char *path, t_symbol *fileSymbol, t_object *src,
               t_symbol *msg, int notify, KeLoDeferredCall *reply, ReadState &s) noexcept
{
  const KeLoBufferOptions *none = nullptr;
  const int result = s.result;
  if (s.refused) {
    if (!s.refusal.empty())
      afterCall(x, src, "the message of the read not said", path,
                [&] { maxKelo_reportReason(x, s.refusal.c_str(), msg ? msg : gensym("read")); });
    completeRead(x, reply, buffer, s.track, msg, fileSymbol, 0, 0, none, result);
    return result;
  }
  // Why an audio read read nothing, else what the result says of the read;
  // then what an audio read mended or found cut short, and the rest.
  afterCall(x, src, "the messages of the read not said", path, [&] {
    warnJsonRefused(x, src, path, s.jsonRefusal, result == 0);
    if (s.nothingRead)
      warnNothingRead(x, src, path, s.audio);
    else
      reportRead(x, src, result, path, s.label, buffer, s.reportTrack);
    if (s.audioRead)
      warnAudioRead(x, src, path, s.audioLoaded || s.nothingRead);
    if (s.audioRead && result == 0 && !s.nothingRead) {
      warnOffsetRefused(x, msg);
      warnMarkersRefused(x, path);
    }
    if (s.sdifDamaged && src && x->reportErrors)
      object_warn(src, "file '%s' is damaged: the frames before the damage are read", path);
    if (!s.predefined && result == 0 && !s.nothingRead)
      keloTrackDef_warnUnused(&s.def, msg);
    if (result == 0)
      warnTextRead(x, src, path, s.textReport);
  });
  if (!s.predefined)
    afterCall(x, src, "predefined tracks not made", path,
              [&] { maxKelo_applyPredefTracks(x, notify); });
  if (notify)
    maxKelo_tellChange(x, KELO_CONTENT_CHANGED, buffer, -1);
  completeRead(x, reply, buffer, s.track, msg, fileSymbol, s.audioLoaded, s.resample,
               s.nothingRead ? none : &s.bufferOptions.options, result, src, path);
  return result;
}

} // namespace

int maxKelo_read(MaxKelo *x, int buffer, int track, t_symbol **file, t_object *src, t_symbol *msg,
                 long argc, t_atom *argv, int append, int keep, int notify, KeLoDeferredCall *reply)
{
  if (!x)
    return -1;
  const KeLoBufferOptions *none = nullptr;
  t_symbol *given = file ? *file : nullptr;
  char path[kPathSize];
  t_symbol *fileSymbol = given;
  // Finding the file: memory that runs out fails the read before it began.
  auto find = [&]() -> int {
    if (file && *file && (*file)->s_name[0]) {
      const char *name = (*file)->s_name;
      if (!fitsPath(std::strlen(name))) {
        reportNameTooLong(x, src, name, "read");
        return -3;
      }
      if (absolutePath(name)) {
        snprintf(path, sizeof(path), "%s", name);
      } else if (!kzFile_findInMaxPath(name, path, sizeof(path))) {
        // Not found, or found in the default folder at a path too long for one.
        if (!kzFile_extendNameWithMaxPath(name, path, sizeof(path))) {
          reportNameTooLong(x, src, name, "read");
          return -3;
        }
        // The search finds files only: a folder of that name is not missing.
        if (!isFolder(path)) {
          if (x->reportErrors)
            object_error(src ? src : &x->ob, "cannot find file '%s'", name);
          return -2;
        }
      }
    } else {
      if (!kzFile_getPathFromOpenPanel(path, sizeof(path)))
        return -2;
      if (file)
        *file = gensym(path);
    }
    fileSymbol = file && *file ? *file : gensym(path);
    // Only a regular file is opened: a FIFO or a device would block the open.
    struct stat st;
    FILE *probe = nullptr;
    const bool there = stat(path, &st) == 0;
    if (there && S_ISDIR(st.st_mode)) {
      // As any file not opened: a client (no source) says its own message.
      if (src && x->reportErrors)
        object_error(src, "cannot open file '%s' to read: it is a folder", path);
      return -3;
    }
    if (!there)
      std::fprintf(stderr, "%s: %s\n", path, std::strerror(errno));
    else if (!S_ISREG(st.st_mode))
      std::fprintf(stderr, "%s: not a regular file\n", path);
    else if (!(probe = std::fopen(path, "r")))
      std::fprintf(stderr, "%s: %s\n", path, std::strerror(errno));
    if (!probe) {
      if (src && x->reportErrors)
        object_error(src, "cannot open file '%s' to read", path);
      return -3;
    }
    std::fclose(probe);
    return 0;
  };
  int found;
  try {
    found = find();
  } catch (const std::bad_alloc &) {
    if (src && x->reportErrors)
      afterCall(x, src, "the message of the read not said", "", [&] {
        object_error(src, "out of memory reading data from file '%s'", given ? given->s_name : "");
      });
    found = -8;
  }
  if (found < 0) {
    completeRead(x, reply, buffer, track, msg, fileSymbol, 0, 0, none, found);
    return found;
  }

  // Memory that runs out in the read fails it, with its message; what
  // follows a read that is done does not.
  ReadState s;
  s.track = track;
  try {
    readFound(x, buffer, path, src, msg, argc, argv, append, keep, s);
  } catch (const std::bad_alloc &) {
    afterCall(x, src, "the message of the read not said", path,
              [&] { reportRead(x, src, -8, path, "", buffer, track); });
    completeRead(x, reply, buffer, track, msg, fileSymbol, 0, 0, none, -8);
    return -8;
  }
  return finishRead(x, buffer, path, fileSymbol, src, msg, notify, reply, s);
}

namespace {

// What a write that wrote its file did not write: cue points left out (and
// those of the track's own file written instead: cuesKept) or cut, values
// written as null.
void sayWritten(MaxKelo *x, t_object *src, const char *path, const char *label,
                const KeLoAudioOptions &audio, const MarkerOptions &markers, bool audioFile,
                int result, int cuesSkipped, bool cuesKept, long long cuesDropped,
                long long labelsCut, long long nulls)
{
  if (result >= 0 && label && label[0] && src && x->reportErrors) {
    const std::string why = cuesNotWritten(audio, markers, audioFile, cuesSkipped);
    if (!why.empty() && cuesKept)
      object_warn(src,
                  "no markers written into file '%s': %s; it holds the cue points of the "
                  "track's own file",
                  path, why.c_str());
    else if (!why.empty())
      object_warn(src, "no cue points written into file '%s': %s", path, why.c_str());
  }
  if (result >= 0 && cuesDropped > 0 && src && x->reportErrors)
    object_warn(src, "%lld cue points not written into file '%s': an AIFF file holds at most 65535",
                cuesDropped, path);
  if (result >= 0 && labelsCut > 0 && src && x->reportErrors)
    object_warn(src,
                "%lld cue %s cut to 254 bytes in file '%s': an AIFF marker name holds at most 254",
                labelsCut, labelsCut == 1 ? "label" : "labels", path);
  if (result >= 0 && nulls > 0 && src && x->reportErrors)
    object_warn(src, "%lld %s (NaN or infinity) written as null into file '%s': %s back as 0",
                nulls, nulls == 1 ? "value" : "values", path,
                nulls == 1 ? "it reads" : "they read");
}

} // namespace

int maxKelo_write(MaxKelo *x, int buffer, int track, t_symbol **file, int scope, t_object *src,
                  t_symbol *msg, long argc, t_atom *argv, KeLoDeferredCall *reply)
{
  if (!x)
    return -1;
  auto complete = [&](int written, int result) {
    maxKelo_reportCompletion(reply, buffer, track, msg, file && *file ? *file : gensym(""), written,
                             0, 0, nullptr, result);
  };
  char path[kPathSize];
  KeLoContainerSt *c = &x->container;
  if (file && *file && (*file)->s_name[0]) {
    const char *name = (*file)->s_name;
    bool fits = fitsPath(std::strlen(name));
    if (fits && absolutePath(name))
      snprintf(path, sizeof(path), "%s", name);
    else if (fits) // fails only when the default folder and the name make too long a path
      fits = kzFile_extendNameWithMaxPath(name, path, sizeof(path)) != nullptr;
    if (!fits) {
      reportNameTooLong(x, src, name, "write");
      complete(0, -3);
      return -3;
    }
  } else {
    t_fourcc types[10] = {0x4B454C4F /* KELO */};
    long numTypes = 1;
    if (scope == -2) {
      types[numTypes++] = 0x6D545854; // "mTXT"
      t_symbol *audioKey = gensym("AudioFile");
      DataLock lock(c, false);
      KeLoTrackSt *t = lock ? keloContainer_getTrackByIndex(c, buffer, track) : nullptr;
      t_atom v;
      bool audioTrack = t && keloTrack_getInfo(t, audioKey, &v) &&
                        (v.a_type == A_LONG || v.a_type == A_FLOAT) && atom_getfloat(&v) != 0;
      lock.unlock();
      if (audioTrack)
        for (const char *code : {"AIFF", "WAVE", "Mp3 ", "FLAC", "OGG", "CAF ", "AAC", "NxTS"})
          types[numTypes++] = typeCode(code);
    }
    if (!kzFile_getPathFromSavePanelExtended(path, sizeof(path), types, numTypes)) {
      complete(0, -2);
      return -2;
    }
    if (file)
      *file = gensym(path);
  }
  // ".kelo" is added to a name without extension: it must fit too.
  if (extensionOf(path).empty() && !fitsPath(std::strlen(path) + 5)) {
    reportNameTooLong(x, src, path, "write");
    complete(0, -3);
    return -3;
  }
  std::vector<t_atom> args(argv, argv + (argc > 0 ? argc : 0));
  safefile::clearLastReason();
  DataLock lock(x, false, msg ? msg : gensym("write"));
  if (!lock) {
    complete(0, -1);
    return -1;
  }
  KeLoAudioOptions audio;
  keloAudioOptions_init(&audio);
  MarkerOptions markers;
  parseAudioOptions(&audio, args, &markers);
  KeLoTrackDef def = {}; // freeing a cleared definition frees nothing
  struct FreeDef {
    KeLoTrackDef *d;
    ~FreeDef() { keloTrackDef_free(d); }
  } freeDef{&def};
  const bool defMade = keloTrackDef_init(&def, src ? x : nullptr) == 0;
  if (!defMade)
    keloTrackDef_reportOutOfMemory(&def, msg);
  if (!defMade || maxKelo_parseTrackAttribute(&def, msg, (long)args.size(), args.data()) < 0) {
    lock.unlock();
    complete(0, -8);
    return -8;
  }
  int result = 0, written = 0, cuesSkipped = KELO_CUES_WRITTEN;
  bool cuesKept = false;
  long long cuesDropped = 0, labelsCut = 0;
  long long nulls = 0;
  bool audioFile = false;
  const char *label = "";
  std::string ext = extensionOf(path);
  if (c->numTracks <= 0) {
    lock.unlock();
    if (src && x->reportErrors)
      object_error(src, "empty KeLo container");
    complete(0, -7);
    return -7;
  }
  if (buffer >= c->numBuffers) {
    result = -10;
  } else if (track >= c->numTracks) {
    if (src && x->reportErrors)
      object_error(src, "invalid track index %d in %s message", track, msg ? msg->s_name : "");
  } else if (ext.empty() || ext == "kelo") {
    label = "KeLo ";
    if (ext.empty()) {
      std::strcat(path, ".kelo"); // room checked above
      if (file)
        *file = gensym(path);
    }
    result = keloContainer_exportSdif(c, buffer, track, path, &audio);
    if (result == -11 && track < 0 && c->numTracks > KELO_FILE_MAX_TRACKS) {
      if (src && x->reportErrors)
        object_error(src,
                     "cannot write %d tracks into a KeLo file: it holds at most %d tracks a buffer",
                     c->numTracks, KELO_FILE_MAX_TRACKS);
      label = nullptr; // said: no second message
    }
  } else if (ext == "sdif") {
    label = "SDIF ";
    result = keloTrack_exportSdif(c, buffer, track, path);
  } else if (ext == "json") {
    label = "JSON ";
    result = keloContainer_writeJson(c, buffer, track, path, &audio);
    nulls = keloJson_lastNulls();
  } else if (ext == "txt") {
    label = "text ";
    double scale = 1.0;
    keloTrackDef_getDouble(&def, KELO_ATTR_TIMESCALE, &scale);
    result = keloContainer_exportText(c, buffer, track, path, scale, &audio);
  } else {
    label = "audio ";
    audioFile = true;
    result = keloContainer_exportAudioFile(c, buffer, track, path, &audio);
    written = result >= 0;
    cuesSkipped = keloAudioFile_lastCuesSkipped();
    cuesKept = keloAudioFile_lastCuesKept() != 0;
    cuesDropped = keloAudioFile_lastCuesDropped();
    labelsCut = keloAudioFile_lastLabelsCut();
  }
  lock.unlock();
  // A file written stays written: memory that runs out in saying how is said.
  afterCall(x, src, "the messages of the write not said", path, [&] {
    if (label)
      reportWrite(x, src, result, path, label, buffer, msg);
    sayWritten(x, src, path, label, audio, markers, audioFile, result, cuesSkipped, cuesKept,
               cuesDropped, labelsCut, nulls);
  });
  if (result > 0)
    result = 0;
  complete(written, result);
  return result;
}

int maxKelo_writeTracks(MaxKelo *x, int buffer, const char *basePath, t_object *src, t_symbol *msg,
                        long argc, t_atom *argv, KeLoDeferredCall *reply)
{
  if (!x || !basePath)
    return -1;
  std::string base = basePath;
  struct stat st;
  if (stat(basePath, &st) == 0 && S_ISDIR(st.st_mode)) {
    // A folder: the files are named after the container ("kelo" without name).
    if (base.empty() || base.back() != '/')
      base += '/';
    base += x->name && x->name->s_name[0] ? safeFilePart(x->name->s_name) : std::string("kelo");
    base += ".txt";
  }
  size_t slash = base.rfind('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::string ext = "txt";
  size_t dot = base.find('.', nameStart);
  if (dot != std::string::npos) {
    size_t last = base.rfind('.');
    if (last + 1 < base.size())
      ext = base.substr(last + 1);
    base.resize(dot);
  }
  KeLoContainerSt *c = &x->container;
  DataLock lock(x, false, msg ? msg : gensym("writetracks"));
  if (!lock)
    return -1;
  int result = 0;
  int b0 = buffer >= 0 ? buffer : 0, b1 = buffer >= 0 ? buffer : c->numBuffers - 1;
  for (int b = b0; b <= b1 && b < c->numBuffers; ++b)
    for (int t = 0; t < c->numTracks; ++t) {
      t_symbol *name = keloContainer_getTrackName(c, t);
      std::string file = base + "-";
      file += name && name->s_name[0] ? safeFilePart(name->s_name) : "t" + std::to_string(t + 1);
      if (c->numBuffers > 1)
        file += "-b" + std::to_string(b + 1);
      file += "." + ext;
      t_symbol *f = gensym(file.c_str());
      result = maxKelo_write(x, b, t, &f, -2, src, msg, argc, argv, reply);
    }
  return result;
}

// ---- names

t_symbol *kelo_fileBaseName(const char *path, int keepExtension)
{
  if (!path)
    return gensym("");
  const char *slash = std::strrchr(path, '/');
  std::string base = slash ? slash + 1 : path;
  size_t dot = base.rfind('.');
  if (!keepExtension && dot != std::string::npos)
    base.resize(dot);
  return gensym(base.c_str());
}

int kelo_isMaxPath(t_symbol *path)
{
  const char *p = path ? path->s_name : "";
  return std::strncmp(p, "C74", 3) == 0 || std::strncmp(p, "/C74", 4) == 0 ||
         std::strstr(p, ":/") != nullptr;
}

// ---- option records

void keloSelection_init(KeLoSelection *s)
{
  s->trackName = nullptr;
  s->trackNumber = -1;
  s->bufferName = nullptr;
  s->bufferNumber = -1;
}

void keloBufferOptions_init(KeLoBufferOptions *o)
{
  keloHash_init(&o->info, 1);
  o->bufferName = nullptr;
}

void keloBufferOptions_free(KeLoBufferOptions *o)
{
  keloHash_deinit(&o->info);
}

void keloContainer_applyBufferOptions(KeLoContainerSt *c, int buffer, const KeLoBufferOptions *o)
{
  if (!c || !o || c->numBuffers <= 0)
    return;
  if (o->bufferName && buffer >= 0 && buffer < c->numBuffers)
    keloContainer_setBufferName(c, buffer, o->bufferName); // refused when another has it
  int b = std::max(0, std::min(buffer, c->numBuffers - 1));
  t_atom key, value;
  for (int i = 0; keloHash_getByIndex(&o->info, i, &key, &value); ++i)
    if (key.a_type == A_SYM)
      keloContainer_setBufferInfo(c, b, key.a_w.w_sym, &value);
}

long maxKelo_parseAudioOptions(KeLoAudioOptions *o, t_symbol *msg, long argc, t_atom *argv)
{
  (void)msg;
  std::vector<t_atom> args(argv, argv + (argc > 0 ? argc : 0));
  parseAudioOptions(o, args);
  return putBack(args, argc, argv);
}

long maxKelo_parseSelection(KeLoSelection *s, t_symbol *msg, long argc, t_atom *argv)
{
  (void)msg;
  std::vector<t_atom> args(argv, argv + (argc > 0 ? argc : 0));
  selectionFrom(s, args);
  return putBack(args, argc, argv);
}

long maxKelo_parseBufferOptions(KeLoBufferOptions *o, t_symbol *msg, long argc, t_atom *argv)
{
  (void)msg;
  std::vector<t_atom> args(argv, argv + (argc > 0 ? argc : 0));
  bufferOptionsFrom(o, args);
  return putBack(args, argc, argv);
}

// ---- completion records

void maxKelo_reportCompletion(KeLoDeferredCall *call, int buffer, int track, t_symbol *msg,
                              t_symbol *file, int flag, int resample, long count,
                              const t_atom *atoms, int result)
{
  if (!call || !call->fn)
    return;
  call->index1 = buffer;
  call->index2 = track;
  call->value1 = (int64_t)(t_ptr_int)msg;
  call->value2 = (int64_t)(t_ptr_int)file;
  call->extra[0] = flag;
  call->extra[1] = resample;
  call->extra[2] = result;
  // A record filled twice (one record for several writes) must not leak the
  // earlier payload.
  sysmem_freeptr(call->payload);
  call->payload = nullptr;
  call->value32 = 0;
  if (count > 0 && atoms) {
    call->payload = sysmem_newptr((t_ptr_size)(sizeof(t_atom) * (size_t)count));
    if (call->payload) {
      std::memcpy(call->payload, atoms, sizeof(t_atom) * (size_t)count);
      call->value32 = (int)count;
    }
  }
  qelem_set(call->qelem);
}

KeLoDeferredCall *maxKelo_takeDeferredCall(long *argc, t_atom **argv)
{
  if (!argc || !argv || *argc <= 0 || !*argv || (*argv)[0].a_type != A_OBJ)
    return nullptr;
  KeLoDeferredCall *call = reinterpret_cast<KeLoDeferredCall *>((*argv)[0].a_w.w_obj);
  --*argc;
  ++*argv;
  return call;
}

// ---- all tracks of a buffer into one text file

int maxKelo_writeBufferData(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv,
                            KeLoDeferredCall *reply)
{
  if (!x)
    return -1;
  int positional = maxKelo_countPositionalArgs(x, msg, argc, argv, 0);
  if (positional < 1) {
    maxKelo_reportReason(x, "writeBufferData: missing argument", msg);
    return -1;
  }
  int buffer;
  {
    DataLock lock(x, false, msg); // a read on another thread is waited for
    buffer = lock ? maxKelo_getBufferArg(x, argv, 0, msg) : KELO_INVALID_INDEX;
  }
  if (buffer == KELO_INVALID_INDEX)
    return -1;
  char path[kPathSize] = "";
  int result = 0;
  bool havePath = false;
  if (positional >= 2 && argv[1].a_type == A_SYM)
    havePath = kzFile_extendNameWithMaxPath(argv[1].a_w.w_sym->s_name, path, sizeof(path));
  else
    havePath = kzFile_getPathFromSavePanel(path, sizeof(path));
  const bool named = positional >= 2 && argv[1].a_type == A_SYM;
  // A given name fails only when too long for a path; ".txt" must fit too.
  std::string tooLong;
  if (havePath && extensionOf(path) != "txt" && !fitsPath(std::strlen(path) + 4))
    tooLong = path;
  else if (!havePath && named)
    tooLong = argv[1].a_w.w_sym->s_name;
  if (!tooLong.empty()) {
    path[0] = 0;
    result = -3;
  } else if (!havePath) {
    path[0] = 0;
    result = -2;
  } else {
    if (extensionOf(path) != "txt")
      std::strcat(path, ".txt"); // room checked above
    KeLoContainerSt *c = &x->container;
    safefile::clearLastReason();
    DataLock lock(x, false, msg);
    if (!lock)
      return -1;
    if (c->numTracks <= 0)
      result = -7;
    else if (buffer >= c->numBuffers)
      result = -10;
    else
      result = keloContainer_writeBufferDataText(c, buffer, path);
  }
  if (x->reportErrors) {
    switch (result) {
    case -12:
      object_warn(&x->ob, "writeBufferData: empty KeLo container");
      break;
    case -11:
      object_error(&x->ob, "writeBufferData: invalid tracks format");
      break;
    case -10:
      object_error(&x->ob, "writeBufferData: invalid buffer index %d", buffer);
      break;
    case -9:
      object_error(&x->ob, "writeBufferData: cannot write data into file '%s'%s", path,
                   writeReason().c_str());
      break;
    case -7:
      object_error(&x->ob, "writeBufferData: empty KeLo container");
      break;
    case -4:
      object_error(&x->ob, "writeBufferData: invalid file extension");
      break;
    case -3:
      if (!tooLong.empty())
        object_error(&x->ob, "writeBufferData: cannot open file '%s' to write: %s", tooLong.c_str(),
                     std::strerror(ENAMETOOLONG));
      else
        object_error(&x->ob, "writeBufferData: cannot open file '%s' to write%s", path,
                     writeReason().c_str());
      break;
    default:
      break;
    }
  }
  maxKelo_reportCompletion(reply, buffer, -1, msg, gensym(path), 0, 0, 0, nullptr, result);
  return result;
}

void maxKelo_writeBufferDataMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  KeLoDeferredCall *reply = maxKelo_takeDeferredCall(&argc, &argv);
  maxKelo_writeBufferData(x, msg, argc, argv, reply);
}
