// Character sources and the token readers shared by the stream and
// SdifString forms of the text syntax.
#ifndef SDIF_TEXT_H
#define SDIF_TEXT_H

#include "sdif_private.h"

#include <type_traits>

namespace sdif_detail {

inline bool isSpace(int c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool isStop(int c, const char *stops)
{
  return c != 0 && strchr(stops, c) != nullptr;
}

inline int signedChar(int c)
{
  return (int)(signed char)c;
}

const int kEnd = -1000; // end of input inside the readers

struct StreamSource {
  FILE *stream;
  size_t *count;
  int get()
  {
    int c = stream ? getc(stream) : EOF;
    if (c == EOF)
      return kEnd;
    if (count)
      ++*count;
    return c;
  }
  bool unget(int c)
  {
    if (!stream || ungetc(c, stream) == EOF)
      return false;
    if (count && *count)
      --*count;
    return true;
  }
};

struct StringSource {
  SdifStringT *string;
  size_t *count;
  int get()
  {
    if (!string || string->NbCharRead < 0 || (size_t)string->NbCharRead >= string->SizeW)
      return kEnd;
    int c = (unsigned char)string->str[string->NbCharRead++];
    if (count)
      ++*count;
    return c;
  }
  bool unget(int)
  {
    if (!string || string->NbCharRead <= 0)
      return false;
    string->NbCharRead--;
    if (count && *count)
      --*count;
    return true;
  }
};

// Skips white space; true when a non-space character follows (pushed back).
template <class Source> bool skipSpace(Source &src, int *skipped = nullptr)
{
  for (;;) {
    int c = src.get();
    if (c == kEnd)
      return false;
    if (!isSpace(c)) {
      src.unget(c);
      return true;
    }
    if (skipped)
      ++*skipped;
  }
}

// Reads a token into buffer up to the end of input, a 0 or a stop
// character (returned, as signed char); too long a token is reported. With
// an atSpace reader, white space also ends the token and atSpace(src), called
// with the buffer terminated, gives the result.
struct NoSpaceEnd {};

template <class Source, class Stop, class AtSpace = NoSpaceEnd>
int tokenUntil(Source &src, char *buffer, size_t size, Stop isStopChar, AtSpace atSpace = AtSpace())
{
  size_t i = 0;
  for (;;) {
    int c = src.get();
    if (c == kEnd) {
      buffer[i] = 0;
      return eSdifTagEof;
    }
    if (c == 0) {
      buffer[i] = 0;
      return 0;
    }
    if (isStopChar(c)) {
      buffer[i] = 0;
      return signedChar(c);
    }
    if constexpr (!std::is_same_v<AtSpace, NoSpaceEnd>) {
      if (isSpace(c)) {
        buffer[i] = 0;
        return atSpace(src);
      }
    }
    if (i + 1 >= size) {
      buffer[i] = 0;
      // One module name for every includer, so the template is the same everywhere.
      SdifFReportError(nullptr, eSdifTagTokenTooLong, buffer, "SdifString", __LINE__);
      return eSdifTagTokenTooLong;
    }
    buffer[i++] = (char)c;
  }
}

template <class Source> int wordUntil(Source &src, char *buffer, size_t size, const char *stops)
{
  auto stop = [stops](int c) { return isStop(c, stops); };
  return tokenUntil(src, buffer, size, stop, [stops](Source &in) {
    int c;
    do
      c = in.get();
    while (c != kEnd && isSpace(c) && !isStop(c, stops));
    if (c == kEnd)
      return (int)eSdifTagEof;
    if (c == 0)
      return 0;
    if (isStop(c, stops))
      return signedChar(c);
    return -1;
  });
}

template <class Source> int stringUntil(Source &src, char *buffer, size_t size, const char *stops)
{
  skipSpace(src);
  return wordUntil(src, buffer, size, stops);
}

template <class Source>
int stringWeakUntil(Source &src, char *buffer, size_t size, const char *stops)
{
  return tokenUntil(src, buffer, size, [stops](int c) { return isStop(c, stops); });
}

template <class Source> int getSignature(Source &src, SdifSignature *signature)
{
  char b[5] = {0, 0, 0, 0, 0};
  int n = 0;
  skipSpace(src);
  for (;;) {
    int c = src.get();
    if (c == kEnd) {
      *signature = 0;
      return eSdifTagEof;
    }
    if (c == 0 || SdifIsAReservedChar(c) || isSpace(c)) {
      *signature = SdifStringToSignature(b);
      return signedChar(c);
    }
    b[n++] = (char)c;
    if (n == 4) {
      *signature = SdifStringToSignature(b);
      return signedChar(c);
    }
  }
}

template <class Source> int skipUntil(Source &src, const char *stops)
{
  for (;;) {
    int c = src.get();
    if (c == kEnd)
      return eSdifTagEof;
    if (isStop(c, stops))
      return signedChar(c);
    if (c == 0 || (!isSpace(c) && (c < 0x20 || c == 0x7f)))
      return signedChar(c);
  }
}

} // namespace sdif_detail

#endif
