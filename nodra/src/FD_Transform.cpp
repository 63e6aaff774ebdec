/*
 * Windows a signal frame, runs a zero-padded real FFT on it and derives energy values from frames.
 * FD_ForwardFFTSize chooses the transform length and FD_ForwardFFTInit prepares the shared setup
 * list, both ahead of the per-frame calls. FD_TotalEnergyInit supplies a window norm of the kind
 * FD_TotalEnergy divides by.
 */
#include <algorithm>
#include <cmath>

#include "dorix/dorix_error.h"
#include "libfft/libfft.h"
#include "nodra/FD_Spectrum.h"

namespace quenordescriptor_float {
namespace utils {

// The writer's row count sets the frame length, so the signal and the window must both hold at
// least that many samples.
void FD_PreprocessedLoading(const ModelingSpace &space, const float *window, bool removeMean,
                            const ModelingSpace::FrameWriter &writer)
{
  dorix::DoriXMatrix<float> &out = writer.frame();
  const float *x = space.frame();
  const int L = out.rows;
  if (!removeMean) {
    for (int i = 0; i < L; ++i)
      out.data[i] = x[i] * window[i];
    return;
  }
  float s = 0;
  for (int i = 0; i < L; ++i)
    s += x[i];
  const float m = L > 0 ? s / static_cast<float>(L) : 0.0f;
  // With the mean removed, a constant frame would become all zeros; adding EPS leaves a small
  // window-shaped remainder.
  for (int i = 0; i < L; ++i)
    out.data[i] = ((x[i] - m) + EPS) * window[i];
}

// Rounds up to a power of two, then doubles once per padding step: 1000 with padding 1 gives 1024,
// then 2048. Lengths of 1 or less start from 1.
int FD_ForwardFFTSize(int frameLength, int padding)
{
  int p = 1;
  while (p < frameLength)
    p *= 2;
  for (int i = 0; i < padding; ++i)
    p *= 2;
  return p;
}

void FD_ForwardFFTInit(fft_list_s *setups, int fftSize)
{
  if (setups)
    lf_extend_fft_list_f(setups, fftSize);
}

void FD_ForwardFFT(const ModelingSpace::FrameReader &windowed,
                   const ModelingSpace::FrameWriter &writer)
{
  const dorix::DoriXMatrix<float> &in = windowed.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  const int n = out.rows, L = in.rows;
  const int m = std::min(n, L);
  // Shorter frames are padded with zeros and longer ones cut to the transform length. The
  // transform then works in place on the output.
  std::copy(in.data, in.data + m, out.data);
  std::fill(out.data + m, out.data + n, 0.0f);
  if (!libfft::realfft(out.data, out.data, n, 1, windowed.space->fftList))
    dorix::DoriXError("realfft_vec:: Error in realfft");
}

void FD_FFTReduction(const ModelingSpace::FrameReader &transform,
                     const ModelingSpace::FrameWriter &writer)
{
  const dorix::DoriXMatrix<float> &in = transform.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  const int n = std::min(out.rows, in.rows);
  std::copy(in.data, in.data + n, out.data);
  // In the packed layout slot 1 carries the last bin's real value. Clearing it lets slots 0 and 1
  // read as the first bin with a zero imaginary part.
  if (out.rows > 1)
    out.data[1] = 0;
}

float FD_TotalEnergyInit(const float *window, int count)
{
  float s = 0;
  for (int i = 0; i < count; ++i)
    s += window[i] * window[i];
  return s;
}

// Dividing by the window's squared sum undoes the window's effect on the level: a constant signal
// of 1 gives S equal to the norm and a result of 1. A zero norm gives 0.
void FD_TotalEnergy(float norm, const ModelingSpace::FrameReader &windowed,
                    const ModelingSpace::FrameWriter &writer)
{
  const dorix::DoriXMatrix<float> &in = windowed.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  float S = 0;
  for (int i = 0; i < in.rows; ++i)
    S += in.data[i] * in.data[i];
  out.data[0] = norm != 0 ? std::sqrt(S / norm) : 0.0f;
}

void FD_SpectralEnergy(const ModelingSpace::FrameReader &model,
                       const ModelingSpace::FrameWriter &writer)
{
  const dorix::DoriXMatrix<float> &in = model.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  float S = 0;
  for (int i = 0; i < in.rows; ++i)
    S += in.data[i] * in.data[i];
  // A sinusoid of amplitude a has mean square a * a / 2, hence the factor. Amplitudes 3 and 4 give
  // sqrt(12.5), about 3.54.
  out.data[0] = std::sqrt(0.5f * S);
}

void FD_Distance(const ModelingSpace::FrameReader &totalEnergy,
                 const ModelingSpace::FrameReader &harmonicEnergy,
                 const ModelingSpace::FrameWriter &writer)
{
  const float T = totalEnergy.latest().data[0], H = harmonicEnergy.latest().data[0];
  dorix::DoriXMatrix<float> &out = writer.frame();
  // The absolute value keeps the root defined when the harmonic energy exceeds the total. T = 5
  // and H = 3 give 4.
  out.data[0] = std::sqrt(std::fabs(H * H - T * T));
}

} // namespace utils
} // namespace quenordescriptor_float
