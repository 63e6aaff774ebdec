// Data types, byte order, signatures, binary transfer and number scanners.
#define SDIF_MODULE "SdifFRead"
#include "sdif_private.h"

#include <cerrno>
#include <cmath>
#include <sys/stat.h>

namespace sdif_detail {

// Moves values between memory and stdio streams in big-endian order, with the size, padding and
// signature arithmetic that goes with them. Multi-byte reads pass through Sdiffread and are then
// reversed in place on a little-endian host; writes are reversed in a stack block first, so the
// caller's array stays as it was. A short transfer in Sdiffread or Sdiffwrite is reported on the
// file, and a failed write also leaves its errno in StreamErrno. checkDataSize tests a claimed
// size against what the stream can still deliver.
void message(const char *text)
{
  if (!gSdifErrorOutputEnabled)
    return;
  FILE *out = SdifStdErr ? SdifStdErr : stderr;
  fprintf(out, "*Sdif* %s\n", text);
}

// The copy comes from malloc and belongs to the caller, who releases it with free. A null text
// yields an empty string, so a null result means only that the allocation failed.
char *dup(const char *text)
{
  if (!text)
    text = "";
  size_t n = strlen(text) + 1;
  char *copy = (char *)malloc(n);
  if (copy)
    memcpy(copy, text, n);
  return copy;
}

// Returns false when the answer is unknown (no stream, not seekable, not open for reading, not a
// regular file), which differs from true with *remaining at 0. *remaining is written only on
// success.
bool remainingBytes(SdifFileT *file, uint64_t *remaining)
{
  if (!file || !file->Stream || !file->IsSeekable)
    return false;
  if (file->Mode != SdifModeRead && file->Mode != SdifModeReadWrite)
    return false;
  uint64_t size;
  // A size already held in FileSize wins; a negative value means none is held, and the file system
  // is asked instead.
  if (file->FileSize >= 0) {
    size = (uint64_t)file->FileSize;
  } else {
    struct stat st;
    if (fstat(fileno(file->Stream), &st) != 0 || !S_ISREG(st.st_mode))
      return false;
    size = (uint64_t)st.st_size;
  }
  off_t pos = ftello(file->Stream);
  if (pos < 0)
    return false;
  *remaining = size > (uint64_t)pos ? size - (uint64_t)pos : 0;
  return true;
}

// Largest data block accepted where the file size cannot be checked.
const uint64_t kMaxBlock = 1ull << 30;

// Blocks up to this size are read without asking where the stream stands:
// a short read reports the end of the file itself.
const uint64_t kSmallBlock = 1ull << 16;

// Sizes up to 65536 pass unchecked. Above that, a size must fit in the rest of the file, or stay
// within 1 GiB where the rest is unknown. With 100000 bytes left, a claim of 100001 is reported
// and refused.
bool checkDataSize(SdifFileT *file, uint64_t bytes, const char *what)
{
  if (bytes <= kSmallBlock)
    return true;
  uint64_t remaining = 0;
  char text[256];
  if (remainingBytes(file, &remaining)) {
    if (bytes > remaining) {
      SDIF_REPORT(file, eSdifTagEof,
                  fmt(text, "%s of %llu bytes past the end of the file (%llu left)", what,
                      (unsigned long long)bytes, (unsigned long long)remaining));
      return false;
    }
  } else if (bytes > kMaxBlock) {
    SDIF_REPORT(file, eSdifTagAllocation,
                fmt(text, "%s of %llu bytes", what, (unsigned long long)bytes));
    return false;
  }
  return true;
}

uint64_t matrixDataBytes(const SdifMatrixHeaderT *h)
{
  // Each factor is widened before the multiplication, so 100000 rows by 50000 columns of 8 bytes
  // give 40000000000 instead of wrapping at 32 bits.
  return (uint64_t)h->NbRow * (uint64_t)h->NbCol * (uint64_t)SdifSizeofDataType(h->DataType);
}

} // namespace sdif_detail

