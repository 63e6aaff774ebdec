// The rules for text files of other programs: lines of words only left out,
// and the counts of the tokens a read did not take as values.
#include "keloTextForeign.h"

#include <cctype>
#include <cstring>

namespace keloText {

namespace {

constexpr size_t kTextMax = 1024;

// Whether a quoted word is a number: one unquoted, or one with commas
// between its digits ("1,234.5").
bool quotedNumber(const char *text)
{
  float v = 0;
  const size_t n = std::strlen(text);
  if (n > 0 && wordNumber(text, n, v))
    return true;
  if (!std::strchr(text, ',') || n >= kTextMax)
    return false;
  char bare[kTextMax];
  size_t m = 0;
  for (const char *p = text; *p; ++p)
    if (*p != ',' || p == text || !std::isdigit((unsigned char)p[-1]) ||
        !std::isdigit((unsigned char)p[1]))
      bare[m++] = *p;
  return m > 0 && wordNumber(bare, m, v);
}

// Line `at` into the list of the first lines of a count.
void listed(long long *lines, long long &count, long long at)
{
  if (count < KELO_TEXT_REPORT_LINES)
    lines[count] = at;
  ++count;
}

} // namespace

bool leftOut(const WordsLine &w, const WriterMarks &m)
{
  if (!m.numbers)
    return false; // words only on every line: a label track
  // A line of one word: the container's frame of a label without values
  // when the file shows the container's way of writing labels (after the
  // values, "" for an empty one, or a space where a frame has none).
  return !(w.oneWord && (w.emptyWord || m.emptyWord || m.labelsAfter || m.spaceEnded));
}

void Drops::dropped(long long at, long long n)
{
  r.dropped += n;
  if (at == lastLine)
    return;
  lastLine = at;
  listed(r.firstLines, r.droppedLines, at);
}

void Drops::atLabel(long long at)
{
  ++r.atLabels;
  dropped(at);
}

void Drops::word(long long at, bool quoted, const char *text)
{
  dropped(at);
  ++r.words;
  if (!text)
    text = "()";
  if (quoted && quotedNumber(text)) {
    if (!r.quotedNumbers++)
      r.quotedNumber = text;
  } else if (!r.word) {
    r.word = text;
  }
}

void Drops::beyond(long long at, int values, int limit)
{
  if (!r.beyond)
    r.frameValues = limit;
  r.beyond += values - limit;
  dropped(at, values - limit);
}

void Drops::emptyField(long long at)
{
  listed(r.emptyFieldLines, r.emptyLines, at);
}

void Drops::noTime(long long at)
{
  listed(r.noTimeLines, r.noTimes, at);
}

void Drops::comment(long long at)
{
  listed(r.commentLines, r.comments, at);
}

void Drops::leftOutLine(long long at)
{
  if (!r.headerLine)
    r.headerLine = at;
  listed(r.leftOutLines, r.leftOut, at);
}

} // namespace keloText
