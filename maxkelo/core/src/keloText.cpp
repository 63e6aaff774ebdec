// Text files of track data: one frame per line (an optional time, the values,
// an optional label), read in one pass over the file's bytes in memory,
// numbers read where they stand; one track per file written, or all tracks
// of a buffer side by side.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kelocore/keloContainerCore.h"
#include "kelocore/keloContainerTracks.h"
#include "kelocore/keloFormats.h"
#include "kelocore/keloHashExt.h"
#include "kelocore/keloNonNum.h"
#include "kelocore/keloTrackOps.h"
#include "kelodata/keloSize.h"
#include "keloCoreInternal.h"

namespace {

enum TokenKind { TOKEN_NONE, TOKEN_INT, TOKEN_FLOAT, TOKEN_SYMBOL };

// What a byte is to the token reader.
enum : unsigned char {
  BLANK = 1,     // space, tab, carriage return, newline, NUL
  RUN_END = 2,   // ends an ordinary run of a token: blanks, delimiters, backslash
  NON_DIGIT = 4, // not 0-9
  NON_FLOAT = 8, // not 0-9 . + - e
  NEWLINE = 16,  // newline and carriage return: LF, CRLF and CR-only files end lines alike
  TAB = 32,
};

bool isBlank(int c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0;
}

bool isDelimiter(int c)
{
  return c == '"' || c == '$' || c == '\'' || c == ',' || c == ';';
}

struct Classes {
  unsigned char at[256] = {};
  Classes()
  {
    for (int c = 0; c < 256; ++c) {
      const bool digit = c >= '0' && c <= '9';
      at[c] =
          (unsigned char)((isBlank(c) ? BLANK : 0) |
                          (c == '\\' || isBlank(c) || isDelimiter(c) ? RUN_END : 0) |
                          (digit ? 0 : NON_DIGIT) |
                          (digit || c == '.' || c == '+' || c == '-' || c == 'e' ? 0 : NON_FLOAT) |
                          (c == '\n' || c == '\r' ? NEWLINE : 0) | (c == '\t' ? TAB : 0));
    }
  }
};
const Classes kClass;

inline unsigned char classOf(const char *p)
{
  return kClass.at[(unsigned char)*p];
}

// A token's text as a number: an integer (sign, digits) or a 32-bit float,
// as the C library's scanning would read it.
long long integerOf(const char *text, size_t n)
{
  const char *p = text + (n > 0 && text[0] == '+');
  long long v = 0;
  std::from_chars_result r = std::from_chars(p, text + n, v);
  if (r.ec == std::errc::result_out_of_range)
    v = *p == '-' ? LLONG_MIN : LLONG_MAX;
  return v;
}

// The float of the number from s (after its sign, minus when negative) to
// end that a float cannot hold: infinity or the nearest tiny value, with its
// sign. Read without strtof, whose decimal point is the locale's.
float floatBeyond(const char *s, const char *end, std::chars_format format, bool minus)
{
  double d = 0;
  const std::from_chars_result r = std::from_chars(s, end, d, format);
  if (r.ec == std::errc())
    return (float)(minus ? -d : d);
  // Beyond a double too: too large or too small, by the power of its first
  // digit and its exponent.
  const bool hex = format == std::chars_format::hex;
  long long power = 0, exponent = 0;
  bool point = false, digit = false;
  for (; s < end; ++s) {
    if (*s == '.') {
      point = true;
    } else if (hex ? std::isxdigit((unsigned char)*s) != 0 : *s >= '0' && *s <= '9') {
      if (*s != '0')
        digit = true;
      power += digit ? !point : -(long long)point;
    } else {
      break;
    }
  }
  if (s < end && (*s == 'e' || *s == 'E' || *s == 'p' || *s == 'P')) {
    const bool negative = ++s < end && *s == '-';
    s += s < end && (*s == '-' || *s == '+');
    for (; s < end && *s >= '0' && *s <= '9'; ++s)
      exponent = std::min(exponent * 10 + (*s - '0'), (long long)1e15);
    if (negative)
      exponent = -exponent;
  }
  const float v = (hex ? power * 4 : power) + exponent > 0 ? HUGE_VALF : 0.0f;
  return minus ? -v : v;
}

// False when no float starts there.
bool floatOf(const char *text, size_t n, float &v)
{
  const char *p = text + (n > 0 && text[0] == '+');
  if (p != text && p < text + n && (*p == '+' || *p == '-'))
    return false;
  std::from_chars_result r = std::from_chars(p, text + n, v);
  if (r.ec == std::errc::result_out_of_range) {
    const bool minus = *p == '-';
    v = floatBeyond(p + minus, r.ptr, std::chars_format::general, minus);
  }
  return r.ec != std::errc::invalid_argument;
}

// An unquoted word that is a number all the same: one that C's strtod reads
// to its last character ("1e5", "2E-3", "0x1p3", "inf", "-Infinity", "nan"),
// or such a number with the ".0" that the writer appends to a number printed
// without a point ("1e+20.0", "inf.0", "-nan.0"). Its value as a 32-bit float.
bool wordNumber(const char *s, size_t n, float &v)
{
  if (n > 2 && s[n - 2] == '.' && s[n - 1] == '0' && !std::memchr(s, '.', n - 2))
    n -= 2;
  const char *p = s + (n > 0 && s[0] == '+'), *end = s + n;
  if (p == end || (p != s && (*p == '+' || *p == '-')))
    return false;
  const bool minus = *p == '-';
  const char *q = p + minus;
  std::from_chars_result r;
  const bool hex = end - q > 2 && q[0] == '0' && (q[1] == 'x' || q[1] == 'X');
  if (hex) {
    if (!std::isxdigit((unsigned char)q[2]) && q[2] != '.')
      return false; // strtod reads the 0 alone
    r = std::from_chars(q + 2, end, v, std::chars_format::hex);
    if (minus)
      v = -v;
  } else {
    r = std::from_chars(p, end, v);
  }
  if (r.ec == std::errc::invalid_argument || r.ptr != end)
    return false;
  if (r.ec == std::errc::result_out_of_range)
    v = floatBeyond(hex ? q + 2 : q, end, hex ? std::chars_format::hex : std::chars_format::general,
                    minus);
  return true;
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

TokenKind firstKind(int c)
{
  return (c == '+' || c == '-' || std::isdigit(c)) ? TOKEN_INT
         : c == '.'                                ? TOKEN_FLOAT
                                                   : TOKEN_SYMBOL;
}

// At most this many characters of a number are read; a word is read whole
// (its characters beyond these in `Tokens::beyond`), so that every label
// written reads back.
constexpr size_t kTokenMax = 1024;

struct Token {
  TokenKind kind = TOKEN_NONE;
  double value = 0;       // integers and floats
  t_symbol *s = nullptr;  // symbols
  bool lineEnds = false;  // a line end (LF or CR) was among the blanks after it
  bool comma = false;     // an unquoted comma
  bool semicolon = false; // an unquoted semicolon
  bool quoted = false;    // a word in double quotes
  long long line = 0;     // the file line it starts on, from 1
};

// A growing array of plain values, grown by realloc within what one request
// of memory may take.
template <typename T> struct Grow {
  T *data = nullptr;
  size_t size = 0, cap = 0;
  Grow() = default;
  Grow(const Grow &) = delete;
  Grow &operator=(const Grow &) = delete;
  ~Grow() { std::free(data); }
  bool push(T v)
  {
    if (size == cap && !grow())
      return false;
    data[size++] = v;
    return true;
  }

private:
  // Twice the room, out of the way of the loops that push.
  __attribute__((noinline)) bool grow()
  {
    const size_t c = cap ? cap * 2 : 4096;
    const long long bytes = keloSize_product((long long)c, sizeof(T), 1);
    if (!keloSize_fits(bytes))
      return false;
    T *d = static_cast<T *>(std::realloc(data, (size_t)bytes));
    if (!d)
      return false;
    data = d;
    cap = c;
    return true;
  }
};

// The whole file with one byte more (a double quote, which ends every run
// and is no blank); null when it cannot be held within what one request of
// memory may take, or when it cannot be read whole: on an I/O error or when it
// ends before the size it had when opened (cut meanwhile), with cut set.
char *loadFile(FILE *file, const char *path, size_t &n, bool &cut)
{
  size_t cap = 1 << 16;
  long size = -1;
  cut = false;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    size = std::ftell(file);
    if (size > 0) {
      const long long bytes = keloSize_sum(size, 2, 1);
      if (!keloSize_fits(bytes))
        return nullptr;
      cap = (size_t)bytes; // one byte more than the file: its end is seen at once
    }
  }
  std::rewind(file);
  keloFile_opened(path);
  char *buffer = static_cast<char *>(std::malloc(cap));
  n = 0;
  while (buffer) {
    n += std::fread(buffer + n, 1, cap - 1 - n, file);
    if (n < cap - 1)
      break; // the end of the file, or an error
    const long long bigger = keloSize_product((long long)cap, 2, 1);
    char *b =
        keloSize_fits(bigger) ? static_cast<char *>(std::realloc(buffer, (size_t)bigger)) : nullptr;
    if (!b)
      std::free(buffer);
    buffer = b;
    cap = (size_t)bigger;
  }
  if (buffer && (std::ferror(file) || (size > 0 && n < (size_t)size))) {
    std::free(buffer); // a file read only in part is not taken
    buffer = nullptr;
    cut = true;
  }
  if (buffer)
    buffer[n] = '"';
  return buffer;
}

// Line ends from p up to end: CRLF counts once.
long long lineEnds(const char *p, const char *end)
{
  long long n = 0;
  for (; p < end; ++p)
    n += *p == '\n' || (*p == '\r' && p[1] != '\n');
  return n;
}

// The tokens of a text in memory, read in place.
struct Tokens {
  const char *p, *end;  // *end is the double quote after the text
  long long line = 1;   // the file line of p
  std::string beyond{}; // the characters of a word beyond kTokenMax
  const char *begin = p;
  // Empty fields between tabs found: before a token of the line of the token
  // before them (inner), or before the first token of the next line (openers).
  long long inner = 0, openers = 0;

