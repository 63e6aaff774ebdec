// Reading and writing containers, buffers and tracks: finding the file, the
// options of the message, the format by the file's extension, the console
// texts of the results and the notifications.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "kelo/KeLo.h"
#include "kelocore/keloContainerCore.h"
#include "kelocore/keloContainerTracks.h"
#include "kelocore/keloFormats.h"
#include "kelodata/kzFile.h"

namespace {

const long kPathSize = 2048;

bool isAtName(const t_atom &a)
{
  return a.a_type == A_SYM && a.a_w.w_sym->s_name[0] == '@';
}

bool isNumber(const t_atom &a)
{
  return a.a_type == A_LONG || a.a_type == A_FLOAT;
}

// Removes the option "@name" and its values from the arguments; the values.
bool takeOption(std::vector<t_atom> &args, const char *name, std::vector<t_atom> *values)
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

int flagOf(const std::vector<t_atom> &v)
{
  if (v.empty())
    return 0;
  if (v[0].a_type == A_SYM)
    return v[0].a_w.w_sym == gensym("yes");
  return atom_getfloat(&v[0]) > 0;
}

void parseAudioOptions(KeLoAudioOptions *o, std::vector<t_atom> &args)
{
  std::vector<t_atom> v;
  if (takeOption(args, "@loadmarkers", &v))
    o->loadMarkers = flagOf(v);
  if (takeOption(args, "@writemarkers", &v))
    o->writeMarkers = flagOf(v);
  if (takeOption(args, "@markers", &v) && !v.empty()) {
    if (v[0].a_type == A_SYM)
      o->markerTrackName = v[0].a_w.w_sym;
    else if (isNumber(v[0]))
      o->markerTrackIndex = (int)atom_getlong(&v[0]);
  }
  if (takeOption(args, "@startframe", &v) && !v.empty() && isNumber(v[0]))
    o->startFrame = std::max(0, (int)atom_getlong(&v[0]));
  if (takeOption(args, "@startchannel", &v) && !v.empty() && isNumber(v[0]))
    o->startChannel = std::max(0, (int)atom_getlong(&v[0]));
  if (takeOption(args, "@numframes", &v) && !v.empty() && isNumber(v[0]))
    o->numFrames = (int)atom_getlong(&v[0]);
  if (takeOption(args, "@resample", &v) && !v.empty() && isNumber(v[0]))
    o->resample = (int)atom_getlong(&v[0]);
  if (takeOption(args, "@numchannels", &v) && !v.empty() && isNumber(v[0]))
    o->numChannels = (int)atom_getlong(&v[0]);
}

// "@track", "@buffer", "@buffername", "@bufferinfo": taken out of the
// arguments so that the track attributes do not see them.
struct Selection {
  t_symbol *trackName = nullptr;
  int trackNumber = -1; // from 1
  t_symbol *bufferName = nullptr;
  int bufferNumber = -1;             // from 1
  t_symbol *newBufferName = nullptr; // "@buffername"
};

void nameOrNumber(const std::vector<t_atom> &v, t_symbol **name, int *number)
{
  if (v.empty())
    return;
  if (v[0].a_type == A_SYM)
    *name = v[0].a_w.w_sym;
  else if (isNumber(v[0]))
    *number = (int)atom_getlong(&v[0]);
}

void parseSelectionAndBufferOptions(Selection *s, std::vector<t_atom> &args)
{
  std::vector<t_atom> v;
  if (takeOption(args, "@track", &v))
    nameOrNumber(v, &s->trackName, &s->trackNumber);
  if (takeOption(args, "@buffer", &v))
    nameOrNumber(v, &s->bufferName, &s->bufferNumber);
  if (takeOption(args, "@buffername", &v) && !v.empty() && v[0].a_type == A_SYM)
    s->newBufferName = v[0].a_w.w_sym;
  takeOption(args, "@bufferinfo", nullptr);
}

bool absolutePath(const char *p)
{
  return p[0] == '/' ||
         (std::isalpha((unsigned char)p[0]) && p[1] == ':' && (p[2] == '/' || p[2] == '\\'));
}

// The text after the last '.' of the file name part, or "".
std::string extensionOf(const char *path)
{
  const char *slash = std::strrchr(path, '/');
  const char *name = slash ? slash + 1 : path;
  const char *dot = std::strrchr(name, '.');
  return dot ? std::string(dot + 1) : std::string();
}

void reportRead(MaxKelo *x, t_object *src, int result, const char *path, const char *label,
                int buffer, int track)
{
  if (!src || !x->reportErrors)
    return;
  switch (result) {
  case -12:
    object_warn(&x->ob, "no data in file '%s'", path);
    break;
  case -11:
    object_error(&x->ob, "cannot read file '%s' in track with invalid format", path);
    break;
  case -9:
  case -7:
    object_error(src, "cannot read data from file '%s'", path);
    break;
  case -8:
    object_error(src, "out of memory reading data from file '%s'", path);
    break;
  case -6:
    if (track < 0 && buffer < 0)
      object_error(src, "cannot append data from %sfile to existing data", label);
    else if (track < 0)
      object_error(src, "cannot insert data from %sfile into buffer", label);
    else
      object_error(src, "cannot append data from %sfile to track %d", label, track + 1);
    break;
  case -5:
    object_error(src, "cannot read data from %sfile into a specific track", label);
    break;
  case -4:
    object_error(src, "cannot open file '%s' with invalid or not supported format", path);
    break;
  case -3:
    object_error(src, "cannot open file '%s' to read", path);
    break;
  default:
    break;
  }
}

void reportWrite(MaxKelo *x, t_object *src, int result, const char *path, const char *label,
                 int buffer, t_symbol *msg)
{
  if (!src || !x->reportErrors)
    return;
  switch (result) {
  case -12:
    object_warn(src, "no data to write");
    break;
  case -11:
    object_error(src, "data format incompatible with %sfile", label);
    break;
  case -10:
    object_error(src, "invalid buffer index %d in %s message", buffer, msg ? msg->s_name : "");
    break;
  case -9:
    object_error(src, "cannot write data into file '%s'", path);
    break;
  case -7:
    object_error(src, "no data to write");
    break;
  case -5:
    object_error(src, "cannot write data of multiple tracks into %sfile", label);
    break;
  case -4:
    object_error(src, "invalid file extension");
    break;
  case -3:
    object_error(src, "cannot open file '%s' to write", path);
    break;
  default:
    break;
  }
}

// The attributes a reader takes from the definition; each one read is used.
KeLoReadAttributes readerAttributes(KeLoTrackDef *d)
{
  KeLoReadAttributes a;
  keloReadAttributes_init(&a);
  a.name = keloTrackDef_getName(d);
  int v;
  if (keloTrackDef_getInt(d, KELO_ATTR_MAXSIZE, &v))
    a.maxsize = v;
  d->used[KELO_ATTR_MATRIXROWS] = d->used[KELO_ATTR_MATRIXCOLS] = 1;
  a.matrixrows = d->matrixrows;
  a.matrixcols = d->matrixcols;
  if (keloTrackDef_getInt(d, KELO_ATTR_MATRIXVARROWS, &v))
    a.matrixvarrows = v;
  keloTrackDef_getInt(d, KELO_ATTR_TIMETAGGED, &a.timetagged);
  keloTrackDef_getInt(d, KELO_ATTR_EXTRADATA, &a.extradata);
  if (keloTrackDef_getInt(d, KELO_ATTR_RINGTAIL, &v))
    a.ringtail = v;
  keloTrackDef_getDouble(d, KELO_ATTR_SAMPLERATE, &a.samplerate);
  keloTrackDef_getDouble(d, KELO_ATTR_SAMPLEOFFSET, &a.sampleoffset);
  void *p = nullptr;
  int n = 0;
  if (keloTrackDef_getPointer(d, KELO_ATTR_INFO, &p, &n))
    a.info = static_cast<const KeLoHashSt *>(p);
  if (keloTrackDef_getPointer(d, KELO_ATTR_MATRIXCOLNAMES, &p, &n)) {
    a.colNames = static_cast<t_symbol *const *>(p);
    a.colNamesCount = n;
  }
  return a;
}

int readText(KeLoContainerSt *c, int buffer, int track, const char *path, KeLoTrackDef *d,
             int append)
{
  double scale = 1.0;
  int durationCol = 0;
  keloTrackDef_getDouble(d, KELO_ATTR_TIMESCALE, &scale);
  keloTrackDef_getInt(d, KELO_ATTR_DURATIONCOL, &durationCol);
  if (KeLoTrackSt *t = track >= 0 ? keloContainer_getTrackByIndex(c, buffer, track) : nullptr) {
    if (d->timetagged != 1)
      d->timetagged = t->timeTags != nullptr;
    if (d->extradata == -1)
      d->extradata = t->nonNumType;
  }
  KeLoReadAttributes a = readerAttributes(d);
  return keloContainer_importText(c, buffer, track, path, scale, durationCol, &a, append);
}

// Characters of a track name that could leave the chosen folder, or are not
// welcome in file names, are replaced.
std::string safeFilePart(const char *name)
{
  std::string s = name;
  for (char &ch : s)
    if (ch == '/' || ch == '\\' || ch == ':' || (unsigned char)ch < 32)
      ch = '_';
  size_t p;
  while ((p = s.find("..")) != std::string::npos)
    s.replace(p, 2, "__");
  return s.empty() ? std::string("_") : s;
}

} // namespace

