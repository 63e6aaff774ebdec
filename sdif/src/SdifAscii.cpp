// ASCII chunks: the text syntax of type declarations, stream tables and
// name-value tables, read from chunk matrices, from the older layout inside a
// file, or from a types file; and the writing of the three chunks.
//
// Every reader below consumes at least one character per step and stops at
// the end of its input, so truncated or garbled text ends with a report.
#define SDIF_MODULE "SdifAscii"
#include "sdif_text.h"

#include <cfloat>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using namespace sdif_detail;

namespace {

// Reports tolerated inside one chunk before its reading is given up.
const int kMaxChunkErrors = 64;

// Without ';' in the set, a skip runs over the ';' that ends each component of a frame type and
// stops at the closing brace.
const char *const kTypeSkipStops = "}:[]";
// White space ends the number of an entry and ':' ends its source, so one set serves both words.
const char *const kStreamIDStops = " \t\n\f\r\v{},;:";

bool atEnd(int c)
{
  return c == eSdifTagEof;
}

// How a declaration finds, makes and stores its kind of type.
template <class T> struct TypeDecl {
  const char *signatureWhat; // texts of the reports
  // Used when the '{' after the signature is not found; skippedMissing is used when a skipped
  // declaration does not end at '}'.
  const char *braceWhat;
  const char *skippedMissing;
  const char *skipStops; // where an unmodifiable declaration is skipped to
  // A pointer to member rather than a table, because the same lookup is made in the file being
  // read and in gSdifPredefinedTypes.
  SdifHashTableT *SdifFileT::*table;
  T *(*get)(SdifHashTableT *, SdifSignature);
  T *(*create)(SdifSignature, T *);
  // A null result means the table did not take the type, which then still has to be released with
  // kill.
  SdifHashTableT *(*put)(SdifHashTableT *, T *);
  void (*kill)(void *);
  int (*modifiable)(SdifFileT *, T *);
};

const TypeDecl<SdifMatrixTypeT> kMatrixDecl = {"Matrix",
                                               "Matrix Type",
                                               "end of matrix type skiped missing",
                                               "}:[];",
                                               &SdifFileT::MatrixTypesTable,
                                               SdifGetMatrixType,
                                               SdifCreateMatrixType,
                                               SdifPutMatrixType,
                                               SdifKillMatrixType,
                                               SdifTestMatrixTypeModifMode};

const TypeDecl<SdifFrameTypeT> kFrameDecl = {"Frame",
                                             "Frame",
                                             "end of frame type skiped missing",
                                             kTypeSkipStops,
                                             &SdifFileT::FrameTypesTable,
                                             SdifGetFrameType,
                                             SdifCreateFrameType,
                                             SdifPutFrameType,
                                             SdifKillFrameType,
                                             SdifTestFrameTypeModifMode};

// The head of a declaration: signature {, the type of the signature found
// or made (from the predefined type as its pre type) in the file. Null when
// the declaration has been skipped or given up; name is a scratch word.
template <class T, class Source>
T *typeDeclHead(SdifFileT *f, Source &src, const TypeDecl<T> &decl, char *name, size_t size)
{
  SdifSignature sig = 0;
  int c = getSignature(src, &sig);
  if (!SdifTestSignature(f, c, sig, decl.signatureWhat)) {
    // When '}' has already been read the declaration is over; another skip would swallow the next
    // declaration.
    if (c != '}' && !atEnd(c))
      skipUntil(src, "}");
    return nullptr;
  }
  T *t = decl.get(f->*decl.table, sig);
  if (!t) {
    // The second test stops the predefined types from serving as their own pre types while they
    // are being read themselves.
    T *pre = gSdifPredefinedTypes && gSdifPredefinedTypes != f
                 ? decl.get(gSdifPredefinedTypes->*decl.table, sig)
                 : nullptr;
    t = decl.create(sig, pre);
    if (!t)
      return nullptr;
    // From a successful put on, the table holds the type and callers must not free it; after a
    // failed one it is still owned here.
    if (!decl.put(f->*decl.table, t)) {
      decl.kill(t);
      return nullptr;
    }
  } else if (!decl.modifiable(f, t)) {
    // The skip starts behind the signature and runs through '{', which is not among the stops. The
    // null result then tells the caller that nothing is left to read of this declaration.
    c = skipUntil(src, decl.skipStops);
    SdifTestCharEnd(f, c, '}', "", 0, decl.skippedMissing);
    return nullptr;
  }
  c = stringUntil(src, name, size, SdifReservedChars);
  // The flag name[0] != 0 marks a stray word between the signature and the brace as an error, even
  // when the brace itself is there.
  if (!SdifTestCharEnd(f, c, '{', name, name[0] != 0, decl.braceWhat)) {
    if (c != '}' && !atEnd(c))
      skipUntil(src, "}");
    return nullptr;
  }
  // The source now stands just behind '{', where both callers begin to read their lists.
  return t;
}

// After "1MTD": signature { name, name, ... }
template <class Source> void matrixTypeDecl(SdifFileT *f, Source &src)
{
  char name[SDIF_WORD_SIZE];
  SdifMatrixTypeT *t = typeDeclHead(f, src, kMatrixDecl, name, sizeof name);
  if (!t)
    return;
  int c;
  // For "{Freq, Amp}", Freq ends at ',' and is inserted here, while Amp ends at '}', leaves the
  // loop and is still waiting in name for the code below.
  for (;;) {
    c = stringUntil(src, name, sizeof name, SdifReservedChars);
    if (c != ',')
      break;
    // A column has a name: an empty one between commas would not be written back.
    if (name[0])
      SdifMatrixTypeInsertTailColumnDef(t, name);
    else
      SDIF_REPORT(f, eSdifTagSyntax, "column name missing in matrix type");
  }
  if (SdifTestCharEnd(f, c, '}', name, 0, "end of matrix type missing")) {
    // The last column has no comma after it, so it is added here. In "{}" the name is empty and
    // the type gets no column, which is allowed.
    if (name[0])
      SdifMatrixTypeInsertTailColumnDef(t, name);
    // Reached only after a proper '}'. A list broken off earlier keeps the columns inserted so far
    // and leaves ModifMode as it was.
    t->ModifMode = 0;
  }
}

// After "1FTD": signature { matrixSignature name; ... }
template <class Source> void frameTypeDecl(SdifFileT *f, Source &src)
{
  char name[SDIF_WORD_SIZE], text[SDIF_WORD_SIZE + 64];
  SdifFrameTypeT *t = typeDeclHead(f, src, kFrameDecl, name, sizeof name);
  if (!t)
    return;
  // Each round reads one component. A break means the closing brace was read; a return means the
  // input ended or too many errors were met, and then ModifMode stays untouched.
  for (int errors = 0;;) {
    SdifSignature msig = 0;
    int c = getSignature(src, &msig);
    if (c == '}') {
      // Letters directly before the brace are a component cut short: "1TR}" is reported as '1TR}',
      // and the brace still closes the type.
      if (msig) {
        char partial[5];
        memcpy(partial, SdifSignatureToString(msig), 5);
        SDIF_REPORT(f, eSdifTagSyntax, fmt(text, "Incomplete Component : '%s%c'", partial, c));
      }
      break;
    }
    if (atEnd(c)) {
      SdifTestCharEnd(f, c, '}', "", 0, "end of frame type missing");
      return;
    }
    bool ok = SdifTestSignature(f, c, msig, "matrix signature of Component");
    if (ok) {
      c = stringUntil(src, name, sizeof name, SdifReservedChars);
      ok = SdifTestCharEnd(f, c, ';', name, 0, "Component must be finished by ';'");
      if (ok) {
        // A component is added only if its matrix type passes this test, so matrix types have to
        // be declared before the frame types that use them. A component that fails it is dropped
        // without counting towards the error limit.
        if (SdifTestMatrixType(f, msig))
          SdifFrameTypePutComponent(t, msig, name);
        continue;
      }
      // The name ran into the closing brace instead of ';'. That component is dropped, but the
      // type is complete.
      if (c == '}')
        break;
      if (atEnd(c))
        return;
    } else {
      // The faulty signature ended at the ';' of its own component, so the source already stands
      // at the next one and skipping would lose it.
      if (c == ';')
        continue;
      // Both stops are needed: ';' resumes with the next component, '}' ends the type when the
      // faulty one was the last.
      c = skipUntil(src, ";}");
      if (c == '}')
        break;
      if (atEnd(c))
        return;
    }
    // The count is raised before the test, so 64 errors are tolerated and the 65th gives up.
    if (++errors > kMaxChunkErrors)
      return;
  }
  t->ModifMode = 0;
}

// Stream table entries: number source:treeway; ... up to "}" or the end.
template <class Source> void streamEntries(SdifFileT *f, Source &src, bool braces)
{
  char number[SDIF_WORD_SIZE], source[SDIF_WORD_SIZE], tree[SDIF_WORD_SIZE];
  char text[SDIF_WORD_SIZE + 96];
  // For "5 src:way;" the number 5 ends at the space, the source src at ':' and the tree way at
  // ';', which leaves the source at the next entry.
  for (int errors = 0;;) {
    int c = stringUntil(src, number, sizeof number, kStreamIDStops);
    // Only an empty word makes this the end of the table; a number directly followed by '}' goes
    // on to the space check and is reported.
    if (number[0] == 0 && (c == '}' || atEnd(c))) {
      // With braces the end of input is an error and '}' marks the table as read. Without them
      // both are a plain end, and readChunk sets StreamIDPass once all its matrices are done.
      if (braces && atEnd(c))
        SdifTestCharEnd(f, c, '}', "", 0, "end of Stream ID table missing");
      else if (braces)
        f->StreamIDPass = 1;
      return;
    }
    bool ok = false;
    if (!isSpace(c)) {
      SDIF_REPORT(f, eSdifTagSyntax,
                  fmt(text, "Wait a space_char after NumId '%s', read char: (%d) '%c'", number, c,
                      atEnd(c) ? ' ' : c));
    } else {
      uint32_t id = (uint32_t)strtoul(number, nullptr, 10);
      // The first entry of an ID is kept. After the report c is still the space behind the number,
      // so the rest of the repeated entry is skipped further down.
      if (SdifStreamIDTableGetSID(f->StreamIDsTable, id)) {
        SDIF_REPORT(f, eSdifTagRedefined, fmt(text, "StreamID : %u ", id));
      } else {
        c = stringUntil(src, source, sizeof source, kStreamIDStops);
        if (SdifTestCharEnd(f, c, ':', source, 0, "Stream ID Source")) {
          // With ';' as the only stop, a tree way may contain characters such as ':' or ',' that
          // would end a source.
          c = stringWeakUntil(src, tree, sizeof tree, ";");
          if (SdifTestCharEnd(f, c, ';', tree, 0, "end of Stream ID TreeWay")) {
            SdifStreamIDTablePutSID(f->StreamIDsTable, id, source, tree);
            ok = true;
          }
        }
      }
    }
    if (ok)
      continue;
    if (atEnd(c))
      return;
    // If ';' has been read, the faulty entry is already consumed, and a further skip would take
    // the next, possibly good, entry with it.
    if (c != ';') {
      c = skipUntil(src, ";");
      SdifTestCharEnd(f, c, ';', "", 0, "end of Stream ID skiped missing");
      if (atEnd(c))
        return;
    }
    if (++errors > kMaxChunkErrors)
      return;
  }
}

// Name-value text: name TAB value LF ..., into the current table. The pairs
// are put last first, so that names sharing a bucket come back in the chain
// order they were written from, and a file read and written again keeps its
// bytes; a name met twice keeps its first value.
void nameValueText(SdifFileT *f, const char *p)
{
  char text[SDIF_WORD_SIZE + 32];
  std::vector<std::pair<std::string, std::string>> pairs;
  // A pair needs both its tab and its line feed. Text at the end that lacks either is left out
  // without a report.
  while (*p) {
    const char *tab = strchr(p, '\t');
    if (!tab)
      break;
    // The search starts behind the first tab, so a value may itself contain tabs: "k TAB a TAB b
    // LF" gives the name k and the value "a TAB b".
    const char *lf = strchr(tab + 1, '\n');
    if (!lf)
      break;
    std::string name(p, (size_t)(tab - p)), value(tab + 1, (size_t)(lf - tab - 1));
    // Pairs reach the table only after the whole text is read, so a repeated name has to be looked
    // for both in the table and among the waiting pairs.
    bool seen = SdifNameValuesLGetCurrNVT(f->NameValues, name.c_str()) != nullptr;
    for (size_t i = 0; !seen && i < pairs.size(); i++)
      seen = pairs[i].first == name;
    if (seen)
      SDIF_REPORT(f, eSdifTagRedefined, fmt(text, "NameValue : %.1000s ", name.c_str()));
    else
      pairs.emplace_back(std::move(name), std::move(value));
    p = lf + 1;
  }
  // The decrement inside the condition suits an unsigned index: three pairs are put as 2, 1, 0,
  // and an empty list puts nothing.
  for (size_t i = pairs.size(); i-- > 0;)
    SdifNameValuesLPutCurrNVT(f->NameValues, pairs[i].first.c_str(), pairs[i].second.c_str());
}

// One line of the older layout (at most SDIF_WORD_SIZE - 2 characters); a
// carriage return counts as a line feed and following line ends are skipped.
// False at the end of input with nothing read.
bool readLine(StreamSource &src, char *line, size_t size)
{
  size_t i = 0;
  int c;
  for (;;) {
    c = src.get();
    if (c == kEnd) {
      line[i] = 0;
      // A last line without a line end still counts as a line, while a line end met first yields
      // true with an empty line.
      return i > 0;
    }
    if (c == '\n' || c == '\r')
      break;
    // Two places stay free, one for the terminating zero and one for the line feed that
    // nameValueLines adds. With a size of 8, six characters are taken and the seventh is put back
    // to open the next line.
    if (i + 2 >= size) {
      src.unget(c);
      break;
    }
    line[i++] = (char)c;
  }
  line[i] = 0;
  // This makes one line end of CR LF and drops blank lines. The first other character belongs to
  // the next line and is put back.
  for (;;) {
    c = src.get();
    if (c == kEnd)
      break;
    if (c != '\n' && c != '\r') {
      src.unget(c);
      break;
    }
  }
  return true;
}

// Lines of a name-value table of the older layout or of a types file, up to
// a line that begins with "}".
void nameValueLines(SdifFileT *f, StreamSource &src, bool typesFile)
{
  char line[SDIF_WORD_SIZE + 2];
  while (readLine(src, line, SDIF_WORD_SIZE)) {
    // The brace counts only in the first column; behind a space it is ordinary text.
    if (line[0] == '}')
      return;
    size_t n = strlen(line);
    // In a types file a pair ends with ';'. After trailing white space is cut, the ';' becomes the
    // line feed that nameValueText asks for: "k TAB v; " turns into "k TAB v LF". A line without
    // ';' gets no line feed and so stores nothing.
    if (typesFile) {
      while (n > 0 && isSpace((unsigned char)line[n - 1]))
        line[--n] = 0;
      if (n > 0 && line[n - 1] == ';')
        line[n - 1] = '\n';
    } else {
      // readLine has removed the line end, which nameValueText needs. A line has at most
      // SDIF_WORD_SIZE - 2 characters, so both bytes fit.
      line[n] = '\n';
      line[n + 1] = 0;
    }
    nameValueText(f, line);
  }
  // Only the end of input leads here, since the closing brace returns from inside the loop.
  SdifTestCharEnd(f, eSdifTagEof, '}', "", 0, "end of NameValue Table missing");
}

// One declaration after its signature; false when sig names none.
template <class Source> bool typeDecl(SdifFileT *f, Source &src, SdifSignature sig)
{
  if (sig == e1FTD)
    frameTypeDecl(f, src);
  else if (sig == e1MTD)
    matrixTypeDecl(f, src);
  else
    return false;
  return true;
}

// Type declarations between braces, up to the closing "}".
template <class Source> void typeDeclarations(SdifFileT *f, Source &src)
{
  char text[256];
  for (int errors = 0;;) {
    SdifSignature sig = 0;
    int c = getSignature(src, &sig);
    if (c == '}') {
      // A word directly before the closing brace is reported, and the table is then not marked as
      // read.
      if (sig) {
        SDIF_REPORT(f, eSdifTagSyntax, SdifSignatureToString(sig));
        return;
      }
      f->TypeDefPass = 1;
      return;
    }
    // A signature that ends exactly with the input is still passed on to typeDecl; the end is then
    // noticed in the next round.
    if (atEnd(c) && sig == 0) {
      SdifTestCharEnd(f, c, '}', "", 0, "end of Types declarations missing");
      return;
    }
    // typeDecl consumes a declaration together with its own '}', so a brace seen by this loop
    // closes the whole list.
    if (!typeDecl(f, src, sig)) {
      char a[5];
      memcpy(a, SdifSignatureToString(sig), 5);
      SDIF_REPORT(f, eSdifTagSyntax, fmt(text, "Wait '%s' or '%s' : '%s'", "1MTD", "1FTD", a));
      c = skipUntil(src, kTypeSkipStops);
      SdifTestCharEnd(f, c, '}', "", 0, "end of unknown type def skiped missing");
      if (atEnd(c) || ++errors > kMaxChunkErrors)
        return;
    }
  }
}

// "{" directly after the chunk signature.
template <class Source> bool openingBrace(SdifFileT *f, Source &src, const char *what)
{
  char word[SDIF_WORD_SIZE];
  int c = stringUntil(src, word, sizeof word, SdifReservedChars);
  return SdifTestCharEnd(f, c, '{', word, word[0] != 0, what);
}

// Reads one text matrix of an ASCII chunk into string; 0 on failure.
size_t readTextMatrix(SdifFileT *f, SdifStringT *string, bool nameValues)
{
  size_t header = SdifFReadMatrixHeader(f);
  if (!header)
    return 0;
  SdifMatrixHeaderT *h = f->CurrMtrxH;
  // This is only reported; the matrix is read all the same, with its row count taken as the text
  // length.
  if (nameValues && h->NbCol != 1)
    SDIF_REPORT(f, eSdifTagSyntax, "Name-Value Table text matrix must have exactly one column!");
  uint64_t data = matrixDataBytes(h);
  uint64_t padding = SdifPaddingCalculate((size_t)(data % 8));
  // The size comes from the header in the input, so it is checked before memory is allocated for
  // the text.
  if (!checkDataSize(f, data + padding, "text matrix"))
    return 0;
  // One byte is taken per row. With 10 rows and one column of single bytes, data is 10, the
  // padding 6, and those 6 are skipped below. With 4-byte elements data is 40, the text is still
  // 10 bytes and the other 30 are skipped.
  uint64_t textBytes = h->NbRow < data ? h->NbRow : data;
  char *text = (char *)malloc((size_t)textBytes + 1);
  if (!text) {
    SDIF_REPORT(f, eSdifTagAllocation, "text matrix");
    return 0;
  }
  size_t got = textBytes ? Sdiffread(text, 1, (size_t)textBytes, f) : 0;
  if (got != textBytes) {
    free(text);
    return 0;
  }
  text[textBytes] = 0;
  // The text is passed as a C string, so a zero byte inside it ends what is appended.
  SdifStringAppend(string, text);
  free(text);
  size_t rest = (size_t)(data - textBytes + padding);
  if (rest && SdifFReadAndIgnore(f, rest) != rest) {
    SDIF_REPORT(f, eSdifTagEof, "text matrix");
    return 0;
  }
  // The header is never zero here, so even an empty matrix returns a nonzero count and is not
  // mistaken for a failure.
  return header + (size_t)(data + padding);
}

// The values index kNames in readChunk, so both must keep the same order.
enum ChunkKind { kNameValues, kTypes, kStreamIDs };

// Reads one chunk whose signature the caller has already consumed, and returns the bytes read
// after that signature. A frame with matrices holds its text in them; a frame with none is
// followed directly by the older braced text.
size_t readChunk(SdifFileT *f, ChunkKind kind)
{
  static const char *const kNames[] = {"1NVT", "1TYP", "1IDS"};
  char text[160];
  size_t header = SdifFReadFrameHeader(f);
  if (!header)
    return 0;
  f->ChunkSize = f->CurrFramH->Size;
  size_t body = 0;
  uint32_t nbMatrix = f->CurrFramH->NbMatrix;
  if (nbMatrix > 0) {
    for (uint32_t i = 0; i < nbMatrix; i++) {
      // Each matrix is parsed from a fresh string of its own, so an entry cannot continue from one
      // matrix into the next.
      SdifStringT *s = SdifStringNew();
      if (!s)
        return 0;
      size_t n = readTextMatrix(f, s, kind == kNameValues);
      if (n == 0) {
        SDIF_REPORT(f, eSdifTagEof, fmt(text, "text matrix of the %s chunk", kNames[kind]));
        SdifStringFree(s);
        return 0;
      }
      body += n;
      StringSource src{s, nullptr};
      if (kind == kNameValues)
        nameValueText(f, s->str);
      else if (kind == kTypes)
        SdifFGetAllTypefromSdifString(f, s);
      else
        streamEntries(f, src, false);
      SdifStringFree(s);
    }
    if (kind == kStreamIDs)
      f->StreamIDPass = 1;
  } else {
    // The source counts the characters it reads into body, which gives this layout a byte count to
    // compare with the chunk size as well.
    StreamSource src{f->Stream, &body};
    if (kind == kNameValues) {
      message(
          "Warning, this file uses an intermediate format for the Name-Value Table.  Portablity "
          "with programs not using the QUENOR SDIF library is not guaranteed.  Tip: Use "
          "'calvisto file newfile' to convert to compliant format.");
      if (openingBrace(f, src, "Begin of NameValue Table declarations"))
        nameValueLines(f, src, false);
    } else if (kind == kTypes) {
      message("Warning, this file uses an intermediate format for the user defined types.  "
              "Portablity with programs not using the QUENOR SDIF library is not guaranteed.");
      // A second chunk is reported but still read, which also moves the file on to whatever
      // follows it.
      if (f->TypeDefPass)
        SDIF_REPORT(f, eSdifTagOnlyOneChunk, "1TYP");
      if (openingBrace(f, src, "Begin of Types declarations"))
        typeDeclarations(f, src);
    } else {
      message("Warning, this file uses an intermediate format for the stream ID table.  "
              "Portablity with programs not using the QUENOR SDIF library is not guaranteed.");
      if (f->StreamIDPass)
        SDIF_REPORT(f, eSdifTagOnlyOneChunk, "1IDS");
      if (openingBrace(f, src, "Begin of StreamID declarations"))
        streamEntries(f, src, true);
    }
  }
  size_t counted = header + body;
  // The frame size excludes the signature and the size field itself. header includes the 4 bytes
  // of the size field, so a complete chunk of size 48 gives a count of 52.
  if (f->ChunkSize != (SdiffPosT)SDIF_UNKNOWN_SIZE && (SdiffPosT)counted < f->ChunkSize + 4 &&
      f->Stream && feof(f->Stream))
    SDIF_REPORT(f, eSdifTagEof, fmt(text, "%s chunk cut by the end of the file", kNames[kind]));
  // A wrong size only produces a message. The result is the number of bytes really read, not the
  // number announced.
  if (f->ChunkSize != (SdiffPosT)SDIF_UNKNOWN_SIZE && (SdiffPosT)counted != f->ChunkSize + 4) {
    message(fmt(text, "erreur size %s: lu: %lu  Attendu: %lu\n", kNames[kind],
                (unsigned long)(counted - 4), (unsigned long)f->ChunkSize));
  }
  return counted;
}

} // namespace

