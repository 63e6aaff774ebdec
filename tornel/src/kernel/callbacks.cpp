// The callback table, its two standard sets and the log stream.
#include "tornel/kernel/callbacks.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "tornel/kernel/P_handle.h"
#include "tornel/util/langmessages.h"

namespace {

std::FILE *errfile = nullptr; // null: the standard error stream
char errfilename[1024] = "stderr";
std::mutex mutex_errfile;
std::mutex mutex_callbacks;
std::atomic<bool> gCallbacksAreInitialized{false};
std::atomic<bool> exitRecorded{false};
std::atomic<int> exitStatus{0};

// The log file opened for appending without waiting: a FIFO with no reader
// is refused at once (ENXIO) instead of blocking the open until one comes.
std::FILE *openLog(const char *path)
{
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0)
    return nullptr;
  const int flags = fcntl(fd, F_GETFL);
  std::FILE *f =
      flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? fdopen(fd, "a") : nullptr;
  if (!f)
    close(fd);
  return f;
}

std::FILE *logStream()
{
  return errfile ? errfile : stderr;
}

const trn_2_103_6::TRNCallbackRec kLibrarySet = {2,
                                                 6,
                                                 so_stdcbk_reportmessage,
                                                 so_stdcbk_reporterror,
                                                 so_stdcbk_panic,
                                                 so_stdcbk_setprogressstring,
                                                 so_stdcbk_reportprogress,
                                                 so_stdcbk_closeprogress,
                                                 so_stdcbk_exittrn};

const trn_2_103_6::TRNCallbackRec kProgramSet = {2,
                                                 6,
                                                 prg_stdcbk_reportmessage,
                                                 prg_stdcbk_reporterror,
                                                 prg_stdcbk_panic,
                                                 prg_stdcbk_setprogressstring,
                                                 prg_stdcbk_reportprogress,
                                                 prg_stdcbk_closeprogress,
                                                 prg_stdcbk_exittrn};

// Under mutex_callbacks, before the table is published.
void fillTable(bool programMode)
{
  trn_2_103_6::gTRNCallbacks = programMode ? kProgramSet : kLibrarySet;
}

} // namespace

namespace trn_2_103_6 {

TRNCallbackRec gTRNCallbacks = kLibrarySet;

void set_trn_callbacks(const TRNCallbackRec *record)
{
  if (gCallbacksAreInitialized.load(std::memory_order_acquire))
    return;
  std::lock_guard<std::mutex> lock(mutex_callbacks);
  if (gCallbacksAreInitialized.load(std::memory_order_relaxed))
    return;
  fillTable(false);
  if (record) {
    const std::int64_t n = record->count < 0 ? 0 : record->count > 6 ? 6 : record->count;
    if (n > 0 && record->reportmessage)
      gTRNCallbacks.reportmessage = record->reportmessage;
    if (n > 1 && record->reporterror)
      gTRNCallbacks.reporterror = record->reporterror;
    if (n > 2 && record->panic)
      gTRNCallbacks.panic = record->panic;
    if (n > 3 && record->setprogressstring)
      gTRNCallbacks.setprogressstring = record->setprogressstring;
    if (n > 4 && record->reportprogress)
      gTRNCallbacks.reportprogress = record->reportprogress;
    if (n > 5 && record->closeprogress)
      gTRNCallbacks.closeprogress = record->closeprogress;
  }
  gCallbacksAreInitialized.store(true, std::memory_order_release);
}

bool initLibrary(bool programMode)
{
  using trn_internal::trn_is_initialized;
  if (trn_is_initialized.load(std::memory_order_acquire))
    return true;
  std::lock_guard<std::mutex> lock(trn_internal::mutex_init_trn);
  if (!trn_is_initialized.load(std::memory_order_relaxed)) {
    init_trn_callbacks(programMode);
    trn_is_initialized.store(true, std::memory_order_release);
  }
  return true;
}

} // namespace trn_2_103_6

void init_trn_callbacks(bool programMode)
{
  if (gCallbacksAreInitialized.load(std::memory_order_acquire))
    return;
  std::lock_guard<std::mutex> lock(mutex_callbacks);
  if (gCallbacksAreInitialized.load(std::memory_order_relaxed))
    return;
  fillTable(programMode);
  gCallbacksAreInitialized.store(true, std::memory_order_release);
}

void set_errorfile(const char *path)
{
  if (!path)
    return;
  char current[1024];
  {
    std::lock_guard<std::mutex> lock(mutex_errfile);
    if (std::strncmp(path, errfilename, sizeof errfilename) == 0)
      return;
    const bool toStderr = std::strcmp(path, "stderr") == 0;
    std::FILE *f = toStderr ? nullptr : openLog(path);
    if (toStderr || f) {
      std::FILE *old = errfile;
      errfile = f;
      std::snprintf(errfilename, sizeof errfilename, "%s", path);
      if (old)
        std::fclose(old);
      return;
    }
    std::memcpy(current, errfilename, sizeof current);
  }
  ComplexWarning(LookupMessage("general:changerrfile"), path, current);
}

