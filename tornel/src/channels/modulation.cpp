/*
 * Two sine oscillators, one for pitch and one for the envelope, modulate the transposition factors
 * of every hop. Each oscillator keeps a phase, an amplitude in cents, a countdown to its next
 * random draw and the factor reached at the end of the last hop. The adjustTransp calls apply that
 * kept factor at the start of a hop and a freshly computed one later on, so neighbouring hops join
 * without a step. renew redraws whichever oscillator is due and belongs between hops, since a draw
 * changes the frequency that the next advance uses.
 */
#include "tornel/channels/modulation.h"

#include <cmath>

#include "tornel/util/langmessages.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Subtracts the nearest whole number of turns, which leaves a phase from -pi to pi: 7.0 becomes
// about 0.717. Keeping it small preserves the precision of the sine over long sounds.
double wrapPhase(double phase)
{
  return phase - kTwoPi * std::round(phase / kTwoPi);
}

// 1200 cents double the factor, 0 cents give 1 and -1200 give 0.5.
double centsToRatio(double cents)
{
  return std::pow(2.0, cents / 1200.0);
}

} // namespace

ModulationState::State::State(const Globals::ModulationParams &p)
    : mFreqMin(p.mFreqMin),
      mFreqRange(p.mFreqMax - p.mFreqMin),
      mAmpMin(p.mAmpMin),
      mAmpRange(p.mAmpMax - p.mAmpMin),
      mPeriod(mFreqRange > 0 || mAmpRange > 0 ? p.mPeriod : 0),
      mOmega(mFreqMin > 0 ? kTwoPi * mFreqMin : 0),
      mAmp(mAmpMin),
      mCountdown(mPeriod > 0 ? 0 : 1)
{}

void ModulationState::State::generate(Uniform &u)
{
  if (mFreqRange > 0)
    mOmega = kTwoPi * (mFreqMin + u() * mFreqRange);
  if (mAmpRange > 0)
    mAmp = mAmpMin + u() * mAmpRange;
  if (!(mPeriod > 0)) {
    mCountdown = 1; // no renewal period: never again
    return;
  }
  // Whole periods are added to the overshoot instead of restarting from a full period, so draws
  // stay on the period grid: -0.3 with a period of 1 becomes 0.7, and -2.5 becomes 0.5.
  while (mCountdown <= 0)
    mCountdown += mPeriod;
}

void ModulationState::State::restart()
{
  mPhase = 0;
  mFactor = 1;
  mCountdown = mPeriod > 0 ? 0 : 1;
}

double ModulationState::State::phaseAfter(double dt) const
{
  return wrapPhase(mPhase + mOmega * dt);
}

double ModulationState::State::advance(double dt)
{
  // Without a frequency the deviation is 0 cents, and neither phase nor countdown moves.
  if (mOmega == 0)
    return 0;
  mPhase = phaseAfter(dt);
  if (mPeriod > 0)
    mCountdown -= dt;
  return mAmp * std::sin(mPhase);
}

ModulationState::ModulationState(const Globals &g)
    : mPitch(g.mPitchModulation),
      mEnv(g.mEnvModulation)
{}

void ModulationState::renew()
{
  if (mPitch.due())
    mPitch.generate(mUniform);
  if (mEnv.due())
    mEnv.generate(mUniform);
}

void ModulationState::restart()
{
  mPitch.restart();
  mEnv.restart();
}

void ModulationState::adjustTransp(double t0, double t1, double rate, double &trans0,
                                   double &trans1, double &env0, double &env1)
{
  trans0 *= mPitch.mFactor;
  env0 *= mEnv.mFactor;
  const double dt = std::fabs(t1 - t0) * rate;
  // For a hop of no length both ends get the kept factors and the state stays as it is.
  if (dt > 0) {
    const double p = mPitch.advance(dt);
    mPitch.mFactor = centsToRatio(p);
    const double e = mEnv.advance(dt);
    // The envelope follows the pitch deviation less its own: p = 50 and e = 20 give 30 cents, a
    // factor of about 1.0175.
    mEnv.mFactor = centsToRatio(p - e);
  }
  trans1 *= mPitch.mFactor;
  env1 *= mEnv.mFactor;
}

