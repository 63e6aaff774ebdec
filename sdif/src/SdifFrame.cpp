// Frames and matrices: reading, skipping, writing and size patching.
#define SDIF_MODULE "SdifFrame"
#include "sdif_private.h"

#include <cerrno>

using namespace sdif_detail;

// Moves frames and matrices between the stream and the record's current frame header, matrix
// header and row. Reading or setting a header fixes the sizes and types that the data functions
// then use, so it must come before them. SdifFReadFrameHeader expects the frame signature to have
// been read already, while SdifFReadMatrixHeader reads its own. Whole matrices are padded to a
// multiple of 8 bytes, whereas the row functions leave padding to the caller. The patch functions
// return to StartChunkPos to correct sizes after the data is written.
size_t SdifSizeOfFrameHeader(void)
{
  // Time (8), ID (4) and matrix count (4): the part of the header that the frame size includes.
  // The signature and the size word are not counted.
  return 16;
}

// Gives header, data and padding together. Three Float4 values in one column make 16 + 12 = 28
// bytes, padded to 32. The product is formed in 64 bits because two 32-bit counts can overflow 32.
size_t SdifSizeOfMatrix(SdifDataTypeET dataType, uint32_t nbRow, uint32_t nbCol)
{
  uint64_t bytes = 16 + (uint64_t)nbRow * nbCol * SdifSizeofDataType(dataType);
  bytes += SdifPaddingCalculate((size_t)(bytes % 8));
  return (size_t)bytes;
}

// ---------------------------------------------------------------- reading

size_t SdifFReadFrameHeader(SdifFileT *f)
{
  f->StartChunkPos = 0;
  if (f->IsSeekable && f->Stream) {
    off_t p = ftello(f->Stream);
    // The signature has been consumed by now, so the chunk begins 4 bytes back.
    f->StartChunkPos = p >= 4 ? p - 4 : 0;
  }
  SdifFrameHeaderT *h = SdifFCreateCurrFramH(f, f->CurrSignature);
  if (!h)
    return 0;
  unsigned char b[20];
  // On a short read the header already carries the new signature but still has the other values of
  // the previous frame.
  if (Sdiffread(b, 1, sizeof b, f) != sizeof b)
    return 0;
  // Offsets within the 20 bytes after the signature: size 0, time 4, ID 12, matrix count 16. They
  // match bytes 4 to 23 of what SdifFWriteFrameHeader writes.
  h->Size = getBig4(b);
  h->Time = getBig8(b + 4);
  h->NumID = getBig4(b + 12);
  h->NbMatrix = getBig4(b + 16);
  // An unknown frame type leaves CurrFramT null, yet the header counts as read, so the caller can
  // still skip the frame.
  f->CurrFramT = SdifTestFrameType(f, h->Signature);
  if (f->CurrFramT)
    SdifFReInitMtrxUsed(f);
  return 20;
}

size_t SdifFReadMatrixHeader(SdifFileT *f)
{
  SdifMatrixHeaderT *h = SdifFCreateCurrMtrxH(f);
  if (!h)
    return 0;
  size_t bytes = 0;
  SdiffReadSignature(&h->Signature, f, &bytes);
  if (h->Signature == 0)
    return 0;
  uint32_t words[3];
  if (SdiffRead4(words, 3, f) != 3) {
    // Cleared so that a half-read header does not pass for a valid one.
    h->Signature = 0;
    return 0;
  }
  h->DataType = (SdifDataTypeET)words[0];
  h->NbRow = words[1];
  h->NbCol = words[2];
  // A header whose data cannot be in the file is refused before any buffer
  // is sized by it.
  if (!checkDataSize(f, matrixDataBytes(h), "matrix data"))
    return 0;
  f->CurrOneRow->DataType = h->DataType;
  // A header refused by this test still gives 16 below, since its bytes have been consumed; the
  // row is not resized and the signature is not noted.
  if (SdifFTestMatrixHeader(f)) {
    // A matrix without rows never fills the row buffer: a huge column count
    // there must not size it.
    uint64_t rowBytes = (uint64_t)h->NbCol * elementBytes(h->DataType);
    // With no rows, NbCol is kept as long as one row fits in 1024 * SDIF_GRANULE bytes. The 64-bit
    // product keeps a huge column count from wrapping to a small size.
    uint32_t rowValues = h->NbRow > 0 || rowBytes <= 1024 * SDIF_GRANULE ? h->NbCol : 0;
    SdifReInitOneRow(f->CurrOneRow, h->DataType, rowValues);
    SdifFPutInMtrxUsed(f, h->Signature);
  }
  return 16;
}

