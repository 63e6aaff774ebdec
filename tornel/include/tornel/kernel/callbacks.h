// The engine's process-wide callback table: how it reports messages, errors,
// progress and its end, as a command-line program or as a library.
#ifndef TORNEL_KERNEL_CALLBACKS_H
#define TORNEL_KERNEL_CALLBACKS_H

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>

class P_handle;

namespace trn_2_103_6 {

// What a progress report shows of its display record (the clock module).
class TRNProgressDisplay {
public:
  virtual const char *progressLabel() const = 0;
  virtual bool progressPlainText() const = 0;

protected:
  ~TRNProgressDisplay() = default;
};

typedef void (*TRNReportMessageCB)(const char *format, va_list args);
typedef void (*TRNReportErrorCB)(const char *format, va_list args);
typedef void (*TRNPanicCB)(const char *text);
typedef void (*TRNSetProgressStringCB)(::P_handle *handle, const char *text);
typedef void (*TRNReportProgressCB)(::P_handle *handle, double start, double length, double current,
                                    const TRNProgressDisplay *display);
typedef void (*TRNCloseProgressCB)(::P_handle *handle);
typedef void (*TRNExitCB)(int status);

struct TRNCallbackRec {
  std::int64_t version;
  std::int64_t count; // replaceable callbacks that follow (exittrn is not one)
  TRNReportMessageCB reportmessage;
  TRNReportErrorCB reporterror;
  TRNPanicCB panic;
  TRNSetProgressStringCB setprogressstring;
  TRNReportProgressCB reportprogress;
  TRNCloseProgressCB closeprogress;
  TRNExitCB exittrn;
};

// Filled once; read through trn_internal::callbacks().
extern TRNCallbackRec gTRNCallbacks;

// Before the table is filled: fills it with the library set, then takes the
// record's first min(count, 6) non-null callbacks. Afterwards: nothing.
void set_trn_callbacks(const TRNCallbackRec *record);
// Once per process: the program set (programMode) or the library set.
bool initLibrary(bool programMode);

} // namespace trn_2_103_6

// Fills the table once per process.
void init_trn_callbacks(bool programMode);
// Switches the log stream to a file (appending) or to "stderr".
void set_errorfile(const char *path);

void so_stdcbk_reportmessage(const char *format, va_list args);
void so_stdcbk_reporterror(const char *format, va_list args);
void so_stdcbk_panic(const char *text);
void so_stdcbk_setprogressstring(P_handle *handle, const char *text);
void so_stdcbk_reportprogress(P_handle *handle, double start, double length, double current,
                              const trn_2_103_6::TRNProgressDisplay *display);
void so_stdcbk_closeprogress(P_handle *handle);
void so_stdcbk_exittrn(int status);

void prg_stdcbk_reportmessage(const char *format, va_list args);
void prg_stdcbk_reporterror(const char *format, va_list args);
void prg_stdcbk_panic(const char *text);
void prg_stdcbk_setprogressstring(P_handle *handle, const char *text);
void prg_stdcbk_reportprogress(P_handle *handle, double start, double length, double current,
                               const trn_2_103_6::TRNProgressDisplay *display);
void prg_stdcbk_closeprogress(P_handle *handle);
void prg_stdcbk_exittrn(int status);

namespace trn_internal {

extern std::atomic<bool> trn_is_initialized;
extern std::mutex mutex_init_trn;

// The table in use: gTRNCallbacks once filled, the library set before.
const trn_2_103_6::TRNCallbackRec &callbacks();
// Calls the report-message callback with a format and its arguments.
void callReportMessage(const char *format, ...);
// The status the program set's exittrn recorded (the command line's main
// ends the process with it); false while none was recorded.
bool recordedExitStatus(int &status);
// The name of the current log stream.
const char *errorFileName();
// Prints the x87 control word.
void print_fpu_state(const char *text);

} // namespace trn_internal

#endif
