// The main patch of one channel: input channel, raw FFT and analyser,
// filters, second input with its filters and the mixer, synthesis,
// amplitude processing, resampler and output channel, with thread
// connectors where parts may split.
#include <memory>
#include <utility>

#include "tornel/kernel/TRNmain.h"
#include "tornel/kernel/factory_table.h"
#include "tornel/kernel/patch.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/codes.h"
#include "tornel/util/factories.h"
#include "tornel/util/langmessages.h"

namespace trn_internal {

namespace {

using trn_2_103_6::InternalError;
using trn_2_103_6::ParameterError;

template <class F, class... A> Module *make(F f, const char *name, A &&...args)
{
  if (!f)
    refuseNotBuilt(name);
  return f(std::forward<A>(args)...);
}

template <class... A> [[noreturn]] void failBuild(const char *where, const char *key, A... args)
{
  std::string m;
  throw ParameterError(where, CreateMessageString(m, LookupMessage(key), args...), -1);
}

class Builder {
public:
  Builder(Globals *g, int ch) : g(g), ch(ch), limit(g->mParams.mNumThreadLimit) {}

  void push(Module *m)
  {
    g->mCurrentPatch = g->mCurrentPatch ? push_module(g->mCurrentPatch, m) : new_patch(m);
  }
  void connector() { push(new_threadconnector(g, ch, 0)); }
  // Memory in and memory out: the caller's thread runs the whole patch. The
  // output module is pushed last, so its memory flag is not set yet while the
  // earlier modules are placed: the output name tells it.
  bool connectorsAllowed() const
  {
    const bool memoryOutput = g->mMemoryOutput || g->mParams.mOutName == "-";
    return !(g->mMemoryInput[0] || g->mMemoryInput[1]) || !memoryOutput;
  }
  bool excluded() const
  {
    const ParametresCanal &c = g->mChannelParams[0];
    return c.mSingleChannel && !c.mKeepMultiChannel && c.mProcessedChannel != ch;
  }

  void inputChannel();
  void analysis();
  void filterConnector();
  // The three passes over the filters of one input.
  void filters(std::vector<ParametresFiltre> &list, int track, bool back, bool envOrData);
  void secondPatch();
  void secondInput(Patch2State &p2);
  void output();

