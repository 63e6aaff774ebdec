// Text files of track data read: one frame per line (an optional time, the
// values, an optional label), read in one pass over the file's bytes in
// memory, numbers read where they stand. The rules for other programs' files
// are in keloTextForeign.cpp, the writer in keloTextWrite.cpp.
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
#include "keloTextForeign.h"
#include "keloTextTokens.h"

namespace {

using namespace keloText;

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

// What one pass over a file finds: its shape, its time statistics and the
// tokens of its lines, numbers already read.
struct LineRecord {
  int columns; // its tokens
  unsigned short flags;
};
enum : unsigned short {
  LINE_MIXED = 1, // tokens other than numbers: their kinds are in `kinds`
  LINE_TIME = 2,  // a number at the time column (its value in `times`)
  LINE_DURATION = 4,
  LINE_NO_TIME = 8,      // a number at the time column that is no finite time (NaN, infinity)
  LINE_EMPTY_FIELD = 16, // an empty field between tabs before one of its tokens
  LINE_SPACE_ENDED = 32, // its last token, a number, is followed by a space: the container's
                         // labelled frame without a label, which the label column misses
  LINE_LEFT_OUT = 64,    // words only of another program, no frame (keloTextForeign.h)
  LINE_COMMENT = 128,    // left out: it begins with "# " and holds a number
  LINE_JOINED = 256,     // it ends with words without blanks between them, one label (`joins`)
};
// The kinds of the tokens of mixed lines: from KIND_SYMBOL on, words (in
// `symbols`).
enum : unsigned char { KIND_NUMBER, KIND_NONE, KIND_SYMBOL, KIND_QUOTED };
// From the counted line `index` on, counted line k starts on the file line
// `fileLine` + k - index (blank lines, or a quoted symbol over several lines,
// before it).
struct LineJump {
  int index;
  long long fileLine;
};
// The words that end a counted line without blanks between them ("it's",
// "a$b", "x;y"), as the writer wrote a label bare: one label, as written.
struct Joined {
  int column; // the first of its tokens
  t_symbol *label;
};

// First time, mean interval and variance of the times of the time column;
// a time lower than the one before it stops the statistics.
struct TimeStats {
  int intervals = 0;
  double sum = 0, squares = 0, prev = 0, first = 0;
  bool on = true, timed = false;
  void add(double time)
  {
    if (!timed) {
      first = time;
      timed = true;
    } else if (on) {
      const double d = time - prev;
      if (d < 0) {
        on = false;
      } else {
        sum += d;
        squares += d * d;
        ++intervals;
      }
    }
    prev = time;
  }
};

// The line being scanned.
struct ScanLine {
  int column = 0;    // its tokens so far
  int label = -1;    // the column of its last symbol
  int bareWords = 0; // its unquoted words
  size_t values = 0; // the file's values before it
  bool symbol = false, mixed = false, haveTime = false;
  bool lastWord = false, lastEmpty = false, spaceEnded = false;
  bool separated = false; // it holds unquoted commas or semicolons (`TextScan::separators`)
  int words = 0;          // its symbols
  int separatorCount = 0; // its unquoted commas and semicolons read as blanks
  unsigned short flags = 0;
  double time = 0, duration = 0;
};

struct TextScan {
  int lines = 0, leftOut = 0, columns = 0, timeColumn = -1, labelColumn = -1;
  bool labels = false;           // a line gives a label, or a column holds them
  bool tooMany = false;          // more lines, or tokens on a line, than an int counts
  bool commas = false;           // unquoted commas touching tokens, read as blanks
  bool semicolons = false;       // unquoted semicolons, likewise
  bool loneCommas = false;       // unquoted commas standing alone, read as words
  bool loneSemicolons = false;   // likewise semicolons
  unsigned char emptyFields = 0; // EMPTY_TABS, EMPTY_COMMAS, EMPTY_SEMICOLONS: of the empty fields
  long long unclosed = 0;        // the line of a double quote never closed, or 0
  double firstTime = 0, meanInterval = -1, variance = 0;

  Grow<LineRecord> lineRecords;    // counted lines (ended by a newline or the file's end)
  Grow<float> values;              // every number, as a value
  Grow<unsigned char> kinds;       // every token of the mixed lines
  Grow<t_symbol *> symbols;        // every symbol of the mixed lines
  Grow<double> times;              // per line, when times are kept: the time column's time
  Grow<double> durations;          // per line: the duration column's number x time scale
  Grow<LineJump> jumps;            // where counted lines and file lines part
  Grow<Joined> joins;              // per line flagged LINE_JOINED
  Grow<keloText::WordsLine> apart; // lines of words only, set apart to the file's end
  keloText::Separators separators; // the commas and semicolons of the line being scanned
  keloText::WriterMarks marks;     // what the other lines show of the container's writing
  int labelLine = -1;              // the line that set the label column
  int comments = 0;                // lines left out as comments holding numbers
  t_symbol *hash = gensym("#");    // a comment's first token

