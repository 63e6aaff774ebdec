// Reading whole folders into a container: the words of "@type" and the
// codes they stand for, the walk through the folder (and its sub-folders),
// and the read of each file as a new buffer.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ext_path.h"
#include "kelo/KeLo.h"
#include "kelo/keloDeferred.h"
#include "kelo/keloFiles.h"
#include "kelo/keloMessages.h"
#include "kelocore/keloContainerCore.h"
#include "kelodata/kzFile.h"
#include "safefile/safefile.h"

#include "keloFileSupport.h"
#include "keloSupport.h"

using namespace keloSupport;
using namespace keloFileSupport;

namespace {

struct FolderRead {
  MaxKelo *x;
  t_symbol *msg;
  const KeLoLoadOptions *options;
  std::vector<t_atom> args; // passed to every read
  int count = 0;            // files read
  int filled = 0;           // of them, files that something was read from
  int accepted = 0;         // files of the type list found
  bool anyFile = false;     // any file found
  int result = 0;
  std::set<std::pair<dev_t, ino_t>> folders = {}; // read so far
  bool warnedRepeat = false, warnedDepth = false;
  bool refused = false; // the read options were refused (said): no file is read
};

// Marks the folder read; false when this read has been in it already (a
// folder link back up, or to a folder read before).
bool enterFolder(FolderRead &r, const char *path)
{
  struct stat st;
  if (stat(path, &st) != 0)
    return true; // gone: opening it fails
  return r.folders.insert({st.st_dev, st.st_ino}).second;
}

// One warning per read and reason: the folders skipped after it go unnamed.
void warnSkippedOnce(FolderRead &r, bool &warned, const char *path, const char *reason)
{
  if (warned || !r.x->reportErrors)
    return;
  warned = true;
  object_warn(&r.x->ob, "skipped folder '%s' in %s message: %s", path, r.msg ? r.msg->s_name : "",
              reason);
}

// Reads one file as a new buffer; on success names the last buffer: the file
// name up to its first '.', or "<buffer name>-<n>" with n the files read so
// far. A file of which nothing was selected counts, but gives its file name
// to no buffer (the last holds another file), and its number only to a
// buffer that a file before it was read into.
int readOne(FolderRead &r, const char *path, const char *fileName)
{
  t_symbol *f = gensym(path);
  int result = maxKelo_read(r.x, -1, -1, &f, &r.x->ob, r.msg, (long)r.args.size(), r.args.data(), 1,
                            0, 0, nullptr);
  // A file with nothing to read (said so) leaves the folder's result to the
  // files read before it.
  if (result != -12 || r.count == 0)
    r.result = result;
  // A refusal of the options would refuse every file alike: said once.
  r.refused = result == -1;
  if (result != 0)
    return result;
  ++r.count;
  const bool nothing = lastReadSelectedNothing;
  if (!nothing)
    ++r.filled;
  if (r.options->bufferName && !(nothing && (r.options->bufferNameIsFileName || r.filled == 0))) {
    std::string name =
        r.options->bufferNameIsFileName
            ? baseName(fileName, true)
            : std::string(r.options->bufferName->s_name) + "-" + std::to_string(r.count);
    t_symbol *s = gensym(name.c_str());
    KeLoContainerSt *c = &r.x->container;
    DataLock lock(r.x, true, r.msg ? r.msg : gensym("readfolder"));
    if (lock)
      keloContainer_setBufferName(c, c->numBuffers - 1, s);
  }
  return result;
}

// Every accepted file of the folder, in name order; sub-folders too when
// recursive, each folder once. Numbering goes on across sub-folders.
void maxKelo_readFolderRecursive(FolderRead &r, short folder, int depth, const char *dirPath = "")
{
  const int kMaxDepth = 64;
  void *dir = path_openfolder(folder);
  if (!dir) {
    // A folder that cannot be opened is not skipped silently: the system
    // says why. The folder named in the message fails the read.
    if (depth == 0)
      r.result = -3;
    if (*dirPath && r.x->reportErrors) {
      DIR *d = opendir(dirPath);
      const int e = d ? EIO : errno;
      if (d)
        closedir(d);
      if (depth == 0)
        object_error(&r.x->ob, "cannot open folder '%s' in %s message: %s", dirPath,
                     r.msg ? r.msg->s_name : "", std::strerror(e));
      else
        object_warn(&r.x->ob, "skipped folder '%s' in %s message: %s", dirPath,
                    r.msg ? r.msg->s_name : "", std::strerror(e));
    }
    return;
  }
  char name[MAX_FILENAME_CHARS];
  t_fourcc type = 0;
  while (!r.refused && path_foldernextfile(dir, &type, name, 0)) {
    if (safefile::isPartName(name))
      continue; // a write in progress, or one a crash stopped: not data
    char full[MAX_PATH_CHARS];
    if (path_topathname(folder, name, full) != 0) {
      // Only a path too long for one fails: cut, it would name another entry.
      if (r.x->reportErrors)
        object_warn(&r.x->ob, "skipped '%s/%s' in %s message: %s", dirPath, name,
                    r.msg ? r.msg->s_name : "", std::strerror(ENAMETOOLONG));
      continue;
    }
    if (type == typeCode("fold")) {
      short sub = 0;
      char rest[MAX_FILENAME_CHARS];
      if (!r.options->recursive)
        continue;
      if (!enterFolder(r, full))
        warnSkippedOnce(r, r.warnedRepeat, full, "already read (a folder link)");
      else if (depth >= kMaxDepth)
        warnSkippedOnce(r, r.warnedDepth, full, "nested too deep");
      else if (path_frompathname(full, &sub, rest) == 0 && !rest[0])
        maxKelo_readFolderRecursive(r, sub, depth + 1, full);
      continue;
    }
    r.anyFile = true;
    if (maxKelo_acceptFileType(r.options, type, name)) {
      ++r.accepted;
      struct stat st;
      if (stat(full, &st) == 0 && !S_ISREG(st.st_mode)) {
        // A FIFO would block the read for ever.
        if (r.x->reportErrors)
          object_warn(&r.x->ob, "skipped '%s' in %s message: not a regular file", full,
                      r.msg ? r.msg->s_name : "");
        continue;
      }
      readOne(r, full, name);
    }
  }
  path_closefolder(dir);
}

// The words of "@type" and the codes they stand for; "audio" and "sound"
// stand for the nine audio codes.
const char *const kAudioCodes[] = {"WAVE", "AIFF", "Mp3 ", "FLAC", "OGG",
                                   "CAF ", "M4a ", "AAC",  "NxTS"};
struct TypeWord {
  const char *word;
  const char *code;
  int audio;
};
const TypeWord kTypeWords[] = {
    {"wave", "WAVE", 1}, {"wav", "WAVE", 1},  {"aiff", "AIFF", 1}, {"aif", "AIFF", 1},
    {"flac", "FLAC", 1}, {"caf", "CAF ", 1},  {"m4a", "M4a ", 1},  {"aac", "AAC", 1},
    {"snd", "NxTS", 1},  {"ogg", "OGG", 1},   {"kelo", "KELO", 0}, {"text", "TEXT", 0},
    {"txt", "TEXT", 0},  {"midi", "Midi", 0}, {"mid", "Midi", 0},  {"mp3", "Mp3 ", 0}};

bool isAudioWord(t_symbol *w)
{
  return w == gensym("audio") || w == gensym("sound");
}

// The single kind of file that w names, or null.
const TypeWord *typeWord(t_symbol *w)
{
  for (const TypeWord &entry : kTypeWords)
    if (w == gensym(entry.word))
      return &entry;
  return nullptr;
}

// The text of a "@type" value, as the console shows it.
std::string atomText(const t_atom &a)
{
  char *text = nullptr;
  long size = 0;
  atom_gettext(1, const_cast<t_atom *>(&a), &size, &text, 0);
  std::string s = text ? text : "";
  sysmem_freeptr(text);
  return s;
}

// Says that a "@type" word names no kind of file, naming the kinds; it then
// takes a place that matches no file.
void warnUnknownType(MaxKelo *x, t_symbol *msg, const t_atom &a)
{
  if (!x || !x->reportErrors)
    return;
  std::string kinds = "audio, sound";
  for (const auto &entry : kTypeWords)
    kinds = kinds + ", " + entry.word;
  object_warn(&x->ob, "unknown file type '%s' in %s message: the types are %s", atomText(a).c_str(),
              msg ? msg->s_name : "", kinds.c_str());
}

// Says that a "@type" value that is no word (a number) was skipped: it takes
// no place in the list.
void warnNotAWord(MaxKelo *x, t_symbol *msg, const t_atom &a)
{
  if (x && x->reportErrors)
    object_warn(&x->ob, "@type %s is no type word in %s message: skipped", atomText(a).c_str(),
                msg ? msg->s_name : "");
}

} // namespace

