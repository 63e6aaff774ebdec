// The refusing factories: their texts, typed as the table stands.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tornel/util/TRNError.h"
#include "tornel/util/factories.h"

namespace {

// A transfer list the factories never look at (its element type is only
// named here).
union Transfers {
  std::vector<APTransfer> v;
  Transfers() {}
  ~Transfers() {}
};

struct Refusal {
  std::string text;
  std::function<void()> call;
};

TEST(Factories, InternalErrors)
{
  Transfers t;
  bool out = false;
  const Combine_Mode mode = static_cast<Combine_Mode>(0);
  auto td = [](Module *(*f)(const char *, Globals *, Parametres *, int)) {
    return [f] { f("x", nullptr, nullptr, 0); };
  };
  auto an = [](Module *(*f)(ParametresAnalyseur *, Globals *, int, int)) {
    return [f] { f(nullptr, nullptr, 0, 0); };
  };
  auto tf = [&](Module *(*f)(ParametresFiltre *, std::vector<APTransfer> &, bool &, bool,
                             Combine_Mode, bool, Globals *, int, int)) {
    return [&, f] { f(nullptr, t.v, out, false, mode, false, nullptr, 0, 0); };
  };
  auto sf = [](Module *(*f)(ParametresFiltre *, bool, Globals *, int, int)) {
    return [f] { f(nullptr, false, nullptr, 0, 0); };
  };
  const Refusal cases[] = {
      {"iir filter not available in this version of Tornel!\n", td(new_iir)},
      {"tremolo effect not available in this version of Tornel!\n", td(new_tremolo)},
      {"env follower not available in this version of Tornel!\n", td(new_envfollow)},
      {"gain follower not available in this version of Tornel!\n", td(new_gainfollow)},
      {"reassigned fft analysis is not available in this version of Tornel!\n", an(new_reass_fft)},
      {"freeze analysis is not available in this version of Tornel!\n", an(new_freeze)},
      {"newfreeze analysis is not available in this version of Tornel!\n", an(new_newfreeze)},
      {"pic analysis is not available in this version of Tornel!\n", an(new_pic)},
      {"mask analysis is not available in this version of Tornel!\n", an(new_mask)},
      {"percussive f0 analysis is not available in this version of Tornel!\n", an(new_f0p)},
      {"ced analysis is not available in this version of Tornel!\n", an(new_ced)},
      {"formant analysis is not available in this version of Tornel!\n", an(new_formant)},
      {"formant_ced analysis is not available in this version of Tornel!\n", an(new_formant_ced)},
      {"formant_tenv analysis is not available in this version of Tornel!\n", an(new_formant_tenv)},
      {"ar filter is not available in this version of Tornel!\n", tf(new_ar)},
      {"band filter is not available in this version of Tornel!\n", tf(new_bande)},
      {"breakpt filter is not available in this version of Tornel!\n", tf(new_breakpt)},
      {"envscal filter is not available in this version of Tornel!\n", tf(new_envscal)},
      {"harmony filter is not available in this version of Tornel!\n", tf(new_harmony)},
      {"gabarit filter is not available in this version of Tornel!\n", tf(new_gabarit)},
      {"comgab filter is not available in this version of Tornel!\n", tf(new_comgab)},
      {"surface filter is not available in this version of Tornel!\n", tf(new_surface)},
      {"fifof filter is not available in this version of Tornel!\n", tf(new_fifof)},
      {"fof filter is not available in this version of Tornel!\n", tf(new_fof)},
      {"Voice conversion filter is not available in this version of Tornel!\n", tf(new_vconv)},
      {"fshift filter is not available in this version of Tornel!\n", sf(new_fshift)},
      {"subtract filter is not available in this version of Tornel!\n", sf(new_subtract)},
      {"clipping filter is not available in this version of Tornel!\n", sf(new_clipping)},
      {"denoise filter is not available in this version of Tornel!\n", sf(new_denoise)},
  };
  EXPECT_EQ(std::size(cases), 29u);
  for (const Refusal &c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.text;
    } catch (const trn_2_103_6::InternalError &e) {
      EXPECT_EQ(e.what(), "Tornel::InternalError::" + c.text);
      EXPECT_EQ(e.getType(), 33);
      EXPECT_EQ(e.getCode(), -1);
    }
  }
}

TEST(Factories, MessageDieStops)
{
  auto oc = [](Module *(*f)(Globals *, int)) { return [f] { f(nullptr, 0); }; };
  const Refusal cases[] = {
      {" ica-num-num  module not available! \n", [] { new_canal_num_num(nullptr, nullptr, 0, 0); }},
      {" ica-num-pos  module not available! \n", [] { new_canal_num_pos(nullptr, nullptr, 0, 0); }},
      {" icadata  module not available! \n",
       [] { new_canal_data(nullptr, nullptr, nullptr, nullptr, 0, 0); }},
      {"ocanal/outfile/ocanal-son not available", oc(new_ocanal_son)},
      {"ocanal/outfile/oca-data-transients not available", oc(new_oca_data_transient)},
      {"ocanal/outfile/oca-data-vuf not available", oc(new_oca_data_vuf)},
      {"ocanal/outfile/oca-data-ampfreq not available", oc(new_oca_data_ampfreq)},
      {"ocanal/outfile/oca-data-ampphase not available", oc(new_oca_data_ampphase)},
      {"ocanal/outfile/oca-data-cxx not available", oc(new_oca_data_complex)},
      {"ocanal/outfile/oca-data-f0 not available", oc(new_oca_data_f0)},
      {"ocanal/outfile/oca-data-formant not available", oc(new_oca_data_formant)},
      {"ocanal/outfile/oca-data-lpc not available", [] { new_oca_data_lpc(nullptr, 0, 0); }},
      {"ocanal/outfile/oca-data-mask not available", oc(new_oca_data_mask)},
      {"ocanal/outfile/oca-data-glottis not available", oc(new_oca_data_glottis)},
  };
  EXPECT_EQ(std::size(cases), 14u);
  for (const Refusal &c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.text;
    } catch (const trn_2_103_6::KernelExit &e) {
      EXPECT_EQ(e.what(), c.text);
      EXPECT_EQ(e.getType(), 17);
      EXPECT_EQ(e.getCode(), -42);
    }
  }
}

} // namespace
