// Binary files: writing, reading back, sizes, an independent reader, a
// hand-made fixture, ASCII chunks round trip, damaged files, whole-file
// reading with selections and the query tree.
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <unistd.h>

#include "sdif_test_util.h"
#include "testing/python.h"

namespace {

// Tests that drive the SDIF library through files on disk: most write a sample or hand-built
// bytes, read them back through callbacks or single read calls, and compare text lines, byte
// counts and error reports. writeSample supplies the file that many tests read, cut or damage, so
// its exact contents and sizes are repeated in their expectations. The callbacks share state with
// a test only through the user pointer, to which they append one line per matrix delivered.
// Reports pile up in one list, so a test that needs a precise count clears it first.
SdifSignature S(const char *s)
{
  return SdifStringToSignature(s);
}

// Writes the sample file used by several tests.
void writeSample(const std::string &path)
{
  SdifFileT *f = SdifFOpen(path.c_str(), SdifModeWrite);
  ASSERT_NE(f, nullptr);
  SdifNameValuesLNewTable(f->NameValues, SDIF_NVT_STREAMID);
  SdifNameValuesLPutCurrNVT(f->NameValues, "creator", "tests");
  SdifNameValuesLPutCurrNVT(f->NameValues, "a", "1");
  // The file's own 1FQ0 has the predefined type as its predecessor, so the one column added comes
  // after the four inherited ones and gets number 5. The frame written below fills it with a fifth
  // value, 2.
  SdifMatrixTypeT *fq0 = SdifCreateMatrixType(
      S("1FQ0"), SdifGetMatrixType(gSdifPredefinedTypes->MatrixTypesTable, S("1FQ0")));
  SdifMatrixTypeInsertTailColumnDef(fq0, "Extra");
  SdifPutMatrixType(f->MatrixTypesTable, fq0);
  SdifMatrixTypeT *xmat = SdifCreateMatrixType(S("XMAT"), nullptr);
  for (const char *c : {"A", "B", "C"})
    SdifMatrixTypeInsertTailColumnDef(xmat, c);
  SdifPutMatrixType(f->MatrixTypesTable, xmat);
  SdifMatrixTypeT *xdbl = SdifCreateMatrixType(S("XDBL"), nullptr);
  SdifMatrixTypeInsertTailColumnDef(xdbl, "V");
  SdifPutMatrixType(f->MatrixTypesTable, xdbl);
  SdifFrameTypeT *xfrm = SdifCreateFrameType(S("XFRM"), nullptr);
  SdifFrameTypePutComponent(xfrm, S("XMAT"), "Values");
  SdifFrameTypePutComponent(xfrm, S("XDBL"), "Doubles");
  SdifPutFrameType(f->FrameTypesTable, xfrm);
  SdifStreamIDTablePutSID(f->StreamIDsTable, 1, "src", "a b");

  SdifFWriteGeneralHeader(f);
  SdifFWriteAllASCIIChunks(f);
  float fq[5] = {100, 0.5f, 1, 0.25f, 2};
  // Five float4 values take 20 bytes; with the 16-byte matrix header that makes 36, padded to 40,
  // so the frame's size field holds 16 + 40 = 56.
  SdifFWriteFrameAndOneMatrix(f, S("1FQ0"), 1, 0.5, S("1FQ0"), eSdifFloat4, 1, 5, fq);
  float nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  SdifFWriteFrameAndOneMatrix(f, S("XFRM"), 2, 1.0, S("XMAT"), eSdifFloat4, 3, 3, nine);
  SdifStringT *label = SdifStringNew();
  SdifStringAppend(label, "hello");
  SdifFWriteTextFrameSdifString(f, S("1MRK"), 2, 1.5, S("1LAB"), label);
  SdifStringFree(label);
  // A frame whose size is patched after its matrices.
  SdifFSetCurrFrameHeader(f, S("1FOB"), 0, 0, 1, 2.0);
  SdifFWriteFrameHeader(f);
  float q[4] = {220, 1, 1, 0.5f};
  float fof[7] = {500, 1, 50, 0, 0, 0, 0};
  // The size field leaves out the signature and itself, so the count starts at 16: time 8, stream
  // 4, matrix count 4. The matrices add 16 + 16 = 32 and 16 + 28 + 4 of padding = 48, which gives
  // 96, the size the independent reader must print for 1FOB.
  size_t bytes = 16 + SdifFWriteMatrix(f, S("1FQ0"), eSdifFloat4, 1, 4, q);
  bytes += SdifFWriteMatrix(f, S("1FOF"), eSdifFloat4, 1, 7, fof);
  // The header went out with size 0 and no matrices; this goes back and writes the real numbers,
  // which needs a seekable file. It must come before the next frame is started.
  EXPECT_EQ(SdifUpdateFrameHeader(f, bytes, 2), 0);
  double d[2] = {0.1, -3.5};
  int16_t dummy = 0;
  (void)dummy;
  SdifFWriteFrameAndOneMatrix(f, S("XFRM"), 3, 2.5, S("XDBL"), eSdifFloat8, 2, 1, d);
  SdifFClose(f);
}

// Offsets at which a frame (or the general header) ends.
std::vector<size_t> frameEnds(const std::vector<unsigned char> &b)
{
  std::vector<size_t> ends{16};
  size_t pos = 16;
  while (pos + 8 <= b.size()) {
    // The size is big-endian and counts what follows it, hence the extra 8 for signature and size.
    // With a size of 56, a frame at 16 ends at 16 + 8 + 56 = 80.
    uint32_t size = (uint32_t)b[pos + 4] << 24 | (uint32_t)b[pos + 5] << 16 |
                    (uint32_t)b[pos + 6] << 8 | b[pos + 7];
    pos += 8 + size;
    ends.push_back(pos);
  }
  return ends;
}

// What one read leaves behind: a text line for each matrix the callback saw, and whether the close
// callback ran. A fresh one is needed per read, since stopAfter is compared with the total number
// of lines.
struct Walk {
  std::vector<std::string> lines;
  int stopAfter = -1; // matrices read before the matrix-data callback stops
  bool closed = false;
};

// Turns the current matrix into one line, such as "1FOB/1@2 1FQ0 1x4 220 1 1 0.5": frame
// signature, stream, time, matrix signature, rows x columns, values. The return value steers the
// reader: nonzero goes on, 0 ends the read. With stopAfter at 1, the first line makes 1 < 1 false
// and the read stops there.
int onMatrixData(SdifFileT *f, int, void *user)
{
  Walk *w = (Walk *)user;
  std::ostringstream s;
  SdifMatrixDataT *m = SdifFCurrMatrixData(f);
  s << SdifSignatureToString(SdifFCurrFrameSignature(f)) << "/" << SdifFCurrID(f) << "@"
    << SdifFCurrTime(f) << " " << SdifSignatureToString(SdifFCurrMatrixSignature(f)) << " "
    << SdifFCurrNbRow(f) << "x" << SdifFCurrNbCol(f);
  // Widened before multiplying, so that two large 32-bit counts from a damaged file cannot wrap
  // round to a small product. The product then guards the loops: 0 keeps a matrix with no columns
  // but a huge row count from spinning, and more than 4096 values leaves just the dimensions in
  // the line.
  uint64_t n = (uint64_t)SdifFCurrNbRow(f) * SdifFCurrNbCol(f);
  if (SdifFCurrDataType(f) == eSdifText)
    s << " '" << std::string((const char *)m->Data, strnlen((const char *)m->Data, (size_t)n))
      << "'";
  else if (n && n <= 4096)
    for (uint32_t r = 1; r <= SdifFCurrNbRow(f); r++)
      for (uint32_t c = 1; c <= SdifFCurrNbCol(f); c++)
        s << " " << SdifMatrixDataGetValue(m, r, c);
  w->lines.push_back(s.str());
  return w->stopAfter < 0 || (int)w->lines.size() < w->stopAfter;
}

// Only records that it was called, so a test can tell a read that was closed from one that never
// opened its file.
int onClose(SdifFileT *, void *user)
{
  ((Walk *)user)->closed = true;
  return 1;
}

} // namespace

