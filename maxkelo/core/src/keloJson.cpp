// Container JSON files ("kelojson1") through JUCE's var / DynamicObject / JSON.
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "kelocore/keloContainerCore.h"
#include "kelocore/keloContainerTracks.h"
#include "kelocore/keloFormats.h"
#include "kelocore/keloTrackOps.h"
#include "kelodata/keloSize.h"
#include "kelodata/keloTrack.h"

namespace {

using juce::var;

// Symbol names are UTF-8 as they stand. A name that is not valid UTF-8 is
// taken byte by byte (as Latin-1), the one reading of it that cannot fail.
juce::String text(const char *s)
{
  if (!s || !*s)
    return {};
  if (juce::CharPointer_UTF8::isValidString(s, (int)std::strlen(s)))
    return juce::String::fromUTF8(s);
  juce::String out;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p)
    out += (juce::juce_wchar)*p;
  return out;
}

void putUtf8(juce::juce_wchar c, std::string &out)
{
  if (c < 0x80) {
    out += (char)c;
  } else if (c < 0x800) {
    out += (char)(0xC0 | (c >> 6));
    out += (char)(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += (char)(0xE0 | (c >> 12));
    out += (char)(0x80 | ((c >> 6) & 0x3F));
    out += (char)(0x80 | (c & 0x3F));
  } else {
    out += (char)(0xF0 | (c >> 18));
    out += (char)(0x80 | ((c >> 12) & 0x3F));
    out += (char)(0x80 | ((c >> 6) & 0x3F));
    out += (char)(0x80 | (c & 0x3F));
  }
}

// The UTF-8 bytes of a parsed string. The parser makes one character of each
// \uXXXX escape, so an escaped surrogate pair arrives as two surrogates: they
// are joined into the character they stand for.
std::string bytesOf(const juce::String &s)
{
  std::string out;
  for (auto p = s.getCharPointer(); !p.isEmpty();) {
    juce::juce_wchar c = p.getAndAdvance();
    if (c >= 0xD800 && c < 0xDC00 && !p.isEmpty()) {
      juce::juce_wchar low = *p;
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++p;
      }
    }
    putUtf8(c, out);
  }
  return out;
}

var number(double v)
{
  return std::isfinite(v) ? var(v) : var(); // NaN and infinities as null
}

// An integer of the document, clipped to int (a number out of range is no
// size that could be had anyway).
int intOf(const var &v)
{
  double d = v.isInt() || v.isInt64() ? (double)(juce::int64)v : (double)v;
  if (!(d == d))
    return 0;
  return (int)std::max<double>(INT_MIN, std::min<double>(INT_MAX, std::trunc(d)));
}

var atomToJson(const t_atom &a)
{
  switch (a.a_type) {
  case A_LONG:
    return var((juce::int64)a.a_w.w_long);
  case A_FLOAT:
    return number(a.a_w.w_float);
  case A_SYM:
    return var(text(a.a_w.w_sym ? a.a_w.w_sym->s_name : ""));
  default:
    return var(juce::String());
  }
}

// Text form back to an atom: digits (after a leading digit or '-') make an
// integer, digits and '.' a float, anything else a symbol.
t_atom atomFromText(const juce::String &s)
{
  t_atom a;
  std::string text = bytesOf(s);
  bool digitsOnly = !text.empty() && (std::isdigit((unsigned char)text[0]) || text[0] == '-');
  bool number = digitsOnly;
  for (size_t i = 1; i < text.size() && number; ++i) {
    if (!std::isdigit((unsigned char)text[i])) {
      digitsOnly = false;
      if (text[i] != '.')
        number = false;
    }
  }
  if (number && digitsOnly)
    atom_setlong(&a, (t_atom_long)std::strtoll(text.c_str(), nullptr, 10));
  else if (number)
    atom_setfloat(&a, std::strtod(text.c_str(), nullptr));
  else
    atom_setsym(&a, gensym(text.c_str()));
  return a;
}

var infoArray(KeLoHashSt *table)
{
  juce::Array<var> out;
  int n = table ? keloHash_getNumEntries(table) : 0;
  for (int i = 0; i < n; ++i) {
    t_atom k, v;
    if (!keloHash_getByIndex(table, i, &k, &v))
      continue;
    out.add(k.a_type == A_SYM ? var(text(k.a_w.w_sym->s_name)) : atomToJson(k));
    out.add(atomToJson(v));
  }
  return out;
}

