/*
 * Opens parameter files and reads them as lines and numbers, with a few helpers for option text,
 * string copies and checked binary writes. A name is resolved against the TRNPARAMS directory,
 * next_line or next_line2 then yields the lines that are neither blank nor comments, and
 * next_number takes one value at a time from such a line while moving a cursor along it. Failures
 * are reported through MessageDie, mostly with texts from the message catalogue.
 */
#include "tornel/util/paramfiles.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/stat.h>

#include "tornel/util/langmessages.h"

const char *trnparam_env = "TRNPARAMS";

namespace {

// The path a name is opened at.
std::string resolve(const char *dir, const char *name)
{
  // With TRNPARAMS set to "/data", "a.txt" opens "/data/a.txt", while "./a.txt" is used as it
  // stands.
  if (!dir || is_full_path(name))
    return name;
  return std::string(dir) + "/" + name;
}

bool isBlank(char c)
{
  return c == ' ' || c == '\t';
}

} // namespace

std::FILE *openParamFile(const char *name, bool binary)
{
  const char *dir = std::getenv(trnparam_env);
  if (!name)
    return nullptr;
  // A null name means no file and gives null; an empty one is an error.
  if (!*name)
    MessageDie(LookupMessage("util:bpopenerror_empty"));
  const std::string path = resolve(dir, name);
  // A FIFO or a device would block the open: only a regular file is opened.
  struct stat st;
  // A path that stat cannot find passes this test and is reported by the failed fopen below.
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    MessageDie(LookupMessage("util:bpopenerror"), path);
  std::FILE *f = std::fopen(path.c_str(), binary ? "rb" : "r");
  if (!f)
    MessageDie(LookupMessage("util:bpopenerror"), path);
  return f;
}

void openParamFile(const char *name, trn_io::fstream_in &, bool)
{
  const char *dir = std::getenv(trnparam_env);
  if (!name || !*name)
    return;
  MessageDie(LookupMessage("util:bpopenerror"), resolve(dir, name));
}

bool is_full_path(const std::string &path)
{
  // compare clips its length to the path, so strings shorter than a prefix simply do not match.
  return path.compare(0, 2, "./") == 0 || path.compare(0, 3, "../") == 0 ||
         path.compare(0, 1, "/") == 0;
}

