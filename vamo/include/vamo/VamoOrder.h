// Dimension-ordering module: in training, replaces every value by its rank
// within its column across all training frames; at run time sends 0.
#ifndef VAMO_VAMOORDER_H
#define VAMO_VAMOORDER_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tavo/TaVoAttr.h"
#include "vamo/Vamo.h"

class order_model_data : public vamo_model_data {
public:
  unsigned int json_size() override { return 0; }
  char *to_json(char *out, unsigned int size) override;
  int from_json(const char *text) override;

  // Value-initialised to zeros, so a model that was neither trained nor read has both entries 0.
  int32_t dimensions[2] = {0, 0};
};

class VamoOrder : public Vamo {
public:
  explicit VamoOrder(TaVo::Parent *parent = nullptr, Vamo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  int setup(int numbuffers, int numtracks, const int *numframes,
            TaVoStreamAttributes **streamattrs) override;
  int train(int itercount, int trackindex, int numbuf, const vamo_buffer *buffers) override;
  // Hands out the address of a member: it stays valid as long as the module lives, and the caller
  // must not delete it.
  vamo_model_data *getmodel() override { return &model; }

  TaVoDictionaryAttr modelAttr;
  order_model_data model;

private:
  int numBuffers = 0;
  int numTracks = 0;
  size_t totalFrames = 0; // M
  std::vector<int> numFrames;
  int height = 1, width = 1;
  int frameSize = 1; // V
  std::vector<TaVoStreamAttributes> outAttrs;
  // A pointer list in the form that propagateSetup takes. Entries that point into outAttrs dangle
  // once that vector reallocates, so they must be set after its last resize.
  std::vector<TaVoStreamAttributes *> outAttrPtrs;
  // Each text has room for 9 characters and the terminating zero. The characters lie inside the
  // vector's storage, so resizing it can move them.
  std::vector<std::array<char, 10>> labelTexts;
};

#endif
