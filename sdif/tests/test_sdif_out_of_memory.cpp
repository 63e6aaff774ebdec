// A thread's first read, each malloc failing in turn: glibc stops the
// process when the registration of a thread_local's destructor cannot
// allocate, so the thread's node stock has none.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "sdif/sdif.h"
#include "testing/fresh.h"
#include "testing/noalloc.h"
#include "testing/tempdir.h"

namespace {

int countMatrix(SdifFileT *, int, void *user)
{
  ++*static_cast<int *>(user);
  return 1;
}

// Names, a type of its own and two frames: the read fills several lists.
void writeFile(const std::string &path)
{
  SdifFileT *f = SdifFOpen(path.c_str(), SdifModeWrite);
  ASSERT_NE(f, nullptr);
  SdifNameValuesLNewTable(f->NameValues, SDIF_NVT_STREAMID);
  SdifNameValuesLPutCurrNVT(f->NameValues, "creator", "tests");
  SdifMatrixTypeT *xmat = SdifCreateMatrixType(SdifStringToSignature("XMAT"), nullptr);
  for (const char *c : {"A", "B"})
    SdifMatrixTypeInsertTailColumnDef(xmat, c);
  SdifPutMatrixType(f->MatrixTypesTable, xmat);
  SdifFrameTypeT *xfrm = SdifCreateFrameType(SdifStringToSignature("XFRM"), nullptr);
  SdifFrameTypePutComponent(xfrm, SdifStringToSignature("XMAT"), "Values");
  SdifPutFrameType(f->FrameTypesTable, xfrm);
  SdifFWriteGeneralHeader(f);
  SdifFWriteAllASCIIChunks(f);
  const float values[4] = {1, 2, 3, 4};
  for (int i = 0; i < 2; ++i)
    SdifFWriteFrameAndOneMatrix(f, SdifStringToSignature("XFRM"), 1, 0.5 * i,
                                SdifStringToSignature("XMAT"), eSdifFloat4, 2, 2, values);
  SdifFClose(f);
}

TEST(SdifOutOfMemory, AThreadsFirstReadNeverStopsTheProcess)
{
  if (!tavotest::noalloc::kMallocFails)
    GTEST_SKIP() << "the sanitizer owns malloc here";
  SdifDisableErrorOutput();
  SdifGenInitCond("");
  tavotest::TempFolder dir;
  const std::string path = dir.file("in.sdif");
  writeFile(path);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // In a process of its own; each read on a thread that has read nothing.
  tavotest::inFreshProcess([&]() -> std::string {
    std::string failure;
    bool fired = true;
    long n = 0;
    for (; n < 1000 && fired && failure.empty(); ++n) {
      std::thread t([&] {
        int matrices = 0;
        size_t bytes = 0;
        {
          tavotest::noalloc::FailMallocAt fail(n);
          bytes = SdifReadFile(path.c_str(), nullptr, nullptr, nullptr, countMatrix, nullptr,
                               &matrices);
          fired = fail.fired();
        }
        if (!fired && (bytes != (size_t)st.st_size || matrices != 2))
          failure = "the whole read: " + std::to_string(bytes) + " bytes, " +
                    std::to_string(matrices) + " matrices";
      });
      t.join();
    }
    if (fired)
      failure = "a read of more than 1000 mallocs";
    return failure;
  });
}

} // namespace
