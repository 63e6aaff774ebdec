// Frame and matrix headers, matrix data, row buffers and frame data records.
#define SDIF_MODULE "SdifMatrixData"
#include "sdif_private.h"

#include <cmath>

using namespace sdif_detail;

namespace {

// Element size used for buffers and transfer: unknown codes go as 4 bytes.
size_t elementSize(SdifDataTypeET type)
{
  return SdifDataTypeKnownQuiet(type) ? SdifSizeofDataType(type) : 4;
}

} // namespace

namespace sdif_detail {

bool SdifDataTypeKnownQuiet(SdifDataTypeET type)
{
  // Must name the same types as getElement, putElement and convertToFloat4, whose default is
  // float. It only answers and reports nothing.
  switch (type) {
  case eSdifFloat4:
  case eSdifFloat8:
  case eSdifInt1:
  case eSdifInt2:
  case eSdifInt4:
  case eSdifUInt1:
  case eSdifUInt2:
  case eSdifUInt4:
  case eSdifText:
    return true;
  default:
    return false;
  }
}

// Converting a double outside the range of the integer type is undefined in C++, so NaN and large
// values are caught first.
int64_t toInt64(double v)
{
  if (std::isnan(v))
    return 0;
  // The limit lies a little below 2^63, about 9.223e18, so the values between the two also become
  // INT64_MAX.
  if (v >= 9.2e18)
    return INT64_MAX;
  if (v <= -9.2e18)
    return INT64_MIN;
  // The fraction is cut towards zero: -2.7 gives -2.
  return (int64_t)v;
}

// Each of these types fits a double exactly, so reading loses nothing. The index counts from 0 and
// is not checked here; callers do that.
double getElement(const void *data, SdifDataTypeET type, size_t i)
{
  switch (type) {
  case eSdifFloat8:
    return ((const double *)data)[i];
  case eSdifInt1:
  // Text is read as signed bytes, so 0xE9 comes out as -23.
  case eSdifText:
    return ((const int8_t *)data)[i];
  case eSdifInt2:
    return ((const int16_t *)data)[i];
  case eSdifInt4:
    return ((const int32_t *)data)[i];
  case eSdifUInt1:
    return ((const uint8_t *)data)[i];
  case eSdifUInt2:
    return ((const uint16_t *)data)[i];
  case eSdifUInt4:
    return ((const uint32_t *)data)[i];
  // Unknown codes are read as floats, in step with the 4 bytes elementSize gives them.
  default:
    return ((const float *)data)[i];
  }
}

// Integers go through 64 bits and keep their low bits, so they wrap instead of stopping at the
// limit: 300 stored as UInt1 gives 44, and -1 as UInt2 gives 65535.
void putElement(void *data, SdifDataTypeET type, size_t i, double v)
{
  switch (type) {
  case eSdifFloat8:
    ((double *)data)[i] = v;
    break;
  case eSdifInt1:
  // Through uint8_t to signed, so 200 is stored as -56.
  case eSdifText:
    ((int8_t *)data)[i] = (int8_t)(uint8_t)(uint64_t)toInt64(v);
    break;
  case eSdifInt2:
    ((int16_t *)data)[i] = (int16_t)(uint16_t)(uint64_t)toInt64(v);
    break;
  // A value far out of range is first held at INT64_MAX, whose low 32 bits are all ones: 1e30 is
  // stored as -1.
  case eSdifInt4:
    ((int32_t *)data)[i] = (int32_t)(uint32_t)(uint64_t)toInt64(v);
    break;
  case eSdifUInt1:
    ((uint8_t *)data)[i] = (uint8_t)(uint64_t)toInt64(v);
    break;
  case eSdifUInt2:
    ((uint16_t *)data)[i] = (uint16_t)(uint64_t)toInt64(v);
    break;
  case eSdifUInt4:
    ((uint32_t *)data)[i] = (uint32_t)(uint64_t)toInt64(v);
    break;
  default:
    ((float *)data)[i] = (float)v;
    break;
  }
}

// Gives the other sources the size used here, so that their buffers agree with getElement and
// putElement.
size_t elementBytes(SdifDataTypeET type)
{
  return elementSize(type);
}

} // namespace sdif_detail

