// A WAV file of cue points for the container tests, written byte by byte.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace kelotest {

inline void put32(std::string &s, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    s += (char)((v >> (8 * i)) & 0xff);
}

inline void put16(std::string &s, uint16_t v)
{
  s += (char)(v & 0xff);
  s += (char)(v >> 8);
}

inline std::string chunk(const char *id, const std::string &body)
{
  std::string c(id, 4);
  put32(c, (uint32_t)body.size());
  c += body;
  if (body.size() % 2)
    c += '\0';
  return c;
}

// A mono 16-bit WAV at 8000 Hz of 4 silent frames a cue point, point i at
// frame 4 i, identifier i + 1, labelled "m<i>".
inline void writeCuedWav(const std::string &path, int points)
{
  std::string fmt;
  put16(fmt, 1);
  put16(fmt, 1);
  put32(fmt, 8000);
  put32(fmt, 16000);
  put16(fmt, 2);
  put16(fmt, 16);
  std::string cue, labels = "adtl";
  put32(cue, (uint32_t)points);
  for (int i = 0; i < points; ++i) {
    put32(cue, (uint32_t)i + 1);
    put32(cue, (uint32_t)i * 4);
    cue += "data";
    put32(cue, 0);
    put32(cue, 0);
    put32(cue, (uint32_t)i * 4);
    std::string labl;
    put32(labl, (uint32_t)i + 1);
    labl += "m" + std::to_string(i);
    labl += '\0';
    labels += chunk("labl", labl);
  }
  std::string riff = "WAVE" + chunk("fmt ", fmt) +
                     chunk("data", std::string((size_t)points * 8, '\0')) + chunk("cue ", cue) +
                     chunk("LIST", labels);
  std::string file = "RIFF";
  put32(file, (uint32_t)riff.size());
  file += riff;
  std::ofstream(path, std::ios::binary).write(file.data(), (std::streamsize)file.size());
}

} // namespace kelotest
