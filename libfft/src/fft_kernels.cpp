// Non-template pieces of the split-radix kernels.
#include "fft_splitradix.h"

namespace libfft_implementation {

// Bit-reversal seeds: for m = 2, 4, 8, ... ip[m .. 2m-1] = 8m * rev(k).
void makeipt(int nw, int *ip)
{
  ip[2] = 0;
  ip[3] = 16;
  int m = 2;
  for (int l = nw; l > 32; l >>= 2) {
    const int m2 = m << 1, q = m2 << 3;
    for (int j = m; j < m2; j++) {
      const int p = ip[j] << 2;
      ip[m + j] = p;
      ip[m2 + j] = p + q;
    }
    m = m2;
  }
}

} // namespace libfft_implementation