  Globals *g;
  int ch;
  int limit;
  int parts = 1;
  bool backward = false;
  double rate = 0; // of the input channel of input 1, 0 unknown
  bool dataInput = false;
  bool dataFromFile = false;
  bool f0Analysed = false;
};

// The last module of the patch as an input channel.
bool isChannel(Module_Patch *p, bool &forward, double &rate)
{
  forward = true;
  rate = 0;
  TRNFactoryTable::ChannelTest test = gTRNFactories.inputChannel;
  return p && !p->mModules.empty() && test && test(p->mModules.back().get(), forward, rate);
}

void Builder::inputChannel()
{
  ParametresCanal &c = g->mChannelParams[0];
  ParametresAnalyseur &a = g->mAnalysisParams[0];
  TRNFactoryTable &t = gTRNFactories;
  dataInput = g->mInput1IsData && !g->mSoundAnalysisOverride;
  if (dataInput) {
    if (g->mInputKind == 3) {
      push(make(t.canal_analysisdata, "new_canal_analysisdata", g, ch, 0, &c));
    } else if (c.mInName != "-") {
      Module_Canal_Base *src = nullptr;
      dataFromFile = true;
      push(new_canal_data(&a, &src, g, &c, ch, 0));
    } else {
      push(make(t.canal_data_mem, "new_canal_data_mem", g, &c, &a, ch, 0));
    }
    return;
  }
  if (g->mInputKind == 1 || g->mInputKind == 2)
    push(make(t.canal_specdata, "new_canal_specdata", g, ch, 0, &c));
  else if (c.mChannelType == "num-num")
    push(new_canal_num_num(g, &c, ch, 0));
  else if (c.mChannelType == "num-pos")
    push(new_canal_num_pos(g, &c, ch, 0));
  else if (c.mChannelType == "num-mem")
    push(make(t.canal_num_mem, "new_canal_num_mem", g, &c, ch, 0));
  else
    throw ParameterError("TRNmain::", LookupMessage("trn:badchantype1"), -1);
  bool forward = true;
  if (!isChannel(g->mCurrentPatch, forward, rate)) {
    std::string m;
    throw InternalError(
        "TRNmain::",
        CreateMessageString(m, LookupMessage("general:dynamiccast"), "TRNmain", "Canal can"), -1);
  }
  backward = !forward;
  c.mInNameText = c.mInName;
}

bool needsRawFft(ModuleTypesE code)
{
  switch (code) {
  case MT_FFT:
  case MT_CED:
  case MT_F0:
  case MT_FORMANT_CED:
  case MT_FREEZE:
  case MT_MASK:
  case MT_NEWFREEZE:
  case MT_PIC:
  case MT_REASFFT:
  case MT_TENV:
  case MT_FORMANT_TENV:
  case MT_CED_INV:
  case MT_F0P:
  case MT_TENV_INV:
    return true;
  default:
    return false;
  }
}

void Builder::analysis()
{
  ParametresAnalyseur &a = g->mAnalysisParams[0];
  const ModuleTypesE code = chainetocode(a.mAnalysisType);
  const bool raw = g->mRawSpectrumRequest[0] != 0 || (a.mActive && needsRawFft(code));
  if (!raw && !a.mActive)
    return;
  TRNFactoryTable &t = gTRNFactories;
  if (raw && g->mInputKind != 1) {
    push(make(t.raw_fft, "new_raw_fft", g, ch, 0, std::ref(a), g->mInputKind == 2));
    if (connectorsAllowed()) {
      const bool split = !g->mSynthesis
                             ? limit > (g->mTransposition ? 2 : 1)
                             : limit > 2 && (g->mParams.mConnectorSetting != 0 ||
                                             g->mSoundProcessing2 || !a.mConnectorText.empty());
      if (split) {
        connector();
        parts = 2;
      }
    }
  }
  if (!a.mActive)
    return;
  // The factory, the output formats it accepts before (-1 any) and after.
  int before1 = 1, after = 1;
  Module *m = nullptr;
  auto check = [&](int allowed, int set) {
    before1 = allowed;
    after = set;
  };
  switch (code) {
  case MT_FFT:
    check(-1, g->mOutFormat == 0 ? 1 : g->mOutFormat);
    break;
  case MT_CED:
  case MT_CED_INV:
  case MT_LPC:
  case MT_DAP:
  case MT_LPC_INV:
  case MT_DAP_INV:
  case MT_FREEZE:
  case MT_NEWFREEZE:
  case MT_REASFFT:
  case MT_TENV:
  case MT_TENV_INV:
    check(1, 1);
    break;
  case MT_F0:
  case MT_F0P:
    check(5, 5);
    break;
  case MT_FORMANT_CED:
  case MT_FORMANT_LPC:
  case MT_FORMANT_TENV:
    check(6, 6);
    break;
  case MT_MASK:
    check(4, 4);
    break;
  case MT_PIC:
    check(3, 3);
    break;
  case MT_RAW:
    return;
  default:
    throw ParameterError("TRNmain::", LookupMessage("trn:badanaltype1"), -1);
  }
  if (before1 >= 0 && g->mOutFormat != 0 && g->mOutFormat != before1) {
    std::string msg;
    throw ParameterError(
        "TRNMain::",
        CreateMessageString(msg,
                            "inconsistent output format selected for -A%s, check your -O flags",
                            a.mAnalysisType),
        -1);
  }
  switch (code) {
  case MT_FFT:
    m = make(t.fft, "new_fft", &a, g, ch, 0);
    break;
  case MT_CED:
  case MT_CED_INV:
    m = new_ced(&a, g, ch, 0);
    break;
  case MT_F0:
    m = make(t.f0, "new_f0", &a, g, ch, 0);
    f0Analysed = true;
    break;
  case MT_F0P:
    m = new_f0p(&a, g, ch, 0);
    f0Analysed = true;
    break;
  case MT_FORMANT_CED:
    m = new_formant_ced(&a, g, ch, 0);
    break;
  case MT_LPC:
  case MT_DAP:
  case MT_LPC_INV:
  case MT_DAP_INV:
    m = make(t.lpc, "new_lpc", &a, g, ch, 0);
    break;
  case MT_FORMANT_LPC:
    m = new_formant(&a, g, ch, 0);
    break;
  case MT_FREEZE:
    m = new_freeze(&a, g, ch, 0);
    break;
  case MT_MASK:
    m = new_mask(&a, g, ch, 0);
    break;
  case MT_NEWFREEZE:
    m = new_newfreeze(&a, g, ch, 0);
    break;
  case MT_PIC:
    m = new_pic(&a, g, ch, 0);
    break;
  case MT_REASFFT:
    m = new_reass_fft(&a, g, ch, 0);
    break;
  case MT_TENV:
  case MT_TENV_INV:
    m = make(t.tenv, "new_tenv", &a, g, ch, 0);
    break;
  default:
    m = new_formant_tenv(&a, g, ch, 0);
    break;
  }
  g->mOutFormat = after;
  push(m);
}

// The spectral filters with their factory entries.
struct SpectralFilter {
  ModuleTypesE code;
  const char *name;
  TRNFactoryTable::TransferFilterFactory TRNFactoryTable::*entry;
};
const SpectralFilter kSpectralFilters[] = {
    {MT_BANDE, "new_bande", &TRNFactoryTable::bande},
    {MT_GABARIT, "new_gabarit", &TRNFactoryTable::gabarit},
    {MT_HARMONY, "new_harmony", &TRNFactoryTable::harmony},
    {MT_BREAKPT, "new_breakpt", &TRNFactoryTable::breakpt},
    {MT_AR, "new_ar", &TRNFactoryTable::ar},
    {MT_SURFACE, "new_surface", &TRNFactoryTable::surface},
    {MT_FIFOF, "new_fifof", &TRNFactoryTable::fifof},
    {MT_FOF, "new_fof", &TRNFactoryTable::fof},
    {MT_COMGAB, "new_comgab", &TRNFactoryTable::comgab},
    {MT_ENVSCAL, "new_envscal", &TRNFactoryTable::envscal},
    {MT_VCONV, "new_vconv", &TRNFactoryTable::vconv},
};

const SpectralFilter *spectralFilter(ModuleTypesE code)
{
  for (const SpectralFilter &f : kSpectralFilters)
    if (f.code == code)
      return &f;
  return nullptr;
}

bool isSpectralFilter(ModuleTypesE code)
{
  return spectralFilter(code) != nullptr;
}

void Builder::filterConnector()
{
  const ParametresAnalyseur &a = g->mAnalysisParams[0];
  const bool wanted =
      (!g->mFilters.empty() && !(a.mEnvPeakProcessing || dataFromFile)) || g->mSecondInput;
  if (connectorsAllowed() && wanted && limit - parts > (g->mTransposition ? 3 : 2)) {
    connector();
    ++parts;
  }
}

void Builder::filters(std::vector<ParametresFiltre> &list, int track, bool back, bool envOrData)
{
  TRNFactoryTable &t = gTRNFactories;
  // Time-domain filters first.
  for (ParametresFiltre &f : list) {
    const ModuleTypesE code = chainetocode(f.mName);
    switch (code) {
    case MT_CLIP:
      push(make(t.clipping, "new_clipping", &f, back, g, ch, track));
      break;
    case MT_DENOISE:
      push(make(t.denoise, "new_denoise", &f, back, g, ch, track));
      break;
    case MT_SUB:
      push(make(t.subtract, "new_subtract", &f, back, g, ch, track));
      break;
    case MT_FSHIFT:
      break;
    default:
      if (!isSpectralFilter(code))
        throw ParameterError("TRNmain::", LookupMessage("trn:badfiltertype1"), -1);
    }
  }
  // Spectral filters: only the last one is told so; a single one at the
  // head of the list replaces the combination of the others.
  std::size_t last = 0;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (isSpectralFilter(chainetocode(list[i].mName)))
      last = i;
  const bool single = last == 0 && !envOrData;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const ModuleTypesE code = chainetocode(list[i].mName);
    if (!isSpectralFilter(code))
      continue;
    if (single && code != MT_AR && code != MT_SURFACE && code != MT_COMGAB)
      g->mCombineMode[track] = 2;
    const SpectralFilter *f = spectralFilter(code);
    push(make(gTRNFactories.*(f->entry), f->name, &list[i], g->mTransfers[track],
              g->mTransfer[track], i == last, static_cast<Combine_Mode>(g->mCombineMode[track]),
              back, g, ch, track));
  }
  // Frequency shifts last.
  for (ParametresFiltre &f : list)
    if (chainetocode(f.mName) == MT_FSHIFT)
      push(make(t.fshift, "new_fshift", &f, back, g, ch, track));
}

// The patch of input 2 into g->mCurrentPatch: its channel, raw FFT and
// analyser, and its filters.
void Builder::secondPatch()
{
  TRNFactoryTable &t = gTRNFactories;
  ParametresCanal &c2 = g->mChannelParams[1];
  ParametresAnalyseur &a2 = g->mAnalysisParams[1];
  bool forward2 = true;
  double rate2 = 0;
  if (g->mInput2IsData) {
    Module_Canal_Base *src = nullptr;
    push(new_canal_data(&a2, &src, g, &c2, ch, 1));
  } else {
    if (c2.mChannelType == "num-num")
      push(new_canal_num_num(g, &c2, ch, 1));
    else if (c2.mChannelType == "num-pos")
      push(new_canal_num_pos(g, &c2, ch, 1));
    else if (c2.mChannelType == "num-mem")
      push(make(t.canal_num_mem, "new_canal_num_mem", g, &c2, ch, 1));
    else
      throw ParameterError("TRNmain::", LookupMessage("trn:badchantype2"), -1);
    if (!isChannel(g->mCurrentPatch, forward2, rate2)) {
      std::string m;
      throw InternalError("TRNmain::",
                          CreateMessageString(m, LookupMessage("general:dynamiccast"),
                                              "TRNmain::sPatch", "Canal scan "),
                          -1);
    }
  }
  const ModuleTypesE code = chainetocode(a2.mAnalysisType);
  if (g->mRawSpectrumRequest[1] != 0 || code == MT_FFT || code == MT_CED || code == MT_FREEZE ||
      code == MT_MASK || code == MT_NEWFREEZE || code == MT_PIC || code == MT_TENV ||
      code == MT_CED_INV || code == MT_TENV_INV)
    push(make(t.raw_fft, "new_raw_fft", g, ch, 1, std::ref(a2), false));
  switch (code) {
  case MT_FFT:
    push(make(t.fft, "new_fft", &a2, g, ch, 1));
    break;
  case MT_CED:
  case MT_CED_INV:
    push(new_ced(&a2, g, ch, 1));
    break;
  case MT_LPC:
  case MT_DAP:
  case MT_LPC_INV:
  case MT_DAP_INV:
    push(make(t.lpc, "new_lpc", &a2, g, ch, 1));
    break;
  case MT_FREEZE:
    push(new_freeze(&a2, g, ch, 1));
    break;
  case MT_MASK:
    push(new_mask(&a2, g, ch, 1));
    break;
  case MT_NEWFREEZE:
    push(new_newfreeze(&a2, g, ch, 1));
    break;
  case MT_PIC:
    push(new_pic(&a2, g, ch, 1));
    break;
  case MT_TENV:
  case MT_TENV_INV:
    push(make(t.tenv, "new_tenv", &a2, g, ch, 1));
    break;
  default:
    throw ParameterError("TRNmain::", LookupMessage("trn:badanaltype2"), -1);
  }
  if (rate > 0 && rate2 > 0 && rate != rate2)
    failBuild("TRNmain::", "trn:srate_different", rate, rate2);
  if (g->mAnalysisParams[0].mNumChannels != a2.mNumChannels)
    throw ParameterError("TRNmain::", LookupMessage("leccmd:nchannels_different"), -1);
  for (const ParametresFiltre &f : g->mFilters2) {
    const ModuleTypesE code = chainetocode(f.mName);
    if (!isSpectralFilter(code) && code != MT_CLIP && code != MT_DENOISE && code != MT_FSHIFT)
      throw ParameterError("TRNmain::", LookupMessage("trn:badfiltertype2"), -1);
  }
  filters(g->mFilters2, 1, !forward2, false);
}

void Builder::secondInput(Patch2State &p2)
{
  TRNFactoryTable &t = gTRNFactories;
  ParametresCanal &c2 = g->mChannelParams[1];
  if (!p2.patch) {
    Module_Patch *main = g->mCurrentPatch;
    g->mCurrentPatch = nullptr;
    try {
      secondPatch();
    } catch (...) {
      delete g->mCurrentPatch;
      g->mCurrentPatch = main;
      throw;
    }
    p2.patch = g->mCurrentPatch;
    g->mCurrentPatch = main;
  }
  if (excluded())
    return;
  Module *mixer = nullptr;
  Parametres &p = g->mParams;
  switch (p.mMixerCode & 0xF0F) {
  case 0x302:
    mixer = make(t.spmul, "new_spmul", g, static_cast<const char *>(nullptr), &p, ch);
    break;
  case MT_ADD:
    mixer = make(t.spadd, "new_spadd", g, p.mAddMixFile.c_str(), &p, ch);
    break;
  case MT_CROSS:
    mixer = make(t.cross, "new_cross", g, p.mCrossMixFile.c_str(), &p, ch);
    break;
  default:
    throw ParameterError("TRNmain::", LookupMessage("trn:badmixertype"), -1);
  }
  std::unique_ptr<Module> pending(mixer); // until the main patch holds it
  g->mCurrentPatch = add_patch(mixer, p2.patch, g->mCurrentPatch, p2.joined);
  pending.release();
  p2.joined = true;
  const int ch2 = c2.mNumChannels;
  if (!(c2.mMono || ch2 <= ch + 1)) {
    delete p2.patch;
    p2 = Patch2State();
  }
}

void Builder::output()
{
  TRNFactoryTable &t = gTRNFactories;
  ParametresAnalyseur &a = g->mAnalysisParams[0];
  const bool sound = g->mSynthesis || (!a.mActive && !g->mInput1IsData);
  Parametres &p = g->mParams;
  if (sound) {
    if (g->mDataOutputRequest)
      throw ParameterError("TRNmain::", LookupMessage("trn:datafromsoundrequested"), -1);
    ParametresOcanalSon &o = g->mOutputParams;
    const ParametresOcanalSon &r = g->mOutputRequest;
    if (p.mOutName == "-") {
      o.mOutName = p.mOutName;
      o.mSampleType = r.mSampleType;
      if (o.mSampleFormat == 0) {
        // Unset format: 32-bit floats, the one format memory output takes.
        o.mSampleSize = 4;
        o.mSampleCode = 0;
      }
      push(make(t.ocanal_mem, "new_ocanal_mem", g, ch));
    } else {
      if (!o.mUpdate) {
        o.mOutName = p.mOutName;
        o.mSampleType = r.mSampleType;
      }
      push(new_ocanal_son(g, ch));
    }
    return;
  }
  g->mDataOutput = true;
  if (p.mOutName == "-") {
    push(make(t.ocanal_data_mem, "new_ocanal_data_mem", g, ch));
    return;
  }
  g->mOutputParams.mOutName = p.mOutName;
  switch (g->mOutFormat) {
  case 1:
    push(new_oca_data_complex(g, ch));
    break;
  case 2:
    push(new_oca_data_ampphase(g, ch));
    break;
  case 3:
    push(new_oca_data_ampfreq(g, ch));
    break;
  case 4:
    push(new_oca_data_mask(g, ch));
    break;
  case 5:
    if (!f0Analysed)
      throw ParameterError("TRNmain::", LookupMessage("trn:f0mismatch"), -1);
    push(new_oca_data_f0(g, ch));
    break;
  case 6:
    push(new_oca_data_formant(g, ch));
    break;
  case 7:
    push(new_oca_data_transient(g, ch));
    break;
  case 8:
    push(new_oca_data_vuf(g, ch));
    break;
  case 10:
    push(new_oca_data_glottis(g, ch));
    break;
  default:
    break;
  }
}

} // namespace