using SdifFiles = SdifTest;

TEST_F(SdifFiles, WrittenFileReadsBack)
{
  std::string path = TempPath("sample.sdif");
  writeSample(path);
  EXPECT_EQ(SdifReports().size(), 0u);
  Walk w;
  size_t total = SdifReadFile(path.c_str(), nullptr, nullptr, nullptr, onMatrixData, onClose, &w);
  // The total covers the general header and the ASCII chunks as well as the data frames, so a full
  // read must return exactly the file's length.
  EXPECT_EQ(total, ReadBytes(path).size());
  EXPECT_TRUE(w.closed);
  EXPECT_EQ(w.lines, (std::vector<std::string>{
                         "1FQ0/1@0.5 1FQ0 1x5 100 0.5 1 0.25 2",
                         "XFRM/2@1 XMAT 3x3 1 2 3 4 5 6 7 8 9",
                         "1MRK/2@1.5 1LAB 6x1 'hello'",
                         "1FOB/1@2 1FQ0 1x4 220 1 1 0.5",
                         "1FOB/1@2 1FOF 1x7 500 1 50 0 0 0 0",
                         "XFRM/3@2.5 XDBL 2x1 0.1 -3.5",
                     }));
  EXPECT_EQ(SdifReports().size(), 0u);
}

// Walks the sample with the low-level calls and checks the bytes each one reports. The order is
// fixed: a frame's signature is read before its header, and SdifFReadAllASCIIChunks has already
// read the one of the first data frame. Hence each frame header counts 20 bytes, not 24, while a
// matrix header counts its full 16.
TEST_F(SdifFiles, MatrixSizesAndReadCounts)
{
  std::string path = TempPath("sample.sdif");
  writeSample(path);
  SdifFileT *f = SdifFOpen(path.c_str(), SdifModeRead);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(SdifFReadGeneralHeader(f), 16u);
  SdifFReadAllASCIIChunks(f);
  EXPECT_EQ(SdifFCurrSignature(f), S("1FQ0"));
  // Frame types taken over from the predefined ones, the file's own
  // "1FQ0" with its fifth column.
  SdifMatrixTypeT *fq0 = SdifGetMatrixType(f->MatrixTypesTable, S("1FQ0"));
  ASSERT_NE(fq0, nullptr);
  // The link to the predefined type must survive the trip through the file: the type chunk holds
  // just "1FQ0 {Extra}", and column number 5 comes out right only if the four inherited columns
  // are counted.
  EXPECT_NE(fq0->Pre, nullptr);
  EXPECT_STREQ(SdifMatrixTypeGetColumnName(fq0, 5), "Extra");
  EXPECT_STREQ(SdifNameValuesLGet(f->NameValues, "creator")->Value, "tests");
  EXPECT_STREQ(SdifStreamIDTableGetSID(f->StreamIDsTable, 1)->TreeWay, "a b");
  size_t bytes = 0;
  // Frame 1: skipped whole.
  EXPECT_EQ(SdifFReadFrameHeader(f), 20u);
  // The size includes the 16 bytes of time, stream and matrix count that the header call has
  // consumed, so 56 - 16 = 40 bytes are left to skip.
  EXPECT_EQ(SdifFSkipFrameData(f), (size_t)(f->CurrFramH->Size - 16));
  SdifFGetSignature(f, &bytes);
  // Frame 2: the 3 x 3 float4 matrix.
  EXPECT_EQ(SdifFReadFrameHeader(f), 20u);
  // 16 for the rest of the frame header, then 56 for the matrix: 16 of header, 36 for nine floats
  // and 4 of padding. Reading the data returns 40, so padding is counted with it.
  EXPECT_EQ(f->CurrFramH->Size, 16u + 56);
  EXPECT_EQ(SdifFReadMatrixHeader(f), 16u);
  EXPECT_EQ(SdifFReadMatrixData(f), 40u);
  SdifFGetSignature(f, &bytes);
  // Frame 3: five characters and the zero, two bytes of padding.
  EXPECT_EQ(SdifFReadFrameHeader(f), 20u);
  EXPECT_EQ(SdifFReadMatrixHeader(f), 16u);
  EXPECT_EQ(SdifFCurrNbRow(f), 6u);
  EXPECT_EQ(SdifFReadMatrixData(f), 8u);
  SdifFGetSignature(f, &bytes);
  // Frame 4: two matrices, the second read row by row.
  EXPECT_EQ(SdifFReadFrameHeader(f), 20u);
  EXPECT_EQ(SdifFCurrNbMatrix(f), 2u);
  // Skipping a whole matrix includes its header: 16, then four floats, which fill 16 bytes and
  // need no padding.
  EXPECT_EQ(SdifFSkipMatrix(f), 16u + 16);
  EXPECT_EQ(SdifFReadMatrixHeader(f), 16u);
  // A row read stops right after the seven floats, 28 bytes, and leaves the padding to the caller.
  // Without the padding call below, the next signature would be taken from the four filler bytes.
  EXPECT_EQ(SdifFReadOneRow(f), 28u);
  // Columns count from 1, so column 3 of 500, 1, 50 is 50. The lookup by name gets the column's
  // position from the matrix type.
  EXPECT_EQ(SdifFCurrOneRowCol(f, 3), 50.0);
  EXPECT_EQ(SdifFCurrOneRowColName(f, f->CurrMtrxT, "Frequency"), 500.0);
  // The amount is worked out from header plus data: 16 + 28 = 44, and 4 more bytes reach 48, a
  // multiple of 8.
  EXPECT_EQ(SdifFReadPadding(f, SdifPaddingCalculate(16 + 28)), 4u);
  SdifFGetSignature(f, &bytes);
  EXPECT_EQ(SdifFReadFrameHeader(f), 20u);
  EXPECT_EQ(SdifFSkipFrameData(f), 32u);
  // Running out of bytes exactly where a frame could start is the normal end: the call returns the
  // end tag and the signature becomes 0, but no error is left on the file.
  EXPECT_EQ(SdifFGetSignature(f, &bytes), eSdifTagEof);
  EXPECT_EQ(SdifFCurrSignature(f), 0u);
  EXPECT_EQ(SdifFLastError(f), nullptr);
  SdifFClose(f);
}

