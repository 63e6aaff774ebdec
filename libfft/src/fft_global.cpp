// The six global setup pools, built at load and destroyed in reverse order at unload.
#include "fft_setups.h"

#include <fftw3.h>

#include <mutex>

namespace libfft_implementation {

fft_global_info<OUInfo, float> _fft_global_ouinfo_f;
fft_global_info<OUInfo, double> _fft_global_ouinfo_d;
fft_global_info<MacFFTInfo, float> _fft_global_macinfo_f;
fft_global_info<MacFFTInfo, double> _fft_global_macinfo_d;
fft_global_info<NetLibInfo, float> _fft_global_netlibinfo_f;
fft_global_info<NetLibInfo, double> _fft_global_netlibinfo_d;

// Each external links its own copy of this library but all share one FFTW, so
// planning and plan destruction go through FFTW's own planner lock.
void fftw_prepare_threads()
{
  static std::once_flag once;
  std::call_once(once, [] {
    fftwf_make_planner_thread_safe();
    fftw_make_planner_thread_safe();
  });
}

} // namespace libfft_implementation
