// Container JSON files ("kelojson1") through RapidJSON: the pretty writer
// (two-space indent) streaming into the file, numbers in the files' own text
// (keloJsonNumber.h); the reader parses the whole text into a document whose
// members are looked up by key.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "tavojson/rapidjson.h"

#include "kelocore/keloContainerCore.h"
#include "kelocore/keloContainerTracks.h"
#include "kelocore/keloFormats.h"
#include "kelocore/keloTrackOps.h"
#include "kelodata/keloTrack.h"

#include "keloCoreInternal.h"
#include "keloJsonNumber.h"

namespace {

// RapidJSON's allocator, but memory that does not suffice throws: its own
// stacks do not check what they are given.
class CheckedAllocator {
public:
  static const bool kNeedFree = true;
  void *Malloc(size_t size) { return size ? checked(std::malloc(size)) : nullptr; }
  void *Realloc(void *p, size_t, size_t size)
  {
    if (size == 0) {
      std::free(p);
      return nullptr;
    }
    return checked(std::realloc(p, size));
  }
  static void Free(void *p) { std::free(p); }

private:
  static void *checked(void *p)
  {
    if (!p)
      throw std::bad_alloc();
    return p;
  }
};

using Writer = rapidjson::PrettyWriter<rapidjson::FileWriteStream, rapidjson::UTF8<>,
                                       rapidjson::UTF8<>, CheckedAllocator>;
using Value = rapidjson::Value;

// ---------------------------------------------------------------- writing

struct NoOutput {
  void Put(char) {}
};

bool validUtf8(const char *s, size_t n)
{
  rapidjson::MemoryStream in(s, n);
  NoOutput none;
  while (in.Tell() < n)
    if (!rapidjson::UTF8<>::Validate(in, none))
      return false;
  return true;
}

// Symbol names are UTF-8 as they stand. A name that is not valid UTF-8 is
// taken byte by byte (as Latin-1), the one reading of it that cannot fail.
void putText(Writer &w, const char *s)
{
  s = s ? s : "";
  const size_t n = std::strlen(s);
  if (validUtf8(s, n)) {
    w.String(s, (rapidjson::SizeType)n);
    return;
  }
  rapidjson::GenericStringBuffer<rapidjson::UTF8<>, CheckedAllocator> latin;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p)
    rapidjson::UTF8<>::Encode(latin, *p);
  w.String(latin.GetString(), (rapidjson::SizeType)latin.GetSize());
}

void putSymbol(Writer &w, t_symbol *s)
{
  putText(w, s ? s->s_name : "");
}

// Values this thread's last JSON write gave as null.
thread_local long long tlsNulls = 0;

// A double or a frame value (a float).
template <typename T> void putNumber(Writer &w, T v)
{
  if (!std::isfinite(v)) {
    w.Null(); // NaN and infinities as null, counted
    tlsNulls++;
    return;
  }
  char text[kKeloJsonNumberMax];
  w.RawValue(text, keloJson_numberText(v, text), rapidjson::kNumberType);
}

void putAtom(Writer &w, const t_atom &a)
{
  switch (a.a_type) {
  case A_LONG:
    w.Int64((int64_t)a.a_w.w_long);
    break;
  case A_FLOAT:
    putNumber(w, a.a_w.w_float);
    break;
  case A_SYM:
    putSymbol(w, a.a_w.w_sym);
    break;
  default:
    w.String("");
  }
}

void putInfo(Writer &w, KeLoHashSt *table)
{
  w.StartArray();
  int n = table ? keloHash_getNumEntries(table) : 0;
  for (int i = 0; i < n; ++i) {
    t_atom k, v;
    if (!keloHash_getByIndex(table, i, &k, &v))
      continue;
    putAtom(w, k);
    putAtom(w, v);
  }
  w.EndArray();
}

int valuesPerFrame(const KeLoTrackSt *t)
{
  return keloTrack_getValuesPerFrame(t);
}

