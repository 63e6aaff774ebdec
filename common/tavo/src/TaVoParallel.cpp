/*
 * Sends the same input through several branches and joins their outputs side by side into one
 * wider frame. The merge object is the receiver of each branch. For every stream call startCycle
 * resets its counters, then the branches run one after another, and each reaches the merge during
 * its own turn. count tells the merge how many calls have come in, and paridx, where the merge
 * needs it, which branch is running. The merge calls the next module once the last branch has
 * delivered.
 */
#include "tavo/TaVoParallel.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

// Largest merge buffer, in floats, that a description may ask for.
constexpr unsigned long long kMaxMergeFloats = 1ull << 28;

} // namespace

TaVoParallel::TaVoMerge::TaVoMerge(Parent *parent)
    : TaVo(parent),
      count(0),
      paridx(0),
      numpar(0),
      paroffset{},
      parwidth{},
      framesize(0),
      time(0),
      numrows(0),
      numframes(0)
{}

TaVoParallel::TaVoMerge::~TaVoMerge() {}

void TaVoParallel::TaVoMerge::append_labels(const char **labels, unsigned int n)
{
  unsigned int total = sa.numLabels + n;
  if (total == 0) {
    sa.numLabels = 0;
    return;
  }
  // A negative labels_alloc marks an array that was not allocated here, so it is replaced but not
  // deleted.
  if (sa.labels_alloc < 0 || static_cast<unsigned int>(sa.labels_alloc) < total) {
    const char **grown = new const char *[total]();
    if (sa.labels)
      std::copy(sa.labels, sa.labels + sa.numLabels, grown);
    if (sa.labels_alloc >= 0)
      delete[] sa.labels;
    sa.labels = grown;
    sa.labels_alloc = static_cast<int32_t>(total);
  }
  labelstore.resize(total);
  for (unsigned int i = sa.numLabels; i < total; i++) {
    const char *l = labels ? labels[i - sa.numLabels] : nullptr;
    // A missing label becomes an empty string, which keeps label positions in line with the merged
    // columns.
    labelstore[i] = l ? l : "";
  }
  // Resizing labelstore can move its strings, so the older pointers are renewed too, not just the
  // new ones.
  for (unsigned int i = 0; i < total; i++)
    sa.labels[i] = labelstore[i].c_str();
  sa.numLabels = total;
}

int TaVoParallel::TaVoMerge::streamAttributes(bool hasTimeTags, double rate, double offset,
                                              unsigned int width, unsigned int height,
                                              const char **labels, bool hasVarSize, double domain,
                                              unsigned int maxFrames)
{
  bool error = false;
  if (count < 0)
    count = 0;
  if (count >= kMaxBranches) {
    signalError("Too many parallel streams: at most 64 can be merged.");
    return -1;
  }
  // The first branch sets the attributes that the later ones are compared with.
  if (count == 0) {
    sa.hasTimeTags = hasTimeTags ? 1 : 0;
    sa.rate = rate;
    sa.offset = offset;
    sa.dims[0] = width;
    sa.dims[1] = height;
    sa.hasVarSize = hasVarSize;
    sa.domain = domain;
    sa.maxFrames = maxFrames;
    sa.numLabels = 0;
    append_labels(labels, width);
    paroffset[0] = 0;
    parwidth[0] = static_cast<int>(width);
  } else {
    // A branch with an empty frame is not checked for compatibility.
    if (width != 0 && height != 0) {
      std::ostringstream text;
      if (sa.hasTimeTags != (hasTimeTags ? 1 : 0))
        text << "Streams must be either all sampled or all timetagged (" << sa.hasTimeTags
             << " vs. " << (hasTimeTags ? 1 : 0) << ").  ";
      if (!(rate == sa.rate))
        text << "Streams differ in rate (" << sa.rate << " and " << rate << ").  ";
      if (height != sa.dims[1])
        text << "Streams differ in frame height (" << sa.dims[1] << " and " << height << ").  ";
      if (sa.hasVarSize || hasVarSize)
        text << "Only streams with fixed frame size can be put in parallel.  ";
      if (!text.str().empty()) {
        signalError("Incompatible parallel streams: " + text.str());
        // Remembered instead of returned at once, so the labels, widths and count below are still
        // updated.
        error = true;
      }
    }
    append_labels(labels, width);
    sa.dims[0] += width;
    // Each branch starts where the previous one ends: widths 3, 2 and 4 give offsets 0, 3 and 5.
    paroffset[count] = paroffset[count - 1] + parwidth[count - 1];
    parwidth[count] = static_cast<int>(width);
    // The merged calls carry as many frames as the largest branch.
    sa.maxFrames = std::max(sa.maxFrames, maxFrames);
  }
  count++;
  // Until the last branch has described itself the total width is unknown, so nothing is passed on
  // yet.
  if (count != numpar)
    return error ? -1 : 0;

  // Calculated in 64 bits because the product may exceed an int, the type of framesize. On refusal
  // framesize stays 0, which makes frames return -1.
  unsigned long long fs = static_cast<unsigned long long>(sa.dims[0]) * sa.dims[1];
  if (fs * sa.maxFrames > kMaxMergeFloats || fs > 0x7FFFFFFFull) {
    framesize = 0;
    buffer.clear();
    signalError("Merged parallel stream too large.");
    return -1;
  }
  framesize = static_cast<int>(fs);
  // Sized for the largest block here, so frames only has to fill it.
  buffer.assign(fs * sa.maxFrames, 0.0f);
  if (error)
    return -1;
  return propagateStreamAttributes(sa.hasTimeTags != 0, sa.rate, sa.offset, sa.dims[0], sa.dims[1],
                                   sa.labels, sa.hasVarSize, sa.domain, sa.maxFrames);
}

