// Audio files with cue markers (WAV, RF64, AIFF, AIFC, FLAC, Ogg Vorbis) read
// into a container. The first eight bytes choose the file's extension and the
// read's options; the rest is the file:
//   byte 0: bits 0-2 the extension, bit 3 markers loaded, bit 4 the whole
//           container as target (else buffer 0), bit 5 a second read appended
//           to the first one's track, bit 6 a second read into that track
//           (both: appended to the whole container), bit 7 a track name
//   byte 1: start channel; byte 2: channel count (0: all)
//   bytes 3-4, 5-6: start frame, frame count (0: all), little-endian
//   byte 7: the track's capacity in 16 frames (0: as the file needs)
// Every read ends with a file result code; a track it makes holds the channels
// and at most the frames asked for, in blocks its sizes cover; a marker track
// holds finite times and a label for every marker.
#include <algorithm>
#include <cmath>
#include <memory>

#include "fuzz_kelo_reader.h"
#include "kelocore/keloContainerTracks.h"
#include "kelodata/keloUserTypes.h"

namespace {

// WAV and AIFF files are told by their bytes; FLAC and Ogg Vorbis files only
// under their extension (in any case).
const char *const kExtensions[8] = {"", ".wav", ".aif", ".aiff", ".flac", ".ogg", ".bwf", ".WAV"};

tavofuzz::InputFile &fileFor(int extension)
{
  static std::unique_ptr<tavofuzz::InputFile> files[8]; // removed at exit
  if (!files[extension])
    files[extension] = std::make_unique<tavofuzz::InputFile>(kExtensions[extension]);
  return *files[extension];
}

bool knownResult(int result)
{
  return result == 0 || result == -3 || result == -4 || result == -6 || result == -8 ||
         result == -9 || result == -12;
}

// The audio track a read made: the channels asked for, at most the frames
// asked for (the room of the track bounds them too: checkTrack), no time tags
// nor var rows, marked as read from an audio file.
void checkAudioTrack(KeLoTrackSt *t, int expectedChannels, int maxFrames)
{
  TAVOFUZZ_CHECK(t && !t->timeTags && !t->mxVarRows);
  if (t->size <= 0)
    return;
  TAVOFUZZ_CHECK(keloTrack_getValuesPerFrame(t) == expectedChannels);
  TAVOFUZZ_CHECK(maxFrames <= 0 || t->size <= maxFrames);
  t_atom v;
  TAVOFUZZ_CHECK(keloTrack_getInfo(t, gensym("AudioFile"), &v) && atom_getlong(&v) == 1);
}

// Marker tracks (time-tagged label tracks of one value): a finite time and a
// label in each frame.
void checkMarkerTracks(KeLoContainerSt *c)
{
  for (int b = 0; b < c->numBuffers; ++b)
    for (int k = 0; k < c->numTracks; ++k) {
      KeLoTrackSt *m = keloContainer_getTrackByIndex(c, b, k);
      if (!m || !m->timeTags)
        continue;
      TAVOFUZZ_CHECK(m->nonNumType == KELO_NONNUM_LABEL && m->mxRows == 1 && m->mxCols == 1);
      for (int f = 0; f < m->size; ++f) {
        const int i = keloTrack_getIndexInRing(m, f);
        TAVOFUZZ_CHECK(std::isfinite(m->timeTags[i]));
        TAVOFUZZ_CHECK(keloTrack_getNonNumericSymbol(m, i) != nullptr);
      }
    }
}

// What a read reports of itself: a short read holds no more frames than the
// header counted; a damage note says something; the container and its marker
// tracks hold together.
void checkRead(KeLoContainerSt *c)
{
  long long counted = 0, held = 0;
  if (keloAudioFile_lastShortRead(&counted, &held))
    TAVOFUZZ_CHECK(held >= 0 && held <= counted);
  if (const char *damage = keloAudioFile_lastDamage())
    TAVOFUZZ_CHECK(damage[0] != '\0');
  tavofuzz::checkContainer(c);
  checkMarkerTracks(c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 8)
    return 0;
  tavofuzz::limitContainerMemory();
  const int flags = data[0];
  KeLoAudioOptions o;
  keloAudioOptions_init(&o);
  o.loadMarkers = (flags & 0x08) != 0;
  o.startChannel = data[1];
  o.numChannels = data[2] ? data[2] : -1;
  o.startFrame = data[3] | data[4] << 8;
  o.numFrames = (data[5] | data[6] << 8) ? (data[5] | data[6] << 8) : -1;
  KeLoReadAttributes a;
  keloReadAttributes_init(&a);
  a.maxsize = data[7] ? 16 * data[7] : -1;
  a.name = (flags & 0x80) ? gensym("a") : nullptr;
  const std::string &path = fileFor(flags & 7).write(data + 8, size - 8);

  int fileChannels = 0;
  long long fileFrames = 0;
  keloAudioFile_getInfo(path.c_str(), &fileChannels, &fileFrames);
  TAVOFUZZ_CHECK(fileChannels >= 0 && fileFrames >= 0);
  const int ch0 = std::min(o.startChannel, fileChannels);
  const int expectedChannels =
      std::min(o.numChannels >= 1 ? o.numChannels : fileChannels, fileChannels - ch0);

  KeLoContainerSt *c = keloContainer_new();
  if (!c)
    return 0;
  const int buffer = (flags & 0x10) ? -1 : 0;
  int track = -1, replaced = 0;
  int result =
      keloContainer_importAudioFile(c, buffer, -1, path.c_str(), &a, 0, &o, &track, &replaced);
  TAVOFUZZ_CHECK(knownResult(result));
  checkRead(c);
  if (result == 0 && track >= 0)
    checkAudioTrack(keloContainer_getTrackByIndex(c, 0, track), expectedChannels, o.numFrames);

  if (result == 0 && (flags & 0x60)) {
    const bool append = (flags & 0x20) != 0, into = (flags & 0x40) != 0;
    const int b = append && into ? -1 : 0, k = append && into ? -1 : track;
    int out = k;
    result = keloContainer_importAudioFile(c, b, k, path.c_str(), &a, append, &o, &out, &replaced);
    TAVOFUZZ_CHECK(knownResult(result));
    checkRead(c);
  }
  keloContainer_delete(c);
  return 0;
}
