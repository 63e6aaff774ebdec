// Periodic modulation of the transposition factors of an input channel: a
// pitch vibrato, and an envelope modulation that moves the envelope-keeping
// factors by the vibrato minus its own sine; rate and depth may be renewed
// at random every period.
#ifndef TORNEL_CHANNELS_MODULATION_H
#define TORNEL_CHANNELS_MODULATION_H

#include "dorix/dorix_containers.h"
#include "dorix/dorix_random.h"
#include "tornel/kernel/trn.h"

class ModulationState {
public:
  using Uniform = dorix::random::uniform_01<dorix::random::rand48>;

  class State {
  public:
    explicit State(const Globals::ModulationParams &p);
    // New random rate and depth where they have a range; the countdown
    // grows by whole periods until it is positive.
    void generate(Uniform &u);
    // Phase 0, factor 1, the countdown as at creation.
    void restart();
    // The phase after dt seconds, wrapped to [-pi, pi]; the stored one stays.
    double phaseAfter(double dt) const;
    // Moves the phase and the countdown by dt; the value in cents.
    double advance(double dt);
    bool due() const { return !(mCountdown > 0); }

    double mFreqMin;
    double mFreqRange;
    double mAmpMin;
    double mAmpRange;
    double mPeriod;
    double mOmega;
    double mAmp;
    double mPhase = 0;
    double mFactor = 1;
    double mCountdown;
  };

  explicit ModulationState(const Globals &g);
  ModulationState(const ModulationState &) = delete;
  ModulationState &operator=(const ModulationState &) = delete;

  // Renews the states whose countdown has run out.
  void renew();
  void restart();
  // One hop from t0 to t1 seconds at time dilation `rate`: the start factors
  // take the factors reached so far, the end factors the new ones.
  void adjustTransp(double t0, double t1, double rate, double &trans0, double &trans1, double &env0,
                    double &env1);
  // One hop over the positions (samples) of `pos`.
  void adjustTransp(const dorix::DoriXVector<double> &pos, double sampleRate, double rate,
                    dorix::DoriXVector<double> &trans, dorix::DoriXVector<double> &env);
  void print() const;

  dorix::random::rand48 mRng{0x1330E};
  Uniform mUniform{mRng};
  State mPitch;
  State mEnv;
};

#endif
