// The file record: opening, closing, library start-up, general header,
// current-state accessors, user data and positions.
#define SDIF_MODULE "SdifFile"
#include "sdif_private.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace sdif_detail;

// Builds and tears down the SdifFileT record that the reading and writing functions work on, and
// starts and stops the library around it. SdifFOpen first creates the tables and lists, then picks
// and opens the stream; SdifFClose undoes both, and also cleans up after an open that failed
// halfway. SdifGenInit opens one record without a stream to hold the predefined types. The general
// header functions note where the chunk starts, so that its size can be patched later. The
// remaining functions read or set the current frame, matrix and row kept in the record, and move
// within the stream.
int gSdifInitialised = 0;
// Null before SdifGenInit, after SdifGenKill, and when SdifGenInit could not open the record.
SdifFileT *gSdifPredefinedTypes = nullptr;
char gSdifString[1024] = "unused buffer";
char gSdifString2[1024] = "unused buffer";
char gSdifErrorMess[1024] = "unused buffer";

namespace {

// These streams belong to the process: SdifFOpen marks them as not seekable, and the closing code
// leaves them open.
bool isStdStream(FILE *f)
{
  return f == stdin || f == stdout || f == stderr;
}

// Gives Name a valid target that needs no freeing, both before the selection supplies a name and
// while SdifFClose frees that selection.
char kEmptyName[] = "";

// 1 << 18 is 262144 bytes, allocated once for each seekable file.
const size_t kStreamBuffer = (size_t)1 << 18;

} // namespace

// The standard kinds ignore the name. SdifBinReadWrite needs an existing file, since "rb+" does
// not create one, while SdifBinWrite empties an existing file. An unknown kind gives null, just as
// a failed fopen does.
FILE *SdiffBinOpen(const char *name, int kind)
{
  switch (kind) {
  case SdifBinWrite:
    return fopen(name, "wb");
  case SdifBinRead:
    return fopen(name, "rb");
  case SdifBinReadWrite:
    return fopen(name, "rb+");
  case SdifBinStdInput:
    return stdin;
  case SdifBinStdOutput:
    return stdout;
  case SdifBinStdError:
    return stderr;
  default:
    return nullptr;
  }
}

// A null stream gives 0, the same result as a successful close.
int SdiffBinClose(FILE *stream)
{
  return stream ? fclose(stream) : 0;
}

void SdifSetStdIOBinary(void)
{
  // Standard streams are untranslated on this platform.
}

