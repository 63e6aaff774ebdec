// The engine as a library: an instance made from an argument vector, fed
// with sample blocks, read for samples or analysis records, run to the end
// of its input and destroyed. No exception leaves these functions, except
// from process(P_handle*); failures are stored as the process-wide last
// error message (getErrorMessage).
#ifndef TORNEL_LIB_TRNLIB_H
#define TORNEL_LIB_TRNLIB_H

#include <exception>
#include <string>
#include <vector>

#include "tornel/kernel/IODataTag.h"

class DataFrame;
class P_handle;

namespace trn_2_103_6 {

// False on success with the handle delivered; true on failure (the handle
// null, the error readable through getErrorMessage).
bool trninit(int argc, const char *const *argv, P_handle **handle, int blockFrames,
             int prerunFrames, int *delay = nullptr);

// Pushes frames of input 0 and input 1 (either may be null: silence) and runs
// the first part as often as they allow; the output level, -1 on failure.
template <class IN1, class IN2>
int process(P_handle *h, IN1 *in, int inFrames, IN2 *in2, int inFrames2);
// One whole frame of input 0 at a sound position.
template <class IN> int processFrame(P_handle *h, IN *in, int inFrames, double soundPos);
// One step for a progress display: -1 finished, 1 something to show, 0 not.
int process(P_handle *h);

// Samples out, interleaved; the frames delivered.
template <class OTYPE> int getOutput(P_handle *h, OTYPE *out, int frames, int *level = nullptr);
// Records of one type out, in the order produced (a record of another type
// first in the queue blocks); the records delivered.
int getOutput(P_handle *h, ComplexSpecInfo *out, int count, int *level = nullptr);
int getOutput(P_handle *h, ComplexSpecInfoNoVector *out, int count, int *level = nullptr);
int getOutput(P_handle *h, AmPhFrSpecInfo *out, int count, int *level = nullptr);
int getOutput(P_handle *h, AmPhFrSpecInfoNoVector *out, int count, int *level = nullptr);
int getOutput(P_handle *h, TransientInfo *out, int count, int *level = nullptr);
int getOutput(P_handle *h, ExtendedTransientInfo *out, int count, int *level = nullptr);
int getOutput(P_handle *h, F0Info *out, int count, int *level = nullptr);
int getOutput(P_handle *h, FormantInfo *out, int count, int *level = nullptr);
int getOutput(P_handle *h, VufInfo *out, int count, int *level = nullptr);
int getOutput(P_handle *h, AmpldBSpecInfo *out, int count, int *level = nullptr);
int getOutput(P_handle *h, AmpldBSpecInfoNoVector *out, int count, int *level = nullptr);
// Each queued frame assigned to the caller's frame (null entries skipped).
int getOutput(P_handle *h, DataFrame **out, int count, int *level = nullptr);

// Marks the end of input and runs until the end of the stream, or until the
// output level reaches minLevel (> 0); the output level, -1 on failure.
int processToEOF(P_handle *h, int minLevel);
// Drains and discards the output, then destroys the instance.
void shutdown(P_handle *h);
void reset(P_handle *h);

void set_const_transpose(P_handle *h, double transposition, double keepEnvTransposition);
void set_const_dilate(P_handle *h, double factor);
double getMaxPosition(P_handle *h);
double getPosition(P_handle *h);
const std::string &getStatusMessage(P_handle *h);
void setRtParams(P_handle *h, const std::vector<double> &values);
void setRtParams(P_handle *h, const double *values, int count);
int getRtParamsSize(P_handle *h);
int getOBufLevel(P_handle *h);
int getRequiredFrames(P_handle *h, int input);
int getWindowSize(P_handle *h, int input);
int getFFTSize(P_handle *h, int input);
int getNumAudioChannels(P_handle *h);
// 1 sample output, 128 data-frame output.
int getOutputDType(P_handle *h);
// Frames in minus frames out, saturated to the int range; 0 for null.
int getCurrDelay(P_handle *h);

void storeErrorMessage(const std::exception &e);
void setErrorMessage(const char *text);
// Copies at most size - 1 characters and a NUL; false when size < 1 or the
// copy fails.
bool getErrorMessage(char *buffer, int size);

} // namespace trn_2_103_6

#endif
