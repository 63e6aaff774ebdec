// The configured handle of the library: one engine instance with an
// optional resampling stage in front, constant transposition and stretch
// applied lazily, the real-time slots its setters write, and optional
// post-processing engines fed with the raw FFT frames of a front end.
#ifndef TORNEL_LIB_TRNCONFIGINFO_H
#define TORNEL_LIB_TRNCONFIGINFO_H

#include <vector>

#include "dorix/dorix_containers.h"

class DataFrame;
class P_handle;

namespace trn_2_103_6 {

struct BufferSizes {
  int sound = 0; // samples
  int spectrum = 0;
  int envelope = 0;
  int transients = 0;
  int vuf = 0;
  int f0 = 0;
};

struct PostProcessor {
  P_handle *engine = nullptr; // owned by the handle
  int kind = 0;
};

// Analysis kinds.
enum TRNKindE : int {
  KIND_RESAMPLER = 1,
  KIND_SPECTRUM = 2,
  KIND_ENVELOPE = 4,
  KIND_TRANSIENTS = 8,
  KIND_VUF = 16,
  KIND_F0 = 32,
  KIND_FRONT_END = 64,
};

class TRNConfigInfo {
public:
  TRNConfigInfo(P_handle *engine, int kind);
  ~TRNConfigInfo();
  TRNConfigInfo(const TRNConfigInfo &) = delete;
  TRNConfigInfo &operator=(const TRNConfigInfo &) = delete;

  template <class T> int process(T *samples, int frames);
  template <class T> int processFrame(T *samples, int count, double time);
  int processToEof(int want);
  void reset();
  int getDelay();
  int getMaxDelay(double x);
  int getRequiredFrames(int which);
  int getOBufLevel();
  void getOBufLevels(BufferSizes &sizes);
  int postProcessMulti();
  void postProcessFftFrames();
  int postProcessMultiToEof(int want);
  void setPostProcessors(P_handle *spectrum, P_handle *transients, P_handle *envelope,
                         P_handle *vuf, P_handle *f0);
  void setEnvWarpRTCtrl(int spectrumSlot, int spectrumArray, int envelopeSlot, int envelopeArray);
  template <int Pair> int setEnvWarpControlArray(int n, const double *x, const double *y);

  // Writes a real-time value when the slot is within the engine's array.
  void setSlot(int slot, double value);
  void applyConstants();
  // The engine's level, in frames for the spectrum and envelope kinds.
  static int levelOf(P_handle *engine, int kind);

  TRNConfigInfo *resampler = nullptr; // owned
  dorix::DoriXVectorDC<float> resampleBuffer;
  bool constChanged = false;
  double transposition = 0;
  double transpositionKeepEnv = 0;
  double stretch = 1.0;
  P_handle *engine; // owned
  bool underflow = false;
  int spectrumScaleSlotA = -1;
  int envelopeScaleSlotA = -1;
  int spectrumScaleSlotB = -1;
  int envelopeScaleSlotB = -1;
  int spectrumF0MaxSlot = -1;
  int envelopeF0MaxSlot = -1;
  int spectrumLpcOrderSlot = -1;
  int envelopeLpcOrderSlot = -1;
  int spectrumWarpSlot = -1;
  int envelopeWarpSlot = -1;
  int spectrumWarpArray = -1;
  int envelopeWarpArray = -1;
  int remixSlotA = -1;
  int remixSlotB = -1;
  int errorLevelSlot = -1;
  int vufErrorLevelSlot = -1;
  int tdAmpFacSlot = -1;
  int tdRelaxSlot = -1;
  int tdRelaxToSlot = -1;
  int rdSlot = -1;
  std::vector<PostProcessor> postProcessors;
  dorix::DoriXVectorDC<DataFrame *> frameSet; // the frames of one hop
  int kind;
  int spectrumPos = -1;
  int transientPos = -1;
  int envelopePos = -1;
  int vufPos = -1;
  int f0Pos = -1;

private:
  int pushResampled(int frames);
};

} // namespace trn_2_103_6

// The opaque handle of the flat functions.
typedef trn_2_103_6::TRNConfigInfo TRN_handleS;

#endif
