// Predefined matrix and frame types: the built-in declarations (one data
// table, turned into the text syntax and parsed), the code-built set, and
// the loading of a types file.
#define SDIF_MODULE "SdifPredefined"
#include "sdif_private.h"

#include <string>

using namespace sdif_detail;

namespace {

// One row of the tables below. The body has two forms, chosen by kind: columns are separated by
// commas, components by semicolons with a blank between signature and name.
struct Declaration {
  const char *kind; // "1MTD" matrix type, "1FTD" frame type
  const char *signature;
  const char *body; // columns "a, b" or components "1XXX Name; 1YYY Name;"
};

// Matrix rows come before frame rows, so the generated text declares 1FQ0, 1FOF and 1CHA before
// the frame 1FOB that refers to them. Keep rows of one kind together, since builtInText starts a
// new block at each change of kind.
const Declaration kBuiltIn[] = {
    {"1MTD", "1NVT", "NVTText"},
    {"1MTD", "1TYP", "TYPText"},
    {"1MTD", "1IDS", "IDSText"},
    {"1MTD", "1GAI", "Gain"},
    {"1MTD", "IWIN", "WindowIdentifier, WindowSize"},
    {"1MTD", "1WIN", "Samples"},
    {"1MTD", "1CHA", "Channel1, Channel2"},
    {"1MTD", "1FQ0", "Frequency, Confidence, Score, RealAmplitude"},
    {"1MTD", "1PIC", "Frequency, Amplitude, Phase, Confidence"},
    {"1MTD", "1TRC", "Index, Frequency, Amplitude, Phase"},
    {"1MTD", "1HRM", "Index, Frequency, Amplitude, Phase"},
    {"1MTD", "1HRE", "MeanDeltaFrequency, Harmonicity, WeightedHarmonicity"},
    {"1MTD", "IENV", "HighestBinFrequency, ScaleType, BreakFrequency"},
    {"1MTD", "1ENV", "Env"},
    {"1MTD", "ITFC", "SamplingRate, Order"},
    {"1MTD", "1CEC", "CepstralCoefficients"},
    {"1MTD", "1ARA", "AutoRegressiveCoefficients"},
    {"1MTD", "1ARK", "ReflectionCoefficients"},
    {"1MTD", "1ARR", "AutoCorrelationCoefficients"},
    {"1MTD", "1FOF", "Frequency, Amplitude, BandWidth, Tex, DebAtt, Atten, Phase"},
    {"1MTD", "2RES", "Frequency, Amplitude, DecayRate, Phase"},
    {"1MTD", "1RES", "Frequency, Amplitude, BandWidth, Saliance, Correction"},
    {"1MTD", "1DIS", "Distribution, Amplitude"},
    {"1MTD", "ISTF", "DFTPeriod, WindowDuration, FFTSize"},
    {"1MTD", "1STF", "Real, Imaginary"},
    {"1MTD", "INRG", "Scale, NormalisationFactor"},
    {"1MTD", "1NRG", "Energy"},
    {"1MTD", "1BND", "LowerFrequencyLimit, UpperFrequencyLimit"},
    {"1MTD", "ITDS", "SamplingRate"},
    {"1MTD", "1TDS", "Sample"},
    {"1MTD", "1PEM", "Identifier, Parameter1, Parameter2, Parameter3"},
    {"1MTD", "ITMR", "Index, Frequency, Amplitude, Phase"},
    {"1MTD", "ITMI", "Index"},
    {"1MTD", "1BEG", "Id"},
    {"1MTD", "1END", "Id"},
    {"1MTD", "1SEG", "Confidence"},
    {"1MTD", "1LAB", "Chars"},
    {"1MTD", "1VUN", "VoicingCoefficient"},
    {"1MTD", "1VUF", "CuttingFrequency"},
    {"1MTD", "1MID", "Status, Data1, Data2"},
    {"1MTD", "1SYX", "Data"},
    {"1MTD", "EMPM", "Value, Index"},
    {"1MTD", "EMJR", "Record"},

    {"1FTD", "1NVT", "1NVT NameValueTable;"},
    {"1FTD", "1TYP", "1TYP TypeDefinitions;"},
    {"1FTD", "1IDS", "1IDS StreamInfo;"},
    {"1FTD", "1GAI", "1GAI Gain;"},
    {"1FTD", "1WIN", "IWIN WindowInfo; 1WIN Window;"},
    {"1FTD", "1FQ0", "1FQ0 FundamentalFrequencyEstimate;"},
    {"1FTD", "1PIC", "1PIC PickedPeaks;"},
    {"1FTD", "1TRC", "1TRC SinusoidalTracks;"},
    {"1FTD", "1HRM", "1HRM HarmonicPartials;"},
    {"1FTD", "1HRE", "1HRE HarmonicityEstimate;"},
    {"1FTD", "1ENV", "IENV SpectralEnvelopeInfo; 1ENV SpectralEnvelope; 1GAI Gain;"},
    {"1FTD", "1CEC", "1CEC CepstralCoefs;"},
    {"1FTD", "1ARA", "1GAI Gain; 1ARA ARACoefs;"},
    {"1FTD", "1ARK", "1GAI Gain; 1ARK ARKCoefs;"},
    {"1FTD", "1ARR", "1ARR ARRCoefs;"},
    {"1FTD", "1NOI", "1DIS NoiseDistribution;"},
    {"1FTD", "1FOB", "1FQ0 FundamentalFrequencyEstimate; 1FOF Formants; 1CHA Channels;"},
    {"1FTD", "1REB", "1RES Filters; 1CHA Channels;"},
    {"1FTD", "ISTF", "ISTF FourierTransformInfo;"},
    {"1FTD", "1STF", "ISTF FourierTransformInfo; 1STF FourierTransform; 1WIN Window;"},
    {"1FTD", "1NRG", "INRG ScaleAndFactor; 1NRG Energy; IWIN WindowInfo; 1WIN Window;"},
    {"1FTD", "1BND", "1BND Bands;"},
    {"1FTD", "1SEG", "1SEG Segmentation;"},
    {"1FTD", "1MRK",
     "1BEG SegmentStart; 1END SegmentEnd; 1SEG Segmentation; 1LAB Label; 1PEM PeriodMarker; "
     "ITMR TransientMarkerRepresentation; ITMI TransientMarkerIdentifier;"},
    {"1FTD", "1VUV", "1VUN VoicedUnvoicedNorm; 1VUF VoicedUnvoicedFreq;"},
    {"1FTD", "1MID", "1MID MIDIEvent; 1SYX MIDISystemExclusive;"},
    {"1FTD", "EFPM", "EMPM Tableau; EMJR EndRecording;"},
};

// The code-built set added by SdifTakeCodedPredefinedTypes.
const Declaration kCoded[] = {
    {"1MTD", "1FQ0", "Frequency, Mode, Hit"},
    {"1MTD", "1FOF", "Frequency, Amplitude, BandWidth, Tex, DebAtt, Atten, Phase"},
    {"1MTD", "1CHA", "Channel1, Channel2, Channel3, Channel4"},
    {"1MTD", "1RES", "Frequency, Amplitude, BandWidth, Saliance, Correction"},
    {"1MTD", "1DIS", "Distribution, Amplitude"},
    {"1FTD", "1FOB", "1FQ0 PitchModeHit; 1FOF Formants; 1CHA FormantsChannels;"},
    {"1FTD", "1REB", "1RES Filters; 1CHA FiltersChannels;"},
    {"1FTD", "1NOI", "1DIS NoiseInfo;"},
};

// Writes one line per row: the row 1MTD, 1GAI, Gain becomes "1MTD 1GAI {Gain}". The body is copied
// unchanged, so it must already be in the text syntax that the parser reads.
std::string builtInText()
{
  std::string text = "\n";
  // Starting with the kind of the first row avoids a second blank line at the top, as the text
  // already begins with a line break.
  const char *kind = kBuiltIn[0].kind;
  for (const Declaration &d : kBuiltIn) {
    if (strcmp(kind, d.kind) != 0)
      text += "\n";
    kind = d.kind;
    text += d.kind;
    text += " ";
    text += d.signature;
    text += " {";
    text += d.body;
    text += "}\n";
  }
  return text;
}

// Finds a row of the code-built set by kind and signature together, because one signature could
// name both a matrix and a frame type. These rows may differ from kBuiltIn: 1CHA has four columns
// here and two there.
const Declaration *coded(const char *kind, const char *signature)
{
  for (const Declaration &d : kCoded)
    if (strcmp(d.kind, kind) == 0 && strcmp(d.signature, signature) == 0)
      return &d;
  return nullptr;
}

// Splits a body at its separator, trimming blanks.
template <class F> void eachItem(const char *body, char separator, F f)
{
  std::string item;
  for (const char *p = body;; p++) {
    // The terminating zero closes an item just as a separator does, so the last column needs no
    // comma after it.
    if (*p == separator || *p == 0) {
      size_t a = item.find_first_not_of(' '), b = item.find_last_not_of(' ');
      // Items that are empty or all blanks are dropped. That is why the semicolon at the end of a
      // component body does not yield an extra component.
      if (a != std::string::npos)
        f(item.substr(a, b - a + 1));
      item.clear();
      if (*p == 0)
        break;
    } else {
      item += *p;
    }
  }
}

// Builds one matrix type from its row in kCoded and hands it to the caller, who owns it. The body
// "Frequency, Mode, Hit" gives three columns, inserted at the tail and so in that order.
SdifMatrixTypeT *codedMatrixType(const char *signature)
{
  const Declaration *d = coded("1MTD", signature);
  SdifMatrixTypeT *t = SdifCreateMatrixType(SdifStringToSignature(signature), nullptr);
  // Without a row in kCoded the type is returned with no columns added. A failed creation comes
  // back as null, which SdifCreatePredefinedTypes tolerates.
  if (!t || !d)
    return t;
  eachItem(d->body, ',',
           [t](const std::string &name) { SdifMatrixTypeInsertTailColumnDef(t, name.c_str()); });
  // ModifMode is cleared last, once the columns are in.
  t->ModifMode = 0;
  return t;
}

// Frame counterpart of codedMatrixType, splitting the body into components instead of columns.
SdifFrameTypeT *codedFrameType(const char *signature)
{
  const Declaration *d = coded("1FTD", signature);
  SdifFrameTypeT *t = SdifCreateFrameType(SdifStringToSignature(signature), nullptr);
  if (!t || !d)
    return t;
  eachItem(d->body, ';', [t](const std::string &component) {
    // The first blank divides a component: "1FQ0 PitchModeHit" gives the signature 1FQ0 and the
    // name PitchModeHit. An item without a blank is skipped.
    size_t space = component.find(' ');
    if (space == std::string::npos)
      return;
    SdifFrameTypePutComponent(t, SdifStringToSignature(component.substr(0, space).c_str()),
                              component.substr(space + 1).c_str());
  });
  t->ModifMode = 0;
  return t;
}

} // namespace

