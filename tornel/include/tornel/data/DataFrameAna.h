// The analysis frame: a data frame that also carries the analysed complex
// spectra, the per-peak sinusoid parameters, the peak lists and four
// composite envelopes.
#ifndef TORNEL_DATA_DATAFRAMEANA_H
#define TORNEL_DATA_DATAFRAMEANA_H

#include "dorix/dorix_containers.h"
#include "tornel/data/connexion.h"
#include "tornel/data/phase_remap.h"
#include "tornel/envelope/EnvComponent.h"

class DataFrameAna : public DataFrame {
public:
  explicit DataFrameAna(const allocator_type &alloc = allocator_type());
  DataFrameAna(int size, int code, const allocator_type &alloc = allocator_type());
  explicit DataFrameAna(const DataFrame &src);
  DataFrameAna(const DataFrameAna &src);
  DataFrameAna &operator=(const DataFrameAna &) = delete;
  ~DataFrameAna() override = default;

  // The base data, and the analysis data with an analysis frame (else this
  // frame's analysis data are cleared, other is left as it is).
  void swapSuppData(DataFrame *other) override;
  DataFrame *clone() const override;
  // The base part as DataFrame::assignTo; the analysis data from an
  // analysis frame, else cleared.
  DataFrame &assignTo(const DataFrame &src, bool full) override;

  // Reserves (never sizes) the analysis vectors for a frame of size n.
  void resizeAna(int n);
  // Empties the analysis data; storage, envelope masks, domains and energy
  // factors stay.
  void clearDataAna();

  // Phase state following moved peaks, and frequency unwrapping (phase_remap.h).
  void prepPhaseReMap(dorix::DoriXVectorDC<int> &table, float binWidth) const
  {
    trn_internal::prepPhaseReMap(*this, table, binWidth);
  }
  template <class V>
  void reMapPhaseBins(const dorix::DoriXVectorDC<int> &table, V &phases,
                      dorix::DoriXVector<float> &work, float binWidth) const
  {
    trn_internal::reMapPhaseBins(*this, table, phases, work, binWidth);
  }
  void unwrapFreqs(int fftSize) { trn_internal::unwrapFreqs(*this, fftSize); }

  float mWinEnerNorm = -1.0f;
  dorix::DoriXVectorDC<dorix::cplx<float>> mvOriCplx;
  int mOriCplxRefPos = 0; // 0 not set, -1 as analysed, 1 detrended
  dorix::DoriXVectorDC<dorix::cplx<float>> mvOriCplx_Sin;
  dorix::DoriXVectorDC<dorix::cplx<float>> mvCplxAux;
  // Per peak: frequency (fraction of the sample rate), amplitude, phase, slope.
  dorix::DoriXVectorDC<double> mvSinPar0;
  dorix::DoriXVectorDC<double> mvSinPar1;
  dorix::DoriXVectorDC<double> mvSinPar2;
  dorix::DoriXVectorDC<double> mvSinPar3;
  trn_2_103_6::EnvComponent<float, false> mvEnv;
  trn_2_103_6::EnvComponent<float, true> mEnvPha;
  trn_2_103_6::EnvComponent<float, false> mExSourceFilAmp;
  trn_2_103_6::EnvComponent<float, true> mExSourcePha;
  float mGlottSourceLevel = -1.0f;
  dorix::DoriXVectorDC<int> mvMaxPos;       // peak bins, ascending
  dorix::DoriXVectorDC<int> mvMinPos;       // minima between the peaks
  dorix::DoriXVectorDC<int> mvRegionBounds; // peak i: [entry i, entry i + 1)
  dorix::DoriXVectorDC<dorix::BoolEl> mvBinMask;
  // The transient mask kept by the phase synchronisation; the phases and
  // frequencies kept for the envelope transformation.
  dorix::DoriXVectorDC<dorix::BoolEl> mSyncTransState;
  dorix::DoriXVectorDC<float> mKeptPha;
  dorix::DoriXVectorDC<float> mKeptFre;
  float mEnvRefLevels[5] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
};

#endif
