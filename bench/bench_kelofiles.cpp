// Container file formats: writing and reading one track of 1e6 frames x 8
// columns in each format, against the limits of the same floats: plain
// fwrite / fread (binary formats; beside it, also fread into new memory and
// of as many bytes as their files hold),
// a bare RapidJSON loop (JSON) and a bare
// to_chars / from_chars loop (text). The run ends with each format's ratio
// to its limit (the medians' with --benchmark_repetitions).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tavojson/rapidjson.h"
#include <unistd.h>

#include "kelocore/keloContainerCore.h"
#include "kelocore/keloFormats.h"
#include "kelodata/keloContainer.h"
#include "kelodata/keloTrack.h"

#include "scratch.h"

namespace {

// 8 000 000 floats, or 32 000 000 bytes. The raw, JSON and text limits take their sizes from these
// two constants as well, so both sides of a ratio keep the same amount of data.
const int kFrames = 1000000;
const int kCols = 8;

std::string folder()
{
  const std::string &dir = bench::scratchFolder("bench_kelofiles");
  return dir.empty() ? std::string("/tmp") : dir;
}

// A container with one sampled 1 x 8 track (capacity kFrames).
KeLoContainerSt *source(bool sdifIdentity)
{
  // Built on the first call and then shared by all benchmarks of the run, so callers must neither
  // change its samples nor free it.
  static KeLoContainerSt c;
  static bool made = false;
  if (!made) {
    keloContainer_init(&c);
    KeLoTrackSt *t = keloTrack_createEmpty(kFrames, 1, kCols, 0, 0, 0);
    keloTrack_append(t, kFrames);
    // Spreads the values over -1 to 1 in steps of 0.001: for i = 1, 7919 % 2001 is 1916, which
    // gives 0.916. The product reaches about 6.3e10, so i has to be wider than 32 bits.
    for (size_t i = 0; i < (size_t)kFrames * kCols; ++i)
      t->mxData[i] = (float)((i * 7919) % 2001) / 1000.0f - 1.0f;
    // The samples were written straight into mxData, so the track is told of the change
    // afterwards.
    keloTrack_changedSilently(t);
    keloTrack_setSampleRate(t, 8000);
    keloContainer_addTrack(&c, 0, t, gensym("data"));
    made = true;
  }
  KeLoTrackSt *t = keloContainer_getTrackByIndex(&c, 0, 0);
  t_atom a;
  // The entry stays on the shared track: once set, it is also there for later calls with false.
  if (sdifIdentity) {
    atom_setsym(&a, gensym("XBEN"));
    keloTrack_setInfo(t, gensym("SDIF.FrameSignature"), &a);
  }
  return &c;
}

// The values serve as index into kExt, as benchmark argument and as the index column in
// printRatios, so the order has to stay the same in all three.
enum Format { kJson, kText, kWav, kKelo, kSdif };
const char *kExt[] = {"json", "txt", "wav", "kelo", "sdif"};

// Writes the container in the given format; callers take a negative result as failure.
int writeFile(KeLoContainerSt *c, Format f, const std::string &path)
{
  KeLoAudioOptions o;
  keloAudioOptions_init(&o);
  switch (f) {
  case kJson:
    return keloContainer_writeJson(c, 0, 0, path.c_str(), &o);
  case kText:
    return keloContainer_exportText(c, 0, 0, path.c_str(), 1.0, &o);
  case kWav:
    return keloContainer_exportAudioFile(c, 0, 0, path.c_str(), &o);
  case kKelo:
    return keloContainer_exportSdif(c, 0, 0, path.c_str(), &o);
  case kSdif:
    return keloTrack_exportSdif(c, 0, 0, path.c_str());
  }
  return -1;
}

int readFile(KeLoContainerSt *c, Format f, const std::string &path)
{
  KeLoReadAttributes a;
  keloReadAttributes_init(&a);
  KeLoAudioOptions o;
  keloAudioOptions_init(&o);
  // These only receive the audio import's extra results, which nothing here reads.
  int out = -1, replaced = 0;
  switch (f) {
  case kJson:
    return keloContainer_readJson(c, -1, -1, path.c_str(), 0, 0);
  case kText:
    return keloContainer_importText(c, -1, -1, path.c_str(), 1.0, 0, &a, 0);
  case kWav:
    return keloContainer_importAudioFile(c, -1, -1, path.c_str(), &a, 0, &o, &out, &replaced);
  case kKelo:
    return keloContainer_importSdifContainer(c, -1, -1, path.c_str(), -1, nullptr, -1, nullptr, 0,
                                             0);
  case kSdif:
    return keloContainer_importSdif(c, -1, -1, path.c_str(), "", &a, 0);
  }
  return -1;
}

void BM_Write(benchmark::State &state)
{
  Format f = (Format)state.range(0);
  // Fetched before the loop, so that building the track on the first call is not timed.
  KeLoContainerSt *c = source(f == kSdif);
  std::string path = folder() + "/w." + kExt[f];
  for (auto _ : state)
    if (int r = writeFile(c, f, path); r < 0)
      state.SkipWithError("write failed");
  state.SetLabel(kExt[f]);
}

void BM_Read(benchmark::State &state)
{
  Format f = (Format)state.range(0);
  std::string path = folder() + "/r." + kExt[f];
  // Writes its own input, so reading can be run alone with a filter, without BM_Write.
  writeFile(source(f == kSdif), f, path);
  for (auto _ : state) {
    // Each iteration reads into a new container; setting it up and freeing it are kept out of the
    // time.
    state.PauseTiming();
    KeLoContainerSt c;
    keloContainer_init(&c);
    state.ResumeTiming();
    if (readFile(&c, f, path) < 0)
      state.SkipWithError("read failed");
    state.PauseTiming();
    keloContainer_deinit(&c);
    state.ResumeTiming();
  }
  state.SetLabel(kExt[f]);
}

// The raw floats' file, written by plain fwrite.
std::string writeRaw()
{
  KeLoTrackSt *t = keloContainer_getTrackByIndex(source(false), 0, 0);
  std::string path = folder() + "/raw.bin";
  FILE *f = std::fopen(path.c_str(), "wb");
  std::fwrite(t->mxData, sizeof(float), (size_t)kFrames * kCols, f);
  std::fclose(f);
  return path;
}

// The raw floats' file for reading (written first when a filter left out
// BM_RawWrite).
std::string rawFile()
{
  std::string path = folder() + "/raw.bin";
  return std::filesystem::exists(path) ? path : writeRaw();
}

void BM_RawWrite(benchmark::State &state)
{
  // Opening and closing the file count too, as they do for the formats it is compared with.
  for (auto _ : state)
    writeRaw();
}

void BM_RawRead(benchmark::State &state)
{
  // The vector is zeroed here, before the loop, so its pages are already in use when the first
  // fread fills them.
  std::vector<float> v((size_t)kFrames * kCols);
  std::string path = rawFile();
  for (auto _ : state) {
    FILE *f = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(v.data(), sizeof(float), v.size(), f));
    std::fclose(f);
  }
}