  // Blanks from p on: the union of their classes, the lines they end counted.
  unsigned char skipBlanks()
  {
    const char *from = p;
    unsigned char blanks = 0;
    while (classOf(p) & BLANK)
      blanks |= classOf(p++);
    if (blanks & NEWLINE)
      line += lineEnds(from, p);
    if ((blanks & TAB) && p < end && (p - from > 1 || from == begin))
      emptiesBefore(from, p);
    return blanks;
  }

  // Whether the blanks from `from` to the token at `to` hold an empty field
  // on that token's line (two tabs, or one where the line opens): counted.
  __attribute__((noinline)) void emptiesBefore(const char *from, const char *to)
  {
    const char *q = to;
    int tabs = 0;
    while (q > from && q[-1] != '\n' && q[-1] != '\r')
      tabs += *--q == '\t';
    const bool opens = q > from || from == begin; // the token opens its line
    if (tabs >= (opens ? 1 : 2))
      ++(opens && from != begin ? openers : inner); // the file's first line: its own
  }

  // The next token, or false at the end of the text.
  __attribute__((always_inline)) bool next(Token &t)
  {
    if (p < end)
      skipBlanks();
    if (p >= end)
      return false;
    t = Token();
    t.line = line;
    beyond.clear();
    const char c = *p;
    char text[kTokenMax + 1];
    size_t len = 0;
    if (c == '$' || c == '\'' || c == ',' || c == ';') {
      text[len++] = c;
      ++p;
      t.kind = TOKEN_SYMBOL;
      t.comma = c == ',';
      t.semicolon = c == ';';
    } else if (c == '"') {
      t.kind = TOKEN_SYMBOL;
      t.quoted = true;
      const char *from = p;
      for (++p; p < end && *p != '"'; ++p) {
        if (*p == '\\' && ++p >= end)
          break;
        if (len < kTokenMax)
          text[len++] = *p;
        else
          beyond += *p;
      }
      line += lineEnds(from, p); // a quoted symbol may hold line ends
      if (p < end)
        ++p; // the closing quote
    } else {
      const char *start = p, *q = p + 1;
      unsigned char rest = 0;
      while (!(classOf(q) & RUN_END))
        rest |= classOf(q++);
      if (c == '\\' || (q < end && *q == '\\')) {
        const char *from = p;
        t.kind = escaped(text, len);
        line += lineEnds(from, p); // escaped line ends
        if (t.kind == TOKEN_INT || t.kind == TOKEN_FLOAT)
          number(t, text, len);
      } else {
        // An ordinary run: its kind from its characters, its number read where it stands.
        p = q;
        len = std::min((size_t)(q - start), kTokenMax);
        t.kind = kindOf(start, (size_t)(q - start), rest);
        if (t.kind == TOKEN_INT || t.kind == TOKEN_FLOAT)
          number(t, start, len);
        float v = 0;
        if (t.kind == TOKEN_SYMBOL && mayBeNumber(c) && wordNumber(start, (size_t)(q - start), v)) {
          t.kind = TOKEN_FLOAT;
          t.value = v;
        }
        if (t.kind == TOKEN_SYMBOL) {
          std::memcpy(text, start, len);
          beyond.assign(start + len, q);
        }
      }
    }
    if (t.kind == TOKEN_SYMBOL) {
      if (c != '"' && len == 2 && text[0] == '(' && text[1] == ')')
        t.kind = TOKEN_NONE;
      else {
        text[len] = 0;
        t.s = beyond.empty() ? gensym(text) : gensym((text + beyond).c_str());
      }
    }
    // Following blanks: whether a line end is among them.
    t.lineEnds = (skipBlanks() & NEWLINE) != 0;
    return true;
  }

