// The token reader of text files of track data: blanks, delimiters, the
// kinds of tokens and their numbers, read in place from a text in memory
// that ends with a double quote.
#pragma once

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "ext_obex.h"

namespace keloText {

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

inline bool isBlank(int c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0;
}

inline bool isDelimiter(int c)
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
inline const Classes kClass;

inline unsigned char classOf(const char *p)
{
  return kClass.at[(unsigned char)*p];
}

// A token's text as a number: an integer (sign, digits) or a 32-bit float,
// as the C library's scanning would read it. An integer past 64 bits is the
// number strtod reads (infinity past a double).
inline float floatBeyond(const char *s, const char *end, std::chars_format format, bool minus);
__attribute__((noinline)) inline double integerBeyond(const char *p, const char *end)
{
  double d = 0;
  if (std::from_chars(p, end, d).ec == std::errc::result_out_of_range)
    return floatBeyond(p + (*p == '-'), end, std::chars_format::general, *p == '-');
  return d;
}
inline double integerOf(const char *text, size_t n)
{
  const char *p = text + (n > 0 && text[0] == '+');
  long long v = 0;
  std::from_chars_result r = std::from_chars(p, text + n, v);
  if (r.ec == std::errc::result_out_of_range)
    return integerBeyond(p, text + n);
  return (double)v;
}

// The float of the number from s (after its sign, minus when negative) to
// end that a float cannot hold: infinity or the nearest tiny value, with its
// sign. Read without strtof, whose decimal point is the locale's.
inline float floatBeyond(const char *s, const char *end, std::chars_format format, bool minus)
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

// Whether the rest of a float token, after the number read, holds a point.
__attribute__((noinline)) inline bool secondPoint(const char *p, const char *end)
{
  return std::memchr(p, '.', (size_t)(end - p)) != nullptr;
}

// False when no float starts there.
inline bool floatOf(const char *text, size_t n, float &v)
{
  const char *p = text + (n > 0 && text[0] == '+');
  if (p != text && p < text + n && (*p == '+' || *p == '-'))
    return false;
  std::from_chars_result r = std::from_chars(p, text + n, v);
  if (r.ec == std::errc::invalid_argument)
    return false;
  // A second point ("1.2.3", "1..2", "1.5.", "1.5e3.2") makes a word, not
  // the number before it.
  if (__builtin_expect(r.ptr != text + n, 0) && secondPoint(r.ptr, text + n))
    return false;
  if (r.ec == std::errc::result_out_of_range) {
    const bool minus = *p == '-';
    v = floatBeyond(p + minus, r.ptr, std::chars_format::general, minus);
  }
  return true;
}

// An unquoted word that is a number all the same: one that C's strtod reads
// to its last character ("1e5", "2E-3", "0x1p3", "inf", "-Infinity", "nan"),
// or such a number with the ".0" that the writer appends to a number printed
// without a point ("1e+20.0", "inf.0", "-nan.0"). Its value as a 32-bit float.
inline bool numberWord(const char *s, size_t n, float &v)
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
inline TokenKind step(TokenKind kind, size_t len, int c)
{
  if (kind == TOKEN_INT && len > 0 && !std::isdigit(c))
    return c == '.' ? TOKEN_FLOAT : TOKEN_SYMBOL;
  if (kind == TOKEN_FLOAT && len > 0 && c != '.' && c != '+' && c != '-' && c != 'e' &&
      !std::isdigit(c))
    return TOKEN_SYMBOL;
  return kind;
}

inline TokenKind firstKind(int c)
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
  double value = 0;         // integers and floats
  t_symbol *s = nullptr;    // symbols
  bool lineEnds = false;    // a line end (LF or CR) was among the blanks after it
  bool comma = false;       // an unquoted comma
  bool semicolon = false;   // an unquoted semicolon
  bool alone = false;       // such a one with blanks or its line's ends on both sides
  bool quoted = false;      // a word in double quotes
  bool spaceBefore = false; // a space follows it (before a line end, the writer's mark
                            // of a labelled frame without its label)
  long long line = 0;       // the file line it starts on, from 1
};

// Line ends from p up to end: CRLF counts once.
inline long long lineEnds(const char *p, const char *end)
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
  long long unclosed = 0; // the line of the first double quote never closed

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

  // The blanks that open the text passed over: once, before the first
  // token (each token passes over the blanks after it).
  void open()
  {
    if (p < end)
      skipBlanks();
  }

  // The next token, or false at the end of the text (opened first).
  __attribute__((always_inline)) bool next(Token &t)
  {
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
      // Blanks or the line's ends on both sides: a word, as the writer once
      // wrote such a label bare; else a separator.
      t.alone = (p - 1 == begin || (classOf(p - 2) & BLANK)) && (p >= end || (classOf(p) & BLANK));
    } else if (c == '"') {
      t.kind = TOKEN_SYMBOL;
      t.quoted = true;
      quoted(text, len);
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
        if (t.kind == TOKEN_SYMBOL && mayBeNumber(c) && numberWord(start, (size_t)(q - start), v)) {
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
    // Following blanks: whether a line end is among them, and a space before it.
    t.spaceBefore = *p == ' ';
    t.lineEnds = (skipBlanks() & NEWLINE) != 0;
    return true;
  }

  // A word in double quotes from p (its text into text and len), up to its
  // closing quote, over line ends as the writer writes a label holding them;
  // p left after it. A quote never closed ends its word at its line's end,
  // the line kept in `unclosed` (the first such), so that the lines after it
  // are read.
  __attribute__((noinline)) void quoted(char *text, size_t &len)
  {
    const char *from = p;
    for (++p; p < end && *p != '"'; ++p) {
      if (*p == '\\' && ++p >= end)
        break;
      if (len < kTokenMax)
        text[len++] = *p;
      else
        beyond += *p;
    }
    if (p < end) {
      line += lineEnds(from, p); // a quoted symbol may hold line ends
      ++p;                       // the closing quote
      return;
    }
    if (!unclosed)
      unclosed = line;
    len = 0;
    beyond.clear();
    auto lineEnd = [&](const char *q) { return q >= end || *q == '\n' || *q == '\r'; };
    for (p = from + 1; !lineEnd(p); ++p) {
      if (*p == '\\' && lineEnd(++p))
        break;
      if (len < kTokenMax)
        text[len++] = *p;
      else
        beyond += *p;
    }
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
  __attribute__((always_inline)) static void number(Token &t, const char *s, size_t n)
  {
    if (t.kind == TOKEN_INT) {
      t.value = integerOf(s, n);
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

} // namespace keloText