  // False when memory ran out.
  __attribute__((noinline)) bool run(const char *text, size_t n, double timeScale, bool keepTimes,
                                     int durationOption)
  {
    Tokens in{text, text + n};
    in.open();
    Token t;
    ScanLine l;
    long long inner = 0, openers = 0; // the empty fields of the lines before
    bool opened = false;              // this line opens with an empty field
    long long shift = 0;              // file line - counted line - 1
    TimeStats stats;
    const long long span = durationOption < 0 ? -(long long)durationOption : durationOption;
    // The line of `l.column` tokens counted; false when memory ran out.
    auto endLine = [&]() __attribute__((always_inline))
    {
      if (in.inner != inner || opened) {
        l.flags |= LINE_EMPTY_FIELD;
        emptyFields |= keloText::EMPTY_TABS;
      }
      if (l.words >= 2 && l.lastWord) {
        const int joined = joinedLine(l, in);
        if (joined < 0)
          return false;
        if (joined > 0 && l.separated && l.separatorCount == 0) {
          l.separated = false; // its separators are the label's characters
          separators = keloText::Separators();
        }
      }
      if (l.separated)
        separatedLine(l);
      inner = in.inner;
      opened = in.openers != openers; // found after this line's last token
      openers = in.openers;
      if (l.spaceEnded)
        l.flags |= LINE_SPACE_ENDED;
      if (l.symbol) {
        marks.emptyWord |= l.lastWord && l.lastEmpty;
        if (values.size == l.values) {
          if (!wordsLine(l))
            return false;
        } else {
          valuesAndWords(l);
        }
      }
      marks.numbers |= values.size > l.values;
      marks.spaceEnded |= l.spaceEnded;
      if (l.column > columns)
        columns = l.column;
      if (!lineRecords.push(LineRecord{l.column, l.flags}))
        return false;
      if (keepTimes && (!times.push(l.time) || !durations.push(l.duration)))
        return false;
      ++lines;
      if (l.separated)
        separators = keloText::Separators();
      l = ScanLine();
      l.values = values.size;
      return true;
    };
    while (in.next(t)) {
      const bool numeric = t.kind == TOKEN_INT || t.kind == TOKEN_FLOAT;
      if (!numeric && (t.comma || t.semicolon) && !loneWord(t)) {
        // A separator of another program's file: a blank. A line of
        // separators only is a blank line.
        separators.add(t.comma, l.column);
        l.separated = true;
        ++l.separatorCount;
        if (t.lineEnds && l.column > 0 && lines == INT_MAX) {
          tooMany = true;
          return true;
        }
        if (t.lineEnds && l.column == 0) {
          l.separated = false;
          l.separatorCount = 0;
          separators = keloText::Separators();
        } else if (t.lineEnds && !endLine()) {
          return false;
        }
        continue;
      }
      if (l.column == 0 && t.line != lines + 1 + shift) {
        shift = t.line - lines - 1;
        if (!jumps.push(LineJump{lines, t.line}))
          return false;
      }
      l.lastWord = t.kind == TOKEN_SYMBOL;
      if (t.kind == TOKEN_SYMBOL) {
        symbol(l, t);
        // A "#" with more after it on its line: a comment, its tokens to its
        // line's end passed over (a "#" that ends the file is a word).
        if (__builtin_expect(l.column == 0 && t.s == hash && !t.quoted && !t.lineEnds, 0)) {
          const int read = comment(in, l, keepTimes);
          if (read < 0)
            return false;
          if (read == 1) {
            tooMany = true;
            return true;
          }
          if (read == 0) {
            opened = in.openers != openers;
            inner = in.inner;
            openers = in.openers;
            continue;
          }
        }
      } else if (numeric && (timeColumn < 0 || l.column == timeColumn) && !l.haveTime) {
        timeOf(l, t.value * timeScale, stats, keepTimes);
      }
      if (numeric) {
        if (!values.push((float)t.value))
          return false;
        if (keepTimes && span != 0 && timeColumn >= 0 && l.column == timeColumn + span) {
          l.duration = t.value * timeScale;
          l.flags |= LINE_DURATION;
        }
      }
      if ((!numeric || l.mixed) && !kindOf(l, t, numeric))
        return false;
      if (l.column == INT_MAX || (t.lineEnds && lines == INT_MAX)) {
        tooMany = true;
        return true;
      }
      ++l.column;
      if (t.lineEnds) {
        // Only a line of numbers alone ending with a space is the writer's
        // frame without its label.
        l.spaceEnded = numeric && t.spaceBefore && !l.symbol;
        if (!endLine())
          return false;
      }
    }
    // The end of the file ends its last line too.
    if (l.column > 0) {
      if (lines == INT_MAX) {
        tooMany = true;
        return true;
      }
      if (!endLine())
        return false;
    }
    unclosed = in.unclosed;
    finish(stats);
    return true;
  }