// ---------------------------------------------------------------- headers

SdifFrameHeaderT *SdifCreateFrameHeader(SdifSignature signature, uint32_t size, uint32_t nbMatrix,
                                        uint32_t numID, SdifFloat8 time)
{
  SdifFrameHeaderT *h = SDIF_ALLOC(SdifFrameHeaderT, false, "FrameHeader allocation");
  if (!h)
    return nullptr;
  h->Signature = signature;
  h->Size = size;
  h->NbMatrix = nbMatrix;
  h->NumID = numID;
  h->Time = time;
  return h;
}

SdifFrameHeaderT *SdifCreateFrameHeaderEmpty(SdifSignature signature)
{
  return SdifCreateFrameHeader(signature, 16, 0, 0, 0.0);
}

void SdifKillFrameHeader(SdifFrameHeaderT *h)
{
  if (!SDIF_FREEABLE(h, "FrameHeader free"))
    return;
  free(h);
}

SdifMatrixHeaderT *SdifCreateMatrixHeader(SdifSignature signature, SdifDataTypeET dataType,
                                          uint32_t nbRow, uint32_t nbCol)
{
  SdifMatrixHeaderT *h = SDIF_ALLOC(SdifMatrixHeaderT, false, "MatrixHeader allocation");
  if (!h)
    return nullptr;
  h->Signature = signature;
  h->DataType = dataType;
  h->NbRow = nbRow;
  h->NbCol = nbCol;
  return h;
}

SdifMatrixHeaderT *SdifCreateMatrixHeaderEmpty(void)
{
  return SdifCreateMatrixHeader(0, eSdifFloat4, 0, 0);
}

void SdifKillMatrixHeader(SdifMatrixHeaderT *h)
{
  if (!SDIF_FREEABLE(h, "MatrixHeader free"))
    return;
  free(h);
}

// ---------------------------------------------------------------- matrix data

SdifMatrixDataT *SdifCreateMatrixData(SdifSignature signature, SdifDataTypeET dataType,
                                      uint32_t nbRow, uint32_t nbCol)
{
  // Computed in 64 bits: 70000 rows by 70000 columns of 4 bytes are 19.6e9 bytes, which is refused
  // below, where 32 bits would have wrapped to a smaller size.
  uint64_t bytes = (uint64_t)nbRow * nbCol * elementSize(dataType);
  SdifMatrixDataT *d = (SdifMatrixDataT *)calloc(1, sizeof(SdifMatrixDataT));
  // AllocSize is kept in 32 bits, which sets the limit.
  if (!d || bytes > 0xFFFFFFFFull - SDIF_GRANULE) {
    free(d);
    SDIF_REPORT(nullptr, eSdifTagAllocation, "MatrixData allocation");
    return nullptr;
  }
  d->Header = SdifCreateMatrixHeader(signature, dataType, nbRow, nbCol);
  // An empty matrix still gets one byte, so that null means only a failed allocation.
  d->Data = calloc(bytes ? (size_t)bytes : 1, 1);
  if (!d->Header || !d->Data) {
    // Freeing null does nothing, so these lines serve whichever of the two failed.
    free(d->Header);
    free(d->Data);
    free(d);
    SDIF_REPORT(nullptr, eSdifTagAllocation, "MatrixData->Data allocation");
    return nullptr;
  }
  // Zero means that the header belongs to the matrix and is freed with it.
  d->ForeignHeader = 0;
  d->Size = (uint32_t)SdifSizeOfMatrix(dataType, nbRow, nbCol);
  d->AllocSize = (uint32_t)bytes;
  return d;
}

void SdifKillMatrixData(SdifMatrixDataT *d)
{
  if (!d)
    return;
  free(d->Data);
  // An attached header belongs to the caller, who may still be using it.
  if (!d->ForeignHeader && d->Header)
    free(d->Header);
  free(d);
}

