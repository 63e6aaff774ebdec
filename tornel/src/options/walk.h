// The option walk's cursor over the argument vector, its pending marks, and
// the error forms every option shares.
#ifndef TORNEL_OPTIONS_WALK_H
#define TORNEL_OPTIONS_WALK_H

#include <climits>
#include <cstring>
#include <string>

#include "tornel/kernel/trn.h"
#include "tornel/util/TRNError.h"

namespace trn_options {

class Walk {
public:
  Walk(int argc, const char *const *argv, Globals *g) : argc(argc), argv(argv), g(g) {}

  int argc;
  const char *const *argv;
  Globals *g;
  int i = 1;            // the element being read
  bool result = false;  // the walk's answer: stop
  bool stopNow = false; // help: return at once, without the derivations

  // Pending marks, consumed by the derivations after the walk.
  int transmo = 0;
  bool transmoGiven = false;
  bool transncGiven = false;
  bool dGiven = false;
  bool envscal = false;
  bool envscalNo = false;
  int pState[2] = {0, 0}; // "-P", "-p": 0 not given, -1 "n", 1 otherwise
  bool windowFunction[2] = {false, false};
  bool bigNGiven = false; // "-N" or "-Np"
  bool smallNGiven = false;
  bool envelopeKind[2] = {false, false};
  bool envpInput1Only = false;
  int avGamma = 1;

  const char *elem() const { return argv[i]; }
  bool hasNext() const { return i + 1 < argc; }
  bool isLast() const { return i + 1 >= argc; }
  const char *peek() const { return hasNext() ? argv[i + 1] : nullptr; }
  // The mandatory value of a long option; the cursor moves onto it.
  const char *takeValue(const char *option);
};

// The largest count of samples an option may give: counts are ints.
constexpr double kMaxCount = 2147483647.0;

// The largest sample rate: FLT_MAX / 2^24.
constexpr double kMaxRate = 2.028240960365167e31;

// The largest transposition in cents: its ratio 2^(c/1200) stays within
// 2^-1000 and 2^1000, where every derived step is still a number.
constexpr double kMaxCents = 1.2e6;

// The errors of the walk: ParameterError at "leccmd::\n", code -1.
[[noreturn]] void failText(const std::string &message);
[[noreturn]] void failUnknown(const char *element);
[[noreturn]] void failMissing(const char *option);
[[noreturn]] void failRangeF(const char *option, double lo, double hi, double value);
[[noreturn]] void failRangeD(int lo, int hi, const char *option, long long value);
// The catalogue text of a key used as the format, given one text.
[[noreturn]] void failKey(const char *key, const char *arg);
[[noreturn]] void failKey(const char *key);

// A value's first character is a digit, or '-' or '.' followed by one.
bool isNumberForm(const char *s);
bool isDigit(char c);
// Only digits, white space and "+,-.eE".
bool isCheckedNumber(const char *s);
// The checked readers of option values. A text that holds no number at its
// start (after white space), and a number that is not finite, is the
// missing-value error of `option`; a number the setting cannot hold is its
// range error.
double realValue(const char *option, const char *text);
// Stored in 32 bits: within the float range.
float floatValue(const char *option, const char *text);
// For a setting with a range: a text without a number is the missing-value
// error; "nan" and "inf" are returned for the range test to refuse.
double rangedValue(const char *option, const char *text);
// What a word holds as an integer: a decimal integer or a real number that
// is an exact integer ("1e3" is 1000), white space around it allowed; within
// the int range (else `value` is the nearer end of it), or nothing of the
// kind ("0x10", "1.5", "12abc", "").
enum class WordValue { integer, beyond, none };
WordValue wholeInteger(const char *begin, const char *end, long long &value);
// The integer of the whole text: a text that holds none is the missing-value
// error of `option`, one beyond the int range its range error (given the
// option's own range [lo, hi] when it has one; the caller tests that range).
int intValue(const char *option, const char *text, int lo = INT_MIN, int hi = INT_MAX);
// The same for the word from text up to end (a separator; null: the end of
// the text).
int intValueUntil(const char *option, const char *text, const char *end, int lo = INT_MIN,
                  int hi = INT_MAX);
// A parameter file named by an option: it must open, and its first
// significant line must begin with a number (else the run ends with the
// catalogue text of the failure).
void checkParameterFile(const char *name);
// A time-varying value: a number, a real-time slot "@k@", or a parameter
// file.
void checkParameterText(const char *option, const char *text);
// An f0 or VUF value: a finite constant, or a parameter file.
void checkConstantOrFile(const char *option, const char *text);
// After the checks: every file an option names is opened and read, also
// where no module of the run would read it.
void checkNamedFiles(Globals *g);
// Ends in 's' ("ms": thousandths): seconds; else the number in samples.
bool readTime(const char *s, double &value);

// Every point of a transposition function within kMaxCents, else the range
// error of `option` given `value` (the number given, or the point when the
// function came from a file).
void checkCents(const BPF &f, const char *option, double value, bool fromFile);

// Handlers of the long options, the letters and the derivations.
bool longOption(Walk &w);
bool wholeOption(Walk &w);
void letterOption(Walk &w);
void derive(Walk &w);

} // namespace trn_options

#endif
