// What each file format keeps, as the README's table of formats says: one
// track of each kind (sampled, time-tagged, markers with labels, audio)
// written by a "kelo" box in each format and read back by another, through
// the loaded external; then the read options that restore what a format
// drops, markers in audio files, several buffers, and MIDI files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testing/externals.h"
#include "testing/layer.h"
#include "testing/tempdir.h"

using maxapi_host::Console_kind;

namespace {

using Answers = std::vector<std::pair<std::string, std::string>>; // query, answer

// The answers that every read-back track gives, in this order.
Answers track(const std::string &period, int timeTagged, const std::string &columns,
              const std::string &name, const std::string &frames, const std::string &label)
{
  return {
      {"getsampleperiod 1 1", "sampleperiod " + period},
      {"gettimetagged 1 1", "timetagged " + std::to_string(timeTagged)},
      {"getmatrixcolnames 1 1", "matrixcolnames " + columns},
      {"getname 1 1", name.empty() ? "name" : "name " + name},
      {"get 1 1 0 3", "list " + frames},
      {"getbufferinfo 1 label", label.empty() ? "nobufferinfo label" : "bufferinfo label " + label},
      {"getbufferinfo 1 name", label.empty() ? "nobufferinfo name" : "bufferinfo name first"}};
}

struct Case {
  std::string what;
  std::string source;              // "src" (numeric tracks) or "au" (the audio track)
  std::vector<std::string> before; // to the source before writing
  std::string write;               // "{f}" is the file
  std::string read;                // to a new box
  std::string refusal;             // on writing; nothing is read then
  Answers answers;                 // of the new box
  std::string info;                // a part of "getinfo 1 1" (track info kept), or ""
  std::string console;             // a part of the new box's "info" line, or ""
};

const char *const kSdifInfo[] = {"setattribute 1 s @info SDIF.FrameSignature XSDS",
                                 "setattribute 1 t @info SDIF.FrameSignature XSDT",
                                 "setattribute 1 m @info SDIF.FrameSignature XSDM"};

std::vector<Case> cases()
{
  const std::string s = "0.5 100 0.25 200 0.125 300", t = "0 1 2 10 3 4 25 5 6",
                    m = "0 1 a 200 2 b 600 3 c", tone = "0.0181885 0.16684 0.321014",
                    clipped = "0.999969 0.999969 0.999969";
  std::vector<Case> v;
  auto add = [&v](std::string what, std::string source, std::vector<std::string> before,
                  std::string write, std::string read, std::string refusal, Answers answers,
                  std::string info, std::string console) {
    v.push_back({what, source, before, write, read, refusal, answers, info, console});
  };
  // The whole track of each kind in each format.
  for (const char *ext : {"kelo", "json"}) {
    const std::string e = ext;
    add("sampled " + e, "src", {}, "writetrack 1 s {f}", "read {f}", "",
        track("16", 0, "Loudness Centroid", "s", s, "take"), "unit dB", "");
    add("time-tagged " + e, "src", {}, "writetrack 1 t {f}", "read {f}", "",
        track("1", 1, "x y", "t", t, "take"), "", "");
    add("markers " + e, "src", {}, "writetrack 1 m {f}", "read {f}", "",
        track("1", 1, "cue", "m", m, "take"), "", "");
    add("audio " + e, "au", {}, "writetrack 1 tone {f}", "read {f}", "",
        track("0.125", 0, "0", "tone", tone, "take"), "AudioFile 1", "");
  }
  const std::vector<std::string> sdif(std::begin(kSdifInfo), std::end(kSdifInfo));
  add("sampled sdif", "src", sdif, "writetrack 1 s {f}", "read {f}", "",
      track("1", 1, "Loudness Centroid", "", "0 0.5 100 16 0.25 200 32 0.125 300", ""), "", "");
  add("time-tagged sdif", "src", sdif, "writetrack 1 t {f}", "read {f}", "",
      track("1", 1, "x y", "", t, ""), "SDIF.FrameSignature XSDT", "");
  add("markers sdif", "src", sdif, "writetrack 1 m {f}", "read {f}", "",
      track("1", 1, "cue", "", "0 1 200 2 600 3", ""), "", "");
  add("audio sdif", "au", {}, "writetrack 1 tone {f}", "read {f}",
      "data format incompatible with SDIF file", {}, "", "");
  add("sampled txt", "src", {}, "writetrack 1 s {f}", "read {f}", "",
      track("1", 0, "0 1", "", s, ""), "", "");
  add("time-tagged txt", "src", {}, "writetrack 1 t {f}", "read {f}", "",
      track("1", 0, "0 1 2", "", t, ""), "", "");
  add("markers txt", "src", {}, "writetrack 1 m {f}", "read {f}", "",
      track("1", 0, "0 1", "", m, ""), "", "");
  add("audio txt", "au", {}, "writetrack 1 tone {f}", "read {f}", "",
      track("1", 0, "0", "", tone, ""), "", "");
  add("sampled wav", "src", {}, "writetrack 1 s {f}", "read {f}", "",
      track("16.129", 0, "0", "", "0.5 0.999969 0.25 0.999969 0.125 0.999969", ""), "", "");
  add("time-tagged wav", "src", {}, "writetrack 1 t {f}", "read {f}", "",
      track("1", 0, "0", "", clipped + " " + clipped, ""), "", "");
  add("markers wav", "src", {}, "writetrack 1 m {f}", "read {f}", "",
      track("1", 0, "0", "", clipped, ""), "", "");
  add("audio wav", "au", {}, "writetrack 1 tone {f}", "read {f}", "",
      track("0.125", 0, "0", "", tone, ""), "AudioFile 1", "");
  for (const char *ext : {"aiff", "flac"})
    add(std::string("sampled ") + ext, "src", {}, "writetrack 1 s {f}", "read {f}", "",
        track("16.129", 0, "0", "", "0.5 0.999969 0.25 0.999969 0.125 0.999969", ""), "", "");
  for (const char *k : {"s", "t", "m"})
    add(std::string(k) + " mid", "src", {}, std::string("writetrack 1 ") + k + " {f}", "read {f}",
        "invalid file extension", {}, "", "");
  add("audio mid", "au", {}, "writetrack 1 tone {f}", "read {f}", "invalid file extension", {}, "",
      "");

  // The read options that restore what a text file drops.
  add("sampled txt restored", "src", {}, "writetrack 1 s {f}",
      "read {f} @sampleperiod 16 @matrixcolnames Loudness Centroid @name s", "",
      track("16", 0, "Loudness Centroid", "s", s, ""), "", "");
  add("time-tagged txt restored", "src", {}, "writetrack 1 t {f}",
      "read {f} @timetagged 1 @matrixcolnames x y @name t", "", track("1", 1, "x y", "t", t, ""),
      "", "");
  add("markers txt restored", "src", {}, "writetrack 1 m {f}",
      "read {f} @timetagged 1 @matrixcolnames cue @name m", "", track("1", 1, "cue", "m", m, ""),
      "", "");
  add("audio txt restored", "au", {}, "writetrack 1 tone {f}", "read {f} @samplerate 8000", "",
      track("0.125", 0, "0", "", tone, ""), "", "");
  add("sampled wav restored", "src", {}, "writetrack 1 s {f}", "read {f} @sampleperiod 16", "",
      track("16", 0, "0", "", "0.5 0.999969 0.25 0.999969 0.125 0.999969", ""), "", "");
  // SDIF: labels travel as "1LAB" matrices of a label track without values.
  std::vector<std::string> lab = sdif;
  lab.push_back("addtrack 1 l 100 0 @timetagged 1 @extradata label");
  lab.push_back("append 1 l 0 a 200 b 600 c");
  lab.push_back("setattribute 1 l @info SDIF.FrameSignature XSDL");
  lab.push_back("setattribute 1 l @info SDIF.MatrixSignature 1LAB");
  add("labels sdif", "src", lab, "writetrack 1 l {f}", "read {f}", "",
      {{"get 1 1 0 3", "list 0 a 200 b 600 c"}}, "", "");
  // Audio: a marker track as cue points, read back beside the sound.
  add("markers in audio", "au",
      {"addtrack 1 cues 100 1 @timetagged 1 @extradata label", "append 1 cues 0 7 a 20 8 b 45 9 c"},
      "writetrack 1 tone {f} @writemarkers 1 @markers cues", "read {f} @loadmarkers 1 @name tone",
      "",
      {{"getname 1 2", "name tone-markers"},
       {"get 1 2 0 3", "list 0 1 a 20 2 b 45 3 c"},
       {"getmatrixcolnames 1 2", "matrixcolnames cue"}},
      "", "");
  // Several buffers: the whole container.
  add("buffers kelo", "src", {}, "write {f}", "read {f}", "",
      {{"getbufferinfo 2 label", "bufferinfo label other"}, {"get 2 1", "list 9 9"}}, "",
      "(2 buffers x 3 tracks)");
  add("buffers json", "src", {}, "write {f}", "read {f}", "",
      {{"getbufferinfo 2 label", "bufferinfo label other"}, {"get 2 1", "list 9 9"}}, "",
      "(2 buffers x 3 tracks)");
  // Each buffer's tracks (with their own SDIF info) become tracks of one
  // buffer: three of buffer 1, the one track with frames of buffer 2.
  std::vector<std::string> sdif2 = sdif;
  sdif2.push_back("setattribute 2 s @info SDIF.FrameSignature XSDS");
  add("buffers sdif", "src", sdif2, "write {f}", "read {f}", "", {{"get 1 4", "list 0 9 9"}}, "",
      "(1 buffer x 4 tracks)");
  add("buffers txt", "src", {}, "write {f}", "read {f}",
      "cannot write data of multiple tracks into text file", {}, "", "");
  add("buffers wav", "src", {}, "write {f}", "read {f}",
      "cannot write data of multiple tracks into audio file", {}, "", "");
  return v;
}

std::string extensionOf(const Case &c)
{
  for (const char *e : {"kelo", "json", "sdif", "txt", "wav", "aiff", "flac", "mid"})
    if (c.what.size() > 4 && c.what.find(std::string(" ") + e) != std::string::npos)
      return e;
  if (c.what == "markers in audio")
    return "wav";
  return "";
}

class FormatTable : public tavotest::LayerTest {
protected:
  void send(t_object *x, const std::string &message) { maxapi_host::send(x, 0, message); }

