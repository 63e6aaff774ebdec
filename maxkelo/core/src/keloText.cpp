// Text files of track data: one frame per line (an optional time, the values,
// an optional label), read through a buffered token reader; one track per
// file written, or all tracks of a buffer side by side.
#include <algorithm>
#include <climits>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kelocore/keloContainerCore.h"
#include "kelocore/keloContainerTracks.h"
#include "kelocore/keloFormats.h"
#include "kelocore/keloHashExt.h"
#include "kelocore/keloNonNum.h"
#include "kelocore/keloTrackOps.h"
#include "keloCoreInternal.h"

namespace {

enum TokenKind { TOKEN_NONE, TOKEN_INT, TOKEN_FLOAT, TOKEN_SYMBOL };
enum Separator { SEP_NONE, SEP_SPACE, SEP_TAB, SEP_CR, SEP_NEWLINE };

struct Token {
  TokenKind kind = TOKEN_NONE;
  long long i = 0;
  double f = 0;
  t_symbol *s = nullptr;
  Separator sep = SEP_NONE;
};

bool isBlank(int c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0;
}

bool isDelimiter(int c)
{
  return c == '"' || c == '$' || c == '\'' || c == ',' || c == ';';
}

// The bytes that end an ordinary run of a token: blanks, delimiters and the
// backslash.
struct RunEnds {
  bool at[256] = {};
  RunEnds()
  {
    for (int c = 0; c < 256; ++c)
      at[c] = c == '\\' || isBlank(c) || isDelimiter(c);
  }
};
const RunEnds kRunEnds;

// A token's text as a number: an integer (sign, digits) or a 32-bit float,
// as the C library's scanning would read it; false when none starts there.
long long integerOf(const char *text, size_t n)
{
  const char *p = text + (n > 0 && text[0] == '+');
  long long v = 0;
  std::from_chars_result r = std::from_chars(p, text + n, v);
  if (r.ec == std::errc::result_out_of_range)
    v = *p == '-' ? LLONG_MIN : LLONG_MAX;
  return v;
}

// Whether floatOf reads a number from the text, without reading it.
bool startsFloat(const char *text, size_t n)
{
  const char *p = text, *end = text + n;
  if (p < end && *p == '+') {
    ++p;
    if (p < end && (*p == '+' || *p == '-'))
      return false;
  }
  if (p < end && *p == '-')
    ++p;
  if (p < end && *p == '.')
    ++p;
  return p < end && std::isdigit((unsigned char)*p);
}

bool floatOf(const char *text, size_t n, float &v)
{
  const char *p = text + (n > 0 && text[0] == '+');
  if (p != text && p < text + n && (*p == '+' || *p == '-'))
    return false;
  std::from_chars_result r = std::from_chars(p, text + n, v);
  if (r.ec == std::errc::result_out_of_range)
    v = std::strtof(text, nullptr); // infinity or the nearest tiny value
  return r.ec != std::errc::invalid_argument;
}

// The kind of a token after one more character c of it (len characters so far).
TokenKind step(TokenKind kind, size_t len, int c)
{
  if (kind == TOKEN_INT && len > 0 && !std::isdigit(c))
    return c == '.' ? TOKEN_FLOAT : TOKEN_SYMBOL;
  if (kind == TOKEN_FLOAT && len > 0 && c != '.' && c != '+' && c != '-' && c != 'e' &&
      !std::isdigit(c))
    return TOKEN_SYMBOL;
  return kind;
}

struct TextFile {
  FILE *file = nullptr;
  std::vector<unsigned char> buffer = std::vector<unsigned char>(1 << 16);
  int fill = 0, pos = 0;
  int lines = 0, columns = 0, timeColumn = -1, labelColumn = -1;
  int durationOption = 0;
  int irregular = 0;
  double timeOffset = 0, timeScale = 1;
  double firstTime = 0, meanInterval = -1, variance = 0;

  ~TextFile()
  {
    if (file)
      fclose(file);
  }
  int get()
  {
    if (pos >= fill) {
      fill = (int)fread(buffer.data(), 1, buffer.size(), file);
      pos = 0;
      if (fill <= 0)
        return EOF;
    }
    return buffer[pos++];
  }
  void unget() { --pos; } // only right after a successful get
  void rewind()
  {
    std::rewind(file);
    fill = pos = 0;
  }