// Returns a record that the caller must release with SdifFClose, or null after reporting the
// failure. Members are created first and checked together, then the stream is chosen from the mode
// and the file part of the name.
SdifFileT *SdifFOpen(const char *name, SdifFileModeET mode)
{
  SdifFileT *f = SDIF_ALLOC(SdifFileT, true, "SdifFile");
  if (!f)
    return nullptr;
  f->Name = kEmptyName;
  // -1 stands for a size that is not known; it is replaced at the end of this function for regular
  // files opened for reading.
  f->FileSize = -1;
  f->Mode = mode;
  f->FormatVersion = SDIF_VERSION;
  f->TypesVersion = 1;
  f->Selection = SdifCreateSelection();
  // Null when memory does not suffice: never taken for "" (standard input).
  char *named = f->Selection ? SdifGetFilenameAndSelection(name, f->Selection) : nullptr;
  if (named)
    f->Name = named;
  f->NameValues = SdifCreateNameValuesL(31);
  f->MatrixTypesTable = SdifCreateHashTable(127, eHashInt4, SdifKillMatrixType);
  f->FrameTypesTable = SdifCreateHashTable(127, eHashInt4, SdifKillFrameType);
  f->StreamIDsTable = SdifCreateStreamIDTable(1);
  f->TimePositions = SdifCreateTimePositionL();
  f->MtrxUsed = SdifCreateSignatureTab(16);
  f->CurrOneRow = SdifCreateOneRow(eSdifFloat4, 1);
  f->CurrMtrxData = (SdifMatrixDataT *)calloc(1, sizeof(SdifMatrixDataT));
  f->Errors = SdifCreateErrorL(f);
  // A missing Selection is caught here too, because named is then null. The report is given no
  // file, since the error list itself may be what could not be created.
  if (!named || !f->NameValues || !f->MatrixTypesTable || !f->FrameTypesTable ||
      !f->StreamIDsTable || !f->TimePositions || !f->MtrxUsed || !f->CurrOneRow ||
      !f->CurrMtrxData || !f->Errors) {
    SDIF_REPORT(nullptr, eSdifTagAllocation, "SdifFile");
    SdifFClose(f);
    return nullptr;
  }
  // A predefined record holds types only, so its name is not opened as a file.
  if (mode == SdifModePredefined)
    return f;

  const char *part = f->Name;
  // An empty name or "-" follows the mode: stdin for reading, stdout for the others. In read-write
  // mode that stdout is then refused below.
  bool dash = part[0] == 0 || strcmp(part, "-") == 0;
  FILE *std = nullptr;
  if (dash)
    std = mode == SdifModeRead ? stdin : stdout;
  else if (strcmp(part, "stdin") == 0)
    std = stdin;
  else if (strcmp(part, "stdout") == 0)
    std = stdout;
  else if (strcmp(part, "stderr") == 0)
    std = stderr;

  // A standard stream that does not fit the mode is reported and Stream stays unset, so the check
  // after the switch ends the open.
  switch (mode) {
  case SdifModeWrite:
    if (std && std != stdout)
      SDIF_REPORT(f, eSdifTagBadStdFile, part);
    else
      f->Stream = std ? stdout : fopen(part, "wb");
    break;
  case SdifModeRead:
    if (std && std != stdin)
      SDIF_REPORT(f, eSdifTagBadStdFile, part);
    else
      f->Stream = std ? stdin : fopen(part, "rb");
    break;
  // Reading and writing at will needs seeks, so standard streams are refused; "rb+" also requires
  // the file to exist.
  case SdifModeReadWrite:
    if (std)
      SDIF_REPORT(f, eSdifTagBadStdFile, part);
    else
      f->Stream = fopen(part, "rb+");
    break;
  default:
    SDIF_REPORT(f, eSdifTagBadMode, "this mode doesn't exist");
    break;
  }
  // Common exit for a refused standard stream, an unknown mode and a failed fopen. The report
  // shows the name as the caller gave it, selection included.
  if (!f->Stream) {
    SDIF_REPORT(f, eSdifTagFileNotFound, name ? name : "");
    SdifFClose(f);
    return nullptr;
  }
  // Judged by the stream alone: a named pipe also gets 1 here, which is why SdifFSkip falls back
  // to reading when a seek fails with ESPIPE.
  f->IsSeekable = isStdStream(f->Stream) ? 0 : 1;
  // Files of many small frames go through a buffer of their own, so that
  // frames cost no system call each; a first seek gives the stream a known
  // position, from which it tells positions without asking the system.
  // (The C library takes the size only with a buffer given: without one it
  // keeps its own of a page.)
  if (f->IsSeekable) {
    f->StreamBuffer = static_cast<char *>(malloc(kStreamBuffer));
    // setvbuf has to come before any other operation on the stream, so it precedes the seek.
    // Without memory for the buffer the stream keeps its default one.
    if (f->StreamBuffer)
      setvbuf(f->Stream, f->StreamBuffer, _IOFBF, kStreamBuffer);
    fseeko(f->Stream, 0, SEEK_SET);
  }
  struct stat st;
  // Other modes may change the length, and pipes or devices have no fixed one, so FileSize stays
  // -1 for them.
  if (mode == SdifModeRead && f->IsSeekable && fstat(fileno(f->Stream), &st) == 0 &&
      S_ISREG(st.st_mode))
    f->FileSize = (SdiffPosT)st.st_size;
  return f;
}

