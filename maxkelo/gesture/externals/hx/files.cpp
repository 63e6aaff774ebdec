// File messages: the tracks and the container written and read, and the old text replay.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <istream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ext_path.h"
#include "kelodata/kzFile.h"
#include "hx.h"
#include "quenormax/files.h"
#include "quenormax/guard.h"
#include "safefile/safefile.h"

namespace hx {

// An atom as a message's word: a symbol's text, a number's digits.
std::string atomWord(const t_atom *a)
{
  if (atom_gettype(a) == A_SYM)
    return atom_getsym(a)->s_name;
  if (atom_gettype(a) == A_LONG)
    return std::to_string(atom_getlong(a));
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", atom_getfloat(a));
  return b;
}

void hx_write(HXMaxObject *x, t_symbol *, long, t_atom *)
{
  object_warn(&x->ob, "write method is obsolete, use writeall instead");
}

namespace {

// Messages that a replayed file may not send: reading and writing files and
// opening windows stay with the user.
bool refusedInReplay(const char *m)
{
  static const char *names[] = {
      "read",     "write",      "writeall",     "readall",     "appendall",    "writedata",
      "readdata", "appenddata", "writemarkers", "readmarkers", "writeregions", "readregions",
      "open",     "popout",     "dblclick",     "refer",       "name"};
  for (const char *n : names)
    if (std::strcmp(m, n) == 0)
      return true;
  return false;
}

// The messages of a file, each line's atoms in order. Lines are kept in
// blocks that never move, so a long file needs no room for a copy of them.
class MessageLines {
public:
  size_t size() const { return counts.size(); }

  void add(const t_atom *av, long ac)
  {
    const size_t n = static_cast<size_t>(ac);
    if (n > UINT32_MAX)
      throw std::bad_alloc();
    if (blocks.empty() || blocks.back().capacity() - blocks.back().size() < n) {
      blocks.emplace_back();
      blocks.back().reserve(std::max(kBlock, n));
    }
    counts.push_back(static_cast<uint32_t>(n));
    blocks.back().insert(blocks.back().end(), av, av + n); // within the block's room
  }

  // Where a walk through the lines is.
  struct Cursor {
    size_t line = 0, block = 0, at = 0;
  };

  // The next line's atoms (c.line < size()).
  t_atom *next(Cursor &c, long *ac)
  {
    const size_t n = counts[c.line++];
    // A line that did not fit its predecessor's block begins the next one.
    while (c.at + n > blocks[c.block].size()) {
      ++c.block;
      c.at = 0;
    }
    t_atom *l = blocks[c.block].data() + c.at;
    c.at += n;
    *ac = static_cast<long>(n);
    return l;
  }

private:
  static constexpr size_t kBlock = 65536; // atoms
  std::vector<std::vector<t_atom>> blocks;
  std::deque<uint32_t> counts; // each line's atoms
};

enum class Replay { ok, binary, noMessage, noMemory, unreadable };

// The lines of a stream, each without its end: LF, CRLF or CR alone.
class LineReader {
public:
  explicit LineReader(std::istream &in) : in(in) {}