  // The next token, or false at the end of the file. Without values, the
  // numbers' values are left unread (valueOf reads them, until the next
  // token).
  char last[1025];
  size_t lastLen = 0;
  bool next(Token &t, bool values = true)
  {
    int c = get();
    while (c != EOF && isBlank(c))
      c = get();
    if (c == EOF)
      return false;
    char text[1025];
    size_t len = 0;
    t = Token();
    bool quoted = false;
    if (c == '$' || c == '\'' || c == ',' || c == ';') {
      text[len++] = (char)c;
      t.kind = TOKEN_SYMBOL;
    } else if (c == '"') {
      quoted = true;
      t.kind = TOKEN_SYMBOL;
      while ((c = get()) != EOF && c != '"') {
        if (c == '\\' && (c = get()) == EOF)
          break;
        if (len < 1024)
          text[len++] = (char)c;
      }
    } else {
      TokenKind kind = (c == '+' || c == '-' || std::isdigit(c)) ? TOKEN_INT
                       : c == '.'                                ? TOKEN_FLOAT
                                                                 : TOKEN_SYMBOL;
      for (;;) {
        if (c == '\\') {
          c = get();
          if (c == EOF)
            break;
          kind = TOKEN_SYMBOL;
        } else {
          kind = step(kind, len, c);
        }
        if (len < 1024)
          text[len++] = (char)c;
        // The rest of an ordinary run, straight from the buffer.
        const unsigned char *run = buffer.data() + pos, *end = buffer.data() + fill, *q = run;
        while (q < end && !kRunEnds.at[*q])
          ++q;
        for (const unsigned char *d = run; d < q && kind != TOKEN_SYMBOL; ++d)
          kind = step(kind, len, *d);
        const size_t taken = std::min((size_t)(q - run), (size_t)1024 - len);
        std::memcpy(text + len, run, taken);
        len += taken;
        pos += (int)(q - run);
        c = get();
        if (c == EOF || isBlank(c) || isDelimiter(c)) {
          if (c != EOF)
            unget();
          break;
        }
      }
      if (kind == TOKEN_INT && (text[len - 1] == '-' || (len == 1 && text[0] == '+')))
        kind = TOKEN_SYMBOL;
      t.kind = kind;
    }
    text[len] = 0;
    if (!quoted && t.kind == TOKEN_INT) {
      if (values)
        t.i = integerOf(text, len);
    } else if (!quoted && t.kind == TOKEN_FLOAT) {
      float v = 0;
      if (values ? !floatOf(text, len, v) : !startsFloat(text, len))
        t.kind = TOKEN_SYMBOL;
      t.f = v;
    }
    if (!values && numeric(t)) {
      std::memcpy(last, text, len + 1);
      lastLen = len;
    }
    if (t.kind == TOKEN_SYMBOL) {
      if (!quoted && len == 2 && text[0] == '(' && text[1] == ')')
        t.kind = TOKEN_NONE;
      t.s = gensym(text);
    }
    // Following blanks: newline wins over tab over carriage return over space.
    bool nl = false, tab = false, cr = false, any = false;
    while ((c = get()) != EOF && isBlank(c)) {
      any = true;
      nl = nl || c == '\n';
      tab = tab || c == '\t';
      cr = cr || c == '\r';
    }
    if (c != EOF)
      unget();
    t.sep = nl ? SEP_NEWLINE : tab ? SEP_TAB : cr ? SEP_CR : any ? SEP_SPACE : SEP_NONE;
    return true;
  }

  static bool numeric(const Token &t) { return t.kind == TOKEN_INT || t.kind == TOKEN_FLOAT; }
  // The value of the last number read without its value.
  double valueOf(const Token &t)
  {
    float v = 0;
    return t.kind == TOKEN_INT ? (double)integerOf(last, lastLen) : (floatOf(last, lastLen, v), v);
  }
  static double value(const Token &t) { return t.kind == TOKEN_INT ? (double)t.i : t.f; }

  void scan()
  {
    Token t;
    int column = 0, prevWith = -1, prevWithout = -1;
    bool lineHasSymbol = false;
    int intervals = 0;
    double sum = 0, squares = 0, prevTime = 0;
    bool statsOn = true, haveTimeOnLine = false;
    while (next(t, false)) {
      if (t.kind == TOKEN_SYMBOL) {
        labelColumn = column;
        lineHasSymbol = true;
      } else if (numeric(t) && (timeColumn < 0 || column == timeColumn) && !haveTimeOnLine) {
        timeColumn = column;
        haveTimeOnLine = true;
        double time = valueOf(t) * timeScale;
        if (lines == 0) {
          firstTime = time;
        } else if (statsOn) {
          double d = time - prevTime;
          if (d < 0) {
            statsOn = false;
          } else {
            sum += d;
            squares += d * d;
            ++intervals;
          }
        }
        prevTime = time;
      }
      ++column;
      if (t.sep == SEP_NEWLINE) {
        int &prev = lineHasSymbol ? prevWith : prevWithout;
        if (prev >= 0 && prev != column)
          irregular = 1;
        prev = column;
        if (column > columns)
          columns = column;
        ++lines;
        column = 0;
        lineHasSymbol = false;
        haveTimeOnLine = false;
      }
    }
    if (statsOn && intervals > 0) {
      meanInterval = sum / intervals;
      double v = squares / intervals - meanInterval * meanInterval;
      variance = v > 0 ? v : 0;
    } else {
      meanInterval = -1;
      if (lines <= 1)
        firstTime = lines == 1 ? firstTime : 0;
    }
  }
};

struct Line {
  bool hasTime = false;
  double time = 0;
  t_symbol *label = nullptr;
  std::string valuesStorage;
};

} // namespace

