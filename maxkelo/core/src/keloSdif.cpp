// SDIF files: the container's own files (name-value tables for the
// container, its buffers and tracks; stream b + a x 10000 with the signature
// M<b> for track b of buffer a) and SDIF files of tracks (one track per
// stream, frame and matrix signature). Values are float32 matrices, labels
// "1LAB" text matrices.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "kelocore/keloContainerCore.h"
#include "kelocore/keloContainerMerge.h"
#include "kelocore/keloContainerTracks.h"
#include "kelocore/keloFormats.h"
#include "kelocore/keloTrackEdit.h"
#include "kelocore/keloTrackOps.h"
#include "kelocore/keloNonNum.h"
#include "numtext/keloNumberText.h"
#include "kelodata/keloSize.h"
#include "kelodata/keloTrack.h"
#include "kelodata/keloTrackInternal.h"
#include "sdif/sdif.h"

#include "keloCoreInternal.h"
#include "keloSdifRuns.h"

namespace {

const int kMaxTracks = KELO_FILE_MAX_TRACKS;

struct State {
  int stop = 0;    // set by the error callback
  int reports = 0; // reports received
  int ended = 0;   // the file ended early: damaged at its end, or cut under the read
  int cut = 0;     // it ended early because it shrank under the read, or its reading failed
};

// Whether the open file is shorter than it was when opened, or its stream failed.
bool shrankOrFailed(SdifFileT *file)
{
  if (!file->Stream)
    return false;
  if (std::ferror(file->Stream))
    return true;
  struct stat now;
  return file->FileSize >= 0 &&
         (fstat(fileno(file->Stream), &now) != 0 || (SdiffPosT)now.st_size < file->FileSize);
}

void errorCallback(int tag, int level, const char *text, SdifFileT *file, SdifErrorT *,
                   const char *, int)
{
  // Remarks, undeclared frame types (frames without matrices) and reports
  // without text do not stop the work.
  if (level == 2 || !file || tag == 6 || !text || !*text)
    return;
  if (State *s = static_cast<State *>(SdifFGetUserData(file, 0))) {
    s->stop = 1;
    ++s->reports;
    if (tag == eSdifTagEof) {
      s->ended = 1;
      if (shrankOrFailed(file))
        s->cut = 1;
    }
  }
}

void initLibrary()
{
  SdifGenInitCond("");
  SdifSetErrorFunc(&errorCallback);
  SdifSetWarningFunc(&errorCallback);
}

SdifSignature trackSignature(int b)
{
  int n = ((b % 1000) + 1000) % 1000;
  char text[5] = {'M', (char)('0' + n / 100), (char)('0' + n / 10 % 10), (char)('0' + n % 10), 0};
  return SdifStringToSignature(text);
}

void put(SdifFileT *f, const char *name, const char *value)
{
  SdifNameValuesLPutCurrNVT(f->NameValues, name, value);
}

void putInt(SdifFileT *f, const char *name, long long v)
{
  char text[32];
  snprintf(text, sizeof(text), "%lld", v);
  put(f, name, text);
}

// The shortest text that reads back to the same double.
void putDouble(SdifFileT *f, const char *name, double v)
{
  char text[KELO_NUMBER_TEXT_SIZE];
  keloNumber_text(v, text);
  put(f, name, text);
}

bool reservedKey(const char *k)
{
  return !std::strncmp(k, "KeLo.", 5) || !std::strncmp(k, "SDIF.", 5);
}

void putInfo(SdifFileT *f, KeLoHashSt *table)
{
  int n = table ? keloHash_getNumEntries(table) : 0;
  for (int i = 0; i < n; ++i) {
    t_atom k, v;
    if (!keloHash_getByIndex(table, i, &k, &v) || k.a_type != A_SYM ||
        reservedKey(k.a_w.w_sym->s_name))
      continue;
    const char *key = k.a_w.w_sym->s_name;
    if (v.a_type == A_LONG)
      putInt(f, key, (long long)v.a_w.w_long);
    else if (v.a_type == A_FLOAT)
      putDouble(f, key, v.a_w.w_float);
    else if (v.a_type == A_SYM)
      SdifNameValuesLPutCurrNVTTranslate(f->NameValues, key, v.a_w.w_sym->s_name);
  }
}

// A value text as an atom: a whole integer, else a whole double, else a symbol.
t_atom atomOf(const char *text)
{
  t_atom a;
  char *end = nullptr;
  long long i = std::strtoll(text, &end, 10);
  if (*text && !*end) {
    atom_setlong(&a, (t_atom_long)i);
    return a;
  }
  double d = std::strtod(text, &end);
  if (*text && !*end)
    atom_setfloat(&a, d);
  else
    atom_setsym(&a, gensym(text));
  return a;
}

struct Entry {
  KeLoTrackSt *track;
  uint32_t stream;
  SdifSignature signature; // frame signature
  int first, end;          // frame range
  bool labels;
  int next;
  SdifSignature matrix = 0; // matrix signature of the values (0: the frame's)
  bool values = true;       // values are written
};

double timeOf(const KeLoTrackSt *t, int frame)
{
  return keloTrack_getTime(t, frame);
}

// The frame's label of an entry, or null when it writes none.
t_symbol *labelOf(const Entry &e, int frame)
{
  t_symbol *label = e.labels ? keloTrack_getNonNumericSymbol(e.track, frame) : nullptr;
  return label && label->s_name[0] ? label : nullptr;
}

// Rows of the values matrix an entry writes for a frame; -1 for none.
int valueRows(const Entry &e, int frame)
{
  const KeLoTrackSt *tr = e.track;
  if (!e.values || keloTrack_getValuesPerFrame(tr) <= 0)
    return -1;
  return tr->mxVarRows ? std::min(tr->mxVarRows[frame], tr->mxRows) : tr->mxRows;
}

// Frames of one entry due before `before` (no other entry's frame comes
// between them), each of one values matrix and no label: packed into `run`
// and written a buffer at a time, in the bytes the per-frame calls write.
// The library is left as those calls leave it (current headers, the last
// frame's position). Returns the frames written.
int writeRun(SdifFileT *f, Entry &e, double before, std::vector<unsigned char> &run, State &s)
{
  KeLoTrackSt *tr = e.track;
  const uint32_t cols = (uint32_t)tr->mxCols;
  const SdifSignature msig = e.matrix ? e.matrix : e.signature;
  SdiffPosT at = 0;
  if (SdifFGetPos(f, &at) != 0)
    return 0;
  SdiffPosT lastAt = at;
  size_t used = 0;
  int done = 0, rows = 0;
  double t = 0;
  uint32_t size = 0;
  for (int fr = e.next; fr < e.end && !s.stop; ++fr) {
    double ti = timeOf(tr, fr);
    int ri = valueRows(e, fr);
    if (!(ti < before) || ri < 0 || labelOf(e, fr))
      break;
    const size_t bytes = keloSdifRun_frameBytes((uint32_t)ri, cols);
    if (used + bytes > run.size()) {
      if (used && Sdiffwrite(run.data(), 1, used, f) != used) {
        s.stop = 1;
        return done;
      }
      at += (SdiffPosT)used;
      used = 0;
      if (bytes > run.size())
        break; // a frame beyond the buffer goes through the per-frame calls
    }
    t = ti;
    rows = ri;
    size = (uint32_t)(bytes - 8);
    keloSdifRun_pack(run.data() + used, e.signature, e.stream, t / 1000.0, msig, (uint32_t)ri, cols,
                     tr->mxData + (size_t)fr * tr->mxRows * tr->mxCols);
    lastAt = at + (SdiffPosT)used;
    used += bytes;
    ++done;
  }
  if (used && Sdiffwrite(run.data(), 1, used, f) != used)
    s.stop = 1;
  if (done) {
    SdifFSetCurrFrameHeader(f, e.signature, size, 1, e.stream, t / 1000.0);
    SdifFSetCurrMatrixHeader(f, msig, eSdifFloat4, (uint32_t)rows, cols);
    f->StartChunkPos = f->IsSeekable ? lastAt : 0;
    e.next += done;
  }
  return done;
}

// Writes the frames of all entries merged by time; each frame's size and
// matrix count are known before its header is written. Frames of one entry
// that no other entry's frame comes between go out as runs.
void writeFrames(SdifFileT *f, std::vector<Entry> &entries, State &s)
{
  const SdifSignature lab = SdifStringToSignature("1LAB");
  std::vector<size_t> due;
  due.reserve(entries.size());
  std::vector<unsigned char> run((size_t)1 << 16);
  for (;;) {
    int best = -1;
    double t = DBL_MAX, other = DBL_MAX;
    for (size_t i = 0; i < entries.size(); ++i) {
      Entry &e = entries[i];
      if (e.next < e.end) {
        double ti = timeOf(e.track, e.next);
        if (best < 0 || ti < t) {
          other = best < 0 ? other : t;
          best = (int)i;
          t = ti;
        } else if (ti < other) {
          other = ti;
        }
      }
    }
    if (best < 0 || s.stop)
      return;
    if (t < other && writeRun(f, entries[best], other, run, s) > 0)
      continue;
    // Every entry of the same stream due at this time goes into one frame.
    uint32_t stream = entries[best].stream;
    SdifSignature frameSig = entries[best].signature;
    size_t bytes = SdifSizeOfFrameHeader();
    uint32_t count = 0;
    due.clear();
    for (size_t i = 0; i < entries.size(); ++i) {
      const Entry &e = entries[i];
      if (e.stream != stream || e.signature != frameSig || e.next >= e.end ||
          timeOf(e.track, e.next) != t)
        continue;
      due.push_back(i);
      if (int rows = valueRows(e, e.next); rows >= 0) {
        bytes += SdifSizeOfMatrix(eSdifFloat4, (uint32_t)rows, (uint32_t)e.track->mxCols);
        ++count;
      }
      if (t_symbol *label = labelOf(e, e.next)) {
        bytes += SdifSizeOfMatrix(eSdifText, (uint32_t)std::strlen(label->s_name), 1);
        ++count;
      }
    }
    SdifFSetCurrFrameHeader(f, frameSig, (uint32_t)bytes, count, stream, t / 1000.0);
    SdifFWriteFrameHeader(f);
    for (size_t i : due) {
      Entry &e = entries[i];
      KeLoTrackSt *tr = e.track;
      int fr = e.next++;
      if (int rows = valueRows(e, fr); rows >= 0)
        SdifFWriteMatrix(f, e.matrix ? e.matrix : e.signature, eSdifFloat4, (uint32_t)rows,
                         (uint32_t)tr->mxCols, tr->mxData + (size_t)fr * tr->mxRows * tr->mxCols);
      if (t_symbol *label = labelOf(e, fr))
        SdifFWriteTextMatrix(f, lab, std::strlen(label->s_name), label->s_name);
    }
  }
}

// Reading.
struct Reader {
  State state;
  KeLoContainerSt temp;
  int error = 0;
  int made = 0;
  std::string fileName;
};

// Whether every time is selected: frames of one shape are then all selected
// or none.
bool allTimesSelected(SdifFileT *f)
{
  return !f->Selection || SdifListIsEmpty(f->Selection->time);
}

// Frames of the shape at the stream's read position, each whole in its
// buffer, at most `most`: their count; *at points at them in the buffer and
// *bytes is their size. They stay there until `keloSdifRun_consume`.
int findRun(SdifFileT *f, const KeLoSdifRunShape &shape, const unsigned char **at, size_t *bytes,
            int most = INT_MAX)
{
  size_t n = 0;
  *bytes = 0;
  *at = keloSdifRun_buffered(f->Stream, &n);
  return *at ? keloSdifRun_scan(*at, n, shape, most, bytes) : 0;
}

bool wholeInt(const char *text, long long *v)
{
  if (!text || !*text)
    return false;
  char *end = nullptr;
  *v = std::strtoll(text, &end, 10);
  return !*end;
}

const char *valueOf(SdifNameValueTableT *t, const char *name)
{
  SdifNameValueT *nv = SdifNameValueTableGetNV(t, name);
  return nv ? SdifNameValueGetValue(nv) : nullptr;
}

int intOf(SdifNameValueTableT *t, const char *name, int fallback)
{
  long long v;
  return wholeInt(valueOf(t, name), &v) ? (int)v : fallback;
}

// The table's entries into the track's info, or the buffer's without a
// track: false when memory did not suffice for one.
bool infoFromTable(SdifNameValueTableT *t, KeLoTrackSt *track, KeLoContainerSt *c, int buffer)
{
  SdifHashTableT *h = SdifNameValueTableGetHashTable(t);
  SdifHashTableIteratorT *it = SdifCreateHashTableIterator(h);
  if (!it)
    return false;
  bool kept = true;
  SdifHashTableIteratorInitLoop(it, h);
  while (kept && SdifHashTableIteratorIsNext(it)) {
    SdifNameValueT *nv = static_cast<SdifNameValueT *>(SdifHashTableIteratorGetNext(it));
    const char *name = SdifNameValueGetName(nv);
    if (!name || reservedKey(name) || !std::strcmp(name, "TableName"))
      continue;
    t_atom a = atomOf(SdifNameValueGetValue(nv));
    kept = track ? keloTrack_setInfo(track, gensym(name), &a)
                 : keloContainer_setBufferInfo(c, buffer, gensym(name), &a);
  }
  SdifKillHashTableIterator(it);
  return kept;
}

// False when memory did not suffice for the names.
bool setColumnNames(SdifFileT *f, SdifSignature sig, KeLoContainerSt *c, int index)
{
  SdifMatrixTypeT *type = SdifGetMatrixType(SdifFGetMatrixTypesTable(f), sig);
  if (!type)
    return true;
  int n = (int)type->NbColumnDef;
  if (!keloContainer_setTrackMxColNamesCount(c, index, n))
    return false;
  for (int i = 0; i < n; ++i) {
    const char *name = SdifMatrixTypeGetColumnName(type, (unsigned)i + 1);
    keloContainer_setTrackMxColName(c, index, i,
                                    name && std::strcmp(name, "unnamed") ? gensym(name) : nullptr);
  }
  return true;
}

int readOpen(SdifFileT *f, void *user)
{
  Reader *r = static_cast<Reader *>(user);
  SdifFAddUserData(f, &r->state);
  keloFile_opened(f->Name);
  KeLoContainerSt *c = &r->temp;
  SdifListT *tables = SdifNameValueTableList(SdifFNameValueList(f));
  bool first = true;
  if (tables && SdifListInitLoop(tables)) {
    while (SdifListIsNext(tables) && !r->error) {
      SdifNameValueTableT *t = static_cast<SdifNameValueTableT *>(SdifListGetNext(tables));
      if (first) {
        first = false;
        if (!valueOf(t, "KeLo.Container.Version")) {
          r->error = -8; // not a container file: nothing changes
          break;
        }
        int nb = std::max(1, intOf(t, "KeLo.Container.NumBuffers", 1));
        int nt = std::max(0, intOf(t, "KeLo.Container.NumTracks", 1));
        // Every slot of the grid gets a track: their records must fit.
        long long slots = keloSize_product(nb, nt, 1);
        if (nt > kMaxTracks || nb > 100000 ||
            !keloSize_fits(keloSize_product(slots, sizeof(KeLoTrackSt) + 4096, 1)) ||
            keloContainer_redimension(c, nb, nt) < 0)
          r->error = -8;
        continue;
      }
      long long d;
      if (wholeInt(valueOf(t, "KeLo.Buffer.Index"), &d)) {
        if (d < 0)
          continue;
        int b = (int)std::min<long long>(d, c->numBuffers - 1);
        if (const char *n = valueOf(t, "KeLo.Buffer.Name"))
          keloContainer_setBufferName(c, b, gensym(n));
        if (!infoFromTable(t, nullptr, c, b))
          r->error = -8;
        continue;
      }
      long long a, b;
      if (!wholeInt(valueOf(t, "KeLo.Track.BufferIndex"), &a) ||
          !wholeInt(valueOf(t, "KeLo.Track.Index"), &b) || a < 0 || b < 0 || a >= c->numBuffers ||
          b >= c->numTracks)
        continue; // a damaged table is skipped
      if (keloContainer_getTrackByIndex(c, (int)a, (int)b))
        continue;
      int rows, cols, type, tags, varRows = 0;
      if (a == 0) {
        rows = intOf(t, "KeLo.Track.MxRows", 1);
        varRows = intOf(t, "KeLo.Track.MxVarRows", 0);
        cols = intOf(t, "KeLo.Track.MxCols", 1);
        tags = intOf(t, "KeLo.Track.TimeTags", 0);
        type = intOf(t, "KeLo.Track.NonNumType", 0);
        type = keloNonNumType_fromStoredId(type);
      } else {
        KeLoTrackSt *t0 = keloContainer_getTrackByIndex(c, 0, (int)b);
        rows = t0 ? t0->mxRowsRequested : 1;
        cols = t0 ? t0->mxColsRequested : 1;
        type = t0 ? t0->nonNumType : 0;
        tags = t0 ? t0->timeTags != nullptr : 0;
        varRows = intOf(t, "KeLo.Track.MxVarRows", 0);
      }
      int capacity = intOf(t, "KeLo.Track.MaxSize", intOf(t, "KeLo.Track.Capacity", 256));
      if (keloSize_product(keloSize_product(capacity, rows, sizeof(float)), cols, sizeof(float)) <
          0) {
        r->error = -8;
        break;
      }
      double rate = 1000;
      if (const char *sr = valueOf(t, "KeLo.Track.SampleRate")) {
        char *end = nullptr;
        double v = std::strtod(sr, &end);
        if (*sr && !*end)
          rate = v;
      }
      KeLoTrackSt *track = keloTrack_createEmpty(capacity, rows, cols, type, tags, varRows);
      if (!track) {
        r->error = -8;
        break;
      }
      t_atom fn;
      atom_setsym(&fn, gensym(r->fileName.c_str()));
      const bool named = keloTrack_setInfo(track, gensym("FileName"), &fn);
      keloTrack_setSampleRate(track, rate);
      if (!named || keloContainer_setTrack(c, (int)a, (int)b, track) < 0) {
        keloTrack_retain(track);
        keloTrack_release(track);
        r->error = -8;
        break;
      }
      if (!infoFromTable(t, track, c, (int)a)) {
        r->error = -8;
        break;
      }
      if (a == 0) {
        if (const char *n = valueOf(t, "KeLo.Track.Name"))
          keloContainer_setTrackName(c, (int)b, gensym(n));
        if (!setColumnNames(f, trackSignature((int)b), c, (int)b)) {
          r->error = -8;
          break;
        }
      }
      ++r->made;
    }
  }
  if (first && !r->error)
    r->error = -8; // no table at all
  // Every buffer gets a track of buffer 0's kind at every index.
  for (int b = 0; b < c->numTracks && !r->error; ++b) {
    KeLoTrackSt *t0 = keloContainer_getTrackByIndex(c, 0, b);
    if (!t0) {
      KeLoTrackSt *other = nullptr;
      for (int a = 1; a < c->numBuffers && !other; ++a)
        other = keloContainer_getTrackByIndex(c, a, b);
      t0 = other ? keloTrack_cloneEmpty(other) : keloTrack_createEmpty(0, 0, 0, 0, 0, 0);
      if (!t0 || keloContainer_setTrack(c, 0, b, t0) < 0) {
        r->error = -8;
        break;
      }
    }
    for (int a = 1; a < c->numBuffers; ++a) {
      KeLoTrackSt *t = keloContainer_getTrackByIndex(c, a, b);
      KeLoTrackSt *n = nullptr;
      if (!t)
        n = keloTrack_cloneEmpty(t0);
      else if (!keloTrack_checkKind(t, t0))
        n = keloTrack_cloneModified(t, t->maxSize, t0->mxRowsRequested, t0->mxColsRequested,
                                    t0->nonNumType, t0->timeTags != nullptr,
                                    t->mxVarRows != nullptr, t->ringSize);
      else
        continue;
      if (!n || keloContainer_setTrack(c, a, b, n) < 0) {
        r->error = -8;
        break;
      }
    }
  }
  if (r->error)
    r->state.stop = 1;
  return r->error ? 0 : 1;
}

KeLoTrackSt *trackOfStream(Reader *r, uint32_t stream)
{
  return keloContainer_getTrackByIndex(&r->temp, (int)(stream / 10000), (int)(stream % 1000));
}

bool streamInRange(Reader *r, uint32_t stream)
{
  return (int)(stream / 10000) < r->temp.numBuffers && (int)(stream % 1000) < r->temp.numTracks;
}

int readFrame(SdifFileT *f, void *user)
{
  Reader *r = static_cast<Reader *>(user);
  if (r->state.stop)
    return 0;
  if (SdifFCurrNbMatrix(f) > 0)
    return 1;
  uint32_t s = SdifFCurrID(f);
  KeLoTrackSt *t = streamInRange(r, s) ? trackOfStream(r, s) : nullptr;
  double time = SdifFCurrTime(f) * 1000.0;
  if (t && t->timeTags && (t->pendingSize == 0 || time > t->timeTags[t->pendingSize - 1])) {
    int fr = t->pendingSize;
    if (keloTrack_append(t, 1) == 1)
      t->timeTags[fr] = time;
    keloTrack_changedSilently(t);
  }
  return 1;
}

// The frames after one of a single Float4 matrix that the library read into
// track t, of its shape (signatures, stream, columns, rows), as far as the
// stream's buffer holds them whole: taken at once and appended together, as
// readMatrix takes them one by one. The library would make of them what it
// made of that frame: its tests look at the signatures, the stream and the
// sizes, and no times are selected.
void readRun(SdifFileT *f, Reader *r, KeLoTrackSt *t)
{
  const KeLoSdifRunShape shape{
      SdifFCurrFrameSignature(f), SdifFCurrMatrixSignature(f), SdifFCurrID(f),
      (uint32_t)t->mxCols,        (uint32_t)t->mxRows,         t->mxVarRows != nullptr};
  while (!r->state.stop) {
    const unsigned char *p = nullptr;
    size_t bytes = 0;
    const int k = findRun(f, shape, &p, &bytes);
    if (k == 0)
      return;
    int fr = t->pendingSize;
    // Beyond the capacity frames are dropped; every value of the others is
    // written below.
    const int m = keloTrack_appendUncleared(t, k);
    if (m > 0)
      keloTrack_changedSilently(t);
    if (m > 0) {
      const size_t vpf = (size_t)t->mxRows * t->mxCols;
      keloSdifRun_unpackBlock(p, m, shape.cols, vpf, t->mxData + (size_t)fr * vpf,
                              t->mxVarRows ? t->mxVarRows + fr : nullptr,
                              t->timeTags ? t->timeTags + fr : nullptr);
      // Times never decrease.
      if (t->timeTags)
        for (double *tag = t->timeTags + fr, last = timeOf(t, fr - 1); tag < t->timeTags + fr + m;
             last = *tag++)
          *tag = std::max(last, *tag);
    }
    keloSdifRun_consume(f->Stream, bytes);
  }
}

int readMatrix(SdifFileT *f, int index, void *user)
{
  Reader *r = static_cast<Reader *>(user);
  if (r->state.stop)
    return 0;
  uint32_t s = SdifFCurrID(f);
  KeLoTrackSt *t = streamInRange(r, s) ? trackOfStream(r, s) : nullptr;
  if (!t || (!t->mxData && t->nonNumType != KELO_NONNUM_LABEL))
    return 1;
  double time = SdifFCurrTime(f) * 1000.0;
  double last = t->pendingSize > 0 ? timeOf(t, t->pendingSize - 1) : -DBL_MAX;
  if (t->pendingSize == 0 && !t->timeTags)
    keloTrack_setSampleOffset(t, time);
  int fr = t->pendingSize - 1;
  bool appended = false;
  if (index == 0 || time > last) {
    fr = t->pendingSize;
    if (keloTrack_append(t, 1) != 1)
      return 1; // full: the matrix is dropped
    appended = true;
    keloTrack_changedSilently(t);
  }
  if (fr < 0)
    return 1;
  uint32_t rows = SdifFCurrNbRow(f), cols = SdifFCurrNbCol(f);
  if (SdifFCurrDataType(f) == eSdifText) {
    if (t->nonNumType == KELO_NONNUM_LABEL) {
      size_t n = (size_t)rows * cols;
      const char *text = static_cast<const char *>(SdifFCurrMatrixDataPointer(f));
      std::string label(text ? text : "", text ? strnlen(text, n) : 0);
      keloTrack_setLabel(t, fr, gensym(label.c_str()));
    }
  } else if (t->mxData && rows <= (uint32_t)t->mxRows && cols == (uint32_t)t->mxCols) {
    float *frame = t->mxData + (size_t)fr * t->mxRows * t->mxCols;
    size_t n = (size_t)rows * cols;
    if (SdifCopyMatrixDataToFloat4(SdifFCurrMatrixData(f), frame) < n)
      std::fill(frame, frame + n, 0.0f);
    // Every frame of a var-rows track takes its matrix's rows; a track with
    // fixed rows becomes var-rows at its first matrix of other rows.
    if (appended && (t->mxVarRows || (int)rows != t->mxRows)) {
      if (!t->mxVarRows)
        keloTrack_ensureVarRows(t);
      if (t->mxVarRows)
        t->mxVarRows[fr] = (int)rows;
    }
  }
  if (appended && t->timeTags)
    t->timeTags[fr] = std::max(last, time);
  if (appended && index == 0 && SdifFCurrNbMatrix(f) == 1 && SdifFCurrDataType(f) == eSdifFloat4 &&
      t->mxData && t->ringSize <= 0 && rows <= (uint32_t)t->mxRows && cols == (uint32_t)t->mxCols &&
      allTimesSelected(f))
    readRun(f, r, t);
  return 1;
}

} // namespace

