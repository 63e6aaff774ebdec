// Statistics module: learns per value column the count, minimum, maximum,
// mean and standard deviation of training frames, and standardises frames.
#ifndef VAMO_VAMOSTATS_H
#define VAMO_VAMOSTATS_H

#include <cstdint>
#include <string>
#include <vector>

#include "tavo/TaVoAttr.h"
#include "vamo/Vamo.h"

class stats_model_data : public vamo_model_data {
public:
  unsigned int json_size() override;
  char *to_json(char *out, unsigned int size) override;
  int from_json(const char *text) override;

  // The model text.
  std::string text() const;

  std::vector<uint64_t> num;
  std::vector<double> mean;
  std::vector<double> std;
  std::vector<double> min;
  std::vector<double> max;
};

class VamoStats : public Vamo {
public:
  explicit VamoStats(TaVo::Parent *parent = nullptr, Vamo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  int setup(int numbuffers, int numtracks, const int *numframes,
            TaVoStreamAttributes **streamattrs) override;
  int train(int itercount, int trackindex, int numbuf, const vamo_buffer *buffers) override;
  int maxiter() override { return 3; }
  bool converged(double *) override { return false; }
  vamo_model_data *getmodel() override { return &model; }

  stats_model_data model;
  TaVoScalarAttr<float> alpha;

private:
  void learn(int numbuf, const vamo_buffer *buffers);
  void blend(int itercount, int numbuf, const vamo_buffer *buffers);
  // Values of frame k of a block to count: V, or its varsize entry clamped
  // to 0 ... V for variable-size streams.
  int frameCount(const vamo_buffer &b, int k) const;

  TaVoStreamAttributes attrs;
  int numBuffers = 0;
  int frameSize = 1; // V
  std::vector<int> numFrames;
  std::vector<double> sums;
  std::vector<double> sumsSquares;
  std::vector<std::vector<float>> trainData;
  std::vector<vamo_buffer> blocks;
  std::vector<std::string> labelTexts;
  std::vector<const char *> labelPtrs;
  std::vector<float> out; // one output frame
};

#endif
