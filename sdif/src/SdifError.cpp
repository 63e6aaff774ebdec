// Error table, message formatting and the report routine.
#define SDIF_MODULE "SdifError"
#include "sdif_private.h"

namespace {

// Turns an error tag into a severity level and a formatted message, records it on the file and
// hands it to a replaceable callback. SdifFReportError drives this: it counts the report, appends
// it to the file's bounded error list, formats the text, then picks the callback by level. The
// table, the callbacks and the output switch are shared by the whole process, while counters and
// lists belong to a file. Even fatal reports return to the caller unless an installed exit
// function does otherwise.
struct ErrorRow {
  int tag;
  int level;
  const char *text;
};

// Rows are found by index, so each must stand at the position equal to its tag. The second column
// indexes kLevelNames, 0 being fatal and 4 a message. The text is a printf format: rows 0 and 1
// take no argument, rows 15 and 16 take an int and then a string, the others one string.
// SdifFFormatErrorMessage depends on this.
const ErrorRow kErrors[eSdifNbErrorTags] = {
    {0, 4, "Warning unknown"},
    {1, 4, "No Error"},
    {2, 2, "Type of data not actualy supported : %s\n"},
    {3, 2, "Badly formatted string : '%s'\n"},
    {4, 0, "End of file : %s\n"},
    {5, 1, "%s redefined\n"},
    {6, 1, "%s undefined\n"},
    {7, 2, "Syntax error: %s\n"},
    {8, 2, "%s is not a Types Definitions file\n"},
    {9, 2, "Bad Type used : %s\n"},
    {10, 1, "Bad Sdif Header : %s\n"},
    {11, 2, "Recursive declaration detected : %s\n"},
    {12, 2, "Attempt to interpret %s failed\n"},
    {13, 2, "There can be only 0 or 1 '%s' chunk.\n"},
    {14, 2, "%s has been completed in this file yet\n"},
    {15, 1, "Bad mode at sdif file opening (%d), %s\n"},
    {16, 1, "Bad standart file or bad mode (%d), %s\n"},
    {17, 1, "Read file and Write file are the same file : %s"},
    {18, 1, "Bad Format Version : %s"},
    {19, 2, "Matrix has been used in this frame yet : %s\n"},
    {20, 2, "Matrix is not in frames components : %s\n"},
    {21, 0, "Attempt to free a NULL pointer : '%s'\n"},
    {22, 0, "Attempt to allocate memory : '%s'\n"},
    {23, 0, "Attempt to access to a non-existing square in an array : '%s'\n"},
    {24, 2, "File not found or permission denied: \"%s\"\n"},
    {25, 2, "Invalid Predefined Type : %s\n"},
    {26, 2, "Affectation must be in order : '%s'\n"},
    {27, 2, "Type has been defined yet: '%s'\n"},
    {28, 0, "Type of data Not in DataTypeUnion  : '%s'\n"},
    {29, 2, "Not Find : '%s'\n"},
    {30, 2, "Object Exists Yet : '%s'\n"},
    {31, 2, "Word cut read : '%s'\n"},
    {32, 0, "Token too long : '%s'\n"},
};

const char *const kLevelNames[eSdifNbErrorLevels] = {"Fatal Error", "Error", "Warning", "Remark",
                                                     "Message"};

void defaultOutput(int, int, const char *message, SdifFileT *, SdifErrorT *, const char *, int)
{
  if (gSdifErrorOutputEnabled) {
    FILE *out = SdifStdErr ? SdifStdErr : stderr;
    // The message is already formatted, so fputs keeps any percent sign in it from being read as a
    // conversion. The flush makes it appear even if the process dies soon after.
    fputs(message, out);
    fflush(out);
  }
}

// Fatal reports return to the caller: a file from outside must never end the host.
void defaultExit(void) {}

// These pointers are never null, because the setters put the default back when given null;
// SdifFReportError calls them unchecked.
SdifExceptionFunctionT gErrorFunc = defaultOutput;
SdifExceptionFunctionT gWarningFunc = defaultOutput;
SdifExitFunctionT gExitFunc = defaultExit;

} // namespace

// Null stands for stderr and is resolved at each output, so the stream can be changed at any time.
FILE *SdifStdErr = nullptr;
// Silences the built-in output only; callbacks installed by the host are still called when this is
// 0.
int gSdifErrorOutputEnabled = 1;

