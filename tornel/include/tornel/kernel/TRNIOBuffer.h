// The multi-channel sample buffer between the engine's output channels, which
// write channel by channel, and the library caller, who reads interleaved
// frames. It grows by whole blocks and recycles the blocks read, so a steady
// stream allocates nothing.
//
// One writer side and one reader side may run in different threads: the
// positions are atomics (samples published before their position), and the
// moves of blocks between the queued and recycled lists take a short spin
// lock.
#ifndef TORNEL_KERNEL_TRNIOBUFFER_H
#define TORNEL_KERNEL_TRNIOBUFFER_H

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "dorix/dorix_containers.h"
#include "tornel/kernel/TRNQueue.h"
#include "tornel/util/TRNError.h"

namespace trn_2_103_6 {

// Value modifiers of storeData: each maps a sample to the value stored and may
// gather a value, which storeData returns.
template <class T> struct identic {
  float operator()(T x) { return static_cast<float>(x); }
  float value() const { return 0.0f; }
};

template <class T> struct identicGetMax {
  float max;
  explicit identicGetMax(float start = 0.0f) : max(start) {}
  float operator()(T x)
  {
    const float v = static_cast<float>(x);
    if (std::fabs(v) > max)
      max = std::fabs(v);
    return v;
  }
  float value() const { return max; }
};

template <class T> struct scaleAndLimit {
  float max;
  float scale;
  scaleAndLimit(float start, float s) : max(start), scale(s) {}
  float operator()(T x)
  {
    const float v = static_cast<float>(x);
    if (std::fabs(v) > max)
      max = std::fabs(v);
    return std::min(1.0f, std::max(-1.0f, v * scale));
  }
  float value() const { return max; }
};

namespace detail {

class SpinLock {
public:
  void lock()
  {
    while (flag_.test_and_set(std::memory_order_acquire)) {
    }
  }
  void unlock() { flag_.clear(std::memory_order_release); }

private:
  std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

template <class T> T convertSample(float x);
template <> inline float convertSample<float>(float x)
{
  return x;
}
template <> inline double convertSample<double>(float x)
{
  return x;
}
template <> inline short convertSample<short>(float x)
{
  if (x >= 1.0f)
    return 32767;
  if (x <= -1.0f)
    return -32767;
  if (x != x)
    return 0;
  return static_cast<short>(std::nearbyint(static_cast<double>(x) * 32767.0));
}
template <> inline int convertSample<int>(float x)
{
  if (x >= 1.0f)
    return 2147483647;
  if (x <= -1.0f)
    return -2147483647 - 1;
  if (x != x)
    return 0;
  return static_cast<int>(std::nearbyint(static_cast<double>(x) * 2147483648.0));
}

inline int saturate(std::int64_t v)
{
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

} // namespace detail

class TRNIOBuffer {
public:
  using Block = dorix::DoriXMatrix<float>; // channels x frames, column-major
  using BlockQueue = TRNQueue<Block *>;
  using Position = BlockQueue::iterator;

  TRNIOBuffer();
  TRNIOBuffer(const TRNIOBuffer &) = delete;
  TRNIOBuffer &operator=(const TRNIOBuffer &) = delete;
  ~TRNIOBuffer() = default;

  // Sizes an empty buffer; false (and no change) when it holds blocks, or
  // when a size is not positive or a block would be too large.
  bool initBuffers(int blockFrames, int numChannels);
  Position allocateBuffer();
  void allocateFreeBuffer();
  void reset();

  // count samples of one channel; returns the modifier's value.
  template <class REAL, class MOD>
  float storeData(const REAL *samples, int count, int channel, MOD &mod);
  // Interleaved frames of every channel; the channels must be at one position.
  template <class REAL> void storeData(const REAL *samples, int frames);
  void fillData(int count, int channel);

  // Interleaved frames copied out (converted), at most `frames`.
  template <class T> int getData(T *out, int frames) { return transfer(out, frames); }
  int skipData(int frames) { return transfer(static_cast<float *>(nullptr), frames); }

  int getNumChannels() const { return mNumChannels; }
  int getBufferFrames() const { return mBlockFrames; }
  std::int64_t readPosition() const { return mReadPos.load(std::memory_order_acquire); }
  // Frames written to a channel since the last reset; 0 for no such channel.
  std::int64_t writePosition(int channel) const;
  std::int64_t availableFrames() const;
  std::uint64_t filledBlocks() const { return mBlocks.mNumQueued; }
  std::uint64_t freeBlocks() const { return mBlocks.mNumRecycled; }
  dorix::DoriXVector<int> &endFlags() { return mEndFlags; }

private:
  Position nextWriteBlock(Position block, bool full);
  template <class T> int transfer(T *out, int frames);
  void checkChannel(int channel) const;

