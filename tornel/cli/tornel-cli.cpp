// tornel-cli: the engine as a command line, for tests. Without --in the
// engine runs on its own (its file channels are not built, so such a run
// ends with their refusal). With --in x.wav the file is pushed through
// memory, 1024 frames at a time, with the file's rate and channel count
// unless the options give another rate; a "-numC" that differs from the
// file's channel count is refused. --out y receives the samples as a float
// WAV file or the records, one line each: "tag channel time values...",
// each with the channel that produced it. --in and --out come before the
// engine's options; the engine's last option names its output: "--" the
// memory that --out is written from, "--data_frame" the whole data frames.
// The engine refuses such an element that is not the last as an unknown
// option; tornel-cli adds a line naming the elements after it.
//
//   tornel-cli [--in x.wav] [--out y] engine-options... (-- | --data_frame)
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "safefile/safefile.h"

#include "tornel/kernel/IODataFrameTag.h"
#include "tornel/kernel/TRNmain.h"
#include "tornel/kernel/callbacks.h"
#include "tornel/kernel/trn.h"
#include "tornel/data/connexion.h"
#include "tornel/lib/trn_dataframe.h"
#include "tornel/lib/trnlib.h"
#include "tornel/util/langmessages.h"

namespace {

using namespace trn_2_103_6;

constexpr int kBlock = 1024;

// The engine's arguments, for the report of a misplaced output element.
const std::vector<const char *> *gArgs = nullptr;

// The line that follows the engine's refusal of an output element ("--",
// "--data_frame") that is not the last, as the unknown option it reports:
// the elements after it named. Empty for any other text.
std::string afterMisplacedOutput(std::string engineText)
{
  if (!gArgs)
    return {};
  // Compared without the line ends that follow the text.
  auto trim = [](std::string &t) {
    while (!t.empty() && t.back() == '\n')
      t.pop_back();
  };
  trim(engineText);
  const std::vector<const char *> &args = *gArgs;
  for (std::size_t k = 1; k + 1 < args.size(); ++k) {
    if (std::strcmp(args[k], "--") != 0 && std::strcmp(args[k], "--data_frame") != 0)
      continue;
    std::string unknown;
    CreateMessageString(unknown, "%s : %s\n\n", LookupMessage("leccmd:unknownflag"), args[k]);
    trim(unknown);
    if (engineText.size() < unknown.size() ||
        engineText.compare(engineText.size() - unknown.size(), unknown.size(), unknown) != 0)
      continue; // an earlier "--" taken as an option's value
    std::string named;
    for (std::size_t j = k + 1; j < args.size(); ++j)
      named += (j > k + 1 ? " \"" : "\"") + std::string(args[j]) + "\"";
    return "tornel-cli: \"" + std::string(args[k]) +
           "\" selects the output only as the last element; after it: " + named;
  }
  return {};
}

void forwardError(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  prg_stdcbk_reporterror(format, args);
  va_end(args);
}

// The program's error report, followed by the elements after a misplaced
// output element.
void reportError(const char *format, va_list args)
{
  va_list copy;
  va_copy(copy, args);
  char buf[4096];
  const int n = std::vsnprintf(buf, sizeof buf, format, copy);
  va_end(copy);
  prg_stdcbk_reporterror(format, args);
  const std::string after =
      n >= 0 && std::size_t(n) < sizeof buf ? afterMisplacedOutput(buf) : std::string();
  if (!after.empty())
    forwardError("%s\n", after.c_str());
}

// The output file is written into a part file beside its path and moved over
// it only when complete: a failed run keeps the old file.
struct Out {
  SNDFILE *wav = nullptr;
  std::FILE *text = nullptr;
  safefile::File part;
  ~Out()
  {
    if (wav)
      sf_close(wav);
  }
  // The output completed and moved over its path: true; else says why.
  bool finish()
  {
    if (wav) {
      errno = 0;
      if (sf_close(wav) != 0)
        part.fail(errno ? errno : EIO);
      wav = nullptr;
    }
    if (text == stdout)
      return std::fflush(stdout) == 0;
    text = nullptr;
    if (!part.isOpen())
      return true;
    if (part.commit())
      return true;
    std::fprintf(stderr, "tornel-cli: %s\n", part.message().c_str());
    return false;
  }
};

void line(std::FILE *f, int tag, int channel, double time, const float *v, std::size_t n)
{
  std::fprintf(f, "%d %d %.9g", tag, channel, time);
  for (std::size_t i = 0; i < n; ++i)
    std::fprintf(f, " %.9g", double(v[i]));
  std::fputc('\n', f);
}

void dataFrameLine(std::FILE *f, int channel, const DataFrame &d)
{
  std::vector<float> v;
  const auto &c = d.fhead.mvAnaData;
  v.push_back(float(d.fhead.mHasExt ? d.fhead.mAnaDataKind : 0));
  v.push_back(float(c.size()));
  for (int i = 0; i < c.size(); ++i)
    v.push_back(c[i]);
  const int bins = d.mAmp.size();
  v.push_back(float(bins));
  for (int i = 0; i < bins; ++i)
    v.push_back(d.mAmp[i]);
  for (int i = 0; i < bins && i < d.mPha.size(); ++i)
    v.push_back(d.mPha[i]);
  line(f, trn_2_103_6::TAG_DATAFRAME, channel, d.fhead.mInTime, v.data(), v.size());
}

// Writes every queued record, in queue order; false on an unknown tag.
bool drainRecords(P_handle *h, std::FILE *f)
{
  struct FrameHolder {
    DataFrame *frame = createDataFrame();
    ~FrameHolder() { destroyDataFrame(frame); }
  } holder;
  while (!h->mOutQueue.empty()) {
    const IODataTag *e = h->mOutQueue.front();
    const int tag = e ? e->tag : -1;
    switch (tag) {
    case TAG_COMPLEX: {
      ComplexSpecInfo r;
      getOutput(h, &r, 1);
      line(f, tag, r.channel, r.time, reinterpret_cast<const float *>(r.spectrum.data()),
           2 * r.spectrum.size());
      break;
    }
    case TAG_AMPHFR: {
      AmPhFrSpecInfo r;
      getOutput(h, &r, 1);
      line(f, tag, r.channel, r.time, r.amplitudes.data(), r.amplitudes.size());
      break;
    }
    case TAG_F0: {
      F0Info r;
      getOutput(h, &r, 1);
      line(f, tag, r.channel, r.time, r.values, 4);
      break;
    }
    case TAG_FORMANT: {
      FormantInfo r;
      getOutput(h, &r, 1);
      line(f, tag, r.channel, r.time, r.values, 3);
      break;
    }
    case TAG_TRANSIENT: {
      TransientInfo r;
      getOutput(h, &r, 1);
      const float v[4] = {float(r.start), float(r.end), r.values[0], r.values[1]};
      line(f, tag, r.channel, r.time, v, 4);
      break;
    }
    case TAG_VUF: {
      VufInfo r;
      getOutput(h, &r, 1);
      line(f, tag, r.channel, r.time, &r.vuf, 1);
      break;
    }
    case TAG_AMPLDB: {
      AmpldBSpecInfo r;
      getOutput(h, &r, 1);
      line(f, tag, r.channel, r.time, r.amplitudes.data(), r.amplitudes.size());
      break;
    }
    case trn_2_103_6::TAG_DATAFRAME: {
      const int channel = static_cast<const DataFrameTagged *>(e)->channel;
      if (getOutput(h, &holder.frame, 1) != 1)
        return true; // not ready yet
      dataFrameLine(f, channel, *holder.frame);
      break;
    }
    default:
      std::fprintf(stderr, "tornel-cli: record tag %d cannot be written\n", tag);
      return false;
    }
  }
  return true;
}

bool drainSamples(P_handle *h, Out &out, const char *path, int samplerate)
{
  const int nch = h->mNumChannels > 0 ? h->mNumChannels : 1;
  std::vector<float> buf(std::size_t(kBlock) * std::size_t(nch));
  for (;;) {
    const int n = getOutput<float>(h, buf.data(), kBlock);
    if (n <= 0)
      return true;
    if (!out.wav) {
      SF_INFO info{};
      info.samplerate = samplerate;
      info.channels = nch;
      info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
      if (out.part.open(path)) {
        // libsndfile closes the descriptor it is given when the open fails,
        // even when told not to: it gets a duplicate of its own.
        errno = 0;
        const int fd = dup(out.part.fd());
        out.wav = fd < 0 ? nullptr : sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
        if (!out.wav)
          out.part.fail(errno ? errno : EIO);
      }
      if (!out.wav) {
        std::fprintf(stderr, "tornel-cli: %s\n", out.part.message().c_str());
        return false;
      }
    }
    errno = 0;
    if (sf_writef_float(out.wav, buf.data(), n) != n) {
      out.part.fail(errno ? errno : EIO);
      std::fprintf(stderr, "tornel-cli: %s\n", out.part.message().c_str());
      return false;
    }
  }
}

int runFromFile(const char *inPath, const char *outPath, std::vector<const char *> args)
{
  // A FIFO or a device would block the open: only a regular file is opened.
  struct stat st;
  if (stat(inPath, &st) == 0 && !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "tornel-cli: cannot read \"%s\": not a regular file\n", inPath);
    return 1;
  }
  SF_INFO info{};
  // Opened by descriptor: the library's own path buffer is shorter than a path.
  const int fd = open(inPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "tornel-cli: cannot read \"%s\": %s\n", inPath, std::strerror(errno));
    return 1;
  }
  // The library closes the descriptor when it fails, and at sf_close.
  SNDFILE *in = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
  if (!in) {
    std::fprintf(stderr, "tornel-cli: cannot read \"%s\": %s\n", inPath, sf_strerror(nullptr));
    return 1;
  }
  // The file's rate and channel count first: options given later win.
  const std::string rate = "-R" + std::to_string(info.samplerate);
  const std::string channels = std::to_string(info.channels);
  args.insert(args.begin() + 1, {"-S-", "-Imem", "-numC", channels.c_str(), rate.c_str()});
  P_handle *h = nullptr;
  if (trninit(int(args.size()), args.data(), &h, kBlock, 0)) {
    char msg[4096];
    getErrorMessage(msg, sizeof msg);
    std::fprintf(stderr, "%s\n", msg);
    const std::string after = afterMisplacedOutput(msg);
    if (!after.empty())
      std::fprintf(stderr, "%s\n", after.c_str());
    sf_close(in);
    return 255;
  }
  // The blocks pushed hold the file's channels: the engine must read as many.
  const int engineChannels = h->mNumChannels > 0 ? h->mNumChannels : 1;
  if (engineChannels != info.channels) {
    std::fprintf(stderr,
                 "tornel-cli: \"%s\" has %d channel(s) but the engine reads %d ('-numC'): "
                 "they must agree\n",
                 inPath, info.channels, engineChannels);
    sf_close(in);
    shutdown(h);
    return 255;
  }
  // Samples are written to --out only: undrained, the run would never end.
  if (!h->mDataOutput && !outPath) {
    std::fprintf(stderr, "tornel-cli: the engine's output is sound and no --out names a file for "
                         "it; nothing processed\n");
    sf_close(in);
    shutdown(h);
    return 1;
  }
  Out out;
  if (h->mDataOutput) {
    const bool toStdout = !outPath || std::strcmp(outPath, "-") == 0;
    out.text = toStdout ? stdout : out.part.open(outPath) ? out.part.stream() : nullptr;
    if (!out.text) {
      std::fprintf(stderr, "tornel-cli: %s\n", out.part.message().c_str());
      sf_close(in);
      shutdown(h);
      return 1;
    }
  }
  const int nch = info.channels;
  std::vector<float> block(std::size_t(kBlock) * std::size_t(nch));
  bool ok = true;
  auto drain = [&] {
    if (h->mDataOutput)
      ok = ok && drainRecords(h, out.text);
    else if (outPath)
      ok = ok && drainSamples(h, out, outPath, info.samplerate);
  };
  sf_count_t total = 0;
  for (;;) {
    const sf_count_t n = sf_readf_float(in, block.data(), kBlock);
    if (n <= 0)
      break;
    total += n;
    if (process<const float, const float>(h, block.data(), int(n), nullptr, 0) < 0) {
      ok = false;
      break;
    }
    drain();
  }
  // Read short of the header's frame count: cut meanwhile, or damaged.
  if (ok && info.frames != SF_COUNT_MAX && total < info.frames) {
    std::fprintf(stderr, "tornel-cli: cannot read \"%s\": read %lld of its %lld frames%s%s\n",
                 inPath, (long long)total, (long long)info.frames, sf_error(in) ? ": " : "",
                 sf_error(in) ? sf_strerror(in) : "");
    ok = false;
  }
  sf_close(in);
  while (ok) {
    const int level = processToEOF(h, 1);
    if (level < 0)
      ok = false;
    drain();
    if (level <= 0)
      break;
  }
  if (!ok) {
    char msg[4096];
    if (getErrorMessage(msg, sizeof msg) && msg[0])
      std::fprintf(stderr, "%s\n", msg);
  }
  shutdown(h);
  if (ok)
    ok = out.finish();
  return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
  const char *inPath = nullptr, *outPath = nullptr;
  std::vector<const char *> args = {argc > 0 ? argv[0] : "tornel-cli"};
  int i = 1;
  for (; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--in") == 0)
      inPath = argv[i + 1];
    else if (std::strcmp(argv[i], "--out") == 0)
      outPath = argv[i + 1];
    else
      break;
  }
  for (; i < argc; ++i)
    args.push_back(argv[i]);
  gArgs = &args;
  initLibrary(true);
  // Before the engine runs, on this thread.
  gTRNCallbacks.reporterror = reportError;
  std::signal(SIGINT, trn_internal::trn_abort);
  if (inPath)
    return runFromFile(inPath, outPath, args);
  // A run from memory without --in has nothing to read.
  shutdown(TRNmain(int(args.size()), args.data(), true));
  int status = 0;
  trn_internal::recordedExitStatus(status);
  return status & 0xFF;
}