juce::String sym(t_symbol *s)
{
  return text(s ? s->s_name : "");
}

t_symbol *symOf(const var &v)
{
  return gensym(bytesOf(v.toString()).c_str());
}

int valuesPerFrame(const KeLoTrackSt *t)
{
  return keloTrack_getValuesPerFrame(t);
}

var bufferData(KeLoTrackSt *t, const KeLoAudioOptions *o)
{
  auto *obj = new juce::DynamicObject();
  var result(obj);
  keloTrack_resetRingOnly(t);
  int first = 0, count = t->size;
  bool partial = false;
  if (!t->timeTags) {
    int start = o && o->startFrame > 0 ? std::min(o->startFrame, t->size) : 0;
    int n = o && o->numFrames > 0 ? o->numFrames : t->size;
    if (n > t->size - start)
      n = t->size - start;
    partial = start != 0 || n != t->size;
    first = start;
    count = n;
  }
  int external = 0;
  if (!partial && keloTrack_getInfoInt(t, gensym("ExternalFile"), &external) && external != 0)
    count = 0;
  obj->setProperty("maxSize", t->maxSize);
  obj->setProperty("size", count);
  obj->setProperty("sampleRate", number(t->sampleRate));
  obj->setProperty("sampleOffset", number(t->sampleOffset));
  obj->setProperty("mxRows", t->mxRows);
  obj->setProperty("mxCols", t->mxCols);
  int vpf = valuesPerFrame(t);
  if (t->mxVarRows) {
    juce::Array<var> rows;
    for (int f = first; f < first + count; ++f)
      rows.add(t->mxVarRows[f]);
    obj->setProperty("mxVarRows", rows);
  }
  if (count > 0 && t->mxData && vpf > 0) {
    juce::Array<var> data;
    data.ensureStorageAllocated((int)std::max(
        0LL, std::min<long long>(INT_MAX, keloSize_product(count, vpf, sizeof(var)))));
    for (int f = first; f < first + count; ++f) {
      int n = t->mxVarRows ? std::min(t->mxVarRows[f], t->mxRows) * t->mxCols : vpf;
      const float *p = t->mxData + (size_t)f * vpf;
      for (int i = 0; i < n; ++i)
        data.add(number(p[i]));
    }
    obj->setProperty("mxData", data);
  }
  if (count > 0 && t->timeTags) {
    juce::Array<var> tags;
    for (int f = first; f < first + count; ++f)
      tags.add(number(t->timeTags[f]));
    obj->setProperty("timeTags", tags);
  }
  if (count > 0 && t->nonNumerics && t->nonNumType > 0) {
    juce::Array<var> symbols;
    for (int f = first; f < first + count; ++f)
      symbols.add(sym(keloTrack_getNonNumericSymbol(t, f)));
    obj->setProperty("nonNumerics", symbols);
  }
  pthread_rwlock_rdlock(&t->infoLock);
  if (keloHash_getNumEntries(&t->info) > 0)
    obj->setProperty("info", infoArray(&t->info));
  pthread_rwlock_unlock(&t->infoLock);
  if (t->ringSize > 0)
    obj->setProperty("ringTail", t->ringSize);
  return result;
}

var trackEntry(KeLoContainerSt *c, int b0, int nb, int track, const KeLoAudioOptions *o)
{
  auto *obj = new juce::DynamicObject();
  var result(obj);
  KeLoTrackSt *t0 = keloContainer_getTrackByIndex(c, 0, track);
  if (t_symbol *name = keloContainer_getTrackName(c, track))
    obj->setProperty("name", sym(name));
  obj->setProperty("mxCols", t0 ? t0->mxCols : 0);
  obj->setProperty("mxRows", t0 ? t0->mxRows : 0);
  obj->setProperty("hasVarRows", t0 && t0->mxVarRows != nullptr);
  juce::Array<var> colNames;
  int named = 0;
  for (int i = 0; t0 && i < t0->mxCols; ++i)
    if (t_symbol *s = keloContainer_getTrackMxColName(c, track, i)) {
      colNames.add(sym(s));
      ++named;
    }
  if (named > 0)
    obj->setProperty("mxColNames", colNames);
  obj->setProperty("hasTimeTags", t0 && t0->timeTags != nullptr);
  t_symbol *type = t0 ? keloNonNumUserType_getName(t0->nonNumType) : nullptr;
  obj->setProperty("nonNumType", sym(type ? type : gensym("none")));
  int maxSize = 0;
  for (int b = b0; b < b0 + nb; ++b)
    if (KeLoTrackSt *t = keloContainer_getTrackByIndex(c, b, track))
      maxSize = std::max(maxSize, t->maxSize);
  obj->setProperty("maxSize", maxSize);
  juce::Array<var> buffers;
  for (int b = b0; b < b0 + nb; ++b)
    if (KeLoTrackSt *t = keloContainer_getTrackByIndex(c, b, track))
      buffers.add(bufferData(t, o));
  obj->setProperty("buffers", buffers);
  return result;
}

