/* SDIF library: reading and writing Sound Description Interchange Format
 * files (format version 3), their types, name-value tables, stream tables and
 * selections. Plain C interface; every file operation takes the SdifFileT
 * first. Readers and writers return byte counts (0 on failure), tests 1 or 0.
 * The library never ends the process: fatal reports return to the caller. */
#ifndef SDIF_SDIF_H
#define SDIF_SDIF_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- scalars */

typedef uint32_t SdifSignature;
// SdifFloat4 and SdifFloat8 stand for values of exactly 4 and 8 bytes in the file. C does not
// promise these sizes for float and double, so a new platform has to provide them.
typedef float SdifFloat4;
typedef double SdifFloat8;
// Signed and 64 bits wide, so positions past 2 GB fit and -1 is free to mean that a size is not
// known, as in FileSize below.
typedef int64_t SdiffPosT;
// Lists and hash tables release their contents through this type. The kill functions meant for
// that role, such as SdifKillNameValue or SdifKillColumnDef, therefore take void *: calling a
// function through a pointer of another type is undefined in C.
typedef void (*SdifKillerFT)(void *);

// The version of the file format, a different thing from the release of the library on the next
// line.
#define SDIF_VERSION 3
#define SDIF_RELEASE "3.11.3"

/* Signatures used by the library. */
#define eSDIF 0x53444946u
// A signature packs four ASCII characters with the first in the top byte: 0x31 is '1', 0x4E 'N',
// 0x56 'V' and 0x54 'T'. Written in big-endian order the value reads as text in the file.
#define e1NVT 0x314E5654u
#define e1TYP 0x31545950u
#define e1IDS 0x31494453u
#define e1MTD 0x314D5444u
#define e1FTD 0x31465444u
#define eENDF 0x454E4446u
#define eENDC 0x454E4443u
#define eSDFC 0x53444643u
#define eEmptySignature 0u

/* Stream IDs of the ASCII chunks and the time they carry. */
#define SDIF_NVT_STREAMID 0xFFFFFFFDu
// The reserved IDs sit at the top of the unsigned range, away from small stream numbers.
// SDIF_ALLSTREAMS and SDIF_UNKNOWN_SIZE share one value, so it is the field holding it that
// decides the meaning.
#define SDIF_TYP_STREAMID 0xFFFFFFFEu
#define SDIF_IDS_STREAMID 0xFFFFFFFCu
#define SDIF_ALLSTREAMS 0xFFFFFFFFu
#define SDIF_UNKNOWN_SIZE 0xFFFFFFFFu
// The largest finite double, so an ASCII chunk's time compares later than the time of an ordinary
// data frame.
#define SDIF_ASCII_CHUNK_TIME 1.7976931348623157e308

/* Data type codes; the size in bytes is the low byte. */
enum SdifDataTypeE {
  // The high byte gives the kind: 0 float, 1 signed, 2 unsigned, 3 text. With the size in the low
  // byte, 0x0104 & 0xFF gives 4 bytes. A new code has to keep this split.
  eSdifFloat4 = 0x0004,
  eSdifFloat8 = 0x0008,
  eSdifInt1 = 0x0101,
  eSdifInt2 = 0x0102,
  eSdifInt4 = 0x0104,
  eSdifInt8 = 0x0108,
  eSdifUInt1 = 0x0201,
  eSdifUInt2 = 0x0202,
  eSdifUInt4 = 0x0204,
  eSdifUInt8 = 0x0208,
  eSdifText = 0x0301
};
// A plain int, so a code that is not in the list, for example one read from a file, can still be
// held and then checked with SdifDataTypeKnown.
typedef int SdifDataTypeET;

enum SdifFileModeE {
  SdifModeUnknown = 0,
  SdifModeWrite = 1,
  SdifModeRead = 2,
  SdifModeReadWrite = 3,
  SdifModePredefined = 4
};
typedef int SdifFileModeET;

/* Kinds of SdiffBinOpen. */
enum SdifBinModeE {
  // The first three numbers agree with SdifFileModeE, but 4 is standard input here and
  // SdifModePredefined there. Both are passed as int, so the compiler does not notice a mix-up.
  SdifBinWrite = 1,
  SdifBinRead = 2,
  SdifBinReadWrite = 3,
  SdifBinStdInput = 4,
  SdifBinStdOutput = 5,
  SdifBinStdError = 6
};

/* ---------------------------------------------------------------- errors */

enum SdifErrorLevelE {
  // A lower number is more severe. The last entry is the number of levels and sizes ErrorCount in
  // SdifFileS, so a new level goes before it and the count has to follow.
  eSdifLevelFatal = 0,
  eSdifLevelError = 1,
  eSdifLevelWarning = 2,
  eSdifLevelRemark = 3,
  eSdifLevelMessage = 4,
  eSdifNbErrorLevels = 5
};

// The values run from 0 to 32 without gaps and the last entry is their number, 33. A new tag takes
// the next value and moves that number up by one.
enum SdifErrorTagE {
  eSdifTagUnknown = 0,
  eSdifTagNoError = 1,
  eSdifTagDataTypeNotHandled = 2,
  eSdifTagBadString = 3,
  eSdifTagEof = 4,
  eSdifTagRedefined = 5,
  eSdifTagUndefined = 6,
  eSdifTagSyntax = 7,
  eSdifTagNotTypesFile = 8,
  eSdifTagBadType = 9,
  eSdifTagBadHeader = 10,
  eSdifTagRecursive = 11,
  eSdifTagNotInterpretable = 12,
  eSdifTagOnlyOneChunk = 13,
  eSdifTagCompletedYet = 14,
  eSdifTagBadMode = 15,
  eSdifTagBadStdFile = 16,
  eSdifTagSameFile = 17,
  eSdifTagBadFormatVersion = 18,
  eSdifTagMatrixUsedYet = 19,
  eSdifTagMatrixNotInFrame = 20,
  eSdifTagFreeNull = 21,
  eSdifTagAllocation = 22,
  eSdifTagArrayPosition = 23,
  eSdifTagFileNotFound = 24,
  eSdifTagInvalidPreType = 25,
  eSdifTagAffectationOrder = 26,
  eSdifTagDefinedYet = 27,
  eSdifTagNotInDataTypeUnion = 28,
  eSdifTagNotFound = 29,
  eSdifTagExistsYet = 30,
  eSdifTagWordCut = 31,
  eSdifTagTokenTooLong = 32,
  eSdifNbErrorTags = 33
};

// Declared ahead of their definitions because the types refer to each other: an error list points
// to its file, and the file points to its error list.
typedef struct SdifFileS SdifFileT;
typedef struct SdifListS SdifListT;

typedef struct SdifErrorS {
  int Tag;
  int Level;
  char *UserMess;
} SdifErrorT;

/* Reports kept in a file's error list (older ones are dropped). */
#define SDIF_MAX_KEPT_ERRORS 256

typedef struct SdifErrorLS {
  SdifListT *ErrorList;
  SdifFileT *SdifF;
} SdifErrorLT;

// sourceModule and sourceLine name the place in the code that made the report, not a position in
// the SDIF file.
typedef void (*SdifExceptionFunctionT)(int tag, int level, const char *message, SdifFileT *file,
                                       SdifErrorT *error, const char *sourceModule, int sourceLine);
typedef void (*SdifExitFunctionT)(void);

// There is no argument for the severity. SdifErrorLevelOfTag gives the level that belongs to a
// tag, so the choice of a tag is also the choice between, say, a warning and an error.
int SdifFReportError(SdifFileT *file, int tag, const char *text, const char *sourceModule,
                     int sourceLine);