int SdifMatrixDataRealloc(SdifMatrixDataT *d, uint64_t bytes)
{
  // The buffer only grows, so one matrix can be refilled many times without allocating. A smaller
  // request leaves AllocSize at the larger value.
  if (d->Data && d->AllocSize >= bytes)
    return 1;
  // Always goes to the granule boundary above: exactly 3 granules become 4, and 0 bytes become 1
  // granule, so realloc is not asked for size zero. Bytes gained here are not cleared.
  uint64_t newSize = (bytes / SDIF_GRANULE + 1) * SDIF_GRANULE;
  void *p = newSize <= 0xFFFFFFFFull ? realloc(d->Data, (size_t)newSize) : nullptr;
  if (!p) {
    char text[128];
    // Kept for the message, as the field is reset before the report.
    unsigned oldSize = d->AllocSize;
    // After a failure the old contents are given up as well. With null data and size 0, element
    // access is refused, and a later call can allocate afresh.
    free(d->Data);
    d->Data = nullptr;
    d->AllocSize = 0;
    SDIF_REPORT(nullptr, eSdifTagAllocation,
                fmt(text, "MatrixData reallocation from %d to %d returned %p", (int)oldSize,
                    (int)newSize, (void *)nullptr));
    return 0;
  }
  d->Data = p;
  d->AllocSize = (uint32_t)newSize;
  return 1;
}

int SdifMatrixDataAttachHeader(SdifMatrixDataT *d, SdifMatrixHeaderT *h)
{
  // An own header is replaced and freed, unless it is the very one being attached; that one passes
  // to the caller.
  if (!d->ForeignHeader && d->Header && d->Header != h)
    free(d->Header);
  d->Header = h;
  // From here on the header must outlive the matrix or be replaced, since it is read at every
  // access and not freed here.
  d->ForeignHeader = 1;
  d->Size = (uint32_t)SdifSizeOfMatrix(h->DataType, h->NbRow, h->NbCol);
  // Only the room is adjusted. Old bytes are neither cleared nor converted, so the caller fills in
  // the data. On 0 the header stays attached, without a buffer.
  return SdifMatrixDataRealloc(d, (uint64_t)h->NbRow * h->NbCol * elementSize(h->DataType));
}

namespace {

bool inMatrix(SdifMatrixDataT *d, uint32_t row, uint32_t col)
{
  // Rows and columns count from 1, so 0 is refused as well as numbers past the header's.
  if (!d || !d->Header || !d->Data || row == 0 || col == 0 || row > d->Header->NbRow ||
      col > d->Header->NbCol)
    return false;
  // Elements lie row by row: with 3 columns, row 2, column 3 is index 1 * 3 + 2 = 5.
  uint64_t index = (uint64_t)(row - 1) * d->Header->NbCol + (col - 1);
  // The header may be shared and changed after the buffer was sized, so the end of the element is
  // also checked against the allocation: index 5 of 8-byte elements needs 48 bytes.
  return (index + 1) * elementSize(d->Header->DataType) <= d->AllocSize;
}

} // namespace

SdifFloat8 SdifMatrixDataGetValue(SdifMatrixDataT *d, uint32_t row, uint32_t col)
{
  if (!inMatrix(d, row, col)) {
    char text[96];
    SDIF_REPORT(nullptr, eSdifTagArrayPosition,
                fmt(text, "SdifMatrixDataGetValue:  row %d, col %d", (int)row, (int)col));
    // The bad value is an ordinary double, so only the report tells it from an element that holds
    // the same number.
    return SDIF_BAD_VALUE;
  }
  return getElement(d->Data, d->Header->DataType, (size_t)(row - 1) * d->Header->NbCol + (col - 1));
}

