// The additive resynthesis engine: partials, residual and envelopes of
// container tracks, synthesised frame by frame with the FFT-1 method and
// overlap-added at a hop of half a window.
#ifndef ADDLIB_ENGINE_H
#define ADDLIB_ENGINE_H

#include "addlib/addlib_base.h"
#include "addlib/addlib_line_buffer.h"
#include "addlib/addlib_tables.h"
#include "osk/osk_fft.h"
#include "osk/osk_window.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace addlib {

// Kinds handed to the notification callback by bounds_. Stopped means the speed was set to 0,
// reversed that its sign was flipped, and looped that the position was carried to the other end.
enum play_notification_t {
  play_notification_none = 0,
  play_notification_stopped = 1,
  play_notification_reversed = 2,
  play_notification_looped = 3
};

// The engine reads these through take, so a written value counts from the next init or frame that
// takes it. Sample rate, window size, coefs and partials_max are taken in init_ only. Every cell
// starts out as changed, so the first take delivers its default. Cells built without bounds store
// values unclamped.
struct attributes_struct {
  attribute<double> sample_rate{44100.0};
  // Clamped to 64 .. 8192 when set; init_ then rounds down to a power of two.
  attribute<int> window_size{512, 64, 8192};
  attribute<int> coefs{8, 0, INT_MAX};
  attribute<bool> interpolation{true};
  attribute<bool> cyclic{false};
  attribute<int> buffer_index{0};
  list_attribute buffer_weights{};
  list_attribute freq_buffer_weights{{1.0f}};
  list_attribute amp_buffer_weights{{1.0f}};
  list_attribute residual_buffer_weights{{1.0f}};
  attribute<bool> enabled{true};
  attribute<double> position{0.0};
  attribute<double> speed{0.0};
  // With both limits at their defaults the playable range is practically everything from 0
  // upwards. These cells have no bounds of their own, so a negative begin is kept as written.
  attribute<double> begin{DBL_MIN};
  attribute<bool> begin_from_tracks{false};
  attribute<double> end{DBL_MAX};
  attribute<bool> end_from_tracks{false};
  attribute<bool> mute_on_still{false};
  attribute<bool> loop{false};
  attribute<bool> palindrome{false};
  // Voices are allocated for every partial: bounded like the other sizes.
  attribute<int> partials_max{256, 0, 65536};
  // In decibels: 0 gives a factor of 1, and results not above 2^-23 become 0, which switches the
  // partials off.
  attribute<float> partials_gain{0.0f};
  // In midicents: 1200 gives exp(0.693), a factor of 2, one octave up.
  attribute<float> transpose{0.0f};
  attribute<int> first_harmonic{1};
  attribute<float> freq_weight{0.0f};
  list_attribute freqs{};
  attribute<float> f0_weight{0.0f};
  attribute<float> f0{0.0f};
  attribute<float> shift{0.0f};
  attribute<float> shift_weight{0.0f};
  list_attribute shifts{};
  attribute<float> freq_variation{0.0f};
  attribute<float> envelope_weight{0.0f};
  list_attribute envelope{};
  attribute<float> gain_weight{0.0f};
  list_attribute gains{};
  attribute<float> amp_weight{0.0f};
  list_attribute amps{};
  attribute<float> amp_variation{0.0f};
  // Width of the random phase step in turns: 1 spreads it over half a turn to either side.
  attribute<float> phase_variation{0.0f, 0.0f, 1.0f};
  attribute<float> residual_gain{0.0f};
  // Width in the unit of the position: 0.02 moves each frame's read point by up to 0.01 either
  // way.
  attribute<float> residual_position_variation{0.0f, 0.0f, FLT_MAX};
  attribute<float> residual_envelope_weight{0.0f};
  list_attribute residual_envelope{};
  attribute<bool> residual_whitening{false};
  attribute<bool> residual_noise{false};
};

// Resamples L values to M points (linear; first value at 0 Hz, last at Nyquist).
inline void resample_envelope(const std::vector<float> &E, std::vector<float> &out)
{
  const size_t M = out.size(), L = E.size();
  // Returning here also keeps M - 1 below from wrapping round for an empty output.
  if (M == 0)
    return;
  if (L == 0) {
    std::fill(out.begin(), out.end(), 0.0f);
  } else if (M == 1) {
    out[0] = E[0];
  } else if (L == M) {
    std::copy(E.begin(), E.end(), out.begin());
  } else {
    // M is at least 2 here, so the division is defined. A single input value gives x = 0 for every
    // point, hence a constant envelope.
    const float step = 1.0f / static_cast<float>(M - 1);
    for (size_t i = 0; i < M; ++i) {
      const float x = static_cast<float>(i) * static_cast<float>(L - 1) * step;
      const float lo = std::floor(x), hi = std::ceil(x);
      // The clamp on h covers a product that rounds to just above L - 1, which would otherwise
      // read past the end.
      const size_t l = static_cast<size_t>(lo), h = std::min(static_cast<size_t>(hi), L - 1);
      // With L = 3 and M = 5, x runs 0, 0.5, 1, 1.5, 2; point 1 becomes (E[0] - E[1]) * 0.5 +
      // E[1], the midpoint. Where x is whole both neighbours are the same entry and it is copied.
      out[i] = l == h ? E[l] : (E[l] - E[h]) * (hi - x) + E[h];
    }
  }
}

