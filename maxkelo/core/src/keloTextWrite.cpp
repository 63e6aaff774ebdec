// Text files of track data written: one frame per line (its time, its
// values, its label), one track a file, or all tracks of a buffer side by
// side, each file written beside its path and moved over it when complete.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kelocore/keloContainerCore.h"
#include "kelocore/keloContainerTracks.h"
#include "kelocore/keloFormats.h"
#include "kelocore/keloNonNum.h"
#include "kelocore/keloTrackOps.h"
#include "keloCoreInternal.h"
#include "keloTextForeign.h"

void keloText_writeNumber(FILE *file, double value, char separator)
{
  // The text of "%.17g", with ".0" when it has no point.
  char text[64];
  char *end = std::to_chars(text, text + 48, value, std::chars_format::general, 17).ptr;
  if (!std::memchr(text, '.', (size_t)(end - text))) {
    *end++ = '.';
    *end++ = '0';
  }
  *end++ = separator;
  fwrite_unlocked(text, 1, (size_t)(end - text), file);
}

void keloText_writeSymbol(FILE *file, const char *text, char separator)
{
  if (!file)
    return;
  if (!text)
    text = "";
  // Bare only when the reader reads it back as this one symbol.
  const size_t n = std::strlen(text);
  float number = 0;
  const bool quote = std::strpbrk(text, "0123456789 \t\n\r\"\\$',;") != nullptr ||
                     std::strcmp(text, "()") == 0 || std::strncmp(text, "\xEF\xBB\xBF", 3) == 0 ||
                     (n > 0 && keloText::wordNumber(text, n, number));
  if (!quote) {
    fputs(text, file);
  } else {
    fputc('"', file);
    for (const char *p = text; *p; ++p) {
      if (*p == '"' || *p == '\\')
        fputc('\\', file);
      fputc(*p, file);
    }
    fputc('"', file);
  }
  fputc(separator, file);
}

namespace {

// The track of a one-track export: -7 without tracks or for an empty or
// missing track, -5 when none is designated.
int exportedTrack(KeLoContainerSt *c, int buffer, int track, KeLoTrackSt **out)
{
  KeLoTrackSt *t = nullptr;
  if (int r = keloExport_track(c, buffer, track, &t))
    return r;
  if (!t || t->size <= 0)
    return -7; // a missing track is no success
  keloTrack_resetRingOnly(t);
  *out = t;
  return 0;
}

// One line per frame of [first, first + count), written beside the path and
// moved over it when complete: count, -3 or -9.
int writeFrames(KeLoTrackSt *t, const char *path, int first, int count, double timeScale)
{
  KeLoPart temp;
  FILE *file = keloPart_openStream(path, &temp);
  if (!file)
    return -3;
  int vpf = keloTrack_getValuesPerFrame(t);
  bool symbols = t->nonNumerics && t->nonNumType > 0;
  for (int fr = first; fr < first + count; ++fr) {
    int n = t->mxData ? vpf : 0;
    if (t->mxVarRows && t->mxData)
      n = std::min(t->mxVarRows[fr], t->mxRows) * t->mxCols;
    int items = (t->timeTags ? 1 : 0) + n + (symbols ? 1 : 0);
    int k = 0;
    auto sep = [&]() { return ++k < items ? ' ' : '\n'; };
    if (t->timeTags)
      keloText_writeNumber(file, t->timeTags[fr] * timeScale, sep());
    const float *p = t->mxData ? t->mxData + (size_t)fr * vpf : nullptr;
    for (int i = 0; i < n; ++i)
      keloText_writeNumber(file, p[i], symbols ? ' ' : sep());
    if (symbols) {
      t_symbol *s = keloTrack_getNonNumericSymbol(t, fr);
      // An empty label alone would leave a blank line, no frame; in frames of
      // different lengths, it would leave the line's end to its last value.
      if ((items == 1 || t->mxVarRows) && (!s || !s->s_name[0]))
        fputs("\"\"\n", file);
      else
        keloText_writeSymbol(file, s ? s->s_name : "", '\n');
    }
    if (items == 0)
      fputc('\n', file);
  }
  if (keloPart_finishStream(file, temp, path) != 0)
    return -9;
  return count;
}

} // namespace

int keloContainer_exportText(KeLoContainerSt *c, int buffer, int track, const char *path,
                             double timeScale, const KeLoAudioOptions *o)
{
  KeLoTrackSt *t = nullptr;
  int r = exportedTrack(c, buffer, track, &t);
  if (r < 0)
    return r;
  int first = 0, count = t->size;
  if (!t->timeTags && o) {
    first = o->startFrame > 0 ? std::min(o->startFrame, t->size) : 0;
    count = o->numFrames > 0 ? o->numFrames : t->size;
    if (count > t->size - first)
      count = t->size - first;
  }
  r = writeFrames(t, path, first, count, timeScale);
  return r < 0 ? r : t->size;
}

int keloContainer_exportTextTimeRange(KeLoContainerSt *c, int buffer, int track, const char *path,
                                      double timeScale, double startTime, double endTime)
{
  KeLoTrackSt *t = nullptr;
  int r = exportedTrack(c, buffer, track, &t);
  if (r < 0)
    return r;
  int first = std::max(keloTrack_getCeilIndex(t, startTime, -1) - 1, 0);
  int last = std::max(keloTrack_getCeilIndex(t, endTime, -1) - 1, 0);
  return writeFrames(t, path, first, std::max(last - first, 0), timeScale);
}

int keloContainer_writeBufferDataText(KeLoContainerSt *c, int buffer, const char *path)
{
  if (c->numTracks <= 0)
    return -7;
  if (buffer < 0)
    buffer = 0;
  if (buffer >= c->numBuffers)
    buffer = c->numBuffers - 1;
  std::vector<KeLoTrackSt *> tracks;
  int lines = 0;
  for (int i = 0; i < c->numTracks; ++i) {
    KeLoTrackSt *t = keloContainer_peekTrack(c, buffer, i); // read only
    if (!t)
      continue;
    if (t->mxRows > 1 && t->mxCols > 1)
      return -11;
    keloTrack_resetRingOnly(t);
    lines = std::max(lines, t->size);
    if (t->mxData && keloTrack_getValuesPerFrame(t) > 0)
      tracks.push_back(t);
  }
  if (lines <= 0 || tracks.empty())
    return -11;
  KeLoPart temp;
  FILE *file = keloPart_openStream(path, &temp);
  if (!file)
    return -3;
  for (int f = 0; f < lines; ++f)
    for (size_t k = 0; k < tracks.size(); ++k) {
      const KeLoTrackSt *t = tracks[k];
      int n = keloTrack_getValuesPerFrame(t);
      const float *p = f < t->size ? t->mxData + (size_t)f * (size_t)n : nullptr;
      for (int i = 0; i < n; ++i)
        keloText_writeNumber(file, p ? p[i] : 0.0,
                             k + 1 == tracks.size() && i + 1 == n ? '\n' : ' ');
    }
  if (keloPart_finishStream(file, temp, path) != 0)
    return -9;
  return 0;
}