  bool next(std::string *line)
  {
    if (!pending) {
      if (!std::getline(in, chunk))
        return false;
      at = 0;
      pending = true;
    }
    const size_t cr = chunk.find('\r', at);
    if (cr == std::string::npos) {
      line->assign(chunk, at, std::string::npos);
      pending = false;
    } else {
      line->assign(chunk, at, cr - at);
      at = cr + 1;
      // A CR that ends the chunk ends the line with the LF after it (or the file).
      pending = at < chunk.size();
    }
    return true;
  }

private:
  std::istream &in;
  std::string chunk; // up to the next LF
  size_t at = 0;     // where the next line of chunk begins
  bool pending = false;
};

// A line as an error quotes it: its first 40 bytes (cut between two UTF-8
// characters) followed by "...".
std::string lineShown(const std::string &line)
{
  if (line.size() <= 40)
    return line;
  size_t cut = 40;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
    --cut;
  return line.substr(0, cut) + "...";
}

// The lines a replay skips, those that begin with no word (a number): how
// many, and the first.
struct Skipped {
  long count = 0, first = 0;
};

// Reads every line of in into lines, before anything is changed: a NUL byte
// makes a binary file, and the first line that begins with a word, when the
// word is no message or attribute of hx (its number in *bad, its text in
// *badText), no file of hx messages. Later words are the replay's to take or
// not. Lines of one character or of no atom are skipped, and so are lines
// that begin with no word, counted in *skipped.
Replay parseMessages(HXMaxObject *x, std::istream &in, MessageLines *lines, long *bad,
                     std::string *badText, Skipped *skipped)
{
  try {
    // A line the stream fails to read (memory, a read error) throws: it is
    // no end of the file.
    in.exceptions(std::ios::badbit);
    long number = 0;
    bool word = false; // a line that begins with a word was met
    LineReader reader(in);
    for (std::string line; reader.next(&line);) {
      ++number;
      if (line.find('\0') != std::string::npos)
        return Replay::binary;
      if (line.size() <= 1)
        continue;
      long ac = 0;
      t_atom *av = nullptr;
      if (atom_setparse(&ac, &av, line.c_str()) != MAX_ERR_NONE)
        return Replay::noMemory;
      if (!av)
        ac = 0;
      if (ac > 0 && atom_gettype(av) != A_SYM) {
        if (skipped->count++ == 0)
          skipped->first = number;
        ac = 0;
      }
      if (ac > 0 && !word) {
        word = true;
        t_symbol *m = atom_getsym(av);
        if (!(zgetfn(&x->ob, m) || object_attr_get(&x->ob, m))) {
          sysmem_freeptr(av);
          *bad = number;
          *badText = lineShown(line);
          return Replay::noMessage;
        }
      }
      try {
        if (ac > 0)
          lines->add(av, ac);
      } catch (const std::bad_alloc &) {
        sysmem_freeptr(av);
        throw;
      }
      sysmem_freeptr(av);
    }
  } catch (const std::bad_alloc &) {
    return Replay::noMemory;
  } catch (const std::ios_base::failure &) {
    return Replay::unreadable;
  }
  return Replay::ok;
}

// Set while a file is replayed, cleared however the replay ends; the frames
// learned into a full phrase meanwhile are counted, and said by end().
class LegacyReading {
public:
  LegacyReading(HXMaxObject *x, const char *file) : x(x)
  {
    x->legacyReading = true;
    Region region(x);
    x->readFull = {file, 0, 0, 0};
  }
  void end()
  {
    Region region(x);
    hx_sayFullPhrase(x);
    x->readFull.file = nullptr;
  }
  ~LegacyReading()
  {
    x->legacyReading = false;
    if (x->readFull.file) {
      Region region(x);
      x->readFull.file = nullptr;
    }
  }
  LegacyReading(const LegacyReading &) = delete;
  LegacyReading &operator=(const LegacyReading &) = delete;

private:
  HXMaxObject *x;
};

} // namespace

void hx_read(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  if (x->legacyReading) {
    object_error(&x->ob, "read: a file cannot read another file");
    return;
  }
  object_warn(&x->ob,
              "Read method is obsolete (replaced by readall method) and the old text format "
              "is no more supported.");
  object_warn(&x->ob, "Please re-save the content in the new .kelo format with writeall message.");
  long append = 0;
  const t_atom *word = nullptr; // a word given as the append flag
  char name[MAX_PATH_CHARS] = "";
  short path = 0;
  t_fourcc type = 0;
  t_fourcc types = (t_fourcc('T') << 24) | (t_fourcc('E') << 16) | (t_fourcc('X') << 8) | 'T';
  if (ac == 0 || (ac == 1 && isNumber(av))) {
    if (ac == 1)
      append = intOf(av);
    if (open_dialog(name, &path, &type, &types, 1) != 0)
      return;
  } else {
    if (atom_gettype(av) != A_SYM) {
      object_error(&x->ob, "Invalid file name");
      return;
    }
    if (ac >= 3) {
      object_error(&x->ob,
                   "read: '%s' after the append flag is one argument too many: nothing read",
                   atomWord(av + 2).c_str());
      return;
    }
    if (ac >= 2 && isNumber(av + 1))
      append = intOf(av + 1);
    else if (ac >= 2)
      word = av + 1;
    // Cut, the name could be another file's.
    if (std::strlen(atom_getsym(av)->s_name) >= MAX_PATH_CHARS) {
      object_error(&x->ob, "cannot open file '%s' to read: %s", atom_getsym(av)->s_name,
                   std::strerror(ENAMETOOLONG));
      return;
    }
    strncpy_zero(name, atom_getsym(av)->s_name, MAX_PATH_CHARS);
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0) {
      // The search finds files only: a folder of that name is there, not missing.
      if (quenormax::IsFolderNamed(atom_getsym(av)->s_name)) {
        object_error(&x->ob, "error: %s is not a valid file: it is a folder",
                     atom_getsym(av)->s_name);
        return;
      }
      object_error(&x->ob, "%s - File not found. Make sure path or file preference is correct.",
                   atom_getsym(av)->s_name);
      return;
    }
  }
  char maxName[MAX_PATH_CHARS] = "", full[MAX_PATH_CHARS] = "";
  if (path_topathname(path, name, maxName) != 0 ||
      path_nameconform(maxName, full, PATH_STYLE_NATIVE, PATH_TYPE_ABSOLUTE) != 0) {
    object_error(&x->ob, "error: %s is not a valid file", name);
    return;
  }
  // A FIFO would block the open for ever: only a regular file is read.
  std::ifstream in;
  errno = 0;
  if (quenormax::IsRegularFile(full))
    in.open(full);
  if (!in.is_open()) {
    if (errno == ENOMEM)
      object_error(&x->ob, "read: out of memory opening %s: nothing read", name);
    else
      object_error(&x->ob, "error: %s is not a valid file", name);
    return;
  }
  // The whole file first, parsed: one that is not all hx messages (a
  // container file, binary or JSON) clears nothing.
  MessageLines lines;
  long bad = 0;
  std::string badText;
  Skipped skipped;
  switch (parseMessages(x, in, &lines, &bad, &badText, &skipped)) {
  case Replay::binary:
    object_error(&x->ob,
                 "read: %s is no text file of hx messages (readall reads a container file): "
                 "nothing read",
                 name);
    return;
  case Replay::noMessage:
    object_error(&x->ob,
                 "read: %s is no text file of hx messages (line %ld, \"%s\", is no hx message; "
                 "readall reads a container file): nothing read",
                 name, bad, badText.c_str());
    return;
  case Replay::noMemory:
    object_error(&x->ob, "read: out of memory reading %s: nothing read", name);
    return;
  case Replay::unreadable:
    object_error(&x->ob, "read: %s could not be read: nothing read", name);
    return;
  case Replay::ok:
    break;
  }
  // Only messages a replay does not send: nothing to replay.
  bool any = false;
  for (MessageLines::Cursor c; c.line < lines.size() && !any;) {
    long lac;
    any = !refusedInReplay(atom_getsym(lines.next(c, &lac))->s_name);
  }
  if (!any) {
    object_error(&x->ob, "read: %s holds no hx messages: nothing read", name);
    return;
  }
  // A word is no append flag: as 0, the file replaces the phrases.
  if (word)
    object_warn(&x->ob,
                "read: append flag '%s' is not a number: taken as 0, the file replaces the "
                "phrases",
                atomWord(word).c_str());
  // A line that begins with a number is no message: skipped, said.
  if (skipped.count > 0)
    object_warn(&x->ob,
                "read: %ld line%s of %s begin%s with no message (the first: line %ld): skipped",
                skipped.count, skipped.count == 1 ? "" : "s", name, skipped.count == 1 ? "s" : "",
                skipped.first);
  if (append != 1)
    object_method_typed(x, gensym("clear"), 0, nullptr, nullptr);
  // Appended phrases go after the ones learned before the file.
  const int shift = x->engine->lastLearned + 1;
  {
    LegacyReading reading(x, name);
    for (MessageLines::Cursor c; c.line < lines.size();) {
      long lac;
      t_atom *l = lines.next(c, &lac);
      t_symbol *m = atom_getsym(l);
      if (refusedInReplay(m->s_name)) {
        object_error(&x->ob, "read: '%s' in a file is ignored", m->s_name);
        continue;
      }
      if (append == 1 && std::strcmp(m->s_name, "learn") == 0 && lac >= 2 && isNumber(&l[1]) &&
          intOf(&l[1]) != 0)
        atom_setlong(&l[1], t_atom_long{intOf(&l[1])} + shift);
      object_method_typed(x, m, lac - 1, l + 1, nullptr);
    }
    reading.end();
  }
  hx_send(x, x->dumpOutlet, gensym("readdone"), 0, nullptr);
}

