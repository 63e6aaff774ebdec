/*
 * Keeps a list of (x, y) points in two parallel float arrays, and edits, evaluates, averages,
 * loads and saves it. Insertion, removal and evaluation share one binary search, which needs x in
 * ascending order; bpf_AddBreakPoint keeps that order, while the reader stores points as the file
 * gives them. Loading first guesses text or binary from the leading bytes and then reads point by
 * point. SDIF formats are handed to the bpf_Sdif functions, which here open no stream and read no
 * points.
 */
#include "tornel/data/bpf_list.h"

#include "safefile/safefile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A null path, an empty path and "-" all stand for the standard streams.
bool isStdName(const char *path)
{
  return !path || !*path || std::strcmp(path, "-") == 0;
}

bool textFormat(BPFFormat f)
{
  return f == BPF_TEXT || f == BPF_TEXT_ALT;
}

bool binaryFormat(BPFFormat f)
{
  return f == BPF_BINARY || f == BPF_BINARY_ALT;
}

bool sdifFormat(BPFFormat f)
{
  return f == BPF_SDIF || f == BPF_SDIF_ALT;
}

// "%f" of the value when that text reads back to the same float, else the
// shortest text that does, so that no value is lost (1e-07 is no 0.000000).
void writeNumber(std::FILE *file, const char *before, float v)
{
  char text[64];
  // The largest float takes 39 digits before the point, so sign, six decimals and terminator still
  // fit in 64 bytes.
  std::snprintf(text, sizeof text, "%f", static_cast<double>(v));
  // The finite test comes first because NaN differs from itself and would otherwise fail the
  // read-back test. to_chars writes no terminator, so one byte is held back for the zero stored at
  // its end pointer.
  if (std::isfinite(v) && std::strtof(text, nullptr) != v)
    *std::to_chars(text, text + sizeof text - 1, v).ptr = 0;
  std::fputs(before, file);
  std::fputs(text, file);
}

// Room for one more point while reading: twice the capacity (at least 10).
bool growForRead(BreakPoint *list)
{
  if (list->nb < list->capacity)
    return true;
  // A list created with capacity 10 grows to 20, then 40, so long files need few reallocations.
  const int wanted = list->capacity > 0 ? 2 * list->capacity : 10;
  return bpf_ReallocBreakPoint(list, wanted) != nullptr;
}

// The search of insertion, removal and evaluation over n >= 1 points with
// x[0] < x < x[n-1]: lo and hi bracket x, or hit is the index of x.
void search(const float *xs, int n, float x, int &lo, int &hi, int &hit)
{
  lo = 0;
  hi = n - 1;
  hit = -1;
  // xs[lo] < x < xs[hi] holds on every pass, and without a hit the loop ends with hi = lo + 1. For
  // xs = 0, 1, 2, 3, 4 and x = 2.5, mid 2 raises lo to 2, mid 3 lowers hi to 3, and the bracket is
  // 2 and 3. For x = 2 the first mid is already the hit.
  while (hi - lo >= 2) {
    const int mid = (lo + hi) / 2;
    if (x > xs[mid]) {
      lo = mid;
    } else if (x == xs[mid]) {
      hit = mid;
      return;
    } else {
      hi = mid;
    }
  }
}

// An empty list evaluates to 0, and outside the points the nearest end value is held. These end
// tests also establish the strict bracket that search requires.
float eval(const BreakPoint *list, float x, bool forceZeros)
{
  const int n = list->nb;
  if (n <= 0)
    return 0.0f;
  const float *xs = list->vectX, *ys = list->vectY;
  if (x <= xs[0])
    return ys[0];
  if (x >= xs[n - 1])
    return ys[n - 1];
  int lo, hi, hit;
  search(xs, n, x, lo, hi, hit);
  if (hit >= 0)
    return ys[hit];
  // With forceZeros a segment touching a zero value is zero throughout instead of a ramp. A point
  // hit exactly has already returned its own y.
  if (forceZeros && (ys[lo] == 0.0f || ys[hi] == 0.0f))
    return 0.0f;
  // The bracket is strict, so the divisor is above zero. Between (0, 2) and (10, 4), x = 2.5 gives
  // r = 0.25 and 0.25 * 4 + 0.75 * 2 = 2.5.
  const float r = (x - xs[lo]) / (xs[hi] - xs[lo]);
  return r * ys[hi] + (1.0f - r) * ys[lo];
}

} // namespace

