// Text syntax: token readers, type declarations, the older chunk layout,
// types files, and text that ends too early.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <unistd.h>

#include "sdif_test_util.h"

namespace {

SdifSignature S(const char *s)
{
  return SdifStringToSignature(s);
}

// Writes by length, so zero bytes reach the stream, and rewinds so that reading starts at the
// first byte. The caller closes the stream unless it hands it to a SdifFileT as TextStream.
FILE *textStream(const std::string &text)
{
  FILE *f = tmpfile();
  fwrite(text.data(), 1, text.size(), f);
  rewind(f);
  return f;
}

// Appends through c_str(), so the text stops at its first zero byte, unlike in textStream. The
// caller frees the result.
SdifStringT *sdifString(const std::string &text)
{
  SdifStringT *s = SdifStringNew();
  SdifStringAppend(s, text.c_str());
  return s;
}

// A cut that leaves whole items, their line end and at most a partial
// signature of the next: the text may end there without a report.
bool betweenItems(const std::string &text, size_t n, std::initializer_list<const char *> starts)
{
  // The whole text, or the text without its last character, counts as complete.
  if (n + 1 >= text.size())
    return true;
  for (const char *s : starts) {
    // Only the first occurrence is looked up, so each start should appear once in the text, or
    // first appear where its item begins.
    size_t at = text.find(s);
    // The accepted cuts run from one character before the next signature to its end. With "1FTD"
    // at offset 17, as in TruncatedDeclarationsEnd, that is n from 16 to 21: 16 drops the line end
    // and 21 holds the full signature.
    if (at != std::string::npos && n + 1 >= at && n <= at + 4)
      return true;
  }
  return false;
}

} // namespace

using SdifText = SdifTest;

TEST_F(SdifText, WordReaders)
{
  // result is the reserved character that ended the word, -1 when white space ended it, or
  // eSdifTagEof when the input ran out. A reserved character in first place gives an empty word.
  struct Case {
    std::string input;
    int result;
    const char *word;
  } cases[] = {
      {"  abc ,x", ',', "abc"}, {"abc d", -1, "abc"}, {"abc", eSdifTagEof, "abc"},
      {"ab}", '}', "ab"},       {"{", '{', ""},       {std::string("a\0b", 3), 0, "a"},
  };
  for (const Case &c : cases) {
    char buffer[SDIF_WORD_SIZE];
    size_t count = 0;
    FILE *f = textStream(c.input);
    EXPECT_EQ(SdiffGetStringUntil(f, buffer, sizeof buffer, &count, SdifReservedChars), c.result)
        << c.input;
    EXPECT_STREQ(buffer, c.word);
    fclose(f);
    SdifStringT *s = sdifString(c.input);
    // The condition picks out the "a\0b" case. The stream reader meets the zero byte and returns
    // 0, but sdifString drops everything from that byte on, so this reader finds the end of the
    // text after "a".
    EXPECT_EQ(SdiffGetStringUntilfromSdifString(s, buffer, sizeof buffer, SdifReservedChars),
              c.input.size() == 3 && c.input[1] == 0 ? (int)eSdifTagEof : (int)c.result)
        << c.input;
    SdifStringFree(s);
  }
  // 1023 characters fit a buffer of 1024, one more is refused.
  for (size_t length : {1023u, 1024u}) {
    char buffer[SDIF_WORD_SIZE];
    size_t count = 0;
    FILE *f = textStream(std::string(length, 'w') + ";");
    // Clearing the reports on each pass keeps the check below tied to this length alone.
    SdifReports().clear();
    int r = SdiffGetWordUntil(f, buffer, sizeof buffer, &count, SdifReservedChars);
    EXPECT_EQ(r, length == 1023 ? (int)';' : (int)eSdifTagTokenTooLong);
    EXPECT_EQ(SdifReported(eSdifTagTokenTooLong), length == 1024);
    fclose(f);
  }
  char buffer[SDIF_WORD_SIZE];
  size_t count = 0;
  FILE *f = textStream("ab cd;");
  SdifReports().clear();
  // The space ends the word before any reserved character is seen, which this reader reports as a
  // cut word.
  EXPECT_EQ(SdiffGetString(f, buffer, sizeof buffer, &count), -1);
  EXPECT_TRUE(SdifReported(eSdifTagWordCut));
  fclose(f);
  f = textStream(" src a b;");
  // This variant stops at the given characters only, so inner and leading spaces stay in the
  // result.
  EXPECT_EQ(SdiffGetStringWeakUntil(f, buffer, sizeof buffer, &count, ";"), ';');
  EXPECT_STREQ(buffer, " src a b");
  fclose(f);
}

