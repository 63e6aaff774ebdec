// Times in milliseconds and frame positions of a sampled track: the one pair
// of conversions that every reader, writer and search of the container uses,
// so that the time of a frame goes back to that frame.
//
// A frame's time is a rounding error or two from its exact value. The frame
// of a time takes that error as none: "the last frame at or before" a time
// within a relative 2^-44 of a frame's position is that frame, and its
// neighbour below only from there on. Between frames a time keeps the frame
// before it (at 44.1 kHz 0.03 ms is frame 1: 1.323 frames).
#ifndef KELO_FRAME_TIME_H
#define KELO_FRAME_TIME_H

#include <cmath>

// Inline: the clients' searches call these per audio sample.
namespace kelo_frame_time_detail {

// The most rounding error that a position of times of this magnitude holds:
// a few units of the last place of |ms| + |base| (the times' own roundings,
// their difference, the two products), here 2^-44 of it, 256 such units:
// below 2^-13 of a frame up to 2^31 frames.
inline double slack(double ms, double base, double rate)
{
  const double s = (std::fabs(ms) + std::fabs(base)) * 0.001 * std::fabs(rate) * 0x1p-44;
  return std::isfinite(s) ? s : 0.0;
}

} // namespace kelo_frame_time_detail

// The time in ms of frame position `frames` at `rate` Hz, from 0 ms.
inline double keloFrameTime_ms(double frames, double rate)
{
  return frames * 1000.0 / rate;
}

// The most |offset| in ms of a track at `rate` Hz whose frames' times go back
// to their frames: the time of 2^31 frames. A time of up to 2^33 frames (that
// offset, 2^31 frames of the track and 2^32 after them, a cue point's most)
// holds a slack below 2^-10 of a frame, thousands of times its rounding error.
inline double keloFrameTime_maxOffset(double rate)
{
  return keloFrameTime_ms(0x1p31, rate);
}

// The frame position (fractional) of a time in ms after a start time `base`.
inline double keloFrameTime_position(double ms, double base, double rate)
{
  return (ms - base) * 0.001 * rate;
}

// The last frame position at or before the time (the floor of its position,
// a rounding error below a frame taken as that frame); may be negative or
// past the frames: the caller clips. NaN for a NaN time.
inline double keloFrameTime_floor(double ms, double base, double rate)
{
  return std::floor(keloFrameTime_position(ms, base, rate) +
                    kelo_frame_time_detail::slack(ms, base, rate));
}

// The first frame position at or after the time (the ceiling, a rounding
// error above a frame taken as that frame).
inline double keloFrameTime_ceil(double ms, double base, double rate)
{
  return std::ceil(keloFrameTime_position(ms, base, rate) -
                   kelo_frame_time_detail::slack(ms, base, rate));
}

#endif