namespace {

// Chooses the reader by element width and returns a count of elements, not bytes. The text in what
// is a format that receives the type number; an unknown type is reported and read as 4-byte
// elements.
size_t readElements(SdifFileT *f, void *buffer, SdifDataTypeET type, size_t count, const char *what)
{
  switch (type) {
  case eSdifFloat8:
    return SdiffRead8(buffer, count, f);
  case eSdifInt1:
  case eSdifUInt1:
  case eSdifText:
    return SdiffRead1(buffer, count, f);
  case eSdifInt2:
  case eSdifUInt2:
    return SdiffRead2(buffer, count, f);
  case eSdifFloat4:
  case eSdifInt4:
  case eSdifUInt4:
    return SdiffRead4(buffer, count, f);
  default: {
    char text[96];
    SDIF_REPORT(f, eSdifTagDataTypeNotHandled, fmt(text, what, (unsigned)type));
    return SdiffRead4(buffer, count, f);
  }
  }
}

// Counterpart of readElements with the same grouping by width; both must change together when a
// type is added.
size_t writeElements(SdifFileT *f, const void *buffer, SdifDataTypeET type, size_t count)
{
  switch (type) {
  case eSdifFloat8:
    return SdiffWrite8(buffer, count, f);
  case eSdifInt1:
  case eSdifUInt1:
  case eSdifText:
    return SdiffWrite1(buffer, count, f);
  case eSdifInt2:
  case eSdifUInt2:
    return SdiffWrite2(buffer, count, f);
  case eSdifFloat4:
  case eSdifInt4:
  case eSdifUInt4:
    return SdiffWrite4(buffer, count, f);
  default: {
    char text[96];
    SDIF_REPORT(f, eSdifTagDataTypeNotHandled,
                fmt(text, "OneRow 0x%04x, then Float4 used", (unsigned)type));
    return SdiffWrite4(buffer, count, f);
  }
  }
}

} // namespace

size_t SdifFReadMatrixData(SdifFileT *f)
{
  SdifMatrixHeaderT *h = f->CurrMtrxH;
  if (!h)
    return 0;
  // Widened before multiplying, so that large row and column counts do not wrap before the size
  // check.
  uint64_t count = (uint64_t)h->NbRow * h->NbCol;
  size_t esize = elementBytes(h->DataType);
  if (!checkDataSize(f, count * esize, "matrix data"))
    return 0;
  // Must precede the read, which stores the elements in CurrMtrxData->Data.
  if (!SdifMatrixDataAttachHeader(f->CurrMtrxData, h)) {
    SDIF_REPORT(f, eSdifTagAllocation, "not enough memory for Matrix Data header update");
    return 0;
  }
  size_t n = count ? readElements(f, f->CurrMtrxData->Data, h->DataType, (size_t)count,
                                  "SdifFReadMatrixData 0x%04x, then Float4 used")
                   : 0;
  if (n < count)
    return 0; // short read, reported by Sdiffread
  // The padding follows from the data size alone, as the 16-byte header is already a multiple of
  // 8: 12 data bytes are followed by 4. An empty matrix returns 0 just as a failure does.
  size_t bytes = n * esize;
  size_t padding = SdifPaddingCalculate(bytes);
  if (SdifFReadPadding(f, padding) != padding)
    return 0;
  return bytes + padding;
}