  // Whether a word starting with c may be a number: a digit, a sign or a
  // point, or the start of "inf" or "nan".
  static bool mayBeNumber(char c)
  {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'i' || c == 'I' ||
           c == 'n' || c == 'N';
  }

  // The kind of an ordinary run of n characters from s (no backslash), rest
  // the classes of all but its first character.
  static TokenKind kindOf(const char *s, size_t n, unsigned char rest)
  {
    TokenKind kind = firstKind((unsigned char)s[0]);
    if (kind == TOKEN_INT) {
      if (!(rest & NON_DIGIT))
        return n == 1 && (s[0] == '-' || s[0] == '+') ? TOKEN_SYMBOL : TOKEN_INT;
      const char *d = s + 1;
      while (*d >= '0' && *d <= '9')
        ++d;
      return *d == '.' && !(rest & NON_FLOAT) ? TOKEN_FLOAT : TOKEN_SYMBOL;
    }
    if (kind == TOKEN_FLOAT)
      return rest & NON_FLOAT ? TOKEN_SYMBOL : TOKEN_FLOAT;
    return kind;
  }

  // The value of a number token of n characters; a float that does not read
  // makes it a symbol.
  static void number(Token &t, const char *s, size_t n)
  {
    if (t.kind == TOKEN_INT) {
      t.value = (double)integerOf(s, n);
      return;
    }
    float v = 0;
    if (floatOf(s, n, v))
      t.value = v;
    else
      t.kind = TOKEN_SYMBOL;
  }