// Attaches a text stream to an open record and returns the record, or null on failure. The
// previous text stream is closed before the new one is tried, so after a failed open the record
// has no text stream.
SdifFileT *SdifFOpenText(SdifFileT *f, const char *name, SdifFileModeET mode)
{
  if (!f || !name)
    return nullptr;
  free(f->TextStreamName);
  f->TextStreamName = dup(name);
  // A standard stream is merely detached, so the rest of the program can go on using it.
  if (f->TextStream && !isStdStream(f->TextStream))
    fclose(f->TextStream);
  f->TextStream = nullptr;
  switch (mode) {
  case SdifModeWrite:
    if (strcmp(name, "stdout") == 0)
      f->TextStream = stdout;
    else if (strcmp(name, "stderr") == 0)
      f->TextStream = stderr;
    else if (strcmp(name, "stdin") == 0) {
      SDIF_REPORT(f, eSdifTagBadStdFile, name);
      return nullptr;
    } else if (!(f->TextStream = fopen(name, "wb"))) {
      SDIF_REPORT(f, eSdifTagAllocation, name);
      return nullptr;
    }
    return f;
  // Both modes read text: a types description is opened like any other text input.
  case SdifModeRead:
  case SdifModePredefined:
    if (strcmp(name, "stdin") == 0)
      f->TextStream = stdin;
    else if (strcmp(name, "stdout") == 0 || strcmp(name, "stderr") == 0) {
      SDIF_REPORT(f, eSdifTagBadStdFile, name);
      return nullptr;
    } else if (!(f->TextStream = fopen(name, "rb"))) {
      SDIF_REPORT(f, eSdifTagFileNotFound, name);
      return nullptr;
    }
    return f;
  default:
    SDIF_REPORT(f, eSdifTagBadMode, "this mode doesn't exist or isn't appropriated");
    return nullptr;
  }
}

// Releases the record and all it holds; pointers obtained from it are invalid afterwards. It must
// cope with records that SdifFOpen left half built, so a missing member is reported and skipped.
// The reports carry no file because the record is being taken apart.
void SdifFClose(SdifFileT *f)
{
  if (!f)
    return;
  if (f->NameValues)
    SdifKillNameValuesL(f->NameValues);
  else
    SDIF_REPORT(nullptr, eSdifTagFreeNull, "SdifFile->NameValues");
  if (f->MatrixTypesTable)
    SdifKillHashTable(f->MatrixTypesTable);
  else
    SDIF_REPORT(nullptr, eSdifTagFreeNull, "SdifFile->MatrixTypesTable");
  if (f->FrameTypesTable)
    SdifKillHashTable(f->FrameTypesTable);
  else
    SDIF_REPORT(nullptr, eSdifTagFreeNull, "SdifFile->FrameTypesTable");
  if (f->StreamIDsTable)
    SdifKillStreamIDTable(f->StreamIDsTable);
  else
    SDIF_REPORT(nullptr, eSdifTagFreeNull, "SdifFile->StreamIDsTable");
  if (f->TimePositions)
    SdifKillTimePositionL(f->TimePositions);
  else
    SDIF_REPORT(nullptr, eSdifTagFreeNull, "SdifFile->TimePositions");
  f->Name = kEmptyName; // owned by the selection
  if (f->Selection)
    SdifFreeSelection(f->Selection);
  else
    SDIF_REPORT(nullptr, eSdifTagFreeNull, "SdifFile->Selection");
  if (f->CurrOneRow)
    SdifKillOneRow(f->CurrOneRow);
  else
    SDIF_REPORT(nullptr, eSdifTagFreeNull, "SdifFile->CurrOneRow");
  if (f->CurrMtrxData)
    SdifKillMatrixData(f->CurrMtrxData);
  else
    SDIF_REPORT(nullptr, eSdifTagFreeNull, "SdifFile->CurrMtrxData");
  if (f->Errors)
    SdifKillErrorL(f->Errors);
  else
    SDIF_REPORT(nullptr, eSdifTagFreeNull, "SdifFile->Errors");
  // Both headers are created on first use, so null is normal here and is not reported; free
  // accepts it.
  free(f->CurrFramH);
  free(f->CurrMtrxH);
  if (f->MtrxUsed)
    SdifKillSignatureTab(f->MtrxUsed);
  free(f->TextStreamName);
  // Files are closed, which writes out what is still buffered. Standard streams are flushed and
  // left open.
  if (f->Stream && !isStdStream(f->Stream))
    fclose(f->Stream);
  else if (f->Stream)
    fflush(f->Stream);
  if (f->TextStream && !isStdStream(f->TextStream))
    fclose(f->TextStream);
  // The stream uses this buffer until fclose has written it out, so it must be freed after the
  // close above.
  free(f->StreamBuffer);
  free(f);
}

