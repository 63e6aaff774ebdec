// The buffer functions for library users.
#include "tornel/kernel/TRNIOBuffer.h"

namespace trn_2_103_6 {

namespace {

// Turns a null handle into a TRNError that names the called function. The functions below go
// through it before touching the buffer, except creation and deletion.
TRNIOBuffer &checked(TRNIOBuffer *iob, const char *location)
{
  if (!iob)
    throw TRNError(location, "called with uninitialized iob pointer", ExcGeneral, -1);
  return *iob;
}

// Shared by the four getData overloads, so an error names OTYPE and not the sample type really
// used.
const char kGetData[] = "getData(TRNIOBuffer* iob,OTYPE *out, int numFrames)";
const char kStoreChannel[] =
    "storeData(TRNIOBuffer* iob,const REAL *out, int numSamples, int channel, VALUE_MOD&)";
const char kStoreFrames[] =
    "storeData(TRNIOBuffer* iob,const REAL *out, int numSamples, VALUE_MOD&)";

} // namespace

// The caller owns the result and gives it back through deleteIOBuffer. A failed initBuffers
// returns null, and the unique_ptr frees the half-built buffer. The third argument is ignored.
TRNIOBuffer *createIOBuffer(int blockFrames, int numChannels, void *)
{
  auto iob = std::make_unique<TRNIOBuffer>();
  if (!iob->initBuffers(blockFrames, numChannels))
    return nullptr;
  return iob.release();
}

void deleteIOBuffer(TRNIOBuffer *iob)
{
  // Deleting null does nothing, so this needs no check.
  delete iob;
}

// Empties the buffer, then makes sure it holds blocks for at least minFrames frames. Returns the
// number of blocks, not frames.
int resetIOBuffer(TRNIOBuffer *iob, int minFrames)
{
  TRNIOBuffer &b = checked(iob, "resetIOBuffer(TRNIOBuffer* iob)");
  b.reset();
  // Widened to 64 bits so that blocks times frames can't overflow an int in the loop below.
  const std::uint64_t frames = static_cast<std::uint64_t>(b.getBufferFrames());
  const std::uint64_t wanted = minFrames > 0 ? static_cast<std::uint64_t>(minFrames) : 0;
  // With 256-frame blocks and minFrames 1000, two existing blocks grow to four, since 4 * 256 =
  // 1024 is the first product to reach 1000. A minFrames of 0 or less adds nothing.
  while ((b.filledBlocks() + b.freeBlocks()) * frames < wanted)
    b.allocateFreeBuffer();
  return detail::saturate(static_cast<std::int64_t>(b.filledBlocks() + b.freeBlocks()));
}

int getNumChannels(TRNIOBuffer *iob)
{
  return checked(iob, "getNumChannels(TRNIOBuffer* iob)").getNumChannels();
}

int readPos(TRNIOBuffer *iob)
{
  // Positions are narrowed to the int of this interface through detail::saturate and not by a
  // plain conversion.
  return detail::saturate(checked(iob, "readPos(TRNIOBuffer* iob)").readPosition());
}

int writePos(TRNIOBuffer *iob, int chan)
{
  return detail::saturate(checked(iob, "writePos(TRNIOBuffer* iob, int chan)").writePosition(chan));
}

int getBufferFrames(TRNIOBuffer *iob)
{
  return checked(iob, "getBufferFrames(TRNIOBuffer* iob)").getBufferFrames();
}

int getNumAvailableFrames(TRNIOBuffer *iob)
{
  return detail::saturate(
      checked(iob, "getNumAvailableFrames(TRNIOBuffer* iob)").availableFrames());
}

int skipData(TRNIOBuffer *iob, int numFrames)
{
  return checked(iob, "skipData(TRNIOBuffer* iob, int numFrames)").skipData(numFrames);
}

int getData(TRNIOBuffer *iob, short *out, int numFrames)
{
  return checked(iob, kGetData).getData(out, numFrames);
}

int getData(TRNIOBuffer *iob, int *out, int numFrames)
{
  return checked(iob, kGetData).getData(out, numFrames);
}

int getData(TRNIOBuffer *iob, float *out, int numFrames)
{
  return checked(iob, kGetData).getData(out, numFrames);
}

int getData(TRNIOBuffer *iob, double *out, int numFrames)
{
  return checked(iob, kGetData).getData(out, numFrames);
}

float storeData(TRNIOBuffer *iob, const float *samples, int numSamples, int channel)
{
  // storeData takes the modifier by reference, so it has to be a named object.
  identic<float> mod;
  return checked(iob, kStoreChannel).storeData(samples, numSamples, channel, mod);
}

// Takes double samples, yet the result still comes back as float.
float storeData(TRNIOBuffer *iob, const double *samples, int numSamples, int channel)
{
  identic<double> mod;
  return checked(iob, kStoreChannel).storeData(samples, numSamples, channel, mod);
}

// Without a channel argument the count is in frames, and nothing is returned.
void storeData(TRNIOBuffer *iob, const float *samples, int numFrames)
{
  checked(iob, kStoreFrames).storeData(samples, numFrames);
}

void storeData(TRNIOBuffer *iob, const double *samples, int numFrames)
{
  checked(iob, kStoreFrames).storeData(samples, numFrames);
}

} // namespace trn_2_103_6