int keloSdif_checkHeader(const char *path)
{
  FILE *f = std::fopen(path, "rb");
  if (!f)
    return -3;
  unsigned char h[16];
  size_t n = std::fread(h, 1, sizeof(h), f);
  std::fclose(f);
  if (n < 16)
    return -7;
  if (std::memcmp(h, "SDIF", 4) || h[8] || h[9] || h[10] || h[12] || h[13] || h[14])
    return -4;
  return 0;
}

int keloContainer_exportSdif(KeLoContainerSt *c, int buffer, int track, const char *path,
                             const KeLoAudioOptions *o)
{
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
  if (nt <= 0)
    return -7;
  if (nt > kMaxTracks)
    return -11; // more tracks than the signatures can tell apart
  initLibrary();
  KeLoPart temp;
  if (keloPart_create(path, &temp) < 0)
    return -3;
  // The library opens the part file by name (a regular file: nothing waits).
  SdifFileT *f = SdifFOpen(temp.partPath().c_str(), SdifModeWrite);
  if (!f) {
    temp.fail(errno);
    return -3;
  }
  State s;
  SdifFAddUserData(f, &s);
  SdifNameValuesLNewTable(f->NameValues, SDIF_NVT_STREAMID);
  char version[16];
  snprintf(version, sizeof(version), "%d.%d", 1, 5);
  put(f, "KeLo.Container.Version", version);
  putInt(f, "KeLo.Container.NumBuffers", nb);
  putInt(f, "KeLo.Container.NumTracks", nt);
  std::vector<Entry> entries;
  SdifSignature lab = SdifStringToSignature("1LAB");
  for (int a = 0; a < nb; ++a) {
    int k = b0 + a;
    SdifNameValuesLNewTable(f->NameValues, SDIF_NVT_STREAMID);
    putInt(f, "KeLo.Buffer.Index", k);
    if (t_symbol *n = keloContainer_getBufferName(c, k))
      SdifNameValuesLPutCurrNVTTranslate(f->NameValues, "KeLo.Buffer.Name", n->s_name);
    pthread_rwlock_rdlock(&c->bufferInfoLock);
    putInfo(f, keloContainer_getBufferInfoTable(c, k));
    pthread_rwlock_unlock(&c->bufferInfoLock);
    for (int b = 0; b < nt; ++b) {
      int ti = t0 + b;
      KeLoTrackSt *t = keloContainer_peekTrack(c, k, ti); // read only: shared ones stay shared
      if (!t)
        continue;
      keloTrack_resetRingOnly(t);
      SdifSignature sig = trackSignature(b);
      int first = 0, count = t->size;
      bool partial = false;
      if (!t->timeTags && o) {
        first = o->startFrame > 0 ? std::min(o->startFrame, t->size) : 0;
        count = o->numFrames > 0 ? std::min(o->numFrames, t->size - first) : t->size - first;
        partial = first != 0 || count != t->size;
      }
      int external = 0;
      if (!partial && keloTrack_getInfoInt(t, gensym("ExternalFile"), &external) && external)
        count = 0;
      bool labels = t->nonNumType == KELO_NONNUM_LABEL;
      if (a == 0) {
        SdifFrameTypeT *ft = SdifCreateFrameType(sig, nullptr);
        char comp[64];
        if (t->mxData && keloTrack_getValuesPerFrame(t) > 0) {
          SdifMatrixTypeT *mt = SdifCreateMatrixType(sig, nullptr);
          for (int col = 0; col < t->mxCols; ++col) {
            t_symbol *n = keloContainer_getTrackMxColName(c, ti, col);
            SdifMatrixTypeInsertTailColumnDef(mt, n && n->s_name[0] ? n->s_name : "unnamed");
          }
          SdifPutMatrixType(f->MatrixTypesTable, mt);
          snprintf(comp, sizeof(comp), "Track-%d-MatrixData", b);
          SdifFrameTypePutComponent(ft, sig, comp);
        }
        if (labels) {
          snprintf(comp, sizeof(comp), "Track-%d-Labels", b);
          SdifFrameTypePutComponent(ft, lab, comp);
        }
        SdifPutFrameType(f->FrameTypesTable, ft);
      }
      if (count > 0 && (t->mxData || labels || t->timeTags))
        entries.push_back({t, (uint32_t)(b + a * 10000), sig, first, first + count, labels, first});
      SdifNameValuesLNewTable(f->NameValues, SDIF_NVT_STREAMID);
      if (a == 0) {
        if (t_symbol *n = keloContainer_getTrackName(c, ti))
          SdifNameValuesLPutCurrNVTTranslate(f->NameValues, "KeLo.Track.Name", n->s_name);
        putInt(f, "KeLo.Track.TimeTags", t->timeTags ? 1 : 0);
        putInt(f, "KeLo.Track.NonNumType", keloNonNumType_toStoredId(t->nonNumType));
      }
      putInt(f, "KeLo.Track.BufferIndex", a);
      putInt(f, "KeLo.Track.Index", b);
      putInt(f, "KeLo.Track.MxRows", t->mxRows);
      putInt(f, "KeLo.Track.MxVarRows", t->mxVarRows ? 1 : 0);
      putInt(f, "KeLo.Track.MxCols", t->mxCols);
      putInt(f, "KeLo.Track.MaxSize", t->maxSize);
      putInt(f, "KeLo.Track.Size", count);
      putDouble(f, "KeLo.Track.SampleRate", t->sampleRate);
      putDouble(f, "KeLo.Track.SampleOffset", t->timeTags ? 0.0 : t->sampleOffset);
      putDouble(f, "KeLo.Track.EndTime", keloTrack_getEndTime(t));
      pthread_rwlock_rdlock(&t->infoLock);
      putInfo(f, &t->info);
      pthread_rwlock_unlock(&t->infoLock);
    }
  }
  SdifFWriteGeneralHeader(f);
  SdifFWriteAllASCIIChunks(f);
  writeFrames(f, entries, s);
  keloPart_checkStream(f->Stream, &temp, f->StreamErrno);
  SdifFClose(f);
  return keloPart_finish(temp, path, !s.stop);
}