  // A token holding a backslash, character by character from p: its text
  // (escapes taken) into text and len, its kind returned (a backslash at the
  // very end of the text leaves the kind as it was); p left after it.
  TokenKind escaped(char *text, size_t &len)
  {
    len = 0;
    TokenKind kind = firstKind((unsigned char)*p);
    char c = *p++;
    for (;;) {
      if (c == '\\') {
        if (p >= end)
          break;
        c = *p++;
        kind = TOKEN_SYMBOL;
      } else {
        kind = step(kind, len, (unsigned char)c);
      }
      if (len < kTokenMax)
        text[len++] = c;
      else
        beyond += c;
      const char *q = p;
      while (!(classOf(q) & RUN_END))
        ++q;
      for (const char *d = p; d < q && kind != TOKEN_SYMBOL; ++d)
        kind = step(kind, len, (unsigned char)*d);
      const size_t taken = std::min((size_t)(q - p), kTokenMax - len);
      std::memcpy(text + len, p, taken);
      beyond.append(p + taken, q);
      len += taken;
      p = q;
      if (p >= end || isBlank((unsigned char)*p) || isDelimiter((unsigned char)*p))
        break;
      c = *p++; // a backslash
    }
    if (kind == TOKEN_INT && (text[len - 1] == '-' || (len == 1 && text[0] == '+')))
      kind = TOKEN_SYMBOL;
    return kind;
  }
};

// What one pass over a file finds: its shape, its time statistics and the
// tokens of its lines, numbers already read.
struct LineRecord {
  int columns;
  unsigned char flags;
};
enum : unsigned char {
  LINE_MIXED = 1, // tokens other than numbers: their kinds are in `kinds`
  LINE_TIME = 2,  // a number at the time column (its value in `times`)
  LINE_DURATION = 4,
  LINE_NO_TIME = 8,      // a number at the time column that is no finite time (NaN, infinity)
  LINE_EMPTY_FIELD = 16, // an empty field between tabs before one of its tokens
};
// The kinds of the tokens of mixed lines: from KIND_SYMBOL on, words (in
// `symbols`); a separator is an unquoted comma or semicolon.
enum : unsigned char { KIND_NUMBER, KIND_NONE, KIND_SYMBOL, KIND_QUOTED, KIND_SEPARATOR };
// From the counted line `index` on, counted line k starts on the file line
// `fileLine` + k - index (blank lines, or a quoted symbol over several lines,
// before it).
struct LineJump {
  int index;
  long long fileLine;
};

struct TextScan {
  int lines = 0, columns = 0, timeColumn = -1, labelColumn = -1;
  int irregular = 0;
  bool tooMany = false;     // more lines, or tokens on a line, than an int counts
  bool commas = false;      // unquoted commas, read as words
  bool semicolons = false;  // unquoted semicolons, likewise
  long long headerLine = 0; // the file line of a first line of words only left out, or 0
  double firstTime = 0, meanInterval = -1, variance = 0;

  Grow<LineRecord> lineRecords; // counted lines (ended by a newline or the file's end)
  Grow<float> values;           // every number, as a value
  Grow<unsigned char> kinds;    // every token of the mixed lines
  Grow<t_symbol *> symbols;     // every symbol of the mixed lines
  Grow<double> times;           // per line, when times are kept: the time column's time
  Grow<double> durations;       // per line: the duration column's number x time scale
  Grow<LineJump> jumps;         // where counted lines and file lines part

