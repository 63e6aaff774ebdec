// Data frames for library users: empty analysis frames to fill from a
// configured handle, header values, the pitch transposition a frame carries,
// and user values that travel with the frames.
#ifndef TORNEL_LIB_TRN_DATAFRAME_H
#define TORNEL_LIB_TRN_DATAFRAME_H

#include "tornel/envelope/EnvComponent.h"
#include "tornel/lib/TRNConfigInfo.h"
#include "tornel/util/envscaling.h"

class DataFrame;

namespace trn_2_103_6 {

DataFrame *createDataFrame(void * = nullptr);
void allocateFrameContent(DataFrame *frame, int size);
void destroyDataFrame(DataFrame *frame);
DataFrame *copyDataFrame(const DataFrame *source, DataFrame *destination);
double getInTime(const DataFrame *frame);
int getWindowSize(const DataFrame *frame);
double getFrameStep(const DataFrame *frame);
double getInFrameStep(const DataFrame *frame);
// The frame carries transient bins.
bool isTransientFrame(const DataFrame *frame);
bool isZeroFrame(const DataFrame *frame);
void setToZero(DataFrame *frame);
double getVUFreq(const DataFrame *frame);
double getRd(const DataFrame *frame);
double getGCI(const DataFrame *frame);
// In cents: the end of the frame; the start into `start` when given.
double getPitchTransposition(const DataFrame *frame, double *start = nullptr);
void setPitchTransposition(TRN_handleS *h, DataFrame *frame, double startCents, double endCents);
double getEnvTransposition(const DataFrame *frame);
double getEnvTransposition(const DataFrame *frame, double *start);
int getUserDataCapacity();
void setUserData(TRN_handleS *h, const double *values, int count);
int getUserData(const DataFrame *frame, double *out, int size);
// Up to n frame sets (one frame per channel) of the spectrum analysis into
// frames (n x channels of them); the number of sets.
int getSpectralOutput(TRN_handleS *h, DataFrame **frames, int n);
int getEnvelopeOutput(TRN_handleS *h, DataFrame **frames, int n);

// The envelope scaling data of the handle's engine when ready, else of its
// first post-processor engine that is; null when none is.
trn_internal::EnvScalingBase *getEnvScalingBase(TRN_handleS *h);
// The amplitude and phase envelopes of an analysis frame.
template <class T> EnvComponent<T, false> &getEnvAmp(DataFrame *frame);
template <class T> EnvComponent<T, true> &getEnvPha(DataFrame *frame);
template <> EnvComponent<float, false> &getEnvAmp<float>(DataFrame *frame);
template <> EnvComponent<float, true> &getEnvPha<float>(DataFrame *frame);
// The frame's amplitude and phase views over its interleaved values and its
// frequency vector; references, nothing is copied.
template <class T> dorix::VectorSlice<T> &getAmp(DataFrame *frame);
template <class T> dorix::VectorSlice<T> &getPha(DataFrame *frame);
template <class T> dorix::DoriXVectorDC<T> &getFre(DataFrame *frame);
template <> dorix::VectorSlice<float> &getAmp<float>(DataFrame *frame);
template <> dorix::VectorSlice<float> &getPha<float>(DataFrame *frame);
template <> dorix::DoriXVectorDC<float> &getFre<float>(DataFrame *frame);
// Multiplies every amplitude the frame carries by the count filter values.
template <class T> void filterFrame(DataFrame *frame, const T *filter, int count);

} // namespace trn_2_103_6

namespace trn_internal {
// The mean dilation of factors t at positions x: 0 for none, t0 for one.
double meanDilation(const double *t, const double *x, int n, bool ramp);
} // namespace trn_internal

#endif
