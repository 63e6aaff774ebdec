// Internal helpers shared by the library's sources.
#ifndef SDIF_PRIVATE_H
#define SDIF_PRIVATE_H

#include "sdif/sdif.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef SDIF_MODULE
#define SDIF_MODULE "Sdif"
#endif

// Report through the library's error routine with the place of the call.
#define SDIF_REPORT(file, tag, text) SdifFReportError((file), (tag), (text), SDIF_MODULE, __LINE__)

// One T from malloc, or from calloc when zeroed; a failure is reported as
// what, with the place of the call.
#define SDIF_ALLOC(T, zeroed, what)                                                                \
  sdif_detail::allocOrReport<T>((zeroed), (what), SDIF_MODULE, __LINE__)

// False for a null object to free, reported as what with the place of the call.
#define SDIF_FREEABLE(object, what)                                                                \
  sdif_detail::freeableOrReport((object), (what), SDIF_MODULE, __LINE__)

namespace sdif_detail {

template <class T> T *allocOrReport(bool zeroed, const char *what, const char *module, int line)
{
  T *p = (T *)(zeroed ? calloc(1, sizeof(T)) : malloc(sizeof(T)));
  if (!p)
    SdifFReportError(nullptr, eSdifTagAllocation, what, module, line);
  return p;
}

inline bool freeableOrReport(const void *object, const char *what, const char *module, int line)
{
  if (!object)
    SdifFReportError(nullptr, eSdifTagFreeNull, what, module, line);
  return object != nullptr;
}

// snprintf into a fixed buffer, always terminated.
template <size_t N>
inline const char *fmt(char (&buffer)[N], const char *format, ...)
    __attribute__((format(printf, 2, 3)));

template <size_t N> inline const char *fmt(char (&buffer)[N], const char *format, ...)
{
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, N, format, args);
  va_end(args);
  return buffer;
}

// "*Sdif* %s\n" on the library's message stream, when output is enabled.
void message(const char *text);

// Duplicate of a text (never null on success; null text gives "").
char *dup(const char *text);

// Bytes left between the current position and the end of a seekable read
// stream; false when unknown.
bool remainingBytes(SdifFileT *file, uint64_t *remaining);

// Refuses data blocks that cannot be in the file (or are absurdly large):
// reports and returns false.
bool checkDataSize(SdifFileT *file, uint64_t bytes, const char *what);

uint64_t matrixDataBytes(const SdifMatrixHeaderT *header);

// A 32-bit word and a double, big-endian, at the bytes at p (headers are
// packed whole and moved in one transfer).
void putBig4(unsigned char *p, uint32_t v);
void putBig8(unsigned char *p, double v);
uint32_t getBig4(const unsigned char *p);
double getBig8(const unsigned char *p);

// Typed element access shared by matrix data and row buffers.
bool SdifDataTypeKnownQuiet(SdifDataTypeET type);
int64_t toInt64(double v);
double getElement(const void *data, SdifDataTypeET type, size_t index);
void putElement(void *data, SdifDataTypeET type, size_t index, double value);
// Bytes of one element in buffers and transfers (4 for unknown codes).
size_t elementBytes(SdifDataTypeET type);

// First datum of a hash table, in chain order, for which pred holds; null
// when none does.
template <class T, class Pred> T *findInHash(const SdifHashTableT *table, Pred pred)
{
  for (unsigned int i = 0; i < table->HashSize; i++)
    for (SdifHashNT *b = table->Table[i]; b; b = b->Next)
      if (pred((T *)b->Data))
        return (T *)b->Data;
  return nullptr;
}

// Calls visit on every datum of a hash table, in chain order.
template <class T, class Visit> void forEachInHash(const SdifHashTableT *table, Visit visit)
{
  findInHash<T>(table, [&visit](T *data) {
    visit(data);
    return false;
  });
}

} // namespace sdif_detail

#endif
