// Consistency tests applied by the readers.
#define SDIF_MODULE "SdifTest"
#include "sdif_private.h"

using namespace sdif_detail;

// Checks what a reader has just parsed against the types known to the open file, mostly reporting
// a mismatch through SDIF_REPORT and answering null or 0. Type lookups try the file's own table
// first, then gSdifPredefinedTypes, and a predefined hit is copied into the file's table so that
// the next lookup finds it there. SdifFTestMatrixHeader chains the matrix checks over the shared
// state f->CurrMtrxH, f->CurrMtrxT and f->CurrFramT, so the header must be filled in before it is
// called.
SdifFrameTypeT *SdifTestFrameType(SdifFileT *f, SdifSignature signature)
{
  SdifFrameTypeT *t = SdifGetFrameType(f->FrameTypesTable, signature);
  if (t)
    return t;
  // When f is itself the predefined file, its table has just been searched, so a second search is
  // skipped.
  SdifFrameTypeT *pre = gSdifPredefinedTypes && gSdifPredefinedTypes != f
                            ? SdifGetFrameType(gSdifPredefinedTypes->FrameTypesTable, signature)
                            : nullptr;
  if (pre) {
    t = SdifCreateFrameType(signature, pre);
    // A copy that could not be entered in the table belongs to nobody and must be killed here.
    // Null then goes back without the "undefined" report below, which is for signatures found in
    // neither table.
    if (t && !SdifPutFrameType(f->FrameTypesTable, t)) {
      SdifKillFrameType(t);
      t = nullptr;
    }
    return t;
  }
  char text[96];
  SDIF_REPORT(f, eSdifTagUndefined,
              fmt(text, "Frame Type '%s' (0x%08x)", SdifSignatureToString(signature), signature));
  return nullptr;
}

SdifMatrixTypeT *SdifTestMatrixType(SdifFileT *f, SdifSignature signature)
{
  char text[96];
  // Zero gets its own message and never reaches the tables.
  if (signature == 0) {
    SDIF_REPORT(f, eSdifTagUndefined, "Empty Signature for Matrix Type");
    return nullptr;
  }
  SdifMatrixTypeT *t = SdifGetMatrixType(f->MatrixTypesTable, signature);
  if (t)
    return t;
  SdifMatrixTypeT *pre = gSdifPredefinedTypes && gSdifPredefinedTypes != f
                             ? SdifGetMatrixType(gSdifPredefinedTypes->MatrixTypesTable, signature)
                             : nullptr;
  if (pre) {
    t = SdifCreateMatrixType(signature, pre);
    if (t && !SdifPutMatrixType(f->MatrixTypesTable, t)) {
      SdifKillMatrixType(t);
      t = nullptr;
    }
    return t;
  }
  SDIF_REPORT(
      f, eSdifTagUndefined,
      fmt(text, "Matrix Type : '%s' (0x%08x)", SdifSignatureToString(signature), signature));
  return nullptr;
}

// Only a ModifMode of exactly 1 lets the type be changed; any other value is reported as already
// completed and gives 0.
int SdifTestFrameTypeModifMode(SdifFileT *f, SdifFrameTypeT *t)
{
  if (t->ModifMode == 1)
    return 1;
  char text[64];
  SDIF_REPORT(f, eSdifTagCompletedYet,
              fmt(text, "Frame Type '%s' ", SdifSignatureToString(t->Signature)));
  return 0;
}

int SdifTestMatrixTypeModifMode(SdifFileT *f, SdifMatrixTypeT *t)
{
  if (t->ModifMode == 1)
    return 1;
  char text[64];
  SDIF_REPORT(f, eSdifTagCompletedYet,
              fmt(text, "Matrix Type '%s' ", SdifSignatureToString(t->Signature)));
  return 0;
}

// Returns the definition held by the type, or null after reporting, so callers need not report a
// missing column again.
SdifColumnDefT *SdifTestColumnDef(SdifFileT *f, SdifMatrixTypeT *t, const char *name)
{
  SdifColumnDefT *c = SdifMatrixTypeGetColumnDef(t, name);
  if (!c) {
    char text[1200];
    SDIF_REPORT(
        f, eSdifTagUndefined,
        fmt(text, "In Matrix Type '%s', Column : %s", SdifSignatureToString(t->Signature), name));
  }
  return c;
}

