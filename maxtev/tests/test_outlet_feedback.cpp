// Outlet 4 fed back into the model: each reply goes out with no lock of the
// object held, so a receiver may send the model a message that takes its
// mutex (here "class", through a prepend) on the same thread.
#include "testing/run.h"
#include "testing/tempdir.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FeedbackCase {
  const char *name;
  std::string message; // sent once outlet 4 leads back into the model
  const char *track;   // the training track by then (none: the training fails)
};

TEST(ModelOutletFeedback, RepliesGoOutWithTheMutexFree)
{
  tavotest::TempFolder dir;
  const std::string file = dir.file("model.json");
  const FeedbackCase cases[] = {
      {"getlabels", "getlabels", "motion"},    {"class dump", "class flat dump", "motion"},
      {"write", "write " + file, "motion"},    {"read", "read " + file, "motion"},
      {"train that fails", "train", "nosuch"},
  };
  for (const FeedbackCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::string script = "obj c kelo feedback\n"
                         "send c setnumbuffers 2\n"
                         "send c addtrack 1 motion 100 2\n"
                         "send c append 1 1 0 0 0.1 0 0.2 0 0.3 0 0.4 0 0.5 0\n"
                         "send c append 2 1 0 0.2 0.1 0.3 0.2 0.4 0.3 0.5 0.4 0.6\n"
                         "send c setbufferinfo 1 label flat\n"
                         "send c setbufferinfo 2 label rise\n"
                         "obj g kelo.gmm feedback motion @gaussians 1\n"
                         "send g train\n"
                         "await g[4] alldone " +
                         tavotest::hangText(tavotest::kHangBound, 1000) +
                         "\n"
                         "send g write " +
                         file +
                         "\n"
                         "send g trackid " +
                         c.track +
                         "\n"
                         "obj back maxapi.prepend class\n"
                         "connect g 4 back 0\n"
                         "connect back 0 g 0\n"
                         "send g " +
                         c.message + "\n";
    tavotest::TempFolder scriptDir;
    const std::string path = scriptDir.file("feedback.maxhost");
    tavotest::writeFile(path, script);
    tavotest::RunOptions opts;
    opts.mergeStderr = true;
    opts.env.push_back("MAXAPI_EXTERNALS=" + tavotest::externalsDir());
    // A reply sent under the mutex deadlocks: the run is ended after a bound
    // that only a hang exceeds, longer than the await line's own.
    const std::string bound = tavotest::hangText(2 * tavotest::kHangBound);
    const auto r = tavotest::run({"/usr/bin/timeout", bound, tavotest::maxhostPath(), path}, opts);
    EXPECT_NE(r.status, 124) << "the run did not end: " << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
    // The reply came back as a "class" message and was refused.
    EXPECT_NE(r.out.find("Invalid method name"), std::string::npos) << r.out;
  }
}

} // namespace
