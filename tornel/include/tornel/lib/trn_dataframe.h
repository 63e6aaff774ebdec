// Data frames for library users: empty analysis frames to fill from a
// configured handle, header values, the pitch transposition a frame carries,
// and user values that travel with the frames.
#ifndef TORNEL_LIB_TRN_DATAFRAME_H
#define TORNEL_LIB_TRN_DATAFRAME_H

#include "tornel/lib/TRNConfigInfo.h"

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

} // namespace trn_2_103_6

namespace trn_internal {
// The mean dilation of factors t at positions x: 0 for none, t0 for one.
double meanDilation(const double *t, const double *x, int n, bool ramp);
} // namespace trn_internal

#endif
