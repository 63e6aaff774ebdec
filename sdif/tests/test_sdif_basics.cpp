// Lowest layers: data types, padding, byte order, signatures, errors, lists
// and the node stock, hash and signature tables, strings.
#include <thread>

#include "sdif_test_util.h"

using SdifBasics = SdifTest;

TEST_F(SdifBasics, PaddingAndSizes)
{
  struct Case {
    size_t n, padding;
  } cases[] = {{0, 0}, {8, 0}, {13, 3}, {16, 0}, {1, 7}, {23, 1}};
  // The padding fills up to the next multiple of 8: 13 needs 3 bytes to reach 16, and 23 needs 1
  // to reach 24.
  for (const Case &c : cases)
    EXPECT_EQ(SdifPaddingCalculate(c.n), c.padding) << c.n;
  // A 16-byte header plus 3 x 3 x 4 = 36 bytes of data makes 52, padded to 56. The text matrix
  // below has 16 + 6 = 22, padded to 24, and the one without rows is just its header.
  EXPECT_EQ(SdifSizeOfMatrix(eSdifFloat4, 3, 3), 56u);
  EXPECT_EQ(SdifSizeOfMatrix(eSdifText, 6, 1), 24u);
  EXPECT_EQ(SdifSizeOfMatrix(eSdifFloat8, 0, 5), 16u);
  EXPECT_EQ(SdifSizeofDataType(eSdifInt2), 2u);
  EXPECT_EQ(SdifDataTypeKnown(eSdifUInt4), 1);
  EXPECT_EQ(SdifDataTypeKnown(eSdifInt8), 0);
  EXPECT_EQ(SdifDataTypeKnown(0x0777), 0);
  // Equality has a tolerance: a difference of 1e-8 passes, one of 1e-3 does not.
  EXPECT_EQ(SdifFloat8Equ(1.0, 1.0 + 1e-8), 1);
  EXPECT_EQ(SdifFloat8Equ(1.0, 1.001), 0);
}

TEST_F(SdifBasics, SignatureTexts)
{
  // The first character lands in the highest byte: S is 0x53.
  EXPECT_EQ(SdifStringToSignature("SDIF"), 0x53444946u);
  EXPECT_EQ(SdifStringToSignature("1TYP"), 0x31545950u);
  EXPECT_EQ(SdifStringToSignature(""), 0u);
  // A text shorter than four characters leaves the low bytes zero.
  EXPECT_EQ(SdifStringToSignature("1FQ"), 0x31465100u);
  // The leading character is ignored, so 1FQ0 and 2FQ0 match, while a different last character
  // still counts.
  EXPECT_EQ(SdifSignatureCmpNoVersion(SdifStringToSignature("1FQ0"), SdifStringToSignature("2FQ0")),
            1);
  EXPECT_EQ(SdifSignatureCmpNoVersion(SdifStringToSignature("1FQ0"), SdifStringToSignature("1FQ1")),
            0);
  // Eight rotating buffers: the ninth result reuses the first.
  const char *r[9];
  // Adding i to the signature raises its last character, so the ninth text is AAA8. It is written
  // into the buffer r[0] still points to, which is why r[0] is expected to read AAA8.
  for (int i = 0; i < 9; i++)
    r[i] = SdifSignatureToString(SdifStringToSignature("AAA0") + (uint32_t)i);
  EXPECT_STREQ(r[1], "AAA1");
  EXPECT_STREQ(r[7], "AAA7");
  EXPECT_STREQ(r[0], "AAA8");
}