long maxKelo_parseLoadOptions(KeLoLoadOptions *o, MaxKelo *x, t_symbol *msg, long argc,
                              t_atom *argv)
{
  std::vector<t_atom> args(argv, argv + (argc > 0 ? argc : 0));
  std::vector<t_atom> v;
  if (takeOption(args, "@recursive", &v))
    o->recursive = flagOf(v);
  if (takeOption(args, "@type", &v)) {
    bool anyAudio = false, dropped = false;
    auto add = [&](t_fourcc f) {
      if (o->numTypes >= KELO_MAX_LOAD_TYPES) {
        dropped = true;
        return false;
      }
      o->types[o->numTypes++] = f;
      return true;
    };
    for (const t_atom &a : v) {
      if (a.a_type != A_SYM) {
        warnNotAWord(x, msg, a);
        continue;
      }
      t_symbol *w = a.a_w.w_sym;
      if (isAudioWord(w)) {
        bool added = false;
        for (const char *c : kAudioCodes)
          added = add(typeCode(c)) || added;
        if (added)
          o->audio = 1;
        anyAudio = true;
        continue;
      }
      t_fourcc f = 0;
      int audio = -1;
      const TypeWord *entry = typeWord(w);
      if (!entry) {
        warnUnknownType(x, msg, a);
      } else {
        // After "audio" the single audio words (and "mp3") mean nothing.
        bool single = entry->audio || std::strcmp(entry->word, "mp3") == 0;
        if (!(anyAudio && single)) {
          f = typeCode(entry->code);
          audio = entry->audio;
        }
      }
      if (add(f) && audio >= 0)
        o->audio = audio;
    }
    if (dropped && x && x->reportErrors)
      object_warn(&x->ob, "too many file types in %s message (the first %d are used)",
                  msg ? msg->s_name : "", KELO_MAX_LOAD_TYPES);
  }
  if (takeOption(args, "@buffername", &v) && !v.empty() && v[0].a_type == A_SYM) {
    o->bufferName = v[0].a_w.w_sym;
    o->bufferNameIsFileName = o->bufferName == gensym("filename");
  }
  {
    // "@name" is read and left for the reads (it names their tracks).
    std::vector<t_atom> copy = args;
    if (takeOption(copy, "@name", &v) && !v.empty() && v[0].a_type == A_SYM)
      o->name = v[0].a_w.w_sym;
  }
  if (takeOption(args, "@resample", &v) && !v.empty()) {
    if (v[0].a_type == A_SYM)
      o->resample = v[0].a_w.w_sym == gensym("yes");
    else if (isNumber(v[0]))
      o->resample = (int)atom_getlong(&v[0]);
  }
  return putBack(args, argc, argv);
}