  // The number at the time column of line l, as a time.
  void timeOf(ScanLine &l, double time, TimeStats &stats, bool keepTimes)
  {
    timeColumn = l.column;
    l.haveTime = true;
    if (!std::isfinite(time)) {
      l.flags |= LINE_NO_TIME; // no time, as a word there gives none
      return;
    }
    stats.add(time);
    if (keepTimes) {
      l.time = time;
      l.flags |= LINE_TIME;
    }
  }

  // Line l, ending with a word and holding more than one: when its last
  // blank-free run of text (before `in`'s place) is two or more words and
  // separators, as "it's", "a$b", "a,b", it is one label, as written, the
  // separators in it taken off the line's count. 1 joined, 0 not, -1 when
  // memory ran out.
  __attribute__((noinline)) int joinedLine(ScanLine &l, const Tokens &in)
  {
    const char *e = in.p;
    while (e > in.begin && (classOf(e - 1) & BLANK))
      --e;
    const char *b = e;
    while (b > in.begin && !(classOf(b - 1) & BLANK))
      --b;
    if (e - b < 2 || e[-1] == ',' || e[-1] == ';' || std::memchr(b, '"', (size_t)(e - b)) ||
        std::memchr(b, '\\', (size_t)(e - b)))
      return 0;
    Tokens run{b, e};
    Token t;
    int words = 0, separated = 0;
    while (run.next(t)) {
      if (t.kind != TOKEN_SYMBOL)
        return 0;
      if ((t.comma || t.semicolon) && !t.alone)
        ++separated;
      else
        ++words;
    }
    if (words < 2 || words > l.column || !sameWords(b, e, words))
      return 0;
    if (!joins.push(Joined{l.column - words, gensym(std::string(b, e).c_str())}))
      return -1;
    l.flags |= LINE_JOINED | LINE_MIXED;
    l.label = l.column - words; // the words joined: one label
    l.words -= words - 1;
    l.separatorCount -= separated;
    return 1;
  }

  // Whether the `words` words of the text from b to e are the last tokens
  // kept, unquoted words all: not the end of a word in double quotes or of
  // one holding an escaped blank.
  bool sameWords(const char *b, const char *e, int words) const
  {
    if ((size_t)words > kinds.size || (size_t)words > symbols.size)
      return false;
    const unsigned char *kind = kinds.data + kinds.size - words;
    for (int i = 0; i < words; ++i)
      if (kind[i] != KIND_SYMBOL)
        return false;
    t_symbol *const *symbol = symbols.data + symbols.size - words;
    Tokens run{b, e};
    Token t;
    while (run.next(t))
      if (!((t.comma || t.semicolon) && !t.alone) && t.s != *symbol++)
        return false;
    return true;
  }

  // The tokens of comment line l after its "#" up to its end (a double
  // quote in it closes there), their kinds kept, its numbers no values and
  // no times: 0, 1 when the line holds more tokens than an int counts, -1
  // when memory ran out.
  int commentTokens(Tokens &in, ScanLine &l)
  {
    l.mixed = true;
    l.flags |= LINE_MIXED;
    if (!kinds.push(KIND_SYMBOL) || !symbols.push(hash))
      return -1;
    l.column = 1;
    const char *end = in.p;
    while (end < in.end && *end != '\n' && *end != '\r')
      ++end;
    Tokens line{in.p, end};
    Token t;
    while (line.next(t)) {
      const bool numeric = t.kind == TOKEN_INT || t.kind == TOKEN_FLOAT;
      if (!numeric && (t.comma || t.semicolon) && !t.alone)
        continue;
      if (!kindOf(l, t, numeric))
        return -1;
      if (numeric)
        l.flags |= LINE_COMMENT;
      if (l.column == INT_MAX)
        return 1;
      ++l.column;
    }
    in.p = end;
    in.skipBlanks();
    return 0;
  }

  // Comment line l from its "#" to its end, left out: 0, 1 when it holds
  // more tokens or the file more lines than an int counts, -1 when memory ran
  // out, 2 when nothing follows the "#" (no comment: the file ends).
  __attribute__((noinline)) int comment(Tokens &in, ScanLine &l, bool keepTimes)
  {
    if (in.p >= in.end)
      return 2;
    const int read = commentTokens(in, l);
    if (read != 0)
      return read;
    if (lines == INT_MAX)
      return 1;
    separators = keloText::Separators();
    return commentLine(l, keepTimes) ? 0 : -1;
  }

