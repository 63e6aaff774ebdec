// The exception family: texts, kinds, codes, clone and the catch hierarchy.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tornel/util/TRNError.h"

using namespace trn_2_103_6;

namespace {

// Pins what callers can observe of the exception classes: the composed text, the numeric kind, the
// code and which handlers catch them. A table drives the constructors, each result being read
// through the common base, and the later tests cover cloning, copying and catching. Exceptions
// built without any text all fall back to the default below.
const std::string kDefault = "TRNError  exception without error message\n";

struct ErrorCase {
  const char *name;
  // Returning by value cuts a derived exception down to TRNError, so text, kind and code must all
  // survive in the base part.
  std::function<TRNError()> make;
  std::string text;
  int type;
  int code;
};

TEST(Errors, TextKindAndCode)
{
  // Class prefix, location and message are joined with nothing in between: "L" and "M" give
  // "Tornel::ParameterFileErrorLM". The underflow rows pass 7 yet expect -1, since that class does
  // not keep the code it is given.
  const ErrorCase cases[] = {
      {"empty text", [] { return TRNError(std::string(), ExcGeneral, -1); }, kDefault, 48, -1},
      {"default", [] { return TRNError(); }, kDefault, 48, -1},
      {"KernelExit 0 empty", [] { return KernelExit(0, ""); }, kDefault, 17, 0},
      {"two nulls", [] { return TRNError(nullptr, nullptr, ExcGeneral, 5); }, kDefault, 48, 5},
      {"location only", [] { return TRNError("loc", nullptr, ExcLogic, -1); }, "loc", 32, -1},
      {"message only", [] { return TRNError(nullptr, "msg", ExcGeneral, -1); }, "msg", 48, -1},
      {"location and message", [] { return TRNError("a::\n", "b", ExcGeneral, -1); }, "a::\nb", 48,
       -1},
      {"parameter file", [] { return ParameterFileError("L", "M", 3); },
       "Tornel::ParameterFileErrorLM", 20, 3},
      {"parameter", [] { return ParameterError("leccmd::\n", "bad", -1); },
       "Tornel::Parameter Error::leccmd::\nbad", 19, -1},
      {"parameter without location", [] { return ParameterError("bad", 2); },
       "Tornel::Parameter Error::bad", 19, 2},
      {"internal", [] { return InternalError("f::", "m", 4); }, "Tornel::InternalError::f::m", 33,
       4},
      {"underflow keeps -1", [] { return OutBufUnderflow("l", "m", 7); },
       "Tornel::Output buffer underflow::lm", 16, -1},
      {"underflow short form", [] { return OutBufUnderflow("m", 7); },
       "Tornel::Output buffer underflow::m", 16, -1},
      {"out of memory", [] { return OutOfMemory("new_synthetiseur"); }, "new_synthetiseur", 21, -1},
      {"out of memory located", [] { return OutOfMemory("loc:", "m"); }, "loc:m", 21, -1},
      {"out of memory empty", [] { return OutOfMemory(""); }, kDefault, 21, -1},
      {"kernel exit", [] { return KernelExit(-42, "stop"); }, "stop", 17, -42},
      {"logic", [] { return LogicError("x", ExcLogic, -1); }, "x", 32, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const TRNError e = c.make();
    // The expected side is a std::string, so this compares characters and not pointers.
    EXPECT_EQ(e.what(), c.text);
    EXPECT_EQ(e.getType(), c.type);
    EXPECT_EQ(e.getCode(), c.code);
  }
}

TEST(Errors, CloneIsTheBaseWithTheSameKindCodeAndText)
{
  const ParameterError p("loc::\n", "message", 9);
  // The caller owns the clone and has to delete it.
  std::unique_ptr<TRNError> c(p.clone());
  const TRNError &base = *c;
  // Applied to a reference, typeid gives the dynamic type: the clone of a ParameterError is a
  // plain TRNError, so throwing it again would not reach a ParameterError handler.
  EXPECT_EQ(typeid(base), typeid(TRNError));
  EXPECT_EQ(c->getType(), 19);
  EXPECT_EQ(c->getCode(), 9);
  EXPECT_STREQ(c->what(), p.what());
  EXPECT_NE(c->what(), p.what()); // its own copy
}

TEST(Errors, CopiesOwnTheirText)
{
  auto e = std::make_unique<KernelExit>(1, "first");
  KernelExit copy(*e);
  // The original is destroyed before the copy is read, so a copy that merely shared its text would
  // be left dangling.
  e.reset();
  EXPECT_STREQ(copy.what(), "first");
  TRNError assigned;
  // Assigning to the base drops the derived type, but the kind 17 comes along with the text.
  assigned = copy;
  EXPECT_STREQ(assigned.what(), "first");
  EXPECT_EQ(assigned.getType(), 17);
}

template <class Catch, class Throw> bool caughtAs(const Throw &e)
{
  try {
    // Throws a copy with the static type Throw, which is deduced from the argument; the handler
    // type is named by the caller.
    throw e;
  } catch (const Catch &) {
    return true;
  } catch (...) {
    return false;
  }
}

TEST(Errors, CatchHierarchy)
{
  EXPECT_TRUE((caughtAs<RunTimeError>(KernelExit(1, "x"))));
  EXPECT_TRUE((caughtAs<TRNError>(KernelExit(1, "x"))));
  EXPECT_TRUE((caughtAs<std::exception>(KernelExit(1, "x"))));
  EXPECT_TRUE((caughtAs<LogicError>(InternalError("x", 1))));
  // The run-time and logic branches are separate: a handler for one must let the other pass.
  EXPECT_FALSE((caughtAs<RunTimeError>(InternalError("x", 1))));
  EXPECT_TRUE((caughtAs<RunTimeError>(ParameterError("x", 1))));
  EXPECT_TRUE((caughtAs<RunTimeError>(ParameterFileError("x", 1))));
  EXPECT_TRUE((caughtAs<RunTimeError>(OutOfMemory("x"))));
  EXPECT_TRUE((caughtAs<RunTimeError>(OutBufUnderflow("x", 1))));
  EXPECT_FALSE((caughtAs<LogicError>(ParameterError("x", 1))));
}

} // namespace