TEST_F(SdifText, CharacterScanKeepsToItsBuffer)
{
  FILE *f = textStream("abcdefghijklmnop xy");
  char values[4] = {0, 0, 0, 0};
  // The result counts stored values. The text holds far more characters than the array, and the
  // count must still end at four.
  EXPECT_EQ(SdiffScanChar(f, values, 4), 4u);
  // values has no terminator, so the string is built from exactly four bytes.
  EXPECT_EQ(std::string(values, 4), std::string("bip") + "y");
  fclose(f);
  f = textStream("1.5 -2 300");
  float x[2];
  EXPECT_EQ(SdiffScanFloat4(f, x, 2), 2u);
  EXPECT_EQ(x[1], -2.0f);
  uint8_t u;
  // 300 does not fit a uint8_t; only the count is checked, and the stored value is left open.
  EXPECT_EQ(SdiffScanUInt1(f, &u, 1), 1u);
  fclose(f);
}

TEST_F(SdifText, CharEndAndSignatureTests)
{
  EXPECT_EQ(SdifTestCharEnd(nullptr, '{', '{', "", 0, "Matrix Type"), 1);
  // The character matches, but the nonzero flag after the word says something was read before it,
  // and that alone makes the test fail. The message shows the character code too, 123 for '{'.
  EXPECT_EQ(SdifTestCharEnd(nullptr, '{', '{', "word", 1, "Matrix Type"), 0);
  ASSERT_TRUE(SdifReported(eSdifTagSyntax));
  EXPECT_NE(SdifReports().back().message.find(
                "In Matrix Type, Attempt to read '{' (123): actually read 'word{' (123)"),
            std::string::npos);
  EXPECT_EQ(SdifTestSignature(nullptr, '0', S("1FQ0"), "Matrix"), 1);
  // A signature needs all four characters: three are refused, and so is zero.
  EXPECT_EQ(SdifTestSignature(nullptr, ' ', S("1FQ"), "Matrix"), 0);
  EXPECT_EQ(SdifTestSignature(nullptr, '{', 0, "Matrix"), 0);
}

TEST_F(SdifText, SignatureReaders)
{
  SdifSignature sig = 0;
  size_t count = 0;
  FILE *f = textStream("1FQ0{ 1FQ{");
  // The return value is the last character consumed. A full signature ends on its own fourth
  // character and leaves '{' in the stream, which is why the getc below must take it before the
  // next read.
  EXPECT_EQ(SdiffGetSignature(f, &sig, &count), '0');
  EXPECT_EQ(sig, S("1FQ0"));
  EXPECT_EQ(getc(f), '{');
  // A short signature ends on the reserved character, which is consumed this time, so the
  // following read finds the end of the input and sets sig to zero.
  EXPECT_EQ(SdiffGetSignature(f, &sig, &count), '{');
  EXPECT_EQ(sig, S("1FQ"));
  EXPECT_EQ(SdiffGetSignature(f, &sig, &count), eSdifTagEof);
  EXPECT_EQ(sig, 0u);
  fclose(f);
  f = textStream("abc\x01}");
  // Control characters are skipped like others; 1 means that the wanted character was found.
  EXPECT_EQ(SdifSkipASCIIUntil(f, &count, "}"), 1);
  fclose(f);
}

TEST_F(SdifText, TypeDeclarationsFromText)
{
  SdifFileT *f = SdifFOpen("t", SdifModePredefined);
  SdifStringT *s = sdifString("1MTD 1FQ0 { Extra }\n"
                              "1MTD XNEW {a, b}\n"
                              "1FTD XFRM { XNEW Stuff; 1FQ0 Pitch; }\n"
                              "1MTD XNEW {c}\n"
                              "bad\n");
  SdifFGetAllTypefromSdifString(f, s);
  SdifMatrixTypeT *fq0 = SdifGetMatrixType(f->MatrixTypesTable, S("1FQ0"));
  ASSERT_NE(fq0, nullptr);
  // A declaration for a known signature makes a new type in the file's table that points to the
  // predefined one. The four predefined columns come first, so Extra is number 5.
  EXPECT_EQ(fq0->Pre, SdifGetMatrixType(gSdifPredefinedTypes->MatrixTypesTable, S("1FQ0")));
  EXPECT_EQ(SdifMatrixTypeGetNumColumnDef(fq0, "Extra"), 5u);
  SdifMatrixTypeT *xnew = SdifGetMatrixType(f->MatrixTypesTable, S("XNEW"));
  EXPECT_EQ(xnew->NbColumnDef, 2u); // the second declaration is refused
  EXPECT_TRUE(SdifReported(eSdifTagCompletedYet));
  EXPECT_TRUE(SdifReported(eSdifTagSyntax));
  SdifFrameTypeT *xfrm = SdifGetFrameType(f->FrameTypesTable, S("XFRM"));
  ASSERT_NE(xfrm, nullptr);
  EXPECT_EQ(xfrm->NbComponent, 2u);
  // A ModifMode of 0 closes a type: once its declaration has been read, further components are
  // refused.
  EXPECT_EQ(xfrm->ModifMode, 0);
  SdifStringFree(s);
  SdifFClose(f);
}