// Returns null for a negative capacity or when memory runs out. The caller owns the list and
// releases it with bpf_FreeBreakPoint.
BreakPoint *bpf_CreateBreakPoint(int capacity)
{
  if (capacity < 0)
    return nullptr;
  BreakPoint *list = static_cast<BreakPoint *>(std::calloc(1, sizeof(BreakPoint)));
  if (!list)
    return nullptr;
  // calloc may return null for zero elements, which would look like a failure, so capacity 0 still
  // allocates one float. The recorded capacity remains 0.
  const std::size_t n = capacity > 0 ? static_cast<std::size_t>(capacity) : 1;
  list->vectX = static_cast<float *>(std::calloc(n, sizeof(float)));
  list->vectY = static_cast<float *>(std::calloc(n, sizeof(float)));
  // Either array may have failed alone; free accepts null, so one path releases whatever was
  // obtained.
  if (!list->vectX || !list->vectY) {
    std::free(list->vectX);
    std::free(list->vectY);
    std::free(list);
    return nullptr;
  }
  list->capacity = capacity;
  list->nb = 0;
  return list;
}

void bpf_FreeBreakPoint(BreakPoint *list)
{
  if (!list)
    return;
  std::free(list->vectX);
  std::free(list->vectY);
  std::free(list);
}

// A null list makes this a plain creation. On failure the result is null but the caller still owns
// the old list.
BreakPoint *bpf_ReallocBreakPoint(BreakPoint *list, int capacity)
{
  if (!list)
    return bpf_CreateBreakPoint(capacity);
  // Shrinking below the number of stored points is refused, so no point is cut off.
  if (capacity < list->nb || capacity < 0)
    return nullptr;
  const std::size_t n = capacity > 0 ? static_cast<std::size_t>(capacity) : 1;
  float *x = static_cast<float *>(std::realloc(list->vectX, n * sizeof(float)));
  if (!x)
    return nullptr;
  // Stored at once, because a successful realloc has already given up the old block. If the second
  // realloc then fails, the list still owns two valid pointers.
  list->vectX = x;
  float *y = static_cast<float *>(std::realloc(list->vectY, n * sizeof(float)));
  if (!y)
    return nullptr;
  list->vectY = y;
  list->capacity = capacity;
  return list;
}

// On false, x and y are left untouched.
bool bpf_GetBreakPoint(const BreakPoint *list, int i, float *x, float *y)
{
  if (!list || i < 0 || i >= list->nb)
    return false;
  *x = list->vectX[i];
  *y = list->vectY[i];
  return true;
}

int bpf_GetBreakPointNb(const BreakPoint *list)
{
  return list ? list->nb : 0;
}

// The list keeps ownership, and the pointer holds only until a call that may reallocate, such as
// bpf_AddBreakPoint.
float *bpf_GetBreakPointVectX(const BreakPoint *list)
{
  return list ? list->vectX : nullptr;
}

float *bpf_GetBreakPointVectY(const BreakPoint *list)
{
  return list ? list->vectY : nullptr;
}

const char *bpf_get_version()
{
  return "bpf list 2.103.6";
}

// An x equal to an interior point replaces that point's y, while an x equal to the first or last
// point adds a second point there. False means the list could not grow.
bool bpf_AddBreakPoint(BreakPoint *list, float x, float y)
{
  const int n = list->nb;
  if (n == list->capacity && !bpf_ReallocBreakPoint(list, n + 256))
    return false;
  // Read only after the possible reallocation above, which may have moved both arrays.
  float *xs = list->vectX, *ys = list->vectY;
  int at;
  if (n == 0 || x >= xs[n - 1]) {
    at = n;
    // Reached when x equals every stored x. Adding 5 to a list holding only 5 therefore inserts in
    // front, at index 0, not behind.
    if (n > 0 && x <= xs[0])
      at = 0;
  } else if (x <= xs[0]) {
    at = 0;
  } else {
    int lo, hi, hit;
    search(xs, n, x, lo, hi, hit);
    if (hit >= 0) {
      ys[hit] = y;
      return true;
    }
    at = hi;
  }
  // The n - at points from the insertion place move up by one. The ranges overlap, hence memmove;
  // an append moves nothing.
  std::memmove(xs + at + 1, xs + at, static_cast<std::size_t>(n - at) * sizeof(float));
  std::memmove(ys + at + 1, ys + at, static_cast<std::size_t>(n - at) * sizeof(float));
  xs[at] = x;
  ys[at] = y;
  list->nb = n + 1;
  return true;
}

