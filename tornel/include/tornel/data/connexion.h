// The connection between engine modules: a data frame that the writing module
// fills each hop and the readers take from. Its buffer mBD is read according
// to the representation code mCode, through strided views, with a frequency
// vector and per-bin side vectors.
#ifndef TORNEL_DATA_CONNEXION_H
#define TORNEL_DATA_CONNEXION_H

#include <vector>

#include "dorix/dorix_containers.h"
#include "tornel/data/FrameHeader.h"

class Module;

// Representation codes (bits 0x1f00 of mCode).
enum FrameRepresentationE : int {
  eCOMPLEX_REP = 0x100,
  eAMPPHAS_REP = 0x200,
  eAMPFREQ_REP = 0x400,
  eAMPFREPS_REP = 0x800,
  eSIGNAL_REP = 0x1000,
  eMULTI_REP = 0x1f00,
};

// Frame class tags.
enum FrameTagE : int {
  TAG_DATAFRAME = 0,
  TAG_DATAFRAMEANA = 1,
  TAG_FFTFRAME = 2,
  TAG_ANAFRAME = 3,
  TAG_SYNTHFRAME = 4,
};

class DataFrame {
public:
  using allocator_type = dorix::allocator::aligned_allocator<float>;

  explicit DataFrame(bool hasExt, const allocator_type &alloc = allocator_type());
  DataFrame(int size, int code, bool hasExt, const allocator_type &alloc = allocator_type());
  DataFrame(const DataFrame &src);
  DataFrame &operator=(const DataFrame &) = delete;

  // Exchanges the supplementary data (zero marks, frequency use, per-bin
  // side vectors) with other.
  virtual void swapSuppData(DataFrame *other);
  virtual DataFrame *clone() const;
  virtual ~DataFrame() = default;
  // Copies src into this frame; full: the writer and readers too. The tag
  // and the header's mHasExt stay.
  virtual DataFrame &assignTo(const DataFrame &src, bool full);

  // Gives mBD n values (raising mConnLimit when grow is set) and sizes or
  // reserves the side vectors the code needs; rebuilds the views.
  void resize(int n, bool grow);
  // True for the analysis frame classes (tags 1 and 3).
  bool isAnalysisFrame() const { return (mTag | 2) == 3; }

  int mTag = TAG_DATAFRAME;
  FrameHeader fhead;
  int mConnLimit = 0;
  int mCode = 0;
  int mWriterType = 0xb00;
  Module *mWriter = nullptr;
  std::vector<Module *, dorix::allocator::aligned_allocator<Module *>> mReaders;
  bool mZero = false;
  bool mSomeZeros = false;
  dorix::DoriXVectorDC<float> mBD;
  dorix::VectorRange<dorix::cplx<float>> mCplx;
  dorix::VectorSlice<float> mAmp;
  dorix::VectorSlice<float> mPha;
  dorix::DoriXVectorDC<float> mFre;
  dorix::DoriXVectorDC<signed char> mvBinPhaseSync;
  dorix::DoriXVectorDC<signed char> mvBinChannelSync;
  dorix::DoriXVectorDC<dorix::BoolEl> mvTransientBins;
  dorix::DoriXVectorDC<unsigned char> mvBinClass;
  bool mUseFreq = false;

  // The amplitude, phase and complex views on the current mBD.
  void rebuildViews();
};

// A new connection; a failed allocation ends the run with
// "connexion:allocerror".
DataFrame *new_connexion(int size, int code, bool hasExt,
                         const DataFrame::allocator_type &alloc = DataFrame::allocator_type());
// Prints the frame's header times, code, marks and the means of its vectors.
void print_connexion(DataFrame *frame);
const char *version_connexion();

#endif
