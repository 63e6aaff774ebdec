// The container's text reader: track attributes (the first line: maxsize,
// rows, columns, var rows, time tags; -1 for none) over a file (the rest)
// never make a track whose blocks its sizes do not cover, nor times that are
// not finite or out of order.
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "fuzz_kelo_reader.h"

namespace {

void checkTimes(KeLoContainerSt *c)
{
  for (int b = 0; b < c->numBuffers; ++b)
    for (int k = 0; k < c->numTracks; ++k) {
      const KeLoTrackSt *t = keloContainer_getTrackByIndex(c, b, k);
      if (!t || !t->timeTags)
        continue;
      for (int f = 0; f < t->size; ++f) {
        const double time = t->timeTags[keloTrack_getIndexInRing(t, f)];
        TAVOFUZZ_CHECK(std::isfinite(time));
        TAVOFUZZ_CHECK(f == 0 || time >= t->timeTags[keloTrack_getIndexInRing(t, f - 1)]);
      }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  tavofuzz::limitContainerMemory();
  const tavofuzz::Split in = tavofuzz::splitFirstLine(data, size);
  KeLoReadAttributes a;
  keloReadAttributes_init(&a);
  int *fields[] = {&a.maxsize, &a.matrixrows, &a.matrixcols, &a.matrixvarrows, &a.timetagged};
  std::istringstream words(in.head);
  std::string w;
  for (int *field : fields) {
    if (!(words >> w))
      break;
    const long long v = std::strtoll(w.c_str(), nullptr, 10);
    *field = v < -1 ? -1 : v > 0x7fffffff ? 0x7fffffff : (int)v;
  }
  const std::string &path = tavofuzz::inputFile().write(in.rest, in.restSize);
  KeLoContainerSt *c = keloContainer_new();
  if (!c)
    return 0;
  if (keloContainer_importText(c, -1, -1, path.c_str(), 1.0, 0, &a, 0) == 0) {
    tavofuzz::checkContainer(c);
    checkTimes(c);
    keloContainer_importText(c, -1, -1, path.c_str(), 1.0, 0, &a, 1);
    tavofuzz::checkContainer(c);
    checkTimes(c);
  }
  keloContainer_delete(c);
  return 0;
}