  // The source containers: buffer 1 of "src" holds a sampled track (16 ms,
  // named columns, track info), a time-tagged one and a marker track with
  // labels; buffer 2 one more frame; "au" holds examples/tone.wav.
  t_object *source(const std::string &kind, const std::string &name)
  {
    t_object *x = make("kelo", name);
    if (kind == "au") {
      send(x, "read " + tavotest::sourceDir() + "/examples/tone.wav @name tone");
    } else {
      for (const char *m :
           {"addtrack 1 s 100 2 @sampleperiod 16", "setcolumnnames 1 s Loudness Centroid",
            "append 1 s 0.5 100 0.25 200 0.125 300", "setattribute 1 s @info unit dB",
            "addtrack 1 t 100 2 @timetagged 1", "setcolumnnames 1 t x y",
            "append 1 t 0 1 2 10 3 4 25 5 6", "addtrack 1 m 100 1 @timetagged 1 @extradata label",
            "setcolumnnames 1 m cue", "append 1 m 0 1 a 200 2 b 600 3 c", "setnumbuffers 2",
            "append 2 s 9 9", "setbufferinfo 2 label other"})
        send(x, m);
    }
    send(x, "setbufferinfo 1 label take");
    send(x, "renamebuffer 1 first");
    return x;
  }
};

std::string replaced(std::string text, const std::string &file)
{
  const size_t at = text.find("{f}");
  if (at != std::string::npos)
    text.replace(at, 3, file);
  return text;
}

TEST_F(FormatTable, EachFormatKeepsWhatTheTableSays)
{
  tavotest::TempFolder dir;
  int n = 0;
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.what);
    const std::string ext = extensionOf(c);
    ASSERT_FALSE(ext.empty());
    const std::string file = dir.file("case" + std::to_string(++n) + "." + ext);
    t_object *src = source(c.source, "fsrc" + std::to_string(n));
    for (const std::string &m : c.before)
      send(src, m);
    maxapi_host::clear_console();
    send(src, replaced(c.write, file));
    const std::string written = tavotest::consoleText();
    drop(src);
    if (!c.refusal.empty()) {
      EXPECT_NE(written.find("error: " + c.refusal), std::string::npos) << written;
      EXPECT_FALSE(std::filesystem::exists(file)) << "written: " << file;
      continue;
    }
    EXPECT_EQ(written, "") << "writing";
    t_object *back = make("kelo", "fback" + std::to_string(n));
    maxapi_host::clear_outlet_messages();
    send(back, replaced(c.read, file));
    maxapi_host::clear_console();
    send(back, "info");
    const std::string info = tavotest::consoleText();
    if (!c.console.empty()) {
      EXPECT_NE(info.find(c.console), std::string::npos) << info;
    }
    for (const auto &[query, answer] : c.answers) {
      send(back, query);
      const std::vector<maxapi_host::Outlet_message> out = tavotest::outletsOf(back, 0);
      ASSERT_EQ(out.size(), 1u) << query << "\n" << tavotest::consoleText();
      EXPECT_EQ(maxapi_host::message_text(out[0]), answer) << query;
    }
    send(back, "getinfo 1 1");
    const std::vector<maxapi_host::Outlet_message> got = tavotest::outletsOf(back, 0);
    const std::string trackInfo = got.empty() ? "" : maxapi_host::message_text(got[0]);
    if (!c.info.empty()) {
      EXPECT_NE(trackInfo.find(c.info), std::string::npos) << trackInfo;
    } else if (c.what.rfind("sampled", 0) == 0) {
      EXPECT_EQ(trackInfo.find("unit dB"), std::string::npos) << trackInfo;
    }
    drop(back);
  }
}