SdifMatrixDataT *SdifMatrixDataPutValue(SdifMatrixDataT *d, uint32_t row, uint32_t col,
                                        SdifFloat8 value)
{
  if (!inMatrix(d, row, col)) {
    char text[96];
    SDIF_REPORT(nullptr, eSdifTagArrayPosition,
                fmt(text, "SdifMatrixDataPutValue: row %d, col %d ", (int)row, (int)col));
    // Returns the matrix on failure too, so the result does not show whether the value was stored.
    return d;
  }
  putElement(d->Data, d->Header->DataType, (size_t)(row - 1) * d->Header->NbCol + (col - 1), value);
  return d;
}

namespace {

// Returns the column counted from 1, or 0 after reporting that the matrix type or the column is
// unknown.
uint32_t columnOfName(SdifHashTableT *types, SdifMatrixDataT *d, const char *name)
{
  char text[256];
  // A missing matrix or header is looked up as signature 0.
  SdifSignature sig = d && d->Header ? d->Header->Signature : 0;
  SdifMatrixTypeT *t = SdifGetMatrixType(types, sig);
  if (!t) {
    SDIF_REPORT(nullptr, eSdifTagNotFound,
                fmt(text, "'%s' Matrix type", SdifSignatureToString(sig)));
    return 0;
  }
  uint32_t col = SdifMatrixTypeGetNumColumnDef(t, name);
  if (col == 0)
    SDIF_REPORT(nullptr, eSdifTagNotFound,
                fmt(text, "'%s' of '%s' matrix type", name, SdifSignatureToString(sig)));
  return col;
}

} // namespace

SdifFloat8 SdifMatrixDataColNameGetValue(SdifHashTableT *types, SdifMatrixDataT *d, uint32_t row,
                                         const char *name)
{
  uint32_t col = columnOfName(types, d, name);
  // An unknown name has been reported already; going on with column 0 would report it a second
  // time.
  return col ? SdifMatrixDataGetValue(d, row, col) : SDIF_BAD_VALUE;
}

SdifMatrixDataT *SdifMatrixDataColNamePutValue(SdifHashTableT *types, SdifMatrixDataT *d,
                                               uint32_t row, const char *name, SdifFloat8 value)
{
  uint32_t col = columnOfName(types, d, name);
  return col ? SdifMatrixDataPutValue(d, row, col, value) : d;
}

namespace {

template <class T> void widenEach(const void *data, size_t n, SdifFloat4 *out)
{
  const T *p = (const T *)data;
  // A float has 24 significant bits, so large integers are rounded: 16777217 becomes 16777216.
  for (size_t i = 0; i < n; i++)
    out[i] = (float)p[i];
}

// Whole arrays of one element type to floats, one loop per type.
void convertToFloat4(const void *data, SdifDataTypeET type, size_t n, SdifFloat4 *out)
{
  // The type is chosen once for the whole array, where getElement would choose it for each
  // element.
  switch (type) {
  case eSdifFloat8:
    return widenEach<double>(data, n, out);
  case eSdifInt1:
  case eSdifText:
    return widenEach<int8_t>(data, n, out);
  case eSdifInt2:
    return widenEach<int16_t>(data, n, out);
  case eSdifInt4:
    return widenEach<int32_t>(data, n, out);
  case eSdifUInt1:
    return widenEach<uint8_t>(data, n, out);
  case eSdifUInt2:
    return widenEach<uint16_t>(data, n, out);
  case eSdifUInt4:
    return widenEach<uint32_t>(data, n, out);
  // The one caller copies floats directly and refuses unknown types, so the known types all end in
  // a case above.
  default:
    return widenEach<float>(data, n, out);
  }
}

} // namespace