// The same floats read into newly allocated memory, whose pages are touched
// for the first time, as a reading's new track's are (beside the limit).
void BM_RawReadFresh(benchmark::State &state)
{
  std::string path = rawFile();
  const size_t n = (size_t)kFrames * kCols;
  for (auto _ : state) {
    // A plain new leaves the floats unwritten, so fread is the first to touch them;
    // std::make_unique would zero them first. Allocating and freeing are both part of the time.
    std::unique_ptr<float[]> v(new float[n]);
    FILE *f = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(v.get(), sizeof(float), n, f));
    std::fclose(f);
    benchmark::DoNotOptimize(v.get());
  }
}

// The same number of bytes as the format's file (the file holds headers
// beside the floats): written from memory and read back.
std::vector<unsigned char> &fileBytes(Format f)
{
  // One buffer per format, filled on first use. Only its length matters: it holds zeros until
  // BM_RawReadBytes reads the file into it.
  static std::vector<unsigned char> bytes[5];
  if (bytes[f].empty()) {
    std::string path = folder() + "/size." + kExt[f];
    writeFile(source(f == kSdif), f, path);
    bytes[f].resize((size_t)std::filesystem::file_size(path));
  }
  return bytes[f];
}

void BM_RawWriteBytes(benchmark::State &state)
{
  Format f = (Format)state.range(0);
  std::vector<unsigned char> &b = fileBytes(f);
  std::string path = folder() + "/rawbytes.bin";
  for (auto _ : state) {
    FILE *out = std::fopen(path.c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), out);
    std::fclose(out);
  }
  state.SetLabel(kExt[f]);
}