// ---------------------------------------------------------------- library

void SdifGenInit(const char *typesFileName)
{
  // Set before the work starts, so it stays 1 even if the record below cannot be opened;
  // SdifGenInitCond then does nothing until SdifGenKill has run.
  gSdifInitialised = 1;
  // A stream chosen by the program before start-up is kept.
  if (!SdifStdErr)
    SdifStdErr = stderr;
  SdifSetStdIOBinary();
  SdifInitListNodeStock(1024);
  SdifInitSelect();
  gSdifPredefinedTypes = SdifFOpen("Predefined", SdifModePredefined);
  if (!gSdifPredefinedTypes)
    return;

  char name[4096];
  name[0] = 0;
  // A name passed by the caller wins and is used as it stands, cut to 4095 characters.
  if (typesFileName && typesFileName[0]) {
    snprintf(name, sizeof name, "%s", typesFileName);
  } else {
    // Without an argument the name comes from SDIFTYPES or the default, but a file of the same
    // base name in the working directory is preferred. With SDIFTYPES=/opt/a/My.STYP, an existing
    // ./My.STYP is used, otherwise the full path stays. If the variable is unset and
    // ./SdifTypes.STYP is absent, the name becomes empty.
    const char *env = getenv("SDIFTYPES");
    snprintf(name, sizeof name, "%s", env ? env : "SdifTypes.STYP");
    const char *base = SdifBaseName(name);
    if (base[0] && access(base, F_OK) == 0)
      memmove(name, base, strlen(base) + 1);
    else if (!env)
      name[0] = 0;
  }
  SdifFLoadPredefinedTypes(gSdifPredefinedTypes, name);
}

// Once the library is started, further calls return at once and their argument is ignored.
void SdifGenInitCond(const char *typesFileName)
{
  if (!gSdifInitialised)
    SdifGenInit(typesFileName);
}

// Does nothing unless the library was started. SdifFClose accepts null, which covers a start-up
// that failed. The node stock is drained after the record and its lists are gone, and clearing the
// flag allows a new start.
void SdifGenKill(void)
{
  if (!gSdifInitialised)
    return;
  SdifFClose(gSdifPredefinedTypes);
  gSdifPredefinedTypes = nullptr;
  SdifDrainListNodeStock();
  gSdifInitialised = 0;
}

void SdifPrintVersion(void)
{
  FILE *out = SdifStdErr ? SdifStdErr : stderr;
  fprintf(out, "SDIF Library\n");
  fprintf(out, "Format version : %d\n", SDIF_VERSION);
  fprintf(out, "Release: %s, %s\n", SDIF_RELEASE, __DATE__);
}

// ---------------------------------------------------------------- general header

size_t SdifFWriteGeneralHeader(SdifFileT *f)
{
  // Must come before the signature is written: SdifUpdateChunkSize finds the size word 4 bytes
  // after this position.
  SdifFGetPos(f, &f->StartChunkPos);
  size_t bytes = 4 * SdiffWriteSignature(eSDIF, f);
  // The size word counts the bytes after itself, here two version words of 4 bytes each, so 8.
  // With the signature, the whole header takes 16 bytes.
  uint32_t words[3] = {8, f->FormatVersion, f->TypesVersion};
  bytes += 4 * SdiffWrite4(words, 3, f);
  f->ChunkSize = (SdiffPosT)bytes;
  return bytes;
}