void hx_sayFullPhrase(HXMaxObject *x)
{
  FullPhraseCount &c = x->readFull;
  const long long n = c.dropped;
  if (n <= 0)
    return;
  c.dropped = 0;
  const char *s = n == 1 ? "" : "s";
  try {
    post("warning: %s; %lld frame%s of %s not stored", phraseFullText(c.phrase, c.capacity).c_str(),
         n, s, c.file);
  } catch (const std::bad_alloc &) {
    post("warning: Phrase number %lld is full; %lld frame%s of %s not stored",
         static_cast<long long>(c.phrase) + 1, n, s, c.file);
  }
}

// -- files, sizes, state, assist --

void fileResultOut(HXMaxObject *x, t_symbol *direction, long, t_atom *)
{
  t_atom a;
  atom_setsym(&a, gensym("done"));
  hx_send(x, x->dumpOutlet, direction, 1, &a);
}

// Whether a name makes no path, as the container finds it: too long for one.
bool nameTooLong(t_symbol *file)
{
  char path[MAX_PATH_CHARS];
  return file && file->s_name[0] && !kzFile_extendNameWithMaxPath(file->s_name, path, sizeof path);
}

// ": " and why the container could not open a file to read: a name too long
// for a path, or a folder (the search finds files only, so a file found by
// the name is the one the container opened); "" when none is known.
std::string readReason(t_symbol *file)
{
  if (nameTooLong(file))
    return std::string(": ") + std::strerror(ENAMETOOLONG);
  char found[MAX_PATH_CHARS];
  if (!file || !file->s_name[0] ||
      (!kzFile_pathIsAbsolute(file->s_name) &&
       kzFile_findInMaxPath(file->s_name, found, sizeof found)))
    return "";
  return quenormax::IsFolderNamed(file->s_name) ? ": it is a folder" : "";
}

