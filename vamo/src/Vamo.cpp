/*
 * Passes set-up, training blocks and placeholder frames on to the receivers. Set-up and training
 * reach only receivers that are themselves a Vamo, in list order, and stop at the first negative
 * result; otherwise the last result comes back, or 0 when no receiver qualifies.
 */
#include "vamo/Vamo.h"

int Vamo::propagateSetup(int numbuffers, int numtracks, const int *numframes,
                         TaVoStreamAttributes **streamattrs)
{
  int result = 0;
  for (TaVo *r : receivers) {
    Vamo *v = dynamic_cast<Vamo *>(r);
    if (!v)
      continue;
    result = v->setup(numbuffers, numtracks, numframes, streamattrs);
    if (result < 0)
      return result;
  }
  return result;
}

int Vamo::propagateTrain(int itercount, int trackindex, int numbuf, const vamo_buffer *buffers)
{
  int result = 0;
  for (TaVo *r : receivers) {
    Vamo *v = dynamic_cast<Vamo *>(r);
    if (!v)
      continue;
    result = v->train(itercount, trackindex, numbuf, buffers);
    if (result < 0)
      return result;
  }
  return result;
}

int Vamo::propagateZero(double time, double weight)
{
  float zero = 0.0f;
  return propagateFrames(time, weight, &zero, 1, 1);
}

int Vamo::propagateEmpty(double time, double weight)
{
  float none = 0.0f;
  return propagateFrames(time, weight, &none, 0, 0);
}
