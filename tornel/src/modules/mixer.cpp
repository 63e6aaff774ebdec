// The mixer module: the run over a frame pair (end of input, encodings,
// zero frames, conversions), the coefficient update from a file or from
// real-time parameters, the restart, and the common factory.
#include "tornel/modules/mixer.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <string>

#include "libfft/libfft.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/langmessages.h"
#include "tornel/util/paramfiles.h"

namespace {

// The bits of mCode that hold the encoding; the code below replaces these and keeps the other bits
// from input 1.
constexpr int kEncoding = 0x1f00;

[[noreturn]] void dieKey(const char *key)
{
  MessageDie("\n*** ERROR: %s\n", LookupMessage(key));
}

bool ampFreq(int enc)
{
  return enc == eAMPFREQ_REP || enc == eAMPFREPS_REP;
}

template <class V> void zeroAll(V &v)
{
  for (auto &e : v)
    e = {};
}

// The work frame w holding a copy of in (w itself when in is w already).
DataFrame *workCopy(DataFrame *w, DataFrame *in)
{
  // Input that is already the work frame must not be copied onto itself. This happens in run when
  // input 2 has ended and its silent copy then needs a conversion.
  if (in != w) {
    w->assignTo(*in, false);
    // SPMul picks its phase factor from the writer type of the frame it is handed, so a converted
    // copy has to carry the type along.
    w->mWriterType = in->mWriterType;
  }
  return w;
}

} // namespace

Module_Mixer::~Module_Mixer()
{
  delete mModel;
  delete mWork[0];
  delete mWork[1];
}

void Module_Mixer::prepareWork()
{
  // Input 1 is mIn2 and input 2 is mIn, here as in run, so mWork[0] belongs to input 1. A missing
  // input is skipped, and frames already allocated are used again.
  DataFrame *in[2] = {mIn2, mIn};
  for (int k = 0; k < 2; ++k) {
    if (!in[k])
      continue;
    if (!mWork[k])
      mWork[k] = new_connexion(in[k]->mConnLimit, in[k]->mCode, in[k]->fhead.mHasExt);
    workCopy(mWork[k], in[k]);
  }
}

DataFrame *Module_Mixer::connect(DataFrame *)
{
  // The inputs are taken from mIn and mIn2, so the frame passed in is not used.
  return nullptr;
}

void Module_Mixer::print()
{
  if (mModel)
    mModel->fct_print(*this);
}

// Only a model with a coefficient file has anything to restart. The first point is read again and
// copied to prev, which gives the same state of the points as openAndReadFirst.
void Module_Mixer::reset()
{
  MixerModel *m = mModel;
  if (!m || !m->file)
    return;
  std::rewind(m->file);
  m->atEnd = false;
  // fct_read may compare the new time with prevTime, and a value left from the last run would make
  // the first point look out of order.
  m->prevTime = -MixerModel::kFar;
  if (m->fct_read(*this) < 0) {
    m->atEnd = true;
    return;
  }
  m->fct_copy();
  // With equal values on both sides and a start far back, interpolation before the first point
  // gives that point's coefficients.
  m->prevTime = m->nextTime - MixerModel::kFar;
}

