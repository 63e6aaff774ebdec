/*
 * Fills a table of four-point cubic interpolation weights, one row per 1/1024 of a frame, which
 * grain resampling reads as a flat array; until interpol_init runs, every weight is zero.
 */
#include "lirra/lirra_interpol.h"

#include <initializer_list>

namespace {
double table[INTERPOL_TABLE_ROWS][4];
}

extern "C" {

const double *interpol_table4 = &table[0][0];
int interpol_initialized = 0;

void interpol_init(void)
{
  if (interpol_initialized)
    return;
  // About 1/6144, so K * j is nearly f / 6: row 512 (f = 0.5) gets about -0.0625, 0.5625, 0.5625,
  // -0.0625.
  const double K = 0.0001627604169921875;
  for (int j = 1; j < 1024; ++j) {
    const double f = j / 1024.0;
    table[j][0] = -(K * j) * (2.0 - f) * (1.0 - f);
    table[j][1] = 0.5 * (1.0 + f) * (2.0 - f) * (1.0 - f);
    table[j][2] = 0.5 * (1.0 + f) * f * (2.0 - f);
    table[j][3] = -(K * j) * (1.0 + f) * (1.0 - f);
  }
  for (int j : {0, 1024}) {
    table[j][0] = 0.0;
    table[j][1] = 1.0;
    table[j][2] = 0.0;
    table[j][3] = 0.0;
  }
  interpol_initialized = 1;
}

} // extern "C"
