// Container file formats: writing and reading one track of 1e6 frames x 8
// columns in each format, against plain fwrite / fread of the same floats.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "kelocore/keloContainerCore.h"
#include "kelocore/keloFormats.h"
#include "kelodata/keloContainer.h"
#include "kelodata/keloTrack.h"

namespace {

const int kFrames = 1000000;
const int kCols = 8;

// A scratch folder for the files, removed with everything in it at exit.
struct Scratch {
  std::string path;
  Scratch()
  {
    char tmpl[] = "/tmp/bench_kelofiles_XXXXXX";
    if (const char *d = mkdtemp(tmpl))
      path = d;
  }
  ~Scratch()
  {
    if (!path.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  }
};

std::string folder()
{
  static Scratch dir;
  return dir.path.empty() ? std::string("/tmp") : dir.path;
}

// A container with one sampled 1 x 8 track (capacity kFrames).
KeLoContainerSt *source(bool sdifIdentity)
{
  static KeLoContainerSt c;
  static bool made = false;
  if (!made) {
    keloContainer_init(&c);
    KeLoTrackSt *t = keloTrack_createEmpty(kFrames, 1, kCols, 0, 0, 0);
    keloTrack_append(t, kFrames);
    for (size_t i = 0; i < (size_t)kFrames * kCols; ++i)
      t->mxData[i] = (float)((i * 7919) % 2001) / 1000.0f - 1.0f;
    keloTrack_changedSilently(t);
    keloTrack_setSampleRate(t, 8000);
    keloContainer_addTrack(&c, 0, t, gensym("data"));
    made = true;
  }
  KeLoTrackSt *t = keloContainer_getTrackByIndex(&c, 0, 0);
  t_atom a;
  if (sdifIdentity) {
    atom_setsym(&a, gensym("XBEN"));
    keloTrack_setInfo(t, gensym("SDIF.FrameSignature"), &a);
  }
  return &c;
}

enum Format { kJson, kText, kWav, kKelo, kSdif };
const char *kExt[] = {"json", "txt", "wav", "kelo", "sdif"};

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
  writeFile(source(f == kSdif), f, path);
  for (auto _ : state) {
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

void BM_RawWrite(benchmark::State &state)
{
  KeLoTrackSt *t = keloContainer_getTrackByIndex(source(false), 0, 0);
  std::string path = folder() + "/raw.bin";
  for (auto _ : state) {
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(t->mxData, sizeof(float), (size_t)kFrames * kCols, f);
    std::fclose(f);
  }
}

void BM_RawRead(benchmark::State &state)
{
  std::vector<float> v((size_t)kFrames * kCols);
  std::string path = folder() + "/raw.bin";
  for (auto _ : state) {
    FILE *f = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(v.data(), sizeof(float), v.size(), f));
    std::fclose(f);
  }
}

} // namespace

BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Write)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Read)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
