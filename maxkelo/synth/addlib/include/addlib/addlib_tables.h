// Source tables of the additive engine: the frames, row counts and time tags
// of container tracks, read where the caller keeps them (in one run of frames
// or in blocks of frames).
#ifndef ADDLIB_TABLES_H
#define ADDLIB_TABLES_H

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace addlib {

// One block of a table's frames: their values (values per frame each), time
// tags and row counts (either may be none).
struct frame_block {
  const float *values = nullptr;
  const double *time_tags = nullptr;
  const int32_t *rows = nullptr;
};

// One track of one buffer. An empty table has no size pointer.
template <class Track> struct source_tables {
  Track *track = nullptr;
  const int32_t *size = nullptr; // committed frame count, read at every use
  int values_per_frame = 1;
  double rate = 0.0;   // 1 / period, 0 when the period is 0
  double period = 0.0; // seconds
  double begin_time = 0.0;
  int first_index = 0;
  const double *time_tags = nullptr; // milliseconds
  int time_tag_stride = 1;
  double time_tag_scale = 0.001;
  // Partials: the first row of frame 0 of each column, stride the column count.
  const float *index_column = nullptr;
  const float *frequency_column = nullptr;
  const float *amplitude_column = nullptr;
  const float *phase_column = nullptr;
  int column_stride = 1;
  int rows = 0;
  const int32_t *frame_rows = nullptr; // row count of frame i at i * frame_rows_stride
  int frame_rows_stride = 0;
  // Envelope and residual: the track's values.
  const float *values = nullptr;
  int values_stride = 1;
  // Frames in blocks, when set: frame i is frame i & (2^block_shift - 1) of
  // blocks[i >> block_shift]. The column, values, time-tag and per-frame row
  // pointers above then point into block 0: they give a value's place within
  // a frame and whether the table has it (a fixed row count, stride 0, stays).
  const frame_block *blocks = nullptr;
  int block_shift = 0;
  // Frames in blocks kept in the order of a ring's storage: frame i is
  // stored frame i + ring_start, less ring_storage when it reaches that. A
  // table that is no wrapped ring has start 0 (and storage INT_MAX).
  int ring_start = 0;
  int ring_storage = INT_MAX;

  int get_size() const { return size ? *size : 0; }
  // Where frame i is among the blocks.
  std::ptrdiff_t stored(std::ptrdiff_t i) const
  {
    const std::ptrdiff_t s = i + ring_start;
    return s < ring_storage ? s : s - ring_storage;
  }
  // Frame i's value of a column (a column pointer above, or `values`).
  const float *at_frame(const float *column, std::ptrdiff_t i) const
  {
    if (!blocks)
      return column + i * values_per_frame;
    const std::ptrdiff_t s = stored(i);
    const std::ptrdiff_t within = s & ((std::ptrdiff_t(1) << block_shift) - 1);
    return blocks[s >> block_shift].values + within * values_per_frame +
           (column - blocks[0].values);
  }
  // Row count of frame i.
  int rows_of(std::ptrdiff_t i) const
  {
    if (!frame_rows)
      return rows;
    if (blocks && frame_rows_stride != 0) {
      const std::ptrdiff_t s = stored(i);
      return blocks[s >> block_shift].rows[s & ((std::ptrdiff_t(1) << block_shift) - 1)];
    }
    return frame_rows[i * frame_rows_stride];
  }
  double time_of(int i) const
  {
    if (time_tags) {
      if (blocks) {
        const std::ptrdiff_t s = stored(i);
        return blocks[s >> block_shift].time_tags[s & ((std::ptrdiff_t(1) << block_shift) - 1)] *
               time_tag_scale;
      }
      return time_tags[static_cast<std::ptrdiff_t>(i) * time_tag_stride] * time_tag_scale;
    }
    return (i - first_index) * period + begin_time;
  }
  // Frames around time t and their weights (w0 above 1 before the first tag).
  void get_frame_interpolation_at_time(double t, int &frame0, int &frame1, double &w0,
                                       double &w1) const
  {
    const int last = size ? *size - 1 : -1;
    double c = first_index + (t - begin_time) * rate;
    if (c > last)
      c = last;
    if (!(c >= 0.0))
      c = 0.0;
    frame0 = static_cast<int>(std::floor(c));
    double t0, t1;
    if (!time_tags) {
      frame1 = static_cast<int>(std::ceil(c));
      t0 = time_of(frame0);
      t1 = time_of(frame1);
    } else {
      if (last < 0) {
        frame0 = frame1 = 0;
        w0 = 1.0;
        w1 = 0.0;
        return;
      }
      t0 = time_of(frame0);
      while (frame0 < last && t0 < t)
        t0 = time_of(++frame0);
      while (frame0 > 0 && t < t0)
        t0 = time_of(--frame0);
      frame1 = frame0 + 1 < last ? frame0 + 1 : last;
      t1 = time_of(frame1);
    }
    w0 = t1 != t0 ? (t1 - t) / (t1 - t0) : 1.0;
    w1 = 1.0 - w0;
  }
};

// The tables of one container buffer.
template <class Track> struct composite_tables {
  source_tables<Track> partials, envelope, residual, fourth;

  const source_tables<Track> *first_filled() const
  {
    const source_tables<Track> *order[4] = {&residual, &partials, &fourth, &envelope};
    for (const auto *t : order)
      if (t->get_size() > 0)
        return t;
    return nullptr;
  }
  double get_time_begin() const
  {
    const source_tables<Track> *t = first_filled();
    return t ? t->time_of(0) : 0.0;
  }
  double get_time_end() const
  {
    const source_tables<Track> *t = first_filled();
    return t ? t->time_of(t->get_size() - 1) : 0.0;
  }
};

} // namespace addlib

#endif