void putBufferData(Writer &w, KeLoTrackSt *t, const KeLoAudioOptions *o)
{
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
  w.StartObject();
  w.Key("maxSize");
  w.Int(t->maxSize);
  w.Key("size");
  w.Int(count);
  w.Key("sampleRate");
  putNumber(w, t->sampleRate);
  w.Key("sampleOffset");
  putNumber(w, t->sampleOffset);
  w.Key("mxRows");
  w.Int(t->mxRows);
  w.Key("mxCols");
  w.Int(t->mxCols);
  int vpf = valuesPerFrame(t);
  if (t->mxVarRows) {
    w.Key("mxVarRows");
    w.StartArray();
    for (int f = first; f < first + count; ++f)
      w.Int(t->mxVarRows[f]);
    w.EndArray();
  }
  if (count > 0 && t->mxData && vpf > 0) {
    w.Key("mxData");
    w.StartArray();
    for (int f = first; f < first + count; ++f) {
      int n = t->mxVarRows ? std::min(t->mxVarRows[f], t->mxRows) * t->mxCols : vpf;
      const float *p = t->mxData + (size_t)f * vpf;
      for (int i = 0; i < n; ++i)
        putNumber(w, p[i]);
    }
    w.EndArray();
  }
  if (count > 0 && t->timeTags) {
    w.Key("timeTags");
    w.StartArray();
    for (int f = first; f < first + count; ++f)
      putNumber(w, t->timeTags[f]);
    w.EndArray();
  }
  if (count > 0 && t->nonNumerics && t->nonNumType > 0) {
    w.Key("nonNumerics");
    w.StartArray();
    for (int f = first; f < first + count; ++f)
      putSymbol(w, keloTrack_getNonNumericSymbol(t, f));
    w.EndArray();
  }
  {
    KeLoRwLockGuard info(&t->infoLock, false); // the writer may run out of memory
    if (keloHash_getNumEntries(&t->info) > 0) {
      w.Key("info");
      putInfo(w, &t->info);
    }
  }
  if (t->ringSize > 0) {
    w.Key("ringTail");
    w.Int(t->ringSize);
  }
  w.EndObject();
}

void putTrackEntry(Writer &w, KeLoContainerSt *c, int b0, int nb, int track,
                   const KeLoAudioOptions *o)
{
  w.StartObject();
  // Saving reads the tracks as they stand: shared empty ones stay shared.
  KeLoTrackSt *t0 = keloContainer_peekTrack(c, 0, track);
  if (t_symbol *name = keloContainer_getTrackName(c, track)) {
    w.Key("name");
    putSymbol(w, name);
  }
  w.Key("mxCols");
  w.Int(t0 ? t0->mxCols : 0);
  w.Key("mxRows");
  w.Int(t0 ? t0->mxRows : 0);
  w.Key("hasVarRows");
  w.Bool(t0 && t0->mxVarRows != nullptr);
  int named = 0;
  for (int i = 0; t0 && i < t0->mxCols; ++i)
    named += keloContainer_getTrackMxColName(c, track, i) != nullptr;
  if (named > 0) {
    w.Key("mxColNames");
    w.StartArray();
    for (int i = 0; t0 && i < t0->mxCols; ++i)
      if (t_symbol *s = keloContainer_getTrackMxColName(c, track, i))
        putSymbol(w, s);
    w.EndArray();
  }
  w.Key("hasTimeTags");
  w.Bool(t0 && t0->timeTags != nullptr);
  t_symbol *type = t0 ? keloNonNumUserType_getName(t0->nonNumType) : nullptr;
  w.Key("nonNumType");
  putSymbol(w, type ? type : gensym("none"));
  int maxSize = 0;
  for (int b = b0; b < b0 + nb; ++b)
    if (KeLoTrackSt *t = keloContainer_peekTrack(c, b, track))
      maxSize = std::max(maxSize, t->maxSize);
  w.Key("maxSize");
  w.Int(maxSize);
  w.Key("buffers");
  w.StartArray();
  for (int b = b0; b < b0 + nb; ++b)
    if (KeLoTrackSt *t = keloContainer_peekTrack(c, b, track))
      putBufferData(w, t, o);
  w.EndArray();
  w.EndObject();
}

// ---------------------------------------------------------------- reading

// A member of an object, or null.
const Value *member(const Value *v, const char *key)
{
  if (!v || !v->IsObject())
    return nullptr;
  Value::ConstMemberIterator m = v->FindMember(key);
  return m == v->MemberEnd() ? nullptr : &m->value;
}

