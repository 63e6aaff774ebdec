// The descriptor module "quenordescriptor" in the host "tavo", run by maxhost
// on a tone sent one sample a message, against a numpy reference; and its
// module external loaded by class name.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "maxtavo/MaxTaVoModule.h"
#include "tavo/TaVo.h"
#include "testing/layer.h"
#include "testing/python.h"
#include "testing/run.h"

namespace {

// A generated script makes a host object, sends it a tone and asks for its labels and frame rate;
// the printed lines are then sorted by outlet and checked against theory and numpy. numbersAfter()
// reads the values of such a line and relies on its caller having matched the prefix first.
// Another script checks the handling of a descriptor named twice, and the last test works in
// process on the module's own external.
std::vector<double> numbersAfter(const std::string &line, const std::string &prefix)
{
  std::vector<double> v;
  const char *p = line.c_str() + prefix.size();
  char *end = nullptr;
  // strtod leaves end at p when it finds no number, which ends the loop at the end of the line or
  // at the first other text.
  for (double x = std::strtod(p, &end); end != p; x = std::strtod(p, &end)) {
    v.push_back(x);
    p = end;
  }
  return v;
}

TEST(QuenorDescriptorInHost, EnergyAndCentroidOfATone)
{
  const double sr = 22050;
  // With windows of 513 samples every 256, 2048 samples give six whole frames: the last starts at
  // 1280 and ends before 1793, and a seventh would need 2049.
  std::vector<float> x(2048);
  std::string script =
      "obj d tavo quenordescriptor @quenordescriptor.descriptors TotalEnergy SpectralCentroid "
      "@quenordescriptor.WindowSize 512 @quenordescriptor.HopSize 256 @framerate 22050\n"
      "send d getoutlabels\n"
      "send d getoutframerate\n";
  for (size_t n = 0; n < x.size(); ++n) {
    x[n] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000 * n / sr));
    char line[64];
    // Nine significant digits are enough to bring a float back exactly from its text.
    std::snprintf(line, sizeof line, "send d %.9g\n", x[n]);
    script += line;
  }
  const tavotest::RunResult r = tavotest::runMaxhostScript(script);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  // Blackman window of 513 samples, FFT of 2048, bins 1 ... 1023.
  const std::vector<double> centroids =
      tavotest::numpy("x = ins[0].astype(np.float64)\n"
                      "w = np.blackman(513)\n"
                      "f = np.arange(1, 1024) * 22050.0 / 2048\n"
                      "out = []\n"
                      "for k in range(6):\n"
                      "    s = np.abs(np.fft.rfft(x[k * 256:k * 256 + 513] * w, 2048))[1:1024]\n"
                      "    out.append((f * s).sum() / s.sum())\n",
                      {x});
  ASSERT_EQ(centroids.size(), 6u);

  std::vector<std::string> lines = tavotest::lines(r.out);
  std::vector<double> times;
  std::vector<std::vector<double>> data;
  bool labels = false, rate = false;
  // rfind with position 0 tests for a prefix. The expected lines are matched first, so the last
  // branch catches whatever else the object sends, as well as errors and warnings; other lines are
  // ignored.
  for (const std::string &l : lines) {
    if (l == "d[2]: outlabels TotalEnergy SpectralCentroid")
      labels = true;
    else if (l.rfind("d[2]: outframerate ", 0) == 0) {
      rate = true;
      EXPECT_NEAR(numbersAfter(l, "d[2]: outframerate ").at(0), sr / 256, 1e-3) << l;
    } else if (l.rfind("d[1]: float ", 0) == 0) {
      times.push_back(numbersAfter(l, "d[1]: float ").at(0));
      // The time has just been added, so for the first frame this compares 0 + 1 with 1; two times
      // in a row, or a frame without its time, break the equality.
      EXPECT_EQ(data.size() + 1, times.size()) << "a time precedes each frame";
    } else if (l.rfind("d[0]: list ", 0) == 0) {
      data.push_back(numbersAfter(l, "d[0]: list "));
    } else if (l.rfind("d[", 0) == 0 || l.rfind("error", 0) == 0 || l.rfind("warning", 0) == 0) {
      ADD_FAILURE() << "unexpected: " << l;
    }
  }
  EXPECT_TRUE(labels) << r.out;
  EXPECT_TRUE(rate) << r.out;
  ASSERT_EQ(times.size(), 6u) << r.out;
  ASSERT_EQ(data.size(), 6u) << r.out;
  for (size_t k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    // Times are window centres in milliseconds: 513 / 2 = 256.5 samples at 22050 Hz are 11.6327
    // ms, and each hop of 256 samples adds 11.6100 ms.
    EXPECT_NEAR(times[k], 11.6327 + 11.6100 * k, 1e-3);
    ASSERT_EQ(data[k].size(), 2u);
    // The expected energy is the root mean square of a sine of amplitude 0.5, 0.5 / sqrt(2) =
    // 0.35355.
    EXPECT_NEAR(data[k][0], 0.35355, 0.005 * 0.35355);
    EXPECT_NEAR(data[k][1], centroids[k], 1e-4 * centroids[k]);
  }
}

TEST(QuenorDescriptorInHost, DuplicateDescriptorWarnsThroughTheHost)
{
  const tavotest::RunResult r = tavotest::runMaxhostScript(
      "obj d tavo quenordescriptor @quenordescriptor.descriptors MFCC MFCC @framerate 22050\n"
      "send d getoutlabels\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("warning in TaVo chain: double occurence of MFCC in descriptor attribute "
                       "was removed"),
            std::string::npos)
      << r.out;
  // The labels show that one MFCC is left, with its 13 coefficients from 0 to 12.
  EXPECT_NE(r.out.find("d[2]: outlabels MFCC0 MFCC1 MFCC2 MFCC3 MFCC4 MFCC5 MFCC6 MFCC7 MFCC8 "
                       "MFCC9 MFCC10 MFCC11 MFCC12"),
            std::string::npos)
      << r.out;
}

using QuenorDescriptorExternal = tavotest::LayerTest;

TEST_F(QuenorDescriptorExternal, CarriesTheModuleAndOpensTheHelpPatcher)
{
  t_object *x = make("tavo.quenordescriptor", "1");
  ASSERT_NE(x, nullptr);
  TaVo *m = maxtavo_module_of(x);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->getNumAttrs(), 29u);
  ASSERT_NE(m->getAttr("descriptors"), nullptr);
  EXPECT_EQ(m->getAttr("descriptors")->getEnumList()->size(), 48u);

  // The count is compared with the one before the bang, as other patchers may already be open; the
  // new one is closed again so that it does not outlive the test.
  const size_t before = maxapi_host::open_patchers().size();
  maxapi_host::send(x, 0, "bang");
  EXPECT_EQ(maxapi_host::open_patchers().size(), before + 1);
  maxapi_host::close_patcher(maxapi_host::open_patchers().back());
}

} // namespace
