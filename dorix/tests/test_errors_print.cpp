// The exception class and printing of vectors.
#include <gtest/gtest.h>

#include <sstream>

#include "dorix/dorix_dense_vector"
#include "test_support.h"

using namespace dorix;

TEST(DorixErrors, Texts)
{
  struct Case {
    // Holding the action as a function lets calls to DoriXError and a direct throw share one
    // table.
    std::function<void()> raise;
    const char *what;
    const char *id;
  };
  // When a file name is given, the number follows it even if it is 0 or negative, and the message
  // starts on a new line. Errors raised through DoriXError have an empty id.
  const Case cases[] = {
      {[] { DoriXError("abc"); }, "dorix error: abc", ""},
      {[] { DoriXError("abc", 12, "u"); }, "dorix error: in file u 12\nabc", ""},
      {[] { DoriXError("abc", -5, "u"); }, "dorix error: in file u -5\nabc", ""},
      {[] { DoriXError("abc", 0, "u"); }, "dorix error: in file u 0\nabc", ""},
      {[] { throw dorix::error("dorix::error", "sorted in place\n"); },
       "dorix error: sorted in place\n", "dorix::error"},
  };
  for (const Case &c : cases) {
    try {
      c.raise();
      ADD_FAILURE() << "no throw for " << c.what;
    } catch (const std::exception &e) {
      EXPECT_STREQ(e.what(), c.what);
      const auto *d = dynamic_cast<const dorix::error *>(&e);
      ASSERT_NE(d, nullptr);
      EXPECT_STREQ(d->getErrId(), c.id);
    }
  }
}

TEST(DorixPrint, Layouts)
{
  struct Case {
    std::vector<double> values;
    bool column, text;
    const char *expected;
  };
  // Numbers get a size line and brackets, with a semicolon and line break between column elements.
  // Text mode drops both and prints character codes: 97 and 98 give a and b, and 0 gives a blank.
  const Case cases[] = {
      {{1.5, 2, 3}, false, false, "1x3\n[1.5, 2, 3]\n"},
      {{1.5, 2, 3}, true, false, "3x1\n[1.5;\n2;\n3]\n"},
      {{}, false, false, "1x0\n[]\n"},
      {{}, true, false, "0x1\n[]\n"},
      {{97, 98, 0}, false, true, "ab "},
      {{97, 98}, true, true, "a\nb\n"},
  };
  for (const Case &c : cases) {
    DoriXVectorDC<double> v(static_cast<int>(c.values.size()), 0.0, c.column, c.text);
    for (size_t i = 0; i < c.values.size(); ++i)
      v[static_cast<int>(i)] = c.values[i];
    std::ostringstream os;
    print_all_elements(os, v, vector_tag(), container_tag());
    EXPECT_EQ(os.str(), c.expected);
  }
  // Built from a list, the fixed-size array starts as a row and prints like a vector.
  DoriXVectorAR<int, 3> ar{1, 2, 3};
  std::ostringstream os;
  print_all_elements(os, ar);
  EXPECT_EQ(os.str(), "1x3\n[1, 2, 3]\n");
  DoriXVectorAR<double, 3> ard{0.5, 1, -1};
  ard.column = true;
  std::ostringstream os2;
  print_all_elements(os2, ard);
  EXPECT_EQ(os2.str(), "3x1\n[0.5;\n1;\n-1]\n");
}
