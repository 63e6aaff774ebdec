// One-call reading of a whole file with callbacks, and the query tree.
#define SDIF_MODULE "SdifReadFile"
#include "sdif_private.h"

#include <cfloat>
#include <new>
#include <unordered_map>

namespace {

// Elements by (signature, parent, stream), so that files of many streams
// are summarised in linear time.
struct ElemKey {
  uint32_t sig, stream;
  int parent;
  bool operator==(const ElemKey &o) const
  {
    return sig == o.sig && stream == o.stream && parent == o.parent;
  }
};
// Has to use just the fields that operator== compares, so that equal keys get equal hashes.
struct ElemKeyHash {
  size_t operator()(const ElemKey &k) const
  {
    // Signature and stream fill the upper and lower half, so neither overwrites the other. The
    // parent may be -1 and is cast to unsigned 32 bits first, which keeps sign extension out of
    // the product.
    uint64_t h = ((uint64_t)k.sig << 32) ^ k.stream;
    h ^= (uint64_t)(uint32_t)k.parent * 0x9E3779B97F4A7C15ull;
    // Folds the upper bits into the lower ones; otherwise the signature would hardly influence a
    // bucket chosen from the low bits.
    return (size_t)(h ^ (h >> 29));
  }
};
using ElemIndex = std::unordered_map<ElemKey, int, ElemKeyHash>;

// ElemIndex is local to this source, so the tree can only carry it as a pointer that is cast back
// here.
ElemIndex *indexOf(SdifQueryTreeT *t)
{
  return (ElemIndex *)t->index;
}

} // namespace

// Expects the signature of the next frame to have been read already. Returns with the header of a
// selected frame loaded and its matrices still unread. The count covers that header plus the
// skipped frames and signatures before it; 0 means the end or a failure.
size_t SdifFReadNextSelectedFrameHeader(SdifFileT *f)
{
  size_t bytes = 0;
  while (f->CurrSignature != 0) {
    size_t n = SdifFReadFrameHeader(f);
    if (n == 0)
      return 0;
    bytes += n;
    if (SdifFCurrFrameIsSelected(f))
      return bytes;
    // Skipping needs the frame's matrices to be skippable: a frame of
    // unknown size without matrices has no data.
    bool empty = f->CurrFramH->NbMatrix == 0 ||
                 (f->CurrFramH->Size != SDIF_UNKNOWN_SIZE && f->CurrFramH->Size == 16);
    // The emptiness test comes before the skip, so that 0 skipped bytes can be told apart: normal
    // for an empty frame, a failure for others.
    size_t skipped = SdifFSkipFrameData(f);
    if (skipped == 0 && !empty)
      return 0;
    bytes += skipped;
    if (SdifFGetSignature(f, &bytes) != 1)
      return 0;
  }
  return 0;
}

