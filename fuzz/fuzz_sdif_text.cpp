// SDIF text: type declarations (read, written back and read again to the same
// text), a types file of the text layout, selections (parsed and tested) and
// signature lists.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "sdif/sdif.h"

namespace {

// Feeds one input to four independent exercises, each creating and releasing its own SDIF objects.
// The round trip parses text into a fresh file and serialises the types that file then holds. It
// runs twice, and the second output is compared with the first rather than with the input, so only
// the written form has to be stable. The type file, selection and signature exercises discard
// their results.
std::string typesText(SdifFileT *f)
{
  SdifStringT *s = SdifStringNew();
  SdifFAllMatrixTypeToSdifString(f, s);
  SdifFAllFrameTypeToSdifString(f, s);
  // The length comes from SizeW, not from a terminator, and a null buffer yields an empty string.
  std::string text = s->str ? std::string(s->str, s->SizeW) : std::string();
  SdifStringFree(s);
  return text;
}

// Declarations read from text; returns them written back.
std::string declarations(const std::string &text)
{
  SdifFileT *f = SdifFOpen("t", SdifModePredefined);
  SdifStringT *s = SdifStringNew();
  SdifStringAppend(s, text.c_str());
  SdifFGetAllTypefromSdifString(f, s);
  SdifStringFree(s);
  const std::string out = typesText(f);
  SdifFClose(f);
  return out;
}

void typesFile(const std::string &text)
{
  SdifFileT *f = SdifFOpen("t", SdifModePredefined);
  FILE *stream = tmpfile();
  if (!stream) {
    SdifFClose(f);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stream);
  // Switching from writing to reading on one stream needs a reposition, and the scan has to start
  // at the first byte.
  std::rewind(stream);
  f->TextStream = stream;
  SdifFScanGeneralHeader(f);
  SdifFScanAllASCIIChunks(f);
  SdifFClose(f); // closes the stream
}

void selection(const std::string &text)
{
  SdifSelectionT *sel = SdifCreateSelection();
  // The fixed file name puts the input after the "::", where the selection part begins.
  const std::string name = "f.sdif::" + text;
  SdifGetFilenameAndSelection(name.c_str(), sel);
  for (int v : {-1, 0, 1, 2, 7, 100000})
    (void)SdifSelectTestInt(sel->stream, v);
  for (double t : {-1.0, 0.0, 0.5, 1e9})
    (void)SdifSelectTestReal(sel->time, t);
  (void)SdifSelectTestSignature(sel->frame, SdifStringToSignature("1FQ0"));
  (void)SdifSelectTestSignature(sel->matrix, SdifStringToSignature("1TRC"));
  for (uint32_t i : {0u, 1u, 3u, 1000u}) {
    (void)SdifSelectTestIntMask(&sel->rowmask, i);
    (void)SdifSelectTestIntMask(&sel->colmask, i);
  }
  // Works on the selection already filled above, this time with the bare text and no file name.
  SdifReplaceSelection(text.c_str(), sel);
  SdifFreeSelection(sel);
}

void signatureList(const std::string &text)
{
  SdifListT *l = SdifCreateList(SdifKillSelectElement);
  SdifParseSignatureList(l, text.c_str());
  SdifListInitLoop(l);
  // The call in the condition advances the list, so the empty body still drains it;
  // SdifListInitLoop has to come first.
  while (SdifSelectGetNextSignature(l)) {
  }
  SdifKillList(l);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // The static initialiser runs on the first call only, so the library is set up once, ahead of
  // any SdifFOpen.
  static bool ready = [] {
    SdifDisableErrorOutput();
    SdifGenInitCond("");
    return true;
  }();
  (void)ready;
  // Text up to the first NUL: the readers take C strings.
  const std::string text(reinterpret_cast<const char *>(data),
                         strnlen(reinterpret_cast<const char *>(data), size));
  const std::string once = declarations(text);
  const std::string twice = declarations(once);
  if (std::getenv("FUZZ_SHOW"))
    std::fprintf(stderr, "[%s]\n", once.c_str());
  if (twice != once)
    std::fprintf(stderr, "written:\n%s\nread back and written:\n%s\n", once.c_str(), twice.c_str());
  TAVOFUZZ_CHECK(twice == once);
  typesFile(text);
  selection(text);
  signatureList(text);
  return 0;
}
