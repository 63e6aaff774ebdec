/*
 * Supplies the text of JSON errors and the size checks that let a loader reject an array before
 * allocating for it.
 */
#include "tev/tev_attribute.h"

namespace tev {

const char *JsonException::what() const noexcept
{
  // Building the string can itself throw, which a noexcept function must not let out, so a fixed
  // literal is the fallback.
  try {
    switch (error_type) {
    case MissingNode:
      message_ = "Json Structure Error: Missing Node";
      break;
    case TypeError:
      message_ = "Json Structure Error: Type Error";
      break;
    case ValueError:
      message_ = "Json Structure Error: Value Error";
      break;
    default:
      message_ = "Json unknown error type";
      break;
    }
    message_ += " (root";
    for (auto const &n : nodes)
      message_ += " > " + n;
    message_ += ")";
  } catch (...) {
    return "Json Structure Error";
  }
  return message_.c_str();
}

// Products beyond 32 bits become 4294967296, which no 32-bit size can equal: 70000 by 70000
// exceeds the limit because 4294967295 / 70000 is 61356.
std::uint64_t checkedProduct(std::uint64_t n0, std::uint64_t n1)
{
  if (n0 != 0 && n1 > UINT32_MAX / n0)
    return static_cast<std::uint64_t>(UINT32_MAX) + 1;
  return n0 * n1;
}

void checkJsonArray(json::Value const &root, std::uint64_t expected)
{
  if (!root.isArray())
    throw JsonException(JsonException::TypeError, "");
  if (root.size() != expected)
    throw JsonException(JsonException::ValueError, "");
}

} // namespace tev
