// Spectral addition: a weighted sum of two packed complex spectra, with
// amplitude coefficients that may follow a coefficient file.
#include <new>
#include <string>

#include "tornel/data/connexion.h"
#include "tornel/modules/mixer.h"
#include "tornel/util/langmessages.h"
#include "tornel/util/paramfiles.h"

// Adds two spectra value by value, each scaled by its own coefficient, and lets a file of time
// points move the two coefficients. The factory builds the mixer, attaches the model and loads the
// first point; for a frame, MixerModel::get_mixer_coef steps through the points with fct_copy and
// fct_read and calls fct_interpol, and Module_Mixer::run then calls fct_ad. They share prev, next
// and the mixer's two weights, and the times in the file must not go backwards.
int SPAdd::fct_read(Module_Mixer &)
{
  const char *line = next_line(file);
  if (!line)
    return -1;
  next_number(&line, &nextTime, 2, true);
  next_number(&line, &next[0], 2, true);
  next_number(&line, &next[1], 2, true);
  if (prevTime > nextTime) {
    std::string text;
    CreateMessageString(text, LookupMessage("general:badtimeorder"), fileName);
    MessageDie("\n*** ERROR: %s\n", text);
  }
  return 1;
}

int SPAdd::fct_copy()
{
  prev[0] = next[0];
  prev[1] = next[1];
  prevTime = nextTime;
  return 1;
}

int SPAdd::fct_interpol(Module_Mixer &m)
{
  // get_mixer_coef gets here only with prevTime <= mTime < nextTime, so the divisor is positive. A
  // coefficient of 0 at time 1 and 1 at time 3 gives 0.25 at time 1.5.
  const float w = static_cast<float>((m.mTime - prevTime) / (nextTime - prevTime));
  m.mA1 = static_cast<float>(prev[0] + (next[0] - prev[0]) * w);
  m.mA2 = static_cast<float>(prev[1] + (next[1] - prev[1]) * w);
  return 1;
}

int SPAdd::fct_ad(Module_Mixer &m, DataFrame *in1, DataFrame *in2, DataFrame *out)
{
  // The chains' frames are of one size (add_patch checks it).
  const int n = std::min(in1->mBD.length, in2->mBD.length);
  out->mBD.resize(in2->mBD.length);
  out->mBD.column = in2->mBD.column;
  const float a1 = m.mA1, a2 = m.mA2;
  const float *x = in1->mBD.data, *y = in2->mBD.data;
  float *o = out->mBD.data;
  // Module_Mixer::run has turned polar input into packed complex by now, so one weight scales the
  // real and imaginary parts alike.
  for (int i = 0; i < n; ++i)
    o[i] = a1 * x[i] + a2 * y[i];
  out->rebuildViews();
  return 0;
}

void SPAdd::fct_print(Module_Mixer &m)
{
  ComplexMessage("\n%s\n", LookupMessage("mixer-add:moduletype"));
  if (file)
    ComplexParamMess(LookupMessage("mixer:fromfile"), fileName);
  else
    print_amp_coeffs(m);
}

Module *new_spadd(Globals *g, const char *file, Parametres *p, int channel)
{
  Module_Mixer *m = new_mixer(g, p, channel);
  m->mName = "spectral addition module";
  try {
    m->mModel = new SPAdd;
  } catch (const std::bad_alloc &e) {
    delete m;
    MessageDie(LookupMessage("analyse:modallocerror"), "new_spadd", e.what());
  }
  if (file && *file) {
    try {
      m->mModel->openAndReadFirst(file, "%lf %lf %lf \n", 3);
    } catch (...) {
      // The mixer owns the model, so deleting it also frees the model and closes a file already
      // open.
      delete m;
      throw;
    }
    m->mA1 = static_cast<float>(m->mModel->next[0]);
    m->mA2 = static_cast<float>(m->mModel->next[1]);
  }
  return m;
}

const char *version_mixer_add()
{
  return "mixer-add 1.0";
}
