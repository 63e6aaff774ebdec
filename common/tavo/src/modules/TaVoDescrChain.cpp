/*
 * Wires the stages as a tree: slices go to yin and, beside it, to an FFT whose spectrum feeds both
 * the sum-and-scale loudness branch and the moments. The containers are handed addresses of this
 * object's own members.
 */
#include "tavo/modules/TaVoDescrChain.h"

TaVoDescrChain::TaVoDescrChain(Parent *parent, TaVo *receiver)
    : TaVoSequence(parent),
      slice(parent),
      yin(parent),
      fft(parent),
      sum(parent),
      scale(parent),
      moments(parent),
      outerParallel(parent),
      innerParallel(parent),
      spectrumSequence(parent),
      loudnessSequence(parent)
{
  add(&slice, false);
  add(&outerParallel, true);
  spectrumSequence.add(&fft, false);
  spectrumSequence.add(&innerParallel, true);
  outerParallel.add(&yin);
  outerParallel.add(&spectrumSequence);
  loudnessSequence.add(&sum, false);
  loudnessSequence.add(&scale, true);
  innerParallel.add(&loudnessSequence);
  innerParallel.add(&moments);
  setReceiver(receiver, false);
}