// Removes the point nearest to x, or an end point when x lies at or beyond that end. The result is
// the x passed in, not the x of the removed point.
float bpf_ExtractBreakPoint(BreakPoint *list, float x)
{
  const int n = list->nb;
  if (n == 0)
    return x;
  float *xs = list->vectX, *ys = list->vectY;
  int at;
  if (x <= xs[0]) {
    at = 0;
  } else if (x >= xs[n - 1]) {
    at = n - 1;
  } else {
    int lo, hi, hit;
    search(xs, n, x, lo, hi, hit);
    // A tie goes to the upper neighbour: for points at 0 and 10, x = 5 removes the one at 10.
    at = hit >= 0 ? hit : (x - xs[lo] < xs[hi] - x ? lo : hi);
  }
  std::memmove(xs + at, xs + at + 1, static_cast<std::size_t>(n - at - 1) * sizeof(float));
  std::memmove(ys + at, ys + at + 1, static_cast<std::size_t>(n - at - 1) * sizeof(float));
  list->nb = n - 1;
  return x;
}

float bpf_EvalBreakPoint(const BreakPoint *list, float x)
{
  return eval(list, x, false);
}

float bpf_EvalBreakPointForceZeros(const BreakPoint *list, float x)
{
  return eval(list, x, true);
}

// Mean over the interval between a and b, in either order: the area by the trapezoid rule divided
// by the width. Beyond the points the end values are held, as in evaluation.
float bpf_EvalMeanBreakPoint(const BreakPoint *list, float a, float b)
{
  const int n = list->nb;
  if (n <= 0)
    return 0.0f;
  const float *xs = list->vectX, *ys = list->vectY;
  const float lo = a < b ? a : b, hi = a < b ? b : a;
  if (xs[0] >= hi)
    return ys[0];
  if (xs[n - 1] <= lo)
    return ys[n - 1];
  const float g = lo < xs[0] ? ys[0] : bpf_EvalBreakPoint(list, lo);
  const float h = hi > xs[n - 1] ? ys[n - 1] : bpf_EvalBreakPoint(list, hi);
  // f becomes the first point strictly above lo and e the last strictly below hi, so points lying
  // on a bound are represented by g or h alone.
  int f = 0;
  while (f < n && !(xs[f] > lo))
    ++f;
  int e = n - 1;
  while (e >= 0 && !(xs[e] < hi))
    --e;
  const float scale = std::abs(lo) > std::abs(hi) ? std::abs(lo) : std::abs(hi);
  // With no point strictly inside, the curve is one straight piece and the mean of its ends is
  // exact. The same formula serves widths near float rounding, where dividing by hi - lo would be
  // unreliable.
  if (f > e || hi - lo < scale * 1.1920929e-7f)
    return (g + h) / 2.0f;
  // For points (0, 0), (1, 2), (3, 2) over 0 to 2, f and e are both 1: the first piece adds 1, the
  // loop nothing, the last piece 2, and 3 / 2 = 1.5.
  float sum = (xs[f] - lo) * (g + ys[f]) / 2.0f;
  for (int k = f; k < e; ++k)
    sum += (xs[k + 1] - xs[k]) * (ys[k] + ys[k + 1]) / 2.0f;
  sum += (hi - xs[e]) * (ys[e] + h) / 2.0f;
  return sum / (hi - lo);
}