// The caller provides room for NbRow * NbCol floats. Returns the number written, so 0 means an
// empty matrix or a refusal.
size_t SdifCopyMatrixDataToFloat4(SdifMatrixDataT *d, SdifFloat4 *out)
{
  if (!d || !d->Header || !out)
    return 0;
  SdifDataTypeET type = d->Header->DataType;
  // Stricter than getElement: an unknown type is refused here and not read as float.
  if (!SdifDataTypeKnownQuiet(type)) {
    SDIF_REPORT(nullptr, eSdifTagNotInDataTypeUnion, "SdifCopyMatrixDataToFloat4 source");
    return 0;
  }
  uint64_t n = (uint64_t)d->Header->NbRow * d->Header->NbCol;
  // A header attached or changed later may promise more elements than the buffer holds.
  if (!d->Data || n * elementSize(type) > d->AllocSize)
    return 0;
  if (type == eSdifFloat4)
    memcpy(out, d->Data, (size_t)n * sizeof(float));
  else
    convertToFloat4(d->Data, type, (size_t)n, out);
  return (size_t)n;
}

// ---------------------------------------------------------------- row buffer

SdifOneRowT *SdifCreateOneRow(SdifDataTypeET dataType, uint32_t nbGranules)
{
  char text[64];
  // The size counts granules, not columns; the columns are set by SdifReInitOneRow.
  if (nbGranules == 0) {
    SDIF_REPORT(nullptr, eSdifTagAllocation,
                "NbGranuleAlloc of OneRow <= 0. You must protect it at upper level.");
    return nullptr;
  }
  if (!SdifDataTypeKnown(dataType)) {
    SDIF_REPORT(nullptr, eSdifTagNotInDataTypeUnion,
                fmt(text, "Data of a OneRow : 0x%x", (unsigned)dataType));
    return nullptr;
  }
  SdifOneRowT *r = SDIF_ALLOC(SdifOneRowT, false, "OneRow allocation");
  if (!r)
    return nullptr;
  r->Data = calloc(nbGranules, SDIF_GRANULE);
  if (!r->Data) {
    free(r);
    SDIF_REPORT(nullptr, eSdifTagAllocation, "OneRow->Data allocation");
    return nullptr;
  }
  r->DataType = dataType;
  // With no columns yet, reads and writes are refused until SdifReInitOneRow has been called.
  r->NbData = 0;
  r->NbGranuleAlloc = nbGranules;
  return r;
}

SdifOneRowT *SdifReInitOneRow(SdifOneRowT *r, SdifDataTypeET dataType, uint32_t nbData)
{
  uint64_t bytes = (uint64_t)nbData * elementSize(dataType);
  // Enough room is kept as it is, so reusing a row buffer allocates only for the widest row so
  // far.
  if ((uint64_t)r->NbGranuleAlloc * SDIF_GRANULE < bytes) {
    // Rounded up to whole granules: one byte more than 2 granules takes 3, and exactly 2 stay 2.
    uint64_t granules = (bytes + SDIF_GRANULE - 1) / SDIF_GRANULE;
    void *p = granules <= 0xFFFFFFFFull / SDIF_GRANULE
                  ? realloc(r->Data, (size_t)(granules * SDIF_GRANULE))
                  : nullptr;
    if (!p) {
      SDIF_REPORT(nullptr, eSdifTagAllocation, "OneRow->Data RE-allocation");
      // A failed realloc leaves the old buffer with the row, to be freed by SdifKillOneRow; zero
      // columns keep it from being read as the new row.
      r->NbData = 0;
      return nullptr;
    }
    r->Data = p;
    r->NbGranuleAlloc = (uint32_t)granules;
  }
  // The buffer is not cleared, so a column holds leftover bytes, seen as the new type, until it is
  // written.
  r->DataType = dataType;
  r->NbData = nbData;
  return r;
}

void SdifKillOneRow(SdifOneRowT *r)
{
  if (!SDIF_FREEABLE(r, "OneRow free"))
    return;
  if (!r->Data)
    SDIF_REPORT(nullptr, eSdifTagFreeNull, "OneRow->Data free");
  free(r->Data);
  free(r);
}

