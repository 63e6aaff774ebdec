// The container's JSON reader: a file read into a new container, and appended
// to it again, never makes a track whose blocks its sizes do not cover.
#include "fuzz_kelo_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  tavofuzz::limitContainerMemory();
  const std::string &path = tavofuzz::inputFile().write(data, size);
  KeLoContainerSt *c = keloContainer_new();
  if (!c)
    return 0;
  if (keloContainer_readJson(c, -1, -1, path.c_str(), 0, 0) == 0) {
    tavofuzz::checkContainer(c);
    keloContainer_readJson(c, -1, -1, path.c_str(), 1, 0);
    tavofuzz::checkContainer(c);
  }
  keloContainer_delete(c);
  return 0;
}