void SdifFFormatErrorMessage(char *buffer, size_t size, SdifFileT *file, int tag, const char *text);
int SdifErrorLevelOfTag(int tag);
const char *SdifErrorLevelName(int level);
// The callbacks are set without a file argument, so they hold for the whole process. A callback
// can tell files apart by the SdifFileT it receives.
void SdifSetErrorFunc(SdifExceptionFunctionT callback);
void SdifSetWarningFunc(SdifExceptionFunctionT callback);
/* The exit callback is called after fatal reports; by default it does nothing
 * and the failing operation returns its error result. */
void SdifSetExitFunc(SdifExitFunctionT callback);
void SdifEnableErrorOutput(void);
void SdifDisableErrorOutput(void);
// The list keeps a limited number of reports and drops older ones, so a pointer from here should
// not be held across later reports. Copy the tag or the text instead.
SdifErrorT *SdifFLastError(SdifFileT *file);
int SdifFLastErrorTag(SdifFileT *file);
SdifErrorT *SdifCreateError(int tag, int level, const char *text);
void SdifKillError(void *error);
SdifErrorLT *SdifCreateErrorL(SdifFileT *file);
void SdifKillErrorL(SdifErrorLT *errors);
// counters has the element type of ErrorCount in SdifFileS, which has one entry for each level. An
// array passed here needs eSdifNbErrorLevels entries.
SdifErrorLT *SdifErrorLInsertTail(SdifErrorLT *errors, unsigned int *counters, int tag,
                                  const char *text);
SdifErrorT *SdifErrorLGetLast(SdifErrorLT *errors);
int SdifErrorLLastTag(SdifErrorLT *errors);

extern FILE *SdifStdErr;
extern int gSdifErrorOutputEnabled;

/* ---------------------------------------------------------------- lists */

typedef struct SdifListBlockS SdifListBlockT;
// Block leads from a node back to the memory it came from. This is what allows a block to be freed
// when its last node is released, even after the stock itself was emptied.
typedef struct SdifListNS {
  struct SdifListNS *Next;
  void *Object;
  SdifListBlockT *Block; /* block the node was taken from */
} SdifListNT;

// Nodes are handed out from blocks instead of being allocated singly, and released nodes are
// chained in Trash for reuse. With the first node of a block reserved, a block of 100 nodes yields
// 99.
typedef struct SdifListNStockS {
  SdifListBlockT *StockList; /* newest block */
  int SizeOfOneStock;        /* nodes per block, the first one reserved */
  int NbStock;
  int NbNodesUsedInCurrStock;
  SdifListNT *Trash;
} SdifListNStockT;

// Curr is the position of the loop functions and is stored in the list itself. A list therefore
// has one loop at a time: a second loop over the same list, for example inside a called function,
// moves the position of the first.
struct SdifListS {
  SdifListNT *Head;
  SdifListNT *Tail;
  SdifListNT *Curr;
  SdifKillerFT Killer;
  unsigned int NbData;
};
typedef SdifListT *SdifListP;

SdifListNStockT *SdifListNodeStock(void);
void SdifInitListNodeStock(int size);
void SdifInitListNStock(SdifListNStockT *stock, int size);
SdifListBlockT *SdifNewStock(SdifListNStockT *stock);
SdifListNT *SdifGetNewNodeFromStock(SdifListNStockT *stock);
SdifListNT *SdifGetNewNodeFromTrash(SdifListNStockT *stock);
SdifListNT *SdifGetNewNode(SdifListNStockT *stock);
void SdifPutNodeInTrash(SdifListNStockT *stock, SdifListNT *node);
SdifListBlockT *SdifKillListNStock(SdifListBlockT *block);
void SdifListNStockMakeEmpty(SdifListNStockT *stock);
void SdifDrainListNodeStock(void);
/* Number of blocks still referenced by nodes of a stock that was emptied
 * while lists used them (freed when their last node is released). */
int SdifListOrphanBlockCount(void);

SdifListNT *SdifCreateListNode(SdifListNT *next, void *data);
// A node does not know how to release its data, so the killer has to be passed in. A whole list
// keeps its killer from SdifCreateList on.
SdifListNT *SdifKillListNode(SdifListNT *node, SdifKillerFT killer);

SdifListT *SdifCreateList(SdifKillerFT killer);
void SdifKillList(SdifListT *list);
SdifListT *SdifMakeEmptyList(SdifListT *list);
SdifListT *SdifListPutTail(SdifListT *list, void *data);
SdifListT *SdifListPutHead(SdifListT *list, void *data);
SdifListT *SdifKillListHead(SdifListT *list);
SdifListT *SdifKillListCurr(SdifListT *list);
void *SdifListGetHead(SdifListT *list);
void *SdifListGetTail(SdifListT *list);
void *SdifListGetCurr(SdifListT *list);
// A loop starts with SdifListInitLoop and then alternates SdifListIsNext and SdifListGetNext.
// Leaving out the first call continues from wherever the previous loop stopped.
int SdifListInitLoop(SdifListT *list);
int SdifListIsNext(SdifListT *list);
void *SdifListGetNext(SdifListT *list);
int SdifListIsEmpty(SdifListT *list);
unsigned int SdifListGetNbData(SdifListT *list);
SdifListT *SdifListConcat(SdifListT *target, SdifListT *source);

typedef struct SdifTimePositionS {
  SdifFloat8 Time;
  SdiffPosT Pos;
} SdifTimePositionT;
typedef SdifListT SdifTimePositionLT;

SdifTimePositionT *SdifCreateTimePosition(SdifFloat8 time, SdiffPosT pos);
void SdifKillTimePosition(void *position);
SdifTimePositionLT *SdifCreateTimePositionL(void);
void SdifKillTimePositionL(SdifTimePositionLT *list);
SdifTimePositionLT *SdifTimePositionLPutTail(SdifTimePositionLT *list, SdifFloat8 time,
                                             SdiffPosT pos);
SdifTimePositionT *SdifTimePositionLGetTail(SdifTimePositionLT *list);

/* ---------------------------------------------------------------- hash tables */

enum SdifHashIndexTypeE { eHashChar = 0, eHashInt4 = 1 };

// The bin does not record which member of Index is valid; that follows from IndexType of its
// table. Reading Char in a table with integer keys would take a number for a pointer.
typedef struct SdifHashNS {
  struct SdifHashNS *Next;
  union {
    char *Char;
    uint32_t Int4;
  } Index;
  void *Data;
} SdifHashNT;

// HashSize is the number of chains in Table, not a limit on the entries: keys that fall on the
// same place are linked through Next. NbData counts the entries.
typedef struct SdifHashTableS {
  SdifHashNT **Table;
  unsigned int HashSize;
  int IndexType;
  SdifKillerFT Killer;
  unsigned int NbData;
  // Text keys: their bins by key, from the first key on; null where none
  // could be made.
  void *Lookup;
} SdifHashTableT;

// The position is kept here and not in the table, so unlike a list a table can be walked by
// several iterators at once. Emptying or killing the table during a walk leaves Bin pointing at
// released memory.
typedef struct SdifHashTableIteratorS {
  SdifHashTableT *HTable;
  unsigned int BucketIndex;
  SdifHashNT *Bin;
} SdifHashTableIteratorT;

SdifHashTableT *SdifCreateHashTable(unsigned int hashSize, int indexType, SdifKillerFT killer);
// The result depends on hashSize, so a value computed for one table cannot be used in a table of
// another size.
unsigned int SdifHashChar(const char *key, unsigned int length, unsigned int hashSize);
SdifHashTableT *SdifHashTablePut(SdifHashTableT *table, const void *key, unsigned int length,
                                 void *data);
SdifHashTableT *SdifHashTablePutChar(SdifHashTableT *table, const char *key, unsigned int length,
                                     void *data);