TEST_F(SdifBasics, ErrorMessageWithoutFileAndLastTag)
{
  char buffer[4096];
  SdifFFormatErrorMessage(buffer, sizeof buffer, nullptr, eSdifTagAllocation, "List allocation");
  EXPECT_STREQ(buffer,
               "*Sdif* Fatal Error 22:\n  SdifFile: (no sdiffile)--> Attempt to allocate memory : "
               "'List allocation'\n\n");
  SdifFileT *f = SdifFOpen("Predefined", SdifModePredefined);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(SdifFLastErrorTag(f), eSdifTagNoError);
  // Emptied here so that the size check below sees exactly the one report that follows.
  SdifReports().clear();
  SdifFReportError(f, eSdifTagFileNotFound, "x", "test", 1);
  ASSERT_EQ(SdifReports().size(), 1u);
  EXPECT_EQ(SdifReports()[0].level, eSdifLevelWarning);
  EXPECT_EQ(SdifFLastErrorTag(f), eSdifTagFileNotFound);
  SdifFFormatErrorMessage(buffer, sizeof buffer, f, eSdifTagBadStdFile, "stdin");
  EXPECT_NE(strstr(buffer, "--> Bad standart file or bad mode (4), stdin\n"), nullptr);
  // A fatal report returns to the caller (the process goes on) and is kept.
  EXPECT_EQ(SdifFReportError(f, eSdifTagEof, "cut", "test", 2), 1);
  EXPECT_EQ(f->ErrorCount[eSdifLevelFatal], 1u);
  // The list keeps the newest reports only.
  for (int i = 0; i < 1000; i++)
    SdifFReportError(f, eSdifTagSyntax, std::to_string(i).c_str(), "test", 3);
  // The list is capped, while ErrorCount goes on counting: 1000 syntax reports plus the earlier
  // file-not-found warning give 1001.
  EXPECT_EQ(SdifListGetNbData(f->Errors->ErrorList), (unsigned)SDIF_MAX_KEPT_ERRORS);
  EXPECT_STREQ(SdifFLastError(f)->UserMess, "999");
  EXPECT_EQ(f->ErrorCount[eSdifLevelWarning], 1001u);
  SdifFClose(f);
}

TEST_F(SdifBasics, DisabledOutputStillCountsReports)
{
  // With the recorder still installed, nothing would reach the library's own printing and the
  // capture would prove nothing.
  SdifSetErrorFunc(nullptr); // the library's own output
  SdifSetWarningFunc(nullptr);
  SdifFileT *f = SdifFOpen("Predefined", SdifModePredefined);
  testing::internal::CaptureStderr();
  SdifFReportError(f, eSdifTagSyntax, "quiet", "test", 1);
  SdifFReportError(f, eSdifTagEof, "quiet", "test", 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Of the two silent reports one is a warning and one is fatal, hence 1 in this counter but 2 in
  // the list.
  EXPECT_EQ(f->ErrorCount[eSdifLevelWarning], 1u);
  EXPECT_EQ(SdifListGetNbData(f->Errors->ErrorList), 2u);
  SdifEnableErrorOutput();
  testing::internal::CaptureStderr();
  SdifFReportError(f, eSdifTagSyntax, "loud", "test", 3);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("--> Syntax error: loud\n"),
            std::string::npos);
  SdifDisableErrorOutput();
  SdifFClose(f);
  // The callbacks are shared by the whole process, so the recorder is put back after the test
  // replaced it.
  SdifRecordReports();
}