// Decodes the sample with a Python script, so a mistake made alike in the library's writer and
// reader cannot cancel out. The text fixes details that a round trip would hide: stream numbers
// and times of the ASCII chunks, the order of names and types in them, and text lengths without
// padding.
TEST_F(SdifFiles, IndependentReaderDecodesLibraryFile)
{
  std::string path = TempPath("sample.sdif");
  writeSample(path);
  tavotest::RunOptions opts;
  // Anything the script prints as a complaint then lands in the compared text and fails the test
  // with the message visible.
  opts.mergeStderr = true;
  const std::string out =
      tavotest::run({tavotest::pythonPath(), TAVO_TEST_DATA_DIR "/sdif_reader.py", path}, opts).out;
  EXPECT_EQ(
      out,
      "H 3 1\n"
      "F 1NVT 4294967293 1.7976931348623157e+308 1 56\n"
      "M 1NVT 0301 19 1 'a\\t1\\ncreator\\ttests\\n\\x00'\n"
      "F 1TYP 4294967294 1.7976931348623157e+308 1 152\n"
      "M 1TYP 0301 114 1 '  1MTD  XDBL\\t{V}\\n  1MTD  XMAT\\t{A, B, C}\\n  1MTD  1FQ0\\t{Extra}\\n"
      "  1FTD  XFRM\\n\\t{\\n\\t  XMAT\\tValues;\\n\\t  XDBL\\tDoubles;\\n\\t}\\n\\x00'\n"
      "F 1IDS 4294967292 1.7976931348623157e+308 1 48\n"
      "M 1IDS 0301 13 1 ' 1 src:a b;\\n\\x00'\n"
      "F 1FQ0 1 0.5 1 56\n"
      "M 1FQ0 0004 1 5 100.0 0.5 1.0 0.25 2.0\n"
      "F XFRM 2 1.0 1 72\n"
      "M XMAT 0004 3 3 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0\n"
      "F 1MRK 2 1.5 1 40\n"
      "M 1LAB 0301 6 1 'hello\\x00'\n"
      "F 1FOB 1 2.0 2 96\n"
      "M 1FQ0 0004 1 4 220.0 1.0 1.0 0.5\n"
      "M 1FOF 0004 1 7 500.0 1.0 50.0 0.0 0.0 0.0 0.0\n"
      "F XFRM 3 2.5 1 48\n"
      "M XDBL 0008 2 1 0.1 -3.5\n"
      "END\n");
}

// The reverse check: bytes laid out by hand, with no help from the library's writer, must be
// understood by its reader. It also brings in shapes the sample lacks: a frame of unknown size,
// integers, a frame without matrices and a matrix without rows.
TEST_F(SdifFiles, HandMadeFixtureReadsBack)
{
  Bytes b;
  b.sig("SDIF").u32(8).u32(3).u32(1);
  // 1NVT chunk: "k\tv\n\0" in a 5 x 1 text matrix.
  b.sig("1NVT").u32(16 + 24).f64(1.7976931348623157e308).u32(0xFFFFFFFD).u32(1);
  b.sig("1NVT").u32(0x0301).u32(5).u32(1).text("k\tv\n", 5).zeros(3);
  // 1FQ0, stream 4, t = 0.25: one 2 x 4 float4 matrix.
  b.sig("1FQ0").u32(16 + 48).f64(0.25).u32(4).u32(1);
  // Two rows of four float4 values fill 32 bytes, so the matrix is 16 + 32 = 48 with no padding.
  b.sig("1FQ0").u32(0x0004).u32(2).u32(4);
  for (float v : {110.f, 1.f, 2.f, 0.5f, 220.f, 0.75f, 3.f, 0.25f})
    b.f32(v);
  // 1TRC of unknown size, one int2 matrix of 1 x 3 (6 bytes + 2 padding).
  b.sig("1TRC").u32(0xFFFFFFFF).f64(0.5).u32(4).u32(1);
  // The int2 values are packed two to a word: 0xFFFE0001 is -2 and 1, and the upper half of
  // 0x00070000 is 7. Its lower half is the two bytes of padding, which must not show up as a
  // fourth value.
  b.sig("1TRC").u32(0x0102).u32(1).u32(3).u32(0xFFFE0001).u32(0x00070000);
  // A frame without matrices.
  b.sig("1FQ0").u32(16).f64(0.75).u32(5).u32(0);
  // A matrix of 0 rows: its header, no data and no padding.
  b.sig("1FQ0").u32(16 + 16).f64(1.0).u32(6).u32(1);
  b.sig("1FQ0").u32(0x0004).u32(0).u32(4);
  std::string path = TempPath("fixture.sdif");
  WriteBytes(path, b.b);

  Walk w;
  size_t total = SdifReadFile(path.c_str(), nullptr, nullptr, nullptr, onMatrixData, nullptr, &w);
  // Unknown size or not, each byte must be accounted for. The frame without matrices adds no line,
  // whereas the one of 0 rows still reaches the callback and yields a line with no values.
  EXPECT_EQ(total, b.b.size());
  EXPECT_EQ(w.lines, (std::vector<std::string>{"1FQ0/4@0.25 1FQ0 2x4 110 1 2 0.5 220 0.75 3 0.25",
                                               "1TRC/4@0.5 1TRC 1x3 -2 1 7", "1FQ0/6@1 1FQ0 0x4"}));
  SdifQueryTreeT *tree = SdifCreateQueryTree(4);
  SdifQuery(path.c_str(), nullptr, tree);
  // Four data frames and three matrices, more elements than the 4 passed at creation. The 1NVT
  // chunk is left out, otherwise its huge time would show up in tmax.
  ASSERT_EQ(tree->num, 7);
  EXPECT_EQ(tree->nummatrix, 3);
  EXPECT_EQ(tree->tmin, 0.25);
  EXPECT_EQ(tree->tmax, 1.0);
  SdifFreeQueryTree(tree);
  EXPECT_EQ(SdifReports().size(), 0u);
}