int keloContainer_importSdifContainer(KeLoContainerSt *c, int buffer, int track, const char *path,
                                      int sourceBuffer, t_symbol *sourceBufferName, int sourceTrack,
                                      t_symbol *sourceTrackName, int append, int keep)
{
  if (buffer >= c->numBuffers)
    buffer = c->numBuffers - 1;
  if (track >= c->numTracks)
    track = c->numTracks - 1;
  if (keloSdif_checkHeader(path) != 0)
    return -4;
  initLibrary();
  Reader r;
  const char *slash = std::strrchr(path, '/');
  r.fileName = slash ? slash + 1 : path;
  keloContainer_init(&r.temp);
  SdifReadFile(path, &readOpen, &readFrame, nullptr, &readMatrix, nullptr, &r);
  int result;
  if (r.state.ended) {
    result = -9; // what was read is not the whole file
  } else if (r.error || r.state.stop) {
    result = -8;
  } else if (r.made == 0) {
    result = -7;
  } else {
    int sb = -1, st = -1;
    if (sourceTrack >= 1 && sourceTrack <= r.temp.numTracks)
      st = sourceTrack - 1;
    else if (sourceTrackName)
      st = keloContainer_getTrackIndexByName(&r.temp, sourceTrackName);
    if (sourceBuffer >= 1 && sourceBuffer <= r.temp.numBuffers)
      sb = sourceBuffer - 1;
    else if (sourceBufferName)
      sb = keloContainer_getBufferIndexByName(&r.temp, sourceBufferName);
    int m = keloContainer_merge(c, &r.temp, buffer, buffer < 0 ? -1 : track, sb, st, append, keep);
    result = m == -4 ? -6 : m == -1 ? -8 : 0;
  }
  keloContainer_deinit(&r.temp);
  return result;
}

