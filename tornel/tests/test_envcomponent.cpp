// Composite envelopes: mask bookkeeping, domain conversion, refusals that
// change nothing, the difference operator and the content checks.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tornel/envelope/EnvComponent.h"
#include "child.h"

using trn_2_103_6::EnvComponent;
using trn_2_103_6::EnvComponent_Base;
using trn_2_103_6::InternalError;
using trn_2_103_6::TRNError;
using Amp = EnvComponent<float, false>;
using Pha = EnvComponent<float, true>;

namespace {

// Builds a vector that owns a copy of the values. The orientation is a flag only and does not
// affect the order of the elements.
dorix::DoriXVectorDC<float> vec(std::vector<float> v, bool column = false)
{
  dorix::DoriXVectorDC<float> out(static_cast<int>(v.size()));
  for (int i = 0; i < out.size(); ++i)
    out[i] = v[static_cast<std::size_t>(i)];
  out.column = column;
  return out;
}

// The factor 0.5 is one that assignComponent accepts; it throws for values such as 0 and 1.
Amp amp(std::vector<float> v, unsigned mask, bool isLog)
{
  Amp a;
  a.assignComponent(vec(std::move(v)), mask, isLog, 0.5f);
  return a;
}

// Copying into a std::vector lets == compare length and elements at once. The orientation is not
// part of that comparison and is checked separately.
std::vector<float> values(const dorix::DoriXVectorDC<float> &v)
{
  return std::vector<float>(v.begin(), v.end());
}

// The error's full text, its kind and code.
template <class F> std::string errorOf(F f, int *kind = nullptr, int *code = nullptr)
{
  // Only TRNError is caught. When nothing is thrown, kind and code keep their old values, so
  // callers initialise them to 0.
  try {
    f();
  } catch (const TRNError &e) {
    if (kind)
      *kind = e.getType();
    if (code)
      *code = e.getCode();
    return e.what();
  }
  return "";
}

const std::string kExists =
    "EnvComponent<IS_PHASE==false>::addComponent:: cannot add component that exists already \n";
const std::string kAbsent =
    "EnvComponent<IS_PHASE==false>::remComponent:: cannot remove component that is not present\n";

} // namespace

TEST(EnvComponent, FreshEnvelopes)
{
  Amp a;
  EXPECT_EQ(a.size(), 0);
  EXPECT_FALSE(a.column);
  EXPECT_EQ(a.mCont, 0u);
  EXPECT_FALSE(a.mIsLog);
  // The initial factor 0 is a value that assignComponent refuses, so it cannot be mistaken for an
  // assigned one.
  EXPECT_EQ(a.enerNormFact, 0.0f);
  Pha p;
  EXPECT_EQ(p.size(), 0);
  EXPECT_EQ(p.mCont, 0u);
}

TEST(EnvComponent, AddingToAnEmptyEnvelopeReplacesItsValues)
{
  // Whatever the domains: the operand's values, length and orientation; the
  // target's domain flag stays.
  for (bool targetLog : {false, true}) {
    SCOPED_TRACE(targetLog);
    Amp t;
    t.mIsLog = targetLog;
    // The target now holds two values but its mask is still 0. It is the mask, not the length,
    // that makes an envelope count as empty, so both nines are replaced.
    t.values() = vec({9, 9});
    Amp c;
    c.assignComponent(vec({1, 2, 3}, true), 5, targetLog, 0.5f);
    t.addComponent(c);
    EXPECT_EQ(values(t), (std::vector<float>{1, 2, 3}));
    EXPECT_TRUE(t.column);
    EXPECT_EQ(t.mCont, 5u);
    EXPECT_EQ(t.mIsLog, targetLog);
    EXPECT_EQ(t.enerNormFact, 0.0f); // never changed by addition
  }
  // An expression operand into an empty envelope: its length, no text flag.
  Amp t;
  // The flag is set first so that its removal by the addition can be seen.
  t.text = true;
  // The expression yields five values: the leading 1 followed by 1 to 4.
  t.addComponent(dorix::horzcat(1.0f, dorix::Range<int>(1, 4)), 4);
  EXPECT_EQ(values(t), (std::vector<float>{1, 1, 2, 3, 4}));
  EXPECT_FALSE(t.text);
  EXPECT_EQ(t.mCont, 4u);
}

