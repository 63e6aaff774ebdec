// The osk signal routines.
#ifndef OSK_H
#define OSK_H
#include "osk_correlation.h"
#include "osk_fft.h"
#include "osk_moments.h"
#include "osk_yin.h"
#endif
