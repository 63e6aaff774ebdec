// "kelo.gmr": bimodal Gaussian mixture model trained on container tracks,
// recognising and regressing live input.
#include "maxtev/MaxKeloTevObject.h"

extern "C" C74_EXPORT void ext_main(void *)
{
  maxtev::Ext<tev::GMM, true>::main("kelo.gmr");
}