// ---- the library set: errors become exceptions, nothing ends the process

void so_stdcbk_reportmessage(const char *format, va_list args)
{
  if (trn_internal::quiet())
    return;
  std::lock_guard<std::mutex> lock(mutex_errfile);
  std::vfprintf(logStream(), format, args);
  std::fflush(logStream());
}

void so_stdcbk_reporterror(const char *format, va_list args)
{
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  if (!trn_internal::quiet()) {
    std::lock_guard<std::mutex> lock(mutex_errfile);
    if (errfile)
      std::fputs(text, errfile);
  }
  throw trn_2_103_6::KernelExit(-1, text);
}

void so_stdcbk_panic(const char *text)
{
  if (!text)
    text = "";
  if (!trn_internal::quiet()) {
    std::lock_guard<std::mutex> lock(mutex_errfile);
    if (errfile)
      std::fprintf(errfile, "**** PANIC: %s \n", text);
  }
  throw trn_2_103_6::KernelExit(-1, text);
}

void so_stdcbk_setprogressstring(P_handle *handle, const char *text)
{
  if (handle)
    handle->mStatusMessage = std::string("Tornel ") + (text ? text : "Computing ...");
}

void so_stdcbk_reportprogress(P_handle *handle, double start, double length, double current,
                              const trn_2_103_6::TRNProgressDisplay *)
{
  if (!handle)
    return;
  handle->mPosition = length > 0 ? (current - start) / length : 0.0;
  handle->mProgressReported = true;
}

void so_stdcbk_closeprogress(P_handle *) {}

void so_stdcbk_exittrn(int) {}

// ---- the program set: prints to the log stream, records the exit status

void prg_stdcbk_reportmessage(const char *format, va_list args)
{
  if (trn_internal::quiet())
    return;
  std::lock_guard<std::mutex> lock(mutex_errfile);
  std::vfprintf(logStream(), format, args);
}

void prg_stdcbk_reporterror(const char *format, va_list args)
{
  prg_stdcbk_reportmessage(format, args);
}

void prg_stdcbk_panic(const char *text)
{
  {
    std::lock_guard<std::mutex> lock(mutex_errfile);
    std::fprintf(logStream(), "**** PANIC: %s \n", text ? text : "");
  }
  KernelExit(-1);
}

void prg_stdcbk_setprogressstring(P_handle *, const char *text)
{
  std::lock_guard<std::mutex> lock(mutex_errfile);
  std::fprintf(logStream(), "%s\n", text ? text : "");
  std::fflush(logStream());
}

void prg_stdcbk_reportprogress(P_handle *, double start, double length, double current,
                               const trn_2_103_6::TRNProgressDisplay *display)
{
  std::lock_guard<std::mutex> lock(mutex_errfile);
  std::FILE *f = logStream();
  std::fputc('\r', f);
  if (!display)
    return;
  const char *label = display->progressLabel();
  std::fputs(label ? label : "", f);
  const double seconds = current > 0 ? current : 0;
  const bool plain = display->progressPlainText();
  if (length > 0) {
    double percent = (current - start) * 100 / length;
    if (!(percent > 0))
      percent = 0;
    if (plain)
      std::fprintf(f, "Progress: %.4f sec. %.1f%%", seconds, percent);
    else
      std::fprintf(f, "\033[7mProgress: %.4f sec. (%.1f%%)\033[0m", seconds, percent);
  } else if (plain) {
    std::fprintf(f, "Progress: %.4f sec.", seconds);
  } else {
    std::fprintf(f, "\033[7mProgress: %.4f sec.\033[0m", seconds);
  }
}

void prg_stdcbk_closeprogress(P_handle *)
{
  std::lock_guard<std::mutex> lock(mutex_errfile);
  std::fputs("\n\n", logStream());
}

void prg_stdcbk_exittrn(int status)
{
  exitStatus.store(status);
  exitRecorded.store(true, std::memory_order_release);
}

namespace trn_internal {

std::atomic<bool> trn_is_initialized{false};
std::mutex mutex_init_trn;

const trn_2_103_6::TRNCallbackRec &callbacks()
{
  return gCallbacksAreInitialized.load(std::memory_order_acquire) ? trn_2_103_6::gTRNCallbacks
                                                                  : kLibrarySet;
}

void callReportMessage(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  callbacks().reportmessage(format, args);
  va_end(args);
}

bool recordedExitStatus(int &status)
{
  if (!exitRecorded.load(std::memory_order_acquire))
    return false;
  status = exitStatus.load();
  return true;
}

const char *errorFileName()
{
  return errfilename;
}

} // namespace trn_internal