// ": " and why a write failed: a name too long for a path, a destination of
// the wrong kind (a name found as the container finds it), else the system's
// reason the container left in errno; "" when none is known.
std::string writeReason(t_symbol *file, int errnum)
{
  char path[MAX_PATH_CHARS];
  std::string why;
  if (file && file->s_name[0])
    why = kzFile_extendNameWithMaxPath(file->s_name, path, sizeof path)
              ? safefile::checkDestination(path)
              : std::strerror(ENAMETOOLONG);
  if (why.empty() && errnum)
    why = std::strerror(errnum);
  return why.empty() ? why : ": " + why;
}

// ": " and why the container refused a write before it opened the file: the
// destination's reason when it has one (a folder that is not there), else the
// refusal's; phrase: the phrase a "writeall" named.
std::string refusalReason(t_symbol *file, int code, long phrase)
{
  const std::string why = writeReason(file, 0);
  if (!why.empty())
    return why;
  switch (code) {
  case -4:
    return ": invalid file extension";
  case -5:
    return ": a file of this kind holds the data of one track";
  case -8:
    return std::string(": ") + std::strerror(ENOMEM);
  case -10:
    return ": phrase " + std::to_string(phrase) + " does not exist";
  case -11:
    return ": the data's format does not fit a file of this kind";
  default:
    return "";
  }
}

void hx_fileResult(HXMaxObject *x, t_symbol *file, const char *direction, int code, int errnum,
                   long phrase = 0)
{
  const char *name = file ? file->s_name : "";
  if (code < 0 && std::strcmp(direction, "write") == 0) {
    switch (code) {
    case -12:
    case -7:
      object_error(&x->ob, "no data to write");
      return;
    case -3:
      object_error(&x->ob, "cannot open file '%s' to write%s", name,
                   writeReason(file, errnum).c_str());
      return;
    case -9:
      object_error(&x->ob, "cannot write data into file '%s'%s", name,
                   writeReason(file, errnum).c_str());
      return;
    case -2:
      return;
    default:
      object_error(&x->ob, "cannot write file '%s'%s", name,
                   refusalReason(file, code, phrase).c_str());
      return;
    }
  }
  switch (code) {
  case -9:
  case -7:
    object_error(&x->ob, "cannot read data from file '%s'", name);
    return;
  case -8:
    object_error(&x->ob, "out of memory reading data from file '%s'", name);
    return;
  case -3:
    object_error(&x->ob, "cannot open file '%s' to read%s", name, readReason(file).c_str());
    return;
  case -6:
  case -5:
  case -4:
  case -2:
    return;
  default:
    break;
  }
  if (code < 0) {
    // Only success says "done".
    object_error(&x->ob, "cannot %s file '%s'", direction, name);
    return;
  }
  defer_low(x, quenormax::GuardedMethod<fileResultOut>("file"), gensym(direction), 0, nullptr);
}