// ---------------------------------------------------------------- SDIF files of tracks

namespace {

std::string sigText(SdifSignature s)
{
  return std::string(SdifSignatureToString(s), 4);
}

// The frames of one stream, frame and matrix signature, collected in one pass.
struct Collected {
  uint32_t stream = 0;
  SdifSignature frame = 0, matrix = 0; // matrix 0: frames without matrices
  std::vector<double> times;
  std::vector<int> rows;
  int maxRows = 0, maxCols = 0;
  bool varRows = false;
  std::vector<float> values;  // the matrices' values, one after the other
  std::vector<size_t> starts; // where each matrix's values start
  std::vector<std::string> labels;
  std::string componentName;
  // The columns of the file's matrix type of the key's matrix signature
  // ("unnamed" ones empty); none without such a type.
  std::vector<std::string> columnNames;
  bool typed = false;
  // Numeric frames of one column count and at most the first frame's rows are
  // built straight into this track (times as read); the arrays above then
  // stay empty until a frame it cannot take moves its frames there.
  KeLoTrackSt *track = nullptr;
};

size_t frameCount(const Collected &k)
{
  return k.track ? (size_t)k.track->pendingSize : k.times.size();
}

void dropTrack(KeLoTrackSt *t)
{
  keloTrack_retain(t);
  keloTrack_release(t);
}

// The frames of a key's track moved to its arrays, the track dropped.
void spill(Collected &k)
{
  KeLoTrackSt *t = k.track;
  if (!t)
    return;
  k.track = nullptr;
  const size_t vpf = (size_t)t->mxRows * t->mxCols;
  for (int i = 0; i < t->pendingSize; ++i) {
    const int rows = t->mxVarRows ? t->mxVarRows[i] : t->mxRows;
    const float *v = t->mxData + (size_t)i * vpf;
    k.times.push_back(t->timeTags[i]);
    k.starts.push_back(k.values.size());
    k.values.insert(k.values.end(), v, v + (size_t)rows * t->mxCols);
    k.rows.push_back(rows);
  }
  dropTrack(t);
}

struct TrackReader {
  State state;
  const char *selection = "";
  std::vector<Collected> keys;
  std::vector<SdifNameValueTableT *> tables;
  SdifFileT *file = nullptr;
  double offset = 0;
  bool intoTrack = false;

