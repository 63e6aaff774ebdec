// The data input channels: a channel's chain starts from what the caller
// hands over in memory instead of samples. Module_Canal_Data_Mem takes one
// packed spectrum per hop from the input's data buffer; ICanalFftFrame and
// ICanalDataFrame take FFT frames or analysis frames from the input's frame
// slots (one per channel per hop, groups in channel order, oldest first),
// the latter folding the frames that queued up since its last hop.
#ifndef TORNEL_CHANNELS_ICA_DATAMEM_H
#define TORNEL_CHANNELS_ICA_DATAMEM_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "dorix/dorix_containers.h"
#include "tornel/channels/canal.h"

class Module_Horloge;
class ParametresAnalyseur;
class ParametresCanal;

// The base of the data inputs that read frames of spectra.
class Module_Canal_Data : public Module_Canal_Base {
public:
  static ModuleID mCanalDataID;

  Module *matchesType(const ModuleID &id) override;
  // Null: a source takes no input frame.
  DataFrame *connect(DataFrame *in) override;
  bool is_forward() override { return true; }
  void reset() override;

  double mSampleRate = 0;
  Module_Horloge *mClock = nullptr; // owned
  int mFirstFrame = 1;
  double mStartTime = kTrnUnknown;
  std::int64_t mStartSample = kTrnUnknownSamples;
  double mEndTime = kTrnUnknown;
  std::int64_t mEndSample = kTrnUnknownSamples;
  std::int64_t mReadPos = 0;
  float mHop = 0;
  int mWindowLength = 0;
  int mFftSize = 0;
  std::FILE *mFile = nullptr; // file-reading variants only
  dorix::DoriXMatrix<float> mFloatBuffer;
  dorix::DoriXMatrix<double> mDoubleBuffer;
  std::string mDataFileName;
  bool mByteFlag = false;

protected:
  Module_Canal_Data(Globals *g, int channel, int track, int type);
  // Destroyed only as a subclass.
  ~Module_Canal_Data() override;
};

class Module_Canal_Data_Mem : public Module_Canal_Data {
public:
  Module_Canal_Data_Mem(Globals *g, int channel, int track);
  ~Module_Canal_Data_Mem() override = default;

  // 0 after a frame; -1 with the frame that carries the end of the input.
  int run(bool newInput) override;
  void print() override;
  void reset() override;
};

// The frame inputs' slot logic.
class ICanalSpecData : public Module_Canal_Base {
public:
  // 0 after a frame, 1 while the slot is empty, -1 at the end of the input.
  int run(bool newInput) override;
  // Input modules are never connected: an InternalError.
  DataFrame *connect(DataFrame *in) override;
  bool is_forward() override { return false; }
  void reset() override;
  virtual void copyFrame() = 0;

  double mSampleRate = 0;
  double mStartTime = 0;
  std::int64_t mStartSample = 0;
  double mEndTime = kTrnUnknown;
  std::int64_t mEndSample = kTrnUnknownSamples;

protected:
  ICanalSpecData(Globals *g, int channel, int track, ParametresCanal &p, int type, int code);
  ~ICanalSpecData() override = default;
};

class ICanalFftFrame : public ICanalSpecData {
public:
  ICanalFftFrame(Globals *g, int channel, int track, ParametresCanal &p);
  void print() override;
  void copyFrame() override;
};

class ICanalDataFrame : public ICanalSpecData {
public:
  ICanalDataFrame(Globals *g, int channel, int track, ParametresCanal &p);
  void print() override;
  void reset() override;
  void copyFrame() override;

  double mOutTime = 0;
  double mLastInTime = 0;
  bool mFirst = true;

private:
  // Folds the older frames of this channel into the output frame.
  void fold(int n, int nc, int c, bool zeroBefore, bool analysis);
  void fillMaps();
};

Module *new_canal_data_mem(Globals *g, ParametresCanal *p, ParametresAnalyseur *a, int channel,
                           int track);
Module *new_canal_specdata(Globals *g, int channel, int track, ParametresCanal *p);
Module *new_canal_analysisdata(Globals *g, int channel, int track, ParametresCanal *p);
const char *version_icadata_base();
const char *version_datamem();

#endif
