// Shared set-up of the envelope-processor tests: the catalogue of the build,
// a captured console, an engine state, frames and parameter files.
#ifndef TORNEL_TESTS_ENVPROC_FIXTURE_H
#define TORNEL_TESTS_ENVPROC_FIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "glottal_errors.h"
#include "envproc_sizing.h"
#include "road.h"
#include "testing/tempdir.h"
#include "tornel/data/FrameHeader.h"
#include "tornel/kernel/trn.h"

namespace trntest {

// An engine state with the catalogue loaded and a folder for files.
struct EnvEngine {
  EnvEngine() { roadInit(); }
  std::unique_ptr<Globals> g = std::make_unique<Globals>();
  tavotest::TempFolder dir;

  std::string file(const std::string &name, const std::string &text)
  {
    const std::string path = dir.file(name);
    tavotest::writeFile(path, text);
    return path;
  }
};

// A processor built from the record and sized, and an analysis frame of
// its bins.
struct ProcessorFrame {
  EnvEngine e;
  ParametresAnalyseur p;
  std::unique_ptr<trn_internal::EnvelopeProcessor> ep;
  std::unique_ptr<DataFrameAna> f;
  int bins = 0;

  void build(bool sinModels, int n, double sr)
  {
    ep = std::make_unique<trn_internal::EnvelopeProcessor>(e.g.get(), p, sinModels, 0, 0);
    sizeProcessor(*ep, n, sr);
    bins = n / 2 + 1;
    f = anaFrame(bins);
  }
};

// A frame header with the extended part at a time.
inline std::unique_ptr<FrameHeader> headerAt(double t)
{
  auto h = std::make_unique<FrameHeader>(true);
  h->mInTime = t;
  return h;
}

// The header's parameter rows: one row per vector.
inline void setRows(FrameHeader &h, const std::vector<std::vector<float>> &rows)
{
  h.mvExtRows.pool.resize(0);
  h.mvExtRows.row_table.resize(int(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    dorix::Range<int> &range = h.mvExtRows.row_table[int(r)];
    range.start = h.mvExtRows.pool.size();
    for (float v : rows[r])
      h.mvExtRows.pool.push_back(v);
    range.end = h.mvExtRows.pool.size() - 1;
  }
}

inline std::vector<float> values(const dorix::DoriXVectorDC<float> &v)
{
  return std::vector<float>(v.data, v.data + v.size());
}

} // namespace trntest

#endif
