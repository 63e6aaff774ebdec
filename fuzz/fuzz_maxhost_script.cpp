// The maxhost script reader: the input as a script, run by maxhost's own main
// (compiled into this harness as maxhost_main). Lines that change the search
// path or the layer's settings are dropped, so that a script loads only the
// layer's built-in classes and the externals of its own build; painted files
// go to the temporary folder.
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "fuzz_common.h"

int maxhost_main(int argc, char **argv);

namespace {

// Beside the input file, removed at exit.
const std::string &paintFile()
{
  static struct Paint_file {
    std::string path = tavofuzz::inputFile().path() + ".png";
    ~Paint_file() { std::remove(path.c_str()); }
  } f;
  return f.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
#ifdef TAVO_FUZZING
  static bool quiet = [] {
    // The script's output is of no interest here.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      close(null);
    }
    return true;
  }();
  (void)quiet;
#endif
  std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
  std::string script, line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string cmd;
    words >> cmd;
    if (cmd == "path" || cmd == "set")
      continue;
    if (cmd == "paint") {
      // Painted files go to the temporary folder.
      std::string name, file;
      words >> name >> file;
      script += "paint " + name + (file.empty() ? "" : " " + paintFile()) + "\n";
      continue;
    }
    script += line + "\n";
  }
  const std::string &path =
      tavofuzz::inputFile().write(reinterpret_cast<const uint8_t *>(script.data()), script.size());
  char arg0[] = "maxhost";
  std::string arg1 = path;
  char *argv[] = {arg0, &arg1[0], nullptr};
  const int status = maxhost_main(2, argv);
  TAVOFUZZ_CHECK(status == 0 || status == 1);
  return 0;
}