SdifFloat8 SdifOneRowGetValue(SdifOneRowT *r, uint32_t col)
{
  // Checked against the columns in use, not against the room, which may be larger after a wider
  // row.
  if (!r || col == 0 || col > r->NbData) {
    char text[64];
    SDIF_REPORT(nullptr, eSdifTagArrayPosition, fmt(text, "OneRow Get Value Col : %d ", (int)col));
    return SDIF_BAD_VALUE;
  }
  // Columns count from 1, elements from 0.
  return getElement(r->Data, r->DataType, col - 1);
}

SdifOneRowT *SdifOneRowPutValue(SdifOneRowT *r, uint32_t col, SdifFloat8 value)
{
  if (!r || col == 0 || col > r->NbData) {
    char text[64];
    SDIF_REPORT(nullptr, eSdifTagArrayPosition, fmt(text, "OneRow Put Value Col : %d ", (int)col));
    return r;
  }
  putElement(r->Data, r->DataType, col - 1, value);
  return r;
}

SdifFloat8 SdifOneRowGetValueColName(SdifOneRowT *r, SdifMatrixTypeT *t, const char *name)
{
  // SdifMatrixTypeGetNumColumnDef gives 0 for a name it does not find, which is then refused and
  // reported as column 0.
  return SdifOneRowGetValue(r, SdifMatrixTypeGetNumColumnDef(t, name));
}

// ---------------------------------------------------------------- frame data

SdifFrameDataT *SdifCreateFrameData(SdifHashTableT *frameTypes, SdifSignature signature,
                                    uint32_t numID, SdifFloat8 time)
{
  // The frame type must be known beforehand, since its number of components fixes the number of
  // slots.
  SdifFrameTypeT *t = SdifGetFrameType(frameTypes, signature);
  if (!t) {
    char text[64];
    SDIF_REPORT(nullptr, eSdifTagNotFound,
                fmt(text, "Frame Type '%s'", SdifSignatureToString(signature)));
    return nullptr;
  }
  SdifFrameDataT *fd = (SdifFrameDataT *)calloc(1, sizeof(SdifFrameDataT));
  if (fd) {
    fd->Header = SdifCreateFrameHeader(signature, 16, 0, numID, time);
    // At least one slot is allocated, so that a type without components is not taken for a failed
    // allocation.
    fd->Matrix_s =
        (SdifMatrixDataT **)calloc(t->NbComponent ? t->NbComponent : 1, sizeof(SdifMatrixDataT *));
    // Kept in the record, so that freeing and bounds checks need no look at the frame type again.
    fd->NbSlots = t->NbComponent;
  }
  if (!fd || !fd->Header || !fd->Matrix_s) {
    // The record was zeroed, so a member that was not allocated is null and can be freed.
    if (fd) {
      free(fd->Header);
      free(fd->Matrix_s);
    }
    free(fd);
    SDIF_REPORT(nullptr, eSdifTagAllocation, "FrameData allocation");
    return nullptr;
  }
  return fd;
}

void SdifKillFrameData(SdifHashTableT *, SdifFrameDataT *fd)
{
  if (!fd)
    return;
  if (fd->Matrix_s) {
    // Goes over the slots rather than the matrices put; slots not filled are null and are passed
    // over.
    for (unsigned int i = 0; i < fd->NbSlots; i++)
      SdifKillMatrixData(fd->Matrix_s[i]);
    free(fd->Matrix_s);
  } else {
    SDIF_REPORT(nullptr, eSdifTagFreeNull, "FrameData->Matrix_s free");
  }
  free(fd->Header);
  free(fd);
}

SdifFrameDataT *SdifFrameDataPutNthMatrixData(SdifFrameDataT *fd, unsigned int n,
                                              SdifMatrixDataT *md)
{
  SdifFrameHeaderT *h = fd->Header;
  // Matrices are put strictly in order: with one present only n = 2 is accepted, so neither gaps
  // nor replacements occur. The second test stops at the number of components of the type.
  if (n != h->NbMatrix + 1 || n > fd->NbSlots) {
    char text[160];
    SDIF_REPORT(nullptr, eSdifTagAffectationOrder,
                fmt(text, "in FrameData '%s' ID:%u T:%g with Last:%d YourNth:%d",
                    SdifSignatureToString(h->Signature), h->NumID, h->Time, (int)h->NbMatrix,
                    (int)n));
    return nullptr;
  }
  // The frame now owns the matrix, and SdifKillFrameData frees it. After a null result it still
  // belongs to the caller.
  fd->Matrix_s[n - 1] = md;
  h->NbMatrix = n;
  // The size starts at 16 and grows by each matrix: one of Size 48 makes it 64. A null matrix
  // takes its slot and is counted, but adds nothing.
  h->Size += md ? md->Size : 0;
  return fd;
}