  TrackReader() = default;
  TrackReader(const TrackReader &) = delete;
  TrackReader &operator=(const TrackReader &) = delete;
  ~TrackReader()
  {
    for (Collected &k : keys)
      if (k.track)
        dropTrack(k.track);
  }

  Collected &key(uint32_t stream, SdifSignature frame, SdifSignature matrix)
  {
    for (Collected &k : keys)
      if (k.stream == stream && k.frame == frame && k.matrix == matrix)
        return k;
    keys.emplace_back();
    Collected &k = keys.back();
    k.stream = stream;
    k.frame = frame;
    k.matrix = matrix;
    return k;
  }
};

std::vector<std::pair<std::string, std::string>> tableEntries(SdifNameValueTableT *t)
{
  std::vector<std::pair<std::string, std::string>> out;
  SdifHashTableT *h = SdifNameValueTableGetHashTable(t);
  SdifHashTableIteratorT *it = SdifCreateHashTableIterator(h);
  if (!it)
    return out;
  SdifHashTableIteratorInitLoop(it, h);
  while (SdifHashTableIteratorIsNext(it)) {
    SdifNameValueT *nv = static_cast<SdifNameValueT *>(SdifHashTableIteratorGetNext(it));
    out.emplace_back(SdifNameValueGetName(nv), SdifNameValueGetValue(nv));
  }
  SdifKillHashTableIterator(it);
  return out;
}

int trackOpen(SdifFileT *f, void *user)
{
  TrackReader *r = static_cast<TrackReader *>(user);
  SdifFAddUserData(f, &r->state);
  keloFile_opened(f->Name);
  if (r->selection && *r->selection)
    SdifReplaceSelection(r->selection, f->Selection);
  return 1;
}

int trackFrame(SdifFileT *f, void *user)
{
  TrackReader *r = static_cast<TrackReader *>(user);
  if (r->state.stop)
    return 0;
  if (!SdifFCurrFrameIsSelected(f))
    return 0;
  if (SdifFCurrNbMatrix(f) == 0)
    r->key(SdifFCurrID(f), SdifFCurrFrameSignature(f), 0).times.push_back(SdifFCurrTime(f) * 1000);
  return 1;
}

// The current matrix (numeric, rows x cols within bounds) into the key's
// track, made at the key's first frame with room for as many frames as the
// rest of the file can hold (pages untouched cost nothing); false where the
// track cannot take it.
bool intoKeyTrack(SdifFileT *f, Collected &k, uint32_t rows, uint32_t cols)
{
  if (!k.track && k.times.empty() && k.labels.empty() && rows > 0 && cols > 0) {
    SdiffPosT at = 0;
    size_t rest = (size_t)1 << 16;
    if (f->FileSize > 0 && SdifFGetPos(f, &at) == 0 && at < f->FileSize)
      rest = (size_t)(f->FileSize - at);
    const size_t frames = std::min(rest / keloSdifRun_frameBytes(0, cols),
                                   rest / keloSdifRun_frameBytes(rows, cols) + 1) +
                          1;
    // The final capacity (1.2 x the frames) is then reached by shrinking.
    const double capacity = std::ceil(1.2 * (double)frames) + 1;
    if (capacity < (double)(INT_MAX / 2))
      k.track = keloTrack_createEmpty((int)capacity, (int)rows, (int)cols, 0, 1, 0);
  }
  KeLoTrackSt *t = k.track;
  if (!t || cols != (uint32_t)t->mxCols || rows > (uint32_t)t->mxRows ||
      t->pendingSize >= t->maxSize)
    return false;
  if (rows != (uint32_t)t->mxRows) {
    keloTrack_ensureVarRows(t);
    if (!t->mxVarRows)
      return false;
    k.varRows = true;
  }
  const int fr = t->pendingSize;
  keloTrack_appendUncleared(t, 1);
  const size_t n = (size_t)rows * cols, vpf = (size_t)t->mxRows * t->mxCols;
  float *frame = t->mxData + (size_t)fr * vpf;
  if (n && SdifCopyMatrixDataToFloat4(SdifFCurrMatrixData(f), frame) < n)
    std::fill(frame, frame + n, 0.0f);
  std::fill(frame + n, frame + vpf, 0.0f);
  if (t->mxVarRows)
    t->mxVarRows[fr] = (int)rows;
  t->timeTags[fr] = SdifFCurrTime(f) * 1000;
  k.maxRows = std::max(k.maxRows, (int)rows);
  k.maxCols = std::max(k.maxCols, (int)cols);
  return true;
}

// The frames after one that intoKeyTrack took, of its shape, as far as the
// stream's buffer holds them whole and the track has room: one append per
// block (see readRun). A track of fixed rows takes only frames of its rows.
void readKeyTrackRun(SdifFileT *f, TrackReader *r, Collected &k)
{
  KeLoTrackSt *t = k.track;
  const KeLoSdifRunShape shape{
      SdifFCurrFrameSignature(f), SdifFCurrMatrixSignature(f), SdifFCurrID(f),
      (uint32_t)t->mxCols,        (uint32_t)t->mxRows,         t->mxVarRows != nullptr};
  const size_t vpf = (size_t)t->mxRows * t->mxCols;
  while (!r->state.stop) {
    const unsigned char *p = nullptr;
    size_t bytes = 0;
    const int n = findRun(f, shape, &p, &bytes, t->maxSize - t->pendingSize);
    if (n == 0)
      return;
    const int fr = t->pendingSize;
    keloTrack_appendUncleared(t, n);
    keloSdifRun_unpackBlock(p, n, shape.cols, vpf, t->mxData + (size_t)fr * vpf,
                            t->mxVarRows ? t->mxVarRows + fr : nullptr, t->timeTags + fr);
    keloSdifRun_consume(f->Stream, bytes);
  }
}

// The frames after one of a single Float4 matrix, of its shape (signatures,
// stream, columns), as far as the stream's buffer holds them whole: taken at
// once, as trackMatrix takes them one by one (see readRun).
void readTrackRun(SdifFileT *f, TrackReader *r, Collected &k)
{
  const uint32_t cols = SdifFCurrNbCol(f);
  const KeLoSdifRunShape shape{SdifFCurrFrameSignature(f),
                               SdifFCurrMatrixSignature(f),
                               SdifFCurrID(f),
                               cols,
                               (1u << 24) / cols,
                               true};
  // Room for what the rest of the file can hold, so that the values are not
  // moved as they grow (pages untouched cost nothing).
  SdiffPosT at = 0;
  if (k.values.capacity() < ((size_t)1 << 16) && f->FileSize > 0 && SdifFGetPos(f, &at) == 0 &&
      at < f->FileSize) {
    const size_t rest = std::min((size_t)(f->FileSize - at), (size_t)1 << 28);
    k.values.reserve(k.values.size() + rest / sizeof(float));
    const size_t frames = rest / keloSdifRun_frameBytes(0, cols);
    k.times.reserve(k.times.size() + frames);
    k.starts.reserve(k.starts.size() + frames);
    k.rows.reserve(k.rows.size() + frames);
  }
  while (!r->state.stop) {
    const unsigned char *p = nullptr;
    size_t bytes = 0;
    const int n = findRun(f, shape, &p, &bytes);
    if (n == 0)
      return;
    for (int i = 0; i < n; ++i) {
      uint32_t rows = 0;
      double seconds = 0;
      keloSdifRun_unpack(p, cols, &rows, &seconds, nullptr);
      const size_t start = k.values.size();
      k.times.push_back(seconds * 1000);
      k.starts.push_back(start);
      k.values.resize(start + (size_t)rows * cols);
      p += keloSdifRun_unpack(p, cols, &rows, &seconds, k.values.data() + start);
      if (!k.rows.empty() && (int)rows != k.rows.back())
        k.varRows = true;
      k.rows.push_back((int)rows);
      k.maxRows = std::max(k.maxRows, (int)rows);
    }
    keloSdifRun_consume(f->Stream, bytes);
  }
}

// The current matrix into the key's arrays; false where it is no numeric
// matrix of the key (a label, or dropped).
bool collectMatrix(SdifFileT *f, TrackReader *r, Collected &k, uint32_t rows, uint32_t cols)
{
  k.times.push_back(SdifFCurrTime(f) * 1000);
  if (SdifFCurrDataType(f) == eSdifText) {
    const char *text = static_cast<const char *>(SdifFCurrMatrixDataPointer(f));
    size_t n = (size_t)rows * cols;
    k.labels.emplace_back(text ? text : "", text ? strnlen(text, n) : 0);
    return false;
  }
  if ((uint64_t)rows * cols > (1u << 24) || rows > (uint32_t)INT_MAX) {
    k.times.pop_back(); // absurd sizes are dropped
    return false;
  }
  size_t start = k.values.size(), n = (size_t)rows * cols;
  k.starts.push_back(start);
  k.values.resize(start + n);
  if (n && SdifCopyMatrixDataToFloat4(SdifFCurrMatrixData(f), k.values.data() + start) < n)
    std::fill(k.values.begin() + (std::ptrdiff_t)start, k.values.end(), 0.0f);
  if (!k.rows.empty() && (int)rows != k.rows.back())
    k.varRows = true;
  k.rows.push_back((int)rows);
  k.maxRows = std::max(k.maxRows, (int)rows);
  k.maxCols = std::max(k.maxCols, (int)cols);
  if (SdifFCurrNbMatrix(f) == 1 && SdifFCurrDataType(f) == eSdifFloat4 && cols > 0 &&
      allTimesSelected(f))
    readTrackRun(f, r, k);
  return true;
}

int trackMatrix(SdifFileT *f, int, void *user)
{
  TrackReader *r = static_cast<TrackReader *>(user);
  if (r->state.stop)
    return 0;
  SdifSignature ms = SdifFCurrMatrixSignature(f);
  Collected &k = r->key(SdifFCurrID(f), SdifFCurrFrameSignature(f), ms);
  uint32_t rows = SdifFCurrNbRow(f), cols = SdifFCurrNbCol(f);
  const bool sane = (uint64_t)rows * cols <= (1u << 24) && rows <= (uint32_t)INT_MAX;
  if (SdifFCurrDataType(f) != eSdifText && sane && intoKeyTrack(f, k, rows, cols)) {
    if (SdifFCurrNbMatrix(f) == 1 && SdifFCurrDataType(f) == eSdifFloat4 && allTimesSelected(f))
      readKeyTrackRun(f, r, k);
  } else {
    spill(k);
    if (!collectMatrix(f, r, k, rows, cols))
      return 1;
  }
  if (k.componentName.empty()) {
    SdifFrameTypeT *ft = SdifGetFrameType(SdifFGetFrameTypesTable(f), SdifFCurrFrameSignature(f));
    if (!ft)
      ft = SdifGetFrameType(gSdifPredefinedTypes->FrameTypesTable, SdifFCurrFrameSignature(f));
    SdifComponentT *comp = ft ? SdifFrameTypeGetComponent_MtrxS(ft, ms) : nullptr;
    if (comp && comp->Name)
      k.componentName = comp->Name;
  }
  return 1;
}

// The column names of each key's matrix type, while the file's types are there.
int trackClose(SdifFileT *f, void *user)
{
  TrackReader *r = static_cast<TrackReader *>(user);
  for (Collected &k : r->keys) {
    SdifMatrixTypeT *type =
        k.matrix ? SdifGetMatrixType(SdifFGetMatrixTypesTable(f), k.matrix) : nullptr;
    if (!type)
      continue;
    k.typed = true;
    for (unsigned i = 0; i < type->NbColumnDef; ++i) {
      const char *name = SdifMatrixTypeGetColumnName(type, i + 1);
      k.columnNames.push_back(name && std::strcmp(name, "unnamed") ? name : "");
    }
  }
  return 1;
}

// False when memory did not suffice for the names.
bool setKeyColumnNames(KeLoContainerSt *c, int index, const Collected &k)
{
  if (!k.typed)
    return true;
  if (!keloContainer_setTrackMxColNamesCount(c, index, (int)k.columnNames.size()))
    return false;
  for (size_t i = 0; i < k.columnNames.size(); ++i)
    keloContainer_setTrackMxColName(
        c, index, (int)i, k.columnNames[i].empty() ? nullptr : gensym(k.columnNames[i].c_str()));
  return true;
}

// The info setters: false when memory did not suffice for the entry.
bool setSymInfo(KeLoTrackSt *t, const char *key, const std::string &value)
{
  t_atom a;
  atom_setsym(&a, gensym(value.c_str()));
  return keloTrack_setInfo(t, gensym(key), &a);
}

bool setIntInfo(KeLoTrackSt *t, const char *key, long v)
{
  t_atom a;
  atom_setlong(&a, v);
  return keloTrack_setInfo(t, gensym(key), &a);
}

// Frames of a collected key into a track from its present size; time tags
// never decrease.
void fill(KeLoTrackSt *t, const Collected &k, double offset)
{
  int vpf = keloTrack_getValuesPerFrame(t);
  size_t vi = 0, li = 0;
  double last = t->pendingSize > 0 && t->timeTags ? t->timeTags[t->pendingSize - 1] : -DBL_MAX;
  const bool labels = k.matrix == SdifStringToSignature("1LAB") || !k.labels.empty();
  // Every frame is appended at once (as many as the track holds), then filled.
  const int s0 = t->pendingSize;
  const int n = keloTrack_append(t, (int)std::min<size_t>(k.times.size(), INT_MAX));
  for (int i = 0; i < n; ++i) {
    int fr = s0 + i;
    double time = k.times[i] + offset;
    if (time < last) {
      offset += last - time;
      time = last;
    }
    last = time;
    if (t->timeTags)
      t->timeTags[fr] = time;
    if (labels) {
      if (li < k.labels.size() && t->nonNumType == KELO_NONNUM_LABEL)
        keloTrack_setLabel(t, fr, gensym(k.labels[li].c_str()));
      ++li;
    } else if (vi < k.starts.size()) {
      const float *v = k.values.data() + k.starts[vi];
      size_t vsize = (vi + 1 < k.starts.size() ? k.starts[vi + 1] : k.values.size()) - k.starts[vi];
      int rows = k.rows[vi], cols = k.maxCols;
      if (t->mxData && vpf > 0) {
        int rcopy = std::min(rows, t->mxRows);
        int ccopy = std::min(cols, t->mxCols);
        for (int rr = 0; rr < rcopy && (size_t)rr * cols < vsize; ++rr)
          std::memcpy(t->mxData + (size_t)fr * vpf + (size_t)rr * t->mxCols, v + (size_t)rr * cols,
                      std::min((size_t)ccopy, vsize - (size_t)rr * cols) * sizeof(float));
        if (t->mxVarRows)
          t->mxVarRows[fr] = rcopy;
      }
      ++vi;
    }
  }
  keloTrack_changedSilently(t);
}

// A key's track as fill would have made it: times that never decrease (a
// time below the last shifts it and every later one up), the capacity for the
// frames read, var-rows frames beyond them of no rows. The key lets it go.
KeLoTrackSt *finishKeyTrack(Collected &k, int capacity)
{
  KeLoTrackSt *t = k.track;
  k.track = nullptr;
  double last = -DBL_MAX, offset = 0;
  for (int i = 0; i < t->pendingSize; ++i) {
    double time = t->timeTags[i] + offset;
    if (time < last) {
      offset += last - time;
      time = last;
    }
    last = time;
    t->timeTags[i] = time;
  }
  keloTrack_setCapacity(t, capacity);
  if (t->mxVarRows)
    std::fill(t->mxVarRows + t->pendingSize, t->mxVarRows + t->maxSize, 0);
  keloTrack_changedSilently(t);
  return t;
}

// Whether this thread's last SDIF read stopped at damage in its file.
thread_local bool tlsDamaged = false;

} // namespace