TEST_F(SdifBasics, FloatEightIsWrittenBigEndian)
{
  std::string path = TempPath("d.bin");
  SdifFileT *f = SdifFOpen(path.c_str(), SdifModeWrite);
  ASSERT_NE(f, nullptr);
  double one = 1.0;
  uint16_t two = 0x0102;
  // More than one staging block of 4-byte values.
  std::vector<uint32_t> many(3000);
  for (size_t i = 0; i < many.size(); i++)
    many[i] = (uint32_t)i;
  EXPECT_EQ(SdiffWrite8(&one, 1, f), 1u);
  EXPECT_EQ(SdiffWrite2(&two, 1, f), 1u);
  EXPECT_EQ(SdiffWrite4(many.data(), many.size(), f), many.size());
  // Closing comes before reading back, so that buffered bytes have reached the file.
  SdifFClose(f);
  std::vector<unsigned char> b = ReadBytes(path);
  // One 8-byte value, one 2-byte value and 3000 values of 4 bytes: 12010 bytes.
  ASSERT_EQ(b.size(), 10u + 4 * 3000);
  // 1.0 is 0x3FF0000000000000 in IEEE 754, followed by the two bytes of 0x0102.
  const unsigned char expected[10] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x01, 0x02};
  EXPECT_EQ(memcmp(b.data(), expected, 10), 0);
  // The last value, 2999, is 0x0BB7, so its two low bytes must be 0x0B and then 0xB7. An error at
  // a later block boundary would show here.
  EXPECT_EQ(b[10 + 4 * 2999 + 2], 2999 >> 8);
  EXPECT_EQ(b[10 + 4 * 2999 + 3], 2999 & 0xff);
  EXPECT_EQ(many[5], 5u); // caller's data untouched
}

TEST_F(SdifBasics, ListIterationAndRemoval)
{
  int a = 1, b = 2, c = 3, d = 0;
  // No destructor is given, because the elements are local variables that the list must not free.
  SdifListT *l = SdifCreateList(nullptr);
  SdifListPutTail(l, &a);
  SdifListPutTail(l, &b);
  SdifListPutTail(l, &c);
  ASSERT_EQ(SdifListInitLoop(l), 1);
  EXPECT_EQ(SdifListGetNext(l), &a);
  EXPECT_EQ(SdifListGetNext(l), &b);
  EXPECT_EQ(SdifListGetNext(l), &c);
  EXPECT_EQ(SdifListIsNext(l), 0);
  SdifReports().clear();
  EXPECT_EQ(SdifListGetNext(l), nullptr);
  EXPECT_TRUE(SdifReported(eSdifTagArrayPosition));
  // Removing the tail makes the element before it the tail.
  ASSERT_NE(SdifKillListCurr(l), nullptr);
  EXPECT_EQ(SdifListGetTail(l), &b);
  EXPECT_EQ(SdifListIsNext(l), 0);
  SdifListPutHead(l, &d);
  EXPECT_EQ(SdifListGetNbData(l), 3u);
  EXPECT_EQ(SdifListGetHead(l), &d);
  // Appending again checks that the tail left by the removal is still properly linked.
  SdifListPutTail(l, &c);
  EXPECT_EQ(SdifListGetTail(l), &c);
  SdifKillList(l);
}

TEST_F(SdifBasics, NodeStockBlocks)
{
  SdifListNStockT stock;
  SdifInitListNStock(&stock, 1024);
  std::vector<SdifListNT *> nodes;
  // A block of size 1024 hands out 1023 nodes, so the 1024th request has to open a second block.
  for (int i = 0; i < 1023; i++)
    nodes.push_back(SdifGetNewNode(&stock));
  EXPECT_EQ(stock.NbStock, 1);
  nodes.push_back(SdifGetNewNode(&stock));
  EXPECT_EQ(stock.NbStock, 2);
  // Released nodes are reused first.
  SdifPutNodeInTrash(&stock, nodes[10]);
  EXPECT_EQ(SdifGetNewNode(&stock), nodes[10]);
  // nodes[10] was handed out twice but is in the vector once, so each node goes back a single
  // time.
  for (SdifListNT *n : nodes)
    SdifPutNodeInTrash(&stock, n);
  SdifListNStockMakeEmpty(&stock);
  EXPECT_EQ(SdifListOrphanBlockCount(), 0);
}