SdifHashTableT *SdifHashTablePutInt4(SdifHashTableT *table, uint32_t key, void *data);
// The result is the stored data pointer, with no separate sign for "found". An entry stored with a
// null pointer could not be told from a missing one.
void *SdifHashTableSearch(SdifHashTableT *table, const void *key, unsigned int length);
void *SdifHashTableSearchChar(SdifHashTableT *table, const char *key, unsigned int length);
void *SdifHashTableSearchInt4(SdifHashTableT *table, uint32_t key);
unsigned int SdifHashTableGetNbData(SdifHashTableT *table);
void SdifMakeEmptyHashTable(SdifHashTableT *table);
void SdifKillHashTable(SdifHashTableT *table);
SdifHashTableIteratorT *SdifCreateHashTableIterator(SdifHashTableT *table);
void SdifKillHashTableIterator(SdifHashTableIteratorT *iterator);
int SdifHashTableIteratorInitLoop(SdifHashTableIteratorT *iterator, SdifHashTableT *table);
int SdifHashTableIteratorIsNext(SdifHashTableIteratorT *iterator);
void *SdifHashTableIteratorGetNext(SdifHashTableIteratorT *iterator);

// Tab has room for NbSignatureMax entries, of which the first NbSignature are in use. Growing the
// table can move Tab, so a pointer into it should not be kept across an insertion.
typedef struct SdifSignatureTabS {
  int NbSignatureMax;
  int NbSignature;
  SdifSignature *Tab;
} SdifSignatureTabT;

SdifSignatureTabT *SdifCreateSignatureTab(int capacity);
void SdifKillSignatureTab(SdifSignatureTabT *table);
SdifSignatureTabT *SdifReAllocSignatureTab(SdifSignatureTabT *table, int capacity);
SdifSignatureTabT *SdifReInitSignatureTab(SdifSignatureTabT *table, int capacity);
SdifSignatureTabT *SdifPutInSignatureTab(SdifSignatureTabT *table, SdifSignature signature);
SdifSignatureTabT *SdifAddToSignatureTab(SdifSignatureTabT *table, SdifSignature signature);
SdifSignature SdifIsInSignatureTab(SdifSignatureTabT *table, SdifSignature signature);
int SdifFindInSignatureTab(SdifSignatureTabT *table, SdifSignature signature);
SdifSignature SdifGetFromSignatureTab(SdifSignatureTabT *table, int index);

/* ---------------------------------------------------------------- strings */

typedef struct SdifStringS {
  // TotalSize is the room in str and SizeW the part written so far, while NbCharRead is the
  // reading position. Writing and reading thus have separate positions in one text, and the
  // functions ending in fromSdifString continue from the reading one.
  char *str;
  size_t TotalSize;
  size_t SizeW;
  int NbCharRead;
} SdifStringT;

SdifStringT *SdifStringNew(void);
void SdifStringFree(SdifStringT *string);
int SdifStringAppend(SdifStringT *string, const char *text);
int SdifStringGetC(SdifStringT *string);
int SdifStringUngetC(SdifStringT *string);
int SdifStringIsEOS(SdifStringT *string);
// Strings made here are given back with SdifKillStr.
char *SdifCreateStrNCpy(const char *source, size_t n);
void SdifKillStr(char *text);
size_t SdifStrLen(const char *text);
int SdifStrCmp(const char *a, const char *b);
int SdifStrEq(const char *a, const char *b);
int SdifStrNCmp(const char *a, const char *b, size_t n);
char *SdifStrNCpy(char *target, const char *source, size_t n);
const char *SdifBaseName(const char *path);

/* ---------------------------------------------------------------- binary layer */

size_t SdifSizeofDataType(SdifDataTypeET code);
int SdifDataTypeKnown(SdifDataTypeET code);
// SDIF aligns matrix data to 8 bytes. A text matrix of 13 bytes is followed by 3 bytes of padding,
// one of 16 bytes by none.
size_t SdifPaddingCalculate(size_t n);
size_t SdifFPaddingCalculate(FILE *stream, size_t n);
int SdifFloat8Equ(SdifFloat8 a, SdifFloat8 b);
// SDIF stores numbers in big-endian order, so on a little-endian host values of 2, 4 and 8 bytes
// have to be swapped between memory and file.
int SdifIsLittleEndianHost(void);

// The caller supplies no buffer, so the text lies in storage chosen by the library. Copy it if it
// has to last beyond another conversion.
const char *SdifSignatureToString(SdifSignature signature);
SdifSignature _SdifStringToSignature(const char *text);
SdifSignature SdifStringToSignature(const char *text);
// By the format's convention the first character of a signature is its version. It is the top byte
// of the value, so 1TRC and 2TRC differ in that byte alone.
int SdifSignatureCmpNoVersion(SdifSignature a, SdifSignature b);

size_t Sdiffread(void *buffer, size_t size, size_t count, SdifFileT *file);
size_t Sdiffwrite(const void *buffer, size_t size, size_t count, SdifFileT *file);
// The digit is the width of one element in bytes, and count is in elements. The width has to match
// the data, because bytes are swapped within an element: reading doubles as pairs of 4-byte values
// on a little-endian host would leave their halves exchanged.
size_t SdiffRead1(void *buffer, size_t count, SdifFileT *file);
size_t SdiffRead2(void *buffer, size_t count, SdifFileT *file);
size_t SdiffRead4(void *buffer, size_t count, SdifFileT *file);
size_t SdiffRead8(void *buffer, size_t count, SdifFileT *file);
size_t SdiffWrite1(const void *buffer, size_t count, SdifFileT *file);
size_t SdiffWrite2(const void *buffer, size_t count, SdifFileT *file);
size_t SdiffWrite4(const void *buffer, size_t count, SdifFileT *file);
size_t SdiffWrite8(const void *buffer, size_t count, SdifFileT *file);
size_t SdiffWriteSignature(SdifSignature signature, SdifFileT *file);
int SdiffReadSignature(SdifSignature *target, SdifFileT *file, size_t *bytes);
int SdifFGetSignature(SdifFileT *file, size_t *bytes);
size_t SdifFWritePadding(SdifFileT *file, size_t n);
size_t SdifFReadPadding(SdifFileT *file, size_t n);
// Gets past n bytes by reading them, which also works on a pipe, where seeking is not possible.
size_t SdifFReadAndIgnore(SdifFileT *file, size_t n);

size_t SdiffScanFloat4(FILE *stream, SdifFloat4 *values, size_t count);
size_t SdiffScanFloat8(FILE *stream, SdifFloat8 *values, size_t count);
size_t SdiffScanInt1(FILE *stream, int8_t *values, size_t count);
size_t SdiffScanInt2(FILE *stream, int16_t *values, size_t count);
size_t SdiffScanInt4(FILE *stream, int32_t *values, size_t count);
size_t SdiffScanUInt1(FILE *stream, uint8_t *values, size_t count);
size_t SdiffScanUInt2(FILE *stream, uint16_t *values, size_t count);
size_t SdiffScanUInt4(FILE *stream, uint32_t *values, size_t count);
size_t SdiffScanChar(FILE *stream, char *values, size_t count);

/* ---------------------------------------------------------------- text tokens */

#define SDIF_WORD_SIZE 1024
extern const char *const SdifReservedChars;
extern const char *const SdifSpaceChars;

int SdifIsAReservedChar(int c);
// The argument is not const: the text may be changed in place, so pass a writable buffer and not a
// string literal.
char *SdifStringToNV(char *text);
int SdiffReadSpace(FILE *stream);
int SdiffReadSpacefromSdifString(SdifStringT *string);
// The readers come in pairs, one for a stdio stream and one for a string in memory. The string
// forms of the word, string and signature readers have no count argument, since SdifStringT keeps
// its own reading position. stops lists the characters that end a token, and size bounds what may
// be stored in buffer.
int SdiffGetWordUntil(FILE *stream, char *buffer, size_t size, size_t *count, const char *stops);
int SdiffGetWordUntilfromSdifString(SdifStringT *string, char *buffer, size_t size,
                                    const char *stops);
