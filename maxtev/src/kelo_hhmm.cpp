// "kelo.hhmm": unimodal hierarchical hidden Markov model trained on container
// tracks, recognising and following live input.
#include "maxtev/MaxKeloTevHMM.h"

extern "C" C74_EXPORT void ext_main(void *)
{
  maxtev::Ext<tev::HierarchicalHMM, false>::main("kelo.hhmm");
}
