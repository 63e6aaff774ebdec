// The memory sample output channel: the last module of a chain whose result
// the calling program takes as samples. Each run appends the time-domain
// frame of its channel to the engine's sample output buffer; the last
// channel also sizes that buffer, keeps the output position and ends the
// start-up oversampling once output has begun.
#ifndef TORNEL_CHANNELS_OCANAL_MEM_H
#define TORNEL_CHANNELS_OCANAL_MEM_H

#include "tornel/kernel/module.h"

class Ocanal_Mem : public Module {
public:
  Ocanal_Mem(Globals *g, int channel);
  ~Ocanal_Mem() override = default;

  // The last channel sizes the output buffer; the output rate is the
  // frame's. Returns the input frame.
  DataFrame *connect(DataFrame *in) override;
  // 0, or -1 at the end of the stream.
  int run(bool newInput) override;
  void print() override;
  // Empties the output buffer, clears the clip flag and the output position,
  // re-arms the start-up oversampling.
  void reset() override;

private:
  bool isLast() const;
};

// A channel for 32-bit float output; any other format ends the run.
Module *new_ocanal_mem(Globals *g, int channel);
const char *version_ocanalmem();

#endif
