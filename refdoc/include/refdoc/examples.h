// The runnable examples of a Markdown page: a fenced block tagged `maxhost`
// holds a script, and the next fenced block, tagged `output`, what maxhost
// prints for it; a block tagged `sh` holds command lines of the build's
// programs (`tornel-cli`), run one after the other in one folder, and the
// `output` block after it what they print together. The output is compared line by line and word by word,
// numbers within a relative tolerance; a line "..." (or "…") alone stands
// for any number of lines.
#ifndef REFDOC_EXAMPLES_H
#define REFDOC_EXAMPLES_H

#include <string>
#include <vector>

namespace refdoc {

struct Example {
  int line = 0;                 // of the script's opening fence
  std::string kind = "maxhost"; // or "sh"
  std::string script;
  std::string expected;
  bool hasOutput = false; // an `output` block follows
};

std::vector<Example> findExamples(const std::string &markdown);

// Relative tolerance of numbers, and the absolute one below which two
// numbers near zero are taken as equal.
constexpr double kRelativeTolerance = 1e-3;
constexpr double kAbsoluteTolerance = 1e-6;

// Whether actual is what expected shows; why names the first line that is not.
bool matchOutput(const std::string &expected, const std::string &actual, std::string &why);

} // namespace refdoc

#endif
