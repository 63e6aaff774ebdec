/*
 * Chains modules so that the whole chain can be used like one: calls enter at the first module,
 * each linked module has the next as its receiver, and the last one's receiver is the chain's
 * output. Without a usable first module the forwarded calls return -1.
 */
#include "tavo/TaVoSequence.h"

TaVoSequence::TaVoSequence(Parent *parent) : TaVo(parent) {}

TaVoSequence::~TaVoSequence() {}

void TaVoSequence::add(TaVo *module, bool connect)
{
  seq.push_back(module);
  // With connect set, the module before the new one gets it as receiver: the third add links
  // seq[1] to seq[2]. A null entry is stored too, but nothing is linked from it.
  if (connect && seq.size() >= 2) {
    TaVo *previous = seq[seq.size() - 2];
    if (previous)
      previous->setReceiver(module, false);
  }
}

void TaVoSequence::setParent(Parent *p)
{
  parent = p;
  for (TaVo *m : seq)
    if (m)
      m->setParent(p);
}

int TaVoSequence::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                                   unsigned int height, const char **labels, bool hasVarSize,
                                   double domain, unsigned int maxFrames)
{
  TaVo *m = first();
  return m ? m->streamAttributes(hasTimeTags, rate, offset, width, height, labels, hasVarSize,
                                 domain, maxFrames)
           : -1;
}

int TaVoSequence::reset()
{
  TaVo *m = first();
  return m ? m->reset() : -1;
}

int TaVoSequence::frames(double time, double weight, float *values, unsigned int size,
                         unsigned int num)
{
  TaVo *m = first();
  return m ? m->frames(time, weight, values, size, num) : -1;
}

int TaVoSequence::segment(double time, bool start)
{
  TaVo *m = first();
  return m ? m->segment(time, start) : -1;
}

int TaVoSequence::finalize(double inputEnd)
{
  TaVo *m = first();
  return m ? m->finalize(inputEnd) : -1;
}

void TaVoSequence::setReceiver(TaVo *receiver, bool add)
{
  if (!seq.empty() && seq.back())
    seq.back()->setReceiver(receiver, add);
}