int SdiffGetStringUntil(FILE *stream, char *buffer, size_t size, size_t *count, const char *stops);
int SdiffGetStringUntilfromSdifString(SdifStringT *string, char *buffer, size_t size,
                                      const char *stops);
int SdiffGetStringWeakUntil(FILE *stream, char *buffer, size_t size, size_t *count,
                            const char *stops);
int SdiffGetStringWeakUntilfromSdifString(SdifStringT *string, char *buffer, size_t size,
                                          const char *stops);
int SdiffGetString(FILE *stream, char *buffer, size_t size, size_t *count);
int SdiffGetSignature(FILE *stream, SdifSignature *signature, size_t *count);
int SdiffGetSignaturefromSdifString(SdifStringT *string, SdifSignature *signature);
int SdifSkipASCIIUntil(FILE *stream, size_t *count, const char *stops);
int SdifSkipASCIIUntilfromSdifString(SdifStringT *string, size_t *count, const char *stops);

/* ---------------------------------------------------------------- matrix and frame types */

typedef struct SdifColumnDefS {
  char *Name;
  unsigned int Num;
} SdifColumnDefT;

// Pre links to a predefined type that this one extends, and ColumnUserList holds the columns added
// to it. The pointer leads to a different type record, so that record has to outlive this one.
typedef struct SdifMatrixTypeS {
  SdifSignature Signature;
  struct SdifMatrixTypeS *Pre;
  SdifListT *ColumnUserList;
  unsigned int NbColumnDef;
  int ModifMode;
} SdifMatrixTypeT;

SdifColumnDefT *SdifCreateColumnDef(const char *name, unsigned int num);
void SdifKillColumnDef(void *column);
SdifMatrixTypeT *SdifCreateMatrixType(SdifSignature signature, SdifMatrixTypeT *pre);
void SdifKillMatrixType(void *type);
// Columns are added at the tail, so the order of the calls fixes the order of the columns and with
// it which column of a matrix a name stands for.
SdifMatrixTypeT *SdifMatrixTypeInsertTailColumnDef(SdifMatrixTypeT *type, const char *name);
SdifColumnDefT *SdifMatrixTypeGetColumnDef(SdifMatrixTypeT *type, const char *name);
unsigned int SdifMatrixTypeGetNumColumnDef(SdifMatrixTypeT *type, const char *name);
SdifColumnDefT *SdifMatrixTypeGetNthColumnDef(SdifMatrixTypeT *type, unsigned int num);
const char *SdifMatrixTypeGetColumnName(SdifMatrixTypeT *type, unsigned int num);
SdifMatrixTypeT *SdifGetMatrixType(SdifHashTableT *table, SdifSignature signature);
SdifHashTableT *SdifPutMatrixType(SdifHashTableT *table, SdifMatrixTypeT *type);
int SdifExistUserMatrixType(SdifHashTableT *table);

// Ties a name to the signature of the matrix that fills the role in a frame. A component can be
// looked up either way, by SdifFrameTypeGetComponent_MtrxS or by SdifFrameTypeGetComponent.
typedef struct SdifComponentS {
  SdifSignature MtrxS;
  char *Name;
  unsigned int Num;
} SdifComponentT;

typedef struct SdifFrameTypeS {
  SdifSignature Signature;
  struct SdifFrameTypeS *Pre;
  SdifHashTableT *ComponentUse;
  unsigned int NbComponentUse;
  unsigned int NbComponent;
  int ModifMode;
} SdifFrameTypeT;

SdifComponentT *SdifCreateComponent(SdifSignature matrixSignature, const char *name,
                                    unsigned int num);
void SdifKillComponent(void *component);
SdifFrameTypeT *SdifCreateFrameType(SdifSignature signature, SdifFrameTypeT *pre);
void SdifKillFrameType(void *type);
SdifFrameTypeT *SdifFrameTypePutComponent(SdifFrameTypeT *type, SdifSignature matrixSignature,
                                          const char *name);
SdifComponentT *SdifFrameTypeGetComponent_MtrxS(SdifFrameTypeT *type,
                                                SdifSignature matrixSignature);
SdifComponentT *SdifFrameTypeGetComponent(SdifFrameTypeT *type, const char *name);
SdifComponentT *SdifFrameTypeGetNthComponent(SdifFrameTypeT *type, unsigned int num);
SdifFrameTypeT *SdifGetFrameType(SdifHashTableT *table, SdifSignature signature);
SdifHashTableT *SdifPutFrameType(SdifHashTableT *table, SdifFrameTypeT *type);
int SdifExistUserFrameType(SdifHashTableT *table);

/* ---------------------------------------------------------------- name-value and stream tables */

typedef struct SdifNameValueS {
  char *Name;
  char *Value;
} SdifNameValueT;

typedef struct SdifNameValueTableS {
  SdifHashTableT *NVHT;
  unsigned int NumTable;
  uint32_t StreamID;
} SdifNameValueTableT;

// The functions with CurrNVT in their name work on the one table that CurrNVT points to, so a
// table has to be created or selected before pairs are put. HashSize is kept because
// SdifNameValuesLNewTable takes no size for the tables it makes.
typedef struct SdifNameValuesLS {
  SdifListT *NVTList;
  SdifNameValueTableT *CurrNVT;
  unsigned int HashSize;
} SdifNameValuesLT;

SdifNameValueT *SdifCreateNameValue(const char *name, const char *value);
void SdifKillNameValue(void *pair);
const char *SdifNameValueGetName(SdifNameValueT *pair);
const char *SdifNameValueGetValue(SdifNameValueT *pair);
SdifNameValueTableT *SdifCreateNameValueTable(uint32_t streamID, unsigned int hashSize,
                                              unsigned int numTable);
void SdifKillNameValueTable(void *table);
SdifNameValueT *SdifNameValueTableGetNV(SdifNameValueTableT *table, const char *name);
/* Returns the new pair, or null (nothing stored) when the name is present. */
SdifNameValueT *SdifNameValueTablePutNV(SdifNameValueTableT *table, const char *name,
                                        const char *value);
unsigned int SdifNameValueTableGetNumTable(SdifNameValueTableT *table);
uint32_t SdifNameValueTableGetStreamID(SdifNameValueTableT *table);
SdifHashTableT *SdifNameValueTableGetHashTable(SdifNameValueTableT *table);
SdifNameValuesLT *SdifCreateNameValuesL(unsigned int hashSize);
void SdifKillNameValuesL(SdifNameValuesLT *list);
SdifListT *SdifNameValueTableList(SdifNameValuesLT *list);
SdifNameValuesLT *SdifNameValuesLNewTable(SdifNameValuesLT *list, uint32_t streamID);
SdifNameValueTableT *SdifNameValuesLSetCurrNVT(SdifNameValuesLT *list, unsigned int numTable);
SdifNameValueT *SdifNameValuesLGetCurrNVT(SdifNameValuesLT *list, const char *name);
SdifNameValueT *SdifNameValuesLGet(SdifNameValuesLT *list, const char *name);
SdifNameValueT *SdifNameValuesLPutCurrNVT(SdifNameValuesLT *list, const char *name,
                                          const char *value);
// name and value are const, so the translation cannot be done in the caller's own strings.
SdifNameValueT *SdifNameValuesLPutCurrNVTTranslate(SdifNameValuesLT *list, const char *name,
                                                   const char *value);