// Drives the whole read and returns the number of bytes gone through. A null callback counts as
// consent. A zero from the frame or matrix callback skips just that frame or matrix, while a zero
// from the open or matrix data callback ends the reading. If the file cannot be opened or its
// header or ASCII chunks fail, no callback runs and the result is 0.
size_t SdifReadFile(const char *name, SdifOpenFileCallbackT openCallback,
                    SdifFrameCallbackT frameCallback, SdifMatrixCallbackT matrixCallback,
                    SdifMatrixDataCallbackT matrixDataCallback,
                    SdifCloseFileCallbackT closeCallback, void *user)
{
  SdifFileT *f = SdifFOpen(name, SdifModeRead);
  if (!f)
    return 0;
  size_t total = SdifFReadGeneralHeader(f);
  if (total == 0 || SdifFLastError(f)) {
    SdifFClose(f);
    return 0;
  }
  // The ASCII chunks have to be consumed before the first frame. The error state is checked
  // separately because the byte count does not show a failure.
  total += SdifFReadAllASCIIChunks(f);
  if (SdifFLastError(f)) {
    SdifFClose(f);
    return 0;
  }
  int go = openCallback ? openCallback(f, user) : 1;
  while (go) {
    size_t n = SdifFReadNextSelectedFrameHeader(f);
    if (n == 0)
      break;
    total += n;
    if (frameCallback && !frameCallback(f, user)) {
      size_t skipped = SdifFSkipFrameData(f);
      if (skipped == 0 && f->CurrFramH->NbMatrix > 0 && f->CurrFramH->Size != 16)
        break;
      total += skipped;
    } else {
      uint32_t nbMatrix = SdifFCurrNbMatrix(f);
      for (uint32_t i = 0; go && i < nbMatrix; i++) {
        size_t h = SdifFReadMatrixHeader(f);
        if (h == 0) {
          char text[96];
          snprintf(text, sizeof text, "matrix %u of %u missing in the frame", i + 1, nbMatrix);
          SDIF_REPORT(f, eSdifTagEof, text);
          go = 0;
          break;
        }
        total += h;
        // Multiplied in 64 bits: 65536 rows by 65536 columns would wrap to 0 in 32 bits and pass
        // for an empty matrix.
        bool empty = (uint64_t)f->CurrMtrxH->NbRow * f->CurrMtrxH->NbCol == 0;
        // The selection is tested first, so the matrix callback sees selected matrices only.
        if (!SdifFCurrMatrixIsSelected(f) || (matrixCallback && !matrixCallback(f, (int)i, user))) {
          size_t skipped = SdifFSkipMatrixData(f);
          if (skipped == 0 && !empty) {
            go = 0;
            break;
          }
          total += skipped;
          continue;
        }
        size_t d = SdifFReadMatrixData(f);
        if (d == 0 && f->CurrMtrxH->NbRow != 0 && f->CurrMtrxH->NbCol != 0) {
          go = 0;
          break;
        }
        total += d;
        if (matrixDataCallback)
          go = matrixDataCallback(f, (int)i, user);
      }
    }
    // Reads the signature that the next round of SdifFReadNextSelectedFrameHeader relies on.
    // Anything but 1 ends the loop.
    if (SdifFGetSignature(f, &total) != 1)
      break;
  }
  // Runs even when the open callback declined or the loop stopped early, so it can release what
  // the open callback set up. The file is still open at this point.
  if (closeCallback)
    closeCallback(f, user);
  SdifFClose(f);
  return total;
}

size_t SdifReadSimple(const char *name, SdifMatrixDataCallbackT matrixDataCallback, void *user)
{
  return SdifReadFile(name, nullptr, nullptr, nullptr, matrixDataCallback, nullptr, user);
}

// ---------------------------------------------------------------- query tree

SdifQueryTreeT *SdifCreateQueryTree(int max)
{
  SdifQueryTreeT *t = SDIF_ALLOC(SdifQueryTreeT, true, "QueryTree");
  if (!t)
    return nullptr;
  // At least one element is allocated, so elems is never a zero-sized block.
  if (max < 1)
    max = 1;
  t->elems = (SdifQueryTreeElemT *)calloc((size_t)max, sizeof(SdifQueryTreeElemT));
  if (!t->elems) {
    free(t);
    SDIF_REPORT(nullptr, eSdifTagAllocation, "QueryTree elements");
    return nullptr;
  }
  t->allocated = max;
  return SdifInitQueryTree(t);
}

// Makes the tree ready for a new query while keeping the allocated elements. The index is cleared
// together with num, or it would hand out positions of elements that no longer count.
SdifQueryTreeT *SdifInitQueryTree(SdifQueryTreeT *t)
{
  if (t->index)
    indexOf(t)->clear();
  t->num = 0;
  t->nummatrix = 0;
  t->current = 0;
  // The limits start inverted, so the first value seen replaces both of them.
  t->tmin = DBL_MAX;
  t->tmax = -DBL_MAX;
  return t;
}

void SdifFreeQueryTree(SdifQueryTreeT *t)
{
  if (!t)
    return;
  // The index was made with new and the array with calloc or realloc, so each needs its matching
  // release. Both calls accept null.
  delete indexOf(t);
  free(t->elems);
  free(t);
}