void ModulationState::adjustTransp(const dorix::DoriXVector<double> &pos, double sampleRate,
                                   double rate, dorix::DoriXVector<double> &trans,
                                   dorix::DoriXVector<double> &env)
{
  const int n = pos.size();
  if (n == 0)
    return;
  trans[0] *= mPitch.mFactor;
  env[0] *= mEnv.mFactor;
  double p = 0, pitchPhase = mPitch.mPhase, envPhase = mEnv.mPhase, lastDt = 0;
  for (int k = 0; k + 1 < n; ++k) {
    if (pos[k + 1] == pos[k]) {
      // A doubled position repeats the factors before it; the first
      // position of the hop has none before it and keeps its own.
      if (k > 0) {
        // Entry k must move to k + 1 before it is overwritten. Factors 1.0, 1.1 with a doubled
        // second position become 1.0, 1.0, 1.1, a jump at that position.
        trans[k + 1] = trans[k];
        trans[k] = trans[k - 1];
        env[k + 1] = env[k];
        env[k] = env[k - 1];
      }
      continue;
    }
    // Time is measured from the first position, not from the previous one, because phaseAfter
    // starts at the stored phase, which stays unchanged during the loop.
    const double dt = std::fabs(pos[k + 1] - pos[0]) * rate / sampleRate;
    lastDt = dt;
    if (mPitch.mOmega != 0) {
      pitchPhase = mPitch.phaseAfter(dt);
      p = mPitch.mAmp * std::sin(pitchPhase);
    }
    mPitch.mFactor = centsToRatio(p);
    trans[k + 1] *= mPitch.mFactor;
    if (mEnv.mOmega != 0)
      envPhase = mEnv.phaseAfter(dt);
    const double e = mEnv.mAmp * std::sin(envPhase);
    mEnv.mFactor = centsToRatio(p - e);
    env[k + 1] *= mEnv.mFactor;
  }
  // Phases are stored only after the loop; storing them inside it would count the distance from
  // pos[0] repeatedly.
  for (State *s : {&mPitch, &mEnv}) {
    if (s->mOmega == 0)
      continue;
    s->mPhase = s == &mPitch ? pitchPhase : envPhase;
    if (s->mPeriod > 0)
      s->mCountdown -= lastDt;
  }
}

void ModulationState::print() const
{
  struct Keys {
    const State &s;
    const char *randomFreq, *fixedFreq, *randomAmp, *fixedAmp;
  } const keys[] = {
      {mPitch, "ica-modulate:random-pitch-freq", "ica-modulate:fixed-pitch-freq",
       "ica-modulate:random-pitch-amp", "ica-modulate:fixed-pitch-amp"},
      {mEnv, "ica-modulate:random-env-freq", "ica-modulate:fixed-env-freq",
       "ica-modulate:random-env-amp", "ica-modulate:fixed-env-amp"},
  };
  for (const Keys &k : keys) {
    const State &s = k.s;
    if (s.mOmega == 0)
      continue;
    if (s.mFreqRange > 0)
      ComplexParamMess(LookupMessage(k.randomFreq), s.mFreqMin, s.mFreqMin + s.mFreqRange,
                       s.mPeriod);
    else
      ComplexParamMess(LookupMessage(k.fixedFreq), s.mFreqMin);
    if (s.mAmpRange > 0)
      ComplexParamMess(LookupMessage(k.randomAmp), s.mAmpMin, s.mAmpMin + s.mAmpRange, s.mPeriod);
    else
      ComplexParamMess(LookupMessage(k.fixedAmp), s.mAmpMin);
  }
}