TEST(EnvComponent, DomainsCombine)
{
  // The radiation ramp 1, 1, 2, 3 (linear) added to a log envelope adds
  // 0, 0, log 2, log 3.
  Amp logEnv = amp({0.5f, -1, 2, 0}, 10, true);
  // The ramp starts as an empty linear envelope, so this first addition simply stores 1, 1, 2, 3
  // with mask 4.
  Amp ramp;
  ramp.addComponent(dorix::horzcat(1.0f, dorix::Range<int>(1, 3)), 4);
  logEnv.addComponent(ramp);
  // The masks are joined: 10 | 4 = 14.
  EXPECT_EQ(logEnv.mCont, 14u);
  const float expect[] = {0.5f, -1, 2 + std::log(2.0f), std::log(3.0f)};
  for (int i = 0; i < 4; ++i)
    EXPECT_FLOAT_EQ(logEnv[i], expect[i]) << i;

  // A log component into a linear envelope multiplies by its exponential.
  Amp lin = amp({2, 3, 4}, 2, false);
  // The exponentials are 1, 2 and 1/4, so 2, 3, 4 become 2, 6, 1. The mask becomes 2 | 1 = 3.
  lin.addComponent(amp({0, std::log(2.0f), -std::log(4.0f)}, 1, true));
  EXPECT_EQ(lin.mCont, 3u);
  EXPECT_FLOAT_EQ(lin[0], 2);
  EXPECT_FLOAT_EQ(lin[1], 6);
  EXPECT_FLOAT_EQ(lin[2], 1);

  // Same domain: log adds, linear multiplies.
  Amp l2 = amp({1, 2}, 2, true);
  l2.addComponent(amp({10, 20}, 8, true));
  EXPECT_EQ(values(l2), (std::vector<float>{11, 22}));
  Amp m2 = amp({1, 2}, 2, false);
  m2.addComponent(amp({10, 20}, 8, false));
  EXPECT_EQ(values(m2), (std::vector<float>{10, 40}));
  EXPECT_EQ(m2.mCont, 10u);
}

TEST(EnvComponent, SourceFilterCycleAndRefusals)
{
  Amp env = amp({1, 2, 3}, 10, true);
  // Quarters are exact in binary, so adding and later removing them restores 1, 2, 3 exactly and
  // the values can be compared with ==.
  const Amp source = amp({0.25f, 0.5f, 0.75f}, 5, true);
  env.addComponent(source);
  EXPECT_EQ(env.mCont, 15u);
  // A snapshot of the complete envelope, used to show that the refused addition touched no value.
  const std::vector<float> full = values(env);

  // Adding 5 again: refused, nothing changed.
  int kind = 0, code = 0;
  EXPECT_EQ(errorOf([&] { env.addComponent(source); }, &kind, &code), kExists);
  EXPECT_EQ(kind, 48);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(values(env), full);
  EXPECT_EQ(env.mCont, 15u);
  // One shared bit is enough for a refusal: 1 is contained in 15. Here the operand is passed as
  // plain values with a separate mask.
  EXPECT_EQ(errorOf([&] { env.addComponent(source.values(), 1); }), kExists);

  // Removal clears the operand's bits: 15 & ~5 = 10.
  env.remComponent(source, "source");
  EXPECT_EQ(env.mCont, 10u);
  EXPECT_EQ(values(env), (std::vector<float>{1, 2, 3}));

  // Removing 5 from 10: refused, nothing changed.
  EXPECT_EQ(errorOf([&] { env.remComponent(source, "source"); }), kAbsent);
  EXPECT_EQ(env.mCont, 10u);
  EXPECT_EQ(values(env), (std::vector<float>{1, 2, 3}));

  // Mask 0 passes the check and still subtracts.
  env.remComponent(vec({1, 1, 1}), 0, "nothing");
  EXPECT_EQ(values(env), (std::vector<float>{0, 1, 2}));
  EXPECT_EQ(env.mCont, 10u);
}

TEST(EnvComponent, LinearRemovalDivides)
{
  Amp env = amp({2, 6, 12}, 15, false);
  // A plain vector is taken in the envelope's own domain, so this divides: 2/1, 6/2, 12/3. The
  // mask becomes 15 & ~4 = 11.
  env.remComponent(vec({1, 2, 3}), 4, "radiation");
  EXPECT_EQ(env.mCont, 11u);
  EXPECT_EQ(values(env), (std::vector<float>{2, 3, 4}));
  env.remComponent(vec({2, 3, 4}), 0, "zero mask");
  EXPECT_EQ(values(env), (std::vector<float>{1, 1, 1}));
  // A log component out of a linear envelope: divides by its exponential.
  Amp lin = amp({4, 4}, 3, false);
  // Dividing by exp(log 2) = 2 and exp(0) = 1 turns 4, 4 into 2, 4.
  lin.remComponent(amp({std::log(2.0f), 0}, 1, true), "glottis");
  EXPECT_FLOAT_EQ(lin[0], 2);
  EXPECT_FLOAT_EQ(lin[1], 4);
  EXPECT_EQ(lin.mCont, 2u);
  // A linear component out of a log envelope: subtracts its logarithm.
  Amp lg = amp({1, 1}, 5, true);
  lg.remComponent(amp({std::exp(1.0f), 1}, 4, false), "radiation");
  // 1 - log(e) is only close to zero, and a relative comparison such as EXPECT_FLOAT_EQ is too
  // strict there, so an absolute tolerance is used.
  EXPECT_NEAR(lg[0], 0, 1e-6);
  EXPECT_FLOAT_EQ(lg[1], 1);
  EXPECT_EQ(lg.mCont, 1u);
}

