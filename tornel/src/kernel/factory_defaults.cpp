// The factory entries of the module kinds this engine builds, and the input
// channel test of the driver.
#include "tornel/channels/canal.h"
#include "tornel/channels/ica-datamem.h"
#include "tornel/channels/ica-num-mem.h"
#include "tornel/channels/ocanal-data-mem.h"
#include "tornel/channels/ocanal-mem.h"
#include "tornel/kernel/factory_table.h"
#include "tornel/modules/mixer.h"
#include "tornel/modules/resample.h"

namespace trn_internal {

namespace {

Module *canalNumMem(Globals *g, ParametresCanal *p, int channel, int track)
{
  return new_canal_num_mem(g, p, channel, track);
}

bool isInputChannel(Module *m, bool &forward)
{
  Module *c = m ? m->matchesType(Module_Canal_Base::mCanalBaseID) : nullptr;
  if (!c)
    return false;
  forward = static_cast<Module_Canal_Base *>(c)->is_forward();
  return true;
}

TRNFactoryTable defaults()
{
  TRNFactoryTable t;
  t.canal_num_mem = canalNumMem;
  t.ocanal_data_mem = new_ocanal_data_mem;
  t.resampler = new_resampler;
  t.ocanal_mem = new_ocanal_mem;
  t.spmul = new_spmul;
  t.spadd = new_spadd;
  t.cross = new_cross;
  t.canal_data_mem = new_canal_data_mem;
  t.canal_specdata = new_canal_specdata;
  t.canal_analysisdata = new_canal_analysisdata;
  t.inputChannel = isInputChannel;
  return t;
}

} // namespace

TRNFactoryTable gTRNFactories = defaults();

} // namespace trn_internal
