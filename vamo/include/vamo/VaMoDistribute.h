// Point-redistribution module: in training, spreads the frames' first two
// values, as points, uniformly over the square (20, 20) ... (21, 21) by spring
// relaxation and trains its receivers on the redistributed points; on the
// live stream it passes everything through. Its model is empty.
#ifndef VAMO_VAMODISTRIBUTE_H
#define VAMO_VAMODISTRIBUTE_H

#include <memory>
#include <vector>

#include "tensa/TenSa.h"
#include "vamo/Vamo.h"

class tensa_model_data : public vamo_model_data {
public:
  unsigned int json_size() override { return 0; }
  char *to_json(char *, unsigned int) override { return nullptr; }
  int from_json(const char *) override { return 0; }
};

class VaMoDistribute : public Vamo {
public:
  explicit VaMoDistribute(TaVo::Parent *parent = nullptr, Vamo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  int setup(int numbuffers, int numtracks, const int *numframes,
            TaVoStreamAttributes **streamattrs) override;
  int train(int itercount, int trackindex, int numbuf, const vamo_buffer *buffers) override;
  vamo_model_data *getmodel() override { return &modelData; }

  // The records the receivers were last trained on (empty before a run).
  const std::vector<vamo_buffer> &getOutputBuffers() const { return outputBuffers; }

private:
  int numBuffers = 0;
  int numTracks = 0;
  int totalFrames = 0;
  int frameSize = 0;
  std::vector<float> outputPoints;
  std::vector<float> inputPoints;
  std::unique_ptr<TenSaSpace::TenSa> space;
  std::unique_ptr<TenSaSpace::Square> region;
  std::vector<vamo_buffer> outputBuffers;
  tensa_model_data modelData;
  TaVoStreamAttributes outAttrs; // handed to the receivers by setup
};

#endif
