/*
 * Moves SDIF frames between big-endian bytes and host-order values, working on memory and a
 * stream's read-ahead rather than one library call per field. For writing, the pack function fills
 * a buffer sized by the frame-size function. For reading, the order is buffered, scan, unpack,
 * then consume with the byte count. The scan does the checking; the unpack functions take the
 * header fields as they find them, so they must be given only bytes the scan accepted. No state is
 * kept between calls except the stream's own read position.
 */
#include "keloSdifRuns.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace {

const size_t kFrameHeader = 24;  // signature, size, time, stream, matrix count
const size_t kMatrixHeader = 16; // signature, data type, rows, columns

// Its own inverse, so packing and unpacking both use it; on a big-endian host the value is already
// in file order.
uint32_t swap(uint32_t v)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return __builtin_bswap32(v);
#else
  return v;
#endif
}

uint64_t swap(uint64_t v)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return __builtin_bswap64(v);
#else
  return v;
#endif
}

void put4(unsigned char *p, uint32_t v)
{
  v = swap(v);
  std::memcpy(p, &v, 4);
}

// Copied with memcpy because p may have no 4-byte alignment.
uint32_t get4(const unsigned char *p)
{
  uint32_t v;
  std::memcpy(&v, p, 4);
  return swap(v);
}

// n big-endian 4-byte words from src to dst, each reversed on the way (four
// at a time where the processor has vectors).
void swapWords(unsigned char *dst, const unsigned char *src, size_t n)
{
  size_t i = 0;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && defined(__SSE2__)
  for (; i + 4 <= n; i += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 4 * i));
    // The two halves of each word exchanged, then the two bytes of each half.
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
    // Bytes 01 02 03 04 are 03 04 01 02 after the shuffles and 04 03 02 01 here.
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 4 * i), v);
  }
#elif __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && defined(__ARM_NEON)
  for (; i + 4 <= n; i += 4)
    vst1q_u8(dst + 4 * i, vrev32q_u8(vld1q_u8(src + 4 * i)));
#endif
  // The words left over: with n = 10 the vector loop does 8 and this one 2. Without vectors it
  // does them all.
  for (; i < n; ++i) {
    uint32_t v;
    std::memcpy(&v, src + 4 * i, 4);
    v = swap(v);
    std::memcpy(dst + 4 * i, &v, 4);
  }
}

} // namespace

size_t keloSdifRun_frameBytes(uint32_t rows, uint32_t cols)
{
  // The matrix, header and data, padded to 8 bytes.
  size_t matrix = kMatrixHeader + (size_t)rows * cols * sizeof(float);
  // The outer % 8 keeps an already aligned matrix from gaining 8 bytes. One row of 3 columns: 16 +
  // 12 = 28, padded to 32, so the frame takes 56.
  matrix += (8 - matrix % 8) % 8;
  return kFrameHeader + matrix;
}

void keloSdifRun_pack(unsigned char *p, SdifSignature frame, uint32_t stream, double seconds,
                      SdifSignature matrix, uint32_t rows, uint32_t cols, const float *values)
{
  const size_t bytes = keloSdifRun_frameBytes(rows, cols);
  const size_t data = (size_t)rows * cols * sizeof(float);
  uint64_t time;
  // The time is reversed as an integer, so that no double ever holds a reversed bit pattern.
  std::memcpy(&time, &seconds, 8);
  time = swap(time);
  put4(p, frame);
  // The size field leaves out the signature and itself: 48 for a frame of 56 bytes.
  put4(p + 4, (uint32_t)(bytes - 8));
  std::memcpy(p + 8, &time, 8);
  put4(p + 16, stream);
  put4(p + 20, 1);
  unsigned char *m = p + kFrameHeader;
  put4(m, matrix);
  put4(m + 4, (uint32_t)eSdifFloat4);
  put4(m + 8, rows);
  put4(m + 12, cols);
  swapWords(m + kMatrixHeader, (const unsigned char *)values, data / 4);
  std::memset(m + kMatrixHeader + data, 0, bytes - kFrameHeader - kMatrixHeader - data);
}

// The pointer looks into the stream's own buffer, so it holds only until the next read, seek or
// close of that stream.
const unsigned char *keloSdifRun_buffered(FILE *stream, size_t *n)
{
#if defined(__GLIBC__)
  if (stream && stream->_IO_read_ptr && stream->_IO_read_end > stream->_IO_read_ptr) {
    *n = (size_t)(stream->_IO_read_end - stream->_IO_read_ptr);
    return (const unsigned char *)stream->_IO_read_ptr;
  }
#else
  (void)stream;
#endif
  *n = 0;
  return nullptr;
}

