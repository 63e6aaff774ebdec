// The one exception class of the matrix library and its throw helpers.
#ifndef DORIX_DORIX_ERROR_H
#define DORIX_DORIX_ERROR_H

#include <exception>
#include <string>

namespace dorix {

class error : public std::exception {
public:
  // "dorix error: " + text; empty id.
  explicit error(const char *text);
  explicit error(const std::string &text) : error(text.c_str()) {}
  // "dorix error: " + text; the id is kept apart.
  error(const char *id, const char *text);
  // "dorix error: in file <file> <line>\n<text>".
  error(const char *text, int line, const char *file);
  ~error() override;
  const char *what() const noexcept override;
  virtual const char *getErrId() const noexcept;

private:
  std::string message_;
  std::string id_;
};

[[noreturn]] inline void DoriXError(const char *text)
{
  throw error(text);
}
[[noreturn]] inline void DoriXError(const std::string &text)
{
  throw error(text.c_str());
}
[[noreturn]] inline void DoriXError(const char *text, int line, const char *file)
{
  throw error(text, line, file);
}

} // namespace dorix

#endif