TEST_F(SdifBasics, ListOfAFinishedThreadStaysUsable)
{
  // The nodes of a list filled in another thread live in that thread's
  // stock; its end must not free them while the list is in use.
  static int values[3000];
  SdifListT *l = SdifCreateList(nullptr);
  std::thread t([l] {
    for (int i = 0; i < 3000; i++)
      SdifListPutTail(l, &values[i]);
  });
  // The thread must have ended before the list is read: this avoids a race and makes its stock's
  // blocks orphans.
  t.join();
  EXPECT_GT(SdifListOrphanBlockCount(), 0);
  int count = 0;
  // count doubles as the expected index. It stops advancing at the first wrong element, so
  // reaching 3000 proves both number and order.
  for (SdifListNT *n = l->Head; n; n = n->Next)
    count += n->Object == &values[count];
  EXPECT_EQ(count, 3000);
  // Adds a node from this thread's stock, so killing the list has to release nodes of two
  // different origins.
  SdifListPutTail(l, &values[0]);
  SdifKillList(l);
  EXPECT_EQ(SdifListOrphanBlockCount(), 0);
}

TEST_F(SdifBasics, HashTables)
{
  EXPECT_EQ(SdifHashChar("a", 2, 31), 1u);
  SdifHashTableT *h = SdifCreateHashTable(127, eHashInt4, nullptr);
  int x = 0, y = 0, z = 0;
  // All three keys fall into bin 46, since 300 = 2 x 127 + 46 and 173 = 127 + 46. They are put in
  // as 300, 46, 173, yet the chain is expected in ascending order, whatever the order of
  // insertion.
  SdifHashTablePutInt4(h, 300, &x);
  SdifHashTablePutInt4(h, 46, &y);
  SdifHashTablePutInt4(h, 173, &z);
  SdifHashTablePutInt4(h, 46, &x); // present: unchanged
  EXPECT_EQ(SdifHashTableGetNbData(h), 3u);
  SdifHashNT *bin = h->Table[46];
  ASSERT_NE(bin, nullptr);
  EXPECT_EQ(bin->Index.Int4, 46u);
  EXPECT_EQ(bin->Next->Index.Int4, 173u);
  EXPECT_EQ(bin->Next->Next->Index.Int4, 300u);
  EXPECT_EQ(SdifHashTableSearchInt4(h, 46), &y);
  SdifHashTableIteratorT *it = SdifCreateHashTableIterator(h);
  std::vector<void *> seen;
  while (SdifHashTableIteratorIsNext(it))
    seen.push_back(SdifHashTableIteratorGetNext(it));
  EXPECT_EQ(seen, (std::vector<void *>{&y, &z, &x}));
  SdifMakeEmptyHashTable(h);
  EXPECT_EQ(SdifHashTableIteratorInitLoop(it, h), 0);
  EXPECT_EQ(SdifHashTableIteratorIsNext(it), 0);
  SdifKillHashTableIterator(it);
  SdifKillHashTable(h);

  SdifHashTableT *t = SdifCreateHashTable(31, eHashChar, nullptr);
  // The length includes the terminating zero: 5 for name, 4 for nam.
  SdifHashTablePutChar(t, "name", 5, &x);
  SdifHashTablePutChar(t, "name", 5, &y);
  EXPECT_EQ(SdifHashTableSearchChar(t, "name", 5), &x);
  EXPECT_EQ(SdifHashTableSearchChar(t, "nam", 4), nullptr);
  SdifKillHashTable(t);

  // Created for 2 signatures and then given 20, so the table has to grow.
  SdifSignatureTabT *s = SdifCreateSignatureTab(2);
  EXPECT_EQ(SdifFindInSignatureTab(s, 7), -1);
  for (uint32_t i = 1; i <= 20; i++)
    SdifAddToSignatureTab(s, i);
  EXPECT_EQ(s->NbSignature, 20);
  EXPECT_EQ(SdifIsInSignatureTab(s, 17), 17u);
  // Positions run from 0 to 19, so 20 and -1 are both outside and give 0.
  EXPECT_EQ(SdifGetFromSignatureTab(s, 20), 0u);
  EXPECT_EQ(SdifGetFromSignatureTab(s, -1), 0u);
  SdifKillSignatureTab(s);
}

