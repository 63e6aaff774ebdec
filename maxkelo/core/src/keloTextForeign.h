// The rules for text files of other programs, kept apart from the reading of
// the container's own files: which lines are no frames (headers, comments,
// column names) and the counts behind the one warning of a read. The
// container's own files never meet these rules: it writes no line of words
// only but a label alone, and a first line of one word stays its frame.
#pragma once

#include <cstddef>

#include "kelocore/keloFormats.h"

namespace keloText {

// An unquoted word that is a number all the same (C's strtod reads it whole,
// or the writer's "1e+20.0", "inf.0"): its value as a 32-bit float.
bool wordNumber(const char *s, size_t n, float &v);

// The unquoted commas and semicolons of a line, as CSV files separate their
// fields: read as blanks, they take no column and give no label (the
// container quotes every label that holds one). An empty field, between two
// of them or opening its line, gives no value: the values after it move left.
enum : unsigned char {
  EMPTY_TABS = KELO_TEXT_EMPTY_TABS,
  EMPTY_COMMAS = KELO_TEXT_EMPTY_COMMAS,
  EMPTY_SEMICOLONS = KELO_TEXT_EMPTY_SEMICOLONS,
};
struct Separators {
  bool commas = false, semicolons = false;
  int lastAt = -1;         // the tokens before its last separator, or -1
  int emptyAt = -1;        // the tokens before its first empty field, or -1
  unsigned char empty = 0; // EMPTY_COMMAS, EMPTY_SEMICOLONS: the separators of its empty fields
  // A separator after `tokens` tokens of its line (separators not counted).
  void add(bool comma, int tokens)
  {
    (comma ? commas : semicolons) = true;
    if (tokens == 0 || tokens == lastAt) {
      if (emptyAt < 0)
        emptyAt = tokens;
      empty |= comma ? EMPTY_COMMAS : EMPTY_SEMICOLONS;
    }
    lastAt = tokens;
  }
  // Whether a line of `tokens` tokens has values after an empty field.
  bool moved(int tokens) const { return emptyAt >= 0 && emptyAt < tokens; }
};

// What the scan found on a counted line holding a symbol and no number.
struct WordsLine {
  int line;       // the counted line, from 0
  int tokens;     // its tokens (separators not counted)
  int label;      // the column of its last symbol
  int bareWords;  // its unquoted words
  bool emptyWord; // its only token is ""
  bool oneWord;   // it is one word without blanks ("it's", "a,b" too)
  bool commas, semicolons;
};

// What the other lines showed of the container's own writing.
struct WriterMarks {
  bool numbers = false;     // a line holds a number
  bool labelsAfter = false; // a line ends with a word after its values
  bool spaceEnded = false;  // a line's last value is followed by a space (a
                            // labelled frame without its label)
  bool emptyWord = false;   // a line ends with ""
};

// Whether a line of words only is set apart until the file's end: a first
// line, or elsewhere one of two or more unquoted words. Others are frames.
inline bool setApart(const WordsLine &w)
{
  return w.line == 0 || w.bareWords >= 2;
}

// Whether a line set apart is left out: in a file whose other lines hold
// numbers, a first line of words only is a header (numpy's "# x y z", a CSV
// writer's "x,y,z", R's "\"x\" \"y\""), and a line of two or more unquoted
// words elsewhere a comment, a second header or a spreadsheet's column names
// under its "sep=,". A line of one word without blanks, whatever characters
// it holds, is kept as the container writes a labelled frame without values,
// when the file shows its marks.
bool leftOut(const WordsLine &w, const WriterMarks &m);

// The tokens of a read that were not taken as the file's writer may have
// meant them, counted for the read's warning by their file lines.
struct Drops {
  KeLoTextReport r = {};
  long long lastLine = 0; // the last line with a token not read

  // n tokens of file line `at` not read.
  void dropped(long long at, long long n = 1);
  // A number at the label column of file line `at`.
  void atLabel(long long at);
  // A word (quoted or not; null for "()") where a value goes.
  void word(long long at, bool quoted, const char *text);
  // Values past the `limit` a frame holds.
  void beyond(long long at, int values, int limit);
  // An empty field between tabs on file line `at`.
  void emptyField(long long at);
  // A time not finite on file line `at`.
  void noTime(long long at);
  // File line `at` left out as words only.
  void leftOutLine(long long at);
  // File line `at` left out as a comment holding numbers.
  void comment(long long at);
};

} // namespace keloText