// Returns the position of the element for this signature, parent and stream, adding it if needed,
// or -1 when memory runs out. Callers should keep the position, not a pointer, since growing the
// array may move it.
int SdifQueryTreeFindOrAddElem(SdifQueryTreeT *t, SdifSignature signature, int parent,
                               uint32_t streamID)
{
  if (!t->index)
    t->index = new (std::nothrow) ElemIndex();
  ElemIndex *index = indexOf(t);
  ElemKey key{signature, streamID, parent};
  if (index) {
    auto found = index->find(key);
    if (found != index->end())
      return found->second;
  } else {
    for (int i = 0; i < t->num; i++) {
      SdifQueryTreeElemT *e = &t->elems[i];
      if (e->sig == signature && e->parent == parent && e->stream == streamID)
        return i;
    }
  }
  if (t->num >= t->allocated) {
    SdifQueryTreeElemT *grown = (SdifQueryTreeElemT *)realloc(
        t->elems, sizeof(SdifQueryTreeElemT) * (size_t)(t->allocated + 1024));
    // A failed realloc leaves the old block valid, so elems is replaced only after this test and
    // the tree keeps its contents.
    if (!grown) {
      SDIF_REPORT(nullptr, eSdifTagAllocation, "QueryTree elements");
      return -1;
    }
    t->elems = grown;
    t->allocated += 1024;
  }
  SdifQueryTreeElemT *e = &t->elems[t->num];
  e->sig = signature;
  e->count = 0;
  e->parent = parent;
  e->stream = streamID;
  e->tmin = e->nmatrix_min = e->ncol_min = e->nrow_min = DBL_MAX;
  e->tmax = e->nmatrix_max = e->ncol_max = e->nrow_max = -DBL_MAX;
  // Frames have parent -1, so this counts the matrix elements only.
  if (parent != -1)
    t->nummatrix++;
  if (index)
    (*index)[key] = t->num;
  return t->num++;
}

namespace {

// The two tests are independent on purpose: with inverted limits a first value of 0.5 must become
// both the minimum and the maximum. A NaN fails both and changes nothing.
void widen(double &lo, double &hi, double v)
{
  if (v < lo)
    lo = v;
  if (v > hi)
    hi = v;
}

// Records a selected frame under its signature and stream. A zero result, given when no element
// could be added, makes SdifReadFile skip the frame.
int queryFrame(SdifFileT *f, void *user)
{
  SdifQueryTreeT *t = (SdifQueryTreeT *)user;
  int i = SdifQueryTreeFindOrAddElem(t, SdifFCurrFrameSignature(f), -1, SdifFCurrID(f));
  if (i < 0)
    return 0;
  SdifQueryTreeElemT *e = &t->elems[i];
  double time = SdifFCurrTime(f);
  e->count++;
  widen(t->tmin, t->tmax, time);
  widen(e->tmin, e->tmax, time);
  widen(e->nmatrix_min, e->nmatrix_max, SdifFCurrNbMatrix(f));
  // queryMatrix uses this as the parent of the matrices that follow, so it must be set before they
  // are read.
  t->current = i;
  return 1;
}

// Records a matrix below its frame element. The stream is already known from the parent, so a
// fixed value fills that part of the key.
int queryMatrix(SdifFileT *f, int, void *user)
{
  SdifQueryTreeT *t = (SdifQueryTreeT *)user;
  int i = SdifQueryTreeFindOrAddElem(t, SdifFCurrMatrixSignature(f), t->current, (uint32_t)-1);
  if (i < 0)
    return 0;
  SdifQueryTreeElemT *e = &t->elems[i];
  e->count++;
  widen(e->nrow_min, e->nrow_max, SdifFCurrNbRow(f));
  widen(e->ncol_min, e->ncol_max, SdifFCurrNbCol(f));
  // Zero tells SdifReadFile to skip the matrix data: a query needs headers only.
  return 0;
}

} // namespace

// The tree is not reset here, so querying several files in turn adds them up. Call
// SdifInitQueryTree in between to start afresh.
size_t SdifQuery(const char *name, SdifOpenFileCallbackT openCallback, SdifQueryTreeT *tree)
{
  return SdifReadFile(name, openCallback, queryFrame, queryMatrix, nullptr, nullptr, tree);
}
