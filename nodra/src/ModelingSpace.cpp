/*
 * Runs a graph of frame descriptors over a stream of audio samples. The constructor checks the
 * settings and derives frame, hop, FFT and buffer sizes; after that the order is add_desc, init,
 * push and finalize. Samples pass through the optional resampler into a ring buffer, from which
 * consume cuts overlapping frames into frameBuffer and runs the descriptors in dependency order.
 * Descriptors exchange results through the per-type frame stores in registry, which FrameReader
 * and FrameWriter look up by type.
 */
#include "nodra/ModelingSpace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "nodra/FD_Spectrum.h"

namespace quenordescriptor_float {

namespace {
constexpr double kMaxFrameLength = 1 << 20;
constexpr long kMaxFftSize = 1L << 22;

template <class T> std::string str(T v)
{
  std::ostringstream s;
  s << v;
  return s.str();
}
[[noreturn]] void fail(const std::string &text)
{
  throw LLDException(text);
}
// The resampler's rates, refused first when negative, not a number or beyond int.
int checkedRate(float rate, const char *what)
{
  // Negating the whole range test also catches NaN, for which both comparisons are false.
  if (!(rate >= 0 && rate < 2147483648.0f))
    fail(std::string(what) + str(rate) + ")");
  return static_cast<int>(rate);
}
} // namespace

const float ModelingSpace::s_defaultReducedBands[8] = {250, 500, 500, 1000, 1000, 2000, 2000, 4000};

// The record owns the matrices that init allocates with new, so pointers handed out by last_frames
// die with it.
LLDMetaInfo::~LLDMetaInfo()
{
  for (auto *f : frames)
    delete f;
}

ModelingSpace::ModelingSpace(float sampleRate_, float targetRate_, float maxFrequency_,
                             float frameDuration, float hopDuration, const ChromaInit &chroma_,
                             bool flag_, int maxBlock, int fftPadding, int numBands_,
                             const dorix::exDoriXMatrix<const float> &bands, int numMFCCs_,
                             int numAutoCorrCoeffs_, int numHarmonics_, float centeringDuration)
    : sampleRate(sampleRate_),
      targetRate(targetRate_),
      maxFrequency(maxFrequency_),
      chroma(chroma_),
      flag(flag_),
      resampler(checkedRate(sampleRate_, "invalid sampling rate specified ("),
                checkedRate(targetRate_, "invalid resampling rate specified ("), maxBlock),
      maxBlock_(std::max(maxBlock, 0))
{
  // Has to be decided before the next line overwrites sampleRate, which from then on holds the
  // rate after resampling.
  resampling = sampleRate != targetRate;
  sampleRate = targetRate;
  if (maxFrequency < 500 || maxFrequency > 0.5f * targetRate)
    fail("invalid max frequency specified (" + str(maxFrequency) + "); cannot be more than " +
         str(0.5f * targetRate) + " Hz or less than 500 Hz\n");
  // Lengths are checked in double before any conversion to int.
  const double frameSamples = std::round(static_cast<double>(targetRate * frameDuration));
  if (frameDuration < 0 || !(frameSamples < kMaxFrameLength))
    fail("invalid frame length specified (" + str(frameDuration) + ")");
  frameLength = static_cast<int>(std::roundf(targetRate * frameDuration));
  // An odd length gives the frame a middle sample and lets lc - frameLength below divide evenly by
  // 2. At 8000 Hz, 0.03 s gives 240 samples, which becomes 241.
  if (frameLength % 2 == 0)
    ++frameLength;
  if (hopDuration < 0 || hopDuration > frameDuration)
    fail("invalid hop size specified (" + str(hopDuration) + ")");
  hopLength = static_cast<int>(std::roundf(targetRate * hopDuration));
  // A hop rounded to 0 would leave the ring's read position in place, and consume would cut the
  // same frame forever.
  if (hopLength < 1)
    fail("invalid hop size specified (" + str(hopDuration) + ")");
  if (fftPadding < 0)
    fail("invalid FFT padding factor specified (" + str(fftPadding) + ")");
  // Finds the smallest power of two that holds the frame, then doubles it once per padding step:
  // 241 gives 256, and a padding of 1 makes it 512.
  long fft = 1;
  while (fft < frameLength)
    fft *= 2;
  // The size test ends the loop at the first doubling past the limit, so a huge padding factor
  // cannot overflow fft.
  for (int i = 0; i < fftPadding && fft <= kMaxFftSize; ++i)
    fft *= 2;
  if (fft > kMaxFftSize)
    fail("invalid FFT padding factor specified (" + str(fftPadding) + ")");
  fftSize = static_cast<int>(fft);
  frameBuffer.assign(static_cast<std::size_t>(frameLength), 0.0f);
  // Depends on frameLength, so it has to stay below the length calculation.
  setWindow(blackman);
  if (numBands_ < 0)
    fail("invalid number of bands specified (" + str(numBands_) + ")");
  numBands = numBands_;
  if (bands.rows != 2)
    fail("invalid definition of reduced bands specified (" + str(bands.rows) + " rows)");
  reducedBands = dorix::DoriXMatrix<float>(2, bands.cols, 0.0f);
  for (int c = 0; c < bands.cols; ++c) {
    const float lo = bands(0, c), hi = bands(1, c);
    if (hi < 0 || lo < 0 || lo > hi)
      fail("invalid reduced band definition " + str(lo) + " " + str(hi));
    reducedBands(0, c) = lo;
    reducedBands(1, c) = hi;
  }
  if (numMFCCs_ < 0)
    fail("invalid number of MFCCs specified (" + str(numMFCCs_) + ")");
  if (numAutoCorrCoeffs_ < 0)
    fail("invalid number of auto-correlation coefficients specified (" + str(numAutoCorrCoeffs_) +
         ")");
  if (numHarmonics_ < 0)
    fail("invalid number of harmonics specified (" + str(numHarmonics_) + ")");
  numMFCCs = numMFCCs_;
  numAutoCorrCoeffs = numAutoCorrCoeffs_;
  numHarmonics = numHarmonics_;
  for (int i = 0; i < chroma.sfmBands.length; ++i) {
    const float v = chroma.sfmBands[i];
    if (v < 0 || (i > 0 && v < chroma.sfmBands[i - 1]))
      fail("invalid band definitions for chroma sfm (" + str(v) + ")");
  }
  if (chroma.lowFrequency < 0)
    fail("invalid min chroma frequency (" + str(chroma.lowFrequency) + ")");
  if (chroma.lowFrequency >= chroma.highFrequency)
    fail("invalid max chroma frequency (" + str(chroma.highFrequency) + ")");
  if (chroma.resolution <= 0)
    fail("invalid chroma resolution (" + str(chroma.resolution) + ")");
  if (centeringDuration > 0) {
    if (centeringDuration < frameDuration)
      fail("invalid centering length " + str(centeringDuration) + " is shorter than frame length");
    if (!(std::round(static_cast<double>(centeringDuration * targetRate)) < kMaxFrameLength))
      fail("invalid centering length " + str(centeringDuration) + " is shorter than frame length");
    int lc = static_cast<int>(std::roundf(centeringDuration * targetRate));
    if (lc % 2 == 0)
      ++lc;
    // The first frame sits in the middle of the centering window. With frameLength 241 and lc 481,
    // 120 samples are dropped and frameSpan is 361; a frame uses the first 241 of those, and the
    // other 120 just have to have arrived.
    skipSamples = (lc - frameLength) / 2;
    frameSpan = lc - skipSamples;
  } else {
    frameSpan = frameLength;
    skipSamples = 0;
  }
  // Exact integer sizing: DoProcess writes without a check.
  long long cap = maxBlock_;
  if (resampler.active)
    cap = (static_cast<long long>(resampler.upFactor) * maxBlock_ + resampler.downFactor - 1) /
          resampler.downFactor;
  resampledBuffer.resize(static_cast<int>(cap));
  // consume writes only while less than one frameSpan is waiting, so this size suits input of any
  // length.
  ringBuffer.reset(new RingBuffer<float>(4 * static_cast<std::size_t>(frameSpan) + 1));
}

ModelingSpace::~ModelingSpace() = default;

void ModelingSpace::setWindow(windowTypes type)
{
  const float fl = static_cast<float>(frameLength);
  // Remainder of the length divided by 2, worked out in float: 241 gives 241 - 2 * 120 = 1.
  const int r = static_cast<int>(fl - 2 * std::floor((fl + fl * 1.1920929e-07f) * 0.5f));
  if (r != 0 && r != 1)
    fail("invalid window size");
  windowGain = utils::FD_Window(type, frameLength, window);
}

void ModelingSpace::add_desc(AbstractDescriptor *d, const std::type_info &key)
{
  // A descriptor added after init would have no place in the sequence and no frames allocated.
  if (!schedule.sequence.empty())
    fail("invalid attachment after graph computation");
  auto it = registry.find(Loki::TypeInfo(key));
  if (it != registry.end())
    fail(std::string("descriptor ") + it->second->descriptor->name() + " (" +
         it->second->descriptor->family() + ") already attached");
  registry.emplace(Loki::TypeInfo(key), std::make_unique<LLDMetaInfo>(d));
}

void ModelingSpace::desc_not_found(Loki::TypeInfo key) const
{
  fail(std::string("descriptor ") + key.name() + " not present");
}

// Depth-first walk that appends a descriptor after all its dependencies, so running the sequence
// from front to back finds the inputs ready. State 2 marks a descriptor still being expanded and
// state 1 a finished one; meeting state 2 again means the dependencies form a loop.
void ModelingSpace::addUnit(Loki::TypeInfo key)
{
  auto it = registry.find(key);
  if (it == registry.end())
    desc_not_found(key);
  LLDMetaInfo &m = *it->second;
  if (m.state == 1)
    return;
  if (m.state == 2)
    fail(std::string("cyclic dependency for descriptor ") + m.descriptor->name());
  m.state = 2;
  for (const Loki::TypeInfo &dep : m.descriptor->dependencies)
    addUnit(dep);
  schedule.sequence.push_back(m.descriptor);
  m.state = 1;
}

AbstractDescriptor *ModelingSpace::descriptor(const std::type_info &key) const
{
  return meta(key)->descriptor;
}

// The result is not null for a registered type, and an unknown type throws, so callers use the
// pointer unchecked.
LLDMetaInfo *ModelingSpace::meta(const std::type_info &key) const
{
  auto it = registry.find(Loki::TypeInfo(key));
  if (it == registry.end())
    desc_not_found(Loki::TypeInfo(key));
  return it->second.get();
}

void ModelingSpace::init(fft_list_s *list, int inputLength, int extraInput, int extraResampled)
{
  if (!schedule.sequence.empty())
    fail("the modeling space cannot be initialized twice");
  for (auto &entry : registry) {
    AbstractDescriptor *d = entry.second->descriptor;
    // Checked here as well as in addUnit because this message can name the descriptor that has the
    // unmet dependency.
    for (const Loki::TypeInfo &dep : d->dependencies)
      if (registry.find(dep) == registry.end())
        fail(std::string("missing dependency ") + dep.name() + " for descriptor " + d->name() +
             " (" + d->family() + ")");
    addUnit(entry.first);
  }
  fftList = list;

  // E is the number of frames the whole input will yield, or -1 when the input length is unknown.
  int E = -1;
  if (inputLength >= 0) {
    float M = static_cast<float>(inputLength);
    if (resampler.active)
      M = std::ceil(static_cast<float>(resampler.upFactor) * static_cast<float>(inputLength) /
                    static_cast<float>(resampler.downFactor));
    const float e = (resampling && extraResampled > 0) ? static_cast<float>(extraResampled) : 0;
    // frameLength - 2 * frameSpan equals minus the samples needed before the first frame, skipped
    // ones included. With 1000 samples, both lengths 241 and a hop of 80, this is floor(759 / 80)
    // = 9, so E becomes 10.
    const float Ep = std::floor((M + static_cast<float>(std::max(extraInput, 0)) + e +
                                 static_cast<float>(frameLength - 2 * frameSpan)) /
                                static_cast<float>(hopLength));
    E = Ep < 0 ? 0 : static_cast<int>(Ep) + 1;
  }

  // Going in sequence order means a dependency's delay is already set when its offset is read
  // here. The delay s is the largest offset among the inputs, counted without their initial
  // frames, and at least 1.
  for (AbstractDescriptor *d : schedule.sequence) {
    int s = 1;
    for (const Loki::TypeInfo &dep : d->dependencies) {
      const AbstractDescriptor *p = registry.find(dep)->second->descriptor;
      s = std::max(s, p->offset() - p->initialFrames);
    }
    d->delay = s;
    for (const Loki::TypeInfo &dep : d->dependencies) {
      AbstractDescriptor *p = registry.find(dep)->second->descriptor;
      if (p->storage != RecentFrames)
        continue;
      const int oi = p->offset() - p->initialFrames;
      // Frames that p must keep so that d still finds them when it runs. With cycleFrames, span
      // and oi all 1, s = 1 gives 1 + (-1) + 2 - 1 = 1 frame; if another input raises s to 3, p
      // has to keep 3.
      int v = d->cycleFrames / p->span() + (s - 2) + std::max(2, oi) - oi;
      if (E >= 0)
        v = std::min(v, E);
      // With several users, the most demanding one decides.
      p->lifeFrames = std::max(p->lifeFrames, v);
    }
  }

  schedule.init(fftList);

  for (auto &entry : registry) {
    LLDMetaInfo &m = *entry.second;
    AbstractDescriptor *d = m.descriptor;
    int life = d->lifeFrames;
    // A lifeFrames of -1 means the store is sized from the total frame count, which needs a known
    // input length.
    if (life == -1) {
      if (E == -1)
        fail(std::string("descriptor ") + d->name() + " (" + d->family() +
             ") has undefined lifeFrames but no input size was provided");
      life = d->outputFrames(E);
    }
    life = std::max(life, 0);
    if (d->storage == AllFrames)
      m.triggers.resize(static_cast<std::size_t>(life), d->trigger());
    // Dimensions and variations are read after schedule.init, as they stand then; later changes do
    // not resize these matrices.
    const int rows = std::max(d->dimensions, 0), cols = std::max(d->variations, 0);
    for (int i = 0; i < life; ++i)
      m.frames.push_back(new dorix::DoriXMatrix<float>(rows, cols, 0.0f));
    // position is the 1-based slot of the newest frame. Initial frames count as already written
    // and read as zeros.
    m.position = d->initialFrames;
    m.frameCount = d->initialFrames;
  }

  // The buffer is only ever enlarged here, never cut below the size the constructor worked out for
  // a full block.
  const int grow =
      resampling ? std::max(std::max(extraInput, extraResampled), resampler.delay) : extraInput;
  if (grow != 0 && grow > resampledBuffer.length)
    resampledBuffer.resize(grow);
}

unsigned ModelingSpace::push(const float *samples, unsigned count)
{
  if (!resampler.active)
    return consume(samples, count);
  unsigned frames = 0;
  // Longer pushes than the block size go through in block-size pieces.
  const unsigned block = maxBlock_ > 0 ? static_cast<unsigned>(maxBlock_) : 0;
  // With maxBlock_ 1024, a push of 2500 samples runs as 1024, 1024 and 452. A block size of 0 goes
  // through once with n = 0 and then stops instead of looping forever.
  do {
    const unsigned n = std::min(count, block);
    // New samples go in behind the first tapsPerPhase - 1 slots of the input buffer, which this
    // copy leaves untouched.
    if (n > 0)
      std::memcpy(resampler.inputBuffer.data + resampler.tapsPerPhase - 1, samples,
                  sizeof(float) * n);
    dorix::VectorRange<float> out(resampledBuffer.data, resampledBuffer.length);
    const unsigned got = resampler.DoProcess(n, out);
    frames += consume(resampledBuffer.data, got);
    samples += n;
    count -= n;
  } while (count > 0 && block > 0);
  return frames;
}

unsigned ModelingSpace::consume(const float *samples, unsigned count)
{
  if (count == 0)
    return 0;
  // The skip can stretch over several calls: with 120 samples to drop, a first call of 100 uses
  // them all up and leaves 20 for the next.
  const unsigned skip = std::min(count, static_cast<unsigned>(std::max(skipSamples, 0)));
  samples += skip;
  count -= skip;
  skipSamples -= static_cast<int>(skip);
  RingBuffer<float> &ring = *ringBuffer;
  const std::size_t cap = ring.capacity;
  unsigned frames = 0;
  for (;;) {
    // Waiting frames are handled before more input is copied, so less than one frameSpan remains
    // when the function returns.
    if (ring.available() >= static_cast<std::size_t>(frameSpan)) {
      const std::size_t avail = ring.available();
      for (int i = 0; i < frameLength; ++i)
        frameBuffer[static_cast<std::size_t>(i)] =
            static_cast<std::size_t>(i) < avail ? ring.data[(ring.read + i) % cap] : 0.0f;
      // Moves on by the hop, not the frame length, so neighbouring frames overlap. The constructor
      // keeps the hop no longer than the frame, so read cannot pass write.
      ring.read = (ring.read + static_cast<std::size_t>(hopLength)) % cap;
      for (AbstractDescriptor *d : schedule.sequence)
        d->schedule();
      ++frames;
      // Called after the whole sequence has run, so the hook sees this frame's results.
      if (frameHook)
        frameHook(frameHookUser);
    } else if (count > 0) {
      std::size_t n = std::min(ring.room(), static_cast<std::size_t>(count));
      count -= static_cast<unsigned>(n);
      while (n > 0) {
        // Copies up to the physical end of the ring, then carries on at index 0. With a capacity
        // of 965 and write at 900, 100 samples go in as 65 and 35.
        const std::size_t run = std::min(n, cap - ring.write);
        std::memcpy(ring.data.data() + ring.write, samples, sizeof(float) * run);
        ring.write = (ring.write + run) % cap;
        samples += run;
        n -= run;
      }
    } else {
      return frames;
    }
  }
}

// Hands out the next slot of the store and makes it the newest frame. The matrix is not cleared:
// once the store has wrapped it still holds old values, so the writer must set every element it
// wants defined.
dorix::DoriXMatrix<float> *ModelingSpace::new_frame(const std::type_info &key)
{
  LLDMetaInfo &m = *meta(key);
  AbstractDescriptor *d = m.descriptor;
  if (d->dimensions < 0)
    fail("invalid number of dimensions specified (" + str(d->dimensions) + ") for " + d->name());
  if (d->variations < 0)
    fail("invalid number of variations specified (" + str(d->variations) + ") for " + d->name());
  const int capacity = static_cast<int>(m.frames.size());
  ++m.frameCount;
  // With capacity 3 the positions run 1, 2, 3, 1, overwriting the oldest frame. frameCount keeps
  // rising, so last_frames limits it by the capacity.
  m.position = m.position < capacity ? m.position + 1 : 1;
  if (d->storage == AllFrames)
    m.triggers[static_cast<std::size_t>(m.position - 1)] = d->trigger();
  return m.frames[static_cast<std::size_t>(m.position - 1)];
}

// Fills out from oldest to newest with pointers into the store, not copies; a later new_frame may
// reuse the same matrices.
void ModelingSpace::last_frames(const LLDMetaInfo *m, int n,
                                dorix::DoriXVectorDC<dorix::DoriXMatrix<float> *> &out) const
{
  const int capacity = static_cast<int>(m->frames.size());
  if (n > std::min(m->frameCount, capacity) || n < 0)
    throw std::logic_error("access to more frames than are available");
  out.resize(n);
  for (int i = 0; i < n; ++i) {
    // With capacity 3, position 1 and n = 2, the slots come out as 0, which wraps to 3, and then
    // 1.
    int slot = m->position - n + 1 + i; // 1-based, may wrap below 1
    if (slot < 1)
      slot += capacity;
    out[i] = m->frames[static_cast<std::size_t>(slot - 1)];
  }
}

void ModelingSpace::finalize()
{
  if (schedule.sequence.empty())
    fail("computation graph empty or not computed yet");
  if (finalized)
    fail("space already finalized");
  // Runs in dependency order, and before fftList is dropped.
  for (AbstractDescriptor *d : schedule.sequence)
    d->finalize();
  fftList = nullptr;
  finalized = true;
}

void ModelingSpace::FrameReader::getLastNFrames(
    int n, dorix::DoriXVectorDC<dorix::DoriXMatrix<float> *> &out) const
{
  space->last_frames(space->meta(*source), n, out);
}

const dorix::DoriXMatrix<float> &ModelingSpace::FrameReader::latest() const
{
  const LLDMetaInfo *m = space->meta(*source);
  if (m->frameCount < 1 || m->frames.empty())
    throw std::logic_error("access to more frames than are available");
  return *m->frames[static_cast<std::size_t>(m->position - 1)];
}

// Each call advances the store by one frame, so a descriptor should call it once per run and keep
// the reference.
dorix::DoriXMatrix<float> &ModelingSpace::FrameWriter::frame() const
{
  return *space->new_frame(*writer);
}

} // namespace quenordescriptor_float