// Element i of an array, or null for anything else.
const Value *elem(const Value *v, int i)
{
  return v && v->IsArray() && i >= 0 && (rapidjson::SizeType)i < v->Size() ? &(*v)[i] : nullptr;
}

int arraySize(const Value *v)
{
  return v && v->IsArray() ? (int)v->Size() : 0;
}

// A value as a number: numbers as they are, booleans as 0 or 1, the leading
// number of a string; anything else (absent keys included) is 0.
double doubleOf(const Value *v)
{
  if (!v)
    return 0;
  if (v->IsNumber())
    return v->GetDouble();
  if (v->IsBool())
    return v->GetBool() ? 1 : 0;
  if (v->IsString()) {
    double d = 0;
    const char *s = v->GetString();
    std::from_chars(s, s + v->GetStringLength(), d);
    return d;
  }
  return 0;
}

// The same as an integer, cut towards zero and held within int.
int intOf(const Value *v)
{
  if (v && v->IsInt())
    return v->GetInt();
  double d = doubleOf(v);
  if (std::isnan(d))
    return 0;
  return d >= INT_MAX ? INT_MAX : d <= INT_MIN ? INT_MIN : (int)d;
}

bool boolOf(const Value *v)
{
  return v && v->IsBool() ? v->GetBool() : doubleOf(v) != 0;
}

// The text form of a value: a string as it is, a number in the files' own
// text, a boolean as "1" or "0"; anything else is empty.
std::string textOf(const Value *v)
{
  if (!v)
    return {};
  if (v->IsString())
    return std::string(v->GetString(), v->GetStringLength());
  if (v->IsBool())
    return v->GetBool() ? "1" : "0";
  char text[kKeloJsonNumberMax];
  if (v->IsInt64())
    return std::string(text, std::to_chars(text, text + sizeof text, v->GetInt64()).ptr);
  if (v->IsUint64())
    return std::string(text, std::to_chars(text, text + sizeof text, v->GetUint64()).ptr);
  if (v->IsNumber())
    return std::string(text, keloJson_numberText(v->GetDouble(), text));
  return {};
}

t_symbol *symOf(const Value *v)
{
  return gensym(textOf(v).c_str());
}