using namespace sdif_detail;

int SdifIsLittleEndianHost(void)
{
  // The lowest byte of the value 1 comes first in memory only on a little-endian host.
  const uint16_t probe = 1;
  unsigned char first;
  memcpy(&first, &probe, 1);
  return first == 1;
}

size_t SdifSizeofDataType(SdifDataTypeET code)
{
  // The low byte of a type code is its element size in bytes, so a code ending in 0x08 takes 8.
  // Unknown codes get a size too; SdifDataTypeKnown is the test for support.
  return (size_t)(code & 0xff);
}

int SdifDataTypeKnown(SdifDataTypeET code)
{
  switch (code) {
  case eSdifFloat4:
  case eSdifFloat8:
  case eSdifInt1:
  case eSdifInt2:
  case eSdifInt4:
  case eSdifUInt1:
  case eSdifUInt2:
  case eSdifUInt4:
  case eSdifText:
    return 1;
  // The 8-byte integers are recognised but refused, with a message that tells them apart from an
  // unknown code.
  case eSdifInt8:
  case eSdifUInt8:
    message("standard datatypes Int8, UInt8 not yet handled");
    return 0;
  default:
    return 0;
  }
}

size_t SdifPaddingCalculate(size_t n)
{
  // Gives the bytes needed to reach the next multiple of 8: 13 gives 3, and 16 gives 0 rather than
  // 8.
  return (n % 8) ? 8 - n % 8 : 0;
}
size_t SdifFPaddingCalculate(FILE *, size_t n)
{
  return SdifPaddingCalculate(n);
}

int SdifFloat8Equ(SdifFloat8 a, SdifFloat8 b)
{
  // The tolerance is absolute, not scaled to the operands, and a NaN on either side compares as
  // different.
  return std::fabs(a - b) < 1.1920928955078125e-07;
}

const char *SdifSignatureToString(SdifSignature signature)
{
  // Eight buffers per thread are used in turn, so several results can appear in one printf call.
  // The ninth call overwrites the first result; copy a string that has to last longer.
  static thread_local char buffers[8][5];
  static thread_local int index = 0;
  char *b = buffers[index];
  index = (index + 1) % 8;
  b[0] = (char)(signature >> 24);
  b[1] = (char)(signature >> 16);
  b[2] = (char)(signature >> 8);
  b[3] = (char)signature;
  b[4] = 0;
  return b;
}

// Reads exactly four bytes and does not stop at a zero, so text must have four readable bytes. The
// unsigned cast keeps bytes above 0x7F from being sign-extended into the others. "ABCD" gives
// 0x41424344.
SdifSignature _SdifStringToSignature(const char *text)
{
  const unsigned char *t = (const unsigned char *)text;
  return ((uint32_t)t[0] << 24) | ((uint32_t)t[1] << 16) | ((uint32_t)t[2] << 8) | t[3];
}

SdifSignature SdifStringToSignature(const char *text)
{
  // Short strings are filled up with zero bytes, so "AB" gives 0x41420000 and a null text gives 0.
  // Characters after the fourth are ignored.
  char copy[4] = {0, 0, 0, 0};
  if (text)
    for (int i = 0; i < 4 && text[i]; i++)
      copy[i] = text[i];
  return _SdifStringToSignature(copy);
}

int SdifSignatureCmpNoVersion(SdifSignature a, SdifSignature b)
{
  // The mask drops the first character, so "1TRC" and "2TRC" match. Unlike strcmp, a match returns
  // 1.
  return (a & 0x00FFFFFFu) == (b & 0x00FFFFFFu);
}

// ---------------------------------------------------------------- binary transfer