TEST(EnvComponent, ShortOperandIsRefused)
{
  // An operand that does not cover the envelope is refused before any read
  // past its end.
  Amp env = amp({1, 2, 3, 4}, 2, true);
  // Masks 2 and 1 share no bit, so the mask rule would allow this addition and the refusal must
  // come from the length. The same holds for the removal below, whose bit 2 is present.
  const std::string add = errorOf([&] { env.addComponent(vec({1, 2}), 1); });
  // Searching backwards from position 0 matches only at the start, so this is a prefix test that
  // leaves the rest of the message open.
  EXPECT_EQ(add.rfind("EnvComponent<IS_PHASE==false>::addComponent::", 0), 0u) << add;
  EXPECT_EQ(errorOf([&] {
              env.remComponent(vec({1}), 2, "x");
            }).rfind("EnvComponent<IS_PHASE==false>::remComponent::", 0),
            0u);
  EXPECT_EQ(values(env), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(env.mCont, 2u);
  Pha p;
  p.addComponent(vec({1, 2, 3}), 10);
  EXPECT_NE(errorOf([&] { p.addComponent(vec({1}), 5); }), "");
  EXPECT_EQ(p.mCont, 10u);
}

TEST(EnvComponent, PhaseEnvelopes)
{
  Pha p;
  p.addComponent(vec({0.1f, 0.2f}, true), 10);
  EXPECT_TRUE(p.column);
  // Phases have no log or linear case: components are summed, 0.1 + 1 and 0.2 + 2, and the masks
  // join to 15.
  p.addComponent(vec({1, 2}), 5);
  EXPECT_EQ(p.mCont, 15u);
  EXPECT_FLOAT_EQ(p[0], 1.1f);
  EXPECT_FLOAT_EQ(p[1], 2.2f);
  int kind = 0;
  EXPECT_EQ(errorOf(
                [&] {
                  p.addComponent(vec({1, 2}), 4);
                },
                &kind),
            "EnvComponent<true>::addComponent:: cannot add component that exists already \n");
  EXPECT_EQ(kind, 48);
  p.remComponent(vec({1, 2}), 5, "source");
  EXPECT_EQ(p.mCont, 10u);
  EXPECT_FLOAT_EQ(p[1], 0.2f);
  // Bit 1 is not in the remaining mask 10, so the removal is refused and the phases stay as they
  // were.
  EXPECT_EQ(errorOf([&] {
              p.remComponent(vec({1, 2}), 1, "glottis");
            }),
            "EnvComponent<IS_PHASE==true>::remComponent:: cannot remove component that is not "
            "present\n");
  EXPECT_EQ(p.mCont, 10u);
  EXPECT_FLOAT_EQ(p[1], 0.2f);
}

TEST(EnvComponent, AssignAndCopy)
{
  const std::string refused =
      "EnvComponent<IS_PHASE==false>::assignComponent::enerNormFact not initialized";
  // Zero and one are refused, as are values next to them, negative values and NaN. At float
  // precision 1 + 5e-8 rounds back to exactly 1, because the next float above 1 is about 1.2e-7
  // away.
  const float bad[] = {1.0f,         0.0f,  1e-8f,
                       1.0f + 5e-8f, -0.5f, std::numeric_limits<float>::quiet_NaN()};
  for (float f : bad) {
    SCOPED_TRACE(f);
    // The envelope starts with factor 0.5, so a refused factor that was stored anyway would show
    // up below.
    Amp a = amp({7}, 2, false);
    int kind = 0, code = 0;
    EXPECT_EQ(errorOf([&] { a.assignComponent(vec({1, 2}), 15, true, f); }, &kind, &code), refused);
    EXPECT_EQ(kind, 48);
    EXPECT_EQ(code, -1);
    // Copied before the factor is checked; the factor stays.
    EXPECT_EQ(values(a), (std::vector<float>{1, 2}));
    EXPECT_EQ(a.mCont, 15u);
    EXPECT_TRUE(a.mIsLog);
    EXPECT_EQ(a.enerNormFact, 0.5f);
  }
  Amp a;
  a.assignComponent(vec({1, 2}, true), 15, true, 0.5f);
  EXPECT_EQ(a.enerNormFact, 0.5f);
  EXPECT_TRUE(a.mIsLog && a.column);

  // Copies are independent and carry mask, domain and factor.
  Amp b;
  b = a;
  // Writing to a after the assignment shows that b has its own storage. The copy c is made later
  // and therefore sees 42.
  a[0] = 42;
  EXPECT_EQ(values(b), (std::vector<float>{1, 2}));
  EXPECT_EQ(b.mCont, 15u);
  EXPECT_TRUE(b.mIsLog && b.column);
  EXPECT_EQ(b.enerNormFact, 0.5f);
  const Amp c(a);
  EXPECT_EQ(c[0], 42);
  EXPECT_NE(c.data, a.data);

  // The base assignment from a strided view.
  float inter[] = {1, -1, 2, -1, 3};
  Pha p;
  // Three elements at step 2 pick indices 0, 2 and 4 and skip the -1 fillers. The copy also takes
  // over the view's column orientation.
  p.assignComponent(dorix::VectorSlice<float>(inter, 3, 2, true), 10);
  EXPECT_EQ(values(p), (std::vector<float>{1, 2, 3}));
  EXPECT_TRUE(p.column);
  EXPECT_EQ(p.mCont, 10u);
}

TEST(EnvComponent, SwapExchangesEverything)
{
  // The two differ in length, values, mask and domain, and the next line makes their factors
  // differ too, so any member left out of the swap is noticed.
  Amp a = amp({1, 2}, 15, true), b = amp({3}, 5, false);
  b.enerNormFact = 0.25f;
  // Finding this pointer in b afterwards shows that the buffers changed owner instead of being
  // copied element by element.
  const float *da = a.data;
  a.swapComponent(b);
  EXPECT_EQ(b.data, da);
  EXPECT_EQ(values(a), std::vector<float>{3});
  EXPECT_EQ(a.mCont, 5u);
  EXPECT_FALSE(a.mIsLog);
  EXPECT_EQ(a.enerNormFact, 0.25f);
  EXPECT_EQ(values(b), (std::vector<float>{1, 2}));
  EXPECT_EQ(b.mCont, 15u);
  EXPECT_TRUE(b.mIsLog);
  EXPECT_EQ(b.enerNormFact, 0.5f);
}

TEST(EnvComponent, DifferenceOfLogEnvelopes)
{
  // Minus infinity is the logarithm of a zero amplitude, and subtracting two of them directly
  // would give NaN.
  const float ninf = -std::numeric_limits<float>::infinity();
  const Amp a = amp({ninf, 2, ninf, 1}, 15, true);
  const Amp b = amp({ninf, 0.5f, 3, ninf}, 15, true);
  dorix::DoriXVectorDC<float> d;
  d = a - b;
  ASSERT_EQ(d.size(), 4);
  EXPECT_EQ(d[0], 0.0f); // not NaN
  EXPECT_EQ(d[1], 1.5f);
  // An infinite operand counts as -FLT_MAX, so the difference stays finite. The 3 is far below the
  // float spacing at that size, so the result equals -FLT_MAX.
  EXPECT_EQ(d[2], -FLT_MAX - 3);
  EXPECT_EQ(d[3], 1 + FLT_MAX);
  int kind = 0;
  const Amp c = amp({1, 2, 3, 4}, 10, true);
  // The lengths and domains agree, so masks 15 and 10 alone cause this refusal.
  EXPECT_EQ(errorOf([&] { d = a - c; }, &kind),
            "EnvComponent::remComponent:: cannot subtract envelope components that do not match\n");
  EXPECT_EQ(kind, 48);
  const Amp lin = amp({1, 2, 3, 4}, 15, false);
  EXPECT_EQ(errorOf([&] { d = a - lin; }),
            "operator-(const EnvComponent&, const EnvComponent&) can only be applied to amplitude "
            "components in log representation\n");
  // The linear operand is now on the left, which shows that both sides are checked for the log
  // domain.
  EXPECT_NE(errorOf([&] { d = lin - a; }).find("log representation"), std::string::npos);
}

TEST(EnvComponent, ContentChecks)
{
  // Mask 11 on both sides is synchronised but not complete, so the two conditions can be tested
  // apart. The last argument of testEnvelopeContent asks for the completeness check against 15.
  Amp first = amp({1}, 11, true), second = amp({1}, 11, true);
  // Synchronised: no error.
  trn_internal::testEnvelopeContent(first, second, false);
  // Clearing first ensures that the text compared below comes from this one call.
  trntest::clearCaptured();
  try {
    trn_internal::testEnvelopeContent(first, second, true);
    ADD_FAILURE() << "no error";
  } catch (const InternalError &e) {
    EXPECT_STREQ(e.what(), "Tornel::InternalError::trn::EnvelopeProcessor::transformEnvelope:: "
                           "output envelop is not complete\n");
    EXPECT_EQ(e.getCode(), -1);
  }
  EXPECT_EQ(trntest::capturedText(), "transformedEnv 11 != 15\n");
  // Now the masks differ, 11 against 15, and the call fails even though completeness is not asked
  // for.
  second.mCont = 15;
  trntest::clearCaptured();
  try {
    trn_internal::testEnvelopeContent(first, second, false);
    ADD_FAILURE() << "no error";
  } catch (const InternalError &e) {
    EXPECT_STREQ(e.what(), "Tornel::InternalError::trn::EnvelopeProcessor::transformEnvelope:: "
                           "final envelop content is not synchronized\n");
  }
  EXPECT_EQ(trntest::capturedText(), "(ana->mvEnv.mCont 11) != (mvEnvAmpTransformed.mCont = 15)\n");
  // Equal masks of 15 satisfy both conditions.
  first.mCont = 15;
  trn_internal::testEnvelopeContent(first, second, true);
}

TEST(EnvComponent, MaskRulesTable)
{
  // Every pair of masks for both operations on the three kinds: an addition
  // succeeds exactly when the masks share no bit, a removal exactly when the
  // target holds every bit of the operand; a refusal changes nothing.
  const unsigned masks[] = {0, 1, 4, 5, 10, 11, 14, 15};
  const dorix::DoriXVectorDC<float> operand = vec({2, 4});
  for (unsigned t : masks) {
    for (unsigned o : masks) {
      SCOPED_TRACE(std::to_string(t) + " " + std::to_string(o));
      // Kind 0 is a log amplitude, 1 a linear amplitude and 2 a phase envelope.
      for (int kind = 0; kind < 3; ++kind) {
        Amp a;
        Pha p;
        // The base reference lets setup and checks be written once for all kinds, while the
        // additions and removals are called on a or p directly.
        EnvComponent_Base<float> &target =
            kind < 2 ? static_cast<EnvComponent_Base<float> &>(a) : p;
        // The domain has to be set on its own, because the base assignment below takes only values
        // and mask.
        a.mIsLog = kind == 0;
        target.assignComponent(vec({8, 16}), t);
        // For t = 5 and o = 4 the addition is refused (5 & 4 = 4) and the removal allowed (4 & ~5
        // = 0). For t = 10 and o = 11 both are refused, since bit 1 is missing from the target.
        const bool addOk = (t & o) == 0, remOk = (o & ~t) == 0;
        const std::string added = errorOf([&] {
          if (kind < 2)
            a.addComponent(operand, o);
          else
            p.addComponent(operand, o);
        });
        EXPECT_EQ(added.empty(), addOk) << kind;
        EXPECT_EQ(target.mCont, addOk ? (t | o) : t) << kind;
        const float first = target[0];
        // A refused addition leaves 8, and an empty target takes the operand's 2. Otherwise the
        // linear kind gives 8 * 2 = 16, the log and phase kinds 8 + 2 = 10.
        EXPECT_EQ(first, !addOk ? 8.0f : t == 0 ? 2.0f : kind == 1 ? 16.0f : 10.0f) << kind;
        // The addition may have changed values and mask, so the target is restored before the
        // removal is tried.
        target.assignComponent(vec({8, 16}), t);
        const std::string removed = errorOf([&] {
          if (kind < 2)
            a.remComponent(operand, o, "label");
          else
            p.remComponent(operand, o, "label");
        });
        EXPECT_EQ(removed.empty(), remOk) << kind;
        EXPECT_EQ(target.mCont, remOk ? (t & ~o) : t) << kind;
        // The second element is checked here: 16 / 4 = 4 for the linear kind, 16 - 4 = 12 for the
        // others, and 16 after a refusal. Operand mask 0 is always allowed and still changes the
        // values.
        EXPECT_EQ(target[1], !remOk ? 16.0f : kind == 1 ? 4.0f : 12.0f) << kind;
      }
    }
  }
}
