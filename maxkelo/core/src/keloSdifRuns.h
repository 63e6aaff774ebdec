// SDIF frames of one Float4 matrix, as bytes: packed for writing in runs,
// and found in a stream's read buffer for reading in runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "sdif/sdif.h"

// Bytes of such a frame, signature and size included.
size_t keloSdifRun_frameBytes(uint32_t rows, uint32_t cols);

// Packs the frame at p (keloSdifRun_frameBytes(rows, cols) bytes, padding
// zeroed), as the library's frame and matrix calls write it.
void keloSdifRun_pack(unsigned char *p, SdifSignature frame, uint32_t stream, double seconds,
                      SdifSignature matrix, uint32_t rows, uint32_t cols, const float *values);

// What the stream has read into its buffer and not yet given out; none where
// the C library does not show it (the reading then stays frame by frame).
const unsigned char *keloSdifRun_buffered(FILE *stream, size_t *n);

// Gives up the first n bytes of what keloSdifRun_buffered showed, as a read
// of them would, without copying them.
void keloSdifRun_consume(FILE *stream, size_t n);

// The shape of the frames of a run: their frame and matrix signatures,
// stream, columns and the most rows.
struct KeLoSdifRunShape {
  SdifSignature frame, matrix;
  uint32_t stream, cols, maxRows;
  bool varRows; // rows other than maxRows allowed
};

// The frames of the shape at the start of p[0, n), each whole there, at most
// `most`: their count, and in *bytes the bytes they take.
int keloSdifRun_scan(const unsigned char *p, size_t n, const KeLoSdifRunShape &shape, int most,
                     size_t *bytes);

// The k frames found by the scan at p: frame i's values, host order, into
// out + i * stride (its rows x cols, the rest of the stride zeroed), its rows
// into rows[i] and its time in milliseconds into ms[i] (either may be null);
// returns their bytes.
size_t keloSdifRun_unpackBlock(const unsigned char *p, int k, uint32_t cols, size_t stride,
                               float *out, int *rows, double *ms);

// One frame found by the scan at p: its rows and time (seconds); its values,
// host order, into out (rows x cols); returns the frame's bytes.
size_t keloSdifRun_unpack(const unsigned char *p, uint32_t cols, uint32_t *rows, double *seconds,
                          float *out);
