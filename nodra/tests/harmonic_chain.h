// The harmonic chain over the test template: windowed frame -> FFT -> f0 ->
// harmonic mapping -> model -> multi-spectrum, inharmonicity and harmonic
// energy, in a space at 22050 Hz with a 1024-sample window and FFT.
#ifndef NODRA_TESTS_HARMONIC_CHAIN_H
#define NODRA_TESTS_HARMONIC_CHAIN_H

#include <memory>

#include "chain.h"
#include "nodra/FD_Harmonic.h"

namespace harmonic {
using namespace chain;
namespace u = quenordescriptor_float::utils;

struct F0D : LLD<F0D, FFT_t> {
  explicit F0D(ModelingSpace *s) : LLD<F0D, FFT_t>(s, 1, 1), f0(s->sampleRate, 3000, 200, 1000, 1)
  {}
  const char *name() const override { return "FundamentalFrequency"; }
  // The FFT length is known only from the source, so this second step completes what the
  // constructor began.
  void init(fft_list_s *) override { f0.init(space->sampleRate, source<FFT_t>().dimensions); }
  void compute(const Reader &r, const Writer &w) { f0(r, w); }
  u::FD_F0 f0;
};

struct MapD : LLD<MapD, FFT_t, F0D>, MultiVariationDescriptor<3> {
  explicit MapD(ModelingSpace *s) : LLD<MapD, FFT_t, F0D>(s, -1, 3), mapping(*s) {}
  const char *name() const override { return "HarmonicMapping"; }
  void init(fft_list_s *) override
  {
    variations = complete();
    // Takes the FFT length, window gain and lowest f0 from descriptors that must be set up
    // earlier; PAS_t is reached through FFT_t.
    mapping.init(source<FFT_t>().dimensions, source<PAS_t>().gain, source<F0D>().f0.min_f0(), map);
    // Asked only after mapping.init(), which receives the values the partial count can depend on.
    defineSize(mapping.max_partials());
  }
  void compute(const Reader &fft, const Reader &f0, const Writer &w) { mapping(fft, f0, w); }
  u::FD_HarmonicMapping mapping;
};

struct ModelD : LLD<ModelD, MapD>, MultiVariationDescriptor<3> {
  explicit ModelD(ModelingSpace *s) : LLD<ModelD, MapD>(s, -1, 3), model(false) {}
  const char *name() const override { return "HarmonicModel"; }
  void requestVariations() override
  {
    // Own variations are settled before MapD is asked for what they need; HMSD and HED must have
    // placed their marks by then.
    variations = complete();
    model.request_variations(source<MapD>(), *this);
  }
  void init(fft_list_s *) override
  {
    // MapD starts at -1 rows, so its size can be copied only after its own init() has run.
    defineSize(source<MapD>().dimensions);
    model.init(source<MapD>().map, map);
  }
  void compute(const Reader &r, const Writer &w) { model(r, w); }
  u::FD_HarmonicModel model;
};

// Computes all five variations.
struct HMSD : LLD<HMSD, ModelD>, MultiVariationDescriptor<5> {
  explicit HMSD(ModelingSpace *s, int harmonics = 20)
      : LLD<HMSD, ModelD>(s, harmonics, 5),
        hms(harmonics)
  {
    // Marks all five in the constructor, ahead of the request phase, so the outcome does not
    // depend on which dependents exist.
    fill_map(map, 5, 0);
  }
  const char *name() const override { return "HarmonicMultiSpectrum"; }
  void requestVariations() override
  {
    variations = complete();
    hms.request_variations(source<ModelD>(), *this);
  }
  void init(fft_list_s *) override
  {
    // Shares the model's hold and map, so ModelD has to be initialised first.
    hms.init(variations, source<ModelD>().model.hold, source<ModelD>().map);
  }
  void compute(const Reader &r, const Writer &w) { hms(r, w); }
  u::FD_HarmonicMultiSpectrum hms;
};

struct InhD : LLD<InhD, HMSD, F0D> {
  explicit InhD(ModelingSpace *s) : LLD<InhD, HMSD, F0D>(s, 1, 1) {}
  const char *name() const override { return "Inharmonicity"; }
  // With a single variation of its own there is nothing to complete; it only passes its needs on
  // to HMSD, whose map it reads in init().
  void requestVariations() override { inh.request_variations(source<HMSD>()); }
  void init(fft_list_s *) override { inh.init(source<HMSD>().map); }
  void compute(const Reader &m, const Reader &f0, const Writer &w) { inh(m, f0, w); }
  u::FD_Inharmonicity inh;
};

struct HED : LLD<HED, ModelD> {
  explicit HED(ModelingSpace *s) : LLD<HED, ModelD>(s, 1, 1) {}
  const char *name() const override { return "HarmonicEnergy"; }
  // Marks variation 0 of the model directly, which must precede ModelD's complete().
  void requestVariations() override { source<ModelD>()[0] = 0; }
  void compute(const Reader &r, const Writer &w) { u::FD_SpectralEnergy(r, w); }
};

inline std::unique_ptr<ModelingSpace> space()
{
  // Static storage keeps the pointers handed to b valid after this function returns.
  static const float bands[] = {0, 100};
  static const int ld = 2;
  dorix::exDoriXMatrix<const float> b(bands, 2, &ld, 1);
  // Window and hop are given in seconds, about 46.4 ms and 23.2 ms. The float literals matter:
  // 1024 / 22050 in integers would be 0.
  return std::make_unique<ModelingSpace>(22050, 22050, 11025, 1024.0f / 22050, 512.0f / 22050,
                                         ModelingSpace::ChromaInit(), false, 512, 0, 24, b, 14, 12,
                                         20, 0);
}

// The whole chain in one space.
struct Chain {
  // Members are built in declaration order, so the space exists before the descriptors that take
  // its pointer, and sources come before their dependents. Destruction runs in reverse, so the
  // space goes last.
  std::unique_ptr<ModelingSpace> s = space();
  PAS_t pas{s.get(), blackman};
  FFT_t fft{s.get(), 0};
  F0D f0{s.get()};
  MapD mapping{s.get()};
  ModelD model{s.get()};
  HMSD hms{s.get()};
  InhD inh{s.get()};
  HED he{s.get()};
  // Runs after every member is constructed, so the whole chain is present when the space is
  // initialised.
  Chain() { s->init(nullptr, -1, 0, 0); }

  // The key is the typeid of a descriptor in this chain. The result refers to the stored frame and
  // is not a copy.
  const dorix::DoriXMatrix<float> &latest(const std::type_info &key) const
  {
    const LLDMetaInfo *m = s->meta(key);
    // position counts from one, so 3 selects frames[2]. At least one frame must have been
    // computed, as a position of 0 would turn into a huge index.
    return *m->frames[static_cast<size_t>(m->position - 1)];
  }
};

} // namespace harmonic

#endif