int maxKelo_read(MaxKelo *x, int buffer, int track, t_symbol **file, t_object *src, t_symbol *msg,
                 long argc, t_atom *argv, int append, int keep, int notify, t_object *reply)
{
  (void)reply;
  if (!x)
    return -1;
  char path[kPathSize];
  if (file && *file && (*file)->s_name[0]) {
    const char *name = (*file)->s_name;
    if (absolutePath(name)) {
      snprintf(path, sizeof(path), "%s", name);
    } else if (!kzFile_findInMaxPath(name, path, sizeof(path))) {
      if (x->reportErrors)
        object_error(src ? src : &x->ob, "cannot find file '%s'", name);
      return -2;
    }
  } else {
    if (!kzFile_getPathFromOpenPanel(path, sizeof(path)))
      return -2;
    if (file)
      *file = gensym(path);
  }
  FILE *probe = std::fopen(path, "r");
  struct stat st;
  if (!probe || (stat(path, &st) == 0 && S_ISDIR(st.st_mode))) {
    if (probe)
      std::fclose(probe);
    else
      std::fprintf(stderr, "%s: %s\n", path, std::strerror(errno));
    if (src && x->reportErrors)
      object_error(src, "cannot open file '%s' to read", path);
    return -3;
  }
  std::fclose(probe);

  std::vector<t_atom> args(argv, argv + (argc > 0 ? argc : 0));
  KeLoContainerSt *c = &x->container;
  keloContainer_lockExclusive(c);
  KeLoAudioOptions audio;
  keloAudioOptions_init(&audio);
  parseAudioOptions(&audio, args);
  Selection selection;
  parseSelectionAndBufferOptions(&selection, args);
  KeLoTrackDef def;
  keloTrackDef_init(&def, src ? x : nullptr);
  maxKelo_parseTrackAttribute(&def, msg, (long)args.size(), args.data());
  const char *m = msg ? msg->s_name : "";
  std::string ext = extensionOf(path);
  const char *label = "";
  int result = 0;
  bool predefined = false;
  if (def.name) {
    pthread_mutex_lock(&x->predefMutex);
    t_atom k, v;
    atom_setsym(&k, def.name);
    predefined = x->predefNames && keloHash_get(x->predefNames, &k, &v);
    pthread_mutex_unlock(&x->predefMutex);
  }
  if (predefined) {
    int t = keloContainer_getTrackIndexByName(c, def.name);
    if (buffer >= c->numBuffers) {
      if (src && x->reportErrors)
        object_error(src, "invalid buffer index %d in %s message", buffer, m);
    } else if (ext == "kelo" || ext == "json" || ext == "sdif" || ext == "mid") {
      if (x->reportErrors)
        object_error(&x->ob, "cannot load this file in a predefined track %s (with message %s)",
                     def.name->s_name, m);
    } else if (ext == "txt") {
      label = "text ";
      result = readText(c, buffer < 0 ? 0 : buffer, t, path, &def, append);
    } else {
      int channels = 0;
      long long frames = 0;
      keloAudioFile_getInfo(path, &channels, &frames);
      KeLoTrackSt *pt = t >= 0 ? keloContainer_getTrackByIndex(c, buffer, t) : nullptr;
      if (pt && !pt->timeTags && pt->mxRows == 1 && pt->mxCols == channels) {
        KeLoReadAttributes a = readerAttributes(&def);
        label = "audio ";
        int out = t, replaced = 0;
        result = keloContainer_importAudioFile(c, buffer < 0 ? 0 : buffer, t, path, &a, append,
                                               &audio, &out, &replaced);
      } else if (x->reportErrors) {
        object_error(&x->ob, "incompatible predefined track %s in message %s", def.name->s_name, m);
      }
    }
    reportRead(x, src, result, path, label, buffer, t);
    keloContainer_unlock(c);
    if (notify)
      keloContainer_callListeners(c, KELO_CONTENT_CHANGED, buffer, -1);
    keloTrackDef_free(&def);
    return result;
  }
  if (buffer >= c->numBuffers || track >= c->numTracks) {
    if (src && x->reportErrors) {
      if (buffer >= c->numBuffers)
        object_error(src, "invalid buffer index %d in %s message", buffer, m);
      else
        object_error(src, "invalid track index %d in %s message", track, m);
    }
  } else {
    if (ext == "kelo") {
      label = "KeLo ";
      result = keloContainer_importSdifContainer(c, buffer, track, path, selection.bufferNumber,
                                                 selection.bufferName, selection.trackNumber,
                                                 selection.trackName, append, keep);
    } else if (ext == "json") {
      label = "JSON ";
      result = keloContainer_readJson(c, buffer, track, path, append, keep);
    } else if (ext == "sdif") {
      label = "SDIF ";
      void *text = nullptr;
      keloTrackDef_getPointer(&def, KELO_ATTR_SELECTION, &text, nullptr);
      KeLoReadAttributes a = readerAttributes(&def);
      result = keloContainer_importSdif(c, buffer, track, path, static_cast<const char *>(text), &a,
                                        append);
    } else if (ext == "mid" || ext == "midi") {
      label = "MIDI ";
      KeLoReadAttributes a = readerAttributes(&def);
      result = keloContainer_importMidi(c, buffer, track, path, &a, append);
    } else {
      label = "audio ";
      KeLoReadAttributes a = readerAttributes(&def);
      int out = track, replaced = 0;
      result = keloContainer_importAudioFile(c, buffer, track, path, &a, append, &audio, &out,
                                             &replaced);
      if (result == 0 && selection.newBufferName == gensym("filename")) {
        const char *slash = std::strrchr(path, '/');
        std::string base = slash ? slash + 1 : path;
        size_t dot = base.find('.');
        if (dot != std::string::npos)
          base.resize(dot);
        selection.newBufferName = gensym(base.c_str());
      }
    }
    if (result == -3 || result == -4) {
      label = "text ";
      result = readText(c, buffer, track, path, &def, append);
    }
  }
  reportRead(x, src, result, path, label, buffer, track);
  if (result == 0)
    keloTrackDef_warnUnused(&def, msg);
  keloContainer_unlock(c);
  maxKelo_applyPredefTracks(x, notify);
  if (notify)
    keloContainer_callListeners(c, KELO_CONTENT_CHANGED, buffer, -1);
  keloTrackDef_free(&def);
  return result;
}