// Reads the ASCII chunks into tables, writes them again from those tables and appends the data
// frames unchanged. The result must equal the source byte for byte, so order, spacing and padding
// of the generated text have to be stable across a read.
TEST_F(SdifFiles, AsciiChunksRoundTripToTheSameBytes)
{
  std::string path = TempPath("sample.sdif"), copy = TempPath("copy.sdif");
  writeSample(path);
  std::vector<unsigned char> original = ReadBytes(path);
  SdifFileT *in = SdifFOpen(path.c_str(), SdifModeRead);
  SdifFReadGeneralHeader(in);
  SdifFReadAllASCIIChunks(in);
  SdiffPosT firstFrame = 0;
  SdifFGetPos(in, &firstFrame);
  // Reading the chunks ends only once the signature of the first data frame has been consumed, so
  // the frame starts 4 bytes before the current position.
  firstFrame -= 4;
  SdifFileT *out = SdifFOpen(copy.c_str(), SdifModeWrite);
  // The tables are swapped rather than assigned, so each file still holds one full set of its own
  // when it is closed and no table belongs to both.
  std::swap(in->NameValues, out->NameValues);
  std::swap(in->MatrixTypesTable, out->MatrixTypesTable);
  std::swap(in->FrameTypesTable, out->FrameTypesTable);
  std::swap(in->StreamIDsTable, out->StreamIDsTable);
  SdifFWriteGeneralHeader(out);
  SdifFWriteAllASCIIChunks(out);
  Sdiffwrite(original.data() + firstFrame, 1, original.size() - (size_t)firstFrame, out);
  SdifFClose(out);
  SdifFClose(in);
  std::vector<unsigned char> copied = ReadBytes(copy);
  ASSERT_EQ(copied.size(), original.size());
  size_t diff = 0;
  // Finds the position of the first difference, which says far more in a failure than two unequal
  // buffers. The size check above keeps the index within both.
  while (diff < copied.size() && copied[diff] == original[diff])
    diff++;
  EXPECT_EQ(diff, original.size()) << "first difference at byte " << diff;
}

// No general header is written here, so the first frame starts at byte 0 and the offsets below are
// plain. With empty tables the chunk writer puts out nothing at all, but a name-value table that
// exists is written even when it holds no pair.
TEST_F(SdifFiles, AsciiChunkSizes)
{
  std::string path = TempPath("nvt.sdif");
  SdifFileT *f = SdifFOpen(path.c_str(), SdifModeWrite);
  EXPECT_EQ(SdifFWriteAllASCIIChunks(f), 0u); // nothing to write
  SdifNameValuesLNewTable(f->NameValues, SDIF_NVT_STREAMID);
  SdifNameValuesLNewTable(f->NameValues, SDIF_NVT_STREAMID);
  SdifNameValuesLPutCurrNVT(f->NameValues, "a", "1");
  // An empty table and one of five text bytes: 24 + 40 and 24 + 16 + 24.
  EXPECT_EQ(SdifFWriteAllASCIIChunks(f), 24u + 24 + 24u + 24);
  SdifFClose(f);
  std::vector<unsigned char> b = ReadBytes(path);
  ASSERT_EQ(b.size(), 96u);
  // Lowest byte of the big-endian size at offsets 4 to 7: 48 - 8 = 40. In the same way, offset 11
  // of a matrix header is the lowest byte of its row count.
  EXPECT_EQ(b[7], 40);           // first frame size
  EXPECT_EQ(b[48 + 7], 40);      // second frame size
  EXPECT_EQ(b[48 + 24 + 11], 5); // rows of the second text matrix
}

TEST_F(SdifFiles, GeneralHeaderErrors)
{
  // One damaged or unusual header per row, with the return value and last error tag it must give.
  // Failures return 0. Versions 2 and 4 are both refused around the accepted 3, and a size of 4 is
  // refused although the bytes for version and type are present.
  struct Case {
    const char *name;
    Bytes bytes;
    size_t result;
    int tag;
  } cases[] = {
      {"signature", Bytes().sig("SDIX").u32(8).u32(3).u32(1), 0, eSdifTagBadHeader},
      {"old", Bytes().sig("SDIF").u32(8).u32(2).u32(1), 0, eSdifTagBadFormatVersion},
      {"new", Bytes().sig("SDIF").u32(8).u32(4).u32(1), 0, eSdifTagBadFormatVersion},
      {"small", Bytes().sig("SDIF").u32(4).u32(3).u32(1), 0, eSdifTagBadHeader},
      {"short", Bytes().sig("SDIF").u32(8).u32(3), 0, eSdifTagEof},
      {"long", Bytes().sig("SDIF").u32(12).u32(3).u32(1).u32(0).sig("1FQ0"), 16, eSdifTagNoError},
  };
  for (Case &c : cases) {
    std::string path = TempPath(c.name);
    WriteBytes(path, c.bytes.b);
    SdifFileT *f = SdifFOpen(path.c_str(), SdifModeRead);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(SdifFReadGeneralHeader(f), c.result) << c.name;
    EXPECT_EQ(SdifFLastErrorTag(f), c.tag) << c.name;
    // The one accepted row has a header size of 12, four bytes more than usual. The call still
    // returns 16, yet the extra bytes must have been passed over, or the next signature would read
    // as 0 instead of 1FQ0.
    if (c.tag == eSdifTagNoError) {
      size_t n = 0;
      SdifFGetSignature(f, &n);
      EXPECT_EQ(SdifFCurrSignature(f), S("1FQ0"));
    }
    SdifFClose(f);
  }
}

