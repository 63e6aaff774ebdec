// The descriptor library as a processing module: the library's parameters as
// attributes, the first column of the input frames as its samples, one output
// frame per analysis hop (one column per descriptor value, time in ms).
#ifndef NODRA_TAVONODRA_H
#define NODRA_TAVONODRA_H

#include <memory>
#include <string>
#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"

namespace nodra {
class nodra;
}

class TaVoNodra : public TaVo {
public:
  TaVoNodra(Parent *parent = nullptr, TaVo *receiver = nullptr);
  ~TaVoNodra() override;

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int reset() override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;
  int finalize(double inputEnd) override;

  // Callbacks of the library's compute; user is the module.
  static void datacallback(int descriptor, int variation, int count, float *values, void *user);
  static void endcallback(double time, void *user);

  // The library and the durations it was created with (none before a
  // successful stream set-up or after a failed one).
  const nodra::nodra *getLibrary() const { return library ? library->lib.get() : nullptr; }
  double getLibraryRate() const { return library ? library->rate : 0.0; }
  double getWindowDuration() const { return library ? library->window : 0.0; }
  double getHopDuration() const { return library ? library->hop : 0.0; }
  int getNumColumns() const { return numColumns; }
  const std::vector<const char *> &getColumnNames() const { return columnNames; }
  // Capacity of the buffer that takes the samples of wide input frames.
  size_t getSampleBufferSize() const { return samples.size(); }

private:
  struct Library {
    std::unique_ptr<nodra::nodra> lib;
    double rate, window, hop;
    std::vector<char> requested; // per descriptor: given to set_descriptor
    bool chromaRange = false;    // given a range with set_ChromaRange
    Library(double r, double w, double h);
    ~Library();
  };

  int setUp(double rate, unsigned int width);
  void passParameters();

  std::unique_ptr<Library> library;
  std::vector<float> outputFrame;
  std::vector<int> descriptorColumn; // per descriptor number
  std::vector<int> descriptorWidth;  // per descriptor number; 0 when not output
  int numColumns = 0;
  std::vector<std::string> columnNameStore;
  std::vector<const char *> columnNames;
  std::vector<float> samples; // first column of wide input frames
  int status = -1;

public:
  TaVoScalarAttr<int> WindowSizeAttr;
  TaVoScalarAttr<int> HopSizeAttr;
  TaVoScalarAttr<int> ResampleToAttr;
  TaVoScalarAttr<int> FFTPaddingAttr;
  TaVoScalarAttr<int> NumBandsAttr;
  TaVoVarSizeAttr<float> SpectralBandsAttr;
  TaVoScalarAttr<int> NumReducedBandsAttr;
  TaVoVarSizeAttr<float> ReducedBandsAttr;
  TaVoScalarAttr<int> NumAutoCorrCoeffsAttr;
  TaVoScalarAttr<int> NumHarmonicsAttr;
  TaVoScalarAttr<float> ChromaResolutionAttr;
  TaVoScalarAttr<float> ChromaTuningAttr;
  TaVoVarSizeAttr<float> ChromaBandsAttr; // stored only
  TaVoVarSizeAttr<float> ChromaRangeAttr;
  TaVoScalarAttr<int> NumMFCCsAttr;
  TaVoScalarAttr<int> MfccFftBandNormMaxAttr;
  TaVoScalarAttr<int> MfccRemoveEnergyAttr;
  TaVoScalarAttr<float> F0MaxFreqAttr;
  TaVoScalarAttr<float> F0MinAttr;
  TaVoScalarAttr<float> F0MaxAttr;
  TaVoScalarAttr<float> F0AmpThresholdAttr;
  TaVoScalarAttr<float> SpectralRolloffThresholdAttr;
  TaVoScalarAttr<int> HarmonicSpectralDeviationStopBandAttr;
  TaVoScalarAttr<float> HarmonicSpectralRolloffThresholdAttr;
  TaVoScalarAttr<int> PerceptualSpectralDeviationStopBandAttr;
  TaVoScalarAttr<float> PerceptualSpectralRolloffThresholdAttr;
  TaVoScalarAttr<TaVo::Enumerate> windowAttr;
  TaVoScalarAttr<TaVo::Enumerate> windowunitAttr;
  TaVoVarSizeAttr<TaVo::Enumerate> descriptorsAttr;
};

#endif