// Expects the stream to stand at the signature. Gives 0 for a wrong signature, a short read, a bad
// size or another format version, otherwise a non-zero byte count.
size_t SdifFReadGeneralHeader(SdifFileT *f)
{
  char text[256];
  size_t bytes = 0;
  SdifFGetPos(f, &f->StartChunkPos);
  SdifFGetSignature(f, &bytes);
  if (f->CurrSignature != eSDIF) {
    SDIF_REPORT(f, eSdifTagBadHeader, fmt(text, "%s not correctly read", "SDIF"));
    return 0;
  }
  uint32_t words[3];
  if (SdiffRead4(words, 3, f) != 3)
    return 0;
  bytes += 12;
  f->ChunkSize = words[0];
  f->FormatVersion = words[1];
  f->TypesVersion = words[2];
  // Has to precede the subtraction below: the values are unsigned, so a size of 4 would make 4 - 8
  // wrap to a huge count.
  if (words[0] < 8) {
    SDIF_REPORT(f, eSdifTagBadHeader, fmt(text, "header size %u below 8", words[0]));
    return 0;
  }
  // A longer header is accepted and its surplus read past. A size of 24 leaves 16 bytes to ignore
  // before the first frame.
  if (words[0] > 8) {
    size_t extra = words[0] - 8;
    if (SdifFReadAndIgnore(f, extra) != extra) {
      SDIF_REPORT(f, eSdifTagEof, "general header");
      return 0;
    }
  }
  // Older and newer files are both refused. The versions are already stored in the record, so a
  // caller can still look at what was found.
  if (f->FormatVersion != SDIF_VERSION) {
    if (f->FormatVersion > SDIF_VERSION)
      fmt(text, "file is in a newer SDIF format version (%d) than the library (%d)",
          (int)f->FormatVersion, SDIF_VERSION);
    else
      fmt(text,
          "File is in an old SDIF format version (%d).  The library (version %d) is not backwards "
          "compatible.",
          (int)f->FormatVersion, SDIF_VERSION);
    SDIF_REPORT(f, eSdifTagBadFormatVersion, text);
    return 0;
  }
  return bytes;
}

// ---------------------------------------------------------------- accessors

SdifSignature SdifFCurrSignature(SdifFileT *f)
{
  return f->CurrSignature;
}
// Clears the signature and returns the new value, 0, not the old one.
SdifSignature SdifFCleanCurrSignature(SdifFileT *f)
{
  return f->CurrSignature = 0;
}
// This and the next three accessors follow CurrFramH without a check. It is created by
// SdifFCreateCurrFramH, so a frame header must have been read or set before.
SdifSignature SdifFCurrFrameSignature(SdifFileT *f)
{
  return f->CurrFramH->Signature;
}
uint32_t SdifFCurrID(SdifFileT *f)
{
  return f->CurrFramH->NumID;
}
uint32_t SdifFCurrNbMatrix(SdifFileT *f)
{
  return f->CurrFramH->NbMatrix;
}
SdifFloat8 SdifFCurrTime(SdifFileT *f)
{
  return f->CurrFramH->Time;
}
// The matrix accessors need CurrMtrxH in the same way: read or set a matrix header first.
SdifSignature SdifFCurrMatrixSignature(SdifFileT *f)
{
  return f->CurrMtrxH->Signature;
}
SdifDataTypeET SdifFCurrDataType(SdifFileT *f)
{
  return f->CurrMtrxH->DataType;
}
uint32_t SdifFCurrNbRow(SdifFileT *f)
{
  return f->CurrMtrxH->NbRow;
}
uint32_t SdifFCurrNbCol(SdifFileT *f)
{
  return f->CurrMtrxH->NbCol;
}
SdifOneRowT *SdifFCurrOneRow(SdifFileT *f)
{
  return f->CurrOneRow;
}
void *SdifFCurrOneRowData(SdifFileT *f)
{
  return f->CurrOneRow->Data;
}
SdifFloat8 SdifFCurrOneRowCol(SdifFileT *f, uint32_t col)
{
  return SdifOneRowGetValue(f->CurrOneRow, col);
}
// The name is turned into a column number through t, so t has to describe the matrix the current
// row belongs to.
SdifFloat8 SdifFCurrOneRowColName(SdifFileT *f, SdifMatrixTypeT *t, const char *name)
{
  return SdifOneRowGetValue(f->CurrOneRow, SdifMatrixTypeGetNumColumnDef(t, name));
}
SdifMatrixDataT *SdifFCurrMatrixData(SdifFileT *f)
{
  return f->CurrMtrxData;
}
void *SdifFCurrMatrixDataPointer(SdifFileT *f)
{
  return f->CurrMtrxData->Data;
}
SdifHashTableT *SdifFGetMatrixTypesTable(SdifFileT *f)
{
  return f->MatrixTypesTable;
}
SdifHashTableT *SdifFGetFrameTypesTable(SdifFileT *f)
{
  return f->FrameTypesTable;
}
SdifStreamIDTableT *SdifFStreamIDTable(SdifFileT *f)
{
  return f->StreamIDsTable;
}
SdifNameValuesLT *SdifFNameValueList(SdifFileT *f)
{
  return f->NameValues;
}
unsigned int SdifFNameValueNum(SdifFileT *f)
{
  return f->NameValues->NVTList->NbData;
}

