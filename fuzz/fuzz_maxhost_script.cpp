// The maxhost script reader: the input as a script, run by maxhost's own main
// (compiled into this harness as maxhost_main). Lines that change the search
// path or the layer's settings are dropped, so that a script loads only the
// layer's built-in classes and the externals of its own build; painted files
// go to the temporary folder; an await line waits no real time.
#include <cstdio>
#include <cstdlib>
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
    if (cmd == "await") {
      // Waits no real time: the timeout becomes 0 (a last word that reads
      // as a number is taken for the script's own timeout).
      std::string rest = line.substr(line.find("await") + 5);
      const size_t end = rest.find_last_not_of(" \t\r");
      rest = end == std::string::npos ? "" : rest.substr(0, end + 1);
      const size_t last = rest.find_last_of(" \t");
      if (last != std::string::npos) {
        char *stop = nullptr;
        const std::string word = rest.substr(last + 1);
        std::strtod(word.c_str(), &stop);
        if (!word.empty() && *stop == '\0')
          rest = rest.substr(0, last);
      }
      script += "await" + rest + " 0\n";
      continue;
    }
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