size_t Sdiffread(void *buffer, size_t size, size_t count, SdifFileT *file)
{
  // An empty request returns 0 without a report, so it is not mistaken for the end of the file.
  if (!file || !file->Stream || count == 0 || size == 0)
    return 0;
  // A file is read and written by one thread at a time.
  size_t n = fread_unlocked(buffer, size, count, file->Stream);
  if (n < count) {
    char text[64];
    SDIF_REPORT(file, eSdifTagEof, fmt(text, "Sdiffread %ld", (long)ftello(file->Stream)));
  }
  // Counts whole elements: 10 bytes left and a size of 4 give 2.
  return n;
}

size_t Sdiffwrite(const void *buffer, size_t size, size_t count, SdifFileT *file)
{
  if (!file || !file->Stream || count == 0 || size == 0)
    return 0;
  // Cleared first so that an error number left by some earlier call is not recorded as the cause
  // of this failure. The first cause is kept; later failures do not replace it.
  errno = 0;
  size_t n = fwrite_unlocked(buffer, size, count, file->Stream);
  if (n < count) {
    // The C library drops what it could not write: a later flush succeeds
    // and tells nothing of why.
    if (!file->StreamErrno)
      file->StreamErrno = errno ? errno : EIO;
    char text[64];
    SDIF_REPORT(file, eSdifTagEof, fmt(text, "Sdiffwrite %ld", (long)ftello(file->Stream)));
  }
  return n;
}

namespace {

// Each element of type U of the array at p, byte-reversed in place.
template <class U, U (*reverse)(U)> void reverseEach(unsigned char *p, size_t count)
{
  for (size_t i = 0; i < count; i++) {
    U v;
    // memcpy lets p have any alignment, which a cast to U * would not.
    memcpy(&v, p + sizeof(U) * i, sizeof(U));
    v = reverse(v);
    memcpy(p + sizeof(U) * i, &v, sizeof(U));
  }
}

uint16_t reverse2(uint16_t v)
{
  return __builtin_bswap16(v);
}
uint32_t reverse4(uint32_t v)
{
  return __builtin_bswap32(v);
}
uint64_t reverse8(uint64_t v)
{
  return __builtin_bswap64(v);
}

// Byte order of count elements of size bytes, reversed in place over the
// whole array.
void reverseInPlace(unsigned char *p, size_t size, size_t count)
{
  switch (size) {
  case 2:
    return reverseEach<uint16_t, reverse2>(p, count);
  case 4:
    return reverseEach<uint32_t, reverse4>(p, count);
  case 8:
    return reverseEach<uint64_t, reverse8>(p, count);
  default:
    // Handles the remaining sizes by swapping the outer bytes inwards; a size of 1 leaves the data
    // as it is. size must be at least 1, since size - 1 is unsigned and would wrap.
    for (size_t i = 0; i < count; i++, p += size)
      for (size_t a = 0, b = size - 1; a < b; a++, b--) {
        unsigned char t = p[a];
        p[a] = p[b];
        p[b] = t;
      }
  }
}

size_t readSwapped(void *buffer, size_t size, size_t count, SdifFileT *file)
{
  // Only the n complete elements that arrived are reversed; the rest of the buffer is not in host
  // order and must not be used after a short read.
  size_t n = Sdiffread(buffer, size, count, file);
  if (SdifIsLittleEndianHost())
    reverseInPlace((unsigned char *)buffer, size, n);
  return n;
}

// Big-endian copies of the elements go out in blocks through the stream's
// buffer.
size_t writeSwapped(const void *buffer, size_t size, size_t count, SdifFileT *file)
{
  if (!SdifIsLittleEndianHost())
    return Sdiffwrite(buffer, size, count, file);
  unsigned char stage[16384];
  // size must lie between 1 and the stage size; the callers pass 2, 4 or 8. For 8-byte elements a
  // block holds 2048, so 5000 elements go out as 2048, 2048 and 904.
  const size_t perBlock = sizeof stage / size;
  const unsigned char *src = (const unsigned char *)buffer;
  size_t done = 0;
  while (done < count) {
    size_t k = count - done < perBlock ? count - done : perBlock;
    memcpy(stage, src + done * size, k * size);
    reverseInPlace(stage, size, k);
    size_t w = Sdiffwrite(stage, size, k, file);
    done += w;
    // Stops at the first short block, so done counts the leading elements that were accepted
    // without a gap.
    if (w < k)
      break;
  }
  return done;
}

} // namespace