// Declarations written back to text read again to the same declarations,
// a new matrix type without columns included (frame types may name it).
TEST_F(SdifText, WrittenDeclarationsReadBack)
{
  // The third case has '_' where '{' belongs. It is reported, yet the frame type after it must
  // still be read.
  const char *cases[] = {
      "1MTD XNEW {}\n1FTD XFRM { XNEW Stuff; }\n",
      "1MTD 1FQ0 { Extra }\n1MTD XNEW {a, b}\n1FTD XFRM { XNEW Stuff; 1FQ0 Pitch; }\n",
      "1MTD XNEW _a, b}\n1FTD XFRM { XNEW Stuff; }\n"};
  // Reads the text into a fresh file and writes its types back, matrix types ahead of the frame
  // types that may name them. Also tells whether XFRM survived, since an empty output would
  // otherwise compare equal to itself.
  auto roundTrip = [](const std::string &text) {
    SdifFileT *f = SdifFOpen("t", SdifModePredefined);
    SdifStringT *in = sdifString(text);
    SdifFGetAllTypefromSdifString(f, in);
    SdifStringFree(in);
    SdifStringT *out = SdifStringNew();
    SdifFAllMatrixTypeToSdifString(f, out);
    SdifFAllFrameTypeToSdifString(f, out);
    // str may be null when nothing was written, and SizeW then has to be 0 for this to be an empty
    // string.
    std::string written(out->str ? out->str : "", out->SizeW);
    SdifStringFree(out);
    // The table belongs to f, so the lookup has to come before the close.
    const bool hasFrame = SdifGetFrameType(f->FrameTypesTable, S("XFRM")) != nullptr;
    SdifFClose(f);
    return std::make_pair(written, hasFrame);
  };
  for (const char *c : cases) {
    SCOPED_TRACE(c);
    SdifReports().clear();
    const auto once = roundTrip(c);
    EXPECT_TRUE(once.second);
    const auto twice = roundTrip(once.first);
    // Output is compared with output, not with the source, because the writer may lay out the text
    // differently.
    EXPECT_EQ(twice.first, once.first);
    EXPECT_TRUE(twice.second);
  }
  // The reports were last cleared at the start of the third case, so this speaks for that case
  // alone.
  EXPECT_TRUE(SdifReported(eSdifTagSyntax)); // the empty column name of the last case
}

// Text that ends anywhere inside a declaration ends the reading with a
// report, in the text and in the stream forms.
TEST_F(SdifText, TruncatedDeclarationsEnd)
{
  const std::string full = "1MTD XNEW {a, b}\n1FTD XFRM { XNEW Stuff; 1FQ0 Pitch; }\n";
  for (size_t n = 0; n <= full.size(); n++) {
    SdifFileT *f = SdifFOpen("t", SdifModePredefined);
    SdifStringT *s = sdifString(full.substr(0, n));
    SdifReports().clear();
    SdifFGetAllTypefromSdifString(f, s);
    // Only cuts inside an item must be reported. At the other positions a report is neither
    // required nor refused.
    if (!betweenItems(full, n, {"1MTD", "1FTD"})) {
      EXPECT_FALSE(SdifReports().empty()) << n;
    }
    SdifStringFree(s);
    SdifFClose(f);
  }
  // A types file of the text layout, cut at every position, and one with a
  // chunk that never closes.
  const std::string typesFile =
      "SDIF\n1TYP\n{\n  1MTD XNEW {a, b}\n  1FTD XFRM { XNEW Stuff; }\n}\n"
      "1IDS\n{\n  1 src:a b;\n}\n1NVT\n{\nname\tvalue;\n}\nENDF\n";
  for (size_t n = 0; n <= typesFile.size(); n++) {
    SdifFileT *f = SdifFOpen("t", SdifModePredefined);
    // The stream is handed over to f; the test does not close it itself.
    f->TextStream = textStream(typesFile.substr(0, n));
    SdifReports().clear();
    // The header scan has to consume "SDIF" before the chunk scan can find the first chunk
    // signature.
    SdifFScanGeneralHeader(f);
    SdifFScanAllASCIIChunks(f);
    if (!betweenItems(typesFile, n, {"1TYP", "1IDS", "1NVT", "ENDF"})) {
      EXPECT_FALSE(SdifReports().empty()) << n;
    }
    // The uncut text is the control: it must give no report at all and fill the type, stream and
    // name-value tables.
    if (n == typesFile.size()) {
      EXPECT_EQ(SdifReports().size(), 0u);
      EXPECT_EQ(SdifGetMatrixType(f->MatrixTypesTable, S("XNEW"))->NbColumnDef, 2u);
      EXPECT_STREQ(SdifStreamIDTableGetSID(f->StreamIDsTable, 1)->TreeWay, "a b");
      EXPECT_STREQ(SdifNameValuesLGet(f->NameValues, "name")->Value, "value");
    }
    SdifFClose(f);
  }
}