void keloSdifRun_consume(FILE *stream, size_t n)
{
#if defined(__GLIBC__)
  // The technique of gnulib's freadseek: the buffer's bytes are given up by
  // moving its read pointer.
  stream->_IO_read_ptr += n;
#else
  unsigned char skip[4096];
  while (n > 0) {
    const size_t k = fread(skip, 1, n < sizeof skip ? n : sizeof skip, stream);
    // End of file or an error: without this stop, n would never reach 0.
    if (k == 0)
      break;
    n -= k;
  }
#endif
}

namespace {

// Frames of one shape and fixed rows: their headers are the same bytes but
// for the time, so each is compared with the first's as a whole.
int scanFixed(const unsigned char *p, size_t n, const KeLoSdifRunShape &shape, int most,
              size_t *bytes)
{
  const size_t frame = keloSdifRun_frameBytes(shape.maxRows, shape.cols);
  unsigned char head[kFrameHeader + kMatrixHeader];
  put4(head, shape.frame);
  put4(head + 4, (uint32_t)(frame - 8));
  put4(head + 16, shape.stream);
  put4(head + 20, 1);
  put4(head + 24, shape.matrix);
  put4(head + 28, (uint32_t)eSdifFloat4);
  put4(head + 32, shape.maxRows);
  put4(head + 36, shape.cols);
  size_t used = 0;
  int count = 0;
  // used never passes n, so the unsigned subtraction cannot wrap; a frame cut off by the buffer's
  // end is left uncounted.
  while (count < most && n - used >= frame) {
    const unsigned char *h = p + used;
    // Bytes 8 to 15, the time, are skipped here and never set in head.
    if (std::memcmp(h, head, 8) != 0 || std::memcmp(h + 16, head + 16, 24) != 0)
      break;
    used += frame;
    ++count;
  }
  *bytes = used;
  return count;
}

} // namespace

int keloSdifRun_scan(const unsigned char *p, size_t n, const KeLoSdifRunShape &shape, int most,
                     size_t *bytes)
{
  if (!shape.varRows)
    return scanFixed(p, n, shape, most, bytes);
  size_t used = 0;
  int count = 0;
  while (count < most && n - used >= kFrameHeader + kMatrixHeader) {
    const unsigned char *h = p + used, *m = h + kFrameHeader;
    const uint32_t rows = get4(m + 8);
    if (get4(h) != shape.frame || get4(h + 16) != shape.stream || get4(h + 20) != 1 ||
        get4(m) != shape.matrix || get4(m + 4) != (uint32_t)eSdifFloat4 ||
        get4(m + 12) != shape.cols || rows > shape.maxRows)
      break;
    const size_t frame = keloSdifRun_frameBytes(rows, shape.cols);
    // The size field must agree with the row count, since unpacking steps from frame to frame by
    // the rows alone.
    if (get4(h + 4) != frame - 8 || n - used < frame)
      break;
    used += frame;
    ++count;
  }
  *bytes = used;
  return count;
}

size_t keloSdifRun_unpackBlock(const unsigned char *p, int k, uint32_t cols, size_t stride,
                               float *out, int *rows, double *ms)
{
  const unsigned char *q = p;
  for (int i = 0; i < k; ++i) {
    uint64_t time;
    std::memcpy(&time, q + 8, 8);
    time = swap(time);
    double seconds;
    std::memcpy(&seconds, &time, 8);
    const uint32_t r = get4(q + kFrameHeader + 8);
    const size_t n = (size_t)r * cols;
    // stride must be at least the shape's maxRows x cols, as the values are written before it is
    // looked at. With 3 columns, 2 rows and a stride of 12, 6 values are followed by 6 zeros.
    float *o = out + (size_t)i * stride;
    swapWords((unsigned char *)o, q + kFrameHeader + kMatrixHeader, n);
    if (n < stride)
      std::memset(o + n, 0, (stride - n) * sizeof(float));
    if (rows)
      rows[i] = (int)r;
    if (ms)
      ms[i] = seconds * 1000.0;
    q += keloSdifRun_frameBytes(r, cols);
  }
  return (size_t)(q - p);
}

size_t keloSdifRun_unpack(const unsigned char *p, uint32_t cols, uint32_t *rows, double *seconds,
                          float *out)
{
  uint64_t time;
  std::memcpy(&time, p + 8, 8);
  time = swap(time);
  std::memcpy(seconds, &time, 8);
  *rows = get4(p + kFrameHeader + 8);
  // With a null out just the rows and time are read, and the frame's full size is still returned.
  if (out)
    swapWords((unsigned char *)out, p + kFrameHeader + kMatrixHeader, (size_t)*rows * cols);
  return keloSdifRun_frameBytes(*rows, cols);
}