// Judges by content, not by file name. A missing or empty file gives false and BPF_UNKNOWN.
bool bpf_CheckFileType(const char *path, BPFFormat *format)
{
  *format = BPF_UNKNOWN;
  std::FILE *f = path ? std::fopen(path, "rb") : nullptr;
  if (!f)
    return false;
  unsigned char bytes[100];
  const std::size_t n = std::fread(bytes, 1, sizeof bytes, f);
  std::fclose(f);
  if (n == 0)
    return false;
  *format = BPF_TEXT;
  // One byte outside printable ASCII, tab, line feed and carriage return marks the file as binary.
  // Only the first 100 bytes are looked at, so a later odd byte does not count.
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = bytes[i];
    if (!((c >= 32 && c <= 126) || c == '\t' || c == '\n' || c == '\r')) {
      *format = BPF_BINARY;
      break;
    }
  }
  return true;
}

BreakPoint *bpf_LoadBreakPoint(const char *path, int unused)
{
  BPFFormat format;
  return bpf_LoadBreakPoint2(path, unused, &format);
}

// The caller owns the result. A non-null list may hold no points, since the reader's count is not
// passed on.
BreakPoint *bpf_LoadBreakPoint2(const char *path, int unused, BPFFormat *format)
{
  if (!bpf_CheckFileType(path, format))
    return nullptr;
  std::FILE *f = isStdName(path) ? stdin : std::fopen(path, "r");
  if (!f)
    return nullptr;
  BreakPoint *list = bpf_CreateBreakPoint(10);
  if (list)
    bpf_ReadBreakPoint(f, list, *format, unused);
  if (f != stdin) // the process keeps its standard input
    std::fclose(f);
  return list;
}

BreakPoint *bpf_LoadBreakPointOrConst(const char *text, int unused)
{
  if (text && *text) {
    char *end = nullptr;
    const double v = std::strtod(text, &end);
    // Only text that is a number to its last character counts as a constant: "0.5" becomes the
    // single point (0, 0.5), which evaluates to 0.5 everywhere, while "0.5.txt" is taken as a
    // path.
    if (end && *end == '\0') {
      BreakPoint *list = bpf_CreateBreakPoint(1);
      if (list) {
        list->vectX[0] = 0.0f;
        list->vectY[0] = static_cast<float>(v);
        list->nb = 1;
      }
      return list;
    }
  }
  BPFFormat format;
  return bpf_LoadBreakPoint2(text, unused, &format);
}

bool bpf_SaveBreakPoint(const char *path, const BreakPoint *list, BPFFormat format)
{
  if (static_cast<int>(format) > 5 || sdifFormat(format))
    return false;
  if (isStdName(path)) {
    bpf_WriteBreakPoint(stdout, list, format);
    return std::fflush(stdout) == 0;
  }
  // Beside the old file, moved over it only when complete.
  safefile::File part;
  std::FILE *f = part.open(path) ? part.stream() : nullptr;
  if (!f)
    return false;
  bpf_WriteBreakPoint(f, list, format);
  // The writer returns no status, so the result of commit is what the caller learns about the
  // save.
  return part.commit();
}

// Returns the number of points read, or -1 for an unknown format or a failed growth. Former points
// are discarded, and ascending x is up to the file because nothing here sorts.
int bpf_ReadBreakPoint(std::FILE *file, BreakPoint *list, BPFFormat format, int unused)
{
  if (static_cast<int>(format) > 5 || static_cast<int>(format) < 0)
    return -1;
  if (sdifFormat(format))
    return bpf_SdifReadBreakPoint(file, list, format, unused);
  list->nb = 0;
  if (textFormat(format)) {
    char line[1024];
    while (std::fgets(line, sizeof line, file)) {
      if (!growForRead(list))
        return -1;
      float x, y;
      // A line that does not begin with two numbers is skipped, so headings and blank lines do no
      // harm. Further columns are ignored: "1 2 3" stores (1, 2).
      if (std::sscanf(line, "%f %f", &x, &y) == 2) {
        list->vectX[list->nb] = x;
        list->vectY[list->nb] = y;
        ++list->nb;
      }
    }
    return list->nb;
  }
  // Binary data is a bare run of x, y float pairs in the machine's own representation, with no
  // header or count; the end of the file ends the list.
  for (;;) {
    float x, y;
    if (std::fread(&x, sizeof x, 1, file) != 1)
      return list->nb;
    if (!growForRead(list))
      return -1;
    if (std::fread(&y, sizeof y, 1, file) != 1)
      return list->nb; // an x without its y is dropped
    list->vectX[list->nb] = x;
    list->vectY[list->nb] = y;
    ++list->nb;
  }
}

