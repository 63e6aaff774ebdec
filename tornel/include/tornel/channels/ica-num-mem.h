// The memory sample input channel: each run cuts one window out of the
// engine's input ring of its input, writes it with its times, steps and
// factors into its output frame, computes the next hop and tells the engine
// how many new samples that hop needs.
#ifndef TORNEL_CHANNELS_ICA_NUM_MEM_H
#define TORNEL_CHANNELS_ICA_NUM_MEM_H

#include "tornel/channels/canal.h"
#include "tornel/data/FrameHeader.h"

class ParametresCanal;

class Canal_Num_Mem : public Module_Canal {
public:
  Canal_Num_Mem(Globals *g, ParametresCanal *params, int channelIndex, int track);
  ~Canal_Num_Mem() override = default;

  // 0 after a frame, -1 at the end of the stream.
  int run(bool newInput) override;
  void print() override;
  bool is_forward() override;
  void get_depl(double &readStep) override;

  double mFixedStep = 0;
  trn_internal::FixedVector<double, 5> mvUserDataCopy;
  bool mAtBreakPoint = false;
  double mNextBpfTime = 0;

private:
  // The last channel of the input.
  bool isLast() const;
};

// A channel for a "num-mem" record; any other type, or memory exhaustion,
// ends the run.
Canal_Num_Mem *new_canal_num_mem(Globals *g, ParametresCanal *params, int channelIndex, int track);
// Deletes a channel; a module that is no sample channel ends the run.
void delete_canal_num_mem(Module *m);
const char *version_canal_num_mem();

#endif