size_t SdiffRead1(void *b, size_t n, SdifFileT *f)
{
  // Single bytes have no byte order, so they skip the reversal.
  return Sdiffread(b, 1, n, f);
}
size_t SdiffRead2(void *b, size_t n, SdifFileT *f)
{
  return readSwapped(b, 2, n, f);
}
size_t SdiffRead4(void *b, size_t n, SdifFileT *f)
{
  return readSwapped(b, 4, n, f);
}
size_t SdiffRead8(void *b, size_t n, SdifFileT *f)
{
  return readSwapped(b, 8, n, f);
}
size_t SdiffWrite1(const void *b, size_t n, SdifFileT *f)
{
  return Sdiffwrite(b, 1, n, f);
}
size_t SdiffWrite2(const void *b, size_t n, SdifFileT *f)
{
  return writeSwapped(b, 2, n, f);
}
size_t SdiffWrite4(const void *b, size_t n, SdifFileT *f)
{
  return writeSwapped(b, 4, n, f);
}
size_t SdiffWrite8(const void *b, size_t n, SdifFileT *f)
{
  return writeSwapped(b, 8, n, f);
}

namespace sdif_detail {

void putBig4(unsigned char *p, uint32_t v)
{
  v = SdifIsLittleEndianHost() ? __builtin_bswap32(v) : v;
  memcpy(p, &v, 4);
}

void putBig8(unsigned char *p, double d)
{
  // The bits are reversed as an integer, because a reversed pattern is not a meaningful double.
  // 1.0 is stored as 3F F0 followed by six zero bytes.
  uint64_t v;
  memcpy(&v, &d, 8);
  v = SdifIsLittleEndianHost() ? __builtin_bswap64(v) : v;
  memcpy(p, &v, 8);
}

uint32_t getBig4(const unsigned char *p)
{
  uint32_t v;
  memcpy(&v, p, 4);
  return SdifIsLittleEndianHost() ? __builtin_bswap32(v) : v;
}

double getBig8(const unsigned char *p)
{
  uint64_t v;
  memcpy(&v, p, 8);
  v = SdifIsLittleEndianHost() ? __builtin_bswap64(v) : v;
  double d;
  memcpy(&d, &v, 8);
  return d;
}

} // namespace sdif_detail

size_t SdiffWriteSignature(SdifSignature signature, SdifFileT *file)
{
  // Shifts give the same byte order on every host, so no reversal is needed. The return value
  // counts signatures, 1 on success, not bytes.
  unsigned char b[4] = {(unsigned char)(signature >> 24), (unsigned char)(signature >> 16),
                        (unsigned char)(signature >> 8), (unsigned char)signature};
  return Sdiffwrite(b, 4, 1, file);
}

int SdiffReadSignature(SdifSignature *target, SdifFileT *file, size_t *bytes)
{
  unsigned char b[4];
  // Reads from the stream directly, because Sdiffread would report even a clean end of input.
  size_t got = file && file->Stream ? fread_unlocked(b, 1, 4, file->Stream) : 0;
  if (got != 4) {
    // A clean end of input is no error; a signature cut by the end is, and so
    // is an end before the size the file had when opened (cut meanwhile) or a
    // failed read.
    if (got > 0) {
      SDIF_REPORT(file, eSdifTagEof, "signature cut by the end of the file");
    } else if (file && file->Stream && ferror(file->Stream)) {
      SDIF_REPORT(file, eSdifTagEof, "read error");
    } else if (file && file->FileSize >= 0) {
      const off_t at = ftello(file->Stream);
      if (at >= 0 && at < (off_t)file->FileSize) {
        char text[96];
        SDIF_REPORT(file, eSdifTagEof,
                    fmt(text, "file ended at %lld of its %lld bytes", (long long)at,
                        (long long)file->FileSize));
      }
    }
    *target = eEmptySignature;
    // On failure the target is the empty signature and *bytes is left alone, even if one to three
    // bytes were consumed. Success returns 1, so compare the result with eSdifTagEof rather than
    // testing it for zero.
    return eSdifTagEof;
  }
  *target = _SdifStringToSignature((const char *)b);
  if (bytes)
    *bytes += 4;
  return 1;
}