// The arguments of a file message, [phrase] [file] (just [file] when it takes
// no phrase): phrase 0 when none is given. False, with an error that names
// the word, when a word stands where the phrase number goes, a number where
// the name goes, or more follows: then the message does nothing.
bool fileMessageArgs(HXMaxObject *x, t_symbol *s, long ac, t_atom *av, bool takesPhrase, bool read,
                     long *phrase, t_symbol **file)
{
  const char *message = s ? s->s_name : "";
  const char *nothing = read ? "nothing read" : "nothing written";
  *phrase = 0;
  *file = nullptr;
  long at = 0;
  if (takesPhrase && ac >= 1) {
    if (isNumber(av)) {
      *phrase = intOf(av);
      at = 1;
    } else if (ac >= 2) {
      object_error(&x->ob, "%s: phrase '%s' is not a number: %s", message, atomWord(av).c_str(),
                   nothing);
      return false;
    }
  }
  if (at < ac) {
    if (atom_gettype(av + at) != A_SYM) {
      object_error(&x->ob, "%s: '%s' is not a file name: %s", message, atomWord(av + at).c_str(),
                   nothing);
      return false;
    }
    *file = atom_getsym(av + at);
    ++at;
  }
  if (at < ac) {
    object_error(&x->ob, "%s: '%s' after the file name is one argument too many: %s", message,
                 atomWord(av + at).c_str(), nothing);
    return false;
  }
  return true;
}

// Phrase (buffer) and file name of a track message; ".txt" when the name has
// no extension. False when the arguments were refused.
bool trackFileArgs(HXMaxObject *x, t_symbol *s, long ac, t_atom *av, bool read, int *buffer,
                   t_symbol **file)
{
  long p = 0;
  if (!fileMessageArgs(x, s, ac, av, true, read, &p, file))
    return false;
  const int P = x->engine ? x->engine->phraseCount : 1;
  *buffer = p >= 1 && p <= P ? static_cast<int>(p - 1) : 0;
  if (*file && !kzFile_getExtension((*file)->s_name))
    *file = gensym((std::string((*file)->s_name) + ".txt").c_str());
  return true;
}

// A read replaces the track only when it succeeds: the container restores it on failure.
void trackFile(HXMaxObject *x, t_symbol *s, long ac, t_atom *av, int track, bool read, int append)
{
  int b;
  t_symbol *file;
  if (!trackFileArgs(x, s, ac, av, read, &b, &file))
    return;
  int r, errnum = 0;
  if (read) {
    std::vector<std::pair<double, float>> kept;
    if (KeLoTrkSt *before =
            track == SLOT_REGIONS ? kelo_getTrack(x->containerRef, b, track) : nullptr) {
      kept = hx_regionList(before);
      keloTrk_release(before);
    }
    r = kelo_readTrack(x->containerRef, b, track, file ? &file : nullptr, append);
    // Region times that are not finite refuse the file: the regions before it stay.
    KeLoTrkSt *after =
        track == SLOT_REGIONS && r >= 0 ? kelo_getTrack(x->containerRef, b, track) : nullptr;
    const bool refused = after && !hx_regionsFinite(after);
    if (refused)
      hx_setRegionList(x, after, kept);
    if (after)
      keloTrk_release(after);
    if (refused) {
      object_error(&x->ob, "readregions: '%s' holds region times that are not finite: nothing read",
                   file ? file->s_name : "");
      return;
    }
  } else {
    r = kelo_writeTrack(x->containerRef, b, track, file ? &file : nullptr);
    errnum = errno;
  }
  hx_fileResult(x, file, read ? "read" : "write", r, errnum);
}

#define HX_TRACK_FILE(fn, track, read, append)                                                     \
  void fn(HXMaxObject *x, t_symbol *s, long ac, t_atom *av)                                        \
  {                                                                                                \
    trackFile(x, s, ac, av, track, read, append);                                                  \
  }