// Reads chunks until another signature turns up. That signature stays in CurrSignature for the
// caller, and its bytes are already part of the total.
size_t SdifFReadAllASCIIChunks(SdifFileT *f)
{
  size_t total = 0;
  for (;;) {
    if (SdifFGetSignature(f, &total) != 1)
      return total;
    switch (f->CurrSignature) {
    case e1IDS:
      total += readChunk(f, kStreamIDs);
      break;
    case e1NVT:
      // The new table has to exist before the chunk is read, because nameValueText puts its pairs
      // into the current one.
      SdifNameValuesLNewTable(f->NameValues, SDIF_NVT_STREAMID);
      total += readChunk(f, kNameValues);
      break;
    case e1TYP:
      total += readChunk(f, kTypes);
      break;
    default:
      return total;
    }
  }
}

size_t SdifFGetAllTypefromSdifString(SdifFileT *f, SdifStringT *string)
{
  char text[SDIF_WORD_SIZE + 256];
  // The string may have been read in part before, so the result is the distance from this position
  // and not the position itself.
  int start = string->NbCharRead;
  StringSource src{string, nullptr};
  for (;;) {
    SdifSignature sig = 0;
    int c = getSignature(src, &sig);
    if (c == '}' || (atEnd(c) && sig == 0))
      break;
    // After an unknown signature nothing is skipped: the next round tries the word that follows
    // it.
    if (!typeDecl(f, src, sig)) {
      char a[5];
      memcpy(a, SdifSignatureToString(sig), 5);
      const char *rest = SdifStringIsEOS(string) ? "" : string->str + string->NbCharRead;
      SDIF_REPORT(f, eSdifTagSyntax,
                  fmt(text,
                      "Waiting for signature '%s' or '%s', read '%s' (end char %c=%d) at position "
                      "%d, \nremaining input '%.900s'",
                      "1MTD", "1FTD", a, c, c, string->NbCharRead, rest));
    }
  }
  return (size_t)(string->NbCharRead - start);
}

