// Principal component module: centres training frames on their means and
// decomposes them by singular value decomposition; projects frames onto the
// principal components (forward) or back into the input space (backward).
#ifndef VAMO_VAMOPCA_H
#define VAMO_VAMOPCA_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tavo/TaVoAttr.h"
#include "vamo/Vamo.h"

class svd_model_data : public vamo_model_data {
public:
  unsigned int json_size() override;
  char *to_json(char *out, unsigned int size) override;
  int from_json(const char *text) override;

  std::string text() const;

  std::vector<float> V;  // N x d, row-major
  std::vector<float> VT; // d x N, row-major
  std::vector<float> S;  // d singular values, largest first
  std::vector<float> means;
  int32_t dimensions[3] = {0, 0, 0}; // first dimension, N, d
};

class VaMoPca : public Vamo {
public:
  explicit VaMoPca(TaVo::Parent *parent = nullptr, Vamo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  int setup(int numbuffers, int numtracks, const int *numframes,
            TaVoStreamAttributes **streamattrs) override;
  int train(int itercount, int trackindex, int numbuf, const vamo_buffer *buffers) override;
  vamo_model_data *getmodel() override { return &model; }

  // Number of components kept, below 1 when none.
  int calc_pca(int numbuf, const vamo_buffer *buffers);

  // rows x cols product of the row-major rows x inner A and inner x cols B,
  // accumulated in single precision; zeros when inner < 1.
  static void xMul(const float *A, const float *B, float *out, int rows, int inner, int cols);
  static std::vector<float> xMul(const float *A, const float *B, int rows, int inner, int cols);

  TaVoScalarAttr<TaVo::Enumerate> direction;
  TaVoScalarAttr<int> rank;
  TaVoScalarAttr<float> threshold;
  TaVoDictionaryAttr modelAttr;
  svd_model_data model;

private:
  bool configured() const;

  int numBuffers = 0;
  int numTracks = 0;
  size_t totalFrames = 0; // M
  std::vector<int> numFrames;
  int firstDim = 1;
  int inputSize = 0; // N
  int rankInUse = -1;
  int componentLimit = 0; // K
  float thresholdInUse = 1e-05f;
  uint32_t directionInUse = 0;
  int outWidth = 0; // width announced to the receivers by setup
  std::vector<float> means;
  std::vector<float> singular;
  std::vector<float> axes; // N x K, row-major, after the decomposition

  std::vector<TaVoStreamAttributes> outAttrs;
  std::vector<TaVoStreamAttributes *> outAttrPtrs;
  std::vector<std::array<char, 8>> labelTexts;

  std::vector<float> centred; // one frame, decoding
  std::vector<float> out;     // the output frames of one call
};

#endif