SdifComponentT *SdifTestComponent(SdifFileT *f, SdifFrameTypeT *t, const char *name)
{
  SdifComponentT *c = SdifFrameTypeGetComponent(t, name);
  if (!c) {
    char text[1200];
    SDIF_REPORT(
        f, eSdifTagUndefined,
        fmt(text, "In Frame Type '%s', Component : %s", SdifSignatureToString(t->Signature), name));
  }
  return c;
}

int SdifTestSignature(SdifFileT *f, int endCharacter, SdifSignature signature, const char *what)
{
  char text[256];
  if (signature == 0) {
    SDIF_REPORT(f, eSdifTagBadString,
                "Empty Signature (probably there are two consecutive reserved characters ,;{}: )");
    return 0;
  }
  // The zero test comes before strchr because strchr also finds the terminating 0, which would
  // make an endCharacter of 0 count as a space. With a nonzero signature, 0 or 'x' passes, while
  // ',' or a blank is refused.
  if (SdifIsAReservedChar(endCharacter) || (endCharacter && strchr(SdifSpaceChars, endCharacter))) {
    SDIF_REPORT(
        f, eSdifTagBadString,
        fmt(text, "%s Invalid character in signature : '%s'. Last char read : '%c' (hex: %x)", what,
            SdifSignatureToString(signature), endCharacter, (unsigned)(endCharacter & 0xff)));
    return 0;
  }
  return 1;
}

int SdifTestCharEnd(SdifFileT *f, int read, int expected, const char *text, int textSeen,
                    const char *what)
{
  // The right character is not enough: if text came before it, the test fails too. Expecting '{'
  // and reading "ab{" with textSeen set gives 0, and the message shows "ab{".
  if (read == expected && !textSeen)
    return 1;
  char message[1400];
  // The end of input has no printable character, so a space stands in for it; the number in
  // parentheses still shows the real value.
  int shown = read == eSdifTagEof ? ' ' : read;
  SDIF_REPORT(f, eSdifTagSyntax,
              fmt(message, "In %s, Attempt to read '%c' (%d): actually read '%s%c' (%d) ", what,
                  expected, expected, text ? text : "", shown, read));
  return 0;
}

int SdifFTestDataType(SdifFileT *f)
{
  if (SdifDataTypeKnown(f->CurrMtrxH->DataType))
    return 1;
  char text[64];
  SDIF_REPORT(f, eSdifTagDataTypeNotHandled,
              fmt(text, " 0x%04x, then Float4 used", (unsigned)f->CurrMtrxH->DataType));
  // The report above must come first, as it prints the value overwritten here. The header stays
  // changed although 0 is returned, so the caller sees a failed test and a Float4 header.
  f->CurrMtrxH->DataType = eSdifFloat4;
  return 0;
}

int SdifFTestNbColumns(SdifFileT *)
{
  return 1;
}

int SdifFTestNotEmptyMatrix(SdifFileT *f)
{
  return f->CurrMtrxH->NbRow > 0 || f->CurrMtrxH->NbCol > 0;
}

// Needs a current frame type, which SdifFTestMatrixHeader ensures. A matrix the frame type does
// not list is reported but still gives 1; one whose signature was already used gives 0.
int SdifFTestMatrixWithFrameHeader(SdifFileT *f)
{
  SdifSignature s = f->CurrMtrxH->Signature;
  if (!SdifFrameTypeGetComponent_MtrxS(f->CurrFramT, s)) {
    SDIF_REPORT(f, eSdifTagMatrixNotInFrame, SdifSignatureToString(s));
    return 1;
  }
  if (SdifFIsInMtrxUsed(f, s)) {
    SDIF_REPORT(f, eSdifTagMatrixUsedYet, SdifSignatureToString(s));
    return 0;
  }
  return 1;
}

int SdifFTestMatrixHeader(SdifFileT *f)
{
  // Assigned even when the lookup fails, so the type of the previous matrix never remains current.
  f->CurrMtrxT = SdifTestMatrixType(f, f->CurrMtrxH->Signature);
  // Evaluation stops at the first failure: the data type is neither tested nor replaced unless the
  // type is known and the frame test passed. Without a current frame, the frame test is skipped.
  return f->CurrMtrxT && (!f->CurrFramT || SdifFTestMatrixWithFrameHeader(f)) &&
         SdifFTestDataType(f) && SdifFTestNbColumns(f);
}