// Reads one row without padding; after the last row the caller has to read that. A short read
// returns the bytes of the elements that did arrive.
size_t SdifFReadOneRow(SdifFileT *f)
{
  SdifOneRowT *r = f->CurrOneRow;
  if (!r->NbData)
    return 0;
  size_t n = readElements(f, r->Data, r->DataType, r->NbData, "OneRow 0x%04x, then Float4 used");
  return n * elementBytes(r->DataType);
}

// ---------------------------------------------------------------- skipping

size_t SdifFSkip(SdifFileT *f, size_t n)
{
  if (!f->Stream)
    return 0;
  if (n == 0)
    return 0;
  if (!f->IsSeekable)
    return SdifFReadAndIgnore(f, n);
  uint64_t remaining;
  // A seek beyond the end of a file succeeds, so a truncated file would go unnoticed without this
  // comparison.
  if (remainingBytes(f, &remaining) && n > remaining) {
    char text[96];
    SDIF_REPORT(f, eSdifTagEof,
                fmt(text, "SdifFSkip %llu bytes, %llu left", (unsigned long long)n,
                    (unsigned long long)remaining));
    return 0;
  }
  // The size test keeps n from turning negative when converted to off_t. A pipe opened by name
  // counts as seekable but fails with ESPIPE, and its bytes are read instead.
  if (n > (size_t)INT64_MAX || fseeko(f->Stream, (off_t)n, SEEK_CUR) != 0) {
    if (errno == ESPIPE)
      return SdifFReadAndIgnore(f, n);
    return 0;
  }
  return n;
}

// Skips data and padding, so 12 data bytes move the stream by 16. An empty matrix and a failure
// both return 0; SdifFSkipMatrix tells them apart beforehand.
size_t SdifFSkipMatrixData(SdifFileT *f)
{
  SdifMatrixHeaderT *h = f->CurrMtrxH;
  if (!h)
    return 0;
  uint64_t bytes = matrixDataBytes(h);
  bytes += SdifPaddingCalculate((size_t)(bytes % 8));
  if (bytes == 0)
    return 0;
  if (!checkDataSize(f, bytes, "matrix data"))
    return 0;
  return SdifFSkip(f, (size_t)bytes);
}

size_t SdifFSkipMatrix(SdifFileT *f)
{
  size_t header = SdifFReadMatrixHeader(f);
  if (!header)
    return 0;
  uint64_t data = matrixDataBytes(f->CurrMtrxH);
  // Tested first, so that a 0 from SdifFSkipMatrixData can be taken as a failure.
  if (data == 0)
    return header;
  size_t skipped = SdifFSkipMatrixData(f);
  return skipped ? header + skipped : 0;
}

// Moves over one row's data without padding, using the column count and type of the current matrix
// header.
size_t SdifFSkipOneRow(SdifFileT *f)
{
  SdifMatrixHeaderT *h = f->CurrMtrxH;
  if (!h)
    return 0;
  return SdifFSkip(f, (size_t)h->NbCol * SdifSizeofDataType(h->DataType));
}

size_t SdifFSkipFrameData(SdifFileT *f)
{
  SdifFrameHeaderT *h = f->CurrFramH;
  if (!h)
    return 0;
  char text[160];
  // Without a known size the frame's end is found by walking through its matrices, each header
  // giving the length of its data.
  if (h->Size == SDIF_UNKNOWN_SIZE) {
    if (h->NbMatrix == 0)
      return 0;
    size_t total = 0;
    for (uint32_t i = 0; i < h->NbMatrix; i++) {
      size_t n = SdifFSkipMatrix(f);
      if (n == 0) {
        SDIF_REPORT(f, eSdifTagEof,
                    fmt(text, "Skip Matrix %d in FrameData %s ID:%u T:%g\n", (int)i,
                        SdifSignatureToString(h->Signature), h->NumID, h->Time));
        return 0;
      }
      total += n;
    }
    return total;
  }
  // Checked before the unsigned subtraction below, where a size of 8 would wrap to a huge skip.
  if (h->Size < 16) {
    SDIF_REPORT(f, eSdifTagBadHeader,
                fmt(text, "frame size %u below 16 in %s ID:%u T:%g", h->Size,
                    SdifSignatureToString(h->Signature), h->NumID, h->Time));
    return 0;
  }
  // The size includes 16 header bytes that have already been read, so a size of 48 leaves 32 to
  // skip. A size of exactly 16 has nothing left and returns 0.
  size_t want = h->Size - 16;
  if (want == 0)
    return 0;
  size_t n = SdifFSkip(f, want);
  if (n < want) {
    SDIF_REPORT(f, eSdifTagEof,
                fmt(text, "Skip  FrameData %s ID:%u T:%g\n", SdifSignatureToString(h->Signature),
                    h->NumID, h->Time));
    return 0;
  }
  return n;
}