// ---------------------------------------------------------------- types files

size_t SdifFScanGeneralHeader(SdifFileT *f)
{
  size_t count = 0;
  StreamSource src{f->TextStream, &count};
  SdifSignature sig = 0;
  getSignature(src, &sig);
  // A wrong signature is reported, but the count is returned in either case, so the result alone
  // does not show the failure.
  if (sig != eSDIF) {
    char text[96], a[5];
    memcpy(a, SdifSignatureToString(sig), 5);
    SDIF_REPORT(f, eSdifTagBadHeader, fmt(text, "'%s' not correctly read\t: '%s'.", "SDIF", a));
  }
  return count;
}

size_t SdifFScanAllASCIIChunks(SdifFileT *f)
{
  size_t count = 0;
  StreamSource src{f->TextStream, &count};
  char text[96];
  for (int errors = 0;;) {
    SdifSignature sig = 0;
    int c = getSignature(src, &sig);
    if (atEnd(c) && sig == 0)
      break;
    // The last signature read stays here after the loop, so a caller can see which one ended the
    // reading.
    f->CurrSignature = sig;
    if (sig == e1IDS) {
      if (openingBrace(f, src, "Begin of StreamID declarations"))
        streamEntries(f, src, true);
    } else if (sig == e1NVT) {
      SdifNameValuesLNewTable(f->NameValues, SDIF_NVT_STREAMID);
      if (openingBrace(f, src, "Begin of NameValue Table declarations"))
        nameValueLines(f, src, true);
    } else if (sig == e1TYP) {
      if (openingBrace(f, src, "Begin of Types declarations"))
        typeDeclarations(f, src);
    } else if (sig == eENDC) {
      SDIF_REPORT(f, eSdifTagSyntax, "Attempt to read 'SDFC' failed");
      break;
    } else if (sig == eENDF || sig == eSDFC) {
      // These signatures end the chunks normally, without a report.
      break;
    } else {
      char a[5];
      memcpy(a, SdifSignatureToString(sig), 5);
      SDIF_REPORT(f, eSdifTagSyntax, fmt(text, "It is not a chunk name : '%s'", a));
      // The text of an unknown chunk is not skipped; its words are tried one by one as chunk
      // names, and the error limit ends this on garbled input.
      if (++errors > kMaxChunkErrors)
        break;
    }
  }
  return count;
}

