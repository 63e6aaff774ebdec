// Growable strings, text helpers and the public token readers.
#define SDIF_MODULE "SdifString"
#include "sdif_text.h"

#include <cerrno>
#include <cstdint>

using namespace sdif_detail;

// Provides a growable string with separate write and read positions, small text helpers, and the
// public token readers. A text is built with SdifStringAppend and then consumed through
// SdifStringGetC, SdifStringUngetC and SdifStringIsEOS, which move or test NbCharRead and leave
// the contents alone. Most token readers come in pairs, one for a FILE and one for a SdifStringT:
// each wraps its input in a StreamSource or StringSource and hands it to the same parsing routine,
// so both inputs follow the same rules.
const char *const SdifReservedChars = ",;{}:";
const char *const SdifSpaceChars = " \t\n\v\f\r";

// ---------------------------------------------------------------- SdifString

SdifStringT *SdifStringNew(void)
{
  SdifStringT *s = (SdifStringT *)malloc(sizeof(SdifStringT));
  char *buffer = s ? (char *)calloc(128, 1) : nullptr;
  // One test covers both allocations: buffer is null whenever s is, and free accepts null, so a
  // half-built string is released here.
  if (!s || !buffer) {
    if (gSdifErrorOutputEnabled)
      fprintf(stderr, "SdifStringNew memory allocation: %s\n", strerror(errno));
    SDIF_REPORT(nullptr, eSdifTagAllocation, "SdifString Memory Allocation");
    free(s);
    return nullptr;
  }
  // From here on SizeW counts the characters without the terminator and stays below TotalSize; the
  // zeroed buffer is already a valid empty text.
  s->str = buffer;
  s->TotalSize = 128;
  s->SizeW = 0;
  s->NbCharRead = 0;
  return s;
}

void SdifStringFree(SdifStringT *s)
{
  if (!s)
    return;
  free(s->str);
  free(s);
}

// Gives 0 and leaves the string as it was when an argument is null or memory runs out. The text
// must not lie inside s->str, since growing may move that buffer.
int SdifStringAppend(SdifStringT *s, const char *text)
{
  if (!s || !text)
    return 0;
  size_t length = strlen(text);
  // The extra 1 is for the terminator. With TotalSize 128, SizeW 120 and 20 new characters, 8
  // bytes are free but 21 are needed; the step is (20 + 120 - 128) / 128 + 1 = 1 block, giving 256
  // bytes.
  if (s->TotalSize - s->SizeW < length + 1) {
    // In steps of 128 and at least doubled: a text built by many appends is
    // copied a bounded number of times.
    size_t grow = ((length + s->SizeW - s->TotalSize) / 128 + 1) * 128;
    // Doubling is skipped once it would overflow size_t; the smaller step in blocks is then used.
    if (grow < s->TotalSize && s->TotalSize <= SIZE_MAX / 2)
      grow = s->TotalSize;
    // The result goes to a separate pointer because a failed realloc leaves the old block valid,
    // and s->str must keep owning it.
    char *buffer = (char *)realloc(s->str, s->TotalSize + grow);
    if (!buffer) {
      if (gSdifErrorOutputEnabled)
        fputs("No more memory available!!!\n", stderr);
      return 0;
    }
    s->str = buffer;
    s->TotalSize += grow;
  }
  memcpy(s->str + s->SizeW, text, length + 1);
  s->SizeW += length;
  return 1;
}

// Reading at SizeW returns the terminator and still advances, so one SdifStringUngetC after the
// end leads back to the end, not to the last character. Further reads give 0 without moving. Bytes
// from 0x80 up come out negative: 0xE9 gives -23.
int SdifStringGetC(SdifStringT *s)
{
  if (s->NbCharRead < 0 || (size_t)s->NbCharRead > s->SizeW)
    return 0;
  return (int)(signed char)s->str[s->NbCharRead++];
}

int SdifStringUngetC(SdifStringT *s)
{
  if (s->NbCharRead > 0) {
    s->NbCharRead--;
    return 1;
  }
  return 0;
}

// Already true once the last character has been read, before SdifStringGetC has returned its 0.
int SdifStringIsEOS(SdifStringT *s)
{
  return s->NbCharRead < 0 || (size_t)s->NbCharRead >= s->SizeW;
}

// ---------------------------------------------------------------- plain texts

char *SdifCreateStrNCpy(const char *source, size_t n)
{
  char *copy = (char *)calloc(n + 1, 1); // one more byte: always terminated
  if (!copy) {
    SDIF_REPORT(nullptr, eSdifTagAllocation, source ? source : "");
    return nullptr;
  }
  if (source && n)
    strncpy(copy, source, n);
  return copy;
}

void SdifKillStr(char *text)
{
  if (!SDIF_FREEABLE(text, "String free"))
    return;
  free(text);
}

size_t SdifStrLen(const char *text)
{
  return strlen(text);
}