int maxKelo_write(MaxKelo *x, int buffer, int track, t_symbol **file, int scope, t_object *src,
                  t_symbol *msg, long argc, t_atom *argv, t_object *reply)
{
  (void)reply;
  if (!x)
    return -1;
  char path[kPathSize];
  if (file && *file && (*file)->s_name[0]) {
    const char *name = (*file)->s_name;
    if (absolutePath(name))
      snprintf(path, sizeof(path), "%s", name);
    else if (!kzFile_extendNameWithMaxPath(name, path, sizeof(path)))
      return -2;
  } else {
    t_fourcc types[10] = {0x4B454C4F /* KELO */};
    long numTypes = 1;
    if (scope == -2) {
      types[numTypes++] = 0x6D545854; // "mTXT"
    }
    if (!kzFile_getPathFromSavePanelExtended(path, sizeof(path), types, numTypes))
      return -2;
    if (file)
      *file = gensym(path);
  }
  std::vector<t_atom> args(argv, argv + (argc > 0 ? argc : 0));
  KeLoContainerSt *c = &x->container;
  keloContainer_lockShared(c);
  KeLoAudioOptions audio;
  keloAudioOptions_init(&audio);
  parseAudioOptions(&audio, args);
  KeLoTrackDef def;
  keloTrackDef_init(&def, src ? x : nullptr);
  maxKelo_parseTrackAttribute(&def, msg, (long)args.size(), args.data());
  int result = 0;
  const char *label = "";
  std::string ext = extensionOf(path);
  if (c->numTracks <= 0) {
    keloContainer_unlock(c);
    if (src && x->reportErrors)
      object_error(src, "empty KeLo container");
    keloTrackDef_free(&def);
    return -7;
  }
  if (buffer >= c->numBuffers) {
    result = -10;
  } else if (track >= c->numTracks) {
    if (src && x->reportErrors)
      object_error(src, "invalid track index %d in %s message", track, msg ? msg->s_name : "");
  } else if (ext.empty() || ext == "kelo") {
    label = "KeLo ";
    if (ext.empty()) {
      size_t n = std::strlen(path);
      if (n > kPathSize - 6)
        path[kPathSize - 6] = 0;
      std::strcat(path, ".kelo");
      if (file)
        *file = gensym(path);
    }
    result = keloContainer_exportSdif(c, buffer, track, path, &audio);
  } else if (ext == "sdif") {
    label = "SDIF ";
    result = keloTrack_exportSdif(c, buffer, track, path);
  } else if (ext == "json") {
    label = "JSON ";
    result = keloContainer_writeJson(c, buffer, track, path, &audio);
  } else if (ext == "txt") {
    label = "text ";
    double scale = 1.0;
    keloTrackDef_getDouble(&def, KELO_ATTR_TIMESCALE, &scale);
    result = keloContainer_exportText(c, buffer, track, path, scale, &audio);
  } else {
    label = "audio ";
    result = keloContainer_exportAudioFile(c, buffer, track, path, &audio);
  }
  keloContainer_unlock(c);
  reportWrite(x, src, result, path, label, buffer, msg);
  if (result > 0)
    result = 0;
  keloTrackDef_free(&def);
  return result;
}

