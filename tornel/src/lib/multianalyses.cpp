// The builder of analysis vectors from parameter records, and the start of
// their engines behind one configured handle.
#include "tornel/lib/multianalyses.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "tornel/data/SWindow.h"
#include "tornel/kernel/trn.h"
#include "tornel/lib/trn_flat.h"
#include "tornel/lib/trnlib.h"
#include "trnlib_internal.h"

namespace trn_internal {

using namespace trn_2_103_6;

namespace {

std::string fmtD(int v)
{
  return std::to_string(v);
}

// "%f" of a large value runs to hundreds of digits: sized, never cut.
std::string fmtF(double v)
{
  // Short values use the stack buffer. Something like 1e300 needs 308 characters, so the first
  // call's return value then sizes a string for a second pass.
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%f", v);
  if (n >= 0 && std::size_t(n) < sizeof buf)
    return buf;
  std::string s(n > 0 ? std::size_t(n) : 0, '\0');
  if (n > 0)
    std::snprintf(&s[0], s.size() + 1, "%f", v);
  return s;
}

// For the short option patterns with one integer used below, which fit the buffer; it cuts longer
// text.
std::string fmt(const char *format, int v)
{
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// One vector being built: its entries, kind and slots, with the slot
// counter all vectors of a call share.
class Vec {
public:
  // Keeps a reference to the counter, which must outlive the object. Sharing it is what makes slot
  // numbers unique across the vectors of one plan.
  Vec(int &slots, int k) : slotCounter(slots), kind(k) {}
  Vec &operator<<(const std::string &s)
  {
    args.push_back(s);
    return *this;
  }
  // Writes a placeholder where a value would stand and returns its number, through which the value
  // is set later. With the counter at 3 the argument is "@3@" and the next slot is 4.
  int slot()
  {
    const int k = slotCounter++;
    args.push_back("@" + fmtD(k) + "@");
    return k;
  }
  // Both placeholders go into one argument, such as "@4@,@5@", because the option takes a
  // comma-separated pair.
  void slotPair(int &a, int &b)
  {
    a = slotCounter++;
    b = slotCounter++;
    args.push_back("@" + fmtD(a) + "@,@" + fmtD(b) + "@");
  }
  AnalysisVector done() const { return {args, kind, slots}; }
  std::vector<std::string> args;
  int &slotCounter;
  int kind;
  AnalysisSlots slots;
};

void addTransientArgs(const TransDetectParams &t, Vec &v)
{
  if (t.nosync)
    v << "-td_nosync";
  v << "-td_hoff" << fmtF(t.hoff) << "-td_thresh" << fmtF(t.thresh) << "-td_G" << fmtF(t.G)
    << "-td_minren" << fmtF(t.minren) << "-td_minoff" << fmtF(t.minoff) << "-td_band"
    << fmtF(t.bandLow) + "," + fmtF(t.bandHigh) << "-td_nument" << fmtF(t.nument) << "-td_mina"
    << fmtF(t.mina) << "-td_int" << fmtD(t.intValue) << "-td_evstre" << fmtD(t.evstre) << "-td_his"
    << fmtF(t.his) << "-td_evexp" << fmtF(t.evexp) << "-td_durfac" << fmtF(t.durfac);
  // One comma list with the count in front: count 2 with values 0.5 and 1 gives
  // "2,0.500000,1.000000". The count comes from the record, not from the array's length.
  std::string h = fmtD(t.harmbdCount);
  for (double x : t.harmbdValues)
    h += "," + fmtF(x);
  v << "-td_harmbd" << h;
}

void addVufArgs(const VufParams &u, Vec &v)
{
  if (u.vuFreq < 0)
    v << "-Vuf" << fmtF(u.vuFreq);
  v << "-vu_nument" << fmtF(u.nument) << "-vu_rth" << fmtF(u.rth) << "-vu_fr"
    << fmtF(u.frLow) + "," + fmtF(u.frHigh) << "-vu_fac" << fmtF(u.fac);
}

// Both callers pass v.slots as s, so the numbers land in the vector being built. A true envelope
// gets an F0 limit slot and an LPC envelope an order slot; the other field keeps its default, as
// do those of switched-off options.
void addEnvelopeArgs(const MA_EnvelopeParams &e, MeanEnv_Mode_E mode, bool trueEnvelope, Vec &v,
                     AnalysisSlots &s)
{
  if (trueEnvelope) {
    v << "-envf0max";
    s.f0Max = v.slot();
    v << "-envmo" << fmtD(e.envmo);
  } else {
    v << "-lpcorder";
    s.lpcOrder = v.slot();
  }
  if (e.envp)
    v << "-envp"
      << "1";
  if (e.scaling) {
    static const char *const names[] = {"-envscal-pw", "-envscal-en", "-envscal-ml"};
    if (mode >= 0 && mode <= 2)
      v << names[mode];
    v.slotPair(s.scaleA, s.scaleB);
    v << "-envwarp";
    s.warp = v.slot();
  }
  if (e.rd) {
    v << "-envrd";
    s.rd = v.slot();
  }
  if (e.glottalMarkers)
    v << "-envglmrk"
      << "1"
      << "-envp"
      << "1";
}

// Adds nothing unless there are at least two channels and one to synchronise. Channels 1 and 3
// give "1500,1,3". The capacity includes a terminating byte, and a list that would exceed it
// throws instead of being shortened.
void addICPSArg(const ICPSParams &p, Vec &v, std::size_t capacity)
{
  if (p.syncChannels.empty() || p.channelCount < 2)
    return;
  std::string text = "1500";
  for (int c : p.syncChannels) {
    const std::string add = "," + fmtD(c);
    if (text.size() + add.size() + 1 > capacity)
      throw TRNError("addICPSArg::interchannel string storage exhausted\n", ExcGeneral, -1);
    text += add;
  }
  v << "-icps" << text;
}

} // namespace

// Builds text and numbers only and starts no engine. The vectors come out in a fixed order:
// spectrum, transients, F0, voicing, envelope. initMultiAnalyses starts them in that order and
// pairs engines with vectors by index.
MultiAnalysesPlan planMultiAnalyses(const AnaSyntCommonParams &c, double overlap,
                                    const SpectrumParams *spectrum,
                                    const TransDetectParams *transients, const F0Params *f0,
                                    const VufParams *vuf, const MA_EnvelopeParams *envelope,
                                    double poolSize, bool frontEndHop)
{
  (void)frontEndHop;
  // Only the ordinary allocator is offered, so a positive pool size is refused before anything is
  // built.
  if (poolSize > 0)
    throw TRNError("initMultiAnalyses::", "fixed pool_allocator not available", ExcGeneral, -1);
  MultiAnalysesPlan plan;
  int window = c.windowSize, rate = c.sampleRate;
  if (c.analysisRate != 0 && c.analysisRate != c.sampleRate) {
    // The window keeps its duration at the new rate. Going from 48000 to 16000 with a window of
    // 1200 and an overlap of 4, the window becomes 400 and the resampler block 400 / 4 = 100. Both
    // are at least 10, and the products are formed in double to avoid integer overflow.
    plan.resample = true;
    plan.resamplerBlock = std::max(
        10, int(std::trunc(double(c.analysisRate) * c.windowSize / c.sampleRate / overlap)));
    window = std::max(10, int(std::trunc(double(c.windowSize) * c.analysisRate / c.sampleRate)));
    rate = c.analysisRate;
  }
  plan.analysisWindow = window;
  plan.analysisRate = rate;
  const int records = (spectrum != nullptr) + (transients != nullptr) + (f0 != nullptr) +
                      (vuf != nullptr) + (envelope != nullptr);
  // One record runs as a single engine that takes the samples itself. Any other number, zero
  // included, is planned around a front end.
  plan.combined = records != 1;
  const char *windowName = SWindow::getWindowName(c.windowType);
  // Options common to the analysis vectors. A lone engine reads samples with "-Imem"; in a
  // combined plan that option belongs to the front end and the engines get "-memfullfft" instead.
  auto prefix = [&](Vec &v, bool imem) {
    v << "trn"
      << "-nmt";
    if (c.verbosity > 0)
      v << "-v";
    v << "-numC" << fmtD(c.interChannel.channelCount) << fmt("-M%d", window)
      << fmt("-Np%d", c.fftSizeFactor) << fmt("-R%d", rate) << "-oversamp" << fmtF(overlap)
      << std::string("-W") + (windowName ? windowName : "") << (imem ? "-Imem" : "-memfullfft");
  };
  int slots = 0;
  const bool imem = !plan.combined;
  auto begin = [&](int kind) {
    Vec v(slots, kind);
    prefix(v, imem);
    return v;
  };
  if (spectrum) {
    Vec v = begin(KIND_SPECTRUM);
    if (c.synthesis)
      v << "-syntr";
    const MA_EnvelopeParams *env = spectrum->envelope;
    if (!env) {
      v << "-A";
    } else {
      v << "-Afft";
      // Only types 0 and 2 suit a spectrum. Other types throw, and initMultiAnalyses stores the
      // text and returns null.
      if (env->type == 2)
        v << "30";
      else if (env->type == 0)
        v << "1t," + fmtF(env->param);
      else
        throw std::invalid_argument("envelope type is not suitable for SpectrumParams");
      addEnvelopeArgs(*env, c.meanEnvMode, env->type == 0, v, v.slots);
      v << "-output_env";
    }
    v << "-D1";
    addICPSArg(c.interChannel, v, 512);
    // Mode 3 leaves all transposition options out. Modes outside 0 to 2 are written as -1, and
    // spectrumTransmo makes the front end repeat the same choice.
    if (c.transposeMode != 3) {
      v << "-trans"
        << "0";
      if (env)
        v << "-transke"
          << "0";
      const int mode = c.transposeMode >= 0 && c.transposeMode <= 2 ? c.transposeMode : -1;
      v << "-transmo" << fmtD(mode);
      plan.spectrumTransmo = true;
    }
    // Shaping, voicing analysis and remixing share this one error level slot, so it is added once
    // if any of them is on.
    if (c.shape || spectrum->vuf || c.vuRemix != 0) {
      v << "-vu_errlev";
      v.slots.errorLevel = v.slot();
      if (c.shape)
        v << "-shape"
          << "1";
    }
    if (c.vuRemix != 0) {
      // Synthesis fixes both remix factors at 1, so no slots are taken and they cannot be changed
      // at run time; otherwise each factor gets a slot.
      v << "-vu_remix";
      if (c.synthesis)
        v << "1,1";
      else
        v.slotPair(v.slots.remixA, v.slots.remixB);
      if (c.vuRemix == 2)
        v << "-vu_res"
          << "1";
    }
    v << (spectrum->transients || c.preserveTransients ? "-P1" : "-P0");
    if (c.preserveTransients && !c.synthesis) {
      v << "-td_ampfac";
      v.slots.tdAmpFac = v.slot();
      v << "-td_relax";
      v.slots.tdRelax = v.slot();
      v << "-td_relaxto";
      v.slots.tdRelaxTo = v.slot();
    }
    if (spectrum->transients)
      addTransientArgs(*spectrum->transients, v);
    // A voicing record takes precedence over the plain vuFreq value, and -4.0 there leaves the
    // option out.
    if (spectrum->vuf) {
      v << "-output_vuf";
      addVufArgs(*spectrum->vuf, v);
    } else if (spectrum->vuFreq != -4.0) {
      v << "-Vuf" << fmtF(spectrum->vuFreq);
    }
    v << "--data_frame";
    plan.vectors.push_back(v.done());
  }
  if (transients) {
    Vec v = begin(KIND_TRANSIENTS);
    v << "-A" << (transients->extendedOutput ? "-OTE" : "-OT");
    addTransientArgs(*transients, v);
    v << "--";
    plan.vectors.push_back(v.done());
  }
  if (f0) {
    Vec v = begin(KIND_F0);
    std::string p = "fm" + fmtF(f0->fm) + ",fM" + fmtF(f0->fM) + ",F" + fmtF(f0->F) + ",sn" +
                    fmtF(f0->sn) + ",smooth" + fmtD(f0->smooth);
    if (f0->shortForm != 0)
      p += std::string(",") + (f0->withC ? ",C" : "");
    else
      p += ",M" + fmtF(f0->M) + ",E" + fmtF(f0->E) + ",cgn" + fmtF(f0->cgn) +
           (f0->withC ? ",C" : "");
    v << "-Af0" << p << "--";
    plan.vectors.push_back(v.done());
  }
  if (vuf) {
    Vec v = begin(KIND_VUF);
    v << "-A"
      << "-OV"
      << "-vu_errlev";
    v.slots.vufErrorLevel = v.slot();
    addVufArgs(*vuf, v);
    v << "--";
    plan.vectors.push_back(v.done());
  }
  if (envelope) {
    Vec v = begin(KIND_ENVELOPE);
    // The odd types are the inverse forms of the even ones before them. Types 0 and 1 carry the
    // record's parameter, while 2 and 3 use a fixed order text with the order slot added below.
    switch (envelope->type) {
    case 0:
      v << "-Atenv"
        << "1," + fmtF(envelope->param);
      break;
    case 1:
      v << "-Atenv_inv"
        << "1," + fmtF(envelope->param);
      break;
    case 2:
      v << "-Alpc"
        << "30";
      break;
    case 3:
      v << "-Alpc_inv"
        << "30";
      break;
    default:
      throw std::invalid_argument("envelope type is not suitable for MA_EnvelopeParams");
    }
    if (c.synthesis)
      v << "-syntr";
    addEnvelopeArgs(*envelope, c.meanEnvMode, envelope->type <= 1, v, v.slots);
    v << "--data_frame";
    plan.vectors.push_back(v.done());
  }
  plan.slotCount = slots;
  // Comes last because it reads the window, rate and transposition flag settled above. The mask is
  // provisional: initMultiAnalyses builds these arguments again once the engines have stated their
  // needs.
  if (plan.combined)
    plan.frontEnd = frontEndArgs(c, overlap, plan, frontEndHop, spectrum ? 0x1C : 0);
  return plan;
}

// Has to repeat the window, rate, overlap and FFT settings of the analysis vectors, since those
// engines work on the spectra made here. The mask tells which raw spectrum data to produce.
std::vector<std::string> frontEndArgs(const AnaSyntCommonParams &c, double overlap,
                                      const MultiAnalysesPlan &plan, bool hop, int mask)
{
  const char *windowName = SWindow::getWindowName(c.windowType);
  std::vector<std::string> v = {"trn", "-nmt"};
  if (c.verbosity > 0)
    v.push_back("-v");
  const std::string rest[] = {"-numC",
                              fmtD(c.interChannel.channelCount),
                              fmt("-M%d", plan.analysisWindow),
                              fmt("-Np%d", c.fftSizeFactor),
                              fmt("-R%d", plan.analysisRate),
                              "-oversamp",
                              fmtF(overlap),
                              std::string("-W") + (windowName ? windowName : ""),
                              "-Imem"};
  v.insert(v.end(), std::begin(rest), std::end(rest));
  // Adds a hop rounded up to a multiple of 4 right behind "-Imem": window 1001 with overlap 4
  // gives 1001 / 16 = 62.56, then 63 * 4 = 252.
  if (hop)
    v.push_back(std::to_string(long(std::ceil(plan.analysisWindow / (overlap * 4)) * 4)));
  v.push_back("-Araw");
  v.push_back(fmtD(mask));
  if (plan.spectrumTransmo) {
    v.push_back("-transmo");
    v.push_back(fmtD(c.transposeMode >= 0 && c.transposeMode <= 2 ? c.transposeMode : -1));
  }
  v.push_back("--");
  return v;
}

std::vector<std::string> resampleArgs(int channels, int blockSize, int inRate, int outRate,
                                      int resamplerArg)
{
  return {"trn",
          fmt("-M%d", blockSize),
          "-nmt",
          fmt("-H%d", outRate),
          "-resS",
          fmtD(resamplerArg),
          "-Imem",
          "-numC",
          fmtD(channels),
          "-quiet",
          fmt("-R%d", inRate),
          "--"};
}

} // namespace trn_internal

namespace trn_2_103_6 {

using namespace trn_internal;

namespace {

// Starts one engine; null on failure (the message stored).
P_handle *start(const std::vector<std::string> &args, int blockFrames, int *delay)
{
  // The pointers refer to the strings in args, which must stay unchanged until trninit returns.
  std::vector<const char *> argv;
  for (const std::string &a : args)
    argv.push_back(a.c_str());
  P_handle *h = nullptr;
  if (trninit(int(argv.size()), argv.data(), &h, blockFrames, 0, delay))
    return nullptr;
  return h;
}

// The identity warp of a pair, when its slot and array are valid.
void identityWarp(TRNConfigInfo &c, int pair, double rate)
{
  // Two points, (0, 0) and (rate, rate), map each frequency to itself, so an enabled warp changes
  // nothing until the user sets a curve.
  const double x[2] = {0, rate}, y[2] = {0, rate};
  if (pair == 0)
    c.setEnvWarpControlArray<0>(2, x, y);
  else
    c.setEnvWarpControlArray<1>(2, x, y);
}

void copySlots(TRNConfigInfo &c, const AnalysisVector &a)
{
  const AnalysisSlots &s = a.slots;
  if (a.kind == KIND_SPECTRUM) {
    c.spectrumF0MaxSlot = s.f0Max;
    c.spectrumLpcOrderSlot = s.lpcOrder;
    c.spectrumScaleSlotA = s.scaleA;
    c.spectrumScaleSlotB = s.scaleB;
    c.rdSlot = s.rd;
    c.remixSlotA = s.remixA;
    c.remixSlotB = s.remixB;
    c.errorLevelSlot = s.errorLevel;
    c.tdAmpFacSlot = s.tdAmpFac;
    c.tdRelaxSlot = s.tdRelax;
    c.tdRelaxToSlot = s.tdRelaxTo;
  } else if (a.kind == KIND_ENVELOPE) {
    c.envelopeF0MaxSlot = s.f0Max;
    c.envelopeLpcOrderSlot = s.lpcOrder;
    c.envelopeScaleSlotA = s.scaleA;
    c.envelopeScaleSlotB = s.scaleB;
    // A spectrum's slot wins, and the envelope's serves only if there is none. This relies on the
    // spectrum being copied first, because its branch assigns rdSlot unconditionally.
    if (c.rdSlot < 0)
      c.rdSlot = s.rd;
  } else if (a.kind == KIND_VUF) {
    c.vufErrorLevelSlot = s.vufErrorLevel;
  }
}

} // namespace

TRNConfigInfo *initResample(int channels, int blockSize, int inRate, int outRate, int resamplerArg)
{
  int delay = 0;
  P_handle *h =
      start(resampleArgs(channels, blockSize, inRate, outRate, resamplerArg), blockSize, &delay);
  if (!h)
    return nullptr;
  // Until the handle exists nobody owns the engine, so a failed construction has to shut it down
  // here.
  try {
    return new TRNConfigInfo(h, KIND_RESAMPLER);
  } catch (...) {
    shutdown(h);
    return nullptr;
  }
}

// Plans, starts the engines and hands them to one handle. Returns null on failure, with engines
// and resampler released. At any moment an engine belongs either to the started list or to the
// result, never to both, and each step that moves ownership keeps to this.
TRNConfigInfo *initMultiAnalyses(const AnaSyntCommonParams &common, double overlap,
                                 const SpectrumParams *spectrum,
                                 const TransDetectParams *transients, const F0Params *f0,
                                 const VufParams *vuf, const MA_EnvelopeParams *envelope,
                                 double poolSize, bool frontEndHop)
{
  std::unique_ptr<TRNConfigInfo> resampler;
  std::vector<P_handle *> started;
  // Shuts engines down in reverse order of their start. Clearing the list makes a second call
  // harmless.
  auto releaseAll = [&] {
    for (auto it = started.rbegin(); it != started.rend(); ++it)
      shutdown(*it);
    started.clear();
  };
  try {
    MultiAnalysesPlan plan = planMultiAnalyses(common, overlap, spectrum, transients, f0, vuf,
                                               envelope, poolSize, frontEndHop);
    if (plan.resample) {
      // Held by a unique_ptr until the end, so each later failure path frees it without further
      // code.
      resampler.reset(initResample(common.interChannel.channelCount, plan.resamplerBlock,
                                   common.sampleRate, common.analysisRate, 50));
      if (!resampler)
        return nullptr;
    }
    setquiet(common.verbosity <= 0 ? 1 : 0);
    int rawMask = 0;
    for (const AnalysisVector &a : plan.vectors) {
      P_handle *h = start(a.args, 0, nullptr);
      if (!h) {
        releaseAll();
        return nullptr;
      }
      started.push_back(h);
      // Collects what all engines need from the shared front end. A request of 0x01 from one
      // engine together with a spectrum gives 0x1D.
      rawMask |= h->mRawSpectrumRequest[0] | (a.kind == KIND_SPECTRUM ? 0x1C : 0);
    }
    std::unique_ptr<TRNConfigInfo> result;
    if (!plan.combined) {
      const AnalysisVector &a = plan.vectors.front();
      result = std::make_unique<TRNConfigInfo>(started.front(), a.kind);
      // The handle now owns the engine. Left in the list, it would be shut down a second time if a
      // later step threw.
      started.clear();
      copySlots(*result, a);
      // The first two arguments serve the spectrum's warp and the last two the envelope's; -1
      // marks the unused pair.
      if (a.slots.warp >= 0) {
        if (a.kind == KIND_SPECTRUM)
          result->setEnvWarpRTCtrl(a.slots.warp, 0, -1, -1);
        else
          result->setEnvWarpRTCtrl(-1, -1, a.slots.warp, 0);
        identityWarp(*result, a.kind == KIND_SPECTRUM ? 0 : 1, plan.analysisRate);
      }
    } else {
      // The front end starts after the analyses because its mask depends on their requests.
      P_handle *front =
          start(frontEndArgs(common, overlap, plan, frontEndHop, rawMask), 0, nullptr);
      if (!front) {
        releaseAll();
        return nullptr;
      }
      result = std::make_unique<TRNConfigInfo>(front, KIND_FRONT_END);
      // One table on the front end covers the slots of all vectors. Only the added entries become
      // NaN, which keeps a slot nobody has set apart from any real number; existing values stay.
      if (plan.slotCount > 0) {
        const int old = front->mRtParams.size();
        front->mRtParams.resize(plan.slotCount);
        for (int i = old; i < plan.slotCount; ++i)
          front->mRtParams[i] = std::nan("");
      }
      // The index order has to match the arguments of setPostProcessors: spectrum, transients,
      // envelope, voicing, F0. Analyses not requested stay null.
      P_handle *byKind[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
      int specWarp = -1, envWarp = -1;
      for (std::size_t i = 0; i < plan.vectors.size(); ++i) {
        const AnalysisVector &a = plan.vectors[i];
        const int k = a.kind == KIND_SPECTRUM     ? 0
                      : a.kind == KIND_TRANSIENTS ? 1
                      : a.kind == KIND_ENVELOPE   ? 2
                      : a.kind == KIND_VUF        ? 3
                                                  : 4;
        byKind[k] = started[i];
        copySlots(*result, a);
        if (a.kind == KIND_SPECTRUM)
          specWarp = a.slots.warp;
        if (a.kind == KIND_ENVELOPE)
          envWarp = a.slots.warp;
      }
      if (specWarp >= 0 || envWarp >= 0) {
        // Arrays are numbered without gaps: the envelope uses array 1 beside a spectrum warp, but
        // array 0 when it is the only one.
        result->setEnvWarpRTCtrl(specWarp, specWarp >= 0 ? 0 : -1, envWarp,
                                 envWarp < 0     ? -1
                                 : specWarp >= 0 ? 1
                                                 : 0);
        identityWarp(*result, 0, plan.analysisRate);
        identityWarp(*result, 1, plan.analysisRate);
      }
      // The handle owns the engines from here.
      std::vector<P_handle *> owned = started;
      started.clear();
      try {
        result->setPostProcessors(byKind[0], byKind[1], byKind[2], byKind[3], byKind[4]);
      } catch (...) {
        // Attaching may fail halfway. Engines already in the handle's list are left to the handle,
        // the others are shut down here, so none is lost or released twice. The rethrow then
        // destroys the handle and reaches the outer handlers.
        for (P_handle *e : owned) {
          bool attached = false;
          for (const PostProcessor &p : result->postProcessors)
            attached = attached || p.engine == e;
          if (!attached)
            shutdown(e);
        }
        throw;
      }
    }
    // Both releases come last, when nothing more can throw: the resampler passes to the handle and
    // the handle to the caller.
    result->resampler = resampler.release();
    return result.release();
  } catch (const std::exception &e) {
    storeErrorMessage(e);
  } catch (...) {
    storeError("initMultiAnalyses:: unknown failure\n");
  }
  // Reached only after an exception. The list is already empty if the handle had taken the engines
  // over.
  releaseAll();
  return nullptr;
}

} // namespace trn_2_103_6