void keloText_writeNumber(FILE *file, double value, char separator)
{
  // The text of "%.17g", with ".0" when it has no point.
  char text[64];
  char *end = std::to_chars(text, text + 48, value, std::chars_format::general, 17).ptr;
  if (!std::memchr(text, '.', (size_t)(end - text))) {
    *end++ = '.';
    *end++ = '0';
  }
  *end++ = separator;
  fwrite_unlocked(text, 1, (size_t)(end - text), file);
}

int keloContainer_importText(KeLoContainerSt *c, int buffer, int track, const char *path,
                             double timeScale, int durationColumn, const KeLoReadAttributes *a,
                             int append)
{
  TextFile f;
  f.file = fopen(path, "r");
  if (!f.file)
    return -3;
  unsigned char head[512];
  size_t n = fread(head, 1, sizeof(head), f.file);
  if (std::memchr(head, 0, n))
    return -4; // a binary file
  f.rewind();
  f.timeScale = timeScale;
  f.durationOption = durationColumn;
  f.scan();
  f.rewind();
  if (f.lines <= 0 || f.columns <= 0)
    return -7;
  if ((long long)f.lines * f.columns <= 0 || (long long)f.lines * f.columns > 0x7fffffff)
    return -4;

  // Target buffer and track, and their settings.
  int capacity = (int)std::min(std::ceil(1.2 * f.lines), (double)INT_MAX);
  int rows = -1, cols = -1, varRows = f.irregular, timeTagged = 0;
  int type = f.labelColumn >= 0 ? KELO_NONNUM_LABEL : KELO_NONNUM_NONE;
  int ring = 0;
  if (buffer < 0) {
    if (append) {
      buffer = keloContainer_appendBufferIfUsed(c);
      if (buffer < 0)
        return -8;
    } else {
      keloContainer_clear(c);
      buffer = 0;
    }
    track = -1;
  }
  KeLoTrackSt *existing = track >= 0 ? keloContainer_getTrackByIndex(c, buffer, track) : nullptr;
  if (track >= 0 && !existing)
    return -8;
  if (existing && append) {
    rows = existing->mxRowsRequested;
    cols = existing->mxColsRequested;
    varRows = existing->mxVarRows != nullptr;
    timeTagged = existing->timeTags != nullptr;
    type = existing->nonNumType;
    ring = existing->ringSize > 0 ? existing->ringSize : 0;
    capacity = (int)std::min<long long>(
        INT_MAX, std::max<long long>((long long)std::ceil(1.2 * f.lines) + existing->size,
                                     existing->maxSize));
  }
  if (a) {
    if (a->maxsize >= 0)
      capacity = a->maxsize;
    if (a->matrixrows >= 0)
      rows = a->matrixrows;
    if (a->matrixcols >= 0)
      cols = a->matrixcols;
    if (a->matrixvarrows >= 0)
      varRows = a->matrixvarrows;
    if (a->timetagged >= 0)
      timeTagged = a->timetagged;
    if (a->extradata >= 0)
      type = a->extradata;
    if (a->ringtail >= 0)
      ring = a->ringtail;
  }
  int valueColumns = f.columns;
  if (timeTagged && f.timeColumn >= 0)
    --valueColumns;
  if (type == KELO_NONNUM_LABEL && f.labelColumn >= 0)
    --valueColumns;
  if (valueColumns < 0)
    valueColumns = 0;
  if (rows == 0 || cols == 0) {
    rows = cols = 0;
  } else if (rows < 0 && cols < 0) {
    rows = 1;
    cols = valueColumns;
  } else if (rows < 0) {
    rows = (int)(((long long)valueColumns + cols - 1) / cols);
  } else if (cols < 0) {
    cols = (int)(((long long)valueColumns + rows - 1) / rows);
  }
  KeLoTrackSt *t;
  if (!existing) {
    t = keloTrack_createEmptyRing(capacity, ring > 0 ? ring : -1, rows, cols, type, timeTagged,
                                  varRows);
    if (!t)
      return -8;
    const char *slash = std::strrchr(path, '/');
    t_atom fileName;
    atom_setsym(&fileName, gensym(slash ? slash + 1 : path));
    keloTrack_setInfo(t, gensym("FileName"), &fileName);
    track = keloContainer_addTrack(c, buffer, t, a ? a->name : nullptr);
    if (track < 0) {
      keloTrack_retain(t);
      keloTrack_release(t);
      return -8;
    }
  } else {
    if (!append)
      keloTrack_clear(existing);
    t = keloContainer_setTrackKind(c, buffer, track, capacity, rows, cols, type, timeTagged,
                                   varRows, ring);
    if (!t)
      return -8;
    if (append)
      f.timeOffset = keloTrack_getEndTime(t);
  }
  if (a) {
    if (a->colNames && a->colNamesCount > 0)
      keloContainer_setTrackMxColNames(c, track, const_cast<t_symbol **>(a->colNames),
                                       a->colNamesCount);
    if (a->samplerate > KELO_UNSET_DOUBLE)
      keloTrack_setSampleRate(t, a->samplerate);
    if (a->sampleoffset > KELO_UNSET_DOUBLE)
      keloTrack_setSampleOffset(t, a->sampleoffset);
    if (a->info) {
      pthread_rwlock_wrlock(&t->infoLock);
      keloHash_merge(&t->info, a->info);
      pthread_rwlock_unlock(&t->infoLock);
    }
  }
  int lines = std::min(f.lines, t->maxSize);

  // Frames.
  bool useTime = t->timeTags && f.timeColumn >= 0;
  bool useLabel = t->nonNumType == KELO_NONNUM_LABEL && f.labelColumn >= 0;
  int durationCol =
      (f.durationOption != 0 && useTime) ? f.timeColumn + std::abs(f.durationOption) : -1;
  int vpf = keloTrack_getValuesPerFrame(t);
  std::vector<float> values;
  int read = 0;
  Token tok;
  bool more = true;
  for (int line = 0; line < lines && more;) {
    bool hasTime = false, hasLabel = false;
    double time = 0;
    t_symbol *label = nullptr;
    values.clear();
    int column = 0;
    bool endOfLine = false;
    while (!endOfLine && (more = f.next(tok))) {
      if (useTime && column == f.timeColumn) {
        if (TextFile::numeric(tok)) {
          time = TextFile::value(tok) * f.timeScale;
          hasTime = true;
        }
      } else if (column == durationCol) {
        double v = TextFile::numeric(tok) ? TextFile::value(tok) * f.timeScale : 0.0;
        if (f.durationOption < 0)
          v -= time;
        values.push_back((float)v);
      } else if (useLabel && column == f.labelColumn) {
        if (tok.kind == TOKEN_SYMBOL) {
          label = tok.s;
          hasLabel = true;
        }
      } else if (TextFile::numeric(tok)) {
        values.push_back((float)TextFile::value(tok));
      } else if (tok.kind == TOKEN_SYMBOL && (tok.s == gensym("NaN") || tok.s == gensym("nan"))) {
        values.push_back(std::nanf(""));
      }
      ++column;
      endOfLine = tok.sep == SEP_NEWLINE;
    }
    if (!endOfLine)
      break; // a last line without its newline is no line
    ++line;
    if (!hasTime && !hasLabel && values.empty())
      continue;
    int frame = t->pendingSize;
    if (keloTrack_append(t, 1) != 1)
      break;
    if (t->timeTags)
      keloTrack_setTimeTag(t, frame, (hasTime ? time : 0.0) + f.timeOffset);
    if (label)
      keloTrack_setLabel(t, frame, label);
    int limit = read == 0 ? vpf : std::min(vpf, valueColumns);
    int count = std::min((int)values.size(), limit);
    if (t->mxData && count > 0)
      std::memcpy(t->mxData + (size_t)frame * vpf, values.data(), (size_t)count * sizeof(float));
    if (t->mxVarRows && t->mxCols > 0)
      t->mxVarRows[frame] = std::min(t->mxRows, (count + t->mxCols - 1) / t->mxCols);
    keloTrack_changedSilently(t);
    ++read;
  }
  return read > 0 ? 0 : -7;
}