TEST_F(SdifText, OlderLayoutChunksInAFile)
{
  // Builds a chunk whose text directly follows the frame header, with no matrix header and no
  // padding. The size field counts the 16 bytes after it (8 + 4 + 4) plus the text, so a chunk
  // takes 24 bytes more than its text.
  auto chunk = [](Bytes &b, const char *sig, const std::string &text) {
    b.sig(sig)
        .u32((uint32_t)(16 + text.size()))
        .f64(0)
        .u32(0)
        .u32(0)
        .text(text.data(), text.size());
  };
  Bytes b;
  b.sig("SDIF").u32(8).u32(3).u32(1);
  chunk(b, "1NVT", "{\nname\tvalue\n}\n");
  chunk(b, "1TYP", "{ 1MTD XNEW {a} }");
  chunk(b, "1IDS", "{ 7 src:tree way; }");
  size_t end = b.b.size();
  b.sig("1FQ0").u32(16).f64(1).u32(0).u32(0);
  std::string path = TempPath("old.sdif");
  WriteBytes(path, b.b);
  SdifFileT *f = SdifFOpen(path.c_str(), SdifModeRead);
  SdifFReadGeneralHeader(f);
  // The count leaves out the 16 bytes of the general header but includes the 4 of "1FQ0": the
  // reader must take the next signature to learn that the chunks are over, and keeps it as the
  // current one.
  EXPECT_EQ(SdifFReadAllASCIIChunks(f), end - 16 + 4);
  EXPECT_EQ(SdifFCurrSignature(f), S("1FQ0"));
  EXPECT_STREQ(SdifNameValuesLGet(f->NameValues, "name")->Value, "value");
  EXPECT_EQ(SdifGetMatrixType(f->MatrixTypesTable, S("XNEW"))->NbColumnDef, 1u);
  EXPECT_STREQ(SdifStreamIDTableGetSID(f->StreamIDsTable, 7)->TreeWay, "tree way");
  EXPECT_EQ(SdifFLastError(f), nullptr);
  SdifFClose(f);
  // Every cut inside the older layout ends with a report.
  for (size_t n = 16; n < end; n++) {
    WriteBytes(path, std::vector<unsigned char>(b.b.begin(), b.b.begin() + (long)n));
    SdifFileT *g = SdifFOpen(path.c_str(), SdifModeRead);
    SdifFReadGeneralHeader(g);
    SdifFReadAllASCIIChunks(g);
    // At these offsets the file ends exactly between chunks, which needs no report. The first text
    // has 15 bytes and the second 17, giving 16, 55 and 96.
    bool boundary = n == 16 || n == 16 + 24 + 15 || n == 16 + 24 + 15 + 24 + 17;
    if (!boundary) {
      EXPECT_NE(SdifFLastError(g), nullptr) << n;
    }
    SdifFClose(g);
  }
}

TEST_F(SdifText, ChunkMatrixWithTwoColumnsIsReportedAndRead)
{
  Bytes b;
  b.sig("SDIF").u32(8).u32(3).u32(1);
  // The frame size is 16 for the rest of its header plus 24 for the matrix: a 16-byte matrix
  // header and 4 by 2 one-byte values.
  b.sig("1NVT").u32(16 + 24).f64(0).u32(0xFFFFFFFD).u32(1);
  b.sig("1NVT").u32(0x0301).u32(4).u32(2).text("a\t1\nxxxx", 8);
  b.sig("1FQ0").u32(16).f64(1).u32(0).u32(0);
  std::string path = TempPath("two.sdif");
  WriteBytes(path, b.b);
  SdifFileT *f = SdifFOpen(path.c_str(), SdifModeRead);
  SdifFReadGeneralHeader(f);
  SdifFReadAllASCIIChunks(f);
  EXPECT_EQ(SdifFLastErrorTag(f), eSdifTagSyntax);
  EXPECT_STREQ(SdifNameValuesLGet(f->NameValues, "a")->Value, "1");
  // Despite the report, the reader must have passed all 8 data bytes to land on the next frame.
  EXPECT_EQ(SdifFCurrSignature(f), S("1FQ0"));
  SdifFClose(f);
}