// Writes text to a temporary file beside the path and moves it over the
// path only when complete: the old file is kept when anything fails.
bool writeReplacing(const char *path, const juce::String &text)
{
  juce::File target(juce::String::fromUTF8(path));
  juce::TemporaryFile temp(target);
  {
    juce::FileOutputStream out(temp.getFile(), 16384);
    if (!out.openedOk())
      return false;
    if (!out.writeText(text, false, false, "\n"))
      return false;
    out.flush();
    if (out.getStatus().failed())
      return false;
  }
  return temp.overwriteTargetFileWithTemporary();
}

void setInfo(KeLoTrackSt *t, const var &pairs)
{
  if (const juce::Array<var> *a = pairs.getArray())
    for (int i = 0; i + 1 < a->size(); i += 2) {
      t_atom v = atomFromText((*a)[i + 1].toString());
      keloTrack_setInfo(t, symOf((*a)[i]), &v);
    }
}

void setBufferInfo(KeLoContainerSt *c, int buffer, const var &pairs)
{
  if (const juce::Array<var> *a = pairs.getArray())
    for (int i = 0; i + 1 < a->size(); i += 2) {
      t_atom v = atomFromText((*a)[i + 1].toString());
      keloContainer_setBufferInfo(c, buffer, symOf((*a)[i]), &v);
    }
}

// Element i of an array, or void for anything else (var's own indexing
// requires an array and a valid index).
var elem(const var &v, int i)
{
  const juce::Array<var> *a = v.getArray();
  return a && i >= 0 && i < a->size() ? (*a)[i] : var();
}

int arraySize(const var &v)
{
  const juce::Array<var> *a = v.getArray();
  return a ? a->size() : 0;
}

// One buffer-data object into the track of (buffer, index); every array is
// read within its bounds and within the track's storage.
// False when the track could not be rebuilt for the data.
bool readBufferData(KeLoContainerSt *c, int buffer, int index, const var &data)
{
  KeLoTrackSt *t = keloContainer_getTrackByIndex(c, buffer, index);
  if (!t || !data.isObject())
    return true;
  int maxSize = intOf(data["maxSize"]);
  int size = intOf(data["size"]);
  int ringTail = data.hasProperty("ringTail") ? intOf(data["ringTail"]) : t->ringSize;
  if (ringTail <= 0 && t->ringSize <= 0)
    ringTail = t->ringSize;
  if ((maxSize > 0 && maxSize != t->maxSize) || ringTail != t->ringSize) {
    KeLoTrackSt *r = keloContainer_setTrackKind(
        c, buffer, index, maxSize > 0 ? maxSize : t->maxSize, t->mxRowsRequested,
        t->mxColsRequested, -1, t->timeTags != nullptr, t->mxVarRows != nullptr, ringTail);
    if (!r)
      return false;
    t = r;
  }
  int s0 = t->pendingSize;
  int added = size > 0 ? keloTrack_append(t, size) : 0;
  keloTrack_setSampleRate(t, (double)data["sampleRate"]);
  keloTrack_setSampleOffset(t, (double)data["sampleOffset"]);
  if (t->mxVarRows) {
    const juce::Array<var> *rows = data["mxVarRows"].getArray();
    for (int k = 0; rows && k < added && k < rows->size(); ++k)
      t->mxVarRows[s0 + k] = std::max(0, std::min(intOf((*rows)[k]), t->mxRows));
  }
  if (t->timeTags) {
    const juce::Array<var> *tags = data["timeTags"].getArray();
    for (int k = 0; tags && k < added && k < tags->size(); ++k)
      t->timeTags[s0 + k] = (double)(*tags)[k];
  }
  int vpf = valuesPerFrame(t);
  if (t->mxData && vpf > 0) {
    const juce::Array<var> *values = data["mxData"].getArray();
    int pos = 0, n = values ? values->size() : 0;
    for (int k = 0; k < added && pos < n; ++k) {
      int count = t->mxVarRows ? t->mxVarRows[s0 + k] * t->mxCols : vpf;
      float *p = t->mxData + (size_t)(s0 + k) * vpf;
      for (int i = 0; i < count && pos < n; ++i)
        p[i] = (float)(double)(*values)[pos++];
    }
  }
  if (t->nonNumerics && t->nonNumType > 0) {
    const juce::Array<var> *symbols = data["nonNumerics"].getArray();
    for (int k = 0; symbols && k < added && k < symbols->size(); ++k) {
      t_symbol *s = symOf((*symbols)[k]);
      if (t->nonNumType == KELO_NONNUM_LABEL)
        keloTrack_setLabel(t, s0 + k, s);
      else
        keloTrack_setNonNumericSymbol(t, s0 + k, s);
    }
  }
  setInfo(t, data["info"]);
  keloTrack_changedSilently(t);
  return true;
}

