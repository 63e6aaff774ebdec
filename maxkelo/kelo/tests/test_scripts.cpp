// The container external "kelo" as a user meets it: maxhost scripts, each
// with the files it reads, and the lines its run must (and must not) print.
// The sanitizer build runs them too: no report may appear.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "sdif/sdif.h"
#include "sdif_frames.h"
#include "testing/run.h"
#include "testing/tempdir.h"

namespace {

struct ScriptCase {
  const char *name;
  std::function<void(const tavotest::TempFolder &)> files; // made before the run
  std::string script;                                      // run in the folder
  std::vector<std::string> lines;  // printed, whole lines; "{dir}" is the folder
  std::vector<std::string> absent; // printed nowhere, as parts of lines
};

void text(const tavotest::TempFolder &dir, const char *name, const std::string &content)
{
  tavotest::writeFile(dir.file(name), content);
}

// A container file whose one track table declares the sizes.
void keloTable(const tavotest::TempFolder &dir, const char *name, const char *maxSize,
               const char *rows, const char *cols)
{
  SdifGenInitCond("");
  SdifFileT *f = SdifFOpen(dir.file(name).c_str(), SdifModeWrite);
  SdifNameValuesLNewTable(f->NameValues, SDIF_NVT_STREAMID);
  SdifNameValuesLPutCurrNVT(f->NameValues, "KeLo.Container.Version", "1.5");
  SdifNameValuesLPutCurrNVT(f->NameValues, "KeLo.Container.NumBuffers", "1");
  SdifNameValuesLPutCurrNVT(f->NameValues, "KeLo.Container.NumTracks", "1");
  SdifNameValuesLNewTable(f->NameValues, SDIF_NVT_STREAMID);
  SdifNameValuesLPutCurrNVT(f->NameValues, "KeLo.Buffer.Index", "0");
  SdifNameValuesLNewTable(f->NameValues, SDIF_NVT_STREAMID);
  SdifNameValuesLPutCurrNVT(f->NameValues, "KeLo.Track.Name", "w");
  SdifNameValuesLPutCurrNVT(f->NameValues, "KeLo.Track.BufferIndex", "0");
  SdifNameValuesLPutCurrNVT(f->NameValues, "KeLo.Track.Index", "0");
  SdifNameValuesLPutCurrNVT(f->NameValues, "KeLo.Track.MxRows", rows);
  SdifNameValuesLPutCurrNVT(f->NameValues, "KeLo.Track.MxCols", cols);
  SdifNameValuesLPutCurrNVT(f->NameValues, "KeLo.Track.MaxSize", maxSize);
  SdifFWriteGeneralHeader(f);
  SdifFWriteAllASCIIChunks(f);
  SdifFClose(f);
}

// A mono 16-bit sine at 8000 Hz of the seconds given.
void sound(const tavotest::TempFolder &dir, const char *name, const char *seconds)
{
  tavotest::run({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", dir.file(name), "synth",
                 seconds, "sine", "440"});
}

std::string jsonTrack(const char *maxSize, const char *rows, const char *cols)
{
  return std::string(R"({"format": "kelojson1", "numBuffers": 1, "numTracks": 1, "tracks": [)"
                     R"({"name": "w", "mxCols": )") +
         cols + R"(, "mxRows": )" + rows +
         R"(, "hasVarRows": false, "hasTimeTags": false, "nonNumType": "none", "maxSize": )" +
         maxSize + R"(, "buffers": [{"maxSize": )" + maxSize +
         R"(, "size": 1, "sampleRate": 1000, "sampleOffset": 0, "mxData": [1]}]}]})";
}

// A file whose track "keep" has two frames, then a track that cannot be made;
// its buffer has info k 7.
std::string jsonKeepThenHuge()
{
  return R"({"format": "kelojson1", "numBuffers": 1, "numTracks": 2,)"
         R"( "bufferInfos": [["k", 7]], "tracks": [)"
         R"({"name": "keep", "mxCols": 1, "mxRows": 1, "hasVarRows": false,)"
         R"( "hasTimeTags": false, "nonNumType": "none", "maxSize": 10, "buffers": [{"maxSize": 10,)"
         R"( "size": 2, "sampleRate": 1000, "sampleOffset": 0, "mxData": [8, 9]}]},)"
         R"({"name": "w", "mxCols": 4194304, "mxRows": 2097152, "hasVarRows": false,)"
         R"( "hasTimeTags": false, "nonNumType": "none", "maxSize": 2097152, "buffers": [{"maxSize":)"
         R"( 2097152, "size": 1, "sampleRate": 1000, "sampleOffset": 0, "mxData": [1]}]}]})";
}

const char *const kOutOfMemoryAddTrack =
    "error: KeLo: out of memory in addtrack message to KeLo container w";
const char *const kKeepsItsTrack = "    track 'keep':  0/128 sampled scalars";

const ScriptCase kCases[] = {
    // Storage sizes that wrap around, or pass what can be had: refused, nothing made.
    {"AddTrackWhoseSizeWraps",
     nullptr,
     "obj c kelo w\n"
     "send c addtrack 1 w 2097152 4194304 2097152\n"
     "send c info\n",
     {kOutOfMemoryAddTrack, "KeLo: KeLo container 'w' (1 buffer x 0 tracks)"},
     {"track 'w'"}},
    {"AddTrackPastMemory",
     nullptr,
     "obj c kelo w\n"
     "send c addtrack 1 w 16 65536 65536\n"
     "send c info\n",
     {kOutOfMemoryAddTrack, "KeLo: KeLo container 'w' (1 buffer x 0 tracks)"},
     {}},
    {"TextAttributesWhoseSizeWraps",
     [](const tavotest::TempFolder &d) { text(d, "one.txt", "1 2 3\n"); },
     "obj c kelo w\n"
     "send c read one.txt @maxsize 2097152 @matrixcols 4194304 @matrixrows 2097152\n"
     "send c setmatrix 1 1 0 5 6 7\n"
     "send c info\n",
     {"error: KeLo: out of memory reading data from file '{dir}/one.txt'",
      "error: KeLo: invalid track index 1 in setmatrix message",
      "KeLo: KeLo container 'w' (1 buffer x 0 tracks)"},
     {}},
    {"JsonSizesWhoseProductWraps",
     [](const tavotest::TempFolder &d) {
       text(d, "big.json", jsonTrack("2097152", "2097152", "4194304"));
     },
     "obj c kelo w\n"
     "send c addtrack 1 keep 10 1 1\n"
     "send c read big.json\n"
     "send c info\n",
     {"error: KeLo: out of memory reading data from file '{dir}/big.json'", kKeepsItsTrack},
     {"track 'w'"}},
    {"JsonSizesPastTheIntegers",
     [](const tavotest::TempFolder &d) {
       text(d, "big.json", jsonTrack("1e300", "1e20", "-1e20"));
     },
     "obj c kelo w\n"
     "send c addtrack 1 keep 10 1 1\n"
     "send c read big.json\n"
     "send c info\n",
     {"error: KeLo: out of memory reading data from file '{dir}/big.json'", kKeepsItsTrack},
     {}},
    {"JsonBuffersPastMemory",
     [](const tavotest::TempFolder &d) {
       text(d, "many.json",
            R"({"format": "kelojson1", "numBuffers": 2000000000, "numTracks": 0, "tracks": []})");
     },
     "obj c kelo w\n"
     "send c addtrack 1 keep 10 1 1\n"
     "send c read many.json\n"
     "send c readappend many.json\n"
     "send c info\n",
     {"error: KeLo: out of memory reading data from file '{dir}/many.json'",
      "KeLo: KeLo container 'w' (1 buffer x 1 track)", kKeepsItsTrack},
     {}},
    {"KeloTableWhoseSizeWraps",
     [](const tavotest::TempFolder &d) {
       keloTable(d, "big.kelo", "2097152", "2097152", "4194304");
     },
     "obj c kelo w\n"
     "send c addtrack 1 keep 10 1 1\n"
     "send c read big.kelo\n"
     "send c info\n",
     {"error: KeLo: out of memory reading data from file '{dir}/big.kelo'", kKeepsItsTrack},
     {}},
    {"KeloTableWhoseGuardWraps",
     [](const tavotest::TempFolder &d) {
       keloTable(d, "big.kelo", "2147483647", "2147483647", "2147483647");
     },
     "obj c kelo w\n"
     "send c read big.kelo\n"
     "send c info\n",
     {"error: KeLo: out of memory reading data from file '{dir}/big.kelo'",
      "KeLo: KeLo container 'w' (1 buffer x 0 tracks)"},
     {}},

    // A refused file leaves what the container had: buffers without tracks
    // keep their names and infos, and tracks of the buffer read into keep
    // their frames.
    {"RefusedReadKeepsBuffersWithoutTracks",
     [](const tavotest::TempFolder &d) { text(d, "two.json", jsonKeepThenHuge()); },
     "obj c kelo w\n"
     "send c setnumbuffers 2\n"
     "send c setbuffernames first second\n"
     "send c setbufferinfo 1 k 5\n"
     "send c read two.json\n"
     "send c getbufferinfo 1 k\n"
     "send c getbufferinfo 2 name\n",
     {"error: KeLo: out of memory reading data from file '{dir}/two.json'", "c[0]: bufferinfo k 5",
      "c[0]: bufferinfo name second"},
     {"nobufferinfo"}},
    {"RefusedBufferReadKeepsTheTracksFrames",
     [](const tavotest::TempFolder &d) { text(d, "two.json", jsonKeepThenHuge()); },
     "obj c kelo w\n"
     "send c addtrack 1 keep 10 1 1\n"
     "send c append 1 keep 1 2 3\n"
     "send c setbufferinfo 1 k 5\n"
     "send c readbuffer 1 two.json\n"
     "send c get 1 keep\n"
     "send c getbufferinfo 1 k\n",
     {"error: KeLo: out of memory reading data from file '{dir}/two.json'", "c[0]: list 1 2 3",
      "c[0]: bufferinfo k 5"},
     {"list 1 2 3 8 9"}},

    // A var-rows track through a container file: every frame keeps its rows.
    {"VarRowsThroughAContainerFile",
     nullptr,
     "obj c kelo w\n"
     "send c addtrack 1 v 10 2 2 @matrixvarrows 1\n"
     "send c append 1 v 1 2 3 4 5 6 7 8\n"
     "send c write v.kelo\n"
     "obj d kelo w2\n"
     "send d read v.kelo\n"
     "send d get 1 v\n"
     "send d getmatrixrows 1 v 1\n",
     {"d[0]: list 1 2 3 4 5 6 7 8", "d[0]: matrixrows 2"},
     {"output list too long"}},
    {"TimeTaggedVarRowsThroughAContainerFile",
     nullptr,
     "obj c kelo w\n"
     "send c addtrack 1 v 10 2 3 @matrixvarrows 1 @timetagged 1\n"
     "send c append 1 v 0 1 2\n"
     "send c append 1 v 10 3 4 5 6 7 8\n"
     "send c write t.kelo\n"
     "obj d kelo w2\n"
     "send d read t.kelo\n"
     "send d get 1 v\n",
     {"d[0]: list 0 1 2 10 3 4 5 6 7 8"},
     {}},

    // Names in JSON files are UTF-8 as they stand.
    {"NonAsciiNameThroughJson",
     nullptr,
     "obj c kelo w\n"
     "send c addtrack 1 caf\xC3\xA9 10 1 1\n"
     "send c append 1 caf\xC3\xA9 7\n"
     "send c write c.json\n"
     "obj d kelo w2\n"
     "send d read c.json\n"
     "send d get 1 caf\xC3\xA9\n",
     {"d[0]: list 7"},
     {"error"}},

    // A var-rows frame sends only its own rows.
    {"ElementsOfTheFrameRowsOnly",
     nullptr,
     "obj c kelo w\n"
     "send c addtrack 1 v 10 2 3 @matrixvarrows 1\n"
     "send c append 1 v 1 2 3 4 5 6\n"
     "send c append 1 v 10 20 30 40 50 60\n"
     "send c setattribute 1 v @matrixrows 0 2\n"
     "send c setattribute 1 v @matrixrows 1 1\n"
     "send c values 1 v 3 2\n"
     "send c values 1 v 0 2\n"
     "send c values 1 v 3 0\n"
     "send c get 1 v\n"
     "send c max 1 v 3 2\n"
     "send c max 1 v\n"
     "send c mean 1 v 0 1\n"
     "send c interpolated 1 v 3 2 0.5\n",
     {"c[0]: values 4 20", "c[0]: values 2 4 20", "c[0]: values 3 4 10 20",
      "c[0]: list 1 2 3 4 10 20", "c[0]: max 20", "c[0]: max 10 20 3 4", "c[0]: mean 5.5 3",
      "c[0]: interpolated 12"},
     {"values 6", "max 20 5 6", "max 10 20 5 6"}},
    {"FramesWithoutRowsSendNothing",
     nullptr,
     "obj c kelo w\n"
     "send c addtrack 1 v 10 2 3 @matrixvarrows 1\n"
     "send c append 1 v 1 2 3 4 5 6\n"
     "send c setattribute 1 v @matrixrows 0 0\n"
     "send c values 1 v 3 2\n"
     "send c values 1 v 0 0\n"
     "send c mean 1 v\n"
     "send c get 1 v\n",
     {"c[0]: values", "c[0]: nomean"},
     {"values 6", "values 1", "get:"}},

    // Failures name their message.
    {"SetNumBuffersPastMemory",
     nullptr,
     "obj c kelo w\n"
     "send c addtrack 1 v 128 1024\n"
     "send c setnumbuffers 100000000\n"
     "send c info\n",
     {"error: KeLo: out of memory in setnumbuffers message to KeLo container w",
      "KeLo: KeLo container 'w' (1 buffer x 1 track)"},
     {}},
    {"AppendWithoutStorageOrRoom",
     nullptr,
     "obj c kelo w\n"
     "send c addtrack 1 e 10 0 0\n"
     "send c append 1 e 1 2 3\n"
     "send c addtrack 1 f 1 1 1\n"
     "send c fill 1 f 0\n"
     "send c setattribute 1 f @size 128\n"
     "send c append 1 f 5\n",
     {"error: KeLo: track without storage in append message to KeLo container w",
      "error: KeLo: track full in append message to KeLo container w"},
     {}},
    // The point commands place frames by time: on a sampled track they say so.
    {"PointsOnASampledTrack",
     nullptr,
     "obj c kelo w\n"
     "send c addtrack 1 s 10 1\n"
     "send c appendpoints 1 s 0.5 7\n"
     "send c insertpoints 1 s 0.5 7\n"
     "send c addtrack 1 t 10 1 @timetagged 1\n"
     "send c appendpoints 1 t 0.5 7 0.25 8\n"
     "send c get 1 t\n",
     {"warning: KeLo: appendpoints is for time-tagged tracks only: the track is sampled (KeLo "
      "container w)",
      "warning: KeLo: insertpoints is for time-tagged tracks only: the track is sampled (KeLo "
      "container w)",
      "c[0]: list 0.5 7 0.75 8"},
     {"track full", "error"}},

    // Buffer infos: sent as the other queries are; names kept in the "name" info.
    {"BufferInfoAndNames",
     nullptr,
     "obj c kelo w\n"
     "send c addtrack 1 v 10 1 1\n"
     "send c setnumbuffers 2\n"
     "send c setbufferinfo 1 k 5\n"
     "send c getbufferinfo 1 k\n"
     "send c getbufferinfo 2 k\n"
     "send c setbuffernames first second\n"
     "send c getbufferinfo 1 name\n"
     "send c getbufferinfo 2 name\n"
     "send c renamebuffer 2 other\n"
     "send c getbufferinfo 2 name\n",
     {"c[0]: bufferinfo k 5", "c[0]: nobufferinfo k", "c[0]: bufferinfo name first",
      "c[0]: bufferinfo name second", "c[0]: bufferinfo name other"},
     {}},
    // The file comes before the options: an option takes every word up to
    // the next option, so a file after "@track 2" is taken with the 2, and
    // the save dialog, left unanswered, cancels and says so.
    {"WriteTakesTheFileBeforeItsOptions",
     nullptr,
     "obj c kelo w\n"
     "send c addtrack 1 a 10 2\n"
     "send c addtrack 1 b 10 2\n"
     "send c append 1 2 1 2 3 4\n"
     "send c write @track 2 v2.txt\n"
     "send c write v2.txt @track 2\n"
     "obj d kelo r\n"
     "send d read v2.txt\n"
     "send d get 1 1\n",
     {"warning: save dialog cancelled: set \"dialog.save\" to the file to write",
      "d[0]: list 1 2 3 4"},
     {"error"}},
    // An SDIF file cut inside its last frame: the frames before it are read,
    // and the user is told.
    {"SdifCutInItsLastFrame",
     [](const tavotest::TempFolder &d) {
       SdifGenInitCond("");
       const std::string path = d.file("cut.sdif");
       kelotest::writeFq0Frames(path, 5, 0.1);
       const std::string bytes = tavotest::readFile(path);
       tavotest::writeFile(path, bytes.substr(0, bytes.size() - 5));
     },
     "obj c kelo w\n"
     "send c read cut.sdif\n"
     "send c info\n",
     {"warning: KeLo: file '{dir}/cut.sdif' is damaged: the frames before the damage are read",
      "    track 1: 4/128 time-tagged vectors of 4 cols (Frequency Confidence Score "
      "RealAmplitude)"},
     {"error"}},

    // A time gap never runs a track's times backwards: a negative gap that
    // would move a frame before the one before it is refused, nothing
    // changed; one that keeps them ascending closes up time.
    {"TimeGapsKeepTheTimesAscending",
     nullptr,
     "obj c kelo w\n"
     "send c addtrack 1 m 100 1 @timetagged 1\n"
     "send c append 1 1 0 1 100 2 200 3\n"
     "send c inserttimegap 1 1 50 -2000\n"
     "send c times 1 1\n"
     "send c inserttimegap 1 1 1000 -150\n"
     "send c inserttimegap 1 1 50 1e999\n"
     "send c times 1 1\n"
     "send c inserttimegap 1 1 150 -50\n"
     "send c times 1 1\n"
     "send c addtrack 1 s 100 1\n"
     "send c append 1 s 1 2 3\n"
     "send c inserttimegap 1 s 0 -2\n"
     "send c getsize 1 s\n",
     {"error: KeLo: gap of -2000 ms would move the frame at 100 ms before the one at 0 ms in "
      "inserttimegap message to KeLo container w",
      "c[0]: times 0 100 200",
      "error: KeLo: gap of -150 ms would move the frame at 200 ms before the one at 100 ms in "
      "inserttimegap message to KeLo container w",
      "error: KeLo: gap of inf ms at 50 ms is not a finite time in inserttimegap message to KeLo "
      "container w",
      "c[0]: times 0 100 150",
      "error: KeLo: negative gap of -2 ms in a sampled track in inserttimegap message to KeLo "
      "container w",
      "c[0]: size 3"},
     {"times 0 -1900 -1800", "times 0 100 50", "times 0 inf"}},
    // A gap that adds no frame to a sampled track says why; one of whole
    // frames adds them.
    {"AGapThatOpensNoFrameSaysSo",
     nullptr,
     "obj c kelo w\n"
     "send c addtrack 1 s 100 1\n"
     "send c append 1 s 1 2 3\n"
     "send c inserttimegap 1 s 0 0.4\n"
     "send c inserttimegap 1 s 0 1e300\n"
     "send c getsize 1 s\n"
     "send c inserttimegap 1 s 1 2\n"
     "send c get 1 s\n",
     {"error: KeLo: gap of 0.4 ms at 0 ms opens no frame in a sampled track of 1000 Hz in "
      "inserttimegap message to KeLo container w",
      "error: KeLo: gap of 1e+300 ms is too long for a sampled track of 1000 Hz in inserttimegap "
      "message to KeLo container w",
      "c[0]: size 3", "c[0]: list 1 0 0 2 3"},
     {}},
    // A folder read that would read nothing says why: the folder holds no
    // file to read, or a file type is no kind of file.
    {"ReadFolderSaysWhatItFoundNothingOf",
     [](const tavotest::TempFolder &d) {
       std::filesystem::create_directories(d.file("emptyd"));
       std::filesystem::create_directories(d.file("fold"));
       sound(d, "fold/a.wav", "0.05");
     },
     "obj c kelo w\n"
     "send c readfolder emptyd\n"
     "send c readfolder fold @type bogus\n"
     "send c readfolder fold @type text\n"
     "send c info\n",
     {"warning: KeLo: folder '{dir}/emptyd' holds no file to read in readfolder message",
      "warning: KeLo: unknown file type 'bogus' in readfolder message: the types are audio, sound, "
      "wave, wav, aiff, aif, flac, caf, m4a, aac, snd, ogg, kelo, text, txt, midi, mid, mp3",
      "warning: KeLo: folder '{dir}/fold' holds no file of the types given in readfolder message",
      "KeLo: KeLo container 'w' (1 buffer x 0 tracks)"},
     {}},
    // A word where a number goes is refused, named, nothing changed.
    {"AWordWhereANumberGoesIsRefused",
     nullptr,
     "obj c kelo w\n"
     "send c addtrack 1 m 10 1 @timetagged 1\n"
     "send c addtrack 1 l 10 1 @timetagged 1 @extradata label\n"
     "send c append 1 l 0 1 a\n"
     "send c append 1 2 x 3 c\n"
     "send c append 1 l 5 y b\n"
     "send c insert 1 l first 5 4 b\n"
     "send c set 1 l first 2 b\n"
     "send c remove 1 l 0 all\n"
     "send c appendpoints 1 l 0 v d\n"
     "send c get 1 l\n",
     {"error: KeLo: word 'x' where a time goes in append message to KeLo container w",
      "error: KeLo: word 'y' where a value goes in append message to KeLo container w",
      "error: KeLo: word 'first' where an index goes in insert message to KeLo container w",
      "error: KeLo: word 'first' where an index goes in set message to KeLo container w",
      "error: KeLo: word 'all' where a count goes in remove message to KeLo container w",
      "error: KeLo: word 'v' where a value goes in appendpoints message to KeLo container w",
      "c[0]: list 0 1 a"},
     {"list 0 1 a "}},
    // A sound file of which nothing is selected is read (nothing changes):
    // the folder's reads count it, and the last buffer, read into by the file
    // before it, takes its number; a buffer that the folder's reads did not
    // fill keeps its name.
    {"ASoundReadOfNothingCounts",
     [](const tavotest::TempFolder &d) {
       std::filesystem::create_directories(d.file("fold"));
       std::filesystem::create_directories(d.file("short"));
       sound(d, "fold/a.wav", "0.05"); // 400 frames
       sound(d, "fold/b.wav", "0.01"); // 80
       sound(d, "short/b.wav", "0.01");
     },
     "obj c kelo w\n"
     "send c readfolder fold @startframe 100 @buffername take\n"
     "send c info\n"
     "obj d kelo v\n"
     "send d addtrack 1 keep 10 1\n"
     "send d renamebuffer 1 mine\n"
     "send d readfolder short @startframe 100 @buffername take\n"
     "send d info\n",
     {"warning: KeLo: nothing read from file '{dir}/fold/b.wav': @startframe 100 is past its 80 "
      "frames",
      "KeLo: KeLo container 'w' (1 buffer x 1 track)",
      "  buffer 'take-2':", "    track 1: 300/360 sampled scalars",
      "KeLo: KeLo container 'v' (1 buffer x 1 track)", "  buffer 'mine':"},
     {"take-1", "error"}},
    // A word where a read's frame or channel number goes is refused,
    // the container kept, as the track messages refuse a word where a
    // number goes; a negative start is the first frame.
    {"AWordWhereAFrameNumberGoesIsRefused",
     [](const tavotest::TempFolder &d) {
       sound(d, "a.wav", "0.05"); // 400 frames
       sound(d, "b.wav", "0.01"); // 80
     },
     "obj c kelo w\n"
     "send c read a.wav @name s\n"
     "send c readinto 1 1 b.wav @startframe abc\n"
     "send c readinto 1 1 b.wav @startframe nan\n"
     "send c readinto 1 1 b.wav @numchannels x\n"
     "send c read b.wav @startchannel y @numframes z\n"
     "send c getsize 1 1\n"
     "send c readinto 1 1 b.wav @startframe -5\n"
     "send c getsize 1 1\n",
     {"error: KeLo: word 'abc' where a number goes after @startframe in readinto message to KeLo "
      "container w",
      "error: KeLo: word 'nan' where a number goes after @startframe in readinto message to KeLo "
      "container w",
      "error: KeLo: word 'x' where a number goes after @numchannels in readinto message to KeLo "
      "container w",
      "error: KeLo: word 'y' where a number goes after @startchannel in read message to KeLo "
      "container w",
      "c[0]: size 400", "c[0]: size 480"},
     {"'z'"}},
};

class KeloScripts : public ::testing::TestWithParam<ScriptCase> {};

[[maybe_unused]] void PrintTo(const ScriptCase &c, std::ostream *os)
{
  *os << c.name;
}

void replaceAll(std::string &s, const std::string &from, const std::string &to)
{
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

TEST_P(KeloScripts, PrintWhatTheUserShouldSee)
{
  const ScriptCase &c = GetParam();
  tavotest::TempFolder dir;
  if (c.files)
    c.files(dir);
  tavotest::writeFile(dir.file("script.maxhost"), c.script);
  tavotest::RunOptions opts;
  opts.cwd = dir.path();
  const tavotest::RunResult r = tavotest::runMaxhost(dir.file("script.maxhost"), opts);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  const std::vector<std::string> printed = tavotest::lines(r.out);
  for (std::string line : c.lines) {
    replaceAll(line, "{dir}", dir.path());
    EXPECT_NE(std::find(printed.begin(), printed.end(), line), printed.end())
        << "missing: " << line << "\n"
        << r.out;
  }
  for (const std::string &part : c.absent)
    EXPECT_EQ(r.out.find(part), std::string::npos) << "printed: " << part << "\n" << r.out;
}

INSTANTIATE_TEST_SUITE_P(Repros, KeloScripts, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ScriptCase> &i) {
                           return std::string(i.param.name);
                         });

// A chain's frames recorded both ways: through "maxapi.prepend append 1 1"
// into a container's track, and by "hx" while it learns phrase 1. A 1000 Hz
// sine at 8000 Hz sits on bin 4 of a 32-point slice: every frame's centroid
// is 1000 Hz, and both containers hold the same three frames.
TEST(KeloRecording, AChainFeedsAppendThroughPrependAndHxLearns)
{
  std::string script = "obj c kelo rec\n"
                       "send c addtrack 1 moments 100 2\n"
                       "obj spec tavo slice(s):fft:moments @s.size 32 @s.hop 16 @framerate 8000 "
                       "@moments.scaling Domain @moments.order 2\n"
                       "obj p maxapi.prepend append 1 1\n"
                       "connect spec 0 p 0\n"
                       "connect p 0 c 0\n"
                       "obj h hx hrec\n"
                       "connect spec 0 h 0\n"
                       "send h learn 1\n";
  for (int i = 0; i < 64; ++i) {
    char b[64];
    std::snprintf(b, sizeof b, "send spec %.9g\n", std::sin(2 * M_PI * 1000.0 * i / 8000.0));
    script += b;
  }
  script += "send h learn 0\n"
            "send c get 1 1\n"
            "obj k kelo hrec\n"
            "send k get 1 1\n";
  const tavotest::RunResult r = tavotest::runMaxhostScript(script);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto framesOf = [&](const std::string &prefix) {
    std::vector<double> v;
    for (const std::string &l : tavotest::lines(r.out))
      if (l.rfind(prefix, 0) == 0) {
        std::istringstream in(l.substr(prefix.size()));
        for (double d; in >> d;)
          v.push_back(d);
      }
    return v;
  };
  const std::vector<double> appended = framesOf("c[0]: list "), learned = framesOf("k[0]: list ");
  ASSERT_EQ(appended.size(), 6u) << r.out; // three frames of centroid and spread
  EXPECT_EQ(learned, appended);
  for (size_t f = 0; f < 3; ++f)
    EXPECT_NEAR(appended[2 * f], 1000.0, 1e-3) << f;
}

} // namespace