  // The end of comment line l: left out, said as a comment when it holds
  // numbers; false when memory ran out.
  bool commentLine(ScanLine &l, bool keepTimes)
  {
    const unsigned short flags = LINE_MIXED | LINE_LEFT_OUT | (l.flags & LINE_COMMENT);
    if (!lineRecords.push(LineRecord{l.column, flags}) ||
        (keepTimes && (!times.push(0) || !durations.push(0))))
      return false;
    ++lines;
    ++leftOut;
    comments += (flags & LINE_COMMENT) != 0;
    l = ScanLine();
    l.values = values.size;
    return true;
  }

  // Whether the comma or semicolon t stands alone: a word, as the
  // container's writer once wrote such a label bare.
  __attribute__((noinline)) bool loneWord(const Token &t)
  {
    if (t.alone)
      (t.comma ? loneCommas : loneSemicolons) = true;
    return t.alone;
  }

  // The end of a line holding separators: its empty fields, and the file's
  // separators when it is no line of words only (those are taken or left
  // out at the file's end); the separators of the next line from none.
  __attribute__((noinline)) void separatedLine(ScanLine &l)
  {
    if (separators.moved(l.column)) {
      l.flags |= LINE_EMPTY_FIELD;
      emptyFields |= separators.empty;
    }
    if (!l.symbol || values.size > l.values) {
      commas |= separators.commas;
      semicolons |= separators.semicolons;
    }
  }

  // The end of a line of numbers and words: its label after the values, or
  // in a column of its own. A word before its label takes no column: a line
  // of more words than its label leaves the label column as it was.
  void valuesAndWords(const ScanLine &l)
  {
    marks.labelsAfter |= l.lastWord;
    labels = true;
    if (l.words > 1)
      return;
    labelColumn = l.label;
    labelLine = lines;
  }

  // A symbol token of line l.
  static void symbol(ScanLine &l, const Token &t)
  {
    l.label = l.column;
    l.symbol = true;
    ++l.words;
    l.bareWords += l.lastWord && !t.quoted;
    l.lastEmpty = l.lastWord && t.quoted && !t.s->s_name[0];
  }

  // The kind of a token of a mixed line kept (the line's numbers before it
  // too, at its first token other than a number); false when memory ran out.
  bool kindOf(ScanLine &l, const Token &t, bool numeric)
  {
    if (!l.mixed) {
      for (int k = 0; k < l.column; ++k)
        if (!kinds.push(KIND_NUMBER))
          return false;
      l.mixed = true;
      l.flags |= LINE_MIXED;
    }
    const unsigned char what = numeric                  ? KIND_NUMBER
                               : t.kind != TOKEN_SYMBOL ? KIND_NONE
                               : t.quoted               ? KIND_QUOTED
                                                        : KIND_SYMBOL;
    return kinds.push(what) && (t.kind != TOKEN_SYMBOL || symbols.push(t.s));
  }

  // The end of a line of words only: set apart (keloTextForeign.h) or read
  // as a frame; false when memory ran out.
  __attribute__((noinline)) bool wordsLine(const ScanLine &l)
  {
    const keloText::WordsLine w{lines,
                                l.column,
                                l.label,
                                l.bareWords,
                                l.column == 1 && l.lastEmpty,
                                (l.column == 1 && !separators.commas && !separators.semicolons) ||
                                    ((l.flags & LINE_JOINED) && l.label == 0),
                                separators.commas,
                                separators.semicolons};
    if (keloText::setApart(w))
      return apart.push(w);
    takeWords(w);
    return true;
  }

  // A line of words only read as a frame: its label its own, or in the
  // file's label column when it has more than one token.
  void takeWords(const keloText::WordsLine &w)
  {
    labels = true;
    if (w.tokens > 1 && !w.oneWord && w.line > labelLine) {
      labelColumn = w.label;
      labelLine = w.line;
    }
    commas |= w.commas;
    semicolons |= w.semicolons;
  }