  // False when memory ran out.
  __attribute__((noinline)) bool run(const char *text, size_t n, double timeScale, bool keepTimes,
                                     int durationOption)
  {
    Tokens in{text, text + n};
    Token t;
    int column = 0, prevWith = -1, prevWithout = -1;
    bool lineHasSymbol = false, mixed = false, haveTimeOnLine = false;
    size_t lineValues = 0;            // the values before the line
    long long inner = 0, openers = 0; // the empty fields of the lines before
    bool opened = false;              // this line opens with an empty field
    bool lineCommas = false, lineSemicolons = false;
    int lineLabel = -1; // the column of the line's last word
    // A first line of words only is held apart: a header when a later line
    // holds a number, else a line like the others.
    bool held = false, laterNumber = false;
    int heldColumns = 0, heldLabel = -1, firstWith = -1, heldSymbols = 0, lineSymbols = 0;
    bool heldCommas = false, heldSemicolons = false;
    // One word is a frame of its label, as this container writes a frame of
    // no values, when it is "" (an empty label) or when a later line ends
    // with a label after values.
    bool lastWord = false, lastEmpty = false, heldFrame = false, labelsAfter = false;
    long long shift = 0; // file line - counted line - 1
    unsigned char flags = 0;
    double lineTime = 0, lineDuration = 0;
    int intervals = 0;
    double sum = 0, squares = 0, prevTime = 0;
    bool statsOn = true, timed = false;
    const long long span = durationOption < 0 ? -(long long)durationOption : durationOption;
    // The line of `column` tokens counted; false when memory ran out.
    auto endLine = [&]() {
      const bool lineHasNumber = values.size > lineValues;
      if (in.inner != inner || opened)
        flags |= LINE_EMPTY_FIELD;
      inner = in.inner;
      opened = in.openers != openers; // found after this line's last token
      openers = in.openers;
      if (lines == 0 && lineHasSymbol && !lineHasNumber) {
        held = true;
        heldColumns = column;
        heldLabel = lineLabel;
        heldSymbols = lineSymbols;
        heldCommas = lineCommas;
        heldSemicolons = lineSemicolons;
        heldFrame = column == 1 && lastEmpty;
      } else {
        int &prev = lineHasSymbol ? prevWith : prevWithout;
        if (prev >= 0 && prev != column)
          irregular = 1;
        if (lineHasSymbol && firstWith < 0)
          firstWith = column;
        prev = column;
        if (column > columns)
          columns = column;
        if (lineLabel >= 0)
          labelColumn = lineLabel;
        commas |= lineCommas;
        semicolons |= lineSemicolons;
        laterNumber |= lineHasNumber;
        labelsAfter |= lastWord && column > 1;
      }
      if (!lineRecords.push(LineRecord{column, flags}))
        return false;
      if (keepTimes && (!times.push(lineTime) || !durations.push(lineDuration)))
        return false;
      ++lines;
      column = 0;
      lineHasSymbol = mixed = haveTimeOnLine = lineCommas = lineSemicolons = false;
      lineValues = values.size;
      lineLabel = -1;
      lineSymbols = 0;
      flags = 0;
      return true;
    };
    while (in.next(t)) {
      const bool numeric = t.kind == TOKEN_INT || t.kind == TOKEN_FLOAT;
      if (column == 0 && t.line != lines + 1 + shift) {
        shift = t.line - lines - 1;
        if (!jumps.push(LineJump{lines, t.line}))
          return false;
      }
      lastWord = t.kind == TOKEN_SYMBOL && !t.comma && !t.semicolon;
      lastEmpty = lastWord && t.quoted && !t.s->s_name[0];
      if (t.kind == TOKEN_SYMBOL) {
        lineCommas |= t.comma;
        lineSemicolons |= t.semicolon;
        lineLabel = column;
        lineHasSymbol = true;
        ++lineSymbols;
      } else if (numeric && (timeColumn < 0 || column == timeColumn) && !haveTimeOnLine) {
        timeColumn = column;
        haveTimeOnLine = true;
        const double time = t.value * timeScale;
        if (!std::isfinite(time)) {
          flags |= LINE_NO_TIME; // no time, as a word there gives none
        } else {
          if (!timed) {
            firstTime = time;
            timed = true;
          } else if (statsOn) {
            const double d = time - prevTime;
            if (d < 0) {
              statsOn = false;
            } else {
              sum += d;
              squares += d * d;
              ++intervals;
            }
          }
          prevTime = time;
          if (keepTimes) {
            lineTime = time;
            flags |= LINE_TIME;
          }
        }
      }
      if (numeric) {
        if (!values.push((float)t.value))
          return false;
        if (keepTimes && span != 0 && timeColumn >= 0 && column == timeColumn + span) {
          lineDuration = t.value * timeScale;
          flags |= LINE_DURATION;
        }
      }
      if (!numeric && !mixed) {
        // The line's numbers so far, then its other tokens, by kind.
        for (int k = 0; k < column; ++k)
          if (!kinds.push(KIND_NUMBER))
            return false;
        mixed = true;
        flags |= LINE_MIXED;
      }
      if (mixed) {
        const unsigned char what = numeric                  ? KIND_NUMBER
                                   : t.kind != TOKEN_SYMBOL ? KIND_NONE
                                   : t.quoted               ? KIND_QUOTED
                                   : t.comma || t.semicolon ? KIND_SEPARATOR
                                                            : KIND_SYMBOL;
        if (!kinds.push(what))
          return false;
        if (t.kind == TOKEN_SYMBOL && !symbols.push(t.s))
          return false;
      }
      if (column == INT_MAX || (t.lineEnds && lines == INT_MAX)) {
        tooMany = true;
        return true;
      }
      ++column;
      if (t.lineEnds && !endLine())
        return false;
    }
    // The end of the file ends its last line too.
    if (column > 0) {
      if (lines == INT_MAX) {
        tooMany = true;
        return true;
      }
      if (!endLine())
        return false;
    }
    if (held && laterNumber && !(heldColumns == 1 && (heldFrame || labelsAfter))) {
      if (!dropHeader(heldColumns, heldSymbols, keepTimes))
        return false;
    } else if (held) {
      // A line like the others, as the first of its sort.
      if (firstWith >= 0 && firstWith != heldColumns)
        irregular = 1;
      columns = std::max(columns, heldColumns);
      if (labelColumn < 0)
        labelColumn = heldLabel;
      commas |= heldCommas;
      semicolons |= heldSemicolons;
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
    return true;
  }

  // The first counted line, of `tokens` tokens (`words` of them symbols),
  // left out: the records of the lines after it moved down by one. False when
  // memory ran out.
  bool dropHeader(int tokens, int words, bool keepTimes)
  {
    auto fileLineOf = [&](int k) {
      long long at = k + 1;
      for (size_t i = 0; i < jumps.size && jumps.data[i].index <= k; ++i)
        at = jumps.data[i].fileLine + (k - jumps.data[i].index);
      return at;
    };
    headerLine = fileLineOf(0);
    const long long next = fileLineOf(1);
    // The jumps at lines 0 and 1 become one at the new line 0.
    size_t gone = 0;
    while (gone < jumps.size && jumps.data[gone].index <= 1)
      ++gone;
    if (gone == 0) {
      if (!jumps.push(LineJump{}))
        return false;
      std::memmove(jumps.data + 1, jumps.data, (jumps.size - 1) * sizeof(LineJump));
      gone = 1;
    }
    jumps.data[0] = LineJump{0, next};
    std::memmove(jumps.data + 1, jumps.data + gone, (jumps.size - gone) * sizeof(LineJump));
    jumps.size -= gone - 1;
    for (size_t i = 1; i < jumps.size; ++i)
      --jumps.data[i].index;
    auto shift = [](auto &g, size_t n) {
      std::memmove(g.data, g.data + n, (g.size - n) * sizeof(*g.data));
      g.size -= n;
    };
    shift(lineRecords, 1);
    shift(kinds, (size_t)tokens);
    shift(symbols, (size_t)words);
    if (keepTimes) {
      shift(times, 1);
      shift(durations, 1);
    }
    --lines;
    return true;
  }
};

// How the tokens of a line become a frame.
struct FrameMaker {
  const TextScan &scan;
  bool useTime, useLabel;
  long long durationColumn;
  int durationOption;
  t_symbol *nan1, *nan2;
  // Where the next line's tokens are.
  size_t value = 0, kind = 0, symbol = 0;
  // The tokens not read, the times that are not finite, the next line jump,
  // and the last line with a token not read.
  KeLoTextReport drops = {};
  size_t jump = 0;
  long long lastDropLine = 0;