// The text is built on the first call and kept until the program ends. Callers share the one
// buffer and must not free it.
const char *SdifPredefinedTypesText(void)
{
  static const std::string text = builtInText();
  return text.c_str();
}

// Despite the name, this loads the kBuiltIn declarations by parsing their text, not the kCoded
// set; SdifTakeCodedPredefinedTypes adds that one. The types end up in the tables of f.
void SdifFLoadCodedPredefinedTypes(SdifFileT *f)
{
  SdifStringT *s = SdifStringNew();
  if (!s)
    return;
  if (!SdifStringAppend(s, SdifPredefinedTypesText())) {
    if (gSdifErrorOutputEnabled)
      fputs("CANNOT APPEND THE TYPE DEFINITION STRING !!!! \n", stderr);
  } else {
    SdifFGetAllTypefromSdifString(f, s);
  }
  // Reached after a failed append as well, so the string is released on both paths.
  SdifStringFree(s);
}

// Loads the types from the named file, or the built-in ones when the name is null or empty or the
// file cannot be opened. The file replaces the built-in declarations; the two are not merged here.
void SdifFLoadPredefinedTypes(SdifFileT *f, const char *name)
{
  if (!name || !name[0]) {
    SdifFLoadCodedPredefinedTypes(f);
    return;
  }
  if (SdifFOpenText(f, name, SdifModePredefined)) {
    // The general header must be consumed before the chunks that hold the declarations can be
    // scanned.
    SdifFScanGeneralHeader(f);
    SdifFScanAllASCIIChunks(f);
    return;
  }
  message("Load Coded Predefinied Types, it can be incomplete (file not found)\n");
  SdifFLoadCodedPredefinedTypes(f);
}

