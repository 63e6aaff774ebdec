#include "kelodata/quenormaxJson.h"

#include <cstdio>

namespace quenormax {

void JsonAppendString(const char *text, std::string &out)
{
  out += '"';
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : ""); *p;
       p++) {
    switch (*p) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    default:
      if (*p < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", *p);
        out += buf;
      } else {
        out += static_cast<char>(*p);
      }
    }
  }
  out += '"';
}

namespace {

void putUtf8(unsigned long c, std::string &s)
{
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Four hex digits at text[p]; advances p.
bool hex4(const std::string &text, std::size_t &p, unsigned long &v)
{
  if (text.size() - p < 4)
    return false;
  v = 0;
  for (int i = 0; i < 4; i++) {
    const char c = text[p++];
    v <<= 4;
    if (c >= '0' && c <= '9')
      v |= static_cast<unsigned long>(c - '0');
    else if (c >= 'a' && c <= 'f')
      v |= static_cast<unsigned long>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      v |= static_cast<unsigned long>(c - 'A' + 10);
    else
      return false;
  }
  return true;
}

bool fail(std::string *error, const char *why)
{
  if (error)
    *error = why;
  return false;
}

} // namespace

bool JsonReadString(const std::string &text, std::size_t &pos, std::string &out, std::string *error)
{
  if (pos >= text.size() || text[pos] != '"')
    return fail(error, "string expected");
  std::size_t p = pos + 1;
  std::string s;
  while (p < text.size() && text[p] != '"') {
    const unsigned char c = static_cast<unsigned char>(text[p++]);
    if (c < 0x20)
      return fail(error, "control character in string");
    if (c != '\\') {
      s += static_cast<char>(c);
      continue;
    }
    if (p >= text.size())
      return fail(error, "unterminated string");
    const char e = text[p++];
    switch (e) {
    case '"':
    case '\\':
    case '/':
      s += e;
      break;
    case 'b':
      s += '\b';
      break;
    case 'f':
      s += '\f';
      break;
    case 'n':
      s += '\n';
      break;
    case 'r':
      s += '\r';
      break;
    case 't':
      s += '\t';
      break;
    case 'u': {
      unsigned long v;
      if (!hex4(text, p, v))
        return fail(error, "bad \\u escape");
      if (v >= 0xD800 && v < 0xDC00) {
        unsigned long lo = 0;
        std::size_t q = p;
        if (text.size() - q >= 6 && text[q] == '\\' && text[q + 1] == 'u' &&
            hex4(text, q += 2, lo) && lo >= 0xDC00 && lo < 0xE000) {
          v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
          p = q;
        } else {
          v = 0xFFFD; // a high surrogate without its low half
        }
      } else if (v >= 0xDC00 && v < 0xE000) {
        v = 0xFFFD; // a low surrogate alone
      }
      if (v == 0)
        return fail(error, "NUL character in string");
      putUtf8(v, s);
      break;
    }
    default:
      return fail(error, "bad escape");
    }
  }
  if (p >= text.size())
    return fail(error, "unterminated string");
  out = s;
  pos = p + 1;
  return true;
}

} // namespace quenormax
