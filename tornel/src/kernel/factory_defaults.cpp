// The factory entries of the module kinds this engine builds, and the input
// channel test of the driver.
#include "tornel/analysis/analyse-f0.h"
#include "tornel/analysis/analyse-lpc.h"
#include "tornel/analysis/analyse-tenv.h"
#include "tornel/analysis/analyse-pre-fft.h"
#include "tornel/analysis/analyse.h"
#include "tornel/channels/canal.h"
#include "tornel/channels/ica-datamem.h"
#include "tornel/channels/ica-num-mem.h"
#include "tornel/channels/ocanal-data-mem.h"
#include "tornel/channels/ocanal-mem.h"
#include "tornel/kernel/factory_table.h"
#include "tornel/modules/mixer.h"
#include "tornel/modules/resample.h"
#include "tornel/synthesis/synthese.h"
#include "tornel/util/factories.h"

namespace trn_internal {

namespace {

// Gives the table a function with exactly these four parameters. canalNumMem, rawFft and
// synthetiseur are forwarders of this sort, while the other builder entries take the builder's
// address directly.
Module *canalNumMem(Globals *g, ParametresCanal *p, int channel, int track)
{
  return new_canal_num_mem(g, p, channel, track);
}

Module *rawFft(Globals *g, int channel, int track, ParametresAnalyseur &p, bool partial)
{
  return new_raw_fft(g, channel, track, p, partial);
}

// Writes the two outputs just before returning true. For a null module, or one that is no input
// channel, forward and sampleRate keep the caller's values, so test the result before reading
// them.
bool isInputChannel(Module *m, bool &forward, double &sampleRate)
{
  // The type test goes by ID, and the static_casts below are valid because a non-null answer means
  // the module accepted that ID.
  Module *c = m ? m->matchesType(Module_Canal_Base::mCanalBaseID) : nullptr;
  if (!c)
    return false;
  forward = static_cast<Module_Canal_Base *>(c)->is_forward();
  Module *s = c->matchesType(Module_Canal::mCanalID);
  // A channel that accepts the base ID but not Module_Canal's own reports a rate of 0.
  sampleRate = s ? static_cast<Module_Canal *>(s)->mSampleRate : 0;
  return true;
}

Module *synthetiseur(Globals *g, int channel)
{
  return new_synthetiseur(g, channel);
}

TRNFactoryTable defaults()
{
  TRNFactoryTable t;
  t.canal_num_mem = canalNumMem;
  t.raw_fft = rawFft;
  t.fft = new_fft;
  t.lpc = new_lpc;
  t.tenv = new_tenv;
  t.f0 = new_f0;
  t.ocanal_data_mem = new_ocanal_data_mem;
  t.resampler = new_resampler;
  t.ocanal_mem = new_ocanal_mem;
  t.synthetiseur = synthetiseur;
  t.spmul = new_spmul;
  t.spadd = new_spadd;
  t.cross = new_cross;
  t.canal_data_mem = new_canal_data_mem;
  t.canal_specdata = new_canal_specdata;
  t.canal_analysisdata = new_canal_analysisdata;
  t.inputChannel = isInputChannel;
  t.bande = new_bande;
  t.gabarit = new_gabarit;
  t.harmony = new_harmony;
  t.breakpt = new_breakpt;
  t.ar = new_ar;
  t.surface = new_surface;
  t.fifof = new_fifof;
  t.fof = new_fof;
  t.comgab = new_comgab;
  t.envscal = new_envscal;
  t.vconv = new_vconv;
  t.clipping = new_clipping;
  t.denoise = new_denoise;
  t.subtract = new_subtract;
  t.fshift = new_fshift;
  return t;
}

} // namespace

// Filled during static initialisation, whose order against other translation units is unspecified,
// so no other static initialiser may depend on it. It isn't const, so entries can be replaced at
// run time.
TRNFactoryTable gTRNFactories = defaults();

} // namespace trn_internal