int keloSdifFile_lastDamagedRead(void)
{
  const bool damaged = tlsDamaged;
  tlsDamaged = false; // told once
  return damaged;
}

int keloContainer_importSdif(KeLoContainerSt *c, int buffer, int track, const char *path,
                             const char *selection, const KeLoReadAttributes *a, int append)
{
  tlsDamaged = false;
  if (buffer >= c->numBuffers)
    buffer = c->numBuffers - 1;
  if (track >= c->numTracks)
    track = c->numTracks - 1;
  int header = keloSdif_checkHeader(path);
  if (header != 0)
    return header;
  initLibrary();
  TrackReader r;
  r.selection = selection ? selection : "";
  // Name-value tables are read in the open callback of a separate walk.
  std::vector<std::vector<std::pair<std::string, std::string>>> tables;
  struct TablesWalk {
    static int open(SdifFileT *f, void *user)
    {
      auto *out =
          static_cast<std::vector<std::vector<std::pair<std::string, std::string>>> *>(user);
      SdifListT *list = SdifNameValueTableList(SdifFNameValueList(f));
      if (list && SdifListInitLoop(list))
        while (SdifListIsNext(list))
          out->push_back(tableEntries(static_cast<SdifNameValueTableT *>(SdifListGetNext(list))));
      return 0;
    }
  };
  SdifReadFile(path, &trackOpen, &trackFrame, nullptr, &trackMatrix, &trackClose, &r);
  // A file that shrank under the read is not taken in part; one damaged at
  // its end keeps the frames before the damage.
  if (r.state.cut || (r.state.stop && r.keys.empty()))
    return -9;
  tlsDamaged = r.state.stop != 0;
  const char *slash = std::strrchr(path, '/');
  std::string fileName = slash ? slash + 1 : path;
  t_symbol *name = track < 0 && a ? a->name : nullptr;
  SdifSignature lab = SdifStringToSignature("1LAB");
  if (buffer >= 0 && track >= 0) {
    // Into one track: every selected frame in time order.
    KeLoTrackSt *t = keloContainer_getTrackByIndex(c, buffer, track);
    if (!t)
      return -8;
    int count = 0, maxRows = 0, maxCols = 0;
    bool differ = false;
    for (Collected &k : r.keys)
      spill(k); // frames of every key, into a track of their joint shape
    for (const Collected &k : r.keys) {
      count += (int)k.times.size();
      if (maxRows && k.maxRows && k.maxRows != maxRows)
        differ = true;
      maxRows = std::max(maxRows, k.maxRows);
      maxCols = std::max(maxCols, k.maxCols);
      differ = differ || k.varRows;
    }
    if (count == 0)
      return -12;
    double offset = 0;
    int capacity = (int)std::ceil(1.2 * count);
    KeLoTrackSt *n;
    if (append) {
      offset = keloTrack_getEndTime(t);
      n = keloContainer_setTrackKind(c, buffer, track, capacity + t->size, t->mxRowsRequested,
                                     t->mxColsRequested, -1, t->timeTags != nullptr,
                                     t->mxVarRows != nullptr, t->ringSize);
    } else {
      keloTrack_clear(t);
      n = keloContainer_setTrackKind(c, buffer, track, capacity, maxRows, maxCols, -1, 1, differ,
                                     0);
    }
    if (!n)
      return -8;
    for (const Collected &k : r.keys)
      fill(n, k, offset);
    // The column names of the first matrix signature's type.
    for (const Collected &k : r.keys)
      if (k.matrix && k.matrix != lab) {
        if (!setKeyColumnNames(c, track, k))
          return -8; // the caller puts back the track
        break;
      }
    keloTrack_changed(n);
    return 0;
  }
  if (buffer < 0) {
    if (append) {
      buffer = keloContainer_appendBufferIfUsed(c);
      if (buffer < 0)
        return -8;
    } else {
      keloContainer_clear(c);
      buffer = 0;
    }
  }
  int made = 0;
  size_t total = r.keys.size();
  for (Collected &k : r.keys) {
    bool labels = k.matrix == lab;
    bool noMatrix = k.matrix == 0;
    int rows = labels || noMatrix ? 0 : k.maxRows, cols = labels || noMatrix ? 0 : k.maxCols;
    const int capacity = (int)std::ceil(1.2 * (double)frameCount(k));
    const bool built = k.track != nullptr;
    KeLoTrackSt *t =
        built ? finishKeyTrack(k, capacity)
              : keloTrack_createEmpty(capacity, rows, cols, labels ? KELO_NONNUM_LABEL : 0, 1,
                                      noMatrix || k.varRows);
    if (!t)
      return -8;
    // An entry that memory does not suffice for fails the read: the caller
    // puts back what was there.
    const bool entered =
        setSymInfo(t, "FileName", fileName) && setIntInfo(t, "SDIF.StreamId", (long)k.stream) &&
        setSymInfo(t, "SDIF.FrameSignature", sigText(k.frame)) &&
        (noMatrix || setSymInfo(t, "SDIF.MatrixSignature", sigText(k.matrix))) &&
        (k.componentName.empty() || setSymInfo(t, "SDIF.MatrixName", k.componentName));
    if (!entered) {
      dropTrack(t);
      return -8;
    }
    if (!built)
      fill(t, k, 0);
    std::string trackName;
    if (name)
      trackName = total == 1 ? std::string(name->s_name)
                             : std::string(name->s_name) + "-" + std::to_string(k.stream) + "-" +
                                   sigText(k.frame) + (noMatrix ? "" : "-" + sigText(k.matrix));
    int index = keloContainer_addTrack(c, buffer, t,
                                       trackName.empty() ? nullptr : gensym(trackName.c_str()));
    if (index < 0) {
      keloTrack_retain(t);
      keloTrack_release(t);
      return -8;
    }
    if (!labels && !noMatrix && !setKeyColumnNames(c, index, k))
      return -8;
    ++made;
  }
  // Name-value tables as info-only tracks (all of them unless a selection asks otherwise).
  if (!r.selection[0] || !std::strcmp(r.selection, "1NVT")) {
    SdifReadFile(path, &TablesWalk::open, nullptr, nullptr, nullptr, nullptr, &tables);
    for (size_t i = 0; i < tables.size(); ++i) {
      KeLoTrackSt *t = keloTrack_createEmpty(0, 0, 0, 0, 0, 0);
      if (!t)
        return -8;
      bool entered = setSymInfo(t, "FileName", fileName) &&
                     setSymInfo(t, "SDIF.FrameSignature", "1NVT") &&
                     setSymInfo(t, "SDIF.MatrixSignature", "1NVT");
      std::string tableName;
      for (auto &e : tables[i]) {
        if (e.first == "TableName")
          tableName = e.second;
        if (!entered || reservedKey(e.first.c_str()))
          continue;
        t_atom v = atomOf(e.second.c_str());
        entered = keloTrack_setInfo(t, gensym(e.first.c_str()), &v);
      }
      if (!entered) {
        dropTrack(t);
        return -8;
      }
      std::string trackName;
      if (name) {
        if (!tableName.empty())
          trackName = std::string(name->s_name) + "-NVT-" + tableName;
        else if (tables.size() > 1)
          trackName = std::string(name->s_name) + "-NVT-" + std::to_string(i + 1);
        else
          trackName = std::string(name->s_name) + "-NVT";
      }
      if (keloContainer_addTrack(c, buffer, t,
                                 trackName.empty() ? nullptr : gensym(trackName.c_str())) < 0) {
        keloTrack_retain(t);
        keloTrack_release(t);
        return -8;
      }
    }
  }
  return made > 0 ? 0 : -12;
}