int TaVoParallel::TaVoMerge::frames(double t, double, float *values, unsigned int size,
                                    unsigned int num)
{
  if (count >= numpar) {
    printf("TaVoMerge::frames(%f): ARGH! count_ %d >= numpar_ %d\n", t, count, numpar);
    count = numpar - 1;
  }
  if (paridx < 0 || paridx >= numpar || paridx >= kMaxBranches)
    return -1;
  // Frames without a complete merged description cannot be placed.
  if (framesize <= 0 || static_cast<unsigned long long>(framesize) !=
                            static_cast<unsigned long long>(sa.dims[0]) * sa.dims[1])
    return -1;

  const int w = parwidth[paridx];
  // The row count follows from the branch's own width: 6 values at width 3 are 2 rows. A zero
  // width would divide by zero and counts as one row.
  const unsigned int rows = w > 0 ? size / static_cast<unsigned int>(w) : 1;
  // The first delivery in a cycle fixes time, rows and frame count for all branches. The part in
  // use is set to zero, so columns that a branch doesn't fill come out as 0. The frame count is
  // cut to what the buffer holds.
  if (count <= 0) {
    time = t;
    numrows = static_cast<int>(std::min(rows, sa.dims[1]));
    const size_t capacity = buffer.size() / static_cast<size_t>(framesize);
    numframes = static_cast<int>(std::min<size_t>(num, capacity));
    std::fill(buffer.begin(), buffer.begin() + static_cast<size_t>(framesize) * numframes, 0.0f);
    count = 0;
  }
  count++;

  const unsigned int width = sa.dims[0];
  const unsigned int nf = std::min(num, static_cast<unsigned int>(numframes));
  const unsigned int nr = std::min(rows, static_cast<unsigned int>(numrows));
  if (w > 0 && static_cast<unsigned int>(paroffset[paridx] + w) <= width) {
    for (unsigned int i = 0; i < nf; i++)
      for (unsigned int r = 0; r < nr; r++) {
        // For widths 3 and 2 and height 2, a merged row has 5 values and a frame 10. Row 1 of the
        // second branch in frame 0 is read from values + 2 and written to positions 8 and 9.
        const float *src = values + static_cast<size_t>(i) * size + static_cast<size_t>(r) * w;
        float *dst = buffer.data() + static_cast<size_t>(i) * framesize +
                     static_cast<size_t>(r) * width + paroffset[paridx];
        std::copy(src, src + w, dst);
      }
  }

  // The branch index decides, not the count, so the block goes out even if an earlier branch sent
  // nothing; its columns are then 0.
  if (paridx == numpar - 1)
    return propagateFrames(time, 0, buffer.data(), width * static_cast<unsigned int>(numrows),
                           static_cast<unsigned int>(numframes));
  return 0;
}

