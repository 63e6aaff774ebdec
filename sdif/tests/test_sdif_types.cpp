// Predefined, matrix and frame types; name-value and stream tables.
#include "sdif_test_util.h"

using SdifTypes = SdifTest;

namespace {

SdifSignature S(const char *s)
{
  return SdifStringToSignature(s);
}

// Column numbers start at 1. A missing name becomes "?" because a std::string must not be built
// from a null pointer.
std::vector<std::string> columns(SdifMatrixTypeT *t)
{
  std::vector<std::string> names;
  for (unsigned i = 1; i <= t->NbColumnDef; i++) {
    const char *n = SdifMatrixTypeGetColumnName(t, i);
    names.push_back(n ? n : "?");
  }
  return names;
}

} // namespace

TEST_F(SdifTypes, PredefinedTable)
{
  // The library is already running when the test starts, so it is shut down to watch the flag go
  // from 0 to 1.
  SdifGenKill();
  EXPECT_EQ(gSdifInitialised, 0);
  SdifGenInitCond("");
  EXPECT_EQ(gSdifInitialised, 1);
  EXPECT_EQ(SdifReports().size(), 0u); // the built-in declarations parse cleanly
  ASSERT_NE(gSdifPredefinedTypes, nullptr);
  struct Case {
    const char *sig;
    std::vector<std::string> columns;
  } cases[] = {
      {"1FQ0", {"Frequency", "Confidence", "Score", "RealAmplitude"}},
      {"1NVT", {"NVTText"}},
      {"1FOF", {"Frequency", "Amplitude", "BandWidth", "Tex", "DebAtt", "Atten", "Phase"}},
      {"1RES", {"Frequency", "Amplitude", "BandWidth", "Saliance", "Correction"}},
      {"EMJR", {"Record"}},
      {"1MID", {"Status", "Data1", "Data2"}},
  };
  for (const Case &c : cases) {
    SdifMatrixTypeT *t = SdifGetMatrixType(gSdifPredefinedTypes->MatrixTypesTable, S(c.sig));
    ASSERT_NE(t, nullptr) << c.sig;
    EXPECT_EQ(columns(t), c.columns) << c.sig;
    // 0 means closed: a predefined type takes no more columns.
    EXPECT_EQ(t->ModifMode, 0);
  }
  EXPECT_EQ(gSdifPredefinedTypes->MatrixTypesTable->NbData, 43u);
  EXPECT_EQ(gSdifPredefinedTypes->FrameTypesTable->NbData, 27u);
  SdifFrameTypeT *nvt = SdifGetFrameType(gSdifPredefinedTypes->FrameTypesTable, S("1NVT"));
  ASSERT_NE(nvt, nullptr);
  ASSERT_EQ(nvt->NbComponent, 1u);
  EXPECT_STREQ(SdifFrameTypeGetNthComponent(nvt, 1)->Name, "NameValueTable");
  SdifFrameTypeT *mrk = SdifGetFrameType(gSdifPredefinedTypes->FrameTypesTable, S("1MRK"));
  ASSERT_NE(mrk, nullptr);
  EXPECT_EQ(mrk->NbComponent, 7u);
  // Components are numbered from 1, so 7 is the last of the seven.
  EXPECT_EQ(SdifFrameTypeGetNthComponent(mrk, 7)->MtrxS, S("ITMI"));
  EXPECT_STREQ(SdifFrameTypeGetComponent_MtrxS(mrk, S("1LAB"))->Name, "Label");
  EXPECT_EQ(SdifReports().size(), 0u);
}