// Variable-length quantity of a MIDI file.
void vlq(std::string &out, unsigned v)
{
  std::string b(1, char(v & 0x7f));
  while (v >>= 7)
    b.insert(b.begin(), char((v & 0x7f) | 0x80));
  out += b;
}

// A MIDI file (read only): a note of 500 ms, a controller, a marker text;
// tracks of time tags in ms, the note's columns named, the text as a label,
// the MIDI info; writing ".mid" is refused.
TEST_F(FormatTable, MidiFilesAreReadOnly)
{
  tavotest::TempFolder dir;
  std::string events;
  vlq(events, 0), events += std::string("\x90\x3c\x64", 3);
  vlq(events, 0), events += std::string("\xb0\x07\x5a", 3);
  vlq(events, 480), events += std::string("\xff\x06\x05verse", 8);
  vlq(events, 0), events += std::string("\x80\x3c\x00", 3);
  vlq(events, 0), events += std::string("\xff\x2f\x00", 3);
  std::string file = std::string("MThd\0\0\0\x06\0\0\0\x01\x01\xe0", 14) + "MTrk";
  for (int shift = 24; shift >= 0; shift -= 8)
    file += char((events.size() >> shift) & 0xff);
  file += events;
  tavotest::writeFile(dir.file("n.mid"), file);
  t_object *x = make("kelo", "fmidi");
  maxapi_host::clear_outlet_messages();
  send(x, "read " + dir.file("n.mid") + " @name take");
  const Answers answers = {
      {"getname 1 1", "name take"},
      {"gettimetagged 1 1", "timetagged 1"},
      {"getmatrixcolnames 1 1", "matrixcolnames pitch duration velocity channel"},
      {"get 1 1", "list 0 60 500 100 1"},
      {"getname 1 2", "name take-text"},
      {"get 1 2", "list 500 verse"},
      {"getname 1 3", "name take-ch1-cc7"},
      {"get 1 3", "list 0 90"},
      {"getinfo 1 3", "info FileName n.mid MIDI.Track 0 MIDI.Channel 1 MIDI.Number 7 MIDI.Type "
                      "cc gui bpf"},
  };
  for (const auto &[query, answer] : answers) {
    send(x, query);
    const std::vector<maxapi_host::Outlet_message> out = tavotest::outletsOf(x, 0);
    ASSERT_EQ(out.size(), 1u) << query << "\n" << tavotest::consoleText();
    EXPECT_EQ(maxapi_host::message_text(out[0]), answer) << query;
  }
  maxapi_host::clear_console();
  send(x, "writetrack 1 1 " + dir.file("back.mid"));
  EXPECT_EQ(tavotest::countConsole("invalid file extension", Console_kind::error), 1)
      << tavotest::consoleText();
}

} // namespace
