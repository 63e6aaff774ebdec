// Pitch-synchronous fundamental-frequency analysis: every step looks at a
// window of the longest admitted period, finds period candidates as minima of
// the yin difference function, tracks them by pitch over three steps and
// advances by the period found. Results arrive, two steps late, through a
// callback (time in ms, frequency in Hz, energy, lag-1 autocorrelation,
// voicing).
#ifndef OSK_OSK_PSY_H
#define OSK_OSK_PSY_H

enum { osk_psy_max_candidates = 64 };

typedef int (*osk_psy_callback)(void *user, double time, double frequency, double energy,
                                double ac1, double voicing);

typedef struct osk_psy_candidate {
  double period; // interpolated lag in downsampled samples
  double cents;
  double raw;  // normalised difference at the minimum
  double back; // backward-smoothed value
  int fwdLink;
  double fwd; // forward-smoothed value
  int backLink;
} osk_psy_candidate;

typedef struct osk_psy_slot {
  osk_psy_candidate cand[osk_psy_max_candidates]; // 0: best of the step
  int count;
  double position;
  double energy;
  double ac1;
} osk_psy_slot;

typedef struct osk_psy_state {
  float *input;
  unsigned int inputCapacity, inputNeeded;
  long long bufferStart; // absolute index of input[0]
  unsigned int held;
  double position;
  // Decimation phase kept across calls: the running sum of the samples of
  // the current group and their count.
  double groupSum;
  unsigned int groupCount;
  int e, F;
  double Fd, invF;
  double minPeriod, maxPeriod;
  float *corr;
  double *diff;
  unsigned int corrSize, corrCapacity;
  double yinTerm, noiseTerm;
  osk_psy_slot slots[3];
  int slot;
  double lastStepPeriod, lastOutputPeriod;
  double trackingLimit, referenceCents, centsFactor;
  double sampleRate, msPerSample;
  int largestBlock;
  osk_psy_callback callback;
  void *user;
  long results;
} osk_psy_state;

void osk_psy_init(osk_psy_state *s);
void osk_psy_deinit(osk_psy_state *s);
// Sizes the buffers (the only allocation) and restarts the analysis.
// Returns 0, or -1 when memory could not be obtained.
int osk_psy_reset(osk_psy_state *s, int largestBlock, int downsampling, double minFreq,
                  double maxFreq, double sampleRate);
void osk_psy_set_callback(osk_psy_state *s, void *user, osk_psy_callback callback);
void osk_psy_set_thresholds(osk_psy_state *s, double yinThreshold, double noiseThreshold);
// Consumes n samples read at the given stride (longer inputs are taken in
// blocks of the largest announced size). Returns n, or 0 when the callback
// asked to stop.
int osk_psy_calculate_input_vector(osk_psy_state *s, const float *samples, int n, int stride);

#endif