SdifMatrixTypeT *CreateM_1FQ0(void)
{
  return codedMatrixType("1FQ0");
}
SdifMatrixTypeT *CreateM_1FOF(void)
{
  return codedMatrixType("1FOF");
}
SdifMatrixTypeT *CreateM_1CHA(void)
{
  return codedMatrixType("1CHA");
}
SdifMatrixTypeT *CreateM_1RES(void)
{
  return codedMatrixType("1RES");
}
SdifMatrixTypeT *CreateM_1DIS(void)
{
  return codedMatrixType("1DIS");
}
SdifFrameTypeT *CreateF_1FOB(void)
{
  return codedFrameType("1FOB");
}
SdifFrameTypeT *CreateF_1REB(void)
{
  return codedFrameType("1REB");
}
SdifFrameTypeT *CreateF_1NOI(void)
{
  return codedFrameType("1NOI");
}

// Adds the code-built types to the two tables. A type already present under the same signature
// wins: if 1FQ0 was loaded before with four columns, the three-column version made here is
// discarded. The result is the frameTypes argument itself.
SdifHashTableT *SdifCreatePredefinedTypes(SdifHashTableT *matrixTypes, SdifHashTableT *frameTypes)
{
  SdifMatrixTypeT *m[] = {CreateM_1FQ0(), CreateM_1FOF(), CreateM_1CHA(), CreateM_1RES(),
                          CreateM_1DIS()};
  // A table owns a type only after a successful put. Types that are duplicates or were refused are
  // still owned here and are killed at once; null ones are skipped.
  for (SdifMatrixTypeT *t : m)
    if (t && (SdifGetMatrixType(matrixTypes, t->Signature) || !SdifPutMatrixType(matrixTypes, t)))
      SdifKillMatrixType(t);
  SdifFrameTypeT *fr[] = {CreateF_1FOB(), CreateF_1REB(), CreateF_1NOI()};
  for (SdifFrameTypeT *t : fr)
    if (t && (SdifGetFrameType(frameTypes, t->Signature) || !SdifPutFrameType(frameTypes, t)))
      SdifKillFrameType(t);
  return frameTypes;
}

SdifHashTableT *SdifTakeCodedPredefinedTypes(SdifFileT *f)
{
  return SdifCreatePredefinedTypes(f->MatrixTypesTable, f->FrameTypesTable);
}
