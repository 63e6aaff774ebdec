// "kelo.tev": bimodal hierarchical hidden Markov model trained on container
// tracks, following live input with regression.
#include "maxtev/MaxKeloTevHMM.h"

extern "C" C74_EXPORT void ext_main(void *)
{
  maxtev::Ext<tev::HierarchicalHMM, true>::main("kelo.tev");
}