namespace {

// The track of a one-track export: -7 without tracks or for an empty or
// missing track, -5 when none is designated.
int exportedTrack(KeLoContainerSt *c, int buffer, int track, KeLoTrackSt **out)
{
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
  if (!t || t->size <= 0)
    return -7; // a missing track is no success
  keloTrack_resetRingOnly(t);
  *out = t;
  return 0;
}

// One line per frame of [first, first + count), written beside the path and
// moved over it when complete: count, -3 or -9.
int writeFrames(KeLoTrackSt *t, const char *path, int first, int count, double timeScale)
{
  std::string temp;
  FILE *file = keloPart_openStream(path, &temp);
  if (!file)
    return -3;
  int vpf = keloTrack_getValuesPerFrame(t);
  bool symbols = t->nonNumerics && t->nonNumType > 0;
  for (int fr = first; fr < first + count; ++fr) {
    int n = t->mxData ? vpf : 0;
    if (t->mxVarRows && t->mxData)
      n = std::min(t->mxVarRows[fr], t->mxRows) * t->mxCols;
    int items = (t->timeTags ? 1 : 0) + n + (symbols ? 1 : 0);
    int k = 0;
    auto sep = [&]() { return ++k < items ? ' ' : '\n'; };
    if (t->timeTags)
      keloText_writeNumber(file, t->timeTags[fr] * timeScale, sep());
    const float *p = t->mxData ? t->mxData + (size_t)fr * vpf : nullptr;
    for (int i = 0; i < n; ++i)
      keloText_writeNumber(file, p[i], symbols ? ' ' : sep());
    if (symbols) {
      t_symbol *s = keloTrack_getNonNumericSymbol(t, fr);
      keloText_writeSymbol(file, s ? s->s_name : "", '\n');
    }
    if (items == 0)
      fputc('\n', file);
  }
  if (keloPart_finishStream(file, temp, path) != 0)
    return -9;
  return count;
}

} // namespace

