// Helpers of the container's file messages, shared by the reads and writes
// of single files and the read of folders: options taken out of the atoms,
// file names and paths, and steps after a call that is done.
#pragma once

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "kelo/KeLo.h"

#include "keloSupport.h"

namespace keloFileSupport {

using keloSupport::isAtName;

inline constexpr long kPathSize = 2048;

// The four-character file type code of s (its first character in the
// highest byte; a shorter code in fewer bytes).
inline t_fourcc typeCode(const char *s)
{
  t_fourcc f = 0;
  for (int i = 0; i < 4 && s[i]; ++i)
    f = (f << 8) | (unsigned char)s[i];
  return f;
}

// Removes the option "@name" and its values from the arguments; the values.
inline bool takeOption(std::vector<t_atom> &args, const char *name, std::vector<t_atom> *values)
{
  t_symbol *s = gensym(name);
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].a_type != A_SYM || args[i].a_w.w_sym != s)
      continue;
    size_t j = i + 1;
    while (j < args.size() && !isAtName(args[j]))
      ++j;
    if (values)
      values->assign(args.begin() + (long)i + 1, args.begin() + (long)j);
    args.erase(args.begin() + (long)i, args.begin() + (long)j);
    return true;
  }
  return false;
}

inline int flagOf(const std::vector<t_atom> &v)
{
  if (v.empty())
    return 0;
  if (v[0].a_type == A_SYM)
    return v[0].a_w.w_sym == gensym("yes");
  return std::trunc(atom_getfloat(&v[0])) > 0; // a float is truncated first
}

// The remaining atoms back into the caller's array (the freed ones cleared).
inline long putBack(const std::vector<t_atom> &args, long argc, t_atom *argv)
{
  long n = (long)args.size();
  for (long i = 0; i < n; ++i)
    argv[i] = args[(size_t)i];
  for (long i = n; i < argc; ++i) {
    argv[i].a_type = A_NOTHING;
    argv[i].a_w.w_long = 0;
  }
  return n;
}

// The file name without folder; up to its last '.' (extension) or its
// first '.' (the names of folder reading).
inline std::string baseName(const char *path, bool firstDot)
{
  const char *slash = std::strrchr(path, '/');
  std::string base = slash ? slash + 1 : path;
  size_t dot = firstDot ? base.find('.') : base.rfind('.');
  if (dot != std::string::npos)
    base.resize(dot);
  return base;
}

inline bool isFolder(const char *path)
{
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether a path of n characters fits the path buffers (terminator included).
inline bool fitsPath(size_t n)
{
  return n < (size_t)kPathSize;
}

// The text after the last '.' of the file name part, or "".
inline std::string extensionOf(const char *path)
{
  const char *slash = std::strrchr(path, '/');
  const char *name = slash ? slash + 1 : path;
  const char *dot = std::strrchr(name, '.');
  return dot ? std::string(dot + 1) : std::string();
}

// Whether this thread's last read succeeded without reading anything: an
// audio file of which the options selected no frame.
inline thread_local bool lastReadSelectedNothing = false;

// Says that memory did not suffice for a step after a read or write that is
// done: "out of memory: WHAT for file 'PATH'"; the call stands.
inline void warnNotDone(MaxKelo *x, t_object *src, const char *what, const char *path) noexcept
{
  if (!x->reportErrors)
    return;
  try {
    object_warn(src ? src : &x->ob, "out of memory: %s for file '%s'", what, path);
  } catch (...) {
  }
}

// A step after a read or write that is done: memory that runs out in it
// is said (what was not done), and the call keeps its result.
template <class Step>
inline void afterCall(MaxKelo *x, t_object *src, const char *what, const char *path,
                      Step step) noexcept
{
  try {
    step();
  } catch (const std::bad_alloc &) {
    warnNotDone(x, src, what, path);
  }
}

} // namespace keloFileSupport