// The track of an entry: the container's track of that name, or a new one.
int trackForEntry(KeLoContainerSt *c, const var &entry)
{
  t_symbol *name = nullptr;
  juce::String n = entry["name"].toString();
  if (n.isNotEmpty())
    name = gensym(bytesOf(n).c_str());
  int index = name ? keloContainer_getTrackIndexByName(c, name) : -1;
  if (index >= 0)
    return index;
  int type = entry["nonNumType"].toString() == "label" ? KELO_NONNUM_LABEL : KELO_NONNUM_NONE;
  KeLoTrackSt *t =
      keloTrack_createEmpty(intOf(entry["maxSize"]), intOf(entry["mxRows"]), intOf(entry["mxCols"]),
                            type, (bool)entry["hasTimeTags"], (bool)entry["hasVarRows"]);
  if (!t)
    return -1;
  index = keloContainer_addTrack(c, 0, t, name);
  if (index < 0) {
    keloTrack_retain(t);
    keloTrack_release(t);
    return -1;
  }
  if (const juce::Array<var> *cols = entry["mxColNames"].getArray()) {
    keloContainer_setTrackMxColNamesCount(c, index, cols->size());
    for (int i = 0; i < cols->size(); ++i)
      keloContainer_setTrackMxColName(c, index, i, symOf((*cols)[i]));
  }
  return index;
}

} // namespace

void keloAudioOptions_init(KeLoAudioOptions *o)
{
  o->loadMarkers = 0;
  o->writeMarkers = 0;
  o->markerTrackName = gensym("");
  o->markerTrackIndex = -1;
  o->startChannel = 0;
  o->numChannels = -1;
  o->startFrame = 0;
  o->numFrames = -1;
  o->resample = 0;
}

void keloReadAttributes_init(KeLoReadAttributes *a)
{
  a->name = nullptr;
  a->maxsize = a->matrixrows = a->matrixcols = a->matrixvarrows = a->timetagged = -1;
  a->extradata = -1;
  a->ringtail = -1;
  a->samplerate = a->sampleoffset = KELO_UNSET_DOUBLE;
  a->info = nullptr;
  a->colNames = nullptr;
  a->colNamesCount = 0;
}

int keloContainer_writeJson(KeLoContainerSt *c, int buffer, int track, const char *path,
                            const KeLoAudioOptions *o)
{
  keloContainer_lockShared(c);
  int b0 = 0, nb = c->numBuffers;
  if (buffer >= 0) {
    b0 = std::min(buffer, c->numBuffers - 1);
    nb = 1;
  }
  int t0 = 0, nt = c->numTracks;
  if (track >= 0 && c->numTracks > 0) {
    t0 = std::min(track, c->numTracks - 1);
    nt = 1;
  }
  auto *root = new juce::DynamicObject();
  var doc(root);
  root->setProperty("format", "kelojson1");
  root->setProperty("numBuffers", nb);
  root->setProperty("numTracks", nt);
  bool anyName = false, anyInfo = false;
  for (int b = b0; b < b0 + nb; ++b) {
    anyName = anyName || keloContainer_getBufferName(c, b);
    KeLoHashSt *info = keloContainer_getBufferInfoTable(c, b);
    anyInfo = anyInfo || (info && keloHash_getNumEntries(info) > 0);
  }
  if (anyName) {
    juce::Array<var> names;
    for (int b = b0; b < b0 + nb; ++b)
      names.add(sym(keloContainer_getBufferName(c, b)));
    root->setProperty("bufferNames", names);
  }
  if (anyInfo) {
    juce::Array<var> infos;
    pthread_rwlock_rdlock(&c->bufferInfoLock);
    for (int b = b0; b < b0 + nb; ++b)
      infos.add(infoArray(keloContainer_getBufferInfoTable(c, b)));
    pthread_rwlock_unlock(&c->bufferInfoLock);
    root->setProperty("bufferInfos", infos);
  }
  juce::Array<var> tracks;
  for (int t = t0; t < t0 + nt; ++t)
    tracks.add(trackEntry(c, b0, nb, t, o));
  root->setProperty("tracks", tracks);
  keloContainer_unlock(c);
  return writeReplacing(path, juce::JSON::toString(doc, false)) ? 0 : -3;
}