int SdifNameValuesLIsNotEmpty(SdifNameValuesLT *list);
/* Removes the table at the list's iteration position; the last table of the
 * list (or none) becomes current when the current table was removed. */
SdifNameValuesLT *SdifNameValuesLKillCurrNVT(SdifNameValuesLT *list);

typedef struct SdifStreamIDS {
  uint32_t NumID;
  char *Source;
  char *TreeWay;
} SdifStreamIDT;

typedef struct SdifStreamIDTableS {
  SdifHashTableT *SIDHT;
} SdifStreamIDTableT;

SdifStreamIDT *SdifCreateStreamID(uint32_t numID, const char *source, const char *treeWay);
void SdifKillStreamID(void *entry);
SdifStreamIDTableT *SdifCreateStreamIDTable(unsigned int hashSize);
void SdifKillStreamIDTable(SdifStreamIDTableT *table);
/* Returns the new entry, or null (nothing stored) when the number is present. */
SdifStreamIDT *SdifStreamIDTablePutSID(SdifStreamIDTableT *table, uint32_t numID,
                                       const char *source, const char *treeWay);
SdifStreamIDT *SdifStreamIDTableGetSID(SdifStreamIDTableT *table, uint32_t numID);
unsigned int SdifStreamIDTableGetNbData(SdifStreamIDTableT *table);
uint32_t SdifStreamIDEntryGetSID(SdifStreamIDT *entry);
const char *SdifStreamIDEntryGetSource(SdifStreamIDT *entry);
const char *SdifStreamIDEntryGetTreeWay(SdifStreamIDT *entry);

/* ---------------------------------------------------------------- data records */

typedef struct SdifFrameHeaderS {
  SdifSignature Signature;
  uint32_t Size;
  uint32_t NbMatrix;
  uint32_t NumID;
  SdifFloat8 Time;
} SdifFrameHeaderT;

typedef struct SdifMatrixHeaderS {
  SdifSignature Signature;
  SdifDataTypeET DataType;
  uint32_t NbRow;
  uint32_t NbCol;
} SdifMatrixHeaderT;

// Size is the part of Data in use and AllocSize the part allocated, so a record can be refilled
// without a new allocation while the data fits. ForeignHeader tells a header lent by someone else
// from the record's own; the two differ in who releases them.
typedef struct SdifMatrixDataS {
  SdifMatrixHeaderT *Header;
  int ForeignHeader;
  uint32_t Size;
  void *Data;
  uint32_t AllocSize;
} SdifMatrixDataT;

// The capacity is kept in granules, apart from NbData, so one row buffer can serve matrices of
// different widths and grow in coarse steps.
typedef struct SdifOneRowS {
  SdifDataTypeET DataType;
  uint32_t NbData;
  void *Data;
  uint32_t NbGranuleAlloc;
} SdifOneRowT;

// NbSlots is the length of Matrix_s and is kept apart from NbMatrix in the header. Bounds checks
// on Matrix_s belong to NbSlots.
typedef struct SdifFrameDataS {
  SdifFrameHeaderT *Header;
  SdifMatrixDataT **Matrix_s;
  unsigned int NbSlots; /* entries of Matrix_s */
} SdifFrameDataT;

#define SDIF_GRANULE 1024
// This is 2 to the power 32 minus 1, a number that a matrix of eSdifUInt4 can also hold as
// ordinary data.
#define SDIF_BAD_VALUE 4294967295.0

SdifFrameHeaderT *SdifCreateFrameHeader(SdifSignature signature, uint32_t size, uint32_t nbMatrix,
                                        uint32_t numID, SdifFloat8 time);
SdifFrameHeaderT *SdifCreateFrameHeaderEmpty(SdifSignature signature);
void SdifKillFrameHeader(SdifFrameHeaderT *header);
SdifMatrixHeaderT *SdifCreateMatrixHeader(SdifSignature signature, SdifDataTypeET dataType,
                                          uint32_t nbRow, uint32_t nbCol);
SdifMatrixHeaderT *SdifCreateMatrixHeaderEmpty(void);
void SdifKillMatrixHeader(SdifMatrixHeaderT *header);

SdifMatrixDataT *SdifCreateMatrixData(SdifSignature signature, SdifDataTypeET dataType,
                                      uint32_t nbRow, uint32_t nbCol);
void SdifKillMatrixData(SdifMatrixDataT *data);
int SdifMatrixDataRealloc(SdifMatrixDataT *data, uint64_t bytes);
int SdifMatrixDataAttachHeader(SdifMatrixDataT *data, SdifMatrixHeaderT *header);
// Values pass through here as doubles whatever the matrix's type. Integers of 8 bytes beyond 2 to
// the power 53 may not come back exactly; for those, read Data directly with its own type.
SdifFloat8 SdifMatrixDataGetValue(SdifMatrixDataT *data, uint32_t row, uint32_t col);
SdifMatrixDataT *SdifMatrixDataPutValue(SdifMatrixDataT *data, uint32_t row, uint32_t col,
                                        SdifFloat8 value);
// A matrix record holds no column names, so the table of matrix types is needed to turn the name
// into a column.
SdifFloat8 SdifMatrixDataColNameGetValue(SdifHashTableT *matrixTypes, SdifMatrixDataT *data,
                                         uint32_t row, const char *name);
SdifMatrixDataT *SdifMatrixDataColNamePutValue(SdifHashTableT *matrixTypes, SdifMatrixDataT *data,
                                               uint32_t row, const char *name, SdifFloat8 value);
/* out receives NbRow x NbCol floats; returns the number written (0 on error). */
size_t SdifCopyMatrixDataToFloat4(SdifMatrixDataT *data, SdifFloat4 *out);

SdifOneRowT *SdifCreateOneRow(SdifDataTypeET dataType, uint32_t nbGranules);
SdifOneRowT *SdifReInitOneRow(SdifOneRowT *row, SdifDataTypeET dataType, uint32_t nbData);
void SdifKillOneRow(SdifOneRowT *row);
SdifFloat8 SdifOneRowGetValue(SdifOneRowT *row, uint32_t col);
SdifOneRowT *SdifOneRowPutValue(SdifOneRowT *row, uint32_t col, SdifFloat8 value);
SdifFloat8 SdifOneRowGetValueColName(SdifOneRowT *row, SdifMatrixTypeT *matrixType,
                                     const char *name);

SdifFrameDataT *SdifCreateFrameData(SdifHashTableT *frameTypes, SdifSignature signature,
                                    uint32_t numID, SdifFloat8 time);
// Releasing a frame needs the table of frame types as well, so the table has to be killed after
// the frames that were made with it.
void SdifKillFrameData(SdifHashTableT *frameTypes, SdifFrameDataT *frameData);
SdifFrameDataT *SdifFrameDataPutNthMatrixData(SdifFrameDataT *frameData, unsigned int n,
                                              SdifMatrixDataT *matrixData);
SdifFrameDataT *SdifFrameDataPutComponentMatrixData(SdifHashTableT *frameTypes,
                                                    SdifFrameDataT *frameData, const char *name,
                                                    SdifMatrixDataT *matrixData);
SdifMatrixDataT *SdifFrameDataGetNthMatrixData(SdifFrameDataT *frameData, unsigned int n);
SdifMatrixDataT *SdifFrameDataGetComponentMatrixData(SdifHashTableT *frameTypes,
                                                     SdifFrameDataT *frameData, const char *name);

/* ---------------------------------------------------------------- selections */

enum SdifSelectTokensE {
  sst_specsep = 0, /* "::" */
  sst_stream,      /* "#" */
  sst_frame,       /* ":" */
  sst_matrix,      /* "/" */
  sst_column,      /* "." */
  sst_row,         /* "_" */
  sst_time,        /* "@" */
  sst_list,        /* "," */
  sst_range,       /* "-" */
  sst_delta,       /* "+" */
  sst_num,         /* number of symbols */
  sst_norange = 0
};