int SdifStrCmp(const char *a, const char *b)
{
  // Bytes are compared as unsigned, so 0xE9 sorts after 'z' even where char is signed.
  const unsigned char *x = (const unsigned char *)a, *y = (const unsigned char *)b;
  while (*x && *x == *y)
    x++, y++;
  return *x < *y ? -1 : (*x > *y ? 1 : 0);
}

int SdifStrEq(const char *a, const char *b)
{
  return SdifStrCmp(a, b) == 0;
}
int SdifStrNCmp(const char *a, const char *b, size_t n)
{
  return strncmp(a, b, n);
}
// As with strncpy, the target gets no terminator when source has n or more characters.
char *SdifStrNCpy(char *target, const char *source, size_t n)
{
  return strncpy(target, source, n);
}

// The result points into path and lives only as long as it does. "a/b.c" gives "b.c", and a path
// ending in '/' gives an empty text.
const char *SdifBaseName(const char *path)
{
  if (!path)
    return nullptr;
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// ---------------------------------------------------------------- token readers

int SdifIsAReservedChar(int c)
{
  // Without the test for 0, strchr would match its own terminator and report the end of a string
  // as reserved.
  return c != 0 && strchr(SdifReservedChars, c) != nullptr;
}

char *SdifStringToNV(char *text)
{
  for (char *p = text; p && *p; p++)
    if (*p == '\t' || *p == '\n')
      *p = ' ';
  return text;
}

// Returns the number of spaces skipped, also at the end of input, so the end shows only in the
// report. A null stream is treated as ended.
int SdiffReadSpace(FILE *stream)
{
  int skipped = 0;
  for (;;) {
    int c = stream ? getc(stream) : EOF;
    if (c == EOF) {
      SDIF_REPORT(nullptr, eSdifTagEof, "SdiffReadSpace");
      return skipped;
    }
    if (!isSpace(c)) {
      // The first character that is not a space belongs to the next token and has to go back.
      if (ungetc(c, stream) == EOF) {
        char text[64];
        SDIF_REPORT(nullptr, eSdifTagEof, fmt(text, "ungetc failed : (%d,%c) ", c, c));
      }
      return skipped;
    }
    skipped++;
  }
}

int SdiffReadSpacefromSdifString(SdifStringT *string)
{
  StringSource src{string, nullptr};
  int skipped = 0;
  skipSpace(src, &skipped);
  return skipped;
}

int SdiffGetWordUntil(FILE *stream, char *buffer, size_t size, size_t *count, const char *stops)
{
  StreamSource src{stream, count};
  return wordUntil(src, buffer, size, stops);
}

int SdiffGetWordUntilfromSdifString(SdifStringT *string, char *buffer, size_t size,
                                    const char *stops)
{
  StringSource src{string, nullptr};
  return wordUntil(src, buffer, size, stops);
}

int SdiffGetStringUntil(FILE *stream, char *buffer, size_t size, size_t *count, const char *stops)
{
  StreamSource src{stream, count};
  return stringUntil(src, buffer, size, stops);
}

int SdiffGetStringUntilfromSdifString(SdifStringT *string, char *buffer, size_t size,
                                      const char *stops)
{
  StringSource src{string, nullptr};
  return stringUntil(src, buffer, size, stops);
}

int SdiffGetStringWeakUntil(FILE *stream, char *buffer, size_t size, size_t *count,
                            const char *stops)
{
  StreamSource src{stream, count};
  return stringWeakUntil(src, buffer, size, stops);
}

int SdiffGetStringWeakUntilfromSdifString(SdifStringT *string, char *buffer, size_t size,
                                          const char *stops)
{
  StringSource src{string, nullptr};
  return stringWeakUntil(src, buffer, size, stops);
}

int SdiffGetString(FILE *stream, char *buffer, size_t size, size_t *count)
{
  StreamSource src{stream, count};
  skipSpace(src);
  auto reserved = [](int c) { return SdifIsAReservedChar(c) != 0; };
  // The closing step accepts spaces between the token and its reserved character, which it
  // returns. Another word there is reported as cut and gives -1; the end of input gives
  // eSdifTagEof.
  return tokenUntil(src, buffer, size, reserved, [buffer](StreamSource &in) {
    if (!skipSpace(in))
      return (int)eSdifTagEof;
    int c = in.get();
    if (SdifIsAReservedChar(c))
      return signedChar(c);
    SDIF_REPORT(nullptr, eSdifTagWordCut, buffer);
    return -1;
  });
}

int SdiffGetSignature(FILE *stream, SdifSignature *signature, size_t *count)
{
  StreamSource src{stream, count};
  return getSignature(src, signature);
}

int SdiffGetSignaturefromSdifString(SdifStringT *string, SdifSignature *signature)
{
  StringSource src{string, nullptr};
  return getSignature(src, signature);
}

int SdifSkipASCIIUntil(FILE *stream, size_t *count, const char *stops)
{
  StreamSource src{stream, count};
  return skipUntil(src, stops);
}

int SdifSkipASCIIUntilfromSdifString(SdifStringT *string, size_t *count, const char *stops)
{
  StringSource src{string, count};
  return skipUntil(src, stops);
}
