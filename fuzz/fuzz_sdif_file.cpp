// SDIF whole-file reading: a selection (the first line) over a file (the
// rest), read with every callback, queried, and read twice to the same
// result; and a matrix written from the input's bytes reads back the same.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "sdif/sdif.h"

namespace {

// State of one read. The matrix count runs on over the whole file and does not restart at each
// frame.
struct Walk {
  std::string log;
  int matrices = 0;
};

int onOpen(SdifFileT *, void *)
{
  return 1;
}

int onFrame(SdifFileT *f, void *user)
{
  Walk *w = static_cast<Walk *>(user);
  w->log += SdifSignatureToString(SdifFCurrFrameSignature(f));
  w->log += ' ';
  w->log += std::to_string(SdifFCurrID(f));
  return 1;
}

// The count goes up before the test, so matrices 1 and 2 return 1 and matrix 3 returns 0. The
// signature is logged for the skipped ones too.
int onMatrix(SdifFileT *f, int, void *user)
{
  Walk *w = static_cast<Walk *>(user);
  w->log += SdifSignatureToString(SdifFCurrMatrixSignature(f));
  // Read some matrices' data, skip the others.
  return ++w->matrices % 3 != 0;
}

int onMatrixData(SdifFileT *f, int, void *user)
{
  Walk *w = static_cast<Walk *>(user);
  SdifMatrixDataT *m = SdifFCurrMatrixData(f);
  const uint32_t rows = SdifFCurrNbRow(f), cols = SdifFCurrNbCol(f);
  w->log += std::to_string(rows) + "x" + std::to_string(cols);
  // Values are logged only for small matrices that are not text: 8x8 gives all 64, while 13x5 (65)
  // leaves just its size in the log. Rows and columns count from 1 in SdifMatrixDataGetValue.
  if (m && SdifFCurrDataType(f) != eSdifText && rows <= 64 && cols <= 64 &&
      static_cast<uint64_t>(rows) * cols <= 64)
    for (uint32_t r = 1; r <= rows; r++)
      for (uint32_t c = 1; c <= cols; c++)
        w->log += std::to_string(SdifMatrixDataGetValue(m, r, c)) + ",";
  return 1;
}

int onClose(SdifFileT *, void *)
{
  return 1;
}

// Each call starts a new Walk, so its matrix count begins at 0 and two reads of one file skip the
// same matrices. The byte count returned is part of the compared text.
std::string readAll(const std::string &name)
{
  Walk w;
  const size_t bytes =
      SdifReadFile(name.c_str(), onOpen, onFrame, onMatrix, onMatrixData, onClose, &w);
  return std::to_string(bytes) + ":" + w.log;
}

// A float matrix of the input's bytes, written to a file and read back.
void roundTrip(const uint8_t *data, size_t size)
{
  // The first byte sets 1 to 4 columns and is also part of the first value. With 50 bytes and a
  // first byte of 6 there are 3 columns and 50 / 12 = 4 rows; the last 2 bytes go unused. Empty
  // input gives 0 rows and returns below.
  const uint32_t cols = 1 + (size ? data[0] % 4 : 0);
  const uint32_t rows = static_cast<uint32_t>(size / (4 * cols));
  if (rows == 0 || rows > 256)
    return;
  std::vector<float> values(static_cast<size_t>(rows) * cols);
  // Copied because the input need not be aligned for float.
  std::memcpy(values.data(), data, values.size() * sizeof(float));
  // A name of its own, so that the input file is not overwritten.
  const std::string path = tavofuzz::inputFile().path() + ".rt.sdif";
  SdifFileT *out = SdifFOpen(path.c_str(), SdifModeWrite);
  if (!out)
    return;
  SdifFWriteGeneralHeader(out);
  SdifFWriteAllASCIIChunks(out);
  SdifFWriteFrameAndOneMatrix(out, SdifStringToSignature("XFRM"), 1, 0.5,
                              SdifStringToSignature("XMAT"), eSdifFloat4, rows, cols,
                              values.data());
  SdifFClose(out);
  SdifFileT *in = SdifFOpen(path.c_str(), SdifModeRead);
  TAVOFUZZ_CHECK(in != nullptr);
  // The reads follow the order of the writes: general header, ASCII chunks, frame header, matrix
  // header, data.
  SdifFReadGeneralHeader(in);
  SdifFReadAllASCIIChunks(in);
  TAVOFUZZ_CHECK(SdifFReadFrameHeader(in) > 0);
  TAVOFUZZ_CHECK(SdifFReadMatrixHeader(in) > 0);
  TAVOFUZZ_CHECK(SdifFCurrNbRow(in) == rows && SdifFCurrNbCol(in) == cols);
  SdifFReadMatrixData(in);
  SdifMatrixDataT *m = SdifFCurrMatrixData(in);
  for (uint32_t r = 0; r < rows; r++)
    for (uint32_t c = 0; c < cols; c++) {
      const float v = values[static_cast<size_t>(r) * cols + c];
      const float got = static_cast<float>(SdifMatrixDataGetValue(m, r + 1, c + 1));
      // Compared by bits, so 0.0 and -0.0 differ. A NaN matches any other NaN, since its bits may
      // change on the way through double.
      TAVOFUZZ_CHECK(std::memcmp(&v, &got, sizeof v) == 0 || (v != v && got != got));
    }
  SdifFClose(in);
  std::remove(path.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // The library is set up once per process, before the first read.
  static bool ready = [] {
    SdifDisableErrorOutput();
    SdifGenInitCond("");
    return true;
  }();
  (void)ready;
  const tavofuzz::Split in = tavofuzz::splitFirstLine(data, size);
  const std::string &path = tavofuzz::inputFile().write(in.rest, in.restSize);
  // The selection follows the path after "::"; with an empty first line the path stands alone.
  const std::string name = in.head.empty() ? path : path + "::" + in.head;
  const std::string first = readAll(name);
  TAVOFUZZ_CHECK(readAll(name) == first);
  SdifQueryTreeT *tree = SdifCreateQueryTree(16);
  // The query takes the path without the selection.
  SdifQuery(path.c_str(), onOpen, tree);
  SdifFreeQueryTree(tree);
  // Gets the whole input, the selection line included.
  roundTrip(data, size);
  return 0;
}
