// Filters on either input ("-F", "-f"), the mixer of the two inputs ("-G")
// with its values ("-X", "-x", "-Y", "-y", "-q"), the amplitude module
// ("-g"); and the averaging values given to every filter after the walk.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "rows.h"
#include "tornel/util/codes.h"
#include "tornel/util/langmessages.h"

namespace trn_options {

void filterOption(Walk &w, int in)
{
  const char *e = w.elem();
  const std::string name = e + 2;
  if ((int(chainetocode(name)) & 0xf00) != 0x200)
    failUnknown(e);
  ParametresFiltre f;
  f.mName = name;
  const char *n = w.peek();
  if (!n || (name != "fshift" && n[0] == '-'))
    MessageDie("\n*** ERROR: %s\n",
               LookupMessage(in == 0 ? "leccmd:needfilterfile1" : "leccmd:needfilterfile2"));
  f.mFile = n;
  ++w.i;
  (in == 0 ? w.g->mFilters : w.g->mFilters2).push_back(std::move(f));
}

void mixerOption(Walk &w)
{
  Globals *g = w.g;
  Parametres &p = g->mParams;
  g->mMixing = true;
  p.mMixerType = w.elem() + 2;
  p.mMixerCode = int(chainetocode(p.mMixerType));
  if ((p.mMixerCode & 0xf00) != 0x300) {
    std::string m;
    failText(CreateMessageString(m, LookupMessage("leccmd:unknow_mixer"), p.mMixerType));
  }
  const char *n = w.peek();
  if (!n || w.i + 2 >= w.argc || n[0] == '-')
    return;
  if (p.mMixerCode == 768)
    p.mCrossMixFile = n;
  else if (p.mMixerCode == 769)
    p.mAddMixFile = n;
  else
    failKey("leccmd:mixaddfromfile", n);
  g->mMixerFile = 1;
  ++w.i;
}

void mixerValue(Walk &w, int k)
{
  const char *v = w.elem() + 2;
  Parametres &p = w.g->mParams;
  static const char *const kNames[] = {"-X", "-x", "-Y", "-y", "-q"};
  if (isNumberForm(v)) {
    p.mMixerValues[k] = floatValue(kNames[k], v);
    return;
  }
  // Any other text names a parameter file (checked after the walk).
  if (v[0] == '\0')
    failMissing(kNames[k]);
  if (k == 0) {
    p.mAddMixFile = v;
  } else {
    p.mMixerTexts[k] = v;
  }
}

void amplitudeOption(Walk &w)
{
  Globals *g = w.g;
  Parametres &p = g->mParams;
  g->mAmpProcessing = 1;
  p.mAmpliType = w.elem() + 2;
  if (w.isLast()) {
    std::string m;
    failText(CreateMessageString(m, LookupMessage("leccmd:parametermissing"), w.elem()));
  }
  if (p.mAmpliType == "tremolo") {
    // The wave form is kept as given and named silently: a name outside the
    // four (ampliChaineToType's warning) is for the tremolo module to report,
    // and this build refuses that module before it reads the name.
    p.mTremoloWaveName = w.argv[++w.i];
    p.mTremoloWave = std::max(0, tremoloWaveCode(p.mTremoloWaveName.c_str()));
    if (!w.hasNext())
      failMissing(w.argv[w.i - 1]);
    p.mAmpliParams = w.argv[++w.i];
    g->mAmpliFile = 1;
  } else if (p.mAmpliType == "gain") {
    const char *v = w.argv[++w.i];
    if (isNumberForm(v)) {
      p.mGain = floatValue("-g", v);
    } else {
      p.mAmpliParams = v;
      g->mAmpliFile = 1;
    }
  } else if (p.mAmpliType == "filter") {
    p.mAmpliParams = w.argv[++w.i];
    g->mAmpliFile = 1;
  }
}

void deriveFilterAveraging(Walk &w)
{
  const Parametres::AveragingTexts &av = w.g->mParams.mAvSettings;
  for (std::vector<ParametresFiltre> *list : {&w.g->mFilters, &w.g->mFilters2})
    for (ParametresFiltre &f : *list) {
      if (!av.mSfac.empty())
        f.mAvSfac = av.mSfac;
      if (!av.mAlpha.empty())
        f.mAvAlpha = av.mAlpha;
      if (!av.mBeta.empty())
        f.mAvBeta = av.mBeta;
      if (!av.mRelax.empty())
        f.mAvRelax = av.mRelax;
      if (!av.mDet.empty())
        f.mAvDet = av.mDet;
      f.mAvGamma = av.mGamma;
    }
}

} // namespace trn_options