// The result may be null for 's' or 't' as well, when that stream is not open; any other letter
// prints a message first.
FILE *SdifFGetFILE_SwitchVerbose(SdifFileT *f, int c)
{
  if (c == 's')
    return f->Stream;
  if (c == 't')
    return f->TextStream;
  FILE *out = SdifStdErr ? SdifStdErr : stderr;
  fprintf(out, "*Sdif Debug* %s, %d:\n", __FILE__, __LINE__);
  fprintf(out, "*Sdif* %c not a verbose ('t': text; 's':SdifFile)\n", c);
  return nullptr;
}

// One header per record is reused for all frames. An existing one gets just the new signature, so
// its size, count, ID and time are still those of the previous frame until the caller sets them.
SdifFrameHeaderT *SdifFCreateCurrFramH(SdifFileT *f, SdifSignature signature)
{
  if (!f->CurrFramH)
    f->CurrFramH = SdifCreateFrameHeader(signature, 16, 0, 0, 0.0);
  if (f->CurrFramH)
    f->CurrFramH->Signature = signature;
  return f->CurrFramH;
}

// The header is reused as it is, still holding the previous matrix's values.
SdifMatrixHeaderT *SdifFCreateCurrMtrxH(SdifFileT *f)
{
  if (!f->CurrMtrxH)
    f->CurrMtrxH = SdifCreateMatrixHeaderEmpty();
  return f->CurrMtrxH;
}

// Fills the header in memory; SdifFWriteFrameHeader sends it out. The size is what follows the
// size word in the file.
SdifFrameHeaderT *SdifFSetCurrFrameHeader(SdifFileT *f, SdifSignature signature, uint32_t size,
                                          uint32_t nbMatrix, uint32_t streamID, SdifFloat8 time)
{
  SdifFrameHeaderT *h = SdifFCreateCurrFramH(f, signature);
  if (!h)
    return nullptr;
  h->Size = size;
  h->NbMatrix = nbMatrix;
  h->NumID = streamID;
  h->Time = time;
  return h;
}

// Also reshapes the current row to the new type and column count, so that the row functions called
// next agree with the header.
SdifMatrixHeaderT *SdifFSetCurrMatrixHeader(SdifFileT *f, SdifSignature signature,
                                            SdifDataTypeET dataType, uint32_t nbRow, uint32_t nbCol)
{
  SdifMatrixHeaderT *h = SdifFCreateCurrMtrxH(f);
  if (!h)
    return nullptr;
  h->Signature = signature;
  h->DataType = dataType;
  h->NbRow = nbRow;
  h->NbCol = nbCol;
  SdifReInitOneRow(f->CurrOneRow, dataType, nbCol);
  return h;
}

