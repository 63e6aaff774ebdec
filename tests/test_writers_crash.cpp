// Every writer of the package killed in the middle of replacing a file (at
// its first write and at its sync), given a name as long as a folder takes,
// and run without the right to write the file: the old file stays byte for
// byte with nothing beside it, the long name is written, the file that may
// not be written is refused with the system's reason. The runs go several at
// a time, each a process of its own writing in a folder of its own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testing/run.h"
#include "testing/tempdir.h"
#include "writer_cases.h"

namespace {

using tavotest::readFile;
using tavotest::RunResult;
using tavotest::TempFolder;
using writercases::Writer;

const std::string kOld = "old contents, kept byte for byte\n";

struct Job {
  std::vector<std::string> argv;
  std::vector<std::string> env;
};

// Runs the jobs a few at a time; their results in the jobs' order.
std::vector<RunResult> runAll(const std::vector<Job> &jobs)
{
  std::vector<RunResult> results(jobs.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < 6; ++t)
    pool.emplace_back([&] {
      for (size_t i; (i = next++) < jobs.size();) {
        tavotest::RunOptions o;
        o.env = jobs[i].env;
        o.env.push_back("MAXAPI_EXTERNALS=" + tavotest::externalsDir());
        o.mergeStderr = true;
        std::vector<std::string> argv = {"/usr/bin/timeout", "-k", "5",
                                         tavotest::hangText(std::chrono::seconds(120))};
        argv.insert(argv.end(), jobs[i].argv.begin(), jobs[i].argv.end());
        results[i] = tavotest::run(argv, o);
      }
    });
  for (std::thread &t : pool)
    t.join();
  return results;
}

// The names in a folder.
std::set<std::string> namesIn(const std::string &folder)
{
  std::set<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(folder))
    names.insert(e.path().filename());
  return names;
}

std::string realPath(const std::string &path)
{
  char real[PATH_MAX];
  return realpath(path.c_str(), real) ? real : path;
}

const Writer &writer(const std::vector<Writer> &all, const std::string &name)
{
  for (const Writer &w : all)
    if (name == w.name)
      return w;
  throw std::runtime_error("no writer " + name);
}

// Killed at its first write into the part file or at its sync, each writer
// leaves the file it was replacing as it was and nothing else (no part file
// to find, read or clean up); a folder of them reads as its real files.
TEST(Writers, AWriterKilledInItsWriteOrSyncLeavesTheOldFileAndNothingElse)
{
  TempFolder top;
  const std::string tone = top.file("tone.wav");
  ASSERT_TRUE(writercases::writeTone(tone));
  const std::vector<Writer> all = writercases::writers();
  const char *names[] = {"kelo write .json", "kelo write .txt", "kelo write .wav",
                         "kelo.gmm write",   "kelo.tev write",  "hx writeall",
                         "maxhost dsp",      "maxapi.sfwrite~", "tornel-cli --out"};
  // First each writer writes its file whole: the old file of its cases.
  std::vector<Job> jobs;
  for (const char *name : names) {
    const Writer &w = writer(all, name);
    const std::string folder = top.file(std::string("first-") + std::to_string(jobs.size()));
    mkdir(folder.c_str(), 0755);
    jobs.push_back({writercases::command(w, folder + "/out." + w.ext, tone, folder + ".maxhost",
                                         folder + ".scratch.wav"),
                    {}});
  }
  std::vector<RunResult> firsts = runAll(jobs);
  std::vector<std::string> olds;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Writer &w = writer(all, names[i]);
    olds.push_back(readFile(top.file("first-" + std::to_string(i)) + "/out." + w.ext));
    ASSERT_FALSE(olds.back().empty()) << w.name << "\n" << firsts[i].out;
  }
  const char *shim = CRASH_SHIM;
  std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  asan += (asan.empty() ? "" : ":") + std::string("verify_asan_link_order=0");
  struct Case {
    size_t writer;
    std::string at, folder, dest;
  };
  std::vector<Case> cases;
  jobs.clear();
  for (size_t i = 0; i < olds.size(); ++i)
    for (const char *at : {"write:1", "sync"}) {
      const Writer &w = writer(all, names[i]);
      const std::string folder = top.file("case" + std::to_string(cases.size()));
      mkdir(folder.c_str(), 0755);
      const std::string dest = folder + "/out." + w.ext;
      ASSERT_TRUE(tavotest::writeFile(dest, olds[i]));
      cases.push_back({i, at, folder, dest});
      jobs.push_back(
          {writercases::command(w, dest, tone, folder + ".maxhost", folder + ".scratch.wav"),
           {"LD_PRELOAD=" + std::string(shim), "WRITER_CRASH_DIR=" + realPath(folder),
            "WRITER_CRASH_AT=" + std::string(at), "ASAN_OPTIONS=" + asan}});
    }
  const std::vector<RunResult> results = runAll(jobs);
  std::string readfolder;
  int containers = 0;
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case &c = cases[k];
    const Writer &w = writer(all, names[c.writer]);
    SCOPED_TRACE(std::string(w.name) + " killed at " + c.at);
    EXPECT_EQ(results[k].status, 128 + SIGKILL) << "not killed where meant\n" << results[k].out;
    EXPECT_EQ(readFile(c.dest), olds[c.writer]) << "the old file is kept byte for byte";
    EXPECT_EQ(namesIn(c.folder), std::set<std::string>{"out." + std::string(w.ext)});
    if (std::string(w.name).rfind("kelo write", 0) == 0) {
      const std::string n = std::to_string(containers++);
      readfolder += "obj c" + n + " kelo fx" + n + "\nsend c" + n + " readfolder " + c.folder +
                    "\nsend c" + n + " info\n";
    }
  }
  // The container's folder reader: one buffer for the one real file each.
  const RunResult r = tavotest::runMaxhostScript(readfolder);
  std::vector<int> counts;
  for (int n = 0; n < containers; ++n) {
    const std::string key = "KeLo container 'fx" + std::to_string(n) + "' (";
    const size_t at = r.out.find(key);
    counts.push_back(at == std::string::npos ? -1 : std::atoi(r.out.c_str() + at + key.size()));
  }
  EXPECT_EQ(counts, std::vector<int>(6, 1)) << r.out << r.err;
}

