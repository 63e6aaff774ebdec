// Normalisation module: rescales every value column to [0, 1] ("minmax") or
// to zero mean and unit standard deviation ("meanstd"), from statistics
// learnt by an embedded statistics module or read from its model text.
#ifndef VAMO_VAMONORMALIZE_H
#define VAMO_VAMONORMALIZE_H

#include <string>
#include <vector>

#include "tavo/TaVoAttr.h"
#include "vamo/Vamo.h"
#include "vamo/VamoStats.h"

class VaMoNormalize : public Vamo {
public:
  explicit VaMoNormalize(TaVo::Parent *parent = nullptr, Vamo *receiver = nullptr);

  void setParent(TaVo::Parent *p) override;
  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  int setup(int numbuffers, int numtracks, const int *numframes,
            TaVoStreamAttributes **streamattrs) override;
  int train(int itercount, int trackindex, int numbuf, const vamo_buffer *buffers) override;
  vamo_model_data *getmodel() override { return current; }

  // Offset and reciprocal scale per column of the current model, by "type".
  void get_scaling(std::vector<float> &offset, std::vector<float> &scale) const;

  TaVoDictionaryAttr modelAttr;
  TaVoScalarAttr<TaVo::Enumerate> type;

private:
  VamoStats stats;
  stats_model_data *current = nullptr;
  int frameSize = 1; // V
  bool varSize = false;
  std::vector<std::vector<float>> trainData;
  std::vector<vamo_buffer> blocks;
  std::vector<float> trainOffset, trainScale;
  std::vector<std::string> labelTexts;
  std::vector<const char *> labelPtrs;
  std::vector<float> out; // one output frame
  std::vector<float> offset, scale;
};

#endif