TEST_F(SdifTypes, FileTypesOnPredefined)
{
  SdifMatrixTypeT *pre = SdifGetMatrixType(gSdifPredefinedTypes->MatrixTypesTable, S("1FQ0"));
  // A type built on a predefined one sees that type's columns as its own: Frequency is still 1,
  // and the first added column follows the four existing ones as 5.
  SdifMatrixTypeT *t = SdifCreateMatrixType(S("1FQ0"), pre);
  ASSERT_EQ(SdifMatrixTypeInsertTailColumnDef(t, "Extra"), t);
  EXPECT_EQ(SdifMatrixTypeGetNumColumnDef(t, "Extra"), 5u);
  EXPECT_EQ(SdifMatrixTypeGetNumColumnDef(t, "Frequency"), 1u);
  EXPECT_EQ(SdifMatrixTypeGetColumnName(t, 0), nullptr);
  // Score already exists in the predefined type, so it is refused here too. Refusal returns null,
  // success returns the type itself.
  EXPECT_EQ(SdifMatrixTypeInsertTailColumnDef(t, "Score"), nullptr);
  EXPECT_TRUE(SdifReported(eSdifTagExistsYet));
  // Closing the type by hand makes even an unused name fail, with a different report from that for
  // a duplicate.
  t->ModifMode = 0;
  SdifReports().clear();
  EXPECT_EQ(SdifMatrixTypeInsertTailColumnDef(t, "More"), nullptr);
  ASSERT_TRUE(SdifReported(eSdifTagDefinedYet));
  EXPECT_NE(SdifReports()[0].message.find("'1FQ0'"), std::string::npos);
  SdifKillMatrixType(t);

  SdifReports().clear();
  // The predefined type must have the same signature. On a mismatch the type is still created, but
  // without the link, and the caller still has to free it.
  SdifMatrixTypeT *wrong = SdifCreateMatrixType(S("1PIC"), pre);
  EXPECT_TRUE(SdifReported(eSdifTagInvalidPreType));
  EXPECT_EQ(wrong->Pre, nullptr);
  SdifKillMatrixType(wrong);

  SdifFrameTypeT *fpre = SdifGetFrameType(gSdifPredefinedTypes->FrameTypesTable, S("1FOB"));
  SdifFrameTypeT *ft = SdifCreateFrameType(S("1FOB"), fpre);
  ASSERT_EQ(SdifFrameTypePutComponent(ft, S("XMAT"), "Mine"), ft);
  // The predefined 1FOB has three components, so the first added one is number 4.
  EXPECT_EQ(SdifFrameTypeGetComponent(ft, "Mine")->Num, 4u);
  SdifReports().clear();
  // The matrix signature decides, not the name: 1FQ0 is already part of the predefined 1FOB, so a
  // new component name does not help.
  EXPECT_EQ(SdifFrameTypePutComponent(ft, S("1FQ0"), "Again"), nullptr);
  ASSERT_TRUE(SdifReported(eSdifTagExistsYet));
  EXPECT_NE(SdifReports()[0].message.find("1FQ0"), std::string::npos);
  ft->ModifMode = 0;
  EXPECT_EQ(SdifFrameTypePutComponent(ft, S("YMAT"), "Other"), nullptr);
  EXPECT_TRUE(SdifReported(eSdifTagDefinedYet));
  SdifKillFrameType(ft);

  SdifHashTableT *table = SdifCreateHashTable(127, eHashInt4, SdifKillFrameType);
  // The table frees the type through its kill function. A type that adds no components to its
  // predefined one does not count as a user type.
  SdifPutFrameType(table, SdifCreateFrameType(S("1FOB"), fpre));
  EXPECT_EQ(SdifExistUserFrameType(table), 0);
  SdifKillHashTable(table);
}

TEST_F(SdifTypes, CodedTypes)
{
  SdifFileT *f = SdifFOpen("coded", SdifModePredefined);
  // Fills the tables of f from declarations that differ from the predefined ones: 1FQ0 has three
  // columns here and four in PredefinedTable.
  SdifTakeCodedPredefinedTypes(f);
  EXPECT_EQ(columns(SdifGetMatrixType(f->MatrixTypesTable, S("1FQ0"))),
            (std::vector<std::string>{"Frequency", "Mode", "Hit"}));
  SdifFrameTypeT *fob = SdifGetFrameType(f->FrameTypesTable, S("1FOB"));
  ASSERT_NE(fob, nullptr);
  EXPECT_STREQ(SdifFrameTypeGetNthComponent(fob, 3)->Name, "FormantsChannels");
  EXPECT_EQ(SdifGetFrameType(f->FrameTypesTable, S("1NOI"))->NbComponent, 1u);
  SdifFClose(f);
}

TEST_F(SdifTypes, NameValueTables)
{
  SdifNameValuesLT *l = SdifCreateNameValuesL(31);
  for (int i = 0; i < 3; i++)
    SdifNameValuesLNewTable(l, SDIF_NVT_STREAMID);
  // Each new table becomes the current one, so after three additions the current number is 3.
  EXPECT_EQ(SdifNameValueTableGetNumTable(l->CurrNVT), 3u);
  // Tables without entries still count as empty, however many there are.
  EXPECT_EQ(SdifNameValuesLIsNotEmpty(l), 0);
  SdifNameValuesLSetCurrNVT(l, 1);
  EXPECT_NE(SdifNameValuesLPutCurrNVT(l, "a", "1"), nullptr);
  // A name can be stored once per table; the second value is refused and the first stays.
  EXPECT_EQ(SdifNameValuesLPutCurrNVT(l, "a", "2"), nullptr);
  EXPECT_STREQ(SdifNameValueTableGetNV(l->CurrNVT, "a")->Value, "1");
  // Tab and newline separate names and values in the text form, so this variant turns them into
  // spaces, in the name as well as in the value.
  SdifNameValuesLPutCurrNVTTranslate(l, "b\tx", "v\talue\n");
  EXPECT_STREQ(SdifNameValuesLGetCurrNVT(l, "b x")->Value, "v alue ");
  EXPECT_EQ(SdifNameValuesLIsNotEmpty(l), 1);
  SdifReports().clear();
  EXPECT_EQ(SdifNameValuesLSetCurrNVT(l, 4), nullptr);
  EXPECT_TRUE(SdifReported(eSdifTagArrayPosition));
  // Tables are numbered from 1 to 3 here. A failed selection does not keep the old table but
  // leaves none current, so a valid one must be selected before further use.
  EXPECT_EQ(l->CurrNVT, nullptr);
  SdifKillNameValuesL(l);
}