TEST_F(SdifFiles, OpeningNamesAndModes)
{
  std::string path = TempPath("x.sdif");
  WriteBytes(path, Bytes().sig("SDIF").u32(8).u32(3).u32(1).b);
  SdifFileT *f = SdifFOpen((path + "::#1").c_str(), SdifModeRead);
  ASSERT_NE(f, nullptr);
  // What follows "::" is a selection: it is taken off the name used to open the file and parsed
  // into f->Selection, here stream 1.
  EXPECT_EQ(std::string(f->Name), path);
  EXPECT_EQ(SdifSelectGetFirstInt(f->Selection->stream, -1), 1);
  EXPECT_EQ(f->IsSeekable, 1);
  // Slots are handed out in order from 0, and the returned index is what SdifFGetUserData expects
  // later. Once all are taken, one more add returns -1, reports it and leaves the count as it was.
  for (int i = 0; i < SDIF_MAX_USERDATA; i++)
    EXPECT_EQ(SdifFAddUserData(f, &i), i);
  // Cleared so that the report looked for below can only come from the refused add.
  SdifReports().clear();
  int extra = 0;
  EXPECT_EQ(SdifFAddUserData(f, &extra), -1);
  EXPECT_EQ(f->NbUserData, SDIF_MAX_USERDATA);
  EXPECT_TRUE(SdifReported(eSdifTagArrayPosition));
  EXPECT_EQ(SdifFGetUserData(f, SDIF_MAX_USERDATA), nullptr);
  EXPECT_EQ(SdifFGetUserData(f, -1), nullptr);
  SdifFClose(f);

  SdifReports().clear();
  // Standard input cannot be written to. Two reports follow in this order: the specific one about
  // the name and mode, then the general one that the file could not be opened.
  EXPECT_EQ(SdifFOpen("stdin", SdifModeWrite), nullptr);
  ASSERT_EQ(SdifReports().size(), 2u);
  EXPECT_EQ(SdifReports()[0].tag, eSdifTagBadStdFile);
  EXPECT_NE(SdifReports()[0].message.find("Bad standart file or bad mode (1), stdin"),
            std::string::npos);
  EXPECT_EQ(SdifReports()[1].tag, eSdifTagFileNotFound);
  SdifReports().clear();
  // The message must quote the name as the caller gave it, selection included, not the shortened
  // file name.
  std::string missing = TempPath("missing.sdif") + "::#2";
  EXPECT_EQ(SdifFOpen(missing.c_str(), SdifModeRead), nullptr);
  ASSERT_EQ(SdifReports().size(), 1u);
  EXPECT_NE(SdifReports()[0].message.find("\"" + missing + "\""), std::string::npos);
  // 7 is not one of the open modes; the file itself exists, so the mode alone causes the refusal.
  EXPECT_EQ(SdifFOpen(path.c_str(), 7), nullptr);
  EXPECT_TRUE(SdifReported(eSdifTagBadMode));

  // For writing, "-" means standard output. It counts as not seekable, so patching a frame header,
  // which has to go back in the stream, is refused with -1.
  SdifFileT *out = SdifFOpen("-", SdifModeWrite);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Stream, stdout);
  EXPECT_EQ(out->IsSeekable, 0);
  EXPECT_EQ(SdifUpdateFrameHeader(out, 16, 0), -1);
  SdifFClose(out);
}

// With 0xFFFFFFFF in the size field there is no length to jump by, so the skip has to go through
// the matrix headers and take each length from type, rows and columns.
TEST_F(SdifFiles, UnknownSizeFrameIsSkippedMatrixByMatrix)
{
  Bytes b;
  b.sig("SDIF").u32(8).u32(3).u32(1);
  b.sig("1FOB").u32(0xFFFFFFFF).f64(1).u32(0).u32(2);
  b.sig("1FQ0").u32(4).u32(1).u32(1).f32(1).zeros(4);
  b.sig("1CHA").u32(4).u32(1).u32(2).f32(1).f32(2);
  b.sig("1FQ0").u32(16).f64(2).u32(0).u32(0);
  std::string path = TempPath("u.sdif");
  WriteBytes(path, b.b);
  SdifFileT *f = SdifFOpen(path.c_str(), SdifModeRead);
  SdifFReadGeneralHeader(f);
  // No ASCII chunk: only the first frame's signature is read, and kept.
  EXPECT_EQ(SdifFReadAllASCIIChunks(f), 4u);
  EXPECT_EQ(SdifFCurrSignature(f), S("1FOB"));
  EXPECT_EQ(SdifFReadFrameHeader(f), 20u);
  // The first matrix is 16 + 4 + 4 of padding, the second 16 + 8 with none. If padding were
  // missed, the skip would land 4 bytes early and the next signature would not be 1FQ0.
  EXPECT_EQ(SdifFSkipFrameData(f), 24u + 24);
  size_t n = 0;
  SdifFGetSignature(f, &n);
  EXPECT_EQ(SdifFCurrSignature(f), S("1FQ0"));
  SdifFClose(f);
}

// Selections given in the file name, reads that end early or never start, and the query tree of
// the sample.
TEST_F(SdifFiles, SelectionOfStreamsAndEarlyStop)
{
  std::string path = TempPath("sample.sdif");
  writeSample(path);
  Walk w;
  EXPECT_GT(
      SdifReadFile((path + "::#2").c_str(), nullptr, nullptr, nullptr, onMatrixData, nullptr, &w),
      0u);
  EXPECT_EQ(w.lines, (std::vector<std::string>{"XFRM/2@1 XMAT 3x3 1 2 3 4 5 6 7 8 9",
                                               "1MRK/2@1.5 1LAB 6x1 'hello'"}));
  Walk m;
  // Conditions combine: the matrix must be 1FOF and the frame's time within 1.5 to 2, both ends
  // included, since the frame at 2 is delivered. Its 1FQ0 matrix is dropped although the frame
  // itself matches.
  SdifReadFile((path + "::/1FOF @1.5-2").c_str(), nullptr, nullptr, nullptr, onMatrixData, nullptr,
               &m);
  EXPECT_EQ(m.lines, (std::vector<std::string>{"1FOB/1@2 1FOF 1x7 500 1 50 0 0 0 0"}));
  Walk first;
  // The data callback returns 0 after the first matrix. That ends the read but not the cleanup:
  // the close callback must still run. For a file that cannot be opened it must not run.
  first.stopAfter = 1;
  SdifReadFile(path.c_str(), nullptr, nullptr, nullptr, onMatrixData, onClose, &first);
  EXPECT_EQ(first.lines.size(), 1u);
  EXPECT_TRUE(first.closed);
  Walk none;
  EXPECT_EQ(SdifReadFile(TempPath("none.sdif").c_str(), nullptr, nullptr, nullptr, onMatrixData,
                         onClose, &none),
            0u);
  EXPECT_FALSE(none.closed);

  SdifQueryTreeT *tree = SdifCreateQueryTree(1);
  SdifQuery(path.c_str(), nullptr, tree);
  std::map<std::string, int> counts;
  for (int i = 0; i < tree->num; i++) {
    // Elements with a negative parent are frames, keyed by signature and stream; the others are
    // matrices, keyed by their own signature and that of the frame found through the parent index.
    // So XFRM on streams 2 and 3 gives two frame keys, while the counts of equal matrix keys add
    // up.
    const SdifQueryTreeElemT &e = tree->elems[i];
    std::string key = SdifSignatureToString(e.sig);
    key += e.parent < 0 ? "/" + std::to_string(e.stream)
                        : " in " + std::string(SdifSignatureToString(tree->elems[e.parent].sig));
    counts[key] += e.count;
  }
  EXPECT_EQ(counts, (std::map<std::string, int>{{"1FQ0/1", 1},
                                                {"1FQ0 in 1FQ0", 1},
                                                {"XFRM/2", 1},
                                                {"XMAT in XFRM", 1},
                                                {"1MRK/2", 1},
                                                {"1LAB in 1MRK", 1},
                                                {"1FOB/1", 1},
                                                {"1FQ0 in 1FOB", 1},
                                                {"1FOF in 1FOB", 1},
                                                {"XFRM/3", 1},
                                                {"XDBL in XFRM", 1}}));
  EXPECT_EQ(tree->nummatrix, 6);
  SdifFreeQueryTree(tree);
}

