// File-name and path functions: the container library's (names, extensions,
// Max volumes, search-path look-ups into destinations of every size) and the
// layer's (locate, split, join). The first byte sets the destination size.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ext.h"
#include "ext_path.h"
#include "fuzz_common.h"
#include "kelodata/kzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1)
    return 0;
  const size_t room = 1 + data[0] % 300;
  const std::string name(reinterpret_cast<const char *>(data + 1),
                         strnlen(reinterpret_cast<const char *>(data + 1), size - 1));
  const char *n = name.c_str();

  (void)kzFile_pathIsAbsolute(n);
  (void)kzFile_getExtension(n);
  (void)kzFile_getFileName(n);

  // In place within `room` writable characters, the text at the start.
  std::vector<char> buffer(std::max(room, name.size() + 1), 'x');
  std::memcpy(buffer.data(), n, name.size() + 1);
  char *p = buffer.data();
  if (kzFile_fixMacosxVolume(&p, room)) {
    TAVOFUZZ_CHECK(p == buffer.data());
    TAVOFUZZ_CHECK(std::memchr(buffer.data(), '\0', room) != nullptr);
  }

  std::vector<char> dst(room + 8, '#');
  if (kzFile_findInMaxPath(n, dst.data(), static_cast<long>(room)))
    TAVOFUZZ_CHECK(std::memchr(dst.data(), '\0', room) != nullptr);
  TAVOFUZZ_CHECK(dst[room] == '#'); // nothing written past the destination
  if (kzFile_extendNameWithMaxPath(n, dst.data(), static_cast<long>(room)))
    TAVOFUZZ_CHECK(std::memchr(dst.data(), '\0', room) != nullptr);
  TAVOFUZZ_CHECK(dst[room] == '#');

  if (name.size() < MAX_PATH_CHARS) {
    char located[MAX_PATH_CHARS];
    std::memcpy(located, n, name.size() + 1);
    short vol = 0;
    t_fourcc type = 0;
    if (locatefile_extended(located, &vol, &type, nullptr, 0) == 0) {
      char full[MAX_PATH_CHARS];
      (void)path_topathname(vol, located, full);
    }
    short folder = 0;
    char file[MAX_PATH_CHARS];
    if (path_frompathname(n, &folder, file) == 0) {
      char full[MAX_PATH_CHARS];
      (void)path_topotentialname(folder, file, full, 0);
    }
  }
  return 0;
}