bool file_is_pipe(std::FILE *file)
{
  struct stat st;
  // A null file, or one that cannot be examined, is reported as a pipe.
  if (!file || fstat(fileno(file), &st) != 0)
    return true;
  return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

// The result points to the thread's own buffer: it must not be freed, and the next call on the
// same thread overwrites it.
char *next_line(std::FILE *file)
{
  // One per thread: engines are set up on several threads at once.
  thread_local char nlbuffer[2048];
  for (;;) {
    int n = 0, c;
    // Either '\r' or '\n' ends a line; a "\r\n" pair therefore leaves an empty line behind, which
    // is skipped as blank.
    while ((c = std::fgetc(file)) != EOF && c != '\n' && c != '\r') {
      if (n == 2047)
        break; // this character is dropped; the line ends here
      nlbuffer[n++] = static_cast<char>(c);
    }
    bool blank = true;
    for (int i = 0; i < n && blank; ++i)
      blank = isBlank(nlbuffer[i]);
    // blank is true for an empty line, so nlbuffer[0] is looked at only when it was filled. A '#'
    // marks a comment only in the first column.
    if (blank || nlbuffer[0] == '#') {
      if (c == EOF)
        return nullptr;
      continue;
    }
    nlbuffer[n] = '\0';
    return nlbuffer;
  }
}

// Has no length limit. The returned pointer belongs to line and is valid only until that string
// changes.
const char *next_line2(std::FILE *file, std::string &line)
{
  for (;;) {
    line.clear();
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n' && c != '\r')
      line.push_back(static_cast<char>(c));
    if (line.empty() && c == EOF)
      return nullptr;
    if (line.empty() || line[0] == '#' || line.find_first_not_of(" \t\r\n") == std::string::npos)
      continue;
    return line.c_str();
  }
}

// num_type 0 stores a float, 2 a double and any other value an int, so out must point to the
// matching type. The result tells whether a value was stored; with required set, a missing or
// unreadable number goes to MessageDie.
bool next_number(const char **cursor, void *out, int num_type, bool required)
{
  if (!cursor || !*cursor) {
    if (required)
      MessageDie(LookupMessage("general:nomatchparams"));
    return false;
  }
  const char *p = *cursor;
  while (isBlank(*p))
    ++p;
  if (!*p) {
    if (required)
      MessageDie("\n*** ERROR: %s\n", LookupMessage("general:nomoreparams"));
    return false;
  }
  const char *token = p;
  char *end = const_cast<char *>(token);
  bool stored = false;
  if (num_type == 0 || num_type == 2) {
    const double v = num_type == 0 ? std::strtof(token, &end) : std::strtod(token, &end);
    if (end != token) {
      // "inf", "nan" and values too large for the type are refused even when the number is
      // optional.
      if (!std::isfinite(v))
        MessageDie(LookupMessage("general:nomatchparams"), token);
      if (num_type == 0)
        *static_cast<float *>(out) = static_cast<float>(v);
      else
        *static_cast<double *>(out) = v;
      stored = true;
    }
  } else {
    errno = 0;
    const long v = std::strtol(token, &end, 10);
    if (end != token) {
      *static_cast<int *>(out) = v > INT_MAX   ? INT_MAX
                                 : v < INT_MIN ? INT_MIN
                                               : static_cast<int>(v);
      stored = true;
    }
  }
  if (!stored && required)
    MessageDie(LookupMessage("general:nomatchparams"), token);
  // The whole token is consumed, whatever part was converted: reading "3.7 5" as int stores 3 and
  // leaves the cursor before " 5". An optional token that is no number is passed over too.
  while (*p && !isBlank(*p))
    ++p;
  *cursor = p;
  return stored;
}

bool next_number(char **cursor, void *out, int num_type, bool required)
{
  if (!cursor)
    return next_number(static_cast<const char **>(nullptr), out, num_type, required);
  // Works on a const copy and moves the caller's cursor by the distance covered, which avoids
  // casting const away.
  const char *p = *cursor;
  const bool r = next_number(&p, out, num_type, required);
  if (p)
    *cursor += p - *cursor;
  return r;
}

// Removes the first occurrence only, wherever it stands, even inside a longer word. The string is
// edited in place and the same reference returned. A null or empty option counts as found.
std::string &detect_filter_option(std::string &text, const char *option, bool &found)
{
  if (!option || !*option) {
    found = true;
    return text;
  }
  const std::size_t p = text.find(option);
  found = p != std::string::npos;
  if (found)
    text.erase(p, std::strlen(option));
  return text;
}

// The caller owns the copy and must release it with save_free, which uses delete[] to match the
// new[] here; free would not match.
char *strnew(const char *text)
{
  if (!text)
    return nullptr;
  const std::size_t n = std::strlen(text) + 1;
  char *copy = new (std::nothrow) char[n];
  if (!copy)
    MessageDie("\n*** ERROR: %s\n", LookupMessage("util:strnewalloc"));
  std::memcpy(copy, text, n);
  return copy;
}

void save_free(void *copy)
{
  delete[] static_cast<char *>(copy);
}

unsigned savewrite(const void *data, unsigned size, unsigned count, std::FILE *file)
{
  // A failure of an earlier buffered write shows as the stream's error.
  if (std::fwrite(data, size, count, file) < count || std::ferror(file))
    MessageDie("\n*** ERROR: %s\n", LookupMessage("util:writeerror"));
  return count;
}

unsigned savefloat(const float *data, unsigned count, std::FILE *file)
{
  return savewrite(data, sizeof(float), count, file);
}
