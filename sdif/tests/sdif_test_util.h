// Shared fixture of the SDIF tests: library set-up, recorded reports and
// temporary files.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sdif/sdif.h"
#include "testing/tempdir.h"

struct SdifReport {
  int tag;
  int level;
  std::string message;
};

// Reports received by the library callbacks since the last Clear().
std::vector<SdifReport> &SdifReports();
bool SdifReported(int tag);
// Routes the library's reports to SdifReports().
void SdifRecordReports();

class SdifTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  std::string TempPath(const std::string &name);
  static std::vector<unsigned char> ReadBytes(const std::string &path);
  static void WriteBytes(const std::string &path, const std::vector<unsigned char> &bytes);

  std::unique_ptr<tavotest::TempFolder> dir_;
};

// Rounds of the randomized tests: SDIF_FUZZ_ROUNDS when set, else 300.
int FuzzRounds();

// Fixed-seed linear congruential numbers: the same sequence on every run.
struct FuzzRandom {
  uint32_t state;
  uint32_t operator()()
  {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

// Big-endian byte builder for hand-made fixtures.
struct Bytes {
  std::vector<unsigned char> b;
  Bytes &sig(const char *s)
  {
    for (int i = 0; i < 4; i++)
      b.push_back((unsigned char)s[i]);
    return *this;
  }
  Bytes &u32(uint32_t v)
  {
    for (int i = 3; i >= 0; i--)
      b.push_back((unsigned char)(v >> (8 * i)));
    return *this;
  }
  Bytes &f32(float v)
  {
    uint32_t u;
    memcpy(&u, &v, 4);
    return u32(u);
  }
  Bytes &f64(double v)
  {
    uint64_t u;
    memcpy(&u, &v, 8);
    for (int i = 7; i >= 0; i--)
      b.push_back((unsigned char)(u >> (8 * i)));
    return *this;
  }
  Bytes &text(const char *s, size_t n)
  {
    for (size_t i = 0; i < n; i++)
      b.push_back((unsigned char)s[i]);
    return *this;
  }
  Bytes &zeros(size_t n)
  {
    b.insert(b.end(), n, 0);
    return *this;
  }
};