  // Back to the first line.
  void rewind()
  {
    value = kind = symbol = jump = 0;
    lastDropLine = 0;
    drops = KeLoTextReport();
  }

  // What a line gave.
  struct Line {
    bool hasTime = false, hasLabel = false;
    double time = 0;
    t_symbol *label = nullptr;
    int values = 0; // all the values it gave (at most `limit` stored)
    bool gave() const { return hasTime || hasLabel || values > 0; }
  };

  // The file line of counted line k (k no lower than at the last call).
  long long fileLine(size_t k)
  {
    while (jump < scan.jumps.size && (size_t)scan.jumps.data[jump].index <= k)
      ++jump;
    if (jump == 0)
      return (long long)k + 1;
    const LineJump &j = scan.jumps.data[jump - 1];
    return j.fileLine + (long long)(k - (size_t)j.index);
  }

  // Line k into out (room for limit values; null: nothing stored).
  __attribute__((always_inline)) Line read(size_t k, float *out, int limit)
  {
    const LineRecord &r = scan.lineRecords.data[k];
    Line line;
    const float *v = scan.values.data + value;
    if (r.flags & LINE_EMPTY_FIELD)
      emptyField(k);
    if (!(r.flags & LINE_MIXED) && !useTime && !useLabel) {
      // Numbers only, every one a value.
      const int n = std::min(r.columns, limit);
      if (out && n > 0)
        std::memcpy(out, v, (size_t)n * sizeof(float));
      line.values = r.columns;
      value += (size_t)r.columns;
      return line;
    }
    return out ? readTokens<true>(k, out, limit) : readTokens<false>(k, nullptr, 0);
  }

  // Line k token by token, as read() does (stored: out is not null).
  template <bool stored> __attribute__((noinline)) Line readTokens(size_t k, float *out, int limit)
  {
    const LineRecord &r = scan.lineRecords.data[k];
    Line line;
    // Where the tokens are, kept here while the line is read.
    const unsigned char *kinds = r.flags & LINE_MIXED ? scan.kinds.data + kind : nullptr;
    const float *values = scan.values.data + value;
    t_symbol *const *symbols = scan.symbols.data + symbol;
    const int timeColumn = useTime ? scan.timeColumn : -1;
    int labelColumn = useLabel ? scan.labelColumn : -1;
    // A line that ends with a word has it as its label, as this container
    // writes the label after the values, however many a frame holds.
    const int last = r.columns - 1;
    if (useLabel && kinds && last >= 0 &&
        (kinds[last] == KIND_SYMBOL || kinds[last] == KIND_QUOTED) && last != timeColumn &&
        last != durationColumn)
      labelColumn = last;
    bool skipped = false, moved = false; // a word not read; values after one
    auto put = [&](float x) {
      if (stored && line.values < limit)
        out[line.values] = x;
      ++line.values;
      moved |= skipped;
    };
    for (int column = 0; column < r.columns; ++column) {
      const unsigned char what = kinds ? *kinds++ : (unsigned char)KIND_NUMBER;
      const float number = what == KIND_NUMBER ? *values++ : 0.0f;
      t_symbol *s = what >= KIND_SYMBOL ? *symbols++ : nullptr;
      if (column == timeColumn) {
        if (what == KIND_NUMBER && (r.flags & LINE_TIME)) {
          line.time = scan.times.data[k];
          line.hasTime = true;
        } else if (what == KIND_NUMBER && (r.flags & LINE_NO_TIME)) {
          noTime(k);
        } else if (what != KIND_NUMBER && what != KIND_SEPARATOR) {
          word(k, what, s); // no time: nothing moves
        }
      } else if (column == durationColumn) {
        double d = what == KIND_NUMBER && (r.flags & LINE_DURATION) ? scan.durations.data[k] : 0.0;
        if (durationOption < 0)
          d -= line.time;
        if (what != KIND_NUMBER && what != KIND_SEPARATOR)
          word(k, what, s); // 0 in its place
        put((float)d);
      } else if (column == labelColumn) {
        if (what >= KIND_SYMBOL) {
          line.label = s;
          line.hasLabel = true;
        } else if (what == KIND_NUMBER) {
          ++drops.atLabels;
          dropped(k);
        } else {
          word(k, what, s);
        }
      } else if (what == KIND_NUMBER) {
        put(number);
      } else if (what >= KIND_SYMBOL && (s == nan1 || s == nan2)) {
        put(std::nanf(""));
      } else if (what != KIND_SEPARATOR) { // a separator is said as such
        word(k, what, s);
        skipped = true;
      }
    }
    if (kinds)
      kind = (size_t)(kinds - scan.kinds.data);
    value = (size_t)(values - scan.values.data);
    symbol = (size_t)(symbols - scan.symbols.data);
    drops.moved |= moved;
    return line;
  }