int TaVoParallel::TaVoMerge::finalize(double inputEnd)
{
  // The end time of the first branch is the one passed on, after all branches have finished.
  if (count == 0)
    time = inputEnd;
  count++;
  if (count == numpar)
    return propagateFinalize(time);
  return 0;
}

int TaVoParallel::TaVoMerge::reset()
{
  // Counts the branches so that the next module is reset once, not once per branch.
  count++;
  if (count == numpar)
    return propagateReset();
  return 0;
}

// merge is a member, so the branches' pointers to it are valid only as long as this object exists.
TaVoParallel::TaVoParallel(Parent *parent) : TaVo(parent), merge(parent) {}

TaVoParallel::~TaVoParallel() {}

bool TaVoParallel::add(TaVo *branch)
{
  if (!branch) {
    signalError("Cannot add a missing module as a parallel branch.");
    return false;
  }
  // The merge keeps offsets and widths in arrays indexed by branch, so the number is limited here
  // already.
  if (receivers.size() >= static_cast<size_t>(kMaxBranches)) {
    signalError("Too many parallel branches: at most 64 are allowed.");
    return false;
  }
  receivers.push_back(branch);
  // Replaces any receiver the branch had, so its output goes only to the merge.
  branch->setReceiver(&merge, false);
  return true;
}

void TaVoParallel::setParent(Parent *p)
{
  parent = p;
  for (TaVo *b : receivers)
    b->setParent(p);
}

// Must run before each round of calls, because the merge's methods all use the same counter. It
// also discards what is left of a round that stopped at an error.
void TaVoParallel::startCycle()
{
  merge.numpar = static_cast<int>(receivers.size());
  merge.count = 0;
  merge.paridx = 0;
}

int TaVoParallel::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                                   unsigned int height, const char **labels, bool hasVarSize,
                                   double domain, unsigned int maxFrames)
{
  startCycle();
  // With no branches this returns 0, while the other calls return -1.
  int result = 0;
  for (size_t i = 0; i < receivers.size(); i++) {
    merge.paridx = static_cast<int>(i);
    result = receivers[i]->streamAttributes(hasTimeTags, rate, offset, width, height, labels,
                                            hasVarSize, domain, maxFrames);
    if (result < 0)
      return result;
  }
  return result;
}

int TaVoParallel::frames(double time, double weight, float *values, unsigned int size,
                         unsigned int num)
{
  startCycle();
  int result = -1;
  for (size_t i = 0; i < receivers.size(); i++) {
    // Set before the call, since the branch reaches the merge within it and its columns are placed
    // by this index.
    merge.paridx = static_cast<int>(i);
    result = receivers[i]->frames(time, weight, values, size, num);
    if (result < 0)
      return result;
  }
  return result;
}

int TaVoParallel::segment(double time, bool start)
{
  startCycle();
  int result = -1;
  for (size_t i = 0; i < receivers.size(); i++) {
    merge.paridx = static_cast<int>(i);
    result = receivers[i]->segment(time, start);
    if (result < 0)
      return result;
  }
  return result;
}

int TaVoParallel::reset()
{
  startCycle();
  int result = -1;
  // paridx stays at 0 here and in finalize, because for these calls the merge only counts.
  for (TaVo *b : receivers) {
    result = b->reset();
    if (result < 0)
      return result;
  }
  return result;
}

int TaVoParallel::finalize(double inputEnd)
{
  startCycle();
  int result = -1;
  for (TaVo *b : receivers) {
    result = b->finalize(inputEnd);
    if (result < 0)
      return result;
  }
  return result;
}

void TaVoParallel::setReceiver(TaVo *receiver, bool add)
{
  // The receivers list of this object holds the branches, so the next module is attached to the
  // merge instead.
  merge.setReceiver(receiver, add);
}