// ---------------------------------------------------------------- writing

namespace {

// Appends the texts in turn.
void appendAll(SdifStringT *s, std::initializer_list<const char *> texts)
{
  for (const char *text : texts)
    SdifStringAppend(s, text);
}

} // namespace

size_t SdifFAllMatrixTypeToSdifString(SdifFileT *f, SdifStringT *s)
{
  // The result is the growth of the string, so text that was already in it is not counted.
  size_t before = s->SizeW;
  forEachInHash<SdifMatrixTypeT>(f->MatrixTypesTable, [s](SdifMatrixTypeT *t) {
    // A predefined type with no added column needs no declaration; a new type
    // without columns does, or the frame types that name it do not read back.
    if (t->ColumnUserList->NbData == 0 && t->Pre)
      return;
    appendAll(s, {"  ", "1MTD", "  ", SdifSignatureToString(t->Signature), "\t{"});
    // Only the type's own added columns are written, as "A, B" with no comma after the last, which
    // is the form matrixTypeDecl reads.
    for (SdifListNT *n = t->ColumnUserList->Head; n; n = n->Next) {
      SdifStringAppend(s, ((SdifColumnDefT *)n->Object)->Name);
      if (n->Next)
        SdifStringAppend(s, ", ");
    }
    SdifStringAppend(s, "}\n");
  });
  return s->SizeW - before;
}