HX_TRACK_FILE(hx_readdata, 0, true, 0)
HX_TRACK_FILE(hx_appenddata, 0, true, 1)
HX_TRACK_FILE(hx_writedata, 0, false, 0)
HX_TRACK_FILE(hx_readmarkers, 1, true, 0)
HX_TRACK_FILE(hx_writemarkers, 1, false, 0)
HX_TRACK_FILE(hx_readregions, 3, true, 0)
HX_TRACK_FILE(hx_writeregions, 3, false, 0)
#undef HX_TRACK_FILE

// Whether a buffer of `from` could be appended to `to`: the same tracks in the
// same order, each of the same kind and columns.
bool sameTracks(void *from, void *to)
{
  const int n = kelo_getNumTracks(to);
  if (n != kelo_getNumTracks(from))
    return false;
  bool same = true;
  for (int t = 0; t < n && same; ++t) {
    KeLoTrkSt *a = kelo_getTrack(from, 0, t), *b = kelo_getTrack(to, 0, t);
    same = a && b && kelo_getTrackName(from, t) == kelo_getTrackName(to, t) &&
           !a->mxData == !b->mxData && !a->timeTags == !b->timeTags &&
           !a->mxVarRows == !b->mxVarRows && a->nonNumType == b->nonNumType &&
           a->mxCols == b->mxCols;
    for (KeLoTrkSt *k : {a, b})
      if (k)
        keloTrk_release(k);
  }
  return same;
}

// Reads a container file into a scratch container first, so that a file that
// fails or holds no phrases of "hx" leaves the object's container as it was;
// then reads it into the object's container. Appended, its buffers go after
// the existing ones (unless no phrase holds a frame), which needs the same tracks.
void readContainerFile(HXMaxObject *x, t_symbol *s, long ac, t_atom *av, bool append)
{
  long phrase;
  t_symbol *file;
  if (!fileMessageArgs(x, s, ac, av, false, true, &phrase, &file))
    return;
  char name[64];
  std::snprintf(name, sizeof name, "hx-scratch-%p", static_cast<void *>(x));
  t_symbol *scratchName = gensym(name);
  void *scratch = nullptr;
  keloRef_own(&scratch, &x->ob, &scratchName);
  if (!scratch) {
    object_error(&x->ob, "cannot read file '%s': no room to check it", file ? file->s_name : "");
    return;
  }
  // Without a name the dialog's choice comes back in file, so the second read takes it.
  int r = kelo_readContainer(scratch, &file, 0);
  const bool fits = r >= 0 && detectLayout(scratch) != LAYOUT_NONE;
  bool anyFrames = false;
  {
    Region region(x);
    for (int i = 0; i < x->engine->phraseCount; ++i)
      anyFrames = anyFrames || x->engine->phrase(i).frameCount > 0;
  }
  append = append && anyFrames;
  const bool matches = !append || (fits && sameTracks(scratch, x->containerRef));
  keloRef_own(&scratch, &x->ob, nullptr);
  if (r >= 0 && !fits) {
    object_error(&x->ob,
                 "file '%s' holds no hx phrases (every buffer needs a \"data\" track): "
                 "nothing read",
                 file ? file->s_name : "");
    return;
  }
  if (r >= 0 && !matches) {
    object_error(&x->ob,
                 "file '%s' holds phrases of other tracks or channels than this hx's: "
                 "nothing read",
                 file ? file->s_name : "");
    return;
  }
  if (r >= 0)
    r = kelo_readContainer(x->containerRef, &file, append ? 1 : 0);
  hx_fileResult(x, file, "read", r, 0);
}

void hx_readall(HXMaxObject *x, t_symbol *s, long ac, t_atom *av)
{
  readContainerFile(x, s, ac, av, false);
}

void hx_appendall(HXMaxObject *x, t_symbol *s, long ac, t_atom *av)
{
  readContainerFile(x, s, ac, av, true);
}

void hx_writeall(HXMaxObject *x, t_symbol *s, long ac, t_atom *av)
{
  long p;
  t_symbol *file;
  if (!fileMessageArgs(x, s, ac, av, true, false, &p, &file))
    return;
  const int r =
      p >= 1 ? kelo_writeBuffer(x->containerRef, static_cast<int>(p - 1), file ? &file : nullptr)
             : kelo_writeContainer(x->containerRef, file ? &file : nullptr);
  hx_fileResult(x, file, "write", r, errno, p);
}

} // namespace hx