int keloTrack_exportSdif(KeLoContainerSt *c, int buffer, int track, const char *path)
{
  if (c->numTracks <= 0)
    return -7;
  int b0 = 0, nb = c->numBuffers;
  if (buffer >= 0) {
    b0 = std::min(buffer, c->numBuffers - 1);
    nb = 1;
  }
  int t0 = 0, nt = c->numTracks;
  if (track >= 0) {
    t0 = std::min(track, c->numTracks - 1);
    nt = 1;
  }
  auto infoSym = [](KeLoTrackSt *t, const char *key) -> std::string {
    t_symbol *s = nullptr;
    return keloTrack_getInfoSymbol(t, gensym(key), &s) && s ? s->s_name : "";
  };
  bool identity = false;
  for (int a = 0; a < nb && !identity; ++a)
    for (int b = 0; b < nt && !identity; ++b) {
      KeLoTrackSt *t = keloContainer_getTrackByIndex(c, b0 + a, t0 + b);
      int id = -1;
      identity = t && ((keloTrack_getInfoInt(t, gensym("SDIF.StreamId"), &id) && id >= 0) ||
                       infoSym(t, "SDIF.FrameSignature").size() == 4 ||
                       infoSym(t, "SDIF.MatrixSignature").size() == 4);
    }
  if (!identity)
    return -11;
  initLibrary();
  KeLoPart temp;
  if (keloPart_create(path, &temp) < 0)
    return -3;
  // The library opens the part file by name (a regular file: nothing waits).
  SdifFileT *f = SdifFOpen(temp.partPath().c_str(), SdifModeWrite);
  if (!f) {
    temp.fail(errno);
    return -3;
  }
  State s;
  SdifFAddUserData(f, &s);
  std::vector<Entry> entries;
  bool tables = false;
  SdifSignature lab = SdifStringToSignature("1LAB");
  for (int a = 0; a < nb; ++a)
    for (int b = 0; b < nt; ++b) {
      int ti = t0 + b;
      KeLoTrackSt *t = keloContainer_getTrackByIndex(c, b0 + a, ti);
      if (!t)
        continue;
      keloTrack_resetRingOnly(t);
      int id = -1;
      keloTrack_getInfoInt(t, gensym("SDIF.StreamId"), &id);
      int stream = a + (id >= 0 ? id : b);
      setIntInfo(t, "SDIF.StreamId", stream);
      std::string fs = infoSym(t, "SDIF.FrameSignature"), ms = infoSym(t, "SDIF.MatrixSignature");
      if (fs.size() != 4)
        fs.clear();
      if (ms.size() != 4)
        ms = fs;
      std::string mname = infoSym(t, "SDIF.MatrixName");
      if (fs == "1NVT") {
        SdifNameValuesLNewTable(f->NameValues, SDIF_NVT_STREAMID);
        pthread_rwlock_rdlock(&t->infoLock);
        putInfo(f, &t->info);
        pthread_rwlock_unlock(&t->infoLock);
        tables = true;
        continue;
      }
      if (fs.empty() || t->size <= 0 ||
          !(t->mxData || t->nonNumType == KELO_NONNUM_LABEL || t->timeTags))
        continue;
      SdifSignature fsig = SdifStringToSignature(fs.c_str()),
                    msig = SdifStringToSignature(ms.c_str());
      bool isLabels = msig == lab && t->nonNumType == KELO_NONNUM_LABEL;
      bool isValues = msig != lab && t->mxData && keloTrack_getValuesPerFrame(t) > 0;
      bool repeated = false;
      for (const Entry &e : entries)
        repeated =
            repeated || (e.stream == (uint32_t)stream && e.signature == fsig &&
                         (e.matrix == msig || (!e.values && !e.labels && !isLabels && !isValues)));
      if (repeated)
        continue;
      Entry e{t, (uint32_t)stream, fsig, 0, t->size, isLabels, 0};
      e.matrix = msig;
      e.values = isValues;
      entries.push_back(e);
      // Types: the matrix type from the track's columns unless predefined or present.
      if (isValues && !SdifGetMatrixType(gSdifPredefinedTypes->MatrixTypesTable, msig) &&
          !SdifGetMatrixType(f->MatrixTypesTable, msig)) {
        SdifMatrixTypeT *mt = SdifCreateMatrixType(msig, nullptr);
        for (int col = 0; col < t->mxCols; ++col) {
          t_symbol *n = keloContainer_getTrackMxColName(c, ti, col);
          SdifMatrixTypeInsertTailColumnDef(mt, n && n->s_name[0] ? n->s_name : "unnamed");
        }
        SdifPutMatrixType(f->MatrixTypesTable, mt);
      }
      SdifFrameTypeT *ft = SdifGetFrameType(f->FrameTypesTable, fsig);
      if (!ft) {
        SdifFrameTypeT *pre = SdifGetFrameType(gSdifPredefinedTypes->FrameTypesTable, fsig);
        ft = SdifCreateFrameType(fsig, pre);
        SdifPutFrameType(f->FrameTypesTable, ft);
      }
      if ((isValues || isLabels) && !SdifFrameTypeGetComponent_MtrxS(ft, msig))
        SdifFrameTypePutComponent(ft, msig, mname.empty() ? "unnamed" : mname.c_str());
    }
  if (entries.empty() && !tables) {
    SdifFClose(f);
    temp.abandon();
    return -7;
  }
  SdifFWriteGeneralHeader(f);
  SdifFWriteAllASCIIChunks(f);
  writeFrames(f, entries, s);
  keloPart_checkStream(f->Stream, &temp, f->StreamErrno);
  SdifFClose(f);
  return keloPart_finish(temp, path, !s.stop);
}
