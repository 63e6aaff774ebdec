// Model files written by earlier versions (data/stored_*.json, written as the
// externals write them: styled, tab-indented, a final newline): read back,
// they give the same model, which writes the same bytes again.
// KELO_WRITE_FIXTURES=1 trains the models and rewrites the stored files (a
// trained model's file read back once: its parameters then hold the single
// precision they keep through every later file).
#include "tev/tev_gmm.h"
#include "tev/tev_hhmm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string fileText(tev::json::Value const &root)
{
  return tev::json::styled(root) + "\n";
}

tev::json::Value parsed(std::string const &text)
{
  tev::json::Value root;
  std::string errors;
  EXPECT_TRUE(tev::json::parse(text, root, &errors)) << errors;
  return root;
}

std::string stored(const char *name)
{
  return std::string(TAVO_TEST_DATA_DIR) + "/" + name;
}

std::string slurp(std::string const &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool regenerate()
{
  return std::getenv("KELO_WRITE_FIXTURES") != nullptr;
}

void save(const char *name, std::string const &text)
{
  std::ofstream(stored(name), std::ios::binary) << text;
}

TEST(StoredModels, GmmFileReadsAndWritesAsBefore)
{
  if (regenerate()) {
    std::vector<float> a, b;
    std::mt19937 rng(1);
    std::normal_distribution<float> n(0.f, 1.f);
    for (int t = 0; t < 60; ++t) {
      a.insert(a.end(), {n(rng), n(rng) + float(t % 2) * 3.f});
      b.insert(b.end(), {n(rng) + 6.f, n(rng)});
    }
    tev::TrainingSet set{tev::SharedMemory, tev::Unimodal};
    set.dimension.set(2);
    set.addPhrase(0, "a");
    set.addPhrase(1, "b");
    set.getPhrase(0)->connect(a.data(), 60);
    set.getPhrase(1)->connect(b.data(), 60);
    tev::GMM m;
    m.configuration.multithreading = tev::Sequential;
    m.configuration.gaussians.set(2);
    m.shared_parameters->em_algorithm_max_iterations.set(5);
    m.train(&set);
    save("stored_gmm.json", fileText(tev::GMM(m.toJson()).toJson()));
  }
  const std::string text = slurp(stored("stored_gmm.json"));
  ASSERT_FALSE(text.empty());
  tev::GMM m(parsed(text));
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(fileText(m.toJson()), text);
}

TEST(StoredModels, HierarchicalHmmFileReadsAndWritesAsBefore)
{
  if (regenerate()) {
    std::vector<std::vector<float>> data;
    tev::TrainingSet set{tev::SharedMemory, tev::Unimodal};
    std::mt19937 rng(2);
    std::normal_distribution<float> n(0.f, 0.1f);
    const float centres[2][3] = {{0.f, 1.f, 2.f}, {2.f, 0.f, 1.f}};
    set.dimension.set(1);
    for (int p = 0; p < 4; ++p) {
      data.emplace_back();
      for (int t = 0; t < 60; ++t)
        data.back().push_back(centres[p % 2][t / 20] + n(rng));
    }
    for (int p = 0; p < 4; ++p) {
      set.addPhrase(p, p % 2 ? "b" : "a");
      set.getPhrase(p)->connect(data[p].data(), 60);
    }
    tev::HierarchicalHMM h;
    h.configuration.multithreading = tev::Sequential;
    h.train(&set);
    save("stored_hhmm.json", fileText(tev::HierarchicalHMM(h.toJson()).toJson()));
  }
  const std::string text = slurp(stored("stored_hhmm.json"));
  ASSERT_FALSE(text.empty());
  tev::HierarchicalHMM h(parsed(text));
  EXPECT_EQ(h.size(), 2u);
  EXPECT_EQ(fileText(h.toJson()), text);
}

} // namespace