TEST_F(SdifTypes, StreamTables)
{
  // With a table size of 1 all entries share one bucket, which makes the order of its chain
  // visible below.
  SdifStreamIDTableT *t = SdifCreateStreamIDTable(1);
  SdifStreamIDTablePutSID(t, 5, "e", "five");
  SdifStreamIDTablePutSID(t, 1, "s", "one");
  SdifStreamIDTablePutSID(t, 3, "t", "three");
  // A stream number that is already taken is refused, and the earlier entry stays as it was.
  EXPECT_EQ(SdifStreamIDTablePutSID(t, 1, "x", "again"), nullptr);
  EXPECT_EQ(SdifStreamIDTableGetNbData(t), 3u);
  EXPECT_STREQ(SdifStreamIDEntryGetTreeWay(SdifStreamIDTableGetSID(t, 1)), "one");
  std::vector<uint32_t> order;
  for (SdifHashNT *b = t->SIDHT->Table[0]; b; b = b->Next)
    order.push_back(((SdifStreamIDT *)b->Data)->NumID);
  // The chain is sorted by number, though the entries went in as 5, 1, 3.
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 3, 5}));
  SdifKillStreamIDTable(t);
}

TEST_F(SdifTypes, FrameDataRecords)
{
  SdifHashTableT *types = gSdifPredefinedTypes->FrameTypesTable;
  SdifFrameDataT *fd = SdifCreateFrameData(types, S("1FOB"), 2, 0.5);
  ASSERT_NE(fd, nullptr);
  SdifMatrixDataT *m = SdifCreateMatrixData(S("1FOF"), eSdifFloat4, 1, 7);
  SdifReports().clear();
  // Matrices must be put in slot order, so slot 2 is refused while slot 1 is empty.
  EXPECT_EQ(SdifFrameDataPutNthMatrixData(fd, 2, m), nullptr);
  EXPECT_TRUE(SdifReported(eSdifTagAffectationOrder));
  // The component expects 1FQ0 and m is 1FOF, so it is refused. A refused matrix stays with the
  // caller, which is why m can be used again below.
  EXPECT_EQ(SdifFrameDataPutComponentMatrixData(types, fd, "FundamentalFrequencyEstimate", m),
            nullptr);
  SdifMatrixDataT *q = SdifCreateMatrixData(S("1FQ0"), eSdifFloat4, 1, 4);
  EXPECT_EQ(SdifFrameDataPutComponentMatrixData(types, fd, "FundamentalFrequencyEstimate", q), fd);
  EXPECT_EQ(SdifFrameDataPutComponentMatrixData(types, fd, "Formants", m), fd);
  EXPECT_EQ(SdifFrameDataGetComponentMatrixData(types, fd, "Formants"), m);
  // 16 bytes of frame header, then each matrix with its own 16-byte header. 1FQ0 has 4 floats, 16
  // + 16 = 32; 1FOF has 7, 16 + 28 = 44, padded to a multiple of 8 as 48.
  EXPECT_EQ(fd->Header->Size, 16u + 32 + 48);
  // A third matrix fills the last slot; no slot past the frame type exists.
  SdifMatrixDataT *c = SdifCreateMatrixData(S("1CHA"), eSdifFloat4, 1, 2);
  EXPECT_EQ(SdifFrameDataPutNthMatrixData(fd, 3, c), fd);
  SdifMatrixDataT *extra = SdifCreateMatrixData(S("1CHA"), eSdifFloat4, 1, 2);
  EXPECT_EQ(SdifFrameDataPutNthMatrixData(fd, 4, extra), nullptr);
  // The frame did not accept this matrix, so it must be freed here; the three accepted ones go
  // with the frame.
  SdifKillMatrixData(extra);
  SdifKillFrameData(types, fd);
}