// Nothing in the union or in the element around it tells which member is set; that depends on the
// list the element belongs to. Using a function for reals on a list of integers would misread the
// bytes.
typedef union SdifSelectValueS {
  int integer;
  SdifSignature signature;
  double real;
  char *string;
} SdifSelectValueT;

typedef struct SdifSelectElementS {
  SdifSelectValueT value;
  // Has a meaning when rangetype is not 0; a single value leaves it aside.
  SdifSelectValueT range;
  int rangetype; /* 0 single, sst_range, sst_delta */
} SdifSelectElementT;

typedef struct SdifSelectIntRangeS {
  int low;
  int high;
  int rangetype;
} SdifSelectIntRangeT;

typedef struct SdifSelectRealRangeS {
  double low;
  double high;
  int rangetype;
} SdifSelectRealRangeT;

/* Selected indices: mask[0 .. max] when max is at most SDIF_MASK_LIMIT;
 * larger selections keep their clipped ranges for indices past the array. */
#define SDIF_MASK_LIMIT 0x100000u
// Selecting 2 and 5 gives max 5 and a mask of six entries: 0, 0, 1, 0, 0, 1. The size limit keeps
// one huge index from causing a huge array. ranges holds 2 * nbranges numbers.
typedef struct SdifSelectIntMaskS {
  uint32_t num;
  uint32_t max;
  int *mask;
  int openend;
  uint32_t masksize; /* entries of mask */
  uint32_t nbranges; /* ranges reaching past the array */
  uint32_t *ranges;  /* low, high pairs */
} SdifSelectIntMaskT;

// Streams, rows and columns have masks beside their lists because they are whole numbers used as
// indices; frames and matrices go by signature and times by real ranges. A mask is derived from
// its list, so a change of the list requires building the mask again.
typedef struct SdifSelectionS {
  char *filename;
  char *basename;
  SdifListT *stream;
  SdifListT *frame;
  SdifListT *matrix;
  SdifListT *column;
  SdifListT *row;
  SdifListT *time;
  SdifSelectIntMaskT streammask;
  SdifSelectIntMaskT rowmask;
  SdifSelectIntMaskT colmask;
} SdifSelectionT;

int SdifInitSelect(void);
const char *SdifSelectFindSelection(const char *name);
SdifSelectionT *SdifCreateSelection(void);
int SdifInitSelection(SdifSelectionT *selection, const char *name, size_t length);
char *SdifGetFilenameAndSelection(const char *name, SdifSelectionT *selection);
int SdifReplaceSelection(const char *text, SdifSelectionT *selection);
int SdifFreeSelection(SdifSelectionT *selection);
int SdifParseSignatureList(SdifListT *list, const char *text);
void SdifPrintSelection(FILE *stream, SdifSelectionT *selection, int options);

void SdifKillSelectElement(void *element);
SdifListT *SdifSelectAddInt(SdifListT *list, int value);
SdifListT *SdifSelectAddIntRange(SdifListT *list, int value, int rangetype, int range);
SdifListT *SdifSelectAddSignature(SdifListT *list, SdifSignature signature);
SdifListT *SdifSelectAddSignatureRange(SdifListT *list, SdifSignature signature, int rangetype,
                                       SdifSignature range);
SdifListT *SdifSelectAddReal(SdifListT *list, double value);
SdifListT *SdifSelectAddRealRange(SdifListT *list, double value, int rangetype, double range);
SdifListT *SdifSelectAddString(SdifListT *list, char *text);
SdifListT *SdifSelectAddStringRange(SdifListT *list, char *text, int rangetype, char *range);
SdifListT *SdifSelectAppendList(SdifListT *target, SdifListT *source);

// The functions for the first value suit selections where a single value is expected: defaultValue
// is the answer when the list offers none.
int SdifSelectGetFirstInt(SdifListT *list, int defaultValue);
SdifSignature SdifSelectGetFirstSignature(SdifListT *list, SdifSignature defaultValue);
double SdifSelectGetFirstReal(SdifListT *list, double defaultValue);
char *SdifSelectGetFirstString(SdifListT *list, char *defaultValue);
// The Next functions take no iterator, so the position is the list's own Curr. Begin with
// SdifListInitLoop, and do not mix them with another loop over the same list.
SdifSignature SdifSelectGetNextSignature(SdifListT *list);
char *SdifSelectGetNextString(SdifListT *list);
int SdifSelectGetNextIntRange(SdifListT *list, SdifSelectIntRangeT *range, int normalise);
int SdifSelectGetNextRealRange(SdifListT *list, SdifSelectRealRangeT *range, int normalise);

/* Builds the mask of an integer list into mask (all fields overwritten);
 * release its arrays with SdifSelectFreeIntMask. */
void SdifSelectGetIntMask(SdifListT *list, SdifSelectIntMaskT *mask);
void SdifSelectFreeIntMask(SdifSelectIntMaskT *mask);
int SdifSelectTestIntMask(SdifSelectIntMaskT *mask, uint32_t index);
int SdifSelectTestIntRange(SdifSelectElementT *element, int value);
int SdifSelectTestInt(SdifListT *list, int value);
int SdifSelectTestRealRange(SdifSelectElementT *element, double value);
int SdifSelectTestReal(SdifListT *list, double value);
int SdifSelectTestSignature(SdifListT *list, SdifSignature signature);
int SdifSelectTestString(SdifListT *list, const char *text);
// These two take header and selection as arguments, while the SdifFCurr versions below take them
// from the file's current frame, matrix and Selection.
int SdifFrameIsSelected(SdifFrameHeaderT *header, SdifSelectionT *selection);
int SdifMatrixIsSelected(SdifMatrixHeaderT *header, SdifSelectionT *selection);
int SdifFCurrFrameIsSelected(SdifFileT *file);
int SdifFCurrMatrixIsSelected(SdifFileT *file);
int SdifFRowIsSelected(SdifFileT *file, uint32_t row);
int SdifFColumnIsSelected(SdifFileT *file, uint32_t column);
uint32_t SdifFNumStreamsSelected(SdifFileT *file);
uint32_t SdifFNumRowsSelected(SdifFileT *file);
uint32_t SdifFNumColumnsSelected(SdifFileT *file);

/* ---------------------------------------------------------------- the file */

#define SDIF_MAX_USERDATA 10

// The state of one open file. The Curr fields describe the frame, matrix and row being worked on,
// and reading and writing go through the same ones. They are replaced as the file advances, so a
// caller copies what it needs later. The tables of names, types and stream IDs belong to the file
// as a whole.
struct SdifFileS {
  char *Name;
  SdifFileModeET Mode;
  int IsSeekable;
  uint32_t FormatVersion;
  uint32_t TypesVersion;
  SdifNameValuesLT *NameValues;
  SdifHashTableT *MatrixTypesTable;
  SdifHashTableT *FrameTypesTable;
  SdifStreamIDTableT *StreamIDsTable;
  SdifTimePositionLT *TimePositions;
  SdifSelectionT *Selection;
  FILE *Stream;
  SdifSignature CurrSignature;
  SdifFrameHeaderT *CurrFramH;
  SdifMatrixHeaderT *CurrMtrxH;
  SdifFrameTypeT *CurrFramT;
  SdifMatrixTypeT *CurrMtrxT;
  // The matrix signatures met in the current frame. The record has to be reset with
  // SdifFReInitMtrxUsed for a new frame, or matrices of the previous frame would count as used
  // already.
  SdifSignatureTabT *MtrxUsed;
  SdifOneRowT *CurrOneRow;
  SdifMatrixDataT *CurrMtrxData;
  SdiffPosT ChunkSize;
  // Where the current chunk began, which is needed to go back and correct its size once its
  // contents are written.
  SdiffPosT StartChunkPos;
  SdiffPosT CurrPos;
  uint16_t TypeDefPass;
  uint16_t StreamIDPass;
  char *TextStreamName;
  FILE *TextStream;
  // Indexed by level. Counting goes on independently of the error list, which keeps a limited
  // number of reports.
  unsigned int ErrorCount[eSdifNbErrorLevels];
  SdifErrorLT *Errors;
  int NbUserData;
  void *UserData[SDIF_MAX_USERDATA];
  SdiffPosT FileSize; /* size of a regular file opened for reading, else -1 */
  char *StreamBuffer; /* the buffer of Stream, owned by the file */
  int StreamErrno;    /* the system's error of Stream's first failed write or seek, else 0 */
};

