// The engine's exception family: one base type to catch, with a kind, a code
// and an owned text.
#ifndef TORNEL_UTIL_TRNERROR_H
#define TORNEL_UTIL_TRNERROR_H

#include <exception>
#include <string>

namespace trn_2_103_6 {

// Kinds; the numbers are fixed, callers compare getType() with them.
enum ExceptionE : int {
  ExcOutBufUnderflow = 16,
  ExcKernelExit = 17,
  ExcParameter = 19,
  ExcParameterFile = 20,
  ExcOutOfMemory = 21,
  ExcLogic = 32,
  ExcInternal = 33,
  ExcGeneral = 48,
};

class TRNError : public std::exception {
public:
  TRNError();
  TRNError(const TRNError &other);
  TRNError(const std::string &message, ExceptionE type, int code);
  // Location followed directly by message; either may be null.
  TRNError(const char *location, const char *message, ExceptionE type, int code);
  TRNError &operator=(const TRNError &other);
  ~TRNError() override;

  const char *what() const noexcept override;
  // A heap copy of the base part, whatever the dynamic type; the caller owns it.
  TRNError *clone() const;
  ExceptionE getType() const { return type; }
  int getCode() const { return code; }

protected:
  void createMsg(const char *location, const char *message);
  void setText(const std::string &text);

private:
  ExceptionE type;
  char *message;
  int code;
};

class LogicError : public TRNError {
public:
  LogicError(const std::string &message, ExceptionE type, int code);
};

class RunTimeError : public TRNError {
public:
  RunTimeError(const std::string &message, ExceptionE type, int code);
  RunTimeError(const char *location, const char *message, ExceptionE type, int code);
};

// An orderly termination request. The free function KernelExit(int) of the
// message module hides this name where both are visible: qualify it there.
class KernelExit : public RunTimeError {
public:
  KernelExit(int code, const std::string &message);
};

class InternalError : public LogicError {
public:
  InternalError(const std::string &location, const std::string &message, int code);
  InternalError(const std::string &message, int code);
};

class ParameterError : public RunTimeError {
public:
  ParameterError(const std::string &location, const std::string &message, int code);
  ParameterError(const std::string &message, int code);
};

class ParameterFileError : public RunTimeError {
public:
  ParameterFileError(const std::string &location, const std::string &message, int code);
  ParameterFileError(const std::string &message, int code);
};

class OutOfMemory : public RunTimeError {
public:
  explicit OutOfMemory(const char *message);
  OutOfMemory(const char *location, const char *message);
};

// The code is always -1; a code argument is accepted and not stored.
class OutBufUnderflow : public RunTimeError {
public:
  OutBufUnderflow(const std::string &location, const std::string &message, int code);
  OutBufUnderflow(const std::string &message, int code);
};

} // namespace trn_2_103_6

#endif