void build_channel_patch(Globals *g, int ch, Patch2State &input2)
{
  Builder b(g, ch);
  b.inputChannel();
  const bool excluded = b.excluded();
  if (!b.dataInput && !excluded)
    b.analysis();
  if (!excluded) {
    b.filterConnector();
    b.filters(g->mFilters, 0, b.backward,
              g->mAnalysisParams[0].mEnvPeakProcessing || b.dataFromFile);
  }
  if (g->mSecondInput)
    b.secondInput(input2);
  if (!excluded) {
    TRNFactoryTable &t = gTRNFactories;
    if (g->mSynthesis) {
      if (b.connectorsAllowed() && b.limit > b.parts) {
        b.connector();
        ++b.parts;
      }
      b.push(make(t.synthetiseur, "new_synthetiseur", g, ch));
    }
    if (g->mAmpProcessing) {
      Parametres &p = g->mParams;
      const char *params = p.mAmpliParams.c_str();
      switch (chainetocode(p.mAmpliType)) {
      case MT_ENVELOP:
        b.push(new_envfollow(params, g, &p, ch));
        break;
      case MT_GAIN:
        b.push(new_gainfollow(params, g, &p, ch));
        break;
      case MT_FILTER:
        b.push(new_iir(params, g, &p, ch));
        break;
      case MT_TREMOLO:
        b.push(new_tremolo(params, g, &p, ch));
        break;
      default:
        throw ParameterError("TRNmain::", LookupMessage("trn:badamptype"), -1);
      }
    }
    if (g->mTransposition) {
      if (g->mSynthesis && b.connectorsAllowed() && b.limit > b.parts) {
        b.connector();
        ++b.parts;
      }
      b.push(make(t.resampler, "new_resampler", g, ch));
    }
  }
  b.output();
}

} // namespace trn_internal
