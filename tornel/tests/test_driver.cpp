// The driver's services: the program directory, the interrupt handler and
// the release of the patches.
#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

#include "road.h"
#include "tornel/kernel/TRNmain.h"
#include "tornel/kernel/module.h"
#include "tornel/kernel/patch.h"

namespace {

using trn_internal::getExePath;

// Returns an empty string when getcwd fails.
std::string cwd()
{
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? buf : "";
}

TEST(Driver, ExecutablePath)
{
  std::string dir;
  EXPECT_EQ(getExePath("/a/b/trn", dir), 0);
  EXPECT_EQ(dir, "/a/b");
  EXPECT_EQ(getExePath("rel/trn", dir), 0);
  EXPECT_EQ(dir, cwd() + "/rel");
  // For a program directly under the root the slash is kept, so the directory is not empty.
  EXPECT_EQ(getExePath("/trn", dir), 0);
  EXPECT_EQ(dir, "/");
  // A bare name: the module holding the engine, here this test program.
  EXPECT_EQ(getExePath("trn", dir), 0);
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  // readlink writes no terminator, which is why one byte was held back for it.
  self[n] = '\0';
  char real[PATH_MAX];
  // The link /proc/self/exe gives a resolved path, so the directory found must be resolved as well
  // before the two can be compared.
  ASSERT_NE(realpath(dir.c_str(), real), nullptr);
  const std::string selfDir = std::string(self).substr(0, std::string(self).rfind('/'));
  EXPECT_EQ(std::string(real), selfDir);
}

TEST(Driver, InterruptCountsAndASecondOneExits)
{
  const auto r = trntest::inChild([] {
    // It is static so that the captureless lambda can write to it. Starting at -1 separates "not
    // called" from an exit with status 0.
    static int exits = -1;
    trn_2_103_6::TRNCallbackRec rec{};
    rec.count = 0;
    trn_2_103_6::set_trn_callbacks(&rec);
    trn_2_103_6::gTRNCallbacks.exittrn = [](int status) { exits = status; };
    trn_internal::trn_abort(15); // not an interrupt
    const int a = trn_internal::control_c_count.load();
    trn_internal::trn_abort(2);
    const int b = trn_internal::control_c_count.load();
    const int before = exits;
    trn_internal::trn_abort(2);
    return std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(before) + " " +
           std::to_string(exits) + " " + std::to_string(trn_internal::control_c_count.load());
  });
  // Signal 15 leaves the count at 0; the first signal 2 raises it to 1 without an exit (-1); the
  // second exits with status 0 and the count is 2.
  EXPECT_EQ(r.text, "0 1 -1 0 2");
}

// Tracks the number of live modules in the caller's integer, which must outlive every instance.
class Counted : public Module {
public:
  explicit Counted(int &alive) : Module("counted", nullptr, 0x100, 0), mAlive(alive) { ++alive; }
  ~Counted() override { --mAlive; }
  int run(bool) override { return 0; }
  int &mAlive;
};

TEST(Driver, CleanupPatchesKeepsTheListLength)
{
  int alive = 0;
  Globals g;
  g.mPatches.push_back(new_patch(new Counted(alive)));
  // The null entry checks that the cleanup steps over empty slots.
  g.mPatches.push_back(nullptr);
  g.mPatches.push_back(new_patch(new Counted(alive)));
  g.mCurrentPatch = new_patch(new Counted(alive));
  EXPECT_EQ(alive, 3);
  trn_internal::cleanup_patches(&g);
  EXPECT_EQ(alive, 0);
  ASSERT_EQ(g.mPatches.size(), 3u);
  for (Module_Patch *p : g.mPatches)
    EXPECT_EQ(p, nullptr);
  EXPECT_EQ(g.mCurrentPatch, nullptr);
}

} // namespace