// ---------------------------------------------------------------- writing

size_t SdifFWriteFrameHeader(SdifFileT *f)
{
  // Recorded before anything is written, as SdifUpdateFrameHeader finds its fields relative to
  // this position.
  SdifFGetPos(f, &f->StartChunkPos);
  SdifFrameHeaderT *h = f->CurrFramH;
  if (!h)
    return 0;
  // Signature and size take 8 bytes, followed by the 16 that the size includes. The size at offset
  // 4 and the matrix count at 20 are rewritten by SdifUpdateFrameHeader, so the layouts must
  // agree.
  unsigned char b[24];
  putBig4(b, h->Signature);
  putBig4(b + 4, h->Size);
  putBig8(b + 8, h->Time);
  putBig4(b + 16, h->NumID);
  putBig4(b + 20, h->NbMatrix);
  return Sdiffwrite(b, 1, sizeof b, f);
}

// Writes the signature, type, rows and columns as four 4-byte words, the order in which
// SdifFReadMatrixHeader takes them back.
size_t SdifFWriteMatrixHeader(SdifFileT *f)
{
  SdifMatrixHeaderT *h = f->CurrMtrxH;
  if (!h)
    return 0;
  unsigned char b[16];
  putBig4(b, h->Signature);
  putBig4(b + 4, (uint32_t)h->DataType);
  putBig4(b + 8, h->NbRow);
  putBig4(b + 12, h->NbCol);
  return Sdiffwrite(b, 1, sizeof b, f);
}

size_t SdifFWriteMatrixData(SdifFileT *f, const void *data)
{
  SdifMatrixHeaderT *h = f->CurrMtrxH;
  if (!h)
    return 0;
  size_t count = (size_t)h->NbRow * h->NbCol;
  // Nothing is written for an empty matrix or null data.
  if (count == 0 || !data)
    return 0;
  return writeElements(f, data, h->DataType, count) * elementBytes(h->DataType);
}

// No padding is added: a caller writing a matrix row by row must pad after the last row.
size_t SdifFWriteOneRow(SdifFileT *f)
{
  SdifOneRowT *r = f->CurrOneRow;
  if (!r->NbData)
    return 0;
  return writeElements(f, r->Data, r->DataType, r->NbData) * elementBytes(r->DataType);
}

// Sets the current header, then writes header, data and padding. Three Float4 values give 16 + 12
// + 4 = 32 bytes, the figure SdifSizeOfMatrix predicts.
size_t SdifFWriteMatrix(SdifFileT *f, SdifSignature signature, SdifDataTypeET dataType,
                        uint32_t nbRow, uint32_t nbCol, const void *data)
{
  if (!SdifFSetCurrMatrixHeader(f, signature, dataType, nbRow, nbCol))
    return 0;
  size_t bytes = SdifFWriteMatrixHeader(f);
  bytes += SdifFWriteMatrixData(f, data);
  bytes += SdifFWritePadding(f, SdifFPaddingCalculate(f->Stream, bytes));
  return bytes;
}

size_t SdifFWriteFrameAndOneMatrix(SdifFileT *f, SdifSignature frameSignature, uint32_t streamID,
                                   SdifFloat8 time, SdifSignature matrixSignature,
                                   SdifDataTypeET dataType, uint32_t nbRow, uint32_t nbCol,
                                   const void *data)
{
  // The size is known in advance, so no patching is needed. A 32-byte matrix gives 16 + 32 = 48,
  // while the full frame written is 56 bytes, since signature and size word are not counted.
  size_t size = SdifSizeOfFrameHeader() + SdifSizeOfMatrix(dataType, nbRow, nbCol);
  SdifFSetCurrFrameHeader(f, frameSignature, (uint32_t)size, 1, streamID, time);
  size_t bytes = SdifFWriteFrameHeader(f);
  return bytes + SdifFWriteMatrix(f, matrixSignature, dataType, nbRow, nbCol, data);
}

