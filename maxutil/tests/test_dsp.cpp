// Signal objects through the utility library: set-up with distinct vectors
// and the postdspstatus report.
#include "maxapi_dsp.h"
#include "maxapi_host.h"
#include "quenormax/handlers.h"
#include "quenormax/methods.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// MspObject must come first, as the host's object pointer is cast to this type and back. The array
// has five slots for two inputs and three outputs: inputs take 0 and 1, outputs 2 to 4.
struct t_qmsp {
  quenormax::MspObject msp;
  double *vectors[5]; // ins then outs, as the perform routine got them
  long numins, numouts;
};

// Stays null until make_qmsp first runs, then serves every later object.
t_class *qmsp_class;

// Records what the host passes in and computes no sound. The limits in the loops protect the five
// slots, while the counts are stored as received: with four outputs numouts would be 4 and the
// test would fail, but nothing would be written past the array.
void qmsp_perform(t_qmsp *x, t_object *, double **ins, long numins, double **outs, long numouts,
                  long, long, void *)
{
  x->numins = numins;
  x->numouts = numouts;
  for (long i = 0; i < numins && i < 2; i++)
    x->vectors[i] = ins[i];
  for (long i = 0; i < numouts && i < 3; i++)
    x->vectors[2 + i] = outs[i];
}

void qmsp_dsp64(t_qmsp *x, t_object *chain, short *, double, long, long)
{
  dsp_add64(chain, reinterpret_cast<t_object *>(x), (t_perfroutine64)qmsp_perform, 0, nullptr);
}

// Two signal inlets and three signal outlets. The final true asks for separate input and output
// vectors, which the first test sees as Z_NO_INPLACE in z_misc.
void *qmsp_new(t_symbol *, long, t_atom *)
{
  t_qmsp *x = static_cast<t_qmsp *>(quenormax::alloc_object(qmsp_class));
  quenormax::dsp_setup(&x->msp.ob, 2, 3, true);
  return x;
}

void qmsp_free(t_qmsp *x)
{
  // The counterpart of dsp_setup in qmsp_new; it takes the object out of the signal processing
  // before its memory goes.
  quenormax::dsp_free(&x->msp.ob);
}

t_object *make_qmsp()
{
  // Registers the class on first use, so the tests can run alone or in either order. The messages
  // are added before class_register, and A_GIMME matches the argument list of qmsp_new.
  if (!qmsp_class) {
    qmsp_class = class_new("qtest.msp", (method)qmsp_new, (method)qmsp_free,
                           (long)sizeof(t_qmsp), (method)0L, A_GIMME, 0);
    class_dspinit(qmsp_class);
    quenormax::class_add_dsp64_method(qmsp_class, (method)qmsp_dsp64);
    quenormax::class_add_postdspstatus_method(qmsp_class);
    class_register(CLASS_BOX, qmsp_class);
  }
  return maxapi_host::create("qtest.msp");
}

// Taking the console also empties it, so each comparison sees the lines since the last call.
std::vector<std::string> posted()
{
  std::vector<std::string> out;
  for (const auto &l : maxapi_host::take_console())
    out.push_back(l.text);
  return out;
}

TEST(MaxutilDsp, SetupGivesSignalInletsAndOutletsWithDistinctVectors)
{
  t_object *o = make_qmsp();
  ASSERT_NE(o, nullptr);
  t_qmsp *x = reinterpret_cast<t_qmsp *>(o);
  EXPECT_EQ(maxapi_host::num_inlets(o), 2);
  EXPECT_EQ(maxapi_host::num_outlets(o), 3);
  EXPECT_EQ(x->msp.ob.z_misc, Z_NO_INPLACE);
  // This must be an ASSERT: the vectors are filled in only when the perform routine runs, and the
  // checks below read them.
  ASSERT_EQ(maxapi_host::dsp_run_blocks(1), 1);
  EXPECT_EQ(x->numins, 2);
  EXPECT_EQ(x->numouts, 3);
  // A set drops duplicates, so one output sharing an input's buffer would give 4 instead of 5.
  std::set<double *> distinct(x->vectors, x->vectors + 5);
  EXPECT_EQ(distinct.size(), 5u);
  maxapi_host::dsp_stop();
  maxapi_host::destroy(o);
}

TEST(MaxutilDsp, PostdspstatusReportsProcessingAndAudioState)
{
  t_object *o = make_qmsp();
  ASSERT_NE(o, nullptr);
  t_qmsp *x = reinterpret_cast<t_qmsp *>(o);
  // Disabled or muted wins over bypassed, as the rows with two flags set show. The second line
  // reads "dsp is off" in each case because audio hasn't been started yet.
  struct Case {
    long disabled;
    t_int32 mute, bypass;
    const char *first;
  } cases[] = {
      {0, 0, 0, "dsp processing is enabled"},  {0, 0, 1, "dsp processing is bypassed"},
      {0, 1, 0, "dsp processing is muted"},    {1, 0, 0, "dsp processing is muted"},
      {1, 0, 1, "dsp processing is muted"},    {0, 1, 1, "dsp processing is muted"},
      {0, 2, 0, "dsp processing is enabled"}, // only 1 means on
  };
  for (const Case &c : cases) {
    maxapi_host::dsp_set_disabled(o, c.disabled != 0);
    // The fields are written directly, without going through a message, so even the value 2
    // reaches the report unchanged.
    x->msp.mute = c.mute;
    x->msp.bypass = c.bypass;
    maxapi_host::clear_console();
    maxapi_host::send(o, 0, "postdspstatus");
    EXPECT_EQ(posted(), (std::vector<std::string>{c.first, "dsp is off"}))
        << c.disabled << c.mute << c.bypass;
  }
  // The last case leaves mute at 2, so the object is put back to a plain state before the audio
  // part.
  maxapi_host::dsp_set_disabled(o, false);
  x->msp.mute = x->msp.bypass = 0;
  ASSERT_TRUE(maxapi_host::dsp_start());
  maxapi_host::dsp_run_blocks(1);
  maxapi_host::clear_console();
  maxapi_host::send(o, 0, "postdspstatus");
  EXPECT_EQ(posted(), (std::vector<std::string>{"dsp processing is enabled", "dsp is on"}));
  maxapi_host::dsp_stop();
  maxapi_host::send(o, 0, "postdspstatus");
  EXPECT_EQ(posted(), (std::vector<std::string>{"dsp processing is enabled", "dsp is off"}));
  maxapi_host::destroy(o);
}

} // namespace
