// The analysis space: parameters, resampling to the analysis rate, framing
// every hop, the registry of descriptors with their frame histories, and the
// schedule run once per frame.
#ifndef NODRA_MODELINGSPACE_H
#define NODRA_MODELINGSPACE_H

#include <cstddef>
#include <map>
#include <memory>
#include <typeinfo>
#include <vector>

#include "dorix/dorix_dense_vector"
#include "nodra/AbstractDescriptor.h"
#include "nodra/Resampler.h"
#include "nodra/windowTypes.h"

namespace quenordescriptor_float {

// One descriptor's circular history of frames.
struct LLDMetaInfo {
  explicit LLDMetaInfo(AbstractDescriptor *d) : descriptor(d) {}
  ~LLDMetaInfo();
  LLDMetaInfo(const LLDMetaInfo &) = delete;
  LLDMetaInfo &operator=(const LLDMetaInfo &) = delete;

  AbstractDescriptor *descriptor;
  int position = 0; // slot of the newest frame, from 1
  int frameCount = 0;
  std::vector<dorix::DoriXMatrix<float> *> frames;
  std::vector<int> triggers;
  int state = 0; // 0 not added, 2 being added, 1 added
};

template <class T> class RingBuffer {
public:
  explicit RingBuffer(std::size_t capacity) : data(capacity, T()), capacity(capacity) {}
  virtual ~RingBuffer() = default;
  std::size_t available() const { return (write + capacity - read) % capacity; }
  std::size_t room() const { return capacity - 1 - available(); }

  std::vector<T> data;
  std::size_t write = 0;
  std::size_t read = 0;
  std::size_t capacity;
};

class ModelingSpace {
public:
  struct ChromaInit {
    bool normalizeSpectrum = true;
    int scale = 1;
    float floorRatio = 0.001f;
    float peakDistance = 0;
    bool normalizeOutput = true;
    float sfmThreshold = 0;
    dorix::DoriXVector<float> sfmBands;
    float lowFrequency = 77.0f;
    float highFrequency = 1500.0f;
    float resolution = 1.0f;
    float tuning = 440.0f;
  };

  // Read access of a descriptor to a source's latest frames.
  struct FrameReader {
    const ModelingSpace *space;
    const std::type_info *source;
    const std::type_info *reader;
    // The n newest frames, oldest first.
    void getLastNFrames(int n, dorix::DoriXVectorDC<dorix::DoriXMatrix<float> *> &out) const;
    // The newest frame.
    const dorix::DoriXMatrix<float> &latest() const;
  };
  // Write access of a descriptor to its next frame.
  struct FrameWriter {
    ModelingSpace *space;
    const std::type_info *writer;
    dorix::DoriXMatrix<float> &frame() const;
  };

  ModelingSpace(float sampleRate, float targetRate, float maxFrequency, float frameDuration,
                float hopDuration, const ChromaInit &chroma, bool flag, int maxBlock,
                int fftPadding, int numBands, const dorix::exDoriXMatrix<const float> &reducedBands,
                int numMFCCs, int numAutoCorrCoeffs, int numHarmonics, float centeringDuration);
  ~ModelingSpace();
  ModelingSpace(const ModelingSpace &) = delete;
  ModelingSpace &operator=(const ModelingSpace &) = delete;

  void add_desc(AbstractDescriptor *descriptor, const std::type_info &key);
  void addUnit(Loki::TypeInfo key);
  [[noreturn]] void desc_not_found(Loki::TypeInfo key) const;
  void init(fft_list_s *fftList, int inputLength, int extraInput, int extraResampled);
  void setWindow(windowTypes type);
  unsigned push(const float *samples, unsigned count);
  unsigned consume(const float *samples, unsigned count);
  dorix::DoriXMatrix<float> *new_frame(const std::type_info &key);
  void last_frames(const LLDMetaInfo *meta, int n,
                   dorix::DoriXVectorDC<dorix::DoriXMatrix<float> *> &out) const;
  void finalize();

  // The registered descriptor of key (desc_not_found when absent).
  AbstractDescriptor *descriptor(const std::type_info &key) const;
  LLDMetaInfo *meta(const std::type_info &key) const;
  const float *frame() const { return frameBuffer.data(); }

  std::map<Loki::TypeInfo, std::unique_ptr<LLDMetaInfo>> registry;
  bool finalized = false;
  float sampleRate;
  float targetRate;
  bool resampling;
  float maxFrequency;
  int frameLength = 0;
  int hopLength = 0;
  int fftSize = 0;
  int numBands = 0;
  dorix::DoriXMatrix<float> reducedBands;
  int numMFCCs = 0;
  int numAutoCorrCoeffs = 0;
  int numHarmonics = 0;
  int frameSpan = 0;
  int skipSamples = 0;
  ChromaInit chroma;
  bool flag;
  quenorcommon_float::Resampler resampler;
  std::unique_ptr<RingBuffer<float>> ringBuffer;
  dorix::DoriXVector<float> resampledBuffer;
  std::vector<float> frameBuffer;
  dorix::DoriXVector<float> window;
  float windowGain = 0;
  ComputationGraph schedule;
  fft_list_s *fftList = nullptr;
  // Called after every frame's schedule (null: nothing).
  void (*frameHook)(void *) = nullptr;
  void *frameHookUser = nullptr;

  // The default reduced bands, 2 x 4, column-major (lower, upper) in Hz.
  static const float s_defaultReducedBands[8];

private:
  int maxBlock_;
};

} // namespace quenordescriptor_float

#endif