// Text is stored as one column with one row per byte, so length becomes the row count.
size_t SdifFWriteTextMatrix(SdifFileT *f, SdifSignature signature, size_t length, const char *text)
{
  return SdifFWriteMatrix(f, signature, eSdifText, (uint32_t)length, 1, text);
}

size_t SdifFWriteTextFrame(SdifFileT *f, SdifSignature frameSignature, uint32_t streamID,
                           SdifFloat8 time, SdifSignature matrixSignature, const char *text,
                           size_t length)
{
  size_t size = SdifSizeOfFrameHeader() + SdifSizeOfMatrix(eSdifText, (uint32_t)length, 1);
  SdifFSetCurrFrameHeader(f, frameSignature, (uint32_t)size, 1, streamID, time);
  size_t bytes = SdifFWriteFrameHeader(f);
  return bytes + SdifFWriteTextMatrix(f, matrixSignature, length, text);
}

// Writes one character more than SizeW, so str must hold at least SizeW + 1 characters.
size_t SdifFWriteTextFrameSdifString(SdifFileT *f, SdifSignature frameSignature, uint32_t streamID,
                                     SdifFloat8 time, SdifSignature matrixSignature,
                                     SdifStringT *string)
{
  return SdifFWriteTextFrame(f, frameSignature, streamID, time, matrixSignature, string->str,
                             string->SizeW + 1);
}

// ---------------------------------------------------------------- patching

void SdifUpdateChunkSize(SdifFileT *f, size_t size)
{
  // A stream that cannot seek is left unchanged without a message, unlike in
  // SdifUpdateFrameHeader.
  if (!f->IsSeekable)
    return;
  if (SdifFGetPos(f, &f->CurrPos) != 0) {
    message("SdifUpdateChunkSize, SdifFGetPos erreur\n");
    return;
  }
  // The size word follows the 4-byte signature. StartChunkPos must still belong to the chunk being
  // patched; reading or writing another header moves it.
  SdiffPosT at = f->StartChunkPos + 4;
  if (SdifFSetPos(f, &at) == 0) {
    uint32_t s = (uint32_t)size;
    SdiffWrite4(&s, 1, f);
  }
  // Done even if the patch failed, so that later writes continue at the end of the data and not
  // inside the header.
  if (SdifFSetPos(f, &f->CurrPos) != 0)
    message("SdifUpdateChunkSize, SdifFSetPos erreur\n");
}

// Corrects the size and matrix count of the frame whose header was written last, for frames whose
// content was not known at the start. Returns -1 when the stream cannot seek or its position
// cannot be taken or restored.
int SdifUpdateFrameHeader(SdifFileT *f, size_t size, uint32_t nbMatrix)
{
  if (!f->IsSeekable) {
    message("SdifUpdateFrameHeader: Can't update non-seekable stream\n");
    return -1;
  }
  if (SdifFGetPos(f, &f->CurrPos) != 0) {
    message("SdifUpdateFrameHeader, SdifFGetPos error\n");
    return -1;
  }
  SdiffPosT at = f->StartChunkPos + 4;
  uint32_t s = (uint32_t)size;
  if (SdifFSetPos(f, &at) == 0)
    SdiffWrite4(&s, 1, f);
  // 20 bytes lie before the matrix count: signature 4, size 4, time 8 and ID 4.
  at = f->StartChunkPos + 20;
  if (SdifFSetPos(f, &at) == 0)
    SdiffWrite4(&nbMatrix, 1, f);
  if (SdifFSetPos(f, &f->CurrPos) != 0) {
    message("SdifUpdateFrameHeader, SdifFSetPos error\n");
    return -1;
  }
  return 0;
}