// Text form back to an atom: digits (after a leading digit or '-') make an
// integer, digits and '.' a float, anything else a symbol.
t_atom atomFromText(const std::string &text)
{
  t_atom a;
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

// An info value: a JSON number that is no integer is a float, whatever its
// text (1.0e-7 and 2.5e20 included); other values by their text form.
t_atom infoAtom(const Value *v)
{
  if (v && v->IsNumber() && !v->IsInt64() && !v->IsUint64()) {
    t_atom a;
    atom_setfloat(&a, v->GetDouble());
    return a;
  }
  return atomFromText(textOf(v));
}

// The info setters: false when memory did not suffice for an entry.
bool setInfo(KeLoTrackSt *t, const Value *pairs)
{
  for (int i = 0; i + 1 < arraySize(pairs); i += 2) {
    t_atom v = infoAtom(elem(pairs, i + 1));
    if (!keloTrack_setInfo(t, symOf(elem(pairs, i)), &v))
      return false;
  }
  return true;
}

bool setBufferInfo(KeLoContainerSt *c, int buffer, const Value *pairs)
{
  for (int i = 0; i + 1 < arraySize(pairs); i += 2) {
    t_atom v = infoAtom(elem(pairs, i + 1));
    if (!keloContainer_setBufferInfo(c, buffer, symOf(elem(pairs, i)), &v))
      return false;
  }
  return true;
}

// One buffer-data object into the track of (buffer, index); every array is
// read within its bounds and within the track's storage.
// False when the track could not be rebuilt for the data, or memory did not
// suffice for its info.
bool readBufferData(KeLoContainerSt *c, int buffer, int index, const Value *data)
{
  KeLoTrackSt *t = keloContainer_getTrackByIndex(c, buffer, index);
  if (!t || !data || !data->IsObject())
    return true;
  // The empty track the slot shares stays so without memory for one of its
  // own: it is not written.
  if (keloContainer_isSharedSlot(c, buffer, index))
    return false;
  int maxSize = intOf(member(data, "maxSize"));
  int size = intOf(member(data, "size"));
  const Value *tail = member(data, "ringTail");
  int ringTail = tail ? intOf(tail) : t->ringSize;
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
  keloTrack_setSampleRate(t, doubleOf(member(data, "sampleRate")));
  keloTrack_setSampleOffset(t, doubleOf(member(data, "sampleOffset")));
  if (t->mxVarRows) {
    const Value *rows = member(data, "mxVarRows");
    for (int k = 0; k < added && k < arraySize(rows); ++k)
      t->mxVarRows[s0 + k] = std::max(0, std::min(intOf(elem(rows, k)), t->mxRows));
  }
  if (t->timeTags) {
    const Value *tags = member(data, "timeTags");
    for (int k = 0; k < added && k < arraySize(tags); ++k)
      t->timeTags[s0 + k] = doubleOf(elem(tags, k));
  }
  int vpf = valuesPerFrame(t);
  if (t->mxData && vpf > 0) {
    const Value *values = member(data, "mxData");
    int pos = 0, n = arraySize(values);
    for (int k = 0; k < added && pos < n; ++k) {
      int count = t->mxVarRows ? t->mxVarRows[s0 + k] * t->mxCols : vpf;
      float *p = t->mxData + (size_t)(s0 + k) * vpf;
      for (int i = 0; i < count && pos < n; ++i) {
        const Value &v = (*values)[(rapidjson::SizeType)pos++];
        p[i] = (float)(v.IsNumber() ? v.GetDouble() : doubleOf(&v));
      }
    }
  }
  if (t->nonNumerics && t->nonNumType > 0) {
    const Value *symbols = member(data, "nonNumerics");
    for (int k = 0; k < added && k < arraySize(symbols); ++k) {
      t_symbol *s = symOf(elem(symbols, k));
      if (t->nonNumType == KELO_NONNUM_LABEL)
        keloTrack_setLabel(t, s0 + k, s);
      else
        keloTrack_setNonNumericSymbol(t, s0 + k, s);
    }
  }
  const bool entered = setInfo(t, member(data, "info"));
  keloTrack_changedSilently(t);
  return entered;
}

// The track of an entry: the container's track of that name, or a new one.
int trackForEntry(KeLoContainerSt *c, const Value *entry)
{
  std::string n = textOf(member(entry, "name"));
  t_symbol *name = n.empty() ? nullptr : gensym(n.c_str());
  int index = name ? keloContainer_getTrackIndexByName(c, name) : -1;
  if (index >= 0)
    return index;
  int type = textOf(member(entry, "nonNumType")) == "label" ? KELO_NONNUM_LABEL : KELO_NONNUM_NONE;
  KeLoTrackSt *t = keloTrack_createEmpty(
      intOf(member(entry, "maxSize")), intOf(member(entry, "mxRows")),
      intOf(member(entry, "mxCols")), type, boolOf(member(entry, "hasTimeTags")),
      boolOf(member(entry, "hasVarRows")));
  if (!t)
    return -1;
  index = keloContainer_addTrack(c, 0, t, name);
  if (index < 0) {
    keloTrack_retain(t);
    keloTrack_release(t);
    return -1;
  }
  if (const Value *cols = member(entry, "mxColNames"); cols && cols->IsArray()) {
    if (!keloContainer_setTrackMxColNamesCount(c, index, arraySize(cols)))
      return -1; // the caller removes the track
    for (int i = 0; i < arraySize(cols); ++i)
      keloContainer_setTrackMxColName(c, index, i, symOf(elem(cols, i)));
  }
  return index;
}

// The whole file as text: 0, -3 when it cannot be opened or sized, -9 when
// it cannot be read whole (an I/O error, or an end before the size it had
// when opened).
int loadText(const char *path, std::string &text)
{
  FILE *f = std::fopen(path, "rb");
  if (!f)
    return -3;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(f) : -1;
  ok = size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
  int result = -3;
  if (ok) {
    text.resize((size_t)size);
    keloFile_opened(path);
    result = std::fread(text.data(), 1, text.size(), f) == text.size() && !std::ferror(f) ? 0 : -9;
  }
  std::fclose(f);
  return result;
}

// Why this thread's last JSON read refused its file.
thread_local KeLoJsonRefusal tlsRefusal = {};

// The line and column (from 1, the column in characters) of the byte at
// offset of the file at path, read again: the parse decoded the strings of
// its own copy in place. 0 and 0 when it cannot be read again.
void locate(const char *path, size_t offset, long long *line, long long *column)
{
  *line = *column = 0;
  FILE *f = std::fopen(path, "rb");
  if (!f)
    return;
  long long l = 1, col = 1;
  bool afterCr = false;
  char chunk[1 << 14];
  for (size_t left = offset; left > 0;) {
    const size_t n = std::fread(chunk, 1, std::min(left, sizeof chunk), f);
    if (n == 0)
      break;
    for (size_t i = 0; i < n; ++i) {
      const unsigned char c = (unsigned char)chunk[i];
      if (c == '\n' || c == '\r') {
        if (!(c == '\n' && afterCr)) {
          ++l;
          col = 1;
        }
      } else if ((c & 0xC0) != 0x80) {
        ++col;
      }
      afterCr = c == '\r';
    }
    left -= n;
  }
  std::fclose(f);
  *line = l;
  *column = col;
}

} // namespace

