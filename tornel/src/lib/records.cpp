// The record form of getOutput: entries of the output queue copied into the
// caller's records while the first entry has the asked type, each entry then
// moved to the queue's free list for the producer to reuse.
#include <algorithm>
#include <climits>

#include "tornel/kernel/IODataFrameTag.h"
#include "tornel/kernel/fpmode.h"
#include "tornel/kernel/trn.h"
#include "tornel/lib/trnlib.h"
#include "trnlib_internal.h"

namespace trn_2_103_6 {

using namespace trn_internal;

namespace {

// Ties a caller's record type to the queue entry it is read from: Tagged is the entry type, tag
// the value such an entry must carry, fill the copy. The primary template has no definition, so a
// record type without a specialization below fails to compile.
template <class R> struct Record;

template <class D, class S> void head(D &d, const S &s)
{
  d.channel = s.channel;
  d.time = s.time;
}

// A null destination skips that field, so a caller can ask for some arrays only. The whole source
// is copied with no capacity to check against, so a non-null destination must have room for
// src.size() elements.
template <class V, class T> void copyTo(T *dst, const V &src)
{
  if (dst)
    std::copy(src.begin(), src.end(), dst);
}

template <> struct Record<ComplexSpecInfo> {
  using Tagged = ComplexSpecInfoTagged;
  static constexpr std::int32_t tag = TAG_COMPLEX;
  static void fill(ComplexSpecInfo &d, const Tagged &s)
  {
    head(d, s);
    d.spectrum = s.spectrum;
  }
};
// Shares its tag and entry type with ComplexSpecInfo, so either form can take the same entries.
// This one writes into memory the caller supplies.
template <> struct Record<ComplexSpecInfoNoVector> {
  using Tagged = ComplexSpecInfoTagged;
  static constexpr std::int32_t tag = TAG_COMPLEX;
  static void fill(ComplexSpecInfoNoVector &d, const Tagged &s)
  {
    head(d, s);
    copyTo(d.spectrum, s.spectrum);
  }
};
template <> struct Record<AmPhFrSpecInfo> {
  using Tagged = AmPhFrSpecInfoTagged;
  static constexpr std::int32_t tag = TAG_AMPHFR;
  static void fill(AmPhFrSpecInfo &d, const Tagged &s)
  {
    head(d, s);
    d.kindFlag = s.kindFlag;
    d.amplitudes = s.amplitudes;
    d.phases = s.phases;
    d.frequencies = s.frequencies;
  }
};
template <> struct Record<AmPhFrSpecInfoNoVector> {
  using Tagged = AmPhFrSpecInfoTagged;
  static constexpr std::int32_t tag = TAG_AMPHFR;
  static void fill(AmPhFrSpecInfoNoVector &d, const Tagged &s)
  {
    head(d, s);
    d.kindFlag = s.kindFlag;
    copyTo(d.amplitudes, s.amplitudes);
    copyTo(d.phases, s.phases);
    copyTo(d.frequencies, s.frequencies);
  }
};
template <> struct Record<AmpldBSpecInfo> {
  using Tagged = AmpldBSpecInfoTagged;
  static constexpr std::int32_t tag = TAG_AMPLDB;
  static void fill(AmpldBSpecInfo &d, const Tagged &s)
  {
    head(d, s);
    d.amplitudes = s.amplitudes;
  }
};
template <> struct Record<AmpldBSpecInfoNoVector> {
  using Tagged = AmpldBSpecInfoTagged;
  static constexpr std::int32_t tag = TAG_AMPLDB;
  static void fill(AmpldBSpecInfoNoVector &d, const Tagged &s)
  {
    head(d, s);
    copyTo(d.amplitudes, s.amplitudes);
  }
};
template <> struct Record<F0Info> {
  using Tagged = F0InfoTagged;
  static constexpr std::int32_t tag = TAG_F0;
  // The cast picks out the F0Info part of the entry, so one assignment covers its fields and head
  // isn't needed.
  static void fill(F0Info &d, const Tagged &s) { d = static_cast<const F0Info &>(s); }
};
template <> struct Record<FormantInfo> {
  using Tagged = FormantInfoTagged;
  static constexpr std::int32_t tag = TAG_FORMANT;
  static void fill(FormantInfo &d, const Tagged &s) { d = static_cast<const FormantInfo &>(s); }
};
template <> struct Record<VufInfo> {
  using Tagged = VufInfoTagged;
  static constexpr std::int32_t tag = TAG_VUF;
  static void fill(VufInfo &d, const Tagged &s) { d = static_cast<const VufInfo &>(s); }
};
template <> struct Record<TransientInfo> {
  using Tagged = TransientInfoTagged;
  static constexpr std::int32_t tag = TAG_TRANSIENT;
  static void fill(TransientInfo &d, const Tagged &s) { d = static_cast<const TransientInfo &>(s); }
};
template <> struct Record<ExtendedTransientInfo> {
  using Tagged = TransientInfoTagged;
  static constexpr std::int32_t tag = TAG_TRANSIENT;
  static void fill(ExtendedTransientInfo &d, const Tagged &s)
  {
    head(d, s);
    d.start = s.start;
    d.end = s.end;
    d.values[0] = s.values[0];
    d.values[1] = s.values[1];
    const int rows = s.bands.rows;
    // bandCount reports the rows the entry has, not the rows copied, which lets the caller notice
    // a cut. With 5 rows and a bandCapacity of 3, bandCount is 5 and rows 0 to 2 are written.
    d.bandCount = rows;
    // A negative capacity counts as 0, and then no band is written. bandLow and bandHigh are
    // tested separately, so either may be null.
    const int n = std::min(std::max(d.bandCapacity, 0), rows);
    for (int i = 0; i < n; ++i) {
      if (d.bandLow)
        d.bandLow[i] = s.bands(i, 0);
      if (d.bandHigh)
        d.bandHigh[i] = s.bands(i, 1);
    }
  }
};

template <> struct Record<DataFrame *> {
  using Tagged = DataFrameTagged;
  static constexpr std::int32_t tag = TAG_DATAFRAME;
  // Here the caller's array holds pointers to frames it has set up, and the content goes into the
  // frame pointed to. For a null pointer nothing is copied, yet take still recycles the entry and
  // counts it.
  static void fill(DataFrame *&d, const Tagged &s)
  {
    if (d)
      d->assignTo(s.frame, true);
  }
};

// Takes entries from the front while their tag fits R, and returns how many were taken. An entry
// with another tag stays in front, so a result below count doesn't mean the queue is empty. With
// F0, F0 and VUF entries queued, asking for 5 F0Info gives 2 and a level of 1; the VUF entry must
// be taken with its own record type before anything behind it can be reached.
template <class R> int take(P_handle *h, R *out, int count, int *level)
{
  using Tagged = typename Record<R>::Tagged;
  // On this early return *level is left as it was. A count of 0 passes, and then the call only
  // reports the level.
  if (count < 0 || !h)
    return 0;
  TRNFloatingPointMode fp(
      " int getOutput(P_handle *ph, OTYPE* out, int obuf_frames, int *obuflevel)");
  int got = 0;
  if (h->mDataOutput && h->mDataOutputReady) {
    const std::int32_t tag = Record<R>::tag;
    while (got < count && !h->mOutQueue.empty()) {
      IODataTag *e = h->mOutQueue.front();
      // The tag test is what makes the downcast to Tagged below valid, so it has to come before
      // fill.
      if (!e || e->tag != tag)
        break;
      Record<R>::fill(out[got], *static_cast<Tagged *>(e));
      // Recycling follows the copy because the entry may be reused once it is on the free list.
      h->mOutQueue.recycle_front();
      ++got;
    }
  }
  // Measured after the entries were taken. It counts what remains with whatever tag, not just what
  // this record type could take, and is capped at INT_MAX.
  if (level)
    *level = int(std::min<std::uint64_t>(h->mOutQueue.size(), INT_MAX));
  return got;
}

} // namespace

// Defines one ordinary overload for each record type, since take itself is local to this file. For
// DataFrame * the out parameter becomes a pointer to an array of frame pointers.
#define TORNEL_RECORDS(R)                                                                          \
  int getOutput(P_handle *h, R *out, int count, int *level)                                        \
  {                                                                                                \
    return take(h, out, count, level);                                                             \
  }
TORNEL_RECORDS(ComplexSpecInfo)
TORNEL_RECORDS(ComplexSpecInfoNoVector)
TORNEL_RECORDS(AmPhFrSpecInfo)
TORNEL_RECORDS(AmPhFrSpecInfoNoVector)
TORNEL_RECORDS(TransientInfo)
TORNEL_RECORDS(ExtendedTransientInfo)
TORNEL_RECORDS(F0Info)
TORNEL_RECORDS(FormantInfo)
TORNEL_RECORDS(VufInfo)
TORNEL_RECORDS(AmpldBSpecInfo)
TORNEL_RECORDS(AmpldBSpecInfoNoVector)
TORNEL_RECORDS(DataFrame *)
#undef TORNEL_RECORDS

} // namespace trn_2_103_6
