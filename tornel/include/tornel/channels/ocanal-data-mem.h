// The memory data output channel: the last module of a channel's chain when
// the results are read back in memory. Each frame becomes tagged records
// (spectra, f0, formants, transients, voiced/unvoiced frequencies, raw FFT
// frames) on the engine's output queue, refilled from the queue's recycled
// records or from the channel's pools, so that steady output allocates
// nothing.
#ifndef TORNEL_CHANNELS_OCANAL_DATA_MEM_H
#define TORNEL_CHANNELS_OCANAL_DATA_MEM_H

#include "dorix/dorix_containers.h"
#include "tornel/kernel/IODataFrameTag.h"
#include "tornel/kernel/TRNQueue.h"
#include "tornel/kernel/module.h"

class Ocanal_Data_Mem : public Module {
public:
  template <class R> using Pool = trn_2_103_6::TRNQueue<R *>;

  Ocanal_Data_Mem(Globals *g, int channel);
  ~Ocanal_Data_Mem() override = default;

  // Registers as a reader of the frame and fills the pools for its kind.
  DataFrame *connect(DataFrame *in) override;
  // 0, or -1 at the end of the stream.
  int run(bool newInput) override;
  void print() override;
  // Recycles every queued record of the engine, of all channels.
  void reset() override;
  // A dB record for the current frame, not yet queued.
  trn_2_103_6::AmpldBSpecInfoTagged *getAmpldB();

  Pool<trn_2_103_6::DataFrameTagged> mDataFramePool;
  Pool<trn_2_103_6::FftFrameTagged> mFftFramePool;
  Pool<trn_2_103_6::F0InfoTagged> mF0Pool;
  Pool<trn_2_103_6::TransientInfoTagged> mTransientPool;
  Pool<trn_2_103_6::FormantInfoTagged> mFormantPool;
  Pool<trn_2_103_6::VufInfoTagged> mVufPool;
  Pool<trn_2_103_6::AmPhFrSpecInfoTagged> mAmPhFrPool;
  Pool<trn_2_103_6::ComplexSpecInfoTagged> mComplexPool;
  Pool<trn_2_103_6::AmpldBSpecInfoTagged> mAmpldBPool;
  dorix::DoriXVector<float> mDbScratch;

private:
  // A record of the pool's kind: a recycled one of the engine's queue, a
  // pooled one or a new one; its channel and time set.
  template <class R> R *obtain(Pool<R> &pool, std::int32_t tag, double time);
  template <class R> R *make() const;
  void queue(trn_2_103_6::IODataTag *record);
  // The analysis frame into the engine's queue as one record.
  void queueDataFrame();
  // The frequency bands a transient covers, from the frame's peaks.
  void bands(trn_2_103_6::TransientInfoTagged &r, const DataFrameAna &f) const;
  void dbFromComplex();
  void dbFromAmplitudes();
};

Module *new_ocanal_data_mem(Globals *g, int channel);
const char *version_ocanal_data_mem();

#endif