size_t SdifFAllFrameTypeToSdifString(SdifFileT *f, SdifStringT *s)
{
  size_t before = s->SizeW;
  forEachInHash<SdifFrameTypeT>(f->FrameTypesTable, [s](SdifFrameTypeT *t) {
    if (t->NbComponentUse == 0)
      return;
    appendAll(s, {"  ", "1FTD", "  ", SdifSignatureToString(t->Signature), "\n\t{\n"});
    // Components are numbered from 1 and only the last NbComponentUse are written: with 5
    // components of which 2 are in use, these are numbers 4 and 5.
    for (unsigned int num = t->NbComponent - t->NbComponentUse + 1; num <= t->NbComponent; num++) {
      SdifComponentT *c = SdifFrameTypeGetNthComponent(t, num);
      if (c)
        appendAll(s, {"\t  ", SdifSignatureToString(c->MtrxS), "\t", c->Name, ";\n"});
    }
    SdifStringAppend(s, "\t}\n");
  });
  return s->SizeW - before;
}

// Writes up to three kinds of chunk, each only when it has content: one frame per name-value
// table, then one for all types, then one for the stream table. If a string cannot be made, the
// bytes written so far are returned.
size_t SdifFWriteAllASCIIChunks(SdifFileT *f)
{
  size_t total = 0;
  if (SdifNameValuesLIsNotEmpty(f->NameValues)) {
    for (SdifListNT *n = f->NameValues->NVTList->Head; n; n = n->Next) {
      SdifNameValueTableT *t = (SdifNameValueTableT *)n->Object;
      // The current table moves along with the loop and is left at the last one written.
      f->NameValues->CurrNVT = t;
      SdifStringT *s = SdifStringNew();
      if (!s)
        return total;
      forEachInHash<SdifNameValueT>(t->NVHT, [s](SdifNameValueT *p) {
        appendAll(s, {p->Name, "\t", p->Value, "\n"});
      });
      SdifFGetPos(f, &f->StartChunkPos);
      total +=
          SdifFWriteTextFrameSdifString(f, e1NVT, t->StreamID, SDIF_ASCII_CHUNK_TIME, e1NVT, s);
      SdifStringFree(s);
    }
  }
  if (SdifExistUserMatrixType(f->MatrixTypesTable) || SdifExistUserFrameType(f->FrameTypesTable)) {
    SdifStringT *s = SdifStringNew();
    if (!s)
      return total;
    // Matrix types go first, because frameTypeDecl accepts a component only if its matrix type is
    // already known.
    SdifFAllMatrixTypeToSdifString(f, s);
    SdifFAllFrameTypeToSdifString(f, s);
    SdifFGetPos(f, &f->StartChunkPos);
    total +=
        SdifFWriteTextFrameSdifString(f, e1TYP, SDIF_TYP_STREAMID, SDIF_ASCII_CHUNK_TIME, e1TYP, s);
    SdifStringFree(s);
  }
  if (SdifStreamIDTableGetNbData(f->StreamIDsTable) > 0) {
    SdifStringT *s = SdifStringNew();
    if (!s)
      return total;
    SdifHashTableT *table = f->StreamIDsTable->SIDHT;
    // A 32-bit number has at most ten digits, so it fits with its terminating zero. The buffer is
    // reused for each entry, after its text has been appended.
    char number[16];
    forEachInHash<SdifStreamIDT>(table, [s, &number](SdifStreamIDT *e) {
      // An entry comes out as " 5 src:way;" on its own line; the space after the number is
      // required by streamEntries.
      appendAll(s, {" ", fmt(number, "%u", e->NumID), " ", e->Source, ":", e->TreeWay, ";", "\n"});
    });
    SdifFGetPos(f, &f->StartChunkPos);
    total +=
        SdifFWriteTextFrameSdifString(f, e1IDS, SDIF_IDS_STREAMID, SDIF_ASCII_CHUNK_TIME, e1IDS, s);
    SdifStringFree(s);
  }
  return total;
}
