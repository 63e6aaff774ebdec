// A text read with each allocation failing in turn (operator new, then
// malloc and realloc, which hold the file's text and its tokens): the read
// succeeds, or fails as out of memory (-8, or std::bad_alloc for its caller
// to say), never as a file that cannot be opened (-3).
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "ext_obex.h"
#include "kelocore/keloContainerCore.h"
#include "kelocore/keloFormats.h"
#include "kelodata/keloContainer.h"
#include "testing/noalloc.h"
#include "testing/tempdir.h"

namespace {

TEST(TextOutOfMemory, AFailedAllocationIsOutOfMemory)
{
  tavotest::TempFolder dir;
  const std::string path = dir.file("oom.txt");
  ASSERT_TRUE(tavotest::writeFile(path, "x y\n0.5 1 a\n1.5 2 \"b c\"\n2.5 3 \n"));
  for (const bool throwing : {true, false}) {
    if (!throwing && !tavotest::noalloc::kMallocFails)
      continue;
    int failed = 0;
    for (long n = 0; n < 10000; ++n) {
      const std::string at = std::string(throwing ? "new " : "malloc ") + std::to_string(n);
      KeLoContainerSt *c = keloContainer_new();
      KeLoReadAttributes a;
      keloReadAttributes_init(&a);
      int result = 0;
      bool fired = false;
      std::string escaped;
      auto read = [&] {
        result = keloContainer_importText(c, -1, -1, path.c_str(), 1.0, 0, &a, 0);
      };
      if (throwing) {
        const tavotest::noalloc::FailedCall out = tavotest::noalloc::callFailingAt(n, read);
        fired = out.reached;
        escaped = out.escaped;
      } else {
        tavotest::noalloc::FailMallocAt fail(n);
        read();
        fired = fail.fired();
      }
      keloContainer_delete(c);
      if (!escaped.empty()) {
        EXPECT_EQ(escaped, std::bad_alloc().what()) << at;
        ++failed;
      } else if (result != 0) {
        EXPECT_EQ(result, -8) << at << " failing";
        ++failed;
      }
      if (!fired)
        break;
    }
    EXPECT_GT(failed, 0) << (throwing ? "new" : "malloc");
  }
}

} // namespace