  int mBlockFrames = 0;
  int mNumChannels = 0;
  BlockQueue mBlocks;
  std::vector<Position> mChannelBlock;
  std::unique_ptr<std::atomic<std::int64_t>[]> mChannelPos;
  std::vector<int> mChannelOffset;
  Position mReadBlock;
  dorix::DoriXVector<int> mEndFlags;
  std::atomic<std::int64_t> mReadPos{0};
  int mReadOffset = 0;
  mutable detail::SpinLock mListLock; // list moves of either side
};

template <class REAL, class MOD>
float TRNIOBuffer::storeData(const REAL *samples, int count, int channel, MOD &mod)
{
  checkChannel(channel);
  Position block = mChannelBlock[channel];
  int offset = mChannelOffset[channel];
  std::int64_t pos = mChannelPos[channel].load(std::memory_order_relaxed);
  const int nch = mNumChannels;
  while (count > 0) {
    int room = block == mBlocks.end() ? -1 : mBlockFrames - offset;
    if (room <= 0) {
      block = nextWriteBlock(block, room == 0);
      offset = 0;
      room = mBlockFrames;
    }
    const int n = std::min(count, room);
    float *d = (*block)->data + channel + static_cast<std::ptrdiff_t>(offset) * nch;
    for (int i = 0; i < n; ++i)
      d[static_cast<std::ptrdiff_t>(i) * nch] = mod(samples[i]);
    samples += n;
    offset += n;
    pos += n;
    count -= n;
  }
  if (offset == mBlockFrames) {
    block = nextWriteBlock(block, true);
    offset = 0;
  }
  mChannelBlock[channel] = block;
  mChannelOffset[channel] = offset;
  mChannelPos[channel].store(pos, std::memory_order_release);
  return mod.value();
}

template <class REAL> void TRNIOBuffer::storeData(const REAL *samples, int frames)
{
  if (mNumChannels <= 0)
    throw TRNError("TRNIOBuffer::storeData: the buffer has no channels", ExcGeneral, -1);
  const std::int64_t pos0 = mChannelPos[0].load(std::memory_order_relaxed);
  for (int c = 1; c < mNumChannels; ++c)
    if (mChannelPos[c].load(std::memory_order_relaxed) != pos0)
      throw TRNError("TRNIOBuffer::storeData cannot write store multi channel input if write "
                     "positions are not synchone)",
                     ExcGeneral, -1);
  Position block = mChannelBlock[0];
  int offset = mChannelOffset[0];
  std::int64_t pos = pos0;
  const int nch = mNumChannels;
  while (frames > 0) {
    int room = block == mBlocks.end() ? -1 : mBlockFrames - offset;
    if (room <= 0) {
      block = nextWriteBlock(block, room == 0);
      offset = 0;
      room = mBlockFrames;
    }
    const int n = std::min(frames, room);
    float *d = (*block)->data + static_cast<std::ptrdiff_t>(offset) * nch;
    const std::ptrdiff_t m = static_cast<std::ptrdiff_t>(n) * nch;
    for (std::ptrdiff_t i = 0; i < m; ++i)
      d[i] = static_cast<float>(samples[i]);
    samples += m;
    offset += n;
    pos += n;
    frames -= n;
  }
  if (offset == mBlockFrames) {
    block = nextWriteBlock(block, true);
    offset = 0;
  }
  for (int c = 0; c < nch; ++c) {
    mChannelBlock[c] = block;
    mChannelOffset[c] = offset;
    mChannelPos[c].store(pos, std::memory_order_release);
  }
}

template <class T> int TRNIOBuffer::transfer(T *out, int frames)
{
  if (frames <= 0 || mNumChannels <= 0)
    return 0;
  std::int64_t readPos = mReadPos.load(std::memory_order_relaxed);
  if (readPos == 0) {
    std::lock_guard<detail::SpinLock> lock(mListLock);
    mReadBlock = mBlocks.begin();
  }
  const std::int64_t available = availableFrames();
  const int n =
      static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(frames, available)));
  const int nch = mNumChannels;
  for (int remaining = n; remaining > 0;) {
    int chunk = std::min(remaining, mBlockFrames - mReadOffset);
    if (chunk == 0) {
      std::lock_guard<detail::SpinLock> lock(mListLock);
      mBlocks.recycle_front(); // the read block, finished
      mReadBlock = mBlocks.begin();
      mReadOffset = 0;
      chunk = std::min(remaining, mBlockFrames);
    }
    if (out) {
      const float *s = (*mReadBlock)->data + static_cast<std::ptrdiff_t>(mReadOffset) * nch;
      const std::ptrdiff_t m = static_cast<std::ptrdiff_t>(chunk) * nch;
      for (std::ptrdiff_t i = 0; i < m; ++i)
        out[i] = detail::convertSample<T>(s[i]);
      out += m;
    }
    mReadOffset += chunk;
    readPos += chunk;
    remaining -= chunk;
  }
  mReadPos.store(readPos, std::memory_order_release);
  return n;
}

// ---- the buffer functions for library users; each but create and delete
// throws TRNError for a null buffer

TRNIOBuffer *createIOBuffer(int blockFrames, int numChannels, void *unused);
void deleteIOBuffer(TRNIOBuffer *iob);
int resetIOBuffer(TRNIOBuffer *iob, int minFrames);
int getNumChannels(TRNIOBuffer *iob);
int readPos(TRNIOBuffer *iob);
int writePos(TRNIOBuffer *iob, int chan);
int getBufferFrames(TRNIOBuffer *iob);
int getNumAvailableFrames(TRNIOBuffer *iob);
int skipData(TRNIOBuffer *iob, int numFrames);
int getData(TRNIOBuffer *iob, short *out, int numFrames);
int getData(TRNIOBuffer *iob, int *out, int numFrames);
int getData(TRNIOBuffer *iob, float *out, int numFrames);
int getData(TRNIOBuffer *iob, double *out, int numFrames);
float storeData(TRNIOBuffer *iob, const float *samples, int numSamples, int channel);
float storeData(TRNIOBuffer *iob, const double *samples, int numSamples, int channel);
void storeData(TRNIOBuffer *iob, const float *samples, int numFrames);
void storeData(TRNIOBuffer *iob, const double *samples, int numFrames);

} // namespace trn_2_103_6

#endif