  // At the file's end: the lines set apart left out or read as frames, and
  // the time statistics.
  void finish(const TimeStats &stats)
  {
    // The container's writer separates values with blanks only: a file that
    // separates them with commas or semicolons shows none of its marks.
    if (commas || semicolons)
      marks = keloText::WriterMarks{marks.numbers};
    for (size_t i = 0; i < apart.size; ++i) {
      const keloText::WordsLine &w = apart.data[i];
      if (keloText::leftOut(w, marks)) {
        lineRecords.data[w.line].flags |= LINE_LEFT_OUT;
        ++leftOut;
      } else {
        takeWords(w);
      }
    }
    firstTime = stats.first;
    if (stats.on && stats.intervals > 0) {
      meanInterval = stats.sum / stats.intervals;
      double v = stats.squares / stats.intervals - meanInterval * meanInterval;
      variance = v > 0 ? v : 0;
    } else {
      meanInterval = -1;
      if (lines <= 1)
        firstTime = lines == 1 ? firstTime : 0;
    }
  }
};

// What the frames of a file are: how many, their most values, and whether
// they differ in length (lines with a label and lines without compared
// apart; a frame without values among frames with values differs).
struct FrameShape {
  int frames = 0, values = 0;
  bool irregular = false;
};

// How the tokens of a line become a frame.
struct FrameMaker {
  const TextScan &scan;
  bool useTime, useLabel;
  long long durationColumn = -1; // the time column + |duration option| when that is not 0
  int durationOption;
  t_symbol *nan1 = gensym("NaN"), *nan2 = gensym("nan");
  // Where the next line's tokens are.
  size_t value = 0, kind = 0, symbol = 0, join = 0;
  // The tokens not read, the times that are not finite, the next line jump.
  keloText::Drops drops;
  size_t jump = 0;

  FrameMaker(const TextScan &f, bool time, bool label, int option)
      : scan(f),
        useTime(time),
        useLabel(label),
        durationOption(option)
  {
    if (option != 0 && time)
      durationColumn = f.timeColumn + (option < 0 ? -(long long)option : option);
  }