// The owner sets the tables, calls init and then pull, which runs perform whenever the ring is
// drained. Perform lets frame_cycle_ move the position, apply the limits and build one spectrum,
// residual first and partials on top, then transforms it back and overlaps it into the ring.
// Voices and their phases persist between frames, which keeps a partial continuous. Parameters
// arrive through the public cells; everything else is plain state without locks, so init,
// set_tables and pull must not overlap in time.
template <class I, class T, class S, class Track> class engine {
public:
  using tables_t = composite_tables<Track>;
  using advance_callback_t = void (*)(engine *, void *);
  using notification_callback_t = void (*)(engine *, int kind, void *);

  attributes_struct attributes;

  engine()
  {
    // The low bit keeps the seed from being 0, a state the generator could never leave.
    const uint32_t a = static_cast<uint32_t>(std::rand()) | 1u;
    const uint32_t b = static_cast<uint32_t>(std::rand()) | 1u;
    genA_.seed(a);
    genB_.seed(b);
    voices_.resize(0);
    // A list cell copies up to list_capacity values into its target, so reserving that much here
    // keeps the takes within a frame from allocating.
    for (std::vector<float> *l : {&bufw_, &freqbw_, &ampbw_, &resbw_, &freqs_, &shifts_, &gains_db_,
                                  &lin_gains_, &amps_, &env_list_, &resenv_list_})
      l->reserve(list_capacity);
  }
  ~engine()
  {
    lifecycle_ = 2;
    osk_fft_setup_delete(fwd_);
    osk_fft_setup_delete(inv_);
  }
  // The engine owns its two transform setups through raw pointers; a copy would delete them a
  // second time.
  engine(const engine &) = delete;
  engine &operator=(const engine &) = delete;

  // Called from pull before each new frame, so cells written in the callback already count for
  // that frame.
  void set_advance_callback(advance_callback_t f, void *ud)
  {
    advance_ = f;
    advance_ud_ = ud;
  }
  // Called from bounds_ in the middle of a frame, after position and speed have been updated and
  // before any sound of that frame is built.
  void set_notification_callback(notification_callback_t f, void *ud)
  {
    notify_ = f;
    notify_ud_ = ud;
  }
  // The current source-table set (one composite per container buffer).
  void set_tables(const tables_t *tables, int count)
  {
    // The tables are borrowed, not copied: they must stay alive as long as frames are made. A null
    // pointer forces the count to 0, and frames are then silent.
    tables_ = tables;
    num_tables_ = tables ? count : 0;
  }

  int lifecycle() const { return lifecycle_; }
  int window_size() const { return N_; }
  double sample_rate() const { return sr_; }
  double position() const { return position_; }
  double speed() const { return speed_; }
  double begin() const { return begin_; }
  double end() const { return end_; }
  int coefs() const { return fft1_.coefs(); }
  voices<float> &voice_pool() { return voices_; }
  const std::vector<float> &ring() const { return ring_; }
  int32_t read_index() const { return read_; }
  int32_t write_end() const { return write_end_; }
  const std::vector<float> &window() const { return window_; }
  // Linear gains once a frame has applied the envelope, and zeros while its weight is 0. The
  // partial envelope below stays in decibels.
  const std::vector<float> &residual_envelope_points() const { return resenv_; }
  const std::vector<float> &partial_envelope_points() const { return parenv_; }
  // The frame's spectrum: N/2 + 1 bins (valid after perform).
  const complex_float *spectrum() const
  {
    return reinterpret_cast<const complex_float *>(spectrum_.data());
  }
  const line_buffer &frame() const { return frame_; }

  // Prepares every buffer for the current sample rate, window size and
  // voice count; false (and silence) when memory runs out.
  bool init()
  {
    try {
      return init_();
    } catch (const std::bad_alloc &) {
      // Buffers may be half prepared at this point; state 0 makes pull write zeros and perform
      // return at once.
      lifecycle_ = 0;
      return false;
    }
  }

  // Copies n samples of the output ring, synthesising frames as needed.
  void pull(T *out, int n)
  {
    // Until init has succeeded the output is filled with zeros, so the caller's buffer never keeps
    // old content.
    if (lifecycle_ != 1 || N_ <= 0) {
      std::fill(out, out + n, T(0));
      return;
    }
    int i = 0;
    while (i < n) {
      if (read_ >= write_end_) {
        if (advance_)
          advance_(this, advance_ud_);
        perform();
        // Perform takes write_end_ from N back to N/2, so read_ must wrap as well. With N = 512,
        // both stand at 512 when the ring is drained; after perform they are 0 and 256, and 256
        // samples are ready.
        read_ %= N_;
        if (read_ >= write_end_) { // cannot happen; keeps the loop finite
          std::fill(out + i, out + n, T(0));
          return;
        }
      }
      // At most half a window is ready at a time, so a long request goes round the loop several
      // times and a short one leaves samples for the next call.
      const int k = std::min(n - i, write_end_ - read_);
      for (int j = 0; j < k; ++j)
        out[i + j] = ring_[static_cast<size_t>(read_ + j)];
      read_ += k;
      i += k;
    }
  }

  // One synthesis frame, overlap-added into the output ring.
  void perform()
  {
    if (lifecycle_ != 1 || N_ <= 0)
      return;
    // Taken here and not in frame_cycle_, as that is skipped while disabled. The position
    // therefore stands still until the engine is enabled again.
    attributes.enabled.take(&enabled_);
    bool produced = false;
    if (enabled_ && tables_ && num_tables_ > 0) {
      frame_cycle_(&produced);
    }
    if (produced) {
      osk_fft_real_execute(frame_.data(), spectrum_.data(), static_cast<unsigned>(N_ / 2), inv_,
                           &spectrum_[static_cast<size_t>(N_)]);
    } else {
      // A silent frame still goes through the overlap below, so the second half of the previous
      // frame is played to its end and not cut off.
      std::fill(frame_.begin(), frame_.end(), 0.0f);
    }
    // No window is applied here: residual samples were windowed before their transform and
    // partials are injected as windowed sinusoids.
    const int half = N_ / 2;
    // The half from p holds the tail of the previous frame, so the new first half is added to it.
    // The other half has been read already and is overwritten with the new tail. For N = 512 the
    // frames alternate between p = 0, q = 256 and p = 256, q = 0.
    const int p = write_end_ % N_;
    for (int k = 0; k < half; ++k)
      ring_[static_cast<size_t>(p + k)] += frame_[static_cast<size_t>(k)];
    write_end_ = p + half;
    const int q = (p + half) % N_;
    for (int k = 0; k < half; ++k)
      ring_[static_cast<size_t>(q + k)] = frame_[static_cast<size_t>(half + k)];
  }

private:
  bool init_()
  {
    double sr;
    // The local is set only when take returns true, so the order of the two tests matters. A rate
    // of 0 or below is dropped and the former one stays.
    if (attributes.sample_rate.take(&sr) && sr > 0.0) {
      sr_ = sr;
      sr_inv_ = 1.0 / sr;
    }
    int ws;
    if (attributes.window_size.take(&ws)) {
      ws -= ws % 2;
      // The FFT works on powers of two: a size in between is rounded down.
      int n = 64;
      // 1000 goes 64, 128, 256, 512 and stops, as 1024 would be too large. The cell's lower bound
      // of 64 is the starting value.
      while (n * 2 <= ws)
        n *= 2;
      N_ = n;
    }
    // A real signal of N samples has N/2 + 1 distinct bins: 257 for N = 512. The spectrum needs
    // two floats for each.
    const size_t N = static_cast<size_t>(N_), B = N / 2 + 1;
    window_.assign(N, 0.0f);
    osk_window_hann_weights(window_.data(), static_cast<unsigned>(N));
    resbuf_.assign(N, 0.0f);
    spectrum_.assign(2 * B, 0.0f);
    osk_fft_setup_delete(fwd_);
    // Cleared before the new setup is requested: if that fails and throws, the destructor must not
    // delete the old one again.
    fwd_ = nullptr;
    fwd_scale_ = 1.0f / static_cast<float>(N);
    if (!osk_fft_real_setup_new(&fwd_, osk_fft_real_forward, &fwd_scale_, resbuf_.data(),
                                static_cast<unsigned>(N), spectrum_.data(),
                                static_cast<unsigned>(N), &spectrum_[N]))
      throw std::bad_alloc();
    // At an unchanged size resize keeps the points, where assign would wipe them. The resampled
    // lists are rebuilt only when their weight or list changes, so a second init must not clear
    // them.
    resenv_resampled_.resize(B, 0.0f);
    resenv_.resize(B, 0.0f);
    parenv_resampled_.resize(B, 0.0f);
    parenv_.resize(B, 0.0f);
    int pm;
    if (attributes.partials_max.take(&pm)) {
      voices_.resize(pm);
      const size_t P = static_cast<size_t>(voices_.count());
      wsum_.assign(P, 0.0f);
      freq_.assign(P, 0.0f);
      amp_.assign(P, 0.0f);
      phase_.assign(P, 0);
      harm_.clear();
      harm_.reserve(P);
      // The harmonic list was just emptied and is refilled only when this cell reads as changed.
      attributes.first_harmonic.mark_changed();
      reserve_and_zero_partials();
    }
    int c;
    if (attributes.coefs.take(&c))
      fft1_.set_coefs(c);
    ring_.assign(N, 0.0f);
    // Equal indices mean an empty ring, so the next pull starts by making a frame.
    read_ = write_end_ = 0;
    frame_.assign(N, 0.0f);
    osk_fft_setup_delete(inv_);
    inv_ = nullptr;
    if (!osk_fft_real_setup_new(&inv_, osk_fft_real_inverse, &inv_scale_, spectrum_.data(),
                                static_cast<unsigned>(N / 2), frame_.data(),
                                static_cast<unsigned>(N), &spectrum_[N]))
      throw std::bad_alloc();
    // Drops all voices even if their number did not change, so after an init each partial starts
    // with a new phase.
    voices_.reset();
    // Set last, when every buffer and both setups exist, since pull and perform rely on this
    // alone.
    lifecycle_ = 1;
    return true;
  }

public:
  void reserve_and_zero_partials()
  {
    const size_t P = static_cast<size_t>(voices_.count());
    for (std::vector<float> *l : {&freqs_, &shifts_, &lin_gains_, &amps_}) {
      // Room for the larger of the voice count and a full list, so neither a take nor the gain
      // conversion allocates during a frame.
      l->reserve(std::max(P, list_capacity));
      l->assign(P, 0.0f);
    }
    // The starting phase for tracks without a phase column. Its length also caps the number of
    // list-driven partials at the voice count.
    default_phase_.assign(P, 0.0f);
  }

private:
  // One non-zero weight in any of the four lists is enough; past the end of a list the weight
  // counts as 0. It decides which buffers may narrow begin and end.
  bool active(int b) const
  {
    for (const std::vector<float> *l : {&bufw_, &freqbw_, &ampbw_, &resbw_})
      if (static_cast<size_t>(b) < l->size() && (*l)[static_cast<size_t>(b)] != 0.0f)
        return true;
    return false;
  }

  void notify(int kind)
  {
    if (notify_)
      notify_(this, kind, notify_ud_);
  }

  void frame_cycle_(bool *produced)
  {
    // Speed comes first, as the step below uses it.
    attributes.speed.take(&speed_);
    const double old = position_;
    double p;
    // A written position wins over the advance, so the first frame lands exactly on it. Otherwise
    // the step is one hop: speed 1 with N = 512 at 44100 moves 256 / 44100, about 5.8 ms.
    if (attributes.position.take(&p))
      position_ = p;
    else
      position_ += speed_ * 0.5 * N_ / sr_;

    attributes.buffer_index.take(&buffer_index_);
    const int n = num_tables_;
    // An index past the last buffer selects the last one, and a negative index selects all. With
    // three buffers, 1 gives the range 1 .. 2, 7 gives 2 .. 3 and -1 gives 0 .. 3, ends excluded.
    const int i = buffer_index_ < n ? buffer_index_ : n - 1;
    use_begin_ = i >= 0 ? i : 0;
    use_end_ = i >= 0 ? i + 1 : n;

    attributes.buffer_weights.take(&bufw_);
    attributes.freq_buffer_weights.take(&freqbw_);
    attributes.amp_buffer_weights.take(&ampbw_);
    attributes.residual_buffer_weights.take(&resbw_);

    // In each of these lines take stands to the left of the ||, so an earlier change cannot
    // short-circuit it and leave a cell pending.
    bool changed = attributes.begin_from_tracks.take(&begin_from_tracks_);
    changed = attributes.end_from_tracks.take(&end_from_tracks_) || changed;
    changed = attributes.begin.take(&begin_cell_) || changed;
    changed = attributes.end.take(&end_cell_) || changed;
    // Limits that follow the tracks are worked out anew every frame, as tables, weights and
    // selection can change without these cells changing.
    if (changed || begin_from_tracks_ || end_from_tracks_) {
      double b = begin_cell_, e = end_cell_;
      if (begin_from_tracks_) {
        // Starting values for the case that no buffer is active. Otherwise the latest begin and
        // the earliest end win, the stretch that all active tracks share.
        b = -2147483648.0;
        for (int k = use_begin_; k < use_end_; ++k)
          if (active(k))
            b = std::max(b, tables_[k].get_time_begin());
      }
      if (end_from_tracks_) {
        e = 2147483647.0;
        for (int k = use_begin_; k < use_end_; ++k)
          if (active(k))
            e = std::min(e, tables_[k].get_time_end());
      }
      // Tracks that do not overlap, or limits written the wrong way round, give b > e; swapping
      // keeps the range from being negative.
      if (b > e)
        std::swap(b, e);
      begin_ = b;
      end_ = e;
    }
    attributes.mute_on_still.take(&mute_on_still_);
    attributes.loop.take(&loop_);
    attributes.palindrome.take(&palindrome_);
    // Must run after the limits are known and before both synthesis steps, which read the position
    // and the sign of the speed it leaves.
    bounds_();
    // Tested after bounds_, so a playback that was just stopped at its end is already muted in
    // this frame.
    const bool muted = mute_on_still_ && (position_ == old || speed_ == 0.0);
    // The residual step overwrites or clears the spectrum and the partials are added to it, so
    // this order is fixed. Both results are stored first, so neither step is skipped by the ||
    // below.
    const bool residual = residual_step_(muted);
    const bool partials = partials_step_(muted);
    *produced = partials || residual;
  }

  void bounds_()
  {
    const double range = end_ - begin_;
    // Written as a negation so that a NaN range is caught too. With nothing to play the position
    // is pinned to the end, and the stop is reported only once, as the speed is 0 afterwards.
    if (!(range > 0.0)) {
      position_ = end_;
      if (speed_ != 0.0) {
        speed_ = 0.0;
        notify(play_notification_stopped);
      }
    } else if (position_ <= begin_ && speed_ < 0.0) {
      // With begin 1, end 3 and a position of 0.9 moving back, no loop gives 1, palindrome mirrors
      // to 1.1 and a plain loop adds the range to give 2.9.
      if (!loop_) {
        position_ = begin_;
        speed_ = 0.0;
        notify(play_notification_stopped);
      } else if (palindrome_) {
        speed_ = -speed_;
        position_ = 2.0 * begin_ - position_;
        notify(play_notification_reversed);
      } else {
        // A few additions cover the usual small overshoot; a position more than 16 ranges away is
        // brought back in one go by fmod.
        for (int k = 0; k < 16 && position_ <= begin_; ++k)
          position_ += range;
        if (position_ <= begin_)
          position_ = end_ - std::fmod(begin_ - position_, range);
        notify(play_notification_looped);
      }
    } else if (position_ >= end_ && speed_ > 0.0) {
      if (!loop_) {
        position_ = end_;
        speed_ = 0.0;
        notify(play_notification_stopped);
      } else if (palindrome_) {
        speed_ = -speed_;
        position_ = 2.0 * end_ - position_;
        notify(play_notification_reversed);
      } else {
        // The mirror case of the one above: 3.1 in the range 1 .. 3 becomes 1.1.
        for (int k = 0; k < 16 && position_ >= end_; ++k)
          position_ -= range;
        if (position_ >= end_)
          position_ = begin_ + std::fmod(position_ - begin_, range);
        notify(play_notification_looped);
      }
    }
  }

  bool residual_step_(bool muted)
  {
    float db;
    if (attributes.residual_gain.take(&db))
      gr_ = db_to_lin(db);
    attributes.residual_noise.take(&noise_);
    const bool wrChanged = attributes.residual_envelope_weight.take(&wr_);
    const bool listChanged = attributes.residual_envelope.take(&resenv_list_);
    complex_float *X = reinterpret_cast<complex_float *>(spectrum_.data());
    const int N = N_, B = N / 2 + 1;
    if (muted || gr_ == 0.0f) {
      // The partials are added to this buffer next, so it must be cleared even when there is no
      // residual, or the previous frame would sound again.
      std::fill(spectrum_.begin(), spectrum_.end(), 0.0f);
      return false;
    }
    // Noise replaces the tracks only while the envelope weight is non-zero; with weight 0 the
    // noise switch has no effect and the tracks are read.
    if (wr_ == 0.0f || !noise_) {
      std::fill(resbuf_.begin(), resbuf_.end(), 0.0f);
      attributes.residual_position_variation.take(&posvar_);
      float offset = 0.0f;
      // One draw serves the whole frame, so all buffers move by the same offset and stay aligned
      // with each other.
      if (posvar_ != 0.0f)
        offset = static_cast<float>(genA_.generate()) * posvar_ * random_float::rand_max_inv +
                 (-0.5f * posvar_);
      attributes.cyclic.take(&cyclic_);
      for (int k = use_begin_, j = 0; k < use_end_; ++k, ++j) {
        if (static_cast<size_t>(j) >= resbw_.size())
          break;
        // Weights are counted from the first selected buffer: with only buffer 2 selected, entry 0
        // of the list applies to it.
        const float weight = resbw_[static_cast<size_t>(j)];
        if (weight == 0.0f)
          continue;
        const source_tables<Track> &Q = tables_[k].residual;
        if (!Q.values || Q.rows <= 0)
          continue;
        add_residual_(Q, gr_ * weight, offset);
      }
      osk_fft_real_execute(spectrum_.data(), resbuf_.data(), static_cast<unsigned>(N), fwd_,
                           &spectrum_[static_cast<size_t>(N)]);
      // Imaginary part of bin N/2, which is 0 for a real signal. That part of the array is also
      // handed to the transform, so it is cleared afterwards.
      spectrum_[static_cast<size_t>(N) + 1] = 0.0f;
    }
    if (wr_ != 0.0f && noise_) {
      random_31 g(static_cast<uint32_t>(std::rand()) | 1u);
      for (int k = 0; k < B; ++k) {
        // One index serves both tables, so each bin gets magnitude gr_ and a random phase out of
        // 4096 steps.
        const uint32_t i = g.generate() % 4096u;
        X[k].re = gr_ * fftmin1::cosine_table()[i];
        X[k].im = gr_ * fftmin1::sine_table()[i];
      }
    }
    if (wr_ == 0.0f) {
      std::fill(resenv_.begin(), resenv_.end(), 0.0f);
    } else {
      attributes.residual_whitening.take(&whitening_);
      // Noise already has the same magnitude in each bin, so it is not flattened.
      if (whitening_ && !noise_) {
        for (int k = 0; k < B; ++k) {
          const float re = gr_ * X[k].re, im = gr_ * X[k].im;
          const float m = std::sqrt(re * re + im * im);
          // Each bin is divided by its own magnitude: (3, 4) becomes (0.6, 0.8). Empty bins are
          // left at 0, as 0 / 0 would give NaN.
          if (m != 0.0f) {
            X[k].re = re / m;
            X[k].im = im / m;
          }
        }
      }
      if (wrChanged || listChanged) {
        resample_envelope(resenv_list_, resenv_resampled_);
        // The weight scales decibels, not the linear gain: 0.5 turns -20 dB into -10 dB.
        if (wr_ != 1.0f)
          for (float &v : resenv_resampled_)
            v *= wr_;
      }
      // The decibel points are kept apart because the loop below turns resenv_ into linear gains
      // in place; without a new copy every frame they would be converted again and again.
      if (!resenv_resampled_.empty())
        std::copy(resenv_resampled_.begin(), resenv_resampled_.end(), resenv_.begin());
      for (int k = 0; k < B; ++k) {
        resenv_[static_cast<size_t>(k)] = db_to_lin(resenv_[static_cast<size_t>(k)]);
        X[k].re *= resenv_[static_cast<size_t>(k)];
        X[k].im *= resenv_[static_cast<size_t>(k)];
      }
    }
    return true;
  }

  void add_residual_(const source_tables<Track> &Q, float g, float offset)
  {
    const int N = N_;
    const int size = Q.get_size();
    if (size <= 0)
      return;
    double pos = position_;
    // A cyclic residual wraps only on a track of two frames or more.
    if (cyclic_ && size >= 2) {
      const double t0 = Q.time_of(0), t1 = Q.time_of(size - 1);
      if ((pos > t1 || pos < t0) && t1 != t0)
        pos = std::fmod(pos - t0, t1 - t0) + t0;
    }
    // The position marks the middle of the window, so s is the track frame half a window earlier.
    // At position 1 with rate 44100, period 1 / 44100, N = 512 and both first_index and begin_time
    // 0, it is 44100 - 256 = 43844.
    const double sd =
        Q.first_index + ((pos + offset) - ((N / 2) * Q.period + Q.begin_time)) * Q.rate;
    // Checked before rounding, as llround has no defined result for values that do not fit.
    if (!std::isfinite(sd) || std::fabs(sd) > 1e15)
      return;
    const int64_t s = static_cast<int64_t>(std::llround(sd));
    // a counts the window samples that fall before the track and b those after it, each kept in 0
    // .. N. For 1000 frames and N = 512, s = -100 gives a = 100, b = 0, and s = 700 gives a = 0, b
    // = 212.
    const int64_t a = std::min<int64_t>(std::max<int64_t>(-s, 0), N);
    const int64_t b = std::min<int64_t>(std::max<int64_t>(s + N - size, 0), N);
    auto value = [&](int64_t i) { return *Q.at_frame(Q.values, i); };
    float *buf = resbuf_.data();
    const float *w = window_.data();
    const bool cyc = cyclic_;
    if (speed_ >= 0.0) {
      // The part before the start comes from the end of the track: with a = 100 and 1000 frames,
      // samples 0 .. 99 read frames 900 .. 999 and sample 100 reads frame 0. A gap as long as the
      // track or longer stays silent, which keeps the index in range.
      if (cyc && a >= 1 && a < size)
        for (int64_t k = 0; k < a; ++k)
          buf[k] += g * value(size - a + k) * w[k];
      const int64_t from = std::min<int64_t>(std::max<int64_t>(s, 0), size - 1);
      for (int64_t k = a; k < N - b; ++k)
        buf[k] += g * value(from + k - a) * w[k];
      if (cyc && b >= 1 && b < size)
        for (int64_t k = N - b; k < N; ++k)
          buf[k] += g * value(k - (N - b)) * w[k];
    } else {
      // Backwards the window is filled from the latest frame to the earliest, so the wrapped parts
      // change sides. With s = 700, b = 212 and 1000 frames, samples 0 .. 211 read frames 211 down
      // to 0, then 212 .. 511 read 999 down to 700.
      if (cyc && b >= 1 && b < size)
        for (int64_t k = 0; k < b; ++k)
          buf[k] += g * value(std::min<int64_t>(b - 1, size - 1) - k) * w[k];
      const int64_t from = std::min<int64_t>(s + N - 1, size - 1);
      for (int64_t k = b; k < N - a; ++k)
        buf[k] += g * value(from - (k - b)) * w[k];
      if (cyc && a >= 1 && a < size)
        for (int64_t k = N - a; k < N; ++k)
          buf[k] += g * value(size - 1 - (k - (N - a))) * w[k];
    }
  }

  void partial_envelope_()
  {
    const bool weChanged = attributes.envelope_weight.take(&we_);
    const bool listChanged = attributes.envelope.take(&env_list_);
    // Zero decibels everywhere is a gain of 1. A list taken meanwhile is not lost, as raising the
    // weight later counts as a change and resamples it.
    if (we_ == 0.0f) {
      std::fill(parenv_.begin(), parenv_.end(), 0.0f);
      return;
    }
    if (weChanged || listChanged) {
      resample_envelope(env_list_, parenv_resampled_);
      if (we_ != 1.0f)
        for (float &v : parenv_resampled_)
          v *= we_;
    }
    if (!parenv_resampled_.empty())
      std::copy(parenv_resampled_.begin(), parenv_resampled_.end(), parenv_.begin());
  }

  // The envelope in decibels at a fractional bin: d = 10.25 gives three quarters of point 10 and
  // one quarter of point 11. The caller turns the result into a gain.
  float envelope_at_(double d) const
  {
    const int last = static_cast<int>(parenv_.size()) - 1;
    if (last < 0 || !std::isfinite(d))
      return 0.0f;
    // Outside 0 .. N/2 the nearest point holds (such partials inject nothing).
    if (d <= 0.0)
      return parenv_[0];
    if (d >= last)
      return parenv_[static_cast<size_t>(last)];
    const int lo = static_cast<int>(std::floor(d)), hi = static_cast<int>(std::ceil(d));
    if (lo == hi)
      return parenv_[static_cast<size_t>(lo)];
    const double f = d - lo;
    return static_cast<float>(parenv_[static_cast<size_t>(lo)] * (1.0 - f) +
                              parenv_[static_cast<size_t>(hi)] * f);
  }

  static double wrap_pi(double x)
  {
    // Brings an angle to within half a turn of 0: 3.5 becomes about -2.783, the same direction.
    if (x > pi)
      return std::fmod(x + pi, two_pi) - pi;
    if (x < -pi)
      return std::fmod(x - pi, two_pi) + pi;
    return x;
  }

  bool partials_step_(bool muted)
  {
    float gdb;
    if (attributes.partials_gain.take(&gdb))
      G_ = db_to_lin(gdb);
    // Leaves before the voices are advanced, so a muted stretch freezes them, and partials resume
    // with their stored phases. Cells not taken yet keep their change for later.
    if (muted || G_ == 0.0f)
      return false;
    const int P = voices_.count();
    // Number of harmonics, counted from h0_, that every list in use can serve. Each list with a
    // non-zero weight may lower it.
    size_t L = 2147483647u;
    if (attributes.first_harmonic.take(&h0_)) {
      harm_.resize(static_cast<size_t>(P));
      for (int k = 0; k < P; ++k)
        harm_[static_cast<size_t>(k)] = static_cast<float>(h0_ + k);
      L = harm_.size();
    }
    attributes.f0_weight.take(&wf0_);
    // As with the lists below, the value is taken only while its weight is non-zero; a change made
    // before that stays pending.
    if (wf0_ != 0.0f)
      attributes.f0.take(&f0_);
    attributes.freq_weight.take(&wf_);
    if (wf_ != 0.0f) {
      take_list_(attributes.freqs, freqs_);
      L = std::min(L, freqs_.size());
    }
    float cents;
    if (attributes.transpose.take(&cents))
      T_ = transpose_midicents_to_freq(cents);
    attributes.shift.take(&S_);
    attributes.shift_weight.take(&ws_);
    if (ws_ != 0.0f) {
      take_list_(attributes.shifts, shifts_);
      L = std::min(L, shifts_.size());
    }
    partial_envelope_();
    attributes.gain_weight.take(&wg_);
    if (wg_ != 0.0f) {
      if (attributes.gains.take(&gains_db_)) {
        // Cut to the reserved capacity so that no allocation can happen here. The conversion runs
        // only for a new list.
        lin_gains_.resize(std::min(gains_db_.size(), lin_gains_.capacity()));
        for (size_t k = 0; k < lin_gains_.size(); ++k)
          lin_gains_[k] = db_to_lin(gains_db_[k]);
      }
      L = std::min(L, lin_gains_.size());
    }
    attributes.amp_weight.take(&wa_);
    if (wa_ != 0.0f) {
      take_list_(attributes.amps, amps_);
      L = std::min(L, amps_.size());
    }
    L = std::min(L, default_phase_.size());
    attributes.interpolation.take(&interpolation_);
    // Once per frame, before any assignment: voices used in the last frame become releasing, and
    // those that were already releasing give their number back. A key that returns in this frame
    // keeps its voice.
    voices_.advance_status();

    const double N = N_;
    for (int b = use_begin_, j = 0; b < use_end_; ++b, ++j) {
      const float fbw =
          static_cast<size_t>(j) < freqbw_.size() ? freqbw_[static_cast<size_t>(j)] : 0.0f;
      const float abw =
          static_cast<size_t>(j) < ampbw_.size() ? ampbw_[static_cast<size_t>(j)] : 0.0f;
      const source_tables<Track> &Pt = tables_[b].partials;
      if (!Pt.index_column)
        L = std::min(L, harm_.size());
      const bool haveRows =
          Pt.index_column || Pt.frequency_column || Pt.amplitude_column || Pt.phase_column;
      // When the track has no keys or phases of its own, or a list is in use, keys must lie within
      // the harmonics those lists cover. Only a track with both columns and no lists plays keys of
      // any value.
      const bool limited = !Pt.index_column || wf_ != 0.0f || ws_ != 0.0f || wa_ != 0.0f ||
                           wg_ != 0.0f || !Pt.phase_column;
      const int size = Pt.get_size();
      if (size <= 0)
        continue;
      int fr0, fr1;
      double w0, w1;
      Pt.get_frame_interpolation_at_time(position_, fr0, fr1, w0, w1);
      int frames[2];
      double weights[2];
      int used;
      if (!interpolation_) {
        // The nearer frame is used alone; at exactly one half it is the earlier one.
        frames[0] = w1 > 0.5 ? fr1 : fr0;
        weights[0] = 1.0;
        used = 1;
      } else if (w0 == 1.0) {
        frames[0] = fr0;
        weights[0] = 1.0;
        used = 1;
      } else {
        frames[0] = fr0;
        weights[0] = w0;
        frames[1] = fr1;
        weights[1] = w1;
        used = 2;
      }
      // Keys accepted when limited: h0-list[0] .. h0-list[L - 1].
      double klo = 0.0, khi = -1.0;
      // With harmonics 1, 2, 3 and L = 2, keys 1 .. 2 pass. If L is 0, or the list is empty, the
      // upper end lies below the lower one and nothing passes.
      if (!harm_.empty()) {
        klo = static_cast<int>(harm_[0]);
        khi = L >= 1 ? static_cast<int>(harm_[std::min(L, harm_.size()) - 1]) : klo - 1;
      }
      for (int u = 0; u < used; ++u) {
        const double sgn = u == 0 ? 2.0 : -2.0;
        const double w = weights[u];
        const int fr = std::min(frames[u], size - 1);
        // The frame's first row of each column.
        const float *index_column = Pt.index_column ? Pt.at_frame(Pt.index_column, fr) : nullptr;
        const float *frequency_column =
            Pt.frequency_column ? Pt.at_frame(Pt.frequency_column, fr) : nullptr;
        const float *amplitude_column =
            Pt.amplitude_column ? Pt.at_frame(Pt.amplitude_column, fr) : nullptr;
        const float *phase_column = Pt.phase_column ? Pt.at_frame(Pt.phase_column, fr) : nullptr;
        int rows = P;
        // Never more rows than voices, and never more than this frame really has.
        if (haveRows)
          rows = std::min(rows, fr < size ? Pt.rows_of(fr) : 0);
        if (limited && !haveRows)
          rows = static_cast<int>(std::min<size_t>(static_cast<size_t>(rows), L));
        if (!Pt.index_column)
          rows = static_cast<int>(std::min<size_t>(static_cast<size_t>(rows), harm_.size()));
        const std::ptrdiff_t cs = Pt.column_stride;
        for (int r = 0; r < rows; ++r) {
          const float key = index_column ? index_column[r * cs] : harm_[static_cast<size_t>(r)];
          if (limited && (key < klo || key > khi || harm_.empty()))
            continue;
          double phi = 0.0;
          if (phase_column) {
            phi = phase_column[r * cs];
          } else {
            // Lists are indexed by distance from the first harmonic: key 3 with h0_ = 1 uses entry
            // 2. Keys outside the list start at phase 0.
            const long k = static_cast<long>(key) - h0_;
            phi = k >= 0 && static_cast<size_t>(k) < default_phase_.size()
                      ? default_phase_[static_cast<size_t>(k)]
                      : 0.0;
          }
          bool first, aliveBefore;
          const int v = voices_.index_voice_assign(key, first, &aliveBefore);
          // All voices are taken: this partial is left out, while those assigned earlier in the
          // frame go on.
          if (v < 0)
            continue;
          const size_t vi = static_cast<size_t>(v);
          // Buffer weight times interpolation weight, so two frames of one buffer share that
          // buffer's weight between them.
          const float fw = Pt.frequency_column ? static_cast<float>(fbw * w) : 0.0f;
          const float f = frequency_column ? frequency_column[r * cs] : 0.0f;
          const float aw = Pt.amplitude_column ? static_cast<float>(abw * w) : 0.0f;
          const float a = amplitude_column ? amplitude_column[r * cs] : 0.0f;
          const double fresh = f * sgn * pi * Pt.period * w + phi;
          if (first) {
            amp_[vi] = aw * a;
            wsum_[vi] = fw;
            freq_[vi] = f;
            // Only a new voice takes its phase from the track. One that sounded before keeps its
            // running phase, as a jump would be heard as a click.
            if (!aliveBefore && fw != 0.0f)
              phase_[vi] = radians_to_integer_phase(std::fmod(fresh, two_pi));
          } else {
            // Further frames or buffers with the same key join the voice: amplitudes add up, while
            // the frequency is a running weighted mean. A sum of 0.75 at 440 joined by 0.25 at 444
            // gives 441.
            amp_[vi] += aw * a;
            if (fw != 0.0f) {
              const float sum = wsum_[vi] + fw;
              freq_[vi] = (wsum_[vi] * freq_[vi] + fw * f) / sum;
              if (!aliveBefore) {
                const double q = fw / sum;
                const double cur = wrap_pi(phase_[vi] * two_pi * integer_phase_range_inv);
                double nw = wrap_pi(fresh);
                // Phases are averaged along the shorter arc. With 3.0 stored and -3.0 arriving,
                // the new one is moved to 3.283, and equal weights give 3.14 instead of 0.
                if (std::fabs(nw - two_pi - cur) < std::fabs(nw - cur))
                  nw -= two_pi;
                else if (std::fabs(nw + two_pi - cur) < std::fabs(nw - cur))
                  nw += two_pi;
                phase_[vi] = radians_to_integer_phase(std::fmod(q * nw + (1.0 - q) * cur, two_pi));
              }
            }
            // Updated last, as the mean above needs the sum without this contribution.
            wsum_[vi] += fw;
          }
        }
      }
    }

    attributes.freq_variation.take(&fvar_);
    attributes.amp_variation.take(&avar_);
    attributes.phase_variation.take(&pvar_);
    complex_float *X = reinterpret_cast<complex_float *>(spectrum_.data());
    const int B = N_ / 2 + 1;
    // One turn at most: a NaN or larger variation would overflow the draw range.
    const double pv = pvar_ >= 0.0 ? std::min(static_cast<double>(pvar_), 1.0) : 0.0;
    const double Rj = 2147483647.0 * pv;
    const int32_t lo = static_cast<int32_t>(Rj * -0.5), hi = static_cast<int32_t>(Rj * 0.5);
    // The + 1 keeps the divisor at 1 when there is no variation; the remainder and lo are then 0
    // and the phase stays as it is.
    const uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(hi) - lo + 1);
    auto listAt = [](const std::vector<float> &l, long k) {
      return k >= 0 && static_cast<size_t>(k) < l.size() ? l[static_cast<size_t>(k)] : 0.0f;
    };
    for (const auto &entry : voices_.entries()) {
      // Voices that are merely releasing keep their entry for one more frame but make no sound.
      if (!entry.assigned)
        continue;
      const size_t vi = static_cast<size_t>(entry.number);
      if (freq_[vi] == 0.0f || wsum_[vi] == 0.0f)
        continue;
      const float key = entry.key;
      const long k = static_cast<long>(key) - h0_;
      const float freqs = wf_ != 0.0f ? listAt(freqs_, k) : 0.0f;
      const float shifts = ws_ != 0.0f ? listAt(shifts_, k) : 0.0f;
      const float gains = wg_ != 0.0f ? listAt(lin_gains_, k) : 0.0f;
      const float amps = wa_ != 0.0f ? listAt(amps_, k) : 0.0f;
      // The list frequency is blended with the track's, then that with a harmonic series on f0_.
      // With h0_ = 1, key 3, f0_ = 100 and full f0 weight the result is 300 before transposition.
      const float fbase = T_ * ((freq_[vi] * (1.0f - wf_) + wf_ * freqs) * (1.0f - wf0_) +
                                (key + 1.0f - static_cast<float>(h0_)) * wf0_ * f0_);
      // Added after the transposition, so a shift moves all partials by the same number of hertz.
      const float fshift = S_ + shifts * ws_;
      const float r1 = static_cast<float>(genA_.generate());
      // Evenly spread over half the width to either side: a variation of 4 gives -2 .. 2 Hz, drawn
      // anew for each voice in every frame.
      const float fv = ((2.0f * r1 * fvar_ * random_float::rand_max_inv) - fvar_) * 0.5f;
      const float F = fbase + fshift + fv;
      // Hertz to a fractional bin: 441 Hz with N = 512 at 44100 lies at 5.12.
      const double d = F * N / sr_;
      const float E = envelope_at_(d);
      const float r2 = static_cast<float>(genA_.generate());
      // Gains multiply the amplitude while the amps list takes its place, each to the degree of
      // its weight. A variation of 0.2 scales the result by 0.9 .. 1.1.
      const float A = ((1.0f - wg_) + wg_ * gains) * G_ * (amp_[vi] * (1.0f - wa_) + wa_ * amps) *
                      db_to_lin(E) *
                      (((2.0f * r2 * avar_ * random_float::rand_max_inv) - avar_) * 0.5f + 1.0f);
      const uint32_t r3 = genB_.generate();
      // The step goes into the stored phase, so the deviations add up from frame to frame. The
      // phase is then passed by reference, so the kernel can leave the value for the next frame in
      // it.
      phase_[vi] = phase_add(phase_[vi], static_cast<int64_t>(r3 % span) + lo);
      fftmin1::inject_continuous_partial(X, B, d, A, phase_[vi], fft1_.coefs(), 0.5);
    }
    return true;
  }

  // Without a newly published list the target keeps what it had.
  void take_list_(list_attribute &cell, std::vector<float> &into) { cell.take(&into); }

  // 0 until init succeeds, 1 while ready, 2 once destruction has begun.
  int lifecycle_ = 0;
  double sr_ = 44100.0, sr_inv_ = 1.0 / 44100.0;
  int N_ = 0;
  // The first drives the residual offset and the frequency and amplitude variation, the second the
  // phase variation alone.
  random_31 genA_, genB_;
  advance_callback_t advance_ = nullptr;
  void *advance_ud_ = nullptr;
  notification_callback_t notify_ = nullptr;
  void *notify_ud_ = nullptr;
  const tables_t *tables_ = nullptr;
  int num_tables_ = 0;
  int use_begin_ = 0, use_end_ = 0;

  bool enabled_ = true, interpolation_ = true, cyclic_ = false;
  int buffer_index_ = 0;
  std::vector<float> bufw_, freqbw_, ampbw_, resbw_;
  double position_ = 0.0, speed_ = 0.0;
  // The cell values are kept as written next to the limits in force, so switching off the
  // track-derived limits brings the written ones back.
  double begin_cell_ = DBL_MIN, end_cell_ = DBL_MAX, begin_ = DBL_MIN, end_ = DBL_MAX;
  bool begin_from_tracks_ = false, end_from_tracks_ = false;
  bool mute_on_still_ = false, loop_ = false, palindrome_ = false;

  float G_ = 1.0f, T_ = 1.0f, S_ = 0.0f;
  int h0_ = 1;
  float wf0_ = 0, wf_ = 0, ws_ = 0, we_ = 0, wg_ = 0, wa_ = 0, f0_ = 0;
  float fvar_ = 0, avar_ = 0, pvar_ = 0;
  std::vector<float> freqs_, shifts_, gains_db_, lin_gains_, amps_, default_phase_, harm_;
  std::vector<float> env_list_, resenv_list_;

  float gr_ = 1.0f, wr_ = 0.0f, posvar_ = 0.0f;
  bool noise_ = false, whitening_ = false;

  voices<float> voices_;
  // Indexed by voice number, not by key or row, so they hold for a partial as long as it keeps its
  // voice.
  std::vector<float> wsum_, freq_, amp_;
  // One turn is 2^31, so additions that wrap at 2^32 lose whole turns only.
  std::vector<int32_t> phase_;

  std::vector<float> window_, ring_;
  line_buffer resbuf_, spectrum_, frame_; // the FFTs' inputs and outputs
  std::vector<float> resenv_resampled_, resenv_, parenv_resampled_, parenv_;
  // Ring positions: samples from read_ up to write_end_ are finished, and the half window after
  // that still waits for the next frame to be added.
  int32_t read_ = 0, write_end_ = 0;
  float fwd_scale_ = 1.0f, inv_scale_ = 1.0f;
  osk_fft_setup *fwd_ = nullptr, *inv_ = nullptr;
  fftmin1 fft1_;
};

} // namespace addlib

#endif
