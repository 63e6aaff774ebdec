/*
 * Implements the exception family of the library, in which an object owns a heap copy of its text
 * beside a kind and a numeric code. The constructors end up in setText, directly or through
 * createMsg, and the derived classes only add a prefix and fix the kind. Since the text is owned,
 * copying duplicates it and the destructor frees it.
 */
#include "tornel/util/TRNError.h"

#include <cstring>

namespace trn_2_103_6 {

namespace {

const char kDefaultText[] = "TRNError  exception without error message\n";

// The caller owns the result and has to release it with delete[]. The n bytes need no terminator
// of their own, as one is added.
char *duplicate(const char *text, std::size_t n)
{
  char *p = new char[n + 1];
  std::memcpy(p, text, n);
  p[n] = '\0';
  return p;
}

} // namespace

// message must be null before setText runs, because setText deletes the old pointer.
TRNError::TRNError() : type(ExcGeneral), message(nullptr), code(-1)
{
  setText("");
}

TRNError::TRNError(const TRNError &other)
    : std::exception(other),
      type(other.type),
      message(duplicate(other.message, std::strlen(other.message))),
      code(other.code)
{}

TRNError::TRNError(const std::string &msg, ExceptionE t, int c) : type(t), message(nullptr), code(c)
{
  setText(msg);
}

TRNError::TRNError(const char *location, const char *msg, ExceptionE t, int c)
    : type(t),
      message(nullptr),
      code(c)
{
  createMsg(location, msg);
}

TRNError &TRNError::operator=(const TRNError &other)
{
  if (this != &other) {
    // Copied before the old text is deleted, so a failed allocation leaves this object unchanged.
    char *copy = duplicate(other.message, std::strlen(other.message));
    delete[] message;
    message = copy;
    type = other.type;
    code = other.code;
  }
  return *this;
}

TRNError::~TRNError()
{
  delete[] message;
}

const char *TRNError::what() const noexcept
{
  return message;
}

// The caller owns the copy. It is built as a TRNError, with the type field still telling the kind.
TRNError *TRNError::clone() const
{
  return new TRNError(*this);
}

void TRNError::createMsg(const char *location, const char *msg)
{
  std::string text;
  // A null location or message is skipped; when both are null the text is empty and setText puts
  // in the default.
  if (location)
    text += location;
  if (msg)
    text += msg;
  setText(text);
}

void TRNError::setText(const std::string &text)
{
  // The size less one leaves out the array's own terminator, which duplicate adds again. The new
  // text exists before the old one is deleted.
  char *p = text.empty() ? duplicate(kDefaultText, sizeof kDefaultText - 1)
                         : duplicate(text.data(), text.size());
  delete[] message;
  message = p;
}

LogicError::LogicError(const std::string &msg, ExceptionE t, int c) : TRNError(msg, t, c) {}

RunTimeError::RunTimeError(const std::string &msg, ExceptionE t, int c) : TRNError(msg, t, c) {}

RunTimeError::RunTimeError(const char *location, const char *msg, ExceptionE t, int c)
    : TRNError(location, msg, t, c)
{}

KernelExit::KernelExit(int c, const std::string &msg) : RunTimeError(msg, ExcKernelExit, c) {}

InternalError::InternalError(const std::string &location, const std::string &msg, int c)
    : LogicError("Tornel::InternalError::" + location + msg, ExcInternal, c)
{}

InternalError::InternalError(const std::string &msg, int c) : InternalError("", msg, c) {}

// Location and message are joined with no separator: "<<X>>" and "bad" give "Tornel::Parameter
// Error::<<X>>bad".
ParameterError::ParameterError(const std::string &location, const std::string &msg, int c)
    : RunTimeError("Tornel::Parameter Error::" + location + msg, ExcParameter, c)
{}

ParameterError::ParameterError(const std::string &msg, int c) : ParameterError("", msg, c) {}

ParameterFileError::ParameterFileError(const std::string &location, const std::string &msg, int c)
    : RunTimeError("Tornel::ParameterFileError" + location + msg, ExcParameterFile, c)
{}

ParameterFileError::ParameterFileError(const std::string &msg, int c)
    : ParameterFileError("", msg, c)
{}

// The null location also picks the constructor that takes C strings.
OutOfMemory::OutOfMemory(const char *msg) : RunTimeError(nullptr, msg, ExcOutOfMemory, -1) {}

OutOfMemory::OutOfMemory(const char *location, const char *msg)
    : RunTimeError(location, msg, ExcOutOfMemory, -1)
{}

OutBufUnderflow::OutBufUnderflow(const std::string &location, const std::string &msg, int)
    : RunTimeError("Tornel::Output buffer underflow::" + location + msg, ExcOutBufUnderflow, -1)
{}

OutBufUnderflow::OutBufUnderflow(const std::string &msg, int c) : OutBufUnderflow("", msg, c) {}

} // namespace trn_2_103_6
