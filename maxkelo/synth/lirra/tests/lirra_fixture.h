// Test helper: an engine with owned sources.
#ifndef LIRRA_TESTS_FIXTURE_H
#define LIRRA_TESTS_FIXTURE_H

#include "lirra/lirra.h"

#include <cstring>
#include <vector>

namespace lirratest {

// An engine with its buffers and a sources block of `numSources` records.
struct Engine {
  LirraEngine e{};
  std::vector<uint64_t> block;
  std::vector<std::vector<float>> audio;
  std::vector<std::vector<double>> markers;
  std::vector<std::vector<double>> out;
  std::vector<double *> outPtrs;

  Engine(int channels, int voices, int queue = 4, int maxDuration = 4096, int maxDelay = 512,
         int blockSize = 64, double maxResampling = 4.0, double sampleRate = 44100.0)
  {
    lirra_init(&e, nullptr, nullptr, channels, voices, queue);
    lirra_reallocBuffers(&e, maxDuration, maxDelay, blockSize, maxResampling, sampleRate);
    out.assign(channels, std::vector<double>(blockSize));
    for (auto &o : out)
      outPtrs.push_back(o.data());
  }
  ~Engine() { lirra_deinit(&e); }
  Engine(const Engine &) = delete;
  Engine &operator=(const Engine &) = delete;

  LirraSource *source(int i) { return LIRRA_SOURCE_BLOCK_SOURCES(block.data()) + i; }

  // Installs numSources sources; source i plays audio[i] (interleaved).
  void setSources(int numSources)
  {
    block.assign((LIRRA_SOURCE_BLOCK_SIZE(numSources) + 7) / 8, 0);
    reinterpret_cast<LirraSourceBlock *>(block.data())->numSources = numSources;
    audio.resize(numSources);
    markers.resize(numSources);
    lirra_setSources(&e, block.data());
  }
  void setAudio(int i, std::vector<float> frames, int channels, double rate)
  {
    audio[i] = std::move(frames);
    lirra_setSourceAudioFrames(
        &e, i, audio[i].data(), nullptr, static_cast<int>(audio[i].size()) / channels, channels, 0,
        0, static_cast<int>(audio[i].size()) / channels, 0, nullptr, 0.0, nullptr, rate, nullptr);
    // An empty marker table in milliseconds, as a source without markers has.
    lirra_setSourceMarkerTable(&e, i, nullptr, 1, nullptr, 0, nullptr, 0, nullptr, 0, 0.001, 0, 0,
                               0, nullptr, 0.0, nullptr, nullptr);
  }
  // Marker times in milliseconds, one column.
  void setMarkers(int i, std::vector<double> ms)
  {
    markers[i] = std::move(ms);
    lirra_setSourceMarkerTable(&e, i, markers[i].data(), 1, nullptr, 0, nullptr, 0, nullptr,
                               static_cast<int>(markers[i].size()), 0.001, 0,
                               static_cast<int>(markers[i].size()), 0, nullptr, 0.0, nullptr,
                               nullptr);
  }
  // Runs one block of n frames through `process`, appending channel outputs.
  template <class F> void block_(int n, F process, std::vector<std::vector<double>> *acc)
  {
    for (auto &o : out)
      o.assign(n, 0.0);
    for (size_t c = 0; c < out.size(); ++c)
      outPtrs[c] = out[c].data();
    process(outPtrs.data(), n);
    if (acc) {
      acc->resize(out.size());
      for (size_t c = 0; c < out.size(); ++c)
        (*acc)[c].insert((*acc)[c].end(), out[c].begin(), out[c].end());
    }
  }
  void process(int n, std::vector<std::vector<double>> *acc = nullptr)
  {
    block_(
        n, [&](double **o, int k) { lirra_process(&e, o, k); }, acc);
  }
};

// A mono source of constant 1.0 frames.
inline std::vector<float> ones(int n)
{
  return std::vector<float>(n, 1.0f);
}
// Frame f of channel c carries f + 1000 c: every frame is identifiable.
inline std::vector<float> indexed(int frames, int channels)
{
  std::vector<float> v(static_cast<size_t>(frames) * channels);
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c)
      v[static_cast<size_t>(f) * channels + c] = static_cast<float>(f + 1000 * c);
  return v;
}

} // namespace lirratest

#endif