void bpf_WriteBreakPoint(std::FILE *file, const BreakPoint *list, BPFFormat format)
{
  for (int i = 0; i < list->nb; ++i)
    bpf_WriteOneBreakPoint(file, list->vectX[i], list->vectY[i], format, 0);
}

void bpf_WriteOneBreakPoint(std::FILE *file, float x, float y, BPFFormat format, int)
{
  if (textFormat(format)) {
    writeNumber(file, "", x);
    writeNumber(file, "\t", y);
    std::fputc('\n', file);
  } else if (binaryFormat(format)) {
    std::fwrite(&x, sizeof x, 1, file);
    std::fwrite(&y, sizeof y, 1, file);
  } else if (sdifFormat(format)) {
    bpf_SdifWriteOneBreakPoint(file, x, y, format);
  }
}

// Writes one x followed by n values. The binary form stores no n, so whoever reads it must know
// the row length.
void bpf_WriteOneBreakPoint_long(std::FILE *file, float x, int n, const float *values,
                                 BPFFormat format, int)
{
  if (textFormat(format)) {
    writeNumber(file, "", x);
    for (int i = 0; i < n; ++i)
      writeNumber(file, "\t", values[i]);
    std::fputc('\n', file);
  } else if (binaryFormat(format)) {
    std::fwrite(&x, sizeof x, 1, file);
    if (n > 0)
      std::fwrite(values, sizeof(float), static_cast<std::size_t>(n), file);
  } else if (sdifFormat(format)) {
    bpf_SdifWriteOneBreakPoint_long(file, x, n, values, format);
  }
}

// Mode 0 reads, 1 writes and 2 writes with reading allowed; both writing modes empty an existing
// file. With a standard name, 1 and 2 both give stdout.
std::FILE *bpf_OpenFile(const char *path, int mode, BPFFormat format, void *extra)
{
  if (sdifFormat(format))
    return mode == 0 ? bpf_SdifOpenRead(path, isStdName(path), nullptr, format)
                     : bpf_SdifOpenWrite(path, isStdName(path), nullptr, format, extra);
  if (static_cast<int>(format) > 5 || static_cast<int>(format) < 0 || mode < 0 || mode > 2)
    return nullptr;
  if (isStdName(path))
    return mode == 0 ? stdin : stdout;
  return std::fopen(path, mode == 0 ? "r" : mode == 1 ? "w" : "w+");
}

int bpf_CloseFile(std::FILE *file, BPFFormat format)
{
  if (sdifFormat(format)) {
    bpf_SdifClose(file);
    return 0;
  }
  if (static_cast<int>(format) > 5 || static_cast<int>(format) < 0) {
    std::fputs("unknown BPFFormat", stderr);
    return -1;
  }
  return file ? std::fclose(file) : -1;
}

void bpf_SdifInit() {}
void bpf_SdifDeInit() {}
void bpf_SdifPrintVersion() {}

int bpfCutSdifSelection(const char *, char *out)
{
  if (out)
    *out = '\0';
  return 0;
}

bool bpf_IsSdifFile(const char *)
{
  return false;
}

// Null is also what bpf_OpenFile returns when an ordinary file cannot be opened, so its callers
// handle both cases alike.
std::FILE *bpf_SdifOpenRead(const char *, bool, std::FILE *, BPFFormat)
{
  return nullptr;
}

std::FILE *bpf_SdifOpenWrite(const char *, bool, std::FILE *, BPFFormat, void *)
{
  return nullptr;
}

void bpf_SdifClose(std::FILE *) {}

long bpf_SdifGetFilePos(std::FILE *)
{
  return 0;
}

// bpf_ReadBreakPoint branches here before it resets nb, so an SDIF read reports 0 and leaves the
// points in the list as they were.
int bpf_SdifReadBreakPoint(std::FILE *, BreakPoint *, BPFFormat, int)
{
  return 0;
}

void bpf_SdifWriteBreakPoint(std::FILE *, const BreakPoint *, BPFFormat) {}
void bpf_SdifWriteOneBreakPoint(std::FILE *, float, float, BPFFormat) {}
void bpf_SdifWriteOneBreakPoint_long(std::FILE *, float, int, const float *, BPFFormat) {}
