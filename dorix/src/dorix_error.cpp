/*
 * Composes the whole message in the constructors, behind one prefix and with null text taken as
 * empty, so the accessors just return pointers into the object's own strings.
 */
#include "dorix/dorix_error.h"

namespace dorix {

namespace {
const char kPrefix[] = "dorix error: ";
}

error::error(const char *text) : message_(kPrefix)
{
  message_ += text ? text : "";
}

error::error(const char *id, const char *text) : message_(kPrefix), id_(id ? id : "")
{
  message_ += text ? text : "";
}

error::error(const char *text, int line, const char *file) : message_(kPrefix)
{
  message_ += "in file ";
  message_ += file ? file : "";
  message_ += ' ';
  message_ += std::to_string(line);
  message_ += '\n';
  message_ += text ? text : "";
}

error::~error() = default;

const char *error::what() const noexcept
{
  return message_.c_str();
}

const char *error::getErrId() const noexcept
{
  return id_.c_str();
}

} // namespace dorix