int SdifErrorLevelOfTag(int tag)
{
  if (tag < 0 || tag >= eSdifNbErrorTags)
    return eSdifLevelError;
  return kErrors[tag].level;
}

const char *SdifErrorLevelName(int level)
{
  if (level < 0 || level >= eSdifNbErrorLevels)
    return "Error";
  return kLevelNames[level];
}

void SdifSetErrorFunc(SdifExceptionFunctionT callback)
{
  gErrorFunc = callback ? callback : defaultOutput;
}
void SdifSetWarningFunc(SdifExceptionFunctionT callback)
{
  gWarningFunc = callback ? callback : defaultOutput;
}
void SdifSetExitFunc(SdifExitFunctionT callback)
{
  gExitFunc = callback ? callback : defaultExit;
}
void SdifEnableErrorOutput(void)
{
  gSdifErrorOutputEnabled = 1;
}
void SdifDisableErrorOutput(void)
{
  gSdifErrorOutputEnabled = 0;
}

// Builds the message from separate pieces, each cut to its own buffer, so a long name cannot push
// out the user text at the end. As a side effect it refreshes CurrPos of the file.
void SdifFFormatErrorMessage(char *buffer, size_t size, SdifFileT *file, int tag, const char *text)
{
  if (!buffer || size == 0)
    return;
  if (tag < 0 || tag >= eSdifNbErrorTags)
    tag = 0;
  if (!text)
    text = "";
  const ErrorRow &row = kErrors[tag];
  char head[512], pos[96], textFile[512], framH[512], mtrxH[512], user[1024];
  // Pieces that do not apply stay empty strings and add nothing to the final line.
  pos[0] = textFile[0] = framH[0] = mtrxH[0] = 0;
  snprintf(head, sizeof head, "*Sdif* %s %d:\n  SdifFile: %s", kLevelNames[row.level], tag,
           file ? (file->Name ? file->Name : "") : "(no sdiffile)");
  if (file) {
    if (file->Stream) {
      if (file->IsSeekable) {
        off_t p = ftello(file->Stream);
        file->CurrPos = p < 0 ? 0 : p;
      } else {
        file->CurrPos = 0;
      }
    }
    // Position 0 also stands for an unknown position and is left out. Byte 64 is shown as 64,
    // 0x0040 and, in octal, 0000100.
    if (file->CurrPos != 0) {
      unsigned long long p = (unsigned long long)file->CurrPos;
      snprintf(pos, sizeof pos, " (byte:%6llu=0x%04llx=0%06llo)", p, p, p);
    }
    if (file->TextStream)
      snprintf(textFile, sizeof textFile, ", TextFile: %s\n",
               file->TextStreamName ? file->TextStreamName : "");
    else
      snprintf(textFile, sizeof textFile, "\n");
    if (file->CurrFramH) {
      SdifFrameHeaderT *h = file->CurrFramH;
      snprintf(framH, sizeof framH,
               "  FramH : %s   Size: 0x%04x   NbMatrix: %u   NumID: %u   Time: %g\n",
               SdifSignatureToString(h->Signature), h->Size, h->NbMatrix, h->NumID, h->Time);
    }
    // A matrix header with signature 0 holds no matrix yet, so it is not shown.
    if (file->CurrMtrxH && file->CurrMtrxH->Signature != 0) {
      SdifMatrixHeaderT *h = file->CurrMtrxH;
      snprintf(mtrxH, sizeof mtrxH, "  MtrxH :   %s   DataWidth: %04x   Rows: %d   Columns: %d\n",
               SdifSignatureToString(h->Signature), (unsigned)h->DataType, (int)h->NbRow,
               (int)h->NbCol);
    }
  }
  // The branches match the arguments that the table formats expect; a row with other conversions
  // needs its own branch here. Without a file the mode is shown as -1.
  if (tag == eSdifTagUnknown || tag == eSdifTagNoError)
    snprintf(user, sizeof user, "%s", row.text);
  else if (tag == eSdifTagBadMode || tag == eSdifTagBadStdFile)
    snprintf(user, sizeof user, row.text, file ? (int)file->Mode : -1, text);
  else
    snprintf(user, sizeof user, row.text, text);
  snprintf(buffer, size, "%s%s%s%s%s--> %s\n", head, pos, textFile, framH, mtrxH, user);
}

