// The raw FFT module: windows each frame of a channel's input and computes
// the spectra and reassignment data the analysers read, as the request word
// of its input slot asks (signal, complex spectrum with and without the
// window-centre phase, amplitudes and phases, frequencies, FR, TR and DD).
// Built as partial it copies those components from a raw FFT frame input.
#ifndef TORNEL_ANALYSIS_ANALYSE_PRE_FFT_H
#define TORNEL_ANALYSIS_ANALYSE_PRE_FFT_H

#include "dorix/dorix_containers.h"
#include "tornel/kernel/module.h"

class DataFrame;
class FftFrame;
class Globals;
class ParametresAnalyseur;
class SWindow;

// Request bits of the raw FFT module.
enum RawFftRequestE : int {
  RAW_SIGNAL = 0x001,
  RAW_COMPLEX = 0x002,
  RAW_AMP = 0x004,
  RAW_PHASE = 0x008,
  RAW_FREQ = 0x010,
  RAW_TR = 0x020,
  RAW_DD = 0x040,
  RAW_FR = 0x080,
  RAW_TREND = 0x100,
  RAW_SIGNAL_COND = 0x200,
};

class Fft_Module : public Module {
public:
  static constexpr int kType = 0xa00;

  Fft_Module(Globals *g, int number, int slot, ParametresAnalyseur &p, bool partial);
  ~Fft_Module() override = default;

  int run(bool newInput) override;
  void print() override;
  DataFrame *connect(DataFrame *in) override;
  void reset() override;

  // The spectrum of the frame in the output's buffer and the reassignment
  // vectors asked for.
  void calcSpecs(const SWindow &w, const DataFrame &in, FftFrame &out, bool wantTR, bool wantFR,
                 bool wantDD);

  int mFftSize;
  int mSlot;
  double mSampleRate = 0;
  bool mFirstFrame = true;
  bool mPartial;
  dorix::DoriXVectorDC<float> mPrevPhase;
  dorix::DoriXVectorDC<dorix::cplx<float>> mWork;
  // The phase trend of the window centre per bin for a window of mTrendW samples.
  dorix::DoriXVectorDC<float> mTrend;
  int mTrendW = -1;

private:
  // The buffer the spectrum is computed in (N + 2 floats).
  float *mBuffer = nullptr;
  void computeFrame(const DataFrame &in, FftFrame &out, const SWindow &w, int bits,
                    bool wantSignal);
  void zeroFrame(FftFrame &out, int W, int bits, bool wantSignal);
  void partialFrame(const FftFrame &in, FftFrame &out, int W, int bits, bool wantSignal);
};

// The raw FFT module of an input slot; an allocation failure ends the run.
Module *new_raw_fft(Globals *g, int number, int slot, ParametresAnalyseur &p, bool partial);

#endif
