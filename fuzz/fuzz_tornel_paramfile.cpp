// The engine's parameter-file readers: significant lines (both readers) and
// the numbers on them, of every number type, required or not.
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/paramfiles.h"

// Reads the same file twice: first with next_line, pulling numbers off each line, then after a
// rewind with next_line2, testing option removal on a copy of each line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string &path = tavofuzz::inputFile().write(data, size);
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f)
    return 0;
  int type = 0;
  while (char *line = next_line(f)) {
    TAVOFUZZ_CHECK(std::strlen(line) <= 2047);
    TAVOFUZZ_CHECK(line[0] != '#');
    const char *cursor = line;
    double d = 0;
    try {
      for (int i = 0; i < 64 && *cursor; ++i) {
        const char *before = cursor;
        // The last argument is true on every fourth call: i = 3, 7, 11 and so on.
        next_number(&cursor, &d, type, (i & 3) == 3);
        TAVOFUZZ_CHECK(cursor >= before && cursor <= line + std::strlen(line));
      }
    } catch (const trn_2_103_6::KernelExit &e) {
      TAVOFUZZ_CHECK(e.getCode() == -42);
    }
    // Cycles 0, 1, 2 from line to line, even after a number error ended the current one.
    type = (type + 1) % 3;
  }
  std::rewind(f);
  std::string line;
  while (const char *l = next_line2(f, line)) {
    TAVOFUZZ_CHECK(l == line.c_str() && !line.empty() && line[0] != '#');
    bool found = false;
    std::string copy = line;
    detect_filter_option(copy, "-noex", found);
    // "-noex" has five characters, so a 12-character line must shrink to 7 when found.
    TAVOFUZZ_CHECK(copy.size() == line.size() - (found ? 5 : 0));
  }
  std::fclose(f);
  return 0;
}