// Every cut of a small file: reading ends with an error or at a frame end,
// never past a buffer (checked under ASan). With a selection the cut may fall
// into skipped frames and matrices; skipped frames after the last selected
// one are not counted in the total, so a cut at a frame end just reads
// without a report.
TEST_F(SdifFiles, EveryTruncationEndsWithAnError)
{
  std::string path = TempPath("sample.sdif"), cut = TempPath("cut.sdif");
  writeSample(path);
  std::vector<unsigned char> whole = ReadBytes(path);
  std::vector<size_t> ends = frameEnds(whole);
  // Guards the test itself: if the size fields did not lead exactly to the end of the file, the
  // clean cuts below would be misjudged.
  ASSERT_EQ(ends.back(), whole.size());
  // Tries each length from 0 up to one byte short of the whole file, first without and then with a
  // selection, because skipping takes other paths through the reader than reading does.
  for (size_t n = 0; n < whole.size(); n++) {
    WriteBytes(cut, std::vector<unsigned char>(whole.begin(), whole.begin() + (long)n));
    for (const char *selection : {"", "::#2 /XMAT"}) {
      SdifReports().clear();
      Walk w;
      size_t total = SdifReadFile((cut + selection).c_str(), nullptr, nullptr, nullptr,
                                  onMatrixData, nullptr, &w);
      // Length 16, the general header alone, counts as a clean end too; length 0 does not, and
      // must fail with a total of 0.
      bool atFrameEnd = std::find(ends.begin(), ends.end(), n) != ends.end();
      bool failed = total == 0 || !SdifReports().empty();
      if (atFrameEnd && !selection[0])
        EXPECT_EQ(total, n) << "cut at " << n;
      else if (atFrameEnd)
        EXPECT_TRUE(SdifReports().empty()) << "cut at " << n << selection;
      else
        EXPECT_TRUE(failed) << "cut at " << n << selection;
      // Holds in each case: the reader may not claim more bytes than the cut file has, for example
      // by adding a skipped size that runs past the end.
      EXPECT_LE(total, n);
    }
  }
}

namespace {

// Handed to the open callback as its user pointer: which file to shorten, and to what length.
struct CutUnderRead {
  std::string path;
  off_t at;
};

// The open callback cuts the file at a frame's end: a truncation by another
// process once the reader has opened and sized the file.
int cutAtOpen(SdifFileT *, void *user)
{
  const CutUnderRead *c = (const CutUnderRead *)user;
  EXPECT_EQ(truncate(c->path.c_str(), c->at), 0);
  return 1;
}

} // namespace