int keloContainer_readJson(KeLoContainerSt *c, int buffer, int track, const char *path, int append,
                           int keep)
{
  if (buffer >= c->numBuffers && c->numBuffers > 0)
    buffer = c->numBuffers - 1;
  if (track >= c->numTracks && c->numTracks > 0)
    track = c->numTracks - 1;
  juce::File file(juce::String::fromUTF8(path));
  var doc;
  if (!juce::JSON::parse(file.loadFileAsString(), doc).wasOk() || !doc.isObject())
    return -3;
  if (doc["format"].toString() != "kelojson1")
    return -4;
  int numBuffers = std::max(0, intOf(doc["numBuffers"]));
  int numTracks = std::max(0, intOf(doc["numTracks"]));
  const var &tracks = doc["tracks"];
  numTracks = std::min(numTracks, arraySize(tracks));
  const var &names = doc["bufferNames"];
  const var &infos = doc["bufferInfos"];
  // A track or buffer that cannot be made refuses the file (-8): nothing of
  // it is kept by the caller.
  if (buffer < 0) {
    std::vector<int> targets;
    if (!append) {
      keloContainer_setNumBuffers(c, 0);
      if (keloContainer_setNumBuffers(c, std::max(1, numBuffers)) != std::max(1, numBuffers))
        return -8;
      for (int i = 0; i < numBuffers; ++i) {
        targets.push_back(i);
        juce::String n = elem(names, i).toString();
        if (n.isNotEmpty())
          keloContainer_setBufferName(c, i, gensym(bytesOf(n).c_str()));
        setBufferInfo(c, i, elem(infos, i));
      }
    } else {
      if (!keloContainer_canAddBuffers(c, numBuffers))
        return -8;
      for (int i = 0; i < numBuffers; ++i) {
        juce::String n = elem(names, i).toString();
        t_symbol *name = n.isNotEmpty() ? gensym(bytesOf(n).c_str()) : nullptr;
        int target = name ? keloContainer_getBufferIndexByName(c, name) : -1;
        if (target < 0) {
          bool fresh = c->numBuffers == 1 && c->numTracks == 0 && targets.empty();
          int before = c->numBuffers;
          if (!fresh && keloContainer_setNumBuffers(c, before + 1) != before + 1)
            return -8;
          target = fresh ? 0 : before;
          if (name)
            keloContainer_setBufferName(c, target, name);
        }
        targets.push_back(target);
        setBufferInfo(c, target, elem(infos, i));
      }
    }
    for (int k = 0; k < numTracks; ++k) {
      const var entry = elem(tracks, k);
      int index = trackForEntry(c, entry);
      if (index < 0)
        return -8;
      const var data = entry["buffers"];
      for (size_t i = 0; i < targets.size() && (int)i < arraySize(data); ++i)
        if (!readBufferData(c, targets[i], index, elem(data, (int)i)))
          return -8;
    }
  } else if (track < 0) {
    setBufferInfo(c, buffer, elem(infos, buffer));
    for (int k = 0; k < numTracks; ++k) {
      const var entry = elem(tracks, k);
      int index = trackForEntry(c, entry);
      if (index < 0)
        return -8;
      if (buffer < arraySize(entry["buffers"]) &&
          !readBufferData(c, buffer, index, elem(entry["buffers"], buffer)))
        return -8;
    }
  } else if (c->numTracks > 0 && numTracks > 0) {
    KeLoTrackSt *t = keloContainer_getTrackByIndex(c, buffer, track);
    const var data = elem(tracks, 0)["buffers"];
    if (t && arraySize(data) > 0) {
      if (!keep)
        keloTrack_clear(t);
      if (!readBufferData(c, buffer, track, elem(data, 0)))
        return -8;
    }
  }
  return 0;
}