int keloContainer_exportText(KeLoContainerSt *c, int buffer, int track, const char *path,
                             double timeScale, const KeLoAudioOptions *o)
{
  KeLoTrackSt *t = nullptr;
  int r = exportedTrack(c, buffer, track, &t);
  if (r < 0)
    return r;
  int first = 0, count = t->size;
  if (!t->timeTags && o) {
    first = o->startFrame > 0 ? std::min(o->startFrame, t->size) : 0;
    count = o->numFrames > 0 ? o->numFrames : t->size;
    if (count > t->size - first)
      count = t->size - first;
  }
  r = writeFrames(t, path, first, count, timeScale);
  return r < 0 ? r : t->size;
}

int keloContainer_exportTextTimeRange(KeLoContainerSt *c, int buffer, int track, const char *path,
                                      double timeScale, double startTime, double endTime)
{
  KeLoTrackSt *t = nullptr;
  int r = exportedTrack(c, buffer, track, &t);
  if (r < 0)
    return r;
  int first = std::max(keloTrack_getCeilIndex(t, startTime, -1) - 1, 0);
  int last = std::max(keloTrack_getCeilIndex(t, endTime, -1) - 1, 0);
  return writeFrames(t, path, first, std::max(last - first, 0), timeScale);
}

int keloContainer_writeBufferDataText(KeLoContainerSt *c, int buffer, const char *path)
{
  if (c->numTracks <= 0)
    return -7;
  if (buffer < 0)
    buffer = 0;
  if (buffer >= c->numBuffers)
    buffer = c->numBuffers - 1;
  std::vector<KeLoTrackSt *> tracks;
  int lines = 0;
  for (int i = 0; i < c->numTracks; ++i) {
    KeLoTrackSt *t = keloContainer_peekTrack(c, buffer, i); // read only
    if (!t)
      continue;
    if (t->mxRows > 1 && t->mxCols > 1)
      return -11;
    keloTrack_resetRingOnly(t);
    lines = std::max(lines, t->size);
    if (t->mxData && keloTrack_getValuesPerFrame(t) > 0)
      tracks.push_back(t);
  }
  if (lines <= 0 || tracks.empty())
    return -11;
  std::string temp;
  FILE *file = keloPart_openStream(path, &temp);
  if (!file)
    return -3;
  for (int f = 0; f < lines; ++f)
    for (size_t k = 0; k < tracks.size(); ++k) {
      const KeLoTrackSt *t = tracks[k];
      int n = keloTrack_getValuesPerFrame(t);
      const float *p = f < t->size ? t->mxData + (size_t)f * (size_t)n : nullptr;
      for (int i = 0; i < n; ++i)
        keloText_writeNumber(file, p ? p[i] : 0.0,
                             k + 1 == tracks.size() && i + 1 == n ? '\n' : ' ');
    }
  if (keloPart_finishStream(file, temp, path) != 0)
    return -9;
  return 0;
}