// A file that ends before the size it had when opened, even at a frame's end,
// ends the read with an error.
TEST_F(SdifFiles, FileCutUnderTheReadEndsWithAnError)
{
  std::string path = TempPath("long.sdif");
  SdifFileT *f = SdifFOpen(path.c_str(), SdifModeWrite);
  ASSERT_NE(f, nullptr);
  SdifFWriteGeneralHeader(f);
  SdifFWriteAllASCIIChunks(f);
  const SdifSignature fq0 = SdifStringToSignature("1FQ0");
  for (int i = 0; i < 20000; ++i) { // several times the stream's buffer
    float v[4] = {(float)i, 1, 2, 3};
    SdifFWriteFrameAndOneMatrix(f, fq0, 1, 0.01 * i, fq0, eSdifFloat4, 1, 4, v);
  }
  SdifFClose(f);
  const std::vector<unsigned char> whole = ReadBytes(path);
  const std::vector<size_t> ends = frameEnds(whole);
  ASSERT_EQ(ends.back(), whole.size());
  // Each frame takes 24 + 16 + 16 = 56 bytes. The list has 20001 ends, so entry 10000 is 16 +
  // 10000 * 56 = 560016, a frame end about halfway through 1120016 bytes and above the 524288
  // required below.
  CutUnderRead cut{path, (off_t)ends[ends.size() / 2]};
  ASSERT_GT(cut.at, 1 << 19);
  SdifReports().clear();
  size_t total = SdifReadFile(path.c_str(), cutAtOpen, nullptr, nullptr, nullptr, nullptr, &cut);
  // The frames before the cut are still read and counted in full; the loss shows as a single
  // report, not as a total of 0.
  EXPECT_EQ(total, (size_t)cut.at);
  ASSERT_EQ(SdifReports().size(), 1u);
  EXPECT_EQ(SdifReports()[0].tag, eSdifTagEof);
  EXPECT_NE(SdifReports()[0].message.find("file ended at " + std::to_string(cut.at) + " of its " +
                                          std::to_string(whole.size()) + " bytes"),
            std::string::npos)
      << SdifReports()[0].message;

  // The same file read whole, as it now is: no error.
  SdifReports().clear();
  // Opened anew, the file's size at opening is already the shorter one, so the same bytes now form
  // a complete file. This shows that the error came from the change during the read, not from the
  // contents.
  EXPECT_EQ(SdifReadFile(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            (size_t)cut.at);
  EXPECT_TRUE(SdifReports().empty());
}

// Damaged bytes anywhere (huge sizes, counts, unknown types) never crash.
TEST_F(SdifFiles, DamagedBytesAreHandled)
{
  std::string path = TempPath("sample.sdif"), bad = TempPath("bad.sdif");
  writeSample(path);
  std::vector<unsigned char> whole = ReadBytes(path);
  for (unsigned char value : {0xFF, 0x00}) {
    for (size_t i = 0; i < whole.size(); i++) {
      std::vector<unsigned char> b = whole;
      b[i] = value;
      WriteBytes(bad, b);
      Walk w;
      size_t total =
          SdifReadFile(bad.c_str(), nullptr, nullptr, nullptr, onMatrixData, nullptr, &w);
      EXPECT_LE(total, b.size());
      // The 0xFF round also goes through the query tree, which collects frames and matrices by a
      // route of its own and has to cope with the same huge sizes and counts.
      if (value == 0xFF) {
        SdifQueryTreeT *tree = SdifCreateQueryTree(8);
        SdifQuery(bad.c_str(), nullptr, tree);
        SdifFreeQueryTree(tree);
      }
    }
  }
}

// Checks that oddities in the data are reported without losing it, and that a predefined frame
// type is taken into the file's own table once, however many frames use it.
TEST_F(SdifFiles, ConsistencyChecksWhileReading)
{
  Bytes b;
  b.sig("SDIF").u32(8).u32(3).u32(1);
  // 1FQ0 frame, stream 0, holding a 1PIC matrix (not a component) and an
  // Int8 matrix (read as float4 after a warning).
  b.sig("1FQ0").u32(16 + 24 + 24).f64(0).u32(0).u32(2);
  b.sig("1PIC").u32(4).u32(1).u32(1).f32(3).zeros(4);
  // One value of 8 bytes or one float4 with its padding both fill 8 bytes, so reading this as
  // float4 gives 5 and keeps the reader in step with the frame that follows.
  b.sig("1FQ0").u32(0x0108).u32(1).u32(1).f32(5).zeros(4);
  // 1FQ0 frame, stream 1, one 1FQ0 matrix.
  b.sig("1FQ0").u32(16 + 24).f64(1).u32(1).u32(1);
  b.sig("1FQ0").u32(4).u32(1).u32(1).f32(7).zeros(4);
  std::string path = TempPath("check.sdif");
  WriteBytes(path, b.b);

  Walk w;
  SdifReadFile(path.c_str(), nullptr, nullptr, nullptr, onMatrixData, nullptr, &w);
  // Both odd matrices are still delivered: the reports are warnings and do not stop the read.
  EXPECT_EQ(w.lines, (std::vector<std::string>{"1FQ0/0@0 1PIC 1x1 3", "1FQ0/0@0 1FQ0 1x1 5",
                                               "1FQ0/1@1 1FQ0 1x1 7"}));
  EXPECT_TRUE(SdifReported(eSdifTagMatrixNotInFrame));
  EXPECT_TRUE(SdifReported(eSdifTagDataTypeNotHandled));

  SdifFileT *f = SdifFOpen(path.c_str(), SdifModeRead);
  SdifFReadGeneralHeader(f);
  SdifFReadAllASCIIChunks(f);
  SdifFReadFrameHeader(f);
  // The file defines no types, so the first 1FQ0 header must have put an entry into its table,
  // linked through Pre to the predefined type and set as the current frame type.
  SdifFrameTypeT *taken = SdifGetFrameType(f->FrameTypesTable, S("1FQ0"));
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->Pre, SdifGetFrameType(gSdifPredefinedTypes->FrameTypesTable, S("1FQ0")));
  EXPECT_EQ(f->CurrFramT, taken);
  SdifFSkipFrameData(f);
  size_t n = 0;
  SdifFGetSignature(f, &n);
  SdifFReadFrameHeader(f);
  // The second 1FQ0 frame must find that same entry. A new one for each frame would change the
  // pointer and raise the table's count above 1.
  EXPECT_EQ(f->CurrFramT, taken);
  EXPECT_EQ(f->FrameTypesTable->NbData, 1u);
  SdifFClose(f);

  SdifQueryTreeT *tree = SdifCreateQueryTree(2);
  SdifQuery(path.c_str(), nullptr, tree);
  // Elements are in file order, each frame followed by its matrices: 0 is the frame on stream 0, 1
  // and 2 its matrices, 3 the frame on stream 1 and 4 its matrix. So the parent of 4 is 3.
  ASSERT_EQ(tree->num, 5);
  EXPECT_EQ(tree->nummatrix, 3);
  EXPECT_EQ(tree->elems[0].parent, -1);
  EXPECT_EQ(tree->elems[0].stream, 0u);
  EXPECT_EQ(tree->elems[1].parent, 0);
  EXPECT_EQ(tree->elems[3].stream, 1u);
  EXPECT_EQ(tree->elems[4].parent, 3);
  SdifFreeQueryTree(tree);
}

// Several damaged bytes at once, from a fixed seed.
TEST_F(SdifFiles, RandomDamageIsHandled)
{
  std::string path = TempPath("sample.sdif"), bad = TempPath("bad.sdif");
  writeSample(path);
  std::vector<unsigned char> whole = ReadBytes(path);
  int rounds = FuzzRounds();
  FuzzRandom next{12345};
  for (int round = 0; round < rounds; round++) {
    std::vector<unsigned char> b = whole;
    // One to six bytes change per round. In about a quarter of the rounds the copy is also cut
    // short, possibly to nothing; this comes last, as picking a byte to change needs a buffer that
    // is not empty.
    int changes = 1 + (int)(next() % 6);
    for (int c = 0; c < changes; c++)
      b[next() % b.size()] = (unsigned char)next();
    if (next() % 4 == 0)
      b.resize(next() % b.size());
    WriteBytes(bad, b);
    Walk w;
    SdifReadFile(bad.c_str(), nullptr, nullptr, nullptr, onMatrixData, nullptr, &w);
    SdifFileT *f = SdifFOpen(bad.c_str(), SdifModeRead);
    ASSERT_NE(f, nullptr);
    if (SdifFReadGeneralHeader(f)) {
      SdifFReadAllASCIIChunks(f);
      size_t n = 0;
      // The caps of 100 frames and 16 matrices keep a damaged count from making a round endless. A
      // signature of 0 means the end or nothing usable.
      for (int frames = 0; SdifFCurrSignature(f) && frames < 100; frames++) {
        if (!SdifFReadFrameHeader(f))
          break;
        if (next() % 2) {
          SdifFSkipFrameData(f);
        } else {
          // Leaving this loop early, by the cap or a failed header, puts the stream somewhere
          // inside the frame. The signature read next then takes whatever bytes are there, which
          // is one more kind of damage for the header reader.
          for (uint32_t m = 0; m < SdifFCurrNbMatrix(f) && m < 16; m++) {
            if (!SdifFReadMatrixHeader(f))
              break;
            if (next() % 2)
              SdifFReadMatrixData(f);
            else
              SdifFSkipMatrixData(f);
          }
        }
        SdifFGetSignature(f, &n);
      }
    }
    SdifFClose(f);
  }
}