extern int gSdifInitialised;
extern SdifFileT *gSdifPredefinedTypes;
// Scratch buffers shared by the whole process: their contents last until the next use, whichever
// file that use is for.
extern char gSdifString[1024];
extern char gSdifString2[1024];
extern char gSdifErrorMess[1024];
extern SdifListNStockT gSdifListNodeStock;

SdifFileT *SdifFOpen(const char *name, SdifFileModeET mode);
SdifFileT *SdifFOpenText(SdifFileT *file, const char *name, SdifFileModeET mode);
// Returns nothing, so a writer that has to know about failed writes looks at StreamErrno or at the
// error list before this call. The SdifFileT is not to be used afterwards.
void SdifFClose(SdifFileT *file);
FILE *SdiffBinOpen(const char *name, int kind);
int SdiffBinClose(FILE *stream);
void SdifSetStdIOBinary(void);

// The types and the node stock set up for the process are shared by the open files. Initialise
// before opening the first file, and call SdifGenKill after the last one is closed.
void SdifGenInit(const char *typesFileName);
void SdifGenInitCond(const char *typesFileName);
void SdifGenKill(void);
void SdifPrintVersion(void);

// An SDIF file starts with this header, followed by the ASCII chunks and then the data frames.
// Writers and readers have to keep this order.
size_t SdifFWriteGeneralHeader(SdifFileT *file);
size_t SdifFReadGeneralHeader(SdifFileT *file);

SdifSignature SdifFCurrSignature(SdifFileT *file);
SdifSignature SdifFCleanCurrSignature(SdifFileT *file);
SdifSignature SdifFCurrFrameSignature(SdifFileT *file);
uint32_t SdifFCurrID(SdifFileT *file);
uint32_t SdifFCurrNbMatrix(SdifFileT *file);
SdifFloat8 SdifFCurrTime(SdifFileT *file);
SdifSignature SdifFCurrMatrixSignature(SdifFileT *file);
SdifDataTypeET SdifFCurrDataType(SdifFileT *file);
uint32_t SdifFCurrNbRow(SdifFileT *file);
uint32_t SdifFCurrNbCol(SdifFileT *file);
SdifOneRowT *SdifFCurrOneRow(SdifFileT *file);
// The pointer is untyped: cast it according to SdifFCurrDataType. A float pointer on a row of
// eSdifFloat8 would read halves of doubles.
void *SdifFCurrOneRowData(SdifFileT *file);
SdifFloat8 SdifFCurrOneRowCol(SdifFileT *file, uint32_t col);
SdifFloat8 SdifFCurrOneRowColName(SdifFileT *file, SdifMatrixTypeT *matrixType, const char *name);
SdifMatrixDataT *SdifFCurrMatrixData(SdifFileT *file);
void *SdifFCurrMatrixDataPointer(SdifFileT *file);
SdifHashTableT *SdifFGetMatrixTypesTable(SdifFileT *file);
SdifHashTableT *SdifFGetFrameTypesTable(SdifFileT *file);
SdifStreamIDTableT *SdifFStreamIDTable(SdifFileT *file);
SdifNameValuesLT *SdifFNameValueList(SdifFileT *file);
unsigned int SdifFNameValueNum(SdifFileT *file);
FILE *SdifFGetFILE_SwitchVerbose(SdifFileT *file, int c);

SdifFrameHeaderT *SdifFCreateCurrFramH(SdifFileT *file, SdifSignature signature);
SdifMatrixHeaderT *SdifFCreateCurrMtrxH(SdifFileT *file);
// Setting fills the current header in memory and the matching write call puts it into the file.
// size, nbMatrix and streamID are neighbours of the same type, so a swapped pair compiles.
SdifFrameHeaderT *SdifFSetCurrFrameHeader(SdifFileT *file, SdifSignature signature, uint32_t size,
                                          uint32_t nbMatrix, uint32_t streamID, SdifFloat8 time);
SdifMatrixHeaderT *SdifFSetCurrMatrixHeader(SdifFileT *file, SdifSignature signature,
                                            SdifDataTypeET dataType, uint32_t nbRow,
                                            uint32_t nbCol);
// values carries neither type nor length: it has to hold as many elements as the current row has
// columns, in the data type of the current matrix.
SdifOneRowT *SdifFSetCurrOneRow(SdifFileT *file, const void *values);
SdifOneRowT *SdifFSetCurrOneRowCol(SdifFileT *file, uint32_t col, SdifFloat8 value);
SdifSignatureTabT *SdifFPutInMtrxUsed(SdifFileT *file, SdifSignature signature);
SdifSignature SdifFIsInMtrxUsed(SdifFileT *file, SdifSignature signature);
SdifSignatureTabT *SdifFReInitMtrxUsed(SdifFileT *file);

/* Returns the index of the pointer, or -1 (refused) when 10 are attached. */
int SdifFAddUserData(SdifFileT *file, void *pointer);
void *SdifFGetUserData(SdifFileT *file, int index);
int SdifFGetPos(SdifFileT *file, SdiffPosT *pos);
// Moving the stream does not by itself bring the current headers in line with the new place. Go to
// the start of a frame and read its header there.
int SdifFSetPos(SdifFileT *file, SdiffPosT *pos);
int SdifFRewind(SdifFileT *file);
int SdifFTruncate(SdifFileT *file);

/* ---------------------------------------------------------------- predefined types */

void SdifFLoadPredefinedTypes(SdifFileT *file, const char *name);
void SdifFLoadCodedPredefinedTypes(SdifFileT *file);
const char *SdifPredefinedTypesText(void);
SdifHashTableT *SdifTakeCodedPredefinedTypes(SdifFileT *file);
SdifHashTableT *SdifCreatePredefinedTypes(SdifHashTableT *matrixTypes, SdifHashTableT *frameTypes);
SdifFrameTypeT *CreateF_1FOB(void);
SdifFrameTypeT *CreateF_1NOI(void);
SdifFrameTypeT *CreateF_1REB(void);
SdifMatrixTypeT *CreateM_1CHA(void);
SdifMatrixTypeT *CreateM_1DIS(void);
SdifMatrixTypeT *CreateM_1FOF(void);
SdifMatrixTypeT *CreateM_1FQ0(void);
SdifMatrixTypeT *CreateM_1RES(void);
size_t SdifFScanGeneralHeader(SdifFileT *file);
size_t SdifFScanAllASCIIChunks(SdifFileT *file);

/* ---------------------------------------------------------------- consistency tests */

