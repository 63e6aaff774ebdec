// The osk signal routines.
#ifndef OSK_H
#define OSK_H
#include "osk/osk_correlation.h"
#include "osk/osk_fft.h"
#include "osk/osk_moments.h"
#include "osk/osk_spectrum.h"
#include "osk/osk_weighting.h"
#include "osk/osk_stats.h"
#include "osk/osk_yin.h"
#endif
