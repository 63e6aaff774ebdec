// The process-wide minimal standard random generator (Park and Miller),
// shared by every engine on every thread.
#ifndef LIRRA_RANDOM_H
#define LIRRA_RANDOM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void random_setSeed(int32_t seed);
int32_t random_getSeed(void);
// Seeds from the calendar time in seconds and returns that time.
int64_t random_init(void);
// Each draw advances the seed once.
double random_getBipolar(void);                    // (-1, 1)
double random_getPositive(void);                   // (0, 1)
double random_getInRange(double low, double high); // between low and high

#ifdef __cplusplus
}
#endif
#endif