KeLoJsonRefusal keloJson_lastRefusal(void)
{
  return tlsRefusal;
}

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

namespace {

// The container's shared data lock for a scope (the caller holds it already:
// this take nests, and a refused one is not undone).
struct SharedData {
  explicit SharedData(KeLoContainerSt *c) : c_(keloContainer_lockShared(c)) {}
  ~SharedData() { keloContainer_unlock(c_); }
  SharedData(const SharedData &) = delete;
  SharedData &operator=(const SharedData &) = delete;

private:
  KeLoContainerSt *c_;
};

void writeContainer(Writer &w, KeLoContainerSt *c, int buffer, int track, const KeLoAudioOptions *o)
{
  SharedData lock(c);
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
  w.StartObject();
  w.Key("format");
  w.String("kelojson1");
  w.Key("numBuffers");
  w.Int(nb);
  w.Key("numTracks");
  w.Int(nt);
  bool anyName = false, anyInfo = false;
  for (int b = b0; b < b0 + nb; ++b) {
    anyName = anyName || keloContainer_getBufferName(c, b);
    KeLoHashSt *info = keloContainer_getBufferInfoTable(c, b);
    anyInfo = anyInfo || (info && keloHash_getNumEntries(info) > 0);
  }
  if (anyName) {
    w.Key("bufferNames");
    w.StartArray();
    for (int b = b0; b < b0 + nb; ++b)
      putSymbol(w, keloContainer_getBufferName(c, b));
    w.EndArray();
  }
  if (anyInfo) {
    w.Key("bufferInfos");
    w.StartArray();
    KeLoRwLockGuard infos(&c->bufferInfoLock, false);
    for (int b = b0; b < b0 + nb; ++b)
      putInfo(w, keloContainer_getBufferInfoTable(c, b));
    w.EndArray();
  }
  w.Key("tracks");
  w.StartArray();
  for (int t = t0; t < t0 + nt; ++t)
    putTrackEntry(w, c, b0, nb, t, o);
  w.EndArray();
  w.EndObject();
}

} // namespace

int keloContainer_writeJson(KeLoContainerSt *c, int buffer, int track, const char *path,
                            const KeLoAudioOptions *o)
{
  tlsNulls = 0;
  KeLoPart temp;
  FILE *file = keloPart_openStream(path, &temp);
  if (!file)
    return -3;
  // Memory that runs out on the way fails the write: the part file is
  // removed, the old file stays.
  try {
    std::vector<char> buffered(1 << 16);
    rapidjson::FileWriteStream out(file, buffered.data(), buffered.size());
    Writer w(out);
    w.SetIndent(' ', 2);
    writeContainer(w, c, buffer, track, o);
    out.Flush();
  } catch (const std::bad_alloc &) {
    temp.abandon();
    try {
      temp.fail(ENOMEM);
    } catch (const std::bad_alloc &) {
    }
    return -9;
  }
  return keloPart_finishStream(file, temp, path);
}

