// tavo-refdoc SOURCE_DIR OUT_DIR: writes the reference page of every
// deliverable (SOURCE_DIR/cmake/deliverables.txt) into OUT_DIR, each merged
// from the class record, read through the layer, and the hand-written source
// SOURCE_DIR/docs/reference/source/<class>.md; and the index README.md from
// source/index.md. Exit status 1, with the reason on the standard error, when
// a source is missing or names what a record does not have, or an external
// makes no object (then with what it wrote while loading).
#include <fstream>
#include <iostream>
#include <sstream>

#include "maxapi_host.h"
#include "refdoc/capture.h"
#include "refdoc/page.h"

namespace {

bool readText(const std::string &path, std::string &text)
{
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

bool writeText(const std::string &path, const std::string &text)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

} // namespace

int main(int argc, char **argv)
{
  if (argc != 3) {
    std::cerr << "usage: tavo-refdoc SOURCE_DIR OUT_DIR\n";
    return 2;
  }
  maxapi_host::set_main_thread();
  const std::string source = argv[1], outDir = argv[2];
  const std::string handDir = source + "/docs/reference/source/";
  std::string list;
  if (!readText(source + "/cmake/deliverables.txt", list)) {
    std::cerr << "tavo-refdoc: cannot read " << source << "/cmake/deliverables.txt\n";
    return 1;
  }
  std::vector<refdoc::Page> pages;
  bool ok = true;
  std::istringstream lines(list);
  std::string name;
  while (std::getline(lines, name)) {
    if (name.empty() || name[0] == '#')
      continue;
    refdoc::Page p;
    std::string text, why;
    const std::string path = handDir + refdoc::pageFile(name);
    if (!readText(path, text)) {
      std::cerr << "tavo-refdoc: no source " << path << "\n";
      ok = false;
      continue;
    }
    if (!refdoc::parseHandText(text, p.hand, why)) {
      std::cerr << path << ":" << why << "\n";
      ok = false;
      continue;
    }
    // Modules print to the standard output and error as they are made: held
    // back, and shown only when loading fails or ends the program.
    refdoc::beginCapture("tavo-refdoc: the program ended while loading " + name +
                         "; what it wrote:");
    p.record = refdoc::readRecord(name);
    const std::string said = refdoc::endCapture();
    if (p.record.registered && !p.record.made) {
      std::cerr << "tavo-refdoc: " << name << " makes no object without arguments\n";
      if (!said.empty())
        std::cerr << "tavo-refdoc: what " << name << " wrote while loading:\n"
                  << said << (said.back() == '\n' ? "" : "\n");
      ok = false;
      continue;
    }
    pages.push_back(std::move(p));
  }
  std::vector<const refdoc::Page *> modules;
  for (const refdoc::Page &p : pages)
    if (p.record.module)
      modules.push_back(&p);
  for (const refdoc::Page &p : pages) {
    std::string text, why;
    if (!refdoc::writePage(p,
                           p.record.name == "tavo" ? modules : std::vector<const refdoc::Page *>(),
                           text, why)) {
      std::cerr << handDir << refdoc::pageFile(p.record.name) << ":" << why << "\n";
      ok = false;
      continue;
    }
    if (!writeText(outDir + "/" + refdoc::pageFile(p.record.name), text)) {
      std::cerr << "tavo-refdoc: cannot write " << outDir << "/" << refdoc::pageFile(p.record.name)
                << "\n";
      ok = false;
    }
  }
  std::string intro;
  if (!readText(handDir + "index.md", intro)) {
    std::cerr << "tavo-refdoc: no source " << handDir << "index.md\n";
    ok = false;
  } else if (!writeText(outDir + "/README.md", refdoc::writeIndex(intro, pages))) {
    std::cerr << "tavo-refdoc: cannot write " << outDir << "/README.md\n";
    ok = false;
  }
  maxapi_host::run_pending();
  maxapi_host::run_quit_tasks();
  return ok ? 0 : 1;
}
