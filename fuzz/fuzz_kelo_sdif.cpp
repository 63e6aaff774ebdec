// The container's own files (".kelo"): the tables and frames of a file read
// into a new container, and appended to it again, never make a track whose
// blocks its sizes do not cover.
#include "fuzz_kelo_reader.h"
#include "sdif/sdif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = [] {
    SdifDisableErrorOutput();
    SdifGenInitCond("");
    return true;
  }();
  (void)ready;
  tavofuzz::limitContainerMemory();
  const std::string &path = tavofuzz::inputFile().write(data, size);
  KeLoContainerSt *c = keloContainer_new();
  if (!c)
    return 0;
  if (keloContainer_importSdifContainer(c, -1, -1, path.c_str(), -1, nullptr, -1, nullptr, 0, 0) ==
      0) {
    tavofuzz::checkContainer(c);
    keloContainer_importSdifContainer(c, -1, -1, path.c_str(), -1, nullptr, -1, nullptr, 1, 0);
    tavofuzz::checkContainer(c);
  }
  keloContainer_delete(c);
  return 0;
}
