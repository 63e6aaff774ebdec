// Shape invariance and voiced/unvoiced compensation in their off form: what
// runs without "-shape" (order 0) and without phase randomisation. The
// shape-invariant unit replaces this file as a whole.
#include "tornel/synthesis/synthese.h"

bool Module_Synthese::getShapeInvDelay(int, double distance, bool, std::int64_t, double, double,
                                       bool)
{
  mShapeDistance = distance;
  mPhases2.resize(0);
  return false;
}

double Module_Synthese::prepareShapeInvariant(int, double distance, bool, std::int64_t, double,
                                              double)
{
  mPhases2.resize(0);
  return distance;
}

void Module_Synthese::create_norm_vector() {}

void Module_Synthese::freqInterpol2(dorix::DoriXVector<dorix::cplx<float>> &, int, float) {}

void Module_Synthese::initVUFCompensation(const char *, int) {}

void Module_Synthese::postProcessVUFShape(double) {}

void Module_Synthese::updateLastSinPhase() {}

bool SynthFrame::needPhaseRandomization(double s, const DataFrame &src) const
{
  if (owner->mRndForce)
    return true;
  if (owner->mShapeOrder == 0)
    return false;
  if (s > 1.1 ||
      std::abs(src.fhead.mFrameStep - src.fhead.mInFrameStep) > 0.1 * src.fhead.mInFrameStep)
    return true;
  if (owner->mRndNfbp)
    return src.fhead.mEnvTransFactor > 1.1;
  return false;
}

template <class P>
void SynthFrame::post_process_unmapped_phases(const DataFrame &, P &phases,
                                              dorix::DoriXVector<float> &,
                                              dorix::DoriXVector<float> &conv)
{
  conv.resize(phases.length);
  for (int i = 0; i < phases.length; ++i)
    conv[i] = phases[i];
  conv.column = phases.column;
}

template <class P>
void SynthFrame::randomize_phase_in_amppha_frame(
    P &phases, dorix::DoriXVector<float> &, dorix::VectorSlice<float> &,
    dorix::DoriXVector<float> &conv, dorix::DoriXVector<float> &, float, float, float, double, int,
    int, const dorix::DoriXVector<float> &, const dorix::DoriXVectorDC<float> &,
    const dorix::DoriXVector<float> &, const dorix::DoriXVectorDC<unsigned char> &, bool)
{
  conv.resize(phases.length);
  for (int i = 0; i < phases.length; ++i)
    conv[i] = phases[i];
}

template void SynthFrame::post_process_unmapped_phases(const DataFrame &,
                                                       dorix::DoriXVector<float> &,
                                                       dorix::DoriXVector<float> &,
                                                       dorix::DoriXVector<float> &);
template void SynthFrame::post_process_unmapped_phases(const DataFrame &,
                                                       dorix::VectorSlice<float> &,
                                                       dorix::DoriXVector<float> &,
                                                       dorix::DoriXVector<float> &);
template void SynthFrame::randomize_phase_in_amppha_frame(
    dorix::DoriXVector<float> &, dorix::DoriXVector<float> &, dorix::VectorSlice<float> &,
    dorix::DoriXVector<float> &, dorix::DoriXVector<float> &, float, float, float, double, int, int,
    const dorix::DoriXVector<float> &, const dorix::DoriXVectorDC<float> &,
    const dorix::DoriXVector<float> &, const dorix::DoriXVectorDC<unsigned char> &, bool);
