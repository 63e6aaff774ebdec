// Range messages of the model settings: limits read as short decimals, the
// largest double as no limit; a refused pair of values stores neither.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "maxtev/MaxKeloTevRange.h"
#include "testing/layer.h"

namespace {

TEST(MaxtevRange, LimitsAreShortDecimalsAndExtremesAreNoLimit)
{
  constexpr double kMax = std::numeric_limits<double>::max();
  const struct {
    double lo, hi;
    const char *text;
  } cases[] = {
      {1e-20, kMax, "at least 1e-20, no upper limit"},
      {0.1, 50, "from 0.1 to 50"},
      {std::numeric_limits<double>::lowest(), 0.3, "at most 0.3, no lower limit"},
      {std::numeric_limits<double>::lowest(), kMax, "any value"},
  };
  for (const auto &c : cases) {
    tev::Attribute<double> a((c.lo + c.hi) / 2, c.lo, c.hi);
    EXPECT_EQ(maxtev::rangeText(a), c.text);
  }
  tev::Attribute<float> f(0.5f, 0.1f, 1.f);
  EXPECT_EQ(maxtev::rangeText(f), "from 0.1 to 1");
  // Enough digits to read back.
  const double third = 1.0 / 3.0;
  EXPECT_EQ(std::strtod(maxtev::numberText(third).c_str(), nullptr), third);
  tev::Attribute<unsigned int> u(5, 1, 4294967295u);
  EXPECT_EQ(maxtev::rangeText(u), "at least 1, no upper limit");
}

class MaxtevRangeMessages : public tavotest::LayerTest {};

TEST_F(MaxtevRangeMessages, RegularizationOutOfRangeSaysItsRangeAndKeepsBothValues)
{
  const char *const text = "regularization: 0 is out of range (at least 1e-20, no upper limit)";
  t_object *x = make("kelo.gmm", "g @regularization 0 0");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(tavotest::countConsole(text, maxapi_host::Console_kind::error), 1)
      << tavotest::consoleText();
  for (const auto &l : maxapi_host::console())
    EXPECT_LT(l.text.size(), 120u) << l.text;
  // The second value out of range: the first is not stored either.
  maxapi_host::clear_console();
  maxapi_host::send(x, 0, "regularization 0.5 0");
  EXPECT_EQ(tavotest::countConsole(text, maxapi_host::Console_kind::error), 1);
  const std::vector<double> r = tavotest::attrNumbers(x, "regularization");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NEAR(r[0], 0.01, 1e-12);
  EXPECT_NEAR(r[1], 0.001, 1e-12);
  // Not a number is out of range too (an attribute filter may let it pass).
  maxapi_host::clear_console();
  tev::Attribute<double> a(0.5, 1e-20, std::numeric_limits<double>::max());
  EXPECT_FALSE(maxtev::setInRange(x, "regularization", a, std::nan("")));
  EXPECT_EQ(a.get(), 0.5);
  EXPECT_EQ(tavotest::countConsole("regularization: nan is out of range (at least 1e-20, no upper "
                                   "limit)",
                                   maxapi_host::Console_kind::error),
            1)
      << tavotest::consoleText();
}

// The pair of a class's regularization: both are checked before either is
// stored, and a value that is not a number is refused like one out of range.
TEST_F(MaxtevRangeMessages, AClassRegularizationPairIsRefusedWhole)
{
  t_object *x = make("kelo.gmm", "g");
  ASSERT_NE(x, nullptr);
  const auto classRegularization = [&] {
    maxapi_host::take_outlet_messages();
    maxapi_host::send(x, 0, "class 1 dump");
    std::vector<double> v;
    // "dump class 1 regularization <relative> <absolute>"
    for (const auto &m : tavotest::outletsOf(x, 4)) {
      const size_t n = m.atoms.size();
      if (n >= 3 && atom_getsym(&m.atoms[n - 3]) == gensym("regularization"))
        v = {atom_getfloat(&m.atoms[n - 2]), atom_getfloat(&m.atoms[n - 1])};
    }
    return v;
  };
  maxapi_host::send(x, 0, "class 1 set regularization 0.5 0.25");
  EXPECT_EQ(classRegularization(), (std::vector<double>{0.5, 0.25}));
  const double nan = std::nan("");
  for (const std::vector<double> &pair : {std::vector<double>{0.75, 0}, {0.75, nan}, {nan, 0.5}}) {
    maxapi_host::clear_console();
    t_atom av[5];
    atom_setlong(av, 1);
    atom_setsym(av + 1, gensym("set"));
    atom_setsym(av + 2, gensym("regularization"));
    atom_setfloat(av + 3, pair[0]);
    atom_setfloat(av + 4, pair[1]);
    object_method_typed(x, gensym("class"), 5, av, nullptr);
    EXPECT_EQ(tavotest::countConsole("An error occured while setting the attribute",
                                     maxapi_host::Console_kind::error),
              1)
        << pair[0] << " " << pair[1];
    EXPECT_EQ(classRegularization(), (std::vector<double>{0.5, 0.25})) << pair[0] << " " << pair[1];
  }
  // A class without parameters of its own gets none from a refused value.
  for (const char *set : {"class 2 set regularization 0 0", "class 2 set gaussians 0"}) {
    maxapi_host::clear_console();
    maxapi_host::send(x, 0, set);
    EXPECT_EQ(tavotest::countConsole("An error occured while setting the attribute",
                                     maxapi_host::Console_kind::error),
              1)
        << set;
    maxapi_host::take_outlet_messages();
    maxapi_host::send(x, 0, "class 2 dump");
    const auto out = tavotest::outletsOf(x, 4);
    ASSERT_EQ(out.size(), 1u) << set;
    EXPECT_EQ(maxapi_host::message_text(out[0]), "dump class 2 default") << set;
  }
}

} // namespace