long long keloJson_lastNulls(void)
{
  return tlsNulls;
}

int keloContainer_readJson(KeLoContainerSt *c, int buffer, int track, const char *path, int append,
                           int keep)
{
  if (buffer >= c->numBuffers && c->numBuffers > 0)
    buffer = c->numBuffers - 1;
  if (track >= c->numTracks && c->numTracks > 0)
    track = c->numTracks - 1;
  tlsRefusal = {};
  std::string text;
  // A text cut under the read is no text to read otherwise.
  if (int loaded = loadText(path, text))
    return loaded;
  tavojson::plainNumbers(text.data(), text.size());
  rapidjson::Document doc;
  // Iterative: no nesting depth can exhaust the stack.
  doc.ParseInsitu<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag>(text.data());
  if (doc.HasParseError()) {
    tlsRefusal.kind = KELO_JSON_SYNTAX;
    tlsRefusal.reason = rapidjson::GetParseError_En(doc.GetParseError());
    text = std::string(); // its memory back before the file is read again
    locate(path, doc.GetErrorOffset(), &tlsRefusal.line, &tlsRefusal.column);
    return -3;
  }
  // Strings are decoded in place: one naming a lone surrogate refuses the text.
  if (tavojson::holdsSurrogate(text.data(), text.size())) {
    tlsRefusal.kind = KELO_JSON_SURROGATE;
    return -3;
  }
  if (!doc.IsObject()) {
    tlsRefusal.kind = KELO_JSON_NO_OBJECT;
    return -3;
  }
  if (textOf(member(&doc, "format")) != "kelojson1") {
    tlsRefusal.kind = KELO_JSON_NO_FORMAT;
    return -4;
  }
  int numBuffers = std::max(0, intOf(member(&doc, "numBuffers")));
  int numTracks = std::max(0, intOf(member(&doc, "numTracks")));
  const Value *tracks = member(&doc, "tracks");
  numTracks = std::min(numTracks, arraySize(tracks));
  const Value *names = member(&doc, "bufferNames");
  const Value *infos = member(&doc, "bufferInfos");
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
        std::string n = textOf(elem(names, i));
        if (!n.empty())
          keloContainer_setBufferName(c, i, gensym(n.c_str()));
        if (!setBufferInfo(c, i, elem(infos, i)))
          return -8;
      }
    } else {
      if (!keloContainer_canAddBuffers(c, numBuffers))
        return -8;
      for (int i = 0; i < numBuffers; ++i) {
        std::string n = textOf(elem(names, i));
        t_symbol *name = !n.empty() ? gensym(n.c_str()) : nullptr;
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
        if (!setBufferInfo(c, target, elem(infos, i)))
          return -8;
      }
    }
    for (int k = 0; k < numTracks; ++k) {
      const Value *entry = elem(tracks, k);
      int index = trackForEntry(c, entry);
      if (index < 0)
        return -8;
      const Value *data = member(entry, "buffers");
      for (size_t i = 0; i < targets.size() && (int)i < arraySize(data); ++i)
        if (!readBufferData(c, targets[i], index, elem(data, (int)i)))
          return -8;
    }
  } else if (track < 0) {
    if (!setBufferInfo(c, buffer, elem(infos, buffer)))
      return -8;
    for (int k = 0; k < numTracks; ++k) {
      const Value *entry = elem(tracks, k);
      int index = trackForEntry(c, entry);
      if (index < 0)
        return -8;
      const Value *data = member(entry, "buffers");
      if (buffer < arraySize(data) && !readBufferData(c, buffer, index, elem(data, buffer)))
        return -8;
    }
  } else if (c->numTracks > 0 && numTracks > 0) {
    KeLoTrackSt *t = keloContainer_getTrackByIndex(c, buffer, track);
    const Value *data = member(elem(tracks, 0), "buffers");
    if (t && arraySize(data) > 0) {
      if (!keep)
        keloTrack_clear(t);
      if (!readBufferData(c, buffer, track, elem(data, 0)))
        return -8;
    }
  }
  return 0;
}