int maxKelo_acceptFileType(const KeLoLoadOptions *o, t_fourcc type, const char *name)
{
  if (!o || o->numTypes <= 0)
    return 1;
  if (type == 0) {
    std::string ext = extensionOf(name ? name : "");
    for (char &ch : ext)
      ch = (char)std::tolower((unsigned char)ch);
    for (int i = 0; i < o->numTypes; ++i)
      if ((o->types[i] == typeCode("KELO") && ext == "kelo") ||
          (o->types[i] == typeCode("AAC") && ext == "aac") ||
          (o->types[i] == typeCode("OGG") && ext == "ogg"))
        return 1;
    return 0;
  }
  for (int i = 0; i < o->numTypes; ++i)
    if (o->types[i] == type)
      return 1;
  return 0;
}

int maxKelo_readFolder(MaxKelo *x, t_symbol **name, t_object *src, t_symbol *msg, long argc,
                       t_atom *argv, KeLoDeferredCall *reply)
{
  if (!x)
    return 0;
  short folder = 0;
  char file[MAX_FILENAME_CHARS] = "";
  if (name && *name && (*name)->s_name[0]) {
    const char *given = (*name)->s_name;
    // Too long a name, or a file found at too long a path: refused whole.
    bool tooLong = !fitsPath(std::strlen(given));
    char conformed[MAX_PATH_CHARS];
    const char *maxPath = given;
    if (!kelo_isMaxPath(*name) &&
        path_nameconform(given, conformed, PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE) == 0)
      maxPath = conformed;
    bool found = !tooLong && maxPath[0] == '/' && path_frompathname(maxPath, &folder, file) == 0 &&
                 (file[0] == 0 || !isFolder(maxPath));
    if (found && file[0]) {
      char full[MAX_PATH_CHARS];
      found = path_topathname(folder, file, full) == 0 && access(full, F_OK) == 0;
    }
    if (!found && !tooLong) {
      // A folder in the default folder, else a file in the search path.
      char full[kPathSize];
      file[0] = 0;
      const bool fits = kzFile_extendNameWithMaxPath(given, full, sizeof(full)) != nullptr;
      if (fits && isFolder(full) && path_frompathname(full, &folder, file) == 0 && !file[0]) {
        found = true;
      } else {
        // The search leaves the file name part of the name in its place.
        char located[kPathSize];
        snprintf(located, sizeof(located), "%s", given);
        t_fourcc type = 0;
        found = locatefile_extended(located, &folder, &type, nullptr, 0) == 0 &&
                std::strlen(located) < sizeof(file);
        if (found) {
          std::memcpy(file, located, std::strlen(located) + 1);
          found = path_topathname(folder, file, full) == 0;
          tooLong = !found;
        } else {
          tooLong = !fits;
        }
      }
    }
    if (!found) {
      if (x->reportErrors && tooLong)
        object_error(src ? src : &x->ob, "cannot open file '%s' to read: %s", given,
                     std::strerror(ENAMETOOLONG));
      else if (x->reportErrors)
        object_error(src ? src : &x->ob, "cannot find file '%s'", given);
      return 0;
    }
  } else {
    if (getfolder(&folder) != 0)
      return 0;
    char full[MAX_PATH_CHARS];
    if (name && path_topathname(folder, "", full) == 0)
      *name = gensym(full);
  }

  KeLoContainerSt *c = &x->container;
  int b0 = c->numBuffers, t0 = c->numTracks;
  KeLoLoadOptions options;
  std::memset(&options, 0, sizeof(options));
  std::vector<t_atom> args(argv, argv + (argc > 0 ? argc : 0));
  long left = maxKelo_parseLoadOptions(&options, x, msg, (long)args.size(), args.data());
  args.resize((size_t)left);

  FolderRead r{x, msg, &options, args};
  if (file[0]) {
    char full[MAX_PATH_CHARS];
    if (path_topathname(folder, file, full) == 0)
      readOne(r, full, file);
    maxKelo_tellChange(x, KELO_CONTENT_CHANGED, -1, -1);
  } else {
    char top[MAX_PATH_CHARS] = "";
    if (path_topathname(folder, "", top) == 0)
      enterFolder(r, top);
    // Memory that runs out between two files fails the folder's read; the
    // files read before it stay, and are told.
    try {
      maxKelo_readFolderRecursive(r, folder, 0, top);
    } catch (const std::bad_alloc &) {
      r.result = -8;
      if (x->reportErrors)
        afterCall(x, src, "the message of the read not said", top, [&] {
          object_error(src ? src : &x->ob, "out of memory reading folder '%s' in %s message", top,
                       msg ? msg->s_name : "");
        });
      if (r.count > 0)
        maxKelo_tellChange(x, KELO_CONTENT_CHANGED, -1, -1);
    }
    if (r.result == 0 && r.accepted == 0 && x->reportErrors) {
      if (r.anyFile && options.numTypes > 0)
        object_warn(&x->ob, "folder '%s' holds no file of the types given in %s message", top,
                    msg ? msg->s_name : "");
      else
        object_warn(&x->ob, "folder '%s' holds no file to read in %s message", top,
                    msg ? msg->s_name : "");
    }
    if (r.result == 0)
      maxKelo_tellChange(x, KELO_CONTENT_CHANGED, -1, -1);
  }

  if (reply && reply->fn && r.count > 0 && r.result == 0) {
    int b1 = b0, t1 = t0, k = -1;
    if (keloContainer_lockShared(c)) {
      b1 = c->numBuffers;
      t1 = c->numTracks;
      k = options.name ? keloContainer_getTrackIndexByName(c, options.name) : -1;
      keloContainer_unlock(c);
    }
    if (k < 0)
      k = t0;
    t_atom out[4];
    atom_setlong(&out[0], b0 - 1);
    atom_setlong(&out[1], b1 == b0 ? 1 : r.count);
    atom_setlong(&out[2], k);
    atom_setlong(&out[3], t1 == t0 || t1 == 1 ? 1 : r.count);
    maxKelo_reportCompletion(reply, b0 - 2, k, msg, name && *name ? *name : gensym(""),
                             options.audio, options.resample, 4, out, 0);
  }
  return r.result;
}

void maxKelo_readFolderMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  KeLoDeferredCall *reply = maxKelo_takeDeferredCall(&argc, &argv);
  t_symbol *name = nullptr;
  if (argc > 0 && argv[0].a_type == A_SYM && !maxKelo_isOptionWord(argv[0].a_w.w_sym)) {
    name = argv[0].a_w.w_sym;
    --argc;
    ++argv;
  }
  maxKelo_readFolder(x, &name, &x->ob, msg, argc, argv, reply);
}