TEST_F(SdifBasics, StringsAndTexts)
{
  SdifStringT *s = SdifStringNew();
  // Nothing has been read yet, so there is no character to step back over.
  EXPECT_EQ(SdifStringUngetC(s), 0);
  EXPECT_EQ(SdifStringAppend(s, ""), 1);
  EXPECT_EQ(s->SizeW, 0u);
  std::string big(200, 'x');
  EXPECT_EQ(SdifStringAppend(s, big.c_str()), 1);
  EXPECT_EQ(s->TotalSize, 256u);
  EXPECT_EQ(s->SizeW, 200u);
  EXPECT_EQ(SdifStringGetC(s), 'x');
  SdifStringFree(s);
  EXPECT_STREQ(SdifBaseName("a/b/c.sdif"), "c.sdif");
  EXPECT_STREQ(SdifBaseName("c.sdif"), "c.sdif");
  // Characters compare as unsigned: 0x61 is below 0xE9, whereas a signed char would make the
  // second one negative and reverse the result.
  EXPECT_EQ(SdifStrCmp("a", "\xe9"), -1);
  char nv[] = "a\tb\nc";
  EXPECT_STREQ(SdifStringToNV(nv), "a b c");
}

TEST_F(SdifBasics, MatrixDataValues)
{
  struct Case {
    SdifDataTypeET type;
    // Values are converted as they are stored: 3.7 is cut to 3, and integers wrap to their width.
    // 300 - 256 = 44, -129 + 256 = 127, and 5000000000 - 4294967296 = 705032704.
    double put, get;
  } cases[] = {{eSdifInt2, -2.0, -2.0},    {eSdifUInt2, 65534.0, 65534.0}, {eSdifInt4, 3.7, 3.0},
               {eSdifUInt1, 300.0, 44.0},  {eSdifFloat8, 0.1, 0.1},        {eSdifFloat4, 0.5, 0.5},
               {eSdifInt1, -129.0, 127.0}, {eSdifUInt4, 5e9, 705032704.0}};
  for (const Case &c : cases) {
    SdifMatrixDataT *d = SdifCreateMatrixData(SdifStringToSignature("TEST"), c.type, 2, 3);
    ASSERT_NE(d, nullptr);
    // Rows and columns count from 1, so (2, 3) is the last element, while row 0 and row 3 are out
    // of range.
    SdifMatrixDataPutValue(d, 2, 3, c.put);
    EXPECT_EQ(SdifMatrixDataGetValue(d, 2, 3), c.get) << std::hex << c.type;
    SdifReports().clear();
    EXPECT_EQ(SdifMatrixDataGetValue(d, 0, 1), SDIF_BAD_VALUE);
    EXPECT_EQ(SdifMatrixDataGetValue(d, 3, 1), SDIF_BAD_VALUE);
    EXPECT_TRUE(SdifReported(eSdifTagArrayPosition));
    SdifKillMatrixData(d);
  }
  SdifMatrixDataT *d = SdifCreateMatrixData(0, eSdifFloat4, 16, 16); // 1024 bytes
  EXPECT_EQ(d->AllocSize, 1024u);
  // Growth goes to the next multiple of 1024 above the request: 1500 gives 2048. Asking for 2048
  // afterwards already fits and changes nothing.
  EXPECT_EQ(SdifMatrixDataRealloc(d, 1500), 1);
  EXPECT_EQ(d->AllocSize, 2048u);
  EXPECT_EQ(SdifMatrixDataRealloc(d, 2048), 1);
  EXPECT_EQ(d->AllocSize, 2048u);
  SdifKillMatrixData(d);
  // Starts again from 1024 bytes, because a request of exactly 2048 that does need growth goes one
  // full step further, to 3072.
  d = SdifCreateMatrixData(0, eSdifFloat4, 16, 16);
  EXPECT_EQ(SdifMatrixDataRealloc(d, 2048), 1);
  EXPECT_EQ(d->AllocSize, 3072u);
  SdifKillMatrixData(d);
}
