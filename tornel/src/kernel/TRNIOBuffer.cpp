/*
 * Buffers multichannel samples in a queue of equally sized blocks that are recycled instead of
 * freed. Each channel writes at its own pace with its own block, offset and position, and the
 * reader may go only as far as the slowest channel. The spin lock guards the block lists, while
 * positions are atomics read without it. initBuffers has to set the geometry before blocks are
 * allocated.
 */
#include "tornel/kernel/TRNIOBuffer.h"

#include <iterator>
#include <string>

#include "tornel/util/checked_size.h"

namespace trn_2_103_6 {

// The end position stands for no block yet, for the reader and for channels alike.
TRNIOBuffer::TRNIOBuffer() : mReadBlock(mBlocks.end()) {}

bool TRNIOBuffer::initBuffers(int blockFrames, int numChannels)
{
  std::int64_t samples = 0;
  if (blockFrames <= 0 || numChannels <= 0 ||
      !trn_internal::checkedProduct(blockFrames, numChannels, INT_MAX, samples))
    return false;
  {
    std::lock_guard<detail::SpinLock> lock(mListLock);
    // Existing blocks were made for the old geometry, so a change is refused as long as any are
    // queued or recycled.
    if (!mBlocks.mQueued.empty() || !mBlocks.mRecycled.empty())
      return false;
  }
  // Atomics cannot be moved by a vector resize, so a new array takes over the positions of the
  // channels that stay and starts added ones at 0.
  auto positions = std::make_unique<std::atomic<std::int64_t>[]>(numChannels);
  for (int c = 0; c < numChannels; ++c)
    positions[c].store(c < mNumChannels ? mChannelPos[c].load() : 0);
  mChannelBlock.assign(static_cast<std::size_t>(numChannels), mBlocks.end());
  mChannelOffset.resize(static_cast<std::size_t>(numChannels), 0);
  mEndFlags.resize(numChannels);
  mChannelPos = std::move(positions);
  mBlockFrames = blockFrames;
  mNumChannels = numChannels;
  return true;
}

TRNIOBuffer::Position TRNIOBuffer::allocateBuffer()
{
  Position pos = mBlocks.end();
  bool reused = false;
  {
    std::lock_guard<detail::SpinLock> lock(mListLock);
    if (!mBlocks.mRecycled.empty() && mBlocks.mRecycled.front()) {
      Block *b = mBlocks.take_recycled();
      pos = mBlocks.push_back(b);
      reused = true;
    }
  }
  if (!reused) {
    // The allocation happens outside the spin lock to keep the time it is held short.
    auto b = std::make_unique<Block>(mNumChannels, mBlockFrames, 0.0f);
    std::lock_guard<detail::SpinLock> lock(mListLock);
    pos = mBlocks.push_back(b.get());
    // Ownership passes to the list only after push_back succeeded; if that throws, the block is
    // still freed.
    b.release();
  }
  // Channels without a block start on this one, so channels that have not written yet begin
  // together.
  for (Position &p : mChannelBlock)
    if (p == mBlocks.end())
      p = pos;
  return pos;
}

// Stocks the recycled list ahead of time, so that a later allocateBuffer can take a block without
// allocating.
void TRNIOBuffer::allocateFreeBuffer()
{
  auto b = std::make_unique<Block>(mNumChannels, mBlockFrames, 0.0f);
  std::lock_guard<detail::SpinLock> lock(mListLock);
  mBlocks.mRecycled.push_back(b.get());
  b.release();
  ++mBlocks.mNumRecycled;
}

void TRNIOBuffer::reset()
{
  {
    std::lock_guard<detail::SpinLock> lock(mListLock);
    // Blocks go to the recycled list, so their memory stays for the next run.
    while (!mBlocks.mQueued.empty())
      mBlocks.recycle_front();
    mReadBlock = mBlocks.end();
  }
  for (int c = 0; c < mEndFlags.size(); ++c)
    mEndFlags[c] = 0;
  for (int c = 0; c < mNumChannels; ++c) {
    mChannelBlock[c] = mBlocks.end();
    mChannelOffset[c] = 0;
    mChannelPos[c].store(0, std::memory_order_release);
  }
  mReadOffset = 0;
  mReadPos.store(0, std::memory_order_release);
}

TRNIOBuffer::Position TRNIOBuffer::nextWriteBlock(Position block, bool full)
{
  if (full && block != mBlocks.end()) {
    std::lock_guard<detail::SpinLock> lock(mListLock);
    // Another channel may already have moved on and appended the next block; this one then joins
    // it, which keeps the channels of a frame in the same block.
    const Position next = std::next(block);
    if (next != mBlocks.end())
      return next;
  }
  return allocateBuffer();
}

void TRNIOBuffer::fillData(int count, int channel)
{
  static const float zeros[256] = {};
  identic<float> mod;
  while (count > 0) {
    // Writes silence in pieces of up to 256: a count of 600 becomes 256, 256 and 88. A count of
    // zero or less writes nothing.
    const int n = count < 256 ? count : 256;
    storeData(zeros, n, channel, mod);
    count -= n;
  }
}

std::int64_t TRNIOBuffer::writePosition(int channel) const
{
  if (channel < 0 || channel >= mNumChannels)
    return 0;
  return mChannelPos[channel].load(std::memory_order_acquire);
}

std::int64_t TRNIOBuffer::availableFrames() const
{
  if (mNumChannels <= 0)
    return 0;
  std::int64_t least = mChannelPos[0].load(std::memory_order_acquire);
  for (int c = 1; c < mNumChannels; ++c)
    least = std::min(least, mChannelPos[c].load(std::memory_order_acquire));
  // With channels at 512 and 300 and the reader at 100, 200 frames are ready.
  return std::max<std::int64_t>(0, least - mReadPos.load(std::memory_order_relaxed));
}

void TRNIOBuffer::checkChannel(int channel) const
{
  if (channel < 0 || channel >= mNumChannels)
    throw TRNError("TRNIOBuffer::storeData: no channel " + std::to_string(channel) + " in a " +
                       "buffer of " + std::to_string(mNumChannels) + " channels",
                   ExcGeneral, -1);
}

} // namespace trn_2_103_6