void BM_RawReadBytes(benchmark::State &state)
{
  Format f = (Format)state.range(0);
  // This call must come before the loop: it is what writes the size file that is read below.
  std::vector<unsigned char> &b = fileBytes(f);
  std::string path = folder() + "/size." + kExt[f];
  for (auto _ : state) {
    FILE *in = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(b.data(), 1, b.size(), in));
    std::fclose(in);
  }
  state.SetLabel(kExt[f]);
}

const float *values()
{
  return keloContainer_getTrackByIndex(source(false), 0, 0)->mxData;
}

std::string loadText(const std::string &path)
{
  std::string text;
  FILE *f = std::fopen(path.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  text.resize((size_t)std::ftell(f));
  std::fseek(f, 0, SEEK_SET);
  // A short read gives an empty text rather than a partial one.
  if (std::fread(text.data(), 1, text.size(), f) != text.size())
    text.clear();
  std::fclose(f);
  return text;
}

// The JSON library alone: the same values as an indented array of numbers,
// written into a file and parsed back into a document.
void writeBareJson(const std::string &path)
{
  const float *v = values();
  FILE *f = std::fopen(path.c_str(), "wb");
  std::vector<char> buffer(1 << 16);
  // Collects the characters in the 64 KiB buffer and passes them on with fwrite when it is full,
  // so the rest has to be flushed before the file is closed.
  rapidjson::FileWriteStream out(f, buffer.data(), buffer.size());
  rapidjson::PrettyWriter<rapidjson::FileWriteStream> w(out);
  w.SetIndent(' ', 2);
  w.StartArray();
  for (size_t i = 0; i < (size_t)kFrames * kCols; ++i)
    w.Double(v[i]);
  w.EndArray();
  out.Flush();
  std::fclose(f);
}

void BM_JsonLimitWrite(benchmark::State &state)
{
  std::string path = folder() + "/bare.json";
  for (auto _ : state)
    writeBareJson(path);
}

void BM_JsonLimitRead(benchmark::State &state)
{
  std::string path = folder() + "/bare.json";
  writeBareJson(path);
  std::vector<float> v((size_t)kFrames * kCols);
  for (auto _ : state) {
    // Loading the file belongs to the time. It is also needed in each iteration, because parsing
    // in place overwrites the text; the document may point into it, so the text must outlive the
    // document.
    std::string text = loadText(path);
    rapidjson::Document doc;
    doc.ParseInsitu<rapidjson::kParseFullPrecisionFlag>(text.data());
    for (rapidjson::SizeType i = 0; i < doc.Size() && i < v.size(); ++i)
      v[i] = (float)doc[i].GetDouble();
    benchmark::DoNotOptimize(v.data());
  }
}

// The number conversions alone: the same values as lines of "%.17g" texts
// written with to_chars and read back with from_chars.
void writeBareText(const std::string &path)
{
  const float *v = values();
  FILE *f = std::fopen(path.c_str(), "wb");
  // With 17 digits a double takes at most 24 characters, 25 with its separator, so 32 per column
  // leaves room for a full row.
  char line[kCols * 32];
  for (int r = 0; r < kFrames; ++r) {
    char *p = line;
    for (int c = 0; c < kCols; ++c) {
      // The float is widened to double first, so 0.1f comes out as 0.10000000149011612.
      p = std::to_chars(p, p + 32, (double)v[(size_t)r * kCols + c], std::chars_format::general, 17)
              .ptr;
      *p++ = c + 1 < kCols ? ' ' : '\n';
    }
    std::fwrite(line, 1, (size_t)(p - line), f);
  }
  std::fclose(f);
}

void BM_TextLimitWrite(benchmark::State &state)
{
  std::string path = folder() + "/bare.txt";
  for (auto _ : state)
    writeBareText(path);
}

void BM_TextLimitRead(benchmark::State &state)
{
  std::string path = folder() + "/bare.txt";
  writeBareText(path);
  std::vector<float> v((size_t)kFrames * kCols);
  for (auto _ : state) {
    std::string text = loadText(path);
    const char *p = text.data(), *end = p + text.size();
    size_t i = 0;
    while (p < end && i < v.size()) {
      // from_chars does not skip leading blanks, so the separators are passed over here. The loop
      // ends once v is full, which leaves the last newline unread.
      while (p < end && (*p == ' ' || *p == '\n'))
        ++p;
      p = std::from_chars(p, end, v[i++]).ptr;
    }
    benchmark::DoNotOptimize(v.data());
  }
}

// Each benchmark's time, kept for the ratios printed at the end: the median
// of its repetitions when it is repeated, else its run's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  // Colours and aligned columns only on a terminal; output sent to a file or a pipe stays free of
  // colour codes.
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_None) {}
  // Keyed by the full run name, such as "BM_Write/3/iterations:1". The times are milliseconds only
  // because each benchmark here is registered with that unit.
  std::map<std::string, double> ms;
  void ReportRuns(const std::vector<Run> &runs) override
  {
    for (const Run &r : runs) {
      // A failed run leaves no entry, and printRatios then sees its time as 0.
      if (r.error_occurred || r.iterations <= 0)
        continue;
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        ms[name] = r.GetAdjustedRealTime();
        // Once a median is stored, single runs of the same name no longer replace it.
        medians.insert(name);
      } else if (r.run_type == Run::RT_Iteration && !medians.count(name)) {
        ms[name] = r.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

private:
  std::set<std::string> medians;
};

void printRatios(const std::map<std::string, double> &ms)
{
  struct Row {
    const char *format;
    int index;
    const char *writeLimit, *readLimit;
  };
  // The limits are name prefixes. The slash at the end matters: "BM_RawRead/" finds
  // "BM_RawRead/iterations:3" but not BM_RawReadFresh or BM_RawReadBytes.
  const Row rows[] = {
      {"json", 0, "BM_JsonLimitWrite", "BM_JsonLimitRead"},
      {"txt", 1, "BM_TextLimitWrite", "BM_TextLimitRead"},
      {"wav", 2, "BM_RawWrite/", "BM_RawRead/"},
      {"kelo", 3, "BM_RawWrite/", "BM_RawRead/"},
      {"sdif", 4, "BM_RawWrite/", "BM_RawRead/"},
      {"kelo, fresh", 3, "BM_RawWrite/", "BM_RawReadFresh/"},
      {"sdif, fresh", 4, "BM_RawWrite/", "BM_RawReadFresh/"},
      {"kelo, same bytes", 3, "BM_RawWriteBytes/3", "BM_RawReadBytes/3"},
      {"sdif, same bytes", 4, "BM_RawWriteBytes/4", "BM_RawReadBytes/4"},
  };
  // The time of the first name, in sorted order, that begins with the prefix; 0 when there is
  // none.
  auto find = [&ms](const std::string &prefix) {
    for (const auto &[name, t] : ms)
      if (name.compare(0, prefix.size(), prefix) == 0)
        return t;
    return 0.0;
  };
  std::printf("\n%-16s %10s %10s %8s %10s %10s %8s\n", "format", "write ms", "limit ms", "ratio",
              "read ms", "limit ms", "ratio");
  for (const Row &r : rows) {
    // The slash after the index matches the one before "iterations:" in the run name, so these
    // lookups depend on the registrations setting Iterations.
    const std::string n = std::to_string(r.index) + "/";
    double w = find("BM_Write/" + n), wl = find(r.writeLimit);
    double rd = find("BM_Read/" + n), rl = find(r.readLimit);
    // A row is left out when a filter skipped both its benchmarks. If only a limit is missing, its
    // ratio is printed as 0.00; otherwise 40 ms against a limit of 20 ms gives 2.00.
    if (w <= 0 && rd <= 0)
      continue;
    std::printf("%-16s %10.1f %10.1f %8.2f %10.1f %10.1f %8.2f\n", r.format, w, wl,
                wl > 0 ? w / wl : 0.0, rd, rl, rl > 0 ? rd / rl : 0.0);
  }
}

} // namespace

BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawReadFresh)->Unit(benchmark::kMillisecond)->Iterations(1);
// Arguments 3 and 4 are kKelo and kSdif, the two formats that have a "same bytes" row.
BENCHMARK(BM_RawWriteBytes)->DenseRange(3, 4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawReadBytes)->DenseRange(3, 4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_JsonLimitWrite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_JsonLimitRead)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TextLimitWrite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TextLimitRead)->Unit(benchmark::kMillisecond)->Iterations(1);
// One run for each Format value, from kJson to kSdif.
BENCHMARK(BM_Write)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Read)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
  // Takes the benchmark flags out of argv, so whatever is left is unknown and ends the program
  // with 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Has to follow the runs, since the reporter's map is filled while they are reported.
  printRatios(reporter.ms);
  return 0;
}