// Returns how many reports of this level the file has had, this one included, or 0 without a file.
// Fatal and error levels share one callback, warnings have their own, and lower levels are printed
// directly.
int SdifFReportError(SdifFileT *file, int tag, const char *text, const char *sourceModule,
                     int sourceLine)
{
  if (tag < 0 || tag >= eSdifNbErrorTags)
    tag = 0;
  int level = kErrors[tag].level;
  int result = 0;
  SdifErrorT *error = nullptr;
  if (file) {
    file->ErrorCount[level]++;
    result = (int)file->ErrorCount[level];
    if (file->Errors) {
      // The counters argument is null because this report was counted just above; passing them
      // would count it twice.
      SdifErrorLInsertTail(file->Errors, nullptr, tag, text);
      error = SdifErrorLGetLast(file->Errors);
    }
  }
  char message[4096];
  SdifFFormatErrorMessage(message, sizeof message, file, tag, text);
  if (level == eSdifLevelFatal || level == eSdifLevelError) {
    // The error passed on still belongs to the file's list and may be dropped by later reports, so
    // a callback must neither free it nor keep the pointer.
    gErrorFunc(tag, level, message, file, error, sourceModule, sourceLine);
    if (level == eSdifLevelFatal)
      gExitFunc();
  } else if (level == eSdifLevelWarning) {
    gWarningFunc(tag, level, message, file, error, sourceModule, sourceLine);
  } else if (gSdifErrorOutputEnabled) {
    FILE *out = SdifStdErr ? SdifStdErr : stderr;
    fputs(message, out);
  }
  return result;
}

SdifErrorT *SdifCreateError(int tag, int level, const char *text)
{
  SdifErrorT *error = SDIF_ALLOC(SdifErrorT, false, "Error allocation");
  if (!error)
    return nullptr;
  error->Tag = tag;
  error->Level = level;
  // The text is copied, so the caller's buffer may go away. SdifKillError frees the copy.
  error->UserMess = sdif_detail::dup(text);
  return error;
}

// Takes a void pointer because SdifCreateErrorL installs it as the list's destructor for its
// elements.
void SdifKillError(void *p)
{
  SdifErrorT *error = (SdifErrorT *)p;
  if (!SDIF_FREEABLE(error, "Error free"))
    return;
  free(error->UserMess);
  free(error);
}

SdifErrorLT *SdifCreateErrorL(SdifFileT *file)
{
  SdifErrorLT *errors = SDIF_ALLOC(SdifErrorLT, false, "ErrorL allocation");
  if (!errors)
    return nullptr;
  errors->ErrorList = SdifCreateList(SdifKillError);
  // Only a back pointer: SdifKillErrorL does not release the file.
  errors->SdifF = file;
  if (!errors->ErrorList) {
    free(errors);
    return nullptr;
  }
  return errors;
}

void SdifKillErrorL(SdifErrorLT *errors)
{
  if (!SDIF_FREEABLE(errors, "ErrorL free"))
    return;
  SdifKillList(errors->ErrorList);
  free(errors);
}

SdifErrorLT *SdifErrorLInsertTail(SdifErrorLT *errors, unsigned int *counters, int tag,
                                  const char *text)
{
  if (!errors)
    return nullptr;
  int level = SdifErrorLevelOfTag(tag);
  if (counters)
    counters[level]++;
  // A damaged file can raise a report per frame: only the newest reports
  // are kept (the counters keep counting).
  while (errors->ErrorList->NbData >= SDIF_MAX_KEPT_ERRORS)
    SdifKillListHead(errors->ErrorList);
  SdifErrorT *error = SdifCreateError(tag, level, text);
  if (error)
    SdifListPutTail(errors->ErrorList, error);
  return errors;
}

SdifErrorT *SdifErrorLGetLast(SdifErrorLT *errors)
{
  if (!errors || !errors->ErrorList)
    return nullptr;
  // The result is borrowed from the list and must not be freed by the caller.
  return (SdifErrorT *)SdifListGetTail(errors->ErrorList);
}

int SdifErrorLLastTag(SdifErrorLT *errors)
{
  SdifErrorT *e = SdifErrorLGetLast(errors);
  // With no stored error this gives eSdifTagNoError, so callers can compare tags without a null
  // test.
  return e ? e->Tag : eSdifTagNoError;
}

SdifErrorT *SdifFLastError(SdifFileT *file)
{
  return file ? SdifErrorLGetLast(file->Errors) : nullptr;
}
int SdifFLastErrorTag(SdifFileT *file)
{
  return file ? SdifErrorLLastTag(file->Errors) : eSdifTagNoError;
}