SdifFrameDataT *SdifFrameDataPutComponentMatrixData(SdifHashTableT *frameTypes, SdifFrameDataT *fd,
                                                    const char *name, SdifMatrixDataT *md)
{
  char text[256];
  SdifFrameHeaderT *h = fd->Header;
  SdifFrameTypeT *t = SdifGetFrameType(frameTypes, h->Signature);
  if (!t) {
    SDIF_REPORT(nullptr, eSdifTagNotFound,
                fmt(text, "Frame Type '%s'", SdifSignatureToString(h->Signature)));
    return nullptr;
  }
  SdifComponentT *c = SdifFrameTypeGetComponent(t, name);
  if (!c) {
    SDIF_REPORT(nullptr, eSdifTagNotFound,
                fmt(text, "'%s' not a component of '%s' Frame Type", name,
                    SdifSignatureToString(h->Signature)));
    return nullptr;
  }
  // The matrix must have the signature that the component names; one without a header cannot be
  // checked and is refused.
  if (!md || !md->Header || c->MtrxS != md->Header->Signature) {
    // Each text, four characters and the terminator, is copied before the next conversion, so the
    // message does not rely on earlier results staying valid.
    char f[5], m[5], e[5];
    memcpy(f, SdifSignatureToString(h->Signature), 5);
    memcpy(m, SdifSignatureToString(md && md->Header ? md->Header->Signature : 0), 5);
    memcpy(e, SdifSignatureToString(c->MtrxS), 5);
    SDIF_REPORT(nullptr, eSdifTagAffectationOrder,
                fmt(text, "F:%s ID:%u T:%g\n   '%s' is not matrix type of %s\n   '%s' waiting", f,
                    h->NumID, h->Time, m, name, e));
    return nullptr;
  }
  // The component's number is its position, so components must be put in the order of their
  // numbers, none left out.
  return SdifFrameDataPutNthMatrixData(fd, c->Num, md);
}

SdifMatrixDataT *SdifFrameDataGetNthMatrixData(SdifFrameDataT *fd, unsigned int n)
{
  // Counts from 1, and only as far as matrices have been put; later slots give null without a
  // report.
  if (n == 0 || n > fd->Header->NbMatrix || n > fd->NbSlots)
    return nullptr;
  return fd->Matrix_s[n - 1];
}

SdifMatrixDataT *SdifFrameDataGetComponentMatrixData(SdifHashTableT *frameTypes, SdifFrameDataT *fd,
                                                     const char *name)
{
  char text[256];
  SdifFrameTypeT *t = SdifGetFrameType(frameTypes, fd->Header->Signature);
  if (!t) {
    SDIF_REPORT(nullptr, eSdifTagNotFound,
                fmt(text, "'%s' Frame Type", SdifSignatureToString(fd->Header->Signature)));
    return nullptr;
  }
  SdifComponentT *c = SdifFrameTypeGetComponent(t, name);
  if (!c) {
    SDIF_REPORT(nullptr, eSdifTagNotFound,
                fmt(text, "'%s' is not a component of '%s' Frame Type", name,
                    SdifSignatureToString(fd->Header->Signature)));
    return nullptr;
  }
  // Null without a report means that the component exists but its matrix was not put yet, or was
  // put as null. The matrix stays with the frame and must not be freed by the caller.
  return SdifFrameDataGetNthMatrixData(fd, c->Num);
}
