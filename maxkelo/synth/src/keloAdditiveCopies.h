// The copies "kelo.additive~" plays of its tracks: a track's frames in the
// order of its storage (a ring's play order starts where its oldest frame is
// stored), in blocks of about 64 KiB that the copies made one after another
// share, so that an edit copies the blocks it changed, an append the frames
// it added and an append to a full ring the frames it overwrote, not the
// track. Made and freed on the main thread; the audio thread reads them
// through the blocks of its tables.
#ifndef KELOSYNTH_KELO_ADDITIVE_COPIES_H
#define KELOSYNTH_KELO_ADDITIVE_COPIES_H

#include "addlib/addlib_tables.h"
#include "kelodata/keloTrack.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace keloadditive {

// What changed in a track since its last copy, frames numbered as they are
// stored.
struct Changes {
  static constexpr int kRanges = 16;
  struct Range {
    int first, end;
  };
  int from = 0; // frames from here on may have changed (0: every frame, INT_MAX: none)
  int ranges = 0;
  Range range[kRanges]; // frames rewritten in place, [first, end)
  int tail = -1;        // where a ring's oldest frame was stored when last noted (-1: not noted)
};

// No change yet: what one change of a track is gathered in before it is noted.
Changes noChanges();
// Every frame of c from `frame` on may have changed.
void changedFrom(Changes &c, int frame);
// Frames [first, first + count) of c were rewritten in place; a range past
// the room for them joins its nearest neighbour.
void changedRange(Changes &c, int first, int count);

// The changes of one track, noted by its listener (on whichever thread made
// the edit) and taken by the next copy. Takes no lock that may wait: a flag
// held for a few instructions on either side.
class ChangeLog {
public:
  // The changes of c added, with where a ring's oldest frame was stored then
  // (its tail, when c has one): the next take() has all of them or none.
  void note(const Changes &c);
  // The changes noted, the log left empty.
  Changes take();

private:
  void lock();
  void unlock();
  bool busy_ = false;
  Changes changes_; // from 0: the first copy copies every frame
};

struct Block;

// A copy of a track's first `count` stored frames. Frames below `count`
// never change once written: a set given that count (or less) reads them on
// the audio thread while frames appended to the track are written past it,
// into the last block while its room lasts and into new blocks while the
// table of blocks has room. Any other change makes a new copy that shares the
// blocks it did not change. Shared by the sets and the track's watch; freed on the
// main thread when the last of them lets it go.
struct TrackCopy {
  int refs = 0;
  int32_t count = 0;
  // Where play frame 0 is stored: 0 but in a ring that has wrapped (whose
  // copy holds its whole storage, `count` frames); `played` frames play.
  int32_t start = 0, played = 0;
  int32_t blocks = 0, capacity = 0;            // blocks in use (one at least), room for them
  std::unique_ptr<Block *[]> owned;            // one reference each
  std::unique_ptr<addlib::frame_block[]> view; // what the tables read
  int shift = 0;                               // 2^shift frames a block
  int32_t fixedRows = 0, cols = 0;
  size_t vpf = 0;
  bool tagged = false, varRows = false;
};

// The copy of track k (its first `size` stored frames, size at most its
// storage; `played` of them in play, the first stored at `start`) after
// `changes`: `copy` itself extended in place when only frames past those it
// has changed, they fit and its start holds, else a new copy (one reference
// held) sharing the blocks of `copy` that hold. `copy` (or none) stays with
// those who hold it. Throws std::bad_alloc (nothing changed then but frames
// appended past the count of `copy`).
TrackCopy *update(TrackCopy *copy, const KeLoTrkSt *k, int size, int start, int played,
                  const Changes &changes);

void hold(TrackCopy *c);
void letGo(TrackCopy *c); // none: nothing

// Time tag and row count of play frame i of a copy that has them.
double tagAt(const TrackCopy &c, int i);
int32_t rowsAt(const TrackCopy &c, int i);

} // namespace keloadditive

#endif