// Returns -1 at the end of the stream, 0 for a zero frame and otherwise the result of the model's
// fct_ad. Conversions are done in the work copies, so the sample data of the inputs is not
// overwritten by them.
int Module_Mixer::run(bool)
{
  DataFrame *in1 = mIn2, *in2 = mIn, *out = mOut;
  if (!mWork[0] || !mWork[1])
    prepareWork();
  // What the model reads: the inputs, or their converted work copies.
  DataFrame *a = in1, *b = in2;
  static_cast<FrameHeaderBase &>(out->fhead) = in1->fhead;
  // The extended part is copied only when both headers have one.
  if (out->fhead.mHasExt && in1->fhead.mHasExt)
    static_cast<FrameHeaderExt &>(out->fhead) = in1->fhead;
  out->mConnLimit = in1->mConnLimit;
  out->mWriterType = in1->mWriterType;
  mTime = in1->fhead.mInTime;

  // The mask drops bits 4 to 7, so types that differ only there count as one family.
  const int type = mType & 0xF0F;
  const bool mulFamily = type == MIXER_MUL;
  const bool ended =
      mulFamily ? in1->fhead.mEndOfStream || in2->fhead.mEndOfStream : in1->fhead.mEndOfStream;
  // A product needs both inputs and ends with the first that ends, while a sum or cross mix goes
  // on until input 1 ends.
  if (ended) {
    out->fhead.mEndOfStream = true;
    return -1;
  }
  if (!mulFamily && in2->fhead.mEndOfStream) {
    // Mixing goes on against silence, in the work copy.
    b = workCopy(mWork[1], in2);
    zeroAll(b->mBD);
    zeroAll(b->mvBinPhaseSync);
    zeroAll(b->mvTransientBins);
  }

  const int e1 = in1->mCode & kEncoding;
  bool zero = false;
  if (mType == MIXER_CROSS) {
    const int e2 = in2->mCode & kEncoding;
    if (!ampFreq(e1) || !ampFreq(e2))
      dieKey("mixer:crossneedsampfrequ");
    // Amplitudes and frequencies are mixed without conversion, so both inputs must have them
    // already; if either has the eAMPFREPS_REP form, the output takes it too.
    const int enc = e1 == eAMPFREPS_REP || e2 == eAMPFREPS_REP ? eAMPFREPS_REP : eAMPFREQ_REP;
    out->mCode = (in1->mCode & ~kEncoding) | enc;
    zero = in1->mZero && in2->mZero;
  } else if (mType == MIXER_ADD) {
    zero = in1->mZero && in2->mZero;
    if (!zero) {
      for (int k = 0; k < 2; ++k) {
        // A reference to the pointer, so that assigning the work copy redirects a or b, which is
        // what fct_ad receives.
        DataFrame *&in = k == 0 ? a : b;
        const int e = in->mCode & kEncoding;
        if (e == eAMPPHAS_REP) {
          in = workCopy(mWork[k], in);
          libfft::poltocarpac(in->mBD.data, in->mBD.data + in->mBD.length, in->mBD.data);
        } else if (ampFreq(e))
          dieKey("mixer:nomuladdwithampfrequ");
        else if (e != eCOMPLEX_REP)
          dieKey("mixer:badffttype");
      }
      out->mCode = (in1->mCode & ~kEncoding) | eCOMPLEX_REP;
    }
  } else if (mType == MIXER_MUL || mType == MIXER_AMUL || mType == MIXER_PMUL) {
    out->mCode = in1->mCode;
    // With "pmul" the amplitudes come from input 1 alone, so a zero input 2 does not silence the
    // result. In the other two modes one zero factor is enough.
    zero = mType == MIXER_PMUL ? in1->mZero : in1->mZero || in2->mZero;
    if (!zero) {
      for (int k = 0; k < 2; ++k) {
        DataFrame *&in = k == 0 ? a : b;
        const int e = in->mCode & kEncoding;
        if (e == eCOMPLEX_REP) {
          in = workCopy(mWork[k], in);
          // The end pointer lies two values before the end of the data, so shorter data would put
          // it in front of the start.
          if (in->mBD.length >= 2)
            libfft::carpactopol(in->mBD.data, in->mBD.data + in->mBD.length - 2, in->mBD.data);
          // The output takes its encoding from input 1, so converting input 2 leaves the code as
          // it is.
          if (k == 0)
            out->mCode = (out->mCode & ~kEncoding) | eAMPPHAS_REP;
        } else if (ampFreq(e)) {
          if (mType != MIXER_AMUL)
            dieKey("mixer:nomuladdwithampfrequ");
        } else if (e != eAMPPHAS_REP) {
          dieKey("mixer:badffttype");
        }
      }
    }
  } else {
    dieKey("mixer:badmixer");
  }
  // The flag alone marks the silent frame and its data is not computed. The coefficients are not
  // updated either; get_mixer_coef catches up with the skipped points at the next frame that
  // sounds.
  if (zero) {
    out->mZero = true;
    return 0;
  }
  out->mZero = false;

  if (in1->mCode & ~kEncoding)
    out->swapSuppData(in1);
  // The frequency array exists only while the output encoding needs it, and its size follows the
  // amplitudes.
  if (ampFreq(out->mCode & kEncoding)) {
    out->mFre.resize(out->mAmp.length);
    out->mUseFreq = true;
  } else if (out->mUseFreq) {
    out->mFre.resize(0);
    out->mUseFreq = false;
  }
  // The coefficients must be current for mTime before fct_ad reads them.
  mModel->get_mixer_coef(*this);
  return mModel->fct_ad(*this, a, b, out);
}

// ---- the model base

MixerModel::~MixerModel()
{
  // This runs before the members are destroyed, so fileText, whose buffer the stream reads, still
  // exists.
  if (file)
    std::fclose(file);
}

int MixerModel::fct_read(Module_Mixer &)
{
  return 1;
}

void MixerModel::fct_print(Module_Mixer &) {}

int MixerModel::fct_copy()
{
  return 1;
}

int MixerModel::fct_interpol(Module_Mixer &)
{
  return 1;
}

