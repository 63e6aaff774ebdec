// One grain of the synthesis: a data frame decoded from an analysis frame
// into a windowed time grain (code 0x1000), or into amplitude/phase pairs
// whose phases are still to be finished (code 0x200), with its place on the
// output axis, its window and its phase-synchronisation state.
#ifndef TORNEL_SYNTHESIS_SYNTHFRAME_H
#define TORNEL_SYNTHESIS_SYNTHFRAME_H

#include <cstdint>

#include "dorix/dorix_containers.h"
#include "dorix/dorix_types.h"
#include "tornel/data/connexion.h"

class Module_Synthese;

class SynthFrame : public DataFrame {
public:
  // An empty frame with its extended header.
  explicit SynthFrame(const allocator_type &alloc = allocator_type());
  // fftSize + 2 floats, code 0, no extended header.
  SynthFrame(Module_Synthese *owner, int winsize, int headerValue, int fftSize, double sampleRate,
             const allocator_type &alloc = allocator_type());
  SynthFrame(const SynthFrame &src);
  explicit SynthFrame(const DataFrame &src);
  SynthFrame &operator=(const SynthFrame &) = delete;
  DataFrame *clone() const override;
  ~SynthFrame() override;
  // The data frame part, then the grain's window and flags from a synthesis
  // frame, or the window size of the extended header of another frame.
  DataFrame &assignTo(const DataFrame &src, bool full) override;

  // Decoding (synthese-fft).
  void decode(Module_Synthese *m, DataFrame *src, std::int64_t startpos, bool phaseOnlyRequest,
              bool use, double phaseAdvance);
  void freqtocarRedirector(Module_Synthese *m, const DataFrame &src,
                           dorix::DoriXVector<float> &phases, bool sync, bool phaseOnly);
  void decodeFreq(const DataFrame &src, const dorix::DoriXVectorDC<float> &freqs,
                  dorix::DoriXVector<float> &phases, double advance);
  void vec_decodeFreq(const DataFrame &src, const dorix::DoriXVectorDC<float> &freqs,
                      dorix::DoriXVector<float> &phases, double advance);
  void mapAndPolToCarPac(const DataFrame &src, dorix::DoriXVector<float> &phases,
                         dorix::DoriXVector<float> &work);
  void mapBins(const dorix::DoriXVectorDC<int> &map, dorix::DoriXVector<dorix::cplx<float>> &work);
  // Amplitude/phase pairs into the packed complex view; true_tag removes the
  // linear phase of a window of winsize samples.
  template <class A, class Tag>
  void amppha_to_carpac(const A &amp, const dorix::DoriXVector<float> &phases, int winsize, Tag);
  template <class Tag>
  void vec_amppha_to_carpac(const dorix::VectorSlice<float> &amp,
                            const dorix::DoriXVector<float> &phases, int winsize, Tag);
  void fillAfterMapping(dorix::DoriXVector<float> &a, dorix::DoriXVector<float> &b,
                        Module_Synthese *m);

  // Phase synchronisation within the frame and across channels (synthese-icps).
  void syncPhasesInFrame(const DataFrame &src, dorix::DoriXVector<float> &phases, bool phaseOnly,
                         bool skipInterChannel);
  int prepareInterChannelPS(const DataFrame &src, dorix::DoriXVector<float> &phases);

  // Randomisation of the unvoiced band (synthese_shape.cpp).
  bool needPhaseRandomization(double stretch, const DataFrame &src) const;
  template <class P>
  void post_process_unmapped_phases(const DataFrame &src, P &phases, dorix::DoriXVector<float> &tmp,
                                    dorix::DoriXVector<float> &conv);
  template <class P>
  void randomize_phase_in_amppha_frame(
      P &phases, dorix::DoriXVector<float> &tmp, dorix::VectorSlice<float> &amp,
      dorix::DoriXVector<float> &conv, dorix::DoriXVector<float> &ownerPhases, float r0, float r1,
      float r2, double advance, int cutBin, int endBin, const dorix::DoriXVector<float> &previous,
      const dorix::DoriXVectorDC<float> &freqs, const dorix::DoriXVector<float> &comp,
      const dorix::DoriXVectorDC<unsigned char> &freeBins, bool shapeOn);

  Module_Synthese *owner = nullptr;
  int windowIndex = 0;
  dorix::DoriXVectorDC<int> mBinMap;
  int winsize = 0;
  double vuFreq = -1.0;
  int outputOffset = 0;
  std::int64_t startpos = 0;
  double phaseAdvance = 0;
  double stretch = 1.0;
  bool use = true;
  bool dup = false;
  dorix::DoriXVector<float> relPhases;

  std::int64_t endpos() const { return startpos + winsize; }
};

// The index of the window of the module's window slot whose size is nearest
// to size; equal distances give the lower index.
int getWindowIndex(Module_Synthese *module, int size);

const char *version_synthframe();
const char *version_synthese_fft();

#endif