namespace {

// State for one import: the selection goes in, the rest comes out. importOpen fills the table name
// and the stream mask, importData the items seen. The mask is released by the test with
// SdifSelectFreeIntMask after the read.
struct Import {
  const char *selection;
  std::vector<std::string> seen;
  std::string tableName;
  SdifSelectIntMaskT streams;
};

// Runs once the ASCII chunks can be queried and before any data is delivered, so the selection set
// here governs the whole read. The selection must be replaced before the mask is taken, or the
// mask would describe the old one.
int importOpen(SdifFileT *f, void *user)
{
  Import *im = (Import *)user;
  // Index 0 is expected because nothing else has added user data to this file; importData relies
  // on it to find the import again.
  EXPECT_EQ(SdifFAddUserData(f, im), 0);
  SdifReplaceSelection(im->selection, f->Selection);
  SdifSelectGetIntMask(f->Selection->stream, &im->streams);
  SdifListT *tables = SdifNameValueTableList(SdifFNameValueList(f));
  if (SdifListInitLoop(tables))
    while (SdifListIsNext(tables)) {
      SdifNameValueTableT *t = (SdifNameValueTableT *)SdifListGetNext(tables);
      SdifNameValueT *nv = SdifNameValueTableGetNV(t, "TableName");
      if (nv)
        im->tableName = SdifNameValueGetValue(nv);
    }
  return 1;
}

// Records a matrix as "M000/0: 60 1 [pitch]" or "1LAB/0:note". It takes its state from the file's
// user data and checks that this is the same pointer as the callback's own argument.
int importData(SdifFileT *f, int, void *user)
{
  Import *im = (Import *)SdifFGetUserData(f, 0);
  EXPECT_EQ(im, user);
  SdifMatrixDataT *m = SdifFCurrMatrixData(f);
  std::string item = std::string(SdifSignatureToString(SdifFCurrMatrixSignature(f))) + "/" +
                     std::to_string(SdifFCurrID(f)) + ":";
  if (SdifFCurrDataType(f) == eSdifText) {
    // The length is the column count alone, which suits labels written as one row of n columns.
    // Text written as n rows of one column, like the sample's 1LAB, would give a single character
    // here.
    item += std::string((const char *)SdifFCurrMatrixDataPointer(f), SdifFCurrNbCol(f));
  } else {
    // Sized as rows times columns before the copy, because the copy writes that many floats; its
    // return value must confirm the number. Values are cut to whole numbers for the text, which
    // suits the 60, 61 and 1 used here.
    std::vector<float> values((size_t)SdifFCurrNbRow(f) * SdifFCurrNbCol(f));
    EXPECT_EQ(SdifCopyMatrixDataToFloat4(m, values.data()), values.size());
    for (float v : values)
      item += " " + std::to_string((int)v);
    SdifMatrixTypeT *t =
        SdifGetMatrixType(SdifFGetMatrixTypesTable(f), SdifFCurrMatrixSignature(f));
    if (t && SdifMatrixTypeGetColumnName(t, 1))
      item += std::string(" [") + SdifMatrixTypeGetColumnName(t, 1) + "]";
  }
  im->seen.push_back(item);
  return 1;
}

} // namespace

// The calls a container writer and reader make: own types, a name-value
// table, label and value streams, a selection replaced on opening.
TEST_F(SdifFiles, ContainerStyleWriteAndRead)
{
  std::string path = TempPath("kelo.sdif");
  SdifFileT *f = SdifFOpen(path.c_str(), SdifModeWrite);
  ASSERT_NE(f, nullptr);
  f->TextStream = stdout;
  SdifNameValuesLNewTable(SdifFNameValueList(f), SDIF_NVT_STREAMID);
  SdifNameValuesLPutCurrNVT(SdifFNameValueList(f), "TableName", "tracks");
  // In the written table a tab separates a name from its value, so this value, which holds a tab
  // itself, is put in through the Translate call.
  SdifNameValuesLPutCurrNVTTranslate(SdifFNameValueList(f), "KeLo.Track.Name", "two\twords");
  SdifMatrixTypeT *mt = SdifCreateMatrixType(S("M000"), nullptr);
  SdifMatrixTypeInsertTailColumnDef(mt, "pitch");
  SdifMatrixTypeInsertTailColumnDef(mt, "unnamed");
  SdifPutMatrixType(SdifFGetMatrixTypesTable(f), mt);
  SdifFrameTypeT *ft = SdifCreateFrameType(S("M000"), nullptr);
  SdifFrameTypePutComponent(ft, S("M000"), "Track-0-MatrixData");
  SdifFrameTypePutComponent(ft, S("1LAB"), "Track-0-Labels");
  SdifPutFrameType(SdifFGetFrameTypesTable(f), ft);
  SdifFWriteGeneralHeader(f);
  SdifFWriteAllASCIIChunks(f);
  for (uint32_t stream : {0u, 10000u}) {
    float values[2] = {60.f + (float)stream / 10000, 1};
    const char *label = stream ? "b" : "note";
    // The frame header is written before the matrices, so the full size must be known in advance;
    // nothing patches it later as for the sample's 1FOB frame. The label's length excludes the
    // closing zero, and the same length must be given to SdifFWriteMatrix.
    size_t size = SdifSizeOfFrameHeader() + SdifSizeOfMatrix(eSdifFloat4, 1, 2) +
                  SdifSizeOfMatrix(eSdifText, 1, (uint32_t)strlen(label));
    SdifFSetCurrFrameHeader(f, S("M000"), (uint32_t)size, 2, stream, 0.25);
    SdifFWriteFrameHeader(f);
    SdifFWriteMatrix(f, S("M000"), eSdifFloat4, 1, 2, values);
    SdifFWriteMatrix(f, S("1LAB"), eSdifText, 1, (uint32_t)strlen(label), label);
  }
  SdifFClose(f);
  EXPECT_EQ(SdifReports().size(), 0u);

  Import all{"", {}, "", {}};
  EXPECT_GT(SdifReadFile(path.c_str(), importOpen, nullptr, nullptr, importData, nullptr, &all),
            0u);
  EXPECT_EQ(all.tableName, "tracks");
  EXPECT_EQ(all.seen, (std::vector<std::string>{"M000/0: 60 1 [pitch]", "1LAB/0:note",
                                                "M000/10000: 61 1 [pitch]", "1LAB/10000:b"}));
  EXPECT_EQ(all.streams.num, 0u);
  SdifSelectFreeIntMask(&all.streams);
  // The selection stands without "::" because it is handed over on its own and not as part of a
  // file name. It keeps labels of stream 10000 only, so of the four matrices just the label "b"
  // arrives.
  Import one{"#10000 /1LAB", {}, "", {}};
  SdifReadFile(path.c_str(), importOpen, nullptr, nullptr, importData, nullptr, &one);
  EXPECT_EQ(one.seen, (std::vector<std::string>{"1LAB/10000:b"}));
  EXPECT_EQ(one.streams.num, 1u);
  // The mask can be asked for stream numbers directly; it was filled on opening and outlives the
  // closed file, so it is tested first and freed afterwards.
  EXPECT_EQ(SdifSelectTestIntMask(&one.streams, 10000), 1);
  SdifSelectFreeIntMask(&one.streams);
  EXPECT_EQ(SdifReports().size(), 0u);
}