  // Back to the first line.
  void rewind()
  {
    value = kind = symbol = jump = join = 0;
    drops = keloText::Drops();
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

  // The frames of the file's lines, read without storing; then back to the
  // first line.
  FrameShape count()
  {
    FrameShape s;
    // The fewest and most values of the frames without a label, and with.
    int low[2] = {INT_MAX, INT_MAX}, high[2] = {-1, -1};
    for (size_t k = 0; k < (size_t)scan.lines; ++k) {
      const Line line = read(k, nullptr, 0);
      if (!line.gave())
        continue;
      ++s.frames;
      low[line.hasLabel] = std::min(low[line.hasLabel], line.values);
      high[line.hasLabel] = std::max(high[line.hasLabel], line.values);
    }
    rewind();
    s.values = std::max(std::max(high[0], high[1]), 0);
    s.irregular = (high[0] >= 0 && low[0] != high[0]) || (high[1] >= 0 && low[1] != high[1]) ||
                  (std::min(low[0], low[1]) == 0 && s.values > 0);
    return s;
  }

  // Line k into out (room for limit values; null: nothing stored).
  __attribute__((always_inline)) Line read(size_t k, float *out, int limit)
  {
    const LineRecord &r = scan.lineRecords.data[k];
    Line line;
    const float *v = scan.values.data + value;
    if (r.flags & LINE_EMPTY_FIELD)
      drops.emptyField(fileLine(k));
    if (!(r.flags & LINE_MIXED) && !useTime && !useLabel) {
      // Numbers only, every one a value.
      const int n = std::min(r.columns, limit);
      if (out && n > 0)
        std::memcpy(out, v, (size_t)n * sizeof(float));
      line.values = r.columns;
      value += (size_t)r.columns;
      return line;
    }
    if (r.flags & (LINE_LEFT_OUT | LINE_JOINED))
      return unusual(k, out, limit);
    return out ? readTokens<true>(k, out, limit) : readTokens<false>(k, nullptr, 0);
  }

  // The label column of line k, of the kinds given (null: numbers only):
  // the file's, or its last token when that is a word, as the container
  // writes the label after the values, however many a frame holds; none on
  // a line whose values end with a space, the container's frame of a label
  // track without its label.
  int labelColumnOf(const LineRecord &r, const unsigned char *kinds, int timeColumn) const
  {
    if (!useLabel || (r.flags & LINE_SPACE_ENDED))
      return -1;
    const int last = r.columns - 1;
    if (kinds && last >= 0 && (kinds[last] == KIND_SYMBOL || kinds[last] == KIND_QUOTED) &&
        last != timeColumn && last != durationColumn)
      return last;
    return scan.labelColumn;
  }

  // Line k token by token, as read() does (stored: out is not null).
  // Its words joined end the line: joinedLine (no line left out).
  template <bool stored, bool joinedLine = false>
  __attribute__((noinline)) Line readTokens(size_t k, float *out, int limit)
  {
    const LineRecord &r = scan.lineRecords.data[k];
    Line line;
    // Where the tokens are, kept here while the line is read.
    const unsigned char *kinds = r.flags & LINE_MIXED ? scan.kinds.data + kind : nullptr;
    const float *values = scan.values.data + value;
    t_symbol *const *symbols = scan.symbols.data + symbol;
    // The words joined end the line: one label.
    const Joined *joined = joinedLine ? &scan.joins.data[join - 1] : nullptr;
    const int columns = joinedLine ? joined->column : r.columns;
    if (joinedLine && useLabel) {
      line.label = joined->label;
      line.hasLabel = true;
    } else if (joinedLine) {
      word(k, KIND_SYMBOL, joined->label);
    }
    const int timeColumn = useTime ? scan.timeColumn : -1;
    const int labelColumn = labelColumnOf(r, kinds, timeColumn);
    bool skipped = false, moved = false; // a word not read; values after one
    auto put = [&](float x) {
      if (stored && line.values < limit)
        out[line.values] = x;
      ++line.values;
      moved |= skipped;
    };
    for (int column = 0; column < columns; ++column) {
      const unsigned char what = kinds ? *kinds++ : (unsigned char)KIND_NUMBER;
      const float number = what == KIND_NUMBER ? *values++ : 0.0f;
      t_symbol *s = what >= KIND_SYMBOL ? *symbols++ : nullptr;
      if (column == timeColumn) {
        if (what == KIND_NUMBER && (r.flags & LINE_TIME)) {
          line.time = scan.times.data[k];
          line.hasTime = true;
        } else if (what == KIND_NUMBER && (r.flags & LINE_NO_TIME)) {
          drops.noTime(fileLine(k));
        } else if (what != KIND_NUMBER) {
          word(k, what, s); // no time: nothing moves
        }
      } else if (column == durationColumn) {
        double d = what == KIND_NUMBER && (r.flags & LINE_DURATION) ? scan.durations.data[k] : 0.0;
        if (durationOption < 0)
          d -= line.time;
        if (what != KIND_NUMBER)
          word(k, what, s); // 0 in its place
        put((float)d);
      } else if (column == labelColumn) {
        if (what >= KIND_SYMBOL) {
          line.label = s;
          line.hasLabel = true;
        } else if (what == KIND_NUMBER) {
          drops.atLabel(fileLine(k));
        } else {
          word(k, what, s);
        }
      } else if (what == KIND_NUMBER) {
        put(number);
      } else if (what >= KIND_SYMBOL && (s == nan1 || s == nan2)) {
        put(std::nanf(""));
      } else {
        word(k, what, s);
        skipped = true;
      }
    }
    if (joinedLine) {
      kinds += r.columns - columns; // words all
      symbols += r.columns - columns;
    }
    if (kinds)
      kind = (size_t)(kinds - scan.kinds.data);
    value = (size_t)(values - scan.values.data);
    symbol = (size_t)(symbols - scan.symbols.data);
    drops.r.moved |= moved;
    return line;
  }

  // Line k left out (passed over and said), or read with its words joined
  // (stored when out is not null).
  __attribute__((noinline)) Line unusual(size_t k, float *out, int limit)
  {
    const LineRecord &r = scan.lineRecords.data[k];
    join += (r.flags & LINE_JOINED) != 0;
    if (r.flags & LINE_LEFT_OUT) {
      leaveOut(k, r);
      return Line();
    }
    return out ? readTokens<true, true>(k, out, limit) : readTokens<false, true>(k, nullptr, 0);
  }

  // Line k of words only, or a comment, left out: passed over and said.
  __attribute__((noinline)) void leaveOut(size_t k, const LineRecord &r)
  {
    for (int i = 0; i < r.columns; ++i)
      symbol += scan.kinds.data[kind++] >= KIND_SYMBOL;
    if (r.flags & LINE_COMMENT)
      drops.comment(fileLine(k));
    else
      drops.leftOutLine(fileLine(k));
  }

  // The lines left out from line k on, past the last frame: said.
  void leftOutFrom(size_t k)
  {
    for (; scan.leftOut > 0 && k < (size_t)scan.lines; ++k)
      if (scan.lineRecords.data[k].flags & LINE_COMMENT)
        drops.comment(fileLine(k));
      else if (scan.lineRecords.data[k].flags & LINE_LEFT_OUT)
        drops.leftOutLine(fileLine(k));
  }

  // A word of line k (of that kind, its symbol s: null for "()") not read.
  __attribute__((noinline)) void word(size_t k, unsigned char what, t_symbol *s)
  {
    drops.word(fileLine(k), what == KIND_QUOTED, s ? s->s_name : nullptr);
  }
};

// The settings of the track that a text read fills: -1 where the file's
// lines give them.
struct TrackSettings {
  int capacity = -1, rows = -1, cols = -1, varRows = -1, timeTagged = 0, type = KELO_NONNUM_NONE,
      ring = 0;
};

// Settings of the target track: of the file, of the track appended to, then
// of the read's attributes; the track's shape from the frames.
TrackSettings trackSettings(const TextScan &f, const KeLoTrackSt *appended,
                            const KeLoReadAttributes *a)
{
  TrackSettings s;
  const long long lines = f.lines - f.leftOut;
  s.type = f.labels ? KELO_NONNUM_LABEL : KELO_NONNUM_NONE;
  if (appended) {
    s.rows = appended->mxRowsRequested;
    s.cols = appended->mxColsRequested;
    s.varRows = appended->mxVarRows != nullptr;
    s.timeTagged = appended->timeTags != nullptr;
    s.type = appended->nonNumType;
    s.ring = appended->ringSize > 0 ? appended->ringSize : 0;
    s.capacity = (int)std::min<long long>(
        INT_MAX,
        std::max<long long>((long long)std::ceil(1.2 * lines) + appended->size, appended->maxSize));
  }
  if (a) {
    if (a->maxsize >= 0)
      s.capacity = a->maxsize;
    if (a->matrixrows >= 0)
      s.rows = a->matrixrows;
    if (a->matrixcols >= 0)
      s.cols = a->matrixcols;
    if (a->matrixvarrows >= 0)
      s.varRows = a->matrixvarrows;
    if (a->timetagged >= 0)
      s.timeTagged = a->timetagged;
    if (a->extradata >= 0)
      s.type = a->extradata;
    if (a->ringtail >= 0)
      s.ring = a->ringtail;
  }
  if (s.capacity < 0)
    s.capacity = (int)std::min(std::ceil(1.2 * lines), (double)INT_MAX);
  return s;
}

// The frames' shape into the settings: var rows when they differ, rows and
// columns for the most values a frame gives.
void shapeSettings(TrackSettings &s, const FrameShape &shape)
{
  if (s.varRows < 0)
    s.varRows = shape.irregular;
  const int valueColumns = shape.values;
  if (s.rows == 0 || s.cols == 0) {
    s.rows = s.cols = 0;
  } else if (s.rows < 0 && s.cols < 0) {
    s.rows = 1;
    s.cols = valueColumns;
  } else if (s.rows < 0) {
    s.rows = (int)(((long long)valueColumns + s.cols - 1) / s.cols);
  } else if (s.cols < 0) {
    s.cols = (int)(((long long)valueColumns + s.rows - 1) / s.rows);
  }
}

// The file's text scanned into f: 0, or -3 (it cannot be opened), -4 (a
// binary file, or more lines or tokens than counted), -7 (no line), -8 (out
// of memory), -9 (it could not be read whole).
int scanFile(const char *path, double timeScale, bool keepTimes, int durationColumn, TextScan &f)
{
  errno = 0;
  FILE *file = fopen(path, "r");
  if (!file)
    return errno == ENOMEM ? -8 : -3;
  size_t n = 0;
  bool cut = false;
  char *text = loadFile(file, path, n, cut);
  fclose(file);
  if (!text)
    return cut ? -9 : -8;
  if (std::memchr(text, 0, std::min(n, (size_t)512))) {
    std::free(text);
    return -4; // a binary file
  }
  // A UTF-8 byte order mark, as editors save text, is no part of a token.
  const size_t bom = n >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  // Out of memory on the way (a word's text, its symbol) is a failed read.
  bool scanned = false;
  try {
    scanned = f.run(text + bom, n - bom, timeScale, keepTimes, durationColumn);
  } catch (const std::bad_alloc &) {
  }
  std::free(text);
  if (!scanned)
    return -8;
  if (f.tooMany)
    return -4;
  if (f.lines <= 0 || f.columns <= 0)
    return -7;
  if ((long long)f.lines * f.columns > 0x7fffffff)
    return -4;
  return 0;
}

// The target track made or rebuilt with the settings, its attributes set:
// null when it cannot be (the container as it was when a new one cannot be
// made). buffer and track become the track's place.
KeLoTrackSt *preparedTrack(KeLoContainerSt *c, int &buffer, int &track, const TrackSettings &s,
                           const char *path, const KeLoReadAttributes *a, int append)
{
  bool clearFirst = false; // the container, once the new track is made
  if (buffer < 0) {
    if (append) {
      buffer = keloContainer_appendBufferIfUsed(c);
      if (buffer < 0)
        return nullptr;
    } else {
      clearFirst = true;
      buffer = 0;
    }
    track = -1;
  }
  KeLoTrackSt *existing = track >= 0 ? keloContainer_getTrackByIndex(c, buffer, track) : nullptr;
  if (track >= 0 && !existing)
    return nullptr;
  KeLoTrackSt *t;
  if (!existing) {
    // The symbols first: a new track is never left unowned by a failed one.
    const char *slash = std::strrchr(path, '/');
    t_atom fileName;
    atom_setsym(&fileName, gensym(slash ? slash + 1 : path));
    t_symbol *key = gensym("FileName");
    t = keloTrack_createEmptyRing(s.capacity, s.ring > 0 ? s.ring : -1, s.rows, s.cols, s.type,
                                  s.timeTagged, s.varRows);
    if (!t)
      return nullptr;
    if (!keloTrack_setInfo(t, key, &fileName)) {
      keloTrack_retain(t);
      keloTrack_release(t);
      return nullptr; // the caller puts back what the read cleared
    }
    if (clearFirst)
      keloContainer_clear(c);
    track = keloContainer_addTrack(c, buffer, t, a ? a->name : nullptr);
    if (track < 0) {
      keloTrack_retain(t);
      keloTrack_release(t);
      return nullptr;
    }
  } else {
    if (!append)
      keloTrack_clear(existing);
    t = keloContainer_setTrackKind(c, buffer, track, s.capacity, s.rows, s.cols, s.type,
                                   s.timeTagged, s.varRows, s.ring);
    if (!t)
      return nullptr;
  }
  // Info or column names that memory does not suffice for fail the read.
  // The column names last: they are the container's, not the track's, so
  // that a failed read into a track, which puts back the track, keeps its
  // old ones.
  if (a) {
    if (a->samplerate > KELO_UNSET_DOUBLE)
      keloTrack_setSampleRate(t, a->samplerate);
    if (a->sampleoffset > KELO_UNSET_DOUBLE)
      keloTrack_setSampleOffset(t, a->sampleoffset);
    if (a->info) {
      pthread_rwlock_wrlock(&t->infoLock);
      const int merged = keloHash_merge(&t->info, a->info);
      pthread_rwlock_unlock(&t->infoLock);
      if (!merged)
        return nullptr;
    }
    if (a->colNames && a->colNamesCount > 0 &&
        !keloContainer_setTrackMxColNames(c, track, const_cast<t_symbol **>(a->colNames),
                                          a->colNamesCount))
      return nullptr;
  }
  return t;
}

// The frames of the lines that give anything, appended at once at the
// track's present size, times offset: the number read.
int readFrames(KeLoTrackSt *t, FrameMaker &make, int wanted, int valueColumns, double timeOffset)
{
  const int vpf = keloTrack_getValuesPerFrame(t);
  const int first = t->pendingSize;
  const int frames = wanted > 0 ? keloTrack_append(t, wanted) : 0;
  int read = 0;
  size_t k = 0;
  for (; k < (size_t)make.scan.lines && read < frames; ++k) {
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
      make.drops.beyond(make.fileLine(k), line.values, limit);
    const int count = std::min(line.values, limit);
    if (t->mxVarRows && t->mxCols > 0)
      t->mxVarRows[frame] = std::min(t->mxRows, (count + t->mxCols - 1) / t->mxCols);
    ++read;
  }
  make.leftOutFrom(k);
  return read;
}

} // namespace

bool keloText::wordNumber(const char *s, size_t n, float &v)
{
  return numberWord(s, n, v);
}

int keloContainer_importText(KeLoContainerSt *c, int buffer, int track, const char *path,
                             double timeScale, int durationColumn, const KeLoReadAttributes *a,
                             int append, KeLoTextReport *report)
{
  // The track appended to, and whether times are kept: known before the
  // text is read.
  const int treated = buffer < 0 ? -1 : track;
  KeLoTrackSt *before = treated >= 0 ? keloContainer_peekTrack(c, buffer, treated) : nullptr;
  const KeLoTrackSt *appended = before && append ? before : nullptr;
  int timeTagged = appended ? appended->timeTags != nullptr : 0;
  if (a && a->timetagged >= 0)
    timeTagged = a->timetagged;
  TextScan f;
  const int scanned = scanFile(path, timeScale, timeTagged != 0, durationColumn, f);
  if (scanned != 0)
    return scanned;
  TrackSettings s = trackSettings(f, appended, a);
  const bool useTime = s.timeTagged && f.timeColumn >= 0;
  FrameMaker make(f, useTime, s.type == KELO_NONNUM_LABEL && f.labels, durationColumn);
  const FrameShape shape = make.count();
  shapeSettings(s, shape);
  KeLoTrackSt *t = preparedTrack(c, buffer, track, s, path, a, append);
  if (!t)
    return -8;
  const double timeOffset = appended ? keloTrack_getEndTime(t) : 0;
  const int read =
      readFrames(t, make, std::min(shape.frames, t->maxSize), shape.values, timeOffset);
  if (read == 0)
    return -7;
  keloTrack_changedSilently(t);
  if (report) {
    *report = make.drops.r;
    report->labelColumn = f.labelColumn;
    report->commas = f.commas;
    report->semicolons = f.semicolons;
    report->loneCommas = f.loneCommas;
    report->loneSemicolons = f.loneSemicolons;
    report->emptyFields = f.emptyFields;
    report->unclosedQuote = f.unclosed;
  }
  return 0;
}