SdifFrameTypeT *SdifTestFrameType(SdifFileT *file, SdifSignature signature);
// The test functions take the file rather than a table, unlike SdifGetMatrixType, which gives them
// a place to report a failure.
SdifMatrixTypeT *SdifTestMatrixType(SdifFileT *file, SdifSignature signature);
int SdifTestFrameTypeModifMode(SdifFileT *file, SdifFrameTypeT *type);
int SdifTestMatrixTypeModifMode(SdifFileT *file, SdifMatrixTypeT *type);
SdifColumnDefT *SdifTestColumnDef(SdifFileT *file, SdifMatrixTypeT *matrixType, const char *name);
SdifComponentT *SdifTestComponent(SdifFileT *file, SdifFrameTypeT *frameType, const char *name);
int SdifTestSignature(SdifFileT *file, int endCharacter, SdifSignature signature, const char *what);
int SdifTestCharEnd(SdifFileT *file, int read, int expected, const char *text, int textSeen,
                    const char *what);
int SdifFTestDataType(SdifFileT *file);
int SdifFTestNbColumns(SdifFileT *file);
int SdifFTestNotEmptyMatrix(SdifFileT *file);
int SdifFTestMatrixWithFrameHeader(SdifFileT *file);
int SdifFTestMatrixHeader(SdifFileT *file);

/* ---------------------------------------------------------------- ASCII chunks */

size_t SdifFReadAllASCIIChunks(SdifFileT *file);
size_t SdifFGetAllTypefromSdifString(SdifFileT *file, SdifStringT *string);
size_t SdifFWriteAllASCIIChunks(SdifFileT *file);
size_t SdifFAllMatrixTypeToSdifString(SdifFileT *file, SdifStringT *string);
size_t SdifFAllFrameTypeToSdifString(SdifFileT *file, SdifStringT *string);

/* ---------------------------------------------------------------- frames and matrices */

size_t SdifFReadFrameHeader(SdifFileT *file);
// The order of reading is the frame header, then for the number of matrices it states a matrix
// header followed by the data. The data is read whole or row by row; in the second case the
// padding after the last row has to be consumed too, or the next header is read from the wrong
// place.
size_t SdifFReadMatrixHeader(SdifFileT *file);
size_t SdifFReadMatrixData(SdifFileT *file);
size_t SdifFReadOneRow(SdifFileT *file);
size_t SdifFSkip(SdifFileT *file, size_t n);
size_t SdifFSkipMatrixData(SdifFileT *file);
size_t SdifFSkipMatrix(SdifFileT *file);
size_t SdifFSkipOneRow(SdifFileT *file);
size_t SdifFSkipFrameData(SdifFileT *file);

// Writing follows the same order as reading. The frame header comes first and already holds the
// frame's size and matrix count, so both have to be known beforehand or corrected later with
// SdifUpdateFrameHeader.
size_t SdifFWriteFrameHeader(SdifFileT *file);
size_t SdifFWriteMatrixHeader(SdifFileT *file);
size_t SdifFWriteMatrixData(SdifFileT *file, const void *data);
size_t SdifFWriteOneRow(SdifFileT *file);
size_t SdifFWriteMatrix(SdifFileT *file, SdifSignature signature, SdifDataTypeET dataType,
                        uint32_t nbRow, uint32_t nbCol, const void *data);
// Suits frames with a single matrix, where the frame's size follows directly from the type and
// dimensions passed in.
size_t SdifFWriteFrameAndOneMatrix(SdifFileT *file, SdifSignature frameSignature, uint32_t streamID,
                                   SdifFloat8 time, SdifSignature matrixSignature,
                                   SdifDataTypeET dataType, uint32_t nbRow, uint32_t nbCol,
                                   const void *data);
// length comes before text here but after it in SdifFWriteTextFrame.
size_t SdifFWriteTextMatrix(SdifFileT *file, SdifSignature signature, size_t length,
                            const char *text);
size_t SdifFWriteTextFrame(SdifFileT *file, SdifSignature frameSignature, uint32_t streamID,
                           SdifFloat8 time, SdifSignature matrixSignature, const char *text,
                           size_t length);
size_t SdifFWriteTextFrameSdifString(SdifFileT *file, SdifSignature frameSignature,
                                     uint32_t streamID, SdifFloat8 time,
                                     SdifSignature matrixSignature, SdifStringT *string);

size_t SdifSizeOfFrameHeader(void);
// In the format a matrix takes a 16-byte header, its data and the padding to 8 bytes. For 3 x 5
// floats that is 16 + 60 + 4 = 80 bytes.
size_t SdifSizeOfMatrix(SdifDataTypeET dataType, uint32_t nbRow, uint32_t nbCol);
void SdifUpdateChunkSize(SdifFileT *file, size_t size);
// Corrects a header that has already been written, which means going back in the file, so the
// stream has to be seekable. A pipe needs the right size from the start.
int SdifUpdateFrameHeader(SdifFileT *file, size_t size, uint32_t nbMatrix);

/* ---------------------------------------------------------------- whole-file reading */

typedef int (*SdifOpenFileCallbackT)(SdifFileT *file, void *user);
typedef int (*SdifFrameCallbackT)(SdifFileT *file, void *user);
// Called with the matrix's index within its frame, between its header and its data: the dimensions
// are known at this point, the values are not. The data callback follows once they are read.
typedef int (*SdifMatrixCallbackT)(SdifFileT *file, int matrixIndex, void *user);
typedef int (*SdifMatrixDataCallbackT)(SdifFileT *file, int matrixIndex, void *user);
typedef int (*SdifCloseFileCallbackT)(SdifFileT *file, void *user);

// user is handed unchanged to the callbacks and is the way to share state between them without
// globals. The callbacks run in the order open, then frame, matrix and matrix data repeatedly,
// then close.
size_t SdifReadFile(const char *name, SdifOpenFileCallbackT openCallback,
                    SdifFrameCallbackT frameCallback, SdifMatrixCallbackT matrixCallback,
                    SdifMatrixDataCallbackT matrixDataCallback,
                    SdifCloseFileCallbackT closeCallback, void *user);
size_t SdifReadSimple(const char *name, SdifMatrixDataCallbackT matrixDataCallback, void *user);
// Moves past frames that the file's Selection leaves out, so the bytes read can cover more than
// one frame.
size_t SdifFReadNextSelectedFrameHeader(SdifFileT *file);

// parent is an index into the tree's elems and not a pointer, so it stays valid when the array is
// moved to grow. The minima and maxima are doubles even for counts of rows, columns and matrices.
typedef struct SdifQueryTreeElemS {
  SdifSignature sig;
  int count;
  int parent;
  uint32_t stream;
  double tmin, tmax;
  double nmatrix_min, nmatrix_max;
  double ncol_min, ncol_max;
  double nrow_min, nrow_max;
} SdifQueryTreeElemT;

// num elements are in use out of allocated. The lookup in index has to agree with elems, so
// elements are to be added through SdifQueryTreeFindOrAddElem and not by writing to the array.
typedef struct SdifQueryTreeS {
  int num;
  int nummatrix;
  int current;
  int allocated;
  SdifQueryTreeElemT *elems;
  double tmin;
  double tmax;
  void *index; /* lookup of elements by signature, parent and stream */
} SdifQueryTreeT;

SdifQueryTreeT *SdifCreateQueryTree(int max);
SdifQueryTreeT *SdifInitQueryTree(SdifQueryTreeT *tree);
void SdifFreeQueryTree(SdifQueryTreeT *tree);
// The key is the signature together with parent and stream, so one matrix signature under two
// frame types gives two elements. Keep the returned index rather than a pointer into elems, which
// a later addition can move.
int SdifQueryTreeFindOrAddElem(SdifQueryTreeT *tree, SdifSignature signature, int parent,
                               uint32_t streamID);
size_t SdifQuery(const char *name, SdifOpenFileCallbackT openCallback, SdifQueryTreeT *tree);

#ifdef __cplusplus
}
#endif

#endif