int SdifFGetSignature(SdifFileT *file, size_t *bytes)
{
  return SdiffReadSignature(&file->CurrSignature, file, bytes);
}

size_t SdifFWritePadding(SdifFileT *file, size_t n)
{
  static const unsigned char zeros[8] = {0};
  if (n == 0)
    return 0;
  // The zero array holds 8 bytes, so one call writes at most 8; the result tells how many went
  // out.
  if (n > 8)
    n = 8;
  return Sdiffwrite(zeros, 1, n, file);
}

size_t SdifFReadPadding(SdifFileT *file, size_t n)
{
  unsigned char b[8];
  if (n == 0)
    return 0;
  // Longer runs do not fit in b and are skipped in pieces. That path does not report a short read,
  // while Sdiffread below does.
  if (n > 8)
    return SdifFReadAndIgnore(file, n);
  return Sdiffread(b, 1, n, file);
}

size_t SdifFReadAndIgnore(SdifFileT *file, size_t n)
{
  if (!file || !file->Stream)
    return 0;
  unsigned char b[1024];
  size_t done = 0;
  while (done < n) {
    size_t k = n - done < sizeof b ? n - done : sizeof b;
    // Reading instead of seeking also works on pipes. A result below n means the stream ended or
    // failed; the caller has to check, as nothing is reported here.
    size_t r = fread(b, 1, k, file->Stream);
    done += r;
    if (r == 0)
      break;
  }
  return done;
}

// ---------------------------------------------------------------- scanners

#define SDIF_SCAN(name, type, format)                                                              \
  size_t name(FILE *stream, type *values, size_t count)                                            \
  {                                                                                                \
    size_t sum = 0;                                                                                \
    if (!stream)                                                                                   \
      return 0;                                                                                    \
    for (size_t i = 0; i < count; i++) {                                                           \
      int r = fscanf(stream, format, &values[i]);                                                  \
      if (r <= 0)                                                                                  \
        break;                                                                                     \
      sum += (size_t)r;                                                                            \
    }                                                                                              \
    return sum;                                                                                    \
  }

// Each scanner returns how many values it converted and stops at the first mismatch or end of
// input, leaving later values untouched. The signed integer formats take the base from the prefix,
// so "010" reads as 8 and "0x10" as 16, while the unsigned ones read decimal only.
SDIF_SCAN(SdiffScanFloat4, SdifFloat4, "%f")
SDIF_SCAN(SdiffScanFloat8, SdifFloat8, "%lf")
SDIF_SCAN(SdiffScanInt1, int8_t, "%hhi")
SDIF_SCAN(SdiffScanInt2, int16_t, "%hi")
SDIF_SCAN(SdiffScanInt4, int32_t, "%i")
SDIF_SCAN(SdiffScanUInt1, uint8_t, "%hhu")
SDIF_SCAN(SdiffScanUInt2, uint16_t, "%hu")
SDIF_SCAN(SdiffScanUInt4, uint32_t, "%u")

size_t SdiffScanChar(FILE *stream, char *values, size_t count)
{
  size_t sum = 0;
  if (!stream)
    return 0;
  for (size_t i = 0; i < count; i++) {
    char word[8] = {0};
    // The width keeps every word inside its 8-byte buffer; a longer word
    // continues in the next value.
    int r = fscanf(stream, "%7s", word);
    if (r <= 0)
      break;
    values[i] = word[1];
    sum += (size_t)r;
  }
  return sum;
}