  // Values of line k past the `limit` a frame holds: not read.
  __attribute__((noinline)) void beyond(size_t k, int values, int limit)
  {
    if (!drops.beyond)
      drops.frameValues = limit;
    drops.beyond += values - limit;
    dropped(k, values - limit);
  }

  // Tokens of line k not read (one by default).
  __attribute__((noinline)) void dropped(size_t k, long long n = 1)
  {
    drops.dropped += n;
    const long long at = fileLine(k);
    if (at == lastDropLine)
      return;
    lastDropLine = at;
    if (drops.droppedLines < KELO_TEXT_REPORT_LINES)
      drops.firstLines[drops.droppedLines] = at;
    ++drops.droppedLines;
  }

  // A word of line k (of that kind, its symbol s: null for "()") not read.
  __attribute__((noinline)) void word(size_t k, unsigned char what, t_symbol *s)
  {
    dropped(k);
    ++drops.words;
    const char *text = s ? s->s_name : "()";
    if (what == KIND_QUOTED && quotedNumber(text)) {
      if (!drops.quotedNumbers++)
        drops.quotedNumber = text;
    } else if (!drops.word) {
      drops.word = text;
    }
  }

  // Whether a quoted word is a number: one unquoted, or one with commas
  // between its digits ("1,234.5").
  static bool quotedNumber(const char *text)
  {
    float v = 0;
    const size_t n = std::strlen(text);
    if (n > 0 && wordNumber(text, n, v))
      return true;
    if (!std::strchr(text, ',') || n >= kTokenMax)
      return false;
    char bare[kTokenMax];
    size_t m = 0;
    for (const char *p = text; *p; ++p)
      if (*p != ',' || p == text || !std::isdigit((unsigned char)p[-1]) ||
          !std::isdigit((unsigned char)p[1]))
        bare[m++] = *p;
    return m > 0 && wordNumber(bare, m, v);
  }

  // Line k holds an empty field between tabs.
  __attribute__((noinline)) void emptyField(size_t k)
  {
    if (drops.emptyLines < KELO_TEXT_REPORT_LINES)
      drops.emptyFieldLines[drops.emptyLines] = fileLine(k);
    ++drops.emptyLines;
  }