// Copies raw elements without conversion. The row must already have its shape, and values must
// hold NbData elements of its type: three Float4 columns take 12 bytes.
SdifOneRowT *SdifFSetCurrOneRow(SdifFileT *f, const void *values)
{
  SdifOneRowT *r = f->CurrOneRow;
  memcpy(r->Data, values, (size_t)r->NbData * elementBytes(r->DataType));
  return r;
}

SdifOneRowT *SdifFSetCurrOneRowCol(SdifFileT *f, uint32_t col, SdifFloat8 value)
{
  return SdifOneRowPutValue(f->CurrOneRow, col, value);
}

SdifSignatureTabT *SdifFPutInMtrxUsed(SdifFileT *f, SdifSignature signature)
{
  return SdifAddToSignatureTab(f->MtrxUsed, signature);
}

SdifSignature SdifFIsInMtrxUsed(SdifFileT *f, SdifSignature signature)
{
  return SdifIsInSignatureTab(f->MtrxUsed, signature);
}

SdifSignatureTabT *SdifFReInitMtrxUsed(SdifFileT *f)
{
  // Room for the frame's matrices, grown as they come (a corrupt count must
  // not size the table).
  uint32_t n = f->CurrFramH ? f->CurrFramH->NbMatrix : 0;
  // Clamped to 16..256 before use: 5 matrices give 16, 100 give 100, and a million give 256.
  int capacity = n > 256 ? 256 : (int)n;
  return SdifReInitSignatureTab(f->MtrxUsed, capacity < 16 ? 16 : capacity);
}

// ---------------------------------------------------------------- user data and positions

int SdifFAddUserData(SdifFileT *f, void *pointer)
{
  if (f->NbUserData >= SDIF_MAX_USERDATA) {
    SDIF_REPORT(f, eSdifTagArrayPosition,
                "SdifFAddUserData: no room for more than 10 user pointers");
    return -1;
  }
  f->UserData[f->NbUserData] = pointer;
  // Returns the slot just filled, so the first pointer gets 0. The record stores the pointers but
  // does not free them; their owner must.
  return f->NbUserData++;
}

void *SdifFGetUserData(SdifFileT *f, int index)
{
  if (index < 0 || index >= f->NbUserData)
    return nullptr;
  return f->UserData[index];
}

// Returns 0 with position 0 for a stream that cannot seek, so callers need no special case. When
// ftello fails it returns -1 and leaves *pos untouched.
int SdifFGetPos(SdifFileT *f, SdiffPosT *pos)
{
  if (!f->Stream || !f->IsSeekable) {
    *pos = 0;
    return 0;
  }
  off_t p = ftello(f->Stream);
  if (p < 0)
    return -1;
  *pos = p;
  return 0;
}

// A stream that cannot seek stays where it is and still gives 0.
int SdifFSetPos(SdifFileT *f, SdiffPosT *pos)
{
  if (!f->Stream || !f->IsSeekable)
    return 0;
  // Cleared so that a value left by an earlier call is not stored as the cause. StreamErrno keeps
  // the first error it receives.
  errno = 0;
  if (fseeko(f->Stream, (off_t)*pos, SEEK_SET) == 0)
    return 0;
  // A seek writes what the stream holds first.
  if (!f->StreamErrno)
    f->StreamErrno = errno ? errno : EIO;
  return -1;
}

// Here 1 means success and 0 failure, unlike SdifFSetPos. A stream that cannot seek also gives 1,
// without moving.
int SdifFRewind(SdifFileT *f)
{
  if (!f->Stream || !f->IsSeekable)
    return 1;
  return fseeko(f->Stream, 0, SEEK_SET) == 0 ? 1 : 0;
}

int SdifFTruncate(SdifFileT *f)
{
  if (!f->Stream)
    return 0;
  off_t p = f->IsSeekable ? ftello(f->Stream) : 0;
  if (p < 0)
    return 0;
  // ftruncate works on the descriptor and knows nothing of the stream's buffer, so pending bytes
  // must reach the file before it is cut at p.
  fflush(f->Stream);
  return ftruncate(fileno(f->Stream), p) == 0 ? 1 : 0;
}
