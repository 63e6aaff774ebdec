/*
 * Collects training frames over several train calls and relaxes them in one go. setup sizes one
 * store for all tracks and announces a stream of two values to the receivers; each train call then
 * copies its blocks into the store. The call that brings the last buffer of the last track runs
 * the relaxation and trains the receivers. From then on the previous result, not the caller's
 * data, is what train copies in.
 */
#include "vamo/VaMoDistribute.h"

#include <algorithm>
#include <climits>

VaMoDistribute::VaMoDistribute(TaVo::Parent *parent, Vamo *receiver)
    : Vamo(parent, receiver),
      space(std::make_unique<TenSaSpace::TenSa>()),
      region(std::make_unique<TenSaSpace::Square>(1.0f, 0.0f, 0.0f))
{}

int VaMoDistribute::streamAttributes(bool hasTimeTags, double rate, double offset,
                                     unsigned int width, unsigned int height, const char **labels,
                                     bool hasVarSize, double domain, unsigned int maxFrames)
{
  return propagateStreamAttributes(hasTimeTags, rate, offset, width, height, labels, hasVarSize,
                                   domain, maxFrames);
}

int VaMoDistribute::frames(double time, double weight, float *values, unsigned int size,
                           unsigned int num)
{
  return propagateFrames(time, weight, values, size, num);
}

int VaMoDistribute::setup(int numbuffers, int numtracks, const int *numframes,
                          TaVoStreamAttributes **streamattrs)
{
  if (!streamattrs || !streamattrs[0] || (numbuffers > 0 && !numframes) || numtracks < 1)
    return -1;
  long long total = 0;
  for (int b = 0; b < numbuffers; ++b) {
    if (numframes[b] < 0)
      return -1;
    total += numframes[b];
  }
  const TaVoStreamAttributes &first = *streamattrs[0];
  const long long size = static_cast<long long>(first.width()) * first.height();
  if (total > INT_MAX || size > INT_MAX || total * size * numtracks > (1LL << 31))
    return -1;
  numBuffers = numbuffers;
  numTracks = numtracks;
  totalFrames = numbuffers > 0 ? static_cast<int>(total) : 0;
  frameSize = static_cast<int>(size);
  // A point needs two values. The members are already set here, which is why train repeats this
  // test instead of relying on the result of setup.
  if (frameSize < 2)
    return -1;
  inputPoints.resize(static_cast<size_t>(numTracks) * static_cast<size_t>(totalFrames) *
                         static_cast<size_t>(frameSize),
                     0.0f);
  outAttrs = first;
  outAttrs.dims[0] = 2;
  outAttrs.dims[1] = 1;
  // Every output record holds all the points, so each count is the total: input blocks of 3 and 5
  // frames are announced as 8 and 8.
  std::vector<int> counts(static_cast<size_t>(std::max(numBuffers, 0)), totalFrames);
  TaVoStreamAttributes *attrs[] = {&outAttrs};
  return propagateSetup(numBuffers, 1, counts.data(), attrs);
}

int VaMoDistribute::train(int itercount, int trackindex, int numbuf, const vamo_buffer *buffers)
{
  // Without a setup of at least one buffer there is no share to divide.
  if (numbuf < 1 || !buffers || numBuffers < 1 || frameSize < 2)
    return -1;
  if (trackindex < 0 || trackindex >= numTracks)
    return -1;
  // Integer division: 10 frames in 3 buffers give a share of 3. Rounding down keeps numBuffers
  // shares within totalFrames, so the writes below stay inside inputPoints.
  const size_t share = static_cast<size_t>(totalFrames / numBuffers);
  const size_t block = share * static_cast<size_t>(frameSize);
  const bool warm = !outputBuffers.empty();
  const int count = std::min(numbuf, numBuffers);
  for (int i = 0; i < count; ++i) {
    if (block > 0) {
      // What the source holds: a previous result of 2 x totalFrames values
      // shared by every record, or the caller's block; zeros after it.
      const float *src = nullptr;
      size_t held = 0;
      if (warm) {
        src = outputPoints.data();
        held = outputPoints.size();
      } else if (buffers[i].data && buffers[i].numframes > 0) {
        src = buffers[i].data;
        held = static_cast<size_t>(buffers[i].numframes) * static_cast<size_t>(frameSize);
      }
      const size_t n = std::min(block, held);
      // Tracks of one buffer lie side by side. With 2 tracks and a block of 12 values, track 1 of
      // buffer 2 starts at (1 + 2 * 2) * 12 = 60.
      float *dst = inputPoints.data() +
                   (static_cast<size_t>(trackindex) + static_cast<size_t>(i) * numTracks) * block;
      if (n > 0)
        std::copy(src, src + n, dst);
      std::fill(dst + n, dst + block, 0.0f);
    }
    // The relaxation needs the complete store, so tracks must arrive with the last one at the end.
    if (i == numBuffers - 1 && trackindex == numTracks - 1 && totalFrames > 0) {
      region = std::make_unique<TenSaSpace::Square>(1.0f, 20.0f, 20.0f);
      space->set_points(totalFrames, frameSize, inputPoints.data(), region.get(), true);
      space->update();
      // Clearing the old result loses nothing, as the loop has already copied what it needs from
      // it into inputPoints.
      outputPoints.assign(2 * static_cast<size_t>(totalFrames), 0.0f);
      space->get_points_scaled(outputPoints.data());
      // All records share the one point array. Filling outputBuffers is also what makes later
      // train calls start from outputPoints.
      outputBuffers.assign(static_cast<size_t>(numBuffers),
                           vamo_buffer{totalFrames, outputPoints.data(), nullptr, false, nullptr});
      return propagateTrain(itercount, trackindex, numBuffers, outputBuffers.data());
    }
  }
  // Reached when the call only stored its blocks and no relaxation ran; the receivers were not
  // trained.
  return -1;
}