  // The time of line k not finite: the line has none.
  __attribute__((noinline)) void noTime(size_t k)
  {
    if (drops.noTimes < KELO_TEXT_REPORT_LINES)
      drops.noTimeLines[drops.noTimes] = fileLine(k);
    ++drops.noTimes;
  }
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

void keloText_writeSymbol(FILE *file, const char *text, char separator)
{
  if (!file)
    return;
  if (!text)
    text = "";
  // Bare only when the reader reads it back as this one symbol.
  const size_t n = std::strlen(text);
  float number = 0;
  const bool quote = std::strpbrk(text, "0123456789 \t\n\r\"\\$',;") != nullptr ||
                     std::strcmp(text, "()") == 0 || std::strncmp(text, "\xEF\xBB\xBF", 3) == 0 ||
                     (n > 0 && wordNumber(text, n, number));
  if (!quote) {
    fputs(text, file);
  } else {
    fputc('"', file);
    for (const char *p = text; *p; ++p) {
      if (*p == '"' || *p == '\\')
        fputc('\\', file);
      fputc(*p, file);
    }
    fputc('"', file);
  }
  fputc(separator, file);
}

int keloContainer_importText(KeLoContainerSt *c, int buffer, int track, const char *path,
                             double timeScale, int durationColumn, const KeLoReadAttributes *a,
                             int append, KeLoTextReport *report)
{
  FILE *file = fopen(path, "r");
  if (!file)
    return -3;
  size_t n = 0;
  bool cut = false;
  char *text = loadFile(file, path, n, cut);
  fclose(file);
  if (!text)
    return cut ? -9 : -3;
  if (std::memchr(text, 0, std::min(n, (size_t)512))) {
    std::free(text);
    return -4; // a binary file
  }
  // Whether times are kept: the track's kind, known before the text is read.
  const int treated = buffer < 0 ? -1 : track;
  KeLoTrackSt *before = treated >= 0 ? keloContainer_peekTrack(c, buffer, treated) : nullptr;
  int timeTagged = before && append ? before->timeTags != nullptr : 0;
  if (a && a->timetagged >= 0)
    timeTagged = a->timetagged;
  // A UTF-8 byte order mark, as editors save text, is no part of a token.
  const size_t bom = n >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  TextScan f;
  // Out of memory on the way (a word's text, its symbol) is a failed read.
  bool scanned = false;
  try {
    scanned = f.run(text + bom, n - bom, timeScale, timeTagged != 0, durationColumn);
  } catch (const std::bad_alloc &) {
  }
  std::free(text);
  if (!scanned)
    return -3; // no memory for the reader
  if (f.tooMany)
    return -4;
  if (f.lines <= 0 || f.columns <= 0)
    return -7;
  if ((long long)f.lines * f.columns <= 0 || (long long)f.lines * f.columns > 0x7fffffff)
    return -4;

  // Target buffer and track, and their settings.
  int capacity = (int)std::min(std::ceil(1.2 * f.lines), (double)INT_MAX);
  int rows = -1, cols = -1, varRows = f.irregular;
  timeTagged = 0;
  int type = f.labelColumn >= 0 ? KELO_NONNUM_LABEL : KELO_NONNUM_NONE;
  int ring = 0;
  bool clearFirst = false; // the container, once the new track is made
  if (buffer < 0) {
    if (append) {
      buffer = keloContainer_appendBufferIfUsed(c);
      if (buffer < 0)
        return -8;
    } else {
      clearFirst = true;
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
  // A word at the time column of a time-tagged read is no label: its column
  // holds no value either way.
  if (type == KELO_NONNUM_LABEL && f.labelColumn >= 0 &&
      !(timeTagged && f.labelColumn == f.timeColumn))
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
  double timeOffset = 0;
  if (!existing) {
    t = keloTrack_createEmptyRing(capacity, ring > 0 ? ring : -1, rows, cols, type, timeTagged,
                                  varRows);
    if (!t)
      return -8; // the container as it was
    if (clearFirst)
      keloContainer_clear(c);
    const char *slash = std::strrchr(path, '/');
    t_atom fileName;
    atom_setsym(&fileName, gensym(slash ? slash + 1 : path));
    if (!keloTrack_setInfo(t, gensym("FileName"), &fileName)) {
      keloTrack_retain(t);
      keloTrack_release(t);
      return -8; // the caller puts back what the read cleared
    }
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
      timeOffset = keloTrack_getEndTime(t);
  }
  // Column names or info that memory does not suffice for fail the read.
  if (a) {
    if (a->colNames && a->colNamesCount > 0 &&
        !keloContainer_setTrackMxColNames(c, track, const_cast<t_symbol **>(a->colNames),
                                          a->colNamesCount))
      return -8;
    if (a->samplerate > KELO_UNSET_DOUBLE)
      keloTrack_setSampleRate(t, a->samplerate);
    if (a->sampleoffset > KELO_UNSET_DOUBLE)
      keloTrack_setSampleOffset(t, a->sampleoffset);
    if (a->info) {
      pthread_rwlock_wrlock(&t->infoLock);
      const int merged = keloHash_merge(&t->info, a->info);
      pthread_rwlock_unlock(&t->infoLock);
      if (!merged)
        return -8;
    }
  }
  // Frames: the lines that give anything, appended at once.
  FrameMaker make{f,
                  t->timeTags && f.timeColumn >= 0,
                  t->nonNumType == KELO_NONNUM_LABEL && f.labelColumn >= 0,
                  -1,
                  durationColumn,
                  gensym("NaN"),
                  gensym("nan")};
  if (durationColumn != 0 && make.useTime)
    make.durationColumn =
        f.timeColumn + (durationColumn < 0 ? -(long long)durationColumn : durationColumn);
  const int vpf = keloTrack_getValuesPerFrame(t);
  const size_t lines = (size_t)std::min(f.lines, t->maxSize);
  int wanted = 0;
  for (size_t k = 0; k < lines; ++k) {
    FrameMaker::Line line = make.read(k, nullptr, 0);
    wanted += line.gave();
  }
  make.rewind();
  const int first = t->pendingSize;
  const int frames = wanted > 0 ? keloTrack_append(t, wanted) : 0;
  int read = 0;
  for (size_t k = 0; k < lines && read < frames; ++k) {
    const int frame = first + read;
    const int limit = read == 0 ? vpf : std::min(vpf, valueColumns);
    float *out = t->mxData ? t->mxData + (size_t)frame * vpf : nullptr;
    FrameMaker::Line line = make.read(k, out, limit);
    if (!line.gave())
      continue;
    if (t->timeTags)
      keloTrack_setTimeTag(t, frame, (line.hasTime ? line.time : 0.0) + timeOffset);
    if (line.label)
      keloTrack_setLabel(t, frame, line.label);
    if (line.values > limit)
      make.beyond(k, line.values, limit);
    const int count = std::min(line.values, limit);
    if (t->mxVarRows && t->mxCols > 0)
      t->mxVarRows[frame] = std::min(t->mxRows, (count + t->mxCols - 1) / t->mxCols);
    ++read;
  }
  if (read == 0)
    return -7;
  keloTrack_changedSilently(t);
  if (report) {
    *report = make.drops;
    report->labelColumn = f.labelColumn;
    report->commas = f.commas;
    report->semicolons = f.semicolons;
    report->headerLine = f.headerLine;
  }
  return 0;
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
  KeLoPart temp;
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
      // An empty label alone would leave a blank line, no frame; in frames of
      // different lengths, it would leave the line's end to its last value.
      if ((items == 1 || t->mxVarRows) && (!s || !s->s_name[0]))
        fputs("\"\"\n", file);
      else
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
  KeLoPart temp;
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
