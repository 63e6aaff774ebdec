// The grain buffer budget of the granular and concatenative externals:
// limits that would need more are lowered with their name, and hostile values
// of every attribute, at creation and by message, stay within it. A program of
// its own, outside ThreadSanitizer's runs: it starts no thread and makes
// hundreds of objects.
#include "kelosynth/keloLirra.h"
#include "maxapi_dsp.h"
#include "testing/layer.h"

#include "synth_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using maxapi_host::Console_kind;

// The first numeric value of an attribute.
double firstValue(t_object *x, t_symbol *name)
{
  long ac = 0;
  t_atom *av = nullptr;
  object_attr_getvalueof(x, name, &ac, &av);
  const double v = ac > 0 ? atom_getfloat(av) : std::nan("");
  sysmem_freeptr(av);
  return v;
}

} // namespace

namespace {

// Bytes of an engine's grain buffers: work buffer and ring on every channel.
double grainBufferBytes(t_object *x)
{
  const LirraEngine &e = rec(x)->engine;
  const double channels = e.numChannels;
  return 8.0 * channels *
         ((e.workBuffer ? e.maxDuration + 7.0 : 0.0) + (e.ring ? e.ringLength : 0.0));
}

} // namespace

// Every attribute of each granular or concatenative external set to a hostile
// value, at creation and by message: the grain buffers stay within the budget
// at any rate the DSP set-up brings, and nothing else goes wrong (the
// sanitizers watch).
TEST_F(SynthTest, HostileAttributeValuesStayWithinTheGrainBudget)
{
  container("hostile", std::vector<float>(44100, 0.25f), {0, 100, 300, 600});
  const double hostile[] = {0, -1, std::nan(""), HUGE_VAL, -HUGE_VAL, 1e9, 1e30, 1e308, -1e308};
  const char *classes[] = {"mc.kelo.granular~", "mc.kelo.concat~", "kelo.concat~"};
  auto atoms = [](const std::vector<std::string> &words) {
    std::vector<t_atom> a(words.size());
    for (size_t i = 0; i < words.size(); ++i)
      atom_setsym(&a[i], gensym(words[i].c_str()));
    return a;
  };
  auto play = [this](t_object *x, const char *cls) {
    if (std::string(cls) != "mc.kelo.granular~")
      send(x, "segment 1");
    maxapi_host::run_pending();
    ASSERT_TRUE(maxapi_host::dsp_start());
    maxapi_host::dsp_run_blocks(3);
    EXPECT_LE(grainBufferBytes(x), KELOLIRRA_GRAIN_BUDGET);
    maxapi_host::dsp_stop();
  };
  for (const char *cls : classes) {
    SCOPED_TRACE(cls);
    t_object *probe = make(cls, "1 hostile markers");
    ASSERT_NE(probe, nullptr);
    long count = 0;
    t_symbol **names = nullptr;
    ASSERT_EQ(object_attr_getnames(probe, &count, &names), MAX_ERR_NONE);
    drop(probe);
    for (double v : hostile) {
      SCOPED_TRACE(v);
      // At creation: one object per attribute.
      for (long a = 0; a < count; ++a) {
        SCOPED_TRACE(names[a]->s_name);
        std::vector<t_atom> args =
            atoms({"hostile", "markers", std::string("@") + names[a]->s_name});
        t_atom n;
        atom_setlong(&n, 1);
        args.insert(args.begin(), n);
        t_atom value;
        atom_setfloat(&value, v);
        args.push_back(value);
        t_object *x = maxapi_host::create(cls, static_cast<long>(args.size()), args.data());
        ASSERT_NE(x, nullptr);
        objects.push_back(x);
        play(x, cls);
        drop(x);
      }
      // By message: every attribute on one object, then DSP set-ups at
      // another rate and block size.
      t_object *x = make(cls, "1 hostile markers");
      ASSERT_NE(x, nullptr);
      for (long a = 0; a < count; ++a) {
        t_atom value;
        atom_setfloat(&value, v);
        object_attr_setvalueof(x, names[a], 1, &value);
      }
      for (const char *rate : {"44100", "192000"}) {
        maxapi_host::set_setting("dsp.samplerate", rate);
        maxapi_host::set_setting("dsp.vectorsize", rate[0] == '1' ? "2048" : "64");
        play(x, cls);
      }
      maxapi_host::set_setting("dsp.samplerate", "44100");
      maxapi_host::set_setting("dsp.vectorsize", "64");
      drop(x);
    }
    sysmem_freeptr(names);
  }
}

TEST_F(SynthTest, GrainBufferLimitsBeyondTheBudgetAreLoweredWithTheirName)
{
  // Each limit alone at its largest, at creation: the warning names it, the
  // attribute reads back what is left, and the same value by message later
  // stays within that.
  container("budget", std::vector<float>(4410, 0.25f));
  const struct {
    const char *attr, *name;
  } cases[] = {{"maxduration", "maximum duration"},
               {"maxdelay", "maximum delay"},
               {"maxresampling", "maximum resampling"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.attr);
    maxapi_host::clear_console();
    t_object *x = make("mc.kelo.concat~", std::string("4 budget @") + c.attr + " 1e308");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(tavotest::countConsole(std::string(c.name) + " ", Console_kind::warning), 1);
    EXPECT_EQ(tavotest::countConsole("256 MB of grain buffers (4 output channels at 44100 Hz)",
                                     Console_kind::warning),
              1);
    const double lowered = firstValue(x, gensym(c.attr));
    EXPECT_GT(lowered, 0.0);
    EXPECT_LT(lowered, std::string(c.attr) == "maxresampling" ? 12000.0 : 1e7);
    send(x, std::string(c.attr) + " 1e308");
    EXPECT_EQ(firstValue(x, gensym(c.attr)), lowered);
    maxapi_host::run_pending();
    ASSERT_TRUE(maxapi_host::dsp_start());
    maxapi_host::dsp_run_blocks(2);
    EXPECT_LE(grainBufferBytes(x), KELOLIRRA_GRAIN_BUDGET);
    EXPECT_GT(grainBufferBytes(x), 0.9 * KELOLIRRA_GRAIN_BUDGET) << "the budget is used";
    maxapi_host::dsp_stop();
    drop(x);
  }
}