// Types files come from outside: read as data, whatever they hold.
TEST_F(SdifText, TypesFileFromTheEnvironment)
{
  std::string path = TempPath("types.styp");
  std::string good = "SDIF\n1TYP\n{\n 1MTD XONE {a, b}\n}\nENDF\n";
  WriteBytes(path, std::vector<unsigned char>(good.begin(), good.end()));
  // The library is already initialised here, so it is shut down first to make the next call load
  // the given file.
  SdifGenKill();
  SdifGenInit(path.c_str());
  // A types file replaces the built-in declarations instead of adding to them: XONE is the only
  // matrix type left.
  EXPECT_EQ(gSdifPredefinedTypes->MatrixTypesTable->NbData, 1u);
  EXPECT_NE(SdifGetMatrixType(gSdifPredefinedTypes->MatrixTypesTable, S("XONE")), nullptr);
  SdifGenKill();
  const std::string damaged[] = {"SDIF\n1TYP\n{\n 1MTD XONE {a, b", "SDIF\n1IDS\n{ 1 x",
                                 "1NVT{\nabc", std::string(3000, '\x01'),
                                 "SDIF 1TYP { 1FTD XF { 1FQ0 a; 1F"};
  for (const std::string &text : damaged) {
    WriteBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
    setenv("SDIFTYPES", path.c_str(), 1);
    SdifGenInit("");
    // However damaged the file, initialising must still leave a table behind, since other code
    // reads it through this global.
    ASSERT_NE(gSdifPredefinedTypes, nullptr);
    SdifGenKill();
  }
  unsetenv("SDIFTYPES");
  SdifReports().clear();
  SdifGenInit(TempPath("absent.styp").c_str());
  EXPECT_TRUE(SdifReported(eSdifTagFileNotFound));
  // With a file that cannot be found, the built-in declarations are used, all 43 matrix types.
  EXPECT_EQ(gSdifPredefinedTypes->MatrixTypesTable->NbData, 43u);
  SdifGenKill();
  // Without SDIFTYPES, a SdifTypes.STYP in the current directory is read,
  // and a damaged one ends with a report.
  char cwd[4096];
  // The working directory belongs to the whole process, so it is remembered here and restored
  // before the later assertions, which could leave the test early.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir_->path().c_str()), 0);
  WriteBytes("SdifTypes.STYP", std::vector<unsigned char>(damaged[0].begin(), damaged[0].end()));
  SdifReports().clear();
  SdifGenInit("");
  EXPECT_EQ(chdir(cwd), 0);
  EXPECT_EQ(gSdifPredefinedTypes->MatrixTypesTable->NbData, 1u);
  SdifMatrixTypeT *one = SdifGetMatrixType(gSdifPredefinedTypes->MatrixTypesTable, S("XONE"));
  ASSERT_NE(one, nullptr);
  // damaged[0] ends right after "b", with no separator behind it, so only column a counts as
  // declared.
  EXPECT_EQ(one->NbColumnDef, 1u);
  EXPECT_TRUE(SdifReported(eSdifTagSyntax));
  SdifGenKill();
  // Leaves the library initialised again, the state in which this test found it.
  SdifGenInit("");
}

// Random texts of the declaration alphabet, in text and stream forms, and
// as types files: every parse ends.
TEST_F(SdifText, RandomDeclarationTextsEnd)
{
  const char alphabet[] = "1MTDF1MTD1FTDXQ0ab{},;:[] \n\t}{,;1IDS1NVT1TYPSDIFENDF\x01";
  int rounds = FuzzRounds();
  FuzzRandom next{777};
  for (int round = 0; round < rounds; round++) {
    std::string text;
    size_t length = next() % 120;
    for (size_t i = 0; i < length; i++)
      text += alphabet[next() % (sizeof alphabet - 1)];
    // One file takes both forms of the text, so the stream pass often meets types that the string
    // pass has already declared. Nothing is compared; the test is that every call returns.
    SdifFileT *f = SdifFOpen("t", SdifModePredefined);
    SdifStringT *s = sdifString(text);
    SdifFGetAllTypefromSdifString(f, s);
    SdifStringFree(s);
    f->TextStream = textStream(text);
    SdifFScanGeneralHeader(f);
    SdifFScanAllASCIIChunks(f);
    SdifFClose(f);
  }
}