int MixerModel::fct_ad(Module_Mixer &, DataFrame *, DataFrame *, DataFrame *)
{
  return 0;
}

void MixerModel::get_mixer_coef(Module_Mixer &m)
{
  if (file) {
    const double t = m.mTime;
    // For a frame earlier than prevTime the start is moved to one before it, which keeps the
    // weight between 0 and 1.
    if (prevTime > t)
      prevTime = t - 1;
    // One frame may pass several points: with points at 1, 2 and 3 and t = 2.5, the loop ends with
    // prevTime 2 and nextTime 3. A failed read ends it as well.
    while (t >= nextTime && !atEnd) {
      fct_copy();
      if (fct_read(m) < 0)
        atEnd = true;
    }
    if (!atEnd)
      fct_interpol(m);
    return;
  }
  // Without a file, bound coefficients come from the parameters in input 1's header. An empty
  // mRtIndex leaves the constants alone, and so does an index outside the vector.
  const dorix::DoriXVectorDC<double> &rt = m.mIn2->fhead.mvRtParams;
  float *coef[5] = {&m.mA1, &m.mA2, &m.mP1, &m.mP2, &m.mC};
  const int n = std::min(5, m.mRtIndex.length);
  for (int k = 0; k < n; ++k) {
    const int i = m.mRtIndex[k];
    if (i >= 0 && i < rt.length)
      *coef[k] = static_cast<float>(rt[i]);
  }
}

// The format argument is not used; count, which includes the time, picks one of the two formats
// below.
void MixerModel::openAndReadFirst(const char *name, const char *, int count)
{
  fileName = name;
  {
    std::FILE *f = openParamFile(name, false);
    std::string text;
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
      text.append(chunk, got);
    std::fclose(f);
    if (text.empty())
      text = "\n"; // a memory stream needs one byte
    fileText.swap(text);
  }
  // The stream reads the string's own buffer, so fileText must not be changed while the file is
  // open.
  file = fmemopen(fileText.data(), fileText.size(), "r");
  if (!file)
    MessageDie(LookupMessage("util:bpopenerror"), name);
  // Comment and blank lines before the first point are skipped.
  for (;;) {
    int c = std::getc(file);
    while (c != EOF && std::isspace(c))
      c = std::getc(file);
    if (c != '#') {
      // The first character of the point has been consumed by the test and must go back before
      // fscanf reads the number.
      if (c != EOF)
        std::ungetc(c, file);
      break;
    }
    while (c != EOF && c != '\n')
      c = std::getc(file);
  }
  // Numbers that cannot be read stay 0; only reaching the end before the first number counts as an
  // empty file.
  double v[6] = {};
  const int r = count == 3 ? std::fscanf(file, "%lf %lf %lf \n", &v[0], &v[1], &v[2])
                           : std::fscanf(file, "%lf %lf %lf %lf %lf %lf \n", &v[0], &v[1], &v[2],
                                         &v[3], &v[4], &v[5]);
  if (r == EOF)
    dieKey("mixer:fileempty");
  nextTime = v[0];
  for (int k = 0; k + 1 < count; ++k)
    next[k] = prev[k] = v[k + 1];
  prevTime = nextTime - kFar;
}

// ---- prints and the factory

void print_amp_coeffs(const Module_Mixer &m)
{
  ComplexParamMess(LookupMessage("mixer:ampconst1"), double(m.mA1));
  ComplexParamMess(LookupMessage("mixer:ampconst2"), double(m.mA2));
}

void print_phase_coeffs(const Module_Mixer &m)
{
  ComplexParamMess(LookupMessage("mixer:phaseconst1"), double(m.mP1));
  ComplexParamMess(LookupMessage("mixer:phaseconst2"), double(m.mP2));
}

void print_cross_coeff(const Module_Mixer &m)
{
  ComplexParamMess(LookupMessage("mixer:cofactor"), double(m.mC));
}

Module_Mixer *new_mixer(Globals *g, Parametres *p, int channel)
{
  Module_Mixer *m = nullptr;
  try {
    m = new Module_Mixer("mixer", g, p->mMixerCode, channel);
  } catch (const std::exception &e) {
    MessageDie(LookupMessage("analyse:modallocerror"), "new_mixer", e.what());
  }
  // The order of these five values is fixed: two amplitude weights, two phase weights, then the
  // cross term. A coefficient file loaded later by a factory overwrites the ones it covers.
  const float *v = p->mMixerValues;
  m->mA1 = v[0];
  m->mA2 = v[1];
  m->mP1 = v[2];
  m->mP2 = v[3];
  m->mC = v[4];
  return m;
}

const char *version_mixer()
{
  return "mixer 1.0";
}
