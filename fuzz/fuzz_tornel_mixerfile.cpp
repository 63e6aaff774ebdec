// The mixer's coefficient files: an addition file and a cross-synthesis
// file from the same bytes, read point by point as the mixer time advances
// and restarted; a failure ends the run with the engine's exit only.
#include <cmath>
#include <memory>

#include "fuzz_common.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"
#include "tornel/modules/mixer.h"
#include "tornel/util/TRNError.h"

namespace {

void drive(Globals &g, Module *m, int code)
{
  auto *mix = static_cast<Module_Mixer *>(m);
  std::unique_ptr<DataFrame> a(new_connexion(18, code, true)), b(new_connexion(18, code, true));
  mix->mIn = b.get();
  mix->mIn2 = a.get();
  mix->mOut = new_connexion(18, 0, true);
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 40; ++i) {
      a->fhead.mInTime = i * 0.37 - 3;
      TAVOFUZZ_CHECK(mix->run(true) == 0);
      TAVOFUZZ_CHECK(mix->mModel->atEnd || !(mix->mModel->prevTime > a->fhead.mInTime));
    }
    mix->reset();
  }
  (void)g;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string &path = tavofuzz::inputFile().write(data, size);
  for (int kind : {MIXER_ADD, MIXER_CROSS}) {
    Globals g;
    g.mParams.mMixerCode = kind;
    try {
      std::unique_ptr<Module> m(kind == MIXER_ADD ? new_spadd(&g, path.c_str(), &g.mParams, 0)
                                                  : new_cross(&g, path.c_str(), &g.mParams, 0));
      drive(g, m.get(), kind == MIXER_ADD ? eCOMPLEX_REP : eAMPFREQ_REP);
    } catch (const trn_2_103_6::KernelExit &e) {
      TAVOFUZZ_CHECK(e.getCode() == -42);
    }
  }
  return 0;
}
