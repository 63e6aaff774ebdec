// The table of 4-point Lagrange interpolation weights used by the grain
// renderer: 1025 rows of 4 doubles, row j for the fraction j / 1024, weights of
// the frames -1, 0, +1 and +2 around the base frame.
#ifndef LIRRA_INTERPOL_H
#define LIRRA_INTERPOL_H

#ifdef __cplusplus
extern "C" {
#endif

#define INTERPOL_TABLE_ROWS 1025

// Row j starts at interpol_table4 + 4 * j.
extern const double *interpol_table4;
extern int interpol_initialized;

// Builds the table once per process.
void interpol_init(void);

#ifdef __cplusplus
}
#endif
#endif