int maxKelo_writeTracks(MaxKelo *x, int buffer, const char *basePath, t_object *src, t_symbol *msg,
                        long argc, t_atom *argv)
{
  if (!x || !basePath)
    return -1;
  std::string base = basePath;
  size_t slash = base.rfind('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::string ext = "txt";
  size_t dot = base.find('.', nameStart);
  if (dot != std::string::npos) {
    size_t last = base.rfind('.');
    if (last + 1 < base.size())
      ext = base.substr(last + 1);
    base.resize(dot);
  }
  KeLoContainerSt *c = &x->container;
  keloContainer_lockShared(c);
  int result = 0;
  int b0 = buffer >= 0 ? buffer : 0, b1 = buffer >= 0 ? buffer : c->numBuffers - 1;
  for (int b = b0; b <= b1 && b < c->numBuffers; ++b)
    for (int t = 0; t < c->numTracks; ++t) {
      t_symbol *name = keloContainer_getTrackName(c, t);
      std::string file = base + "-";
      file += name && name->s_name[0] ? safeFilePart(name->s_name) : "t" + std::to_string(t + 1);
      if (c->numBuffers > 1)
        file += "-b" + std::to_string(b + 1);
      file += "." + ext;
      t_symbol *f = gensym(file.c_str());
      result = maxKelo_write(x, b, t, &f, -2, src, msg, argc, argv, nullptr);
    }
  keloContainer_unlock(c);
  return result;
}
