// Table of contents of the module classes: one header under tavo/modules/ and
// one source under src/modules/ each. A new module adds its line here.
#ifndef TAVO_TAVOMODULES_H
#define TAVO_TAVOMODULES_H

// Framing and spectra
#include "tavo/modules/TaVoSlice.h" // windowed, overlapping slices of a sample stream
#include "tavo/modules/TaVoFft.h"   // spectrum of each frame, optionally loudness-weighted

// Spectral modules
#include "tavo/modules/TaVoBands.h"     // mel or user band energies; the mel chain on samples
#include "tavo/modules/TaVoDct.h"       // cepstral DCT of every frame
#include "tavo/modules/TaVoLoudness.h"  // ITU-R 468 weighted loudness in dB
#include "tavo/modules/TaVoPsy.h"       // pitch-synchronous f0, energy and voicing
#include "tavo/modules/ConstantQ.h"     // the constant-Q transform layer over KISS FFT
#include "tavo/modules/TaVoConstantQ.h" // constant-Q spectrum of a sample stream
#include "tavo/modules/Wavelet.h"       // wavelets, Chebyshev low-pass, wavelet filter bank
#include "tavo/modules/TaVoWavelet.h"   // wavelet scalogram of every column

// Reductions and descriptors
#include "tavo/modules/TaVoMoments.h" // spectral moments: centroid, spread, skewness, ...
#include "tavo/modules/TaVoSum.h"     // sum or mean of each frame
#include "tavo/modules/TaVoYin.h"     // fundamental frequency by the yin method

// Filters
#include "tavo/modules/TaVoMvavrg.h"        // running mean over the last frames
#include "tavo/modules/TaVoDelta.h"         // regression derivative over an odd window
#include "tavo/modules/TaVoIntensity.h"     // smoothed, enveloped derivative with a frame norm
#include "tavo/modules/BayesianFilter.h"    // Bayesian envelope estimation, zero-phase filtering
#include "tavo/modules/TaVoBayesFilter.h"   // Bayesian envelope of every value
#include "tavo/modules/TaVoOrientation.h"   // gravity direction and tilt from inertial sensors
#include "tavo/modules/TaVoPeaks.h"         // spectral peaks as (frequency, amplitude) rows
#include "tavo/modules/TaVoLpc.h"           // LPC coefficients; formants from their roots
#include "tavo/modules/TaVoFiniteDif.h"     // finite-difference derivatives along time
#include "tavo/modules/TaVoSavitzkyGolay.h" // Savitzky-Golay smoothing and derivatives
#include "tavo/modules/TaVoBiquad.h"        // second-order filters of every column

// Segmentation and per-segment statistics
#include "tavo/modules/TempMod.h"              // running per-column statistics
#include "tavo/modules/TaVoTemporalModeling.h" // segmin ... segmarker: one summary per segment
#include "tavo/modules/TaVoSegMedian.h"        // per-segment medians; first frames of a segment
#include "tavo/modules/TaVoOnseg.h"            // onset segmentation with markers or statistics
#include "tavo/modules/TaVoSegment.h"          // segment calls at onsets or listed times
#include "tavo/modules/TaVoChop.h"             // fixed or listed segments; level gate

// Columns and per-frame statistics
#include "tavo/modules/TaVoSelect.h" // column and row selection, constant and index columns
#include "tavo/modules/TaVoMedian.h" // running median, norm, RMS, pass-through

// Mappings
#include "tavo/modules/TaVoScale.h"   // range mapping of selected columns
#include "tavo/modules/TaVoScalers.h" // the scaling functions of TaVoScale

// Composite chains
#include "tavo/modules/TaVoDescrChain.h" // the descriptor graph shared by the two below
#include "tavo/modules/TaVoDescr.h"      // the standard audio descriptor chain
#include "tavo/modules/TaVoBasic.h"      // the same chain with other presets (obsolete)

#endif
