// "kelo.gmm": unimodal Gaussian mixture classification trained on container tracks.
#include "maxtev/MaxKeloTevObject.h"

extern "C" C74_EXPORT void ext_main(void *)
{
  maxtev::Ext<tev::GMM, false>::main("kelo.gmm");
}