// A name of 250 characters (the folder takes 255) is written by every writer.
TEST(Writers, EveryWriterWritesANameOf250Characters)
{
  TempFolder top;
  const std::string tone = top.file("tone.wav");
  ASSERT_TRUE(writercases::writeTone(tone));
  const std::vector<Writer> all = writercases::writers();
  std::vector<Job> jobs;
  std::vector<std::string> dests;
  for (const Writer &w : all) {
    const std::string folder = top.file("case" + std::to_string(jobs.size()));
    mkdir(folder.c_str(), 0755);
    const std::string ext = std::string(".") + w.ext;
    dests.push_back(folder + "/" + std::string(250 - ext.size(), 'n') + ext);
    jobs.push_back(
        {writercases::command(w, dests.back(), tone, folder + ".maxhost", folder + ".scratch.wav"),
         {}});
  }
  const std::vector<RunResult> results = runAll(jobs);
  for (size_t k = 0; k < all.size(); ++k) {
    SCOPED_TRACE(all[k].name);
    EXPECT_FALSE(readFile(dests[k]).empty()) << results[k].out;
    EXPECT_EQ(results[k].out.find(std::strerror(ENAMETOOLONG)), std::string::npos)
        << results[k].out;
    EXPECT_EQ(results[k].out.find("error:"), std::string::npos) << results[k].out;
    if (all[k].script.empty()) {
      EXPECT_EQ(results[k].status, 0) << results[k].out;
    }
  }
}

// Without the capabilities that override file modes, one's own mode-444
// file and another user's mode-600 file (in a folder one may write) are
// refused by every writer with the system's reason, and stay as they were.
// Root runs the writers under setpriv (keeping its user, so that a build
// under a private home still runs); others have no other user's file to try.
TEST(Writers, AFileTheWriterMayNotWriteIsRefusedAndKept)
{
  TempFolder top;
  chmod(top.path().c_str(), 0755);
  const std::string tone = top.file("tone.wav");
  ASSERT_TRUE(writercases::writeTone(tone));
  chmod(tone.c_str(), 0644);
  std::vector<std::string> prefix;
  const bool root = geteuid() == 0;
  if (root) {
    if (access("/usr/bin/setpriv", X_OK) != 0)
      GTEST_SKIP() << "running as root without setpriv";
    prefix = {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search,-fowner"};
  }
  const std::vector<Writer> all = writercases::writers();
  struct Case {
    const Writer *w;
    bool own;
    std::string folder, dest;
  };
  std::vector<Case> cases;
  std::vector<Job> jobs;
  for (const Writer &w : all)
    for (bool own : {true, false}) {
      if (!own && !root)
        continue;
      const std::string folder = top.file("case" + std::to_string(cases.size()));
      mkdir(folder.c_str(), 0755);
      const std::string dest = folder + "/out." + w.ext;
      ASSERT_TRUE(tavotest::writeFile(dest, kOld));
      ASSERT_EQ(chmod(dest.c_str(), own ? 0444 : 0600), 0);
      if (!own) {
        ASSERT_EQ(chown(dest.c_str(), 65534, 65534), 0);
      }
      cases.push_back({&w, own, folder, dest});
      std::vector<std::string> argv = prefix;
      const std::vector<std::string> cmd = writercases::command(
          w, dest, tone, folder + ".maxhost", top.file("scratch" + std::to_string(jobs.size())));
      argv.insert(argv.end(), cmd.begin(), cmd.end());
      jobs.push_back({argv, {}});
    }
  const std::vector<RunResult> results = runAll(jobs);
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case &c = cases[k];
    SCOPED_TRACE(std::string(c.w->name) + (c.own ? ": own 444 file" : ": another user's 600 file"));
    const std::string &out = results[k].out;
    EXPECT_NE(out.find(std::strerror(EACCES)), std::string::npos) << out;
    EXPECT_NE(out.find("out." + std::string(c.w->ext)), std::string::npos) << "names the file\n"
                                                                           << out;
    EXPECT_EQ(out.find("]: write "), std::string::npos) << "no success line\n" << out;
    if (c.w->script.empty()) {
      EXPECT_NE(results[k].status, 0) << out;
    }
    EXPECT_EQ(readFile(c.dest), kOld);
    struct stat st;
    ASSERT_EQ(stat(c.dest.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.own ? 0444u : 0600u);
    EXPECT_EQ(st.st_uid, c.own ? geteuid() : 65534u);
    EXPECT_EQ(namesIn(c.folder), std::set<std::string>{"out." + std::string(c.w->ext)});
  }
}

} // namespace
