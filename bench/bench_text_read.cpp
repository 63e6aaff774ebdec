// One text read of a file into a new container, for instruction counts
// under callgrind (--toggle-collect=keloContainer_importText*):
//   bench_text_read FILE
// Files of 1e6 plain values and of labelled lines are made by
//   bench_text_read --make FOLDER
// Prints the frames and values per frame read.
#include <cstdio>
#include <cstring>
#include <string>

#include "ext_obex.h"
#include "kelocore/keloContainerCore.h"
#include "kelocore/keloFormats.h"
#include "kelocore/keloNonNum.h"
#include "kelodata/keloContainer.h"
#include "kelodata/keloTrack.h"

namespace {

// 200 000 lines of 5 values; 200 000 lines of 3 values and a label.
int make(const std::string &folder)
{
  FILE *plain = std::fopen((folder + "/plain.txt").c_str(), "w");
  FILE *labelled = std::fopen((folder + "/labelled.txt").c_str(), "w");
  if (!plain || !labelled)
    return 1;
  unsigned x = 12345;
  auto next = [&x] {
    x = x * 1103515245u + 12345u;
    return (double)(x >> 8) / (1 << 24) * 200 - 100;
  };
  static const char *const words[] = {"intro", "verse", "chorus", "bridge", "coda"};
  for (int i = 0; i < 200000; ++i) {
    for (int k = 0; k < 5; ++k)
      keloText_writeNumber(plain, next(), k < 4 ? ' ' : '\n');
    for (int k = 0; k < 3; ++k)
      keloText_writeNumber(labelled, next(), ' ');
    keloText_writeSymbol(labelled, words[i % 5], '\n');
  }
  std::fclose(plain);
  std::fclose(labelled);
  return 0;
}

} // namespace

int main(int argc, char **argv)
{
  if (argc == 3 && std::strcmp(argv[1], "--make") == 0)
    return make(argv[2]);
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_text_read FILE | --make FOLDER\n");
    return 2;
  }
  KeLoContainerSt *c = keloContainer_new();
  KeLoReadAttributes a;
  keloReadAttributes_init(&a);
  const int r = keloContainer_importText(c, -1, -1, argv[1], 1.0, 0, &a, 0);
  const KeLoTrackSt *t = r == 0 ? keloContainer_peekTrack(c, 0, 0) : nullptr;
  std::printf("result %d frames %d values %d\n", r, t ? t->size : 0, t ? t->mxRows * t->mxCols : 0);
  keloContainer_delete(c);
  return r == 0 ? 0 : 1;
}
