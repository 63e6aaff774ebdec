// The audio clipboard: spans of buffer~ objects copied into the process-wide
// clipboard as sampled tracks, cut out, and pasted back (inserted, in place
// of a span, or in place of the whole buffer~).
#include "kelo/keloTrackCommands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ext_buffer.h"
#include "ext_obex.h"
#include "kelo/keloMessages.h"
#include "kelocore/keloContainerCore.h"
#include "kelocore/keloContainerTracks.h"
#include "kelodata/keloFrameTime.h"
#include "kelodata/quenormaxSamples.h"

#include "keloSupport.h"

using namespace keloSupport;

namespace {

// Frame of a time: floor(t x rate / 1000) (a rounding error below a frame
// taken as that frame), within 0 .. frames. A span reaching the end covers
// the last frame.
long frameOf(double ms, double rate, long frames)
{
  double f = keloFrameTime_floor(ms, 0.0, rate);
  // Written as a negated test so that NaN, which fails any ordered comparison, also gives 0.
  if (!(f > 0))
    return 0;
  // Compared as doubles before the cast, so a time far past the end does not overflow long. The
  // result may equal frames, one past the last frame, which callers use as an exclusive end. At
  // 44100 Hz, 10 ms is frame 441.
  return f >= (double)frames ? frames : (long)f;
}

// The buffer~ may take new sample memory on this message, so maxKelo_resizeAudioBuffer lets go of
// the locked samples first and locks again afterwards.
bool sendSize(t_object *buffer, long frames, long channels)
{
  t_atom a[2];
  atom_setlong(&a[0], frames);
  atom_setlong(&a[1], channels);
  return object_method_typed(buffer, gensym("sizeinsamps"), 2, a, nullptr) == MAX_ERR_NONE;
}

long clipFrames(const KeLoTrackSt *clip)
{
  return clip && clip->mxData ? clip->size : 0;
}

// A frame's whole matrix counts as one audio frame: 2 rows by 3 columns make 6 channels.
long clipChannels(const KeLoTrackSt *clip)
{
  return clip ? (long)clip->mxRows * clip->mxCols : 0;
}

// Copies the clip's frames into the samples at a frame, bounded by the buffer~.
void copyClip(float *samples, long frames, long channels, long at, const KeLoTrackSt *clip)
{
  // Frames past the end are dropped: a clip of 100 frames at 950 in 1000 copies 50. A differing
  // channel count would break the stride below, so nothing is copied then.
  long n = std::min(clipFrames(clip), frames - at);
  if (n <= 0 || clipChannels(clip) != channels)
    return;
  for (long f = 0; f < n; ++f) {
    int pos = keloTrack_getIndexInRing(clip, (int)f);
    memcpy(samples + (at + f) * channels, clip->mxData + (size_t)pos * channels,
           sizeof(float) * (size_t)channels);
  }
}

// The buffer~ named by the first atom, or null after reporting why.
t_object *bufferArg(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv, long needed)
{
  if (argc < needed) {
    maxKelo_reportReason(x, "missing argument", msg);
    return nullptr;
  }
  if (argv[0].a_type != A_SYM) {
    maxKelo_reportReason(x, "invalid or missing argument", msg);
    return nullptr;
  }
  // The count in needed includes the name. Atoms 1 to needed - 1 are proved numeric here, so
  // callers read them unchecked; those after are optional and tested by the caller.
  for (long i = 1; i < needed; ++i)
    if (!isNumber(argv[i])) {
      maxKelo_reportReason(x, "invalid or missing argument", msg);
      return nullptr;
    }
  t_object *b = get_buffer(argv[0].a_w.w_sym);
  if (!b && x->reportErrors)
    object_error(&x->ob, "no buffer~ '%s' in %s message", argv[0].a_w.w_sym->s_name, msg->s_name);
  return b;
}

} // namespace

// Closes a gap (count below 0) or opens one (above 0) at position, without changing the length;
// the frames left over are zeroed. To open a gap without losing the tail, the buffer~ must have
// been lengthened first.
void maxKelo_shiftAudioFrames(float *samples, long frames, long channels, long position, long count)
{
  if (!samples || frames <= 0 || channels <= 0 || position < 0 || position >= frames || !count)
    return;
  size_t ch = (size_t)channels;
  if (count < 0) {
    long k = std::min(-count, frames - position);
    // memmove, as the two ranges can overlap. With 10 frames, position 4 and count -3, frames 7 to
    // 9 go to 4 to 6, and 7 to 9 are then zeroed.
    memmove(samples + position * ch, samples + (position + k) * ch,
            sizeof(float) * ch * (size_t)(frames - position - k));
    memset(samples + (frames - k) * ch, 0, sizeof(float) * ch * (size_t)k);
  } else {
    long k = std::min(count, frames - position);
    memmove(samples + (position + k) * ch, samples + position * ch,
            sizeof(float) * ch * (size_t)(frames - position - k));
    memset(samples + position * ch, 0, sizeof(float) * ch * (size_t)k);
  }
}

double maxKelo_getAudioBufferDuration(t_object *buffer)
{
  float *s = buffer ? buffer_locksamples(buffer) : nullptr;
  if (!s)
    return 0.0;
  long frames = (long)buffer_getframecount(buffer);
  double rate = buffer_getsamplerate(buffer);
  buffer_unlocksamples(buffer);
  return frames > 0 && rate > 0 ? frames * 1000.0 / rate : 0.0;
}

int maxKelo_checkClipboardAudio(KeLoTrackSt *track, t_object *buffer)
{
  if (!track || !buffer || track->timeTags)
    return 0;
  long channels = (long)buffer_getchannelcount(buffer);
  // A buffer~ with no channels has no layout to clash with, so any track without time tags fits.
  return channels == 0 || clipChannels(track) == channels;
}

void maxKelo_setAudioBufferChannels(t_object *buffer, KeLoTrackSt *track)
{
  long n = clipChannels(track);
  if (buffer && n > 0 && (long)buffer_getchannelcount(buffer) != n)
    sendSize(buffer, 10 * n, n);
}

// Returns the samples locked, for the caller to unlock, or null with no lock held. Unless replace
// is set, the content is kept as far as the new size holds it; oldFrames receives the length
// before.
float *maxKelo_resizeAudioBuffer(t_object *buffer, long channels, long frames, int replace,
                                 long *oldFrames)
{
  if (oldFrames)
    *oldFrames = 0;
  if (!buffer || channels <= 0 || frames < 0)
    return nullptr;
  float *s = buffer_locksamples(buffer);
  if (!s) {
    sendSize(buffer, frames, channels);
    return buffer_locksamples(buffer);
  }
  long old = (long)buffer_getframecount(buffer);
  long oldChannels = (long)buffer_getchannelcount(buffer);
  if (oldFrames)
    *oldFrames = old;
  if (replace) {
    buffer_unlocksamples(buffer);
    sendSize(buffer, frames, channels);
    return buffer_locksamples(buffer);
  }
  // The resize may discard the content, so it is saved first. When there is no memory for that,
  // the buffer~ is left untouched and null is returned.
  size_t count = (size_t)old * (size_t)oldChannels;
  float *saved = count ? reinterpret_cast<float *>(sysmem_newptr(sizeof(float) * count)) : nullptr;
  if (count && !saved) {
    buffer_unlocksamples(buffer);
    return nullptr;
  }
  if (count)
    memcpy(saved, s, sizeof(float) * count);
  buffer_unlocksamples(buffer);
  bool resized = sendSize(buffer, frames, channels);
  s = buffer_locksamples(buffer);
  if (resized && s && saved) {
    long newFrames = (long)buffer_getframecount(buffer);
    long newChannels = (long)buffer_getchannelcount(buffer);
    long keep = std::min(newFrames, old);
    // With the same channel count one block copy will do. Otherwise samples move one at a time:
    // from 2 to 4 channels, frame 3 channel 1 goes from index 7 to 13, and channels 2 and 3 are
    // not written.
    if (newChannels == oldChannels)
      memcpy(s, saved, sizeof(float) * (size_t)keep * (size_t)newChannels);
    else
      for (long f = 0; f < keep; ++f)
        for (long c = 0; c < std::min(newChannels, oldChannels); ++c)
          s[f * newChannels + c] = saved[f * oldChannels + c];
  }
  sysmem_freeptr(saved);
  return s;
}

int maxKelo_copyAudioToClipboard(t_object *buffer, double time, double duration, int add,
                                 int report, t_object *reporter)
{
  float *s = buffer ? buffer_locksamples(buffer) : nullptr;
  if (!s)
    return 0;
  long frames = (long)buffer_getframecount(buffer);
  long channels = std::max(1L, (long)buffer_getchannelcount(buffer));
  double rate = buffer_getsamplerate(buffer);
  long start = frameOf(time, rate, frames);
  // Both edges are rounded by the same function, so neighbouring spans meet without gap or
  // overlap. At 44100 Hz, 1 ms from 0.5 ms gives frames 22 to 66, so n is 44.
  long end = frameOf(time + duration, rate, frames);
  long n = std::max(0L, end - start);
  KeLoTrackSt *t = keloTrack_createEmpty((int)n, 1, (int)channels, 0, 0, 0);
  if (t && n > 0 && keloTrack_append(t, (int)n) == (int)n)
    memcpy(t->mxData, s + start * channels, sizeof(float) * (size_t)n * (size_t)channels);
  if (t) {
    keloTrack_changedSilently(t);
    keloTrack_setSampleRate(t, rate);
    keloTrack_setSampleOffset(t, 0.0);
  }
  KeLoContainerSt *clipboard = t ? maxKelo_lockClipboard() : nullptr;
  if (!clipboard) {
    if (report && reporter)
      object_error(reporter, "no clip board");
    if (t)
      keloTrack_delete(t);
    buffer_unlocksamples(buffer);
    return 0;
  }
  int placed;
  // Adding keeps what the clipboard holds and its stored duration; otherwise it is emptied first
  // and the duration set anew.
  if (add) {
    placed = keloContainer_insertTrack(clipboard, 0, 0, t, nullptr);
  } else {
    keloContainer_clear(clipboard);
    placed = keloContainer_addTrack(clipboard, 0, t, nullptr);
    maxKelo_setClipboardDuration(duration);
  }
  if (placed < 0)
    keloTrack_delete(t); // the clipboard could not take it
  maxKelo_setClipboardReplaced(add ? 0 : 1);
  maxKelo_setClipboardFilled(1);
  maxKelo_unlockClipboard();
  buffer_unlocksamples(buffer);
  return 1;
}

// Removes the span without putting it on the clipboard.
int maxKelo_cutAudioBuffer(t_object *buffer, double time, double duration)
{
  float *s = buffer ? buffer_locksamples(buffer) : nullptr;
  if (!s)
    return 0;
  long frames = (long)buffer_getframecount(buffer);
  long channels = (long)buffer_getchannelcount(buffer);
  double rate = buffer_getsamplerate(buffer);
  long start = frameOf(time, rate, frames);
  long end = frameOf(time + duration, rate, frames);
  long n = std::max(0L, end - start);
  if (n <= 0) {
    buffer_unlocksamples(buffer);
    return 0;
  }
  // The tail is closed up before the shortening, as that cuts at the end. Cutting 300 frames at
  // 200 from 1000 moves frames 500 to 999 down to 200, then 700 frames are kept.
  maxKelo_shiftAudioFrames(s, frames, channels, start, -n);
  buffer_setdirty(buffer);
  buffer_unlocksamples(buffer);
  s = maxKelo_resizeAudioBuffer(buffer, channels, frames - n, 0, nullptr);
  if (s)
    buffer_unlocksamples(buffer);
  return 1;
}

double maxKelo_pasteClipboard(t_object *buffer, KeLoTrackSt *clip, double clipDuration, double time,
                              double duration, int mode, int report, t_object *reporter)
{
  (void)clipDuration;
  if (!buffer || !clip)
    return 0.0;
  if (mode == 0 && !maxKelo_checkClipboardAudio(clip, buffer)) {
    if (report && reporter)
      object_warn(reporter, "incompatible clipboard content with audiobuffer");
    return 0.0;
  }
  long n = clipFrames(clip);
  long channels = clipChannels(clip);
  if (channels <= 0)
    return 0.0;
  double rate = buffer_getsamplerate(buffer);
  long frames = (long)buffer_getframecount(buffer);
  float *s = nullptr;
  long total = 0;
  if (mode != 0) {
    // The whole buffer~ becomes the clip, written from its first frame.
    s = maxKelo_resizeAudioBuffer(buffer, channels, n, 1, nullptr);
    total = s ? (long)buffer_getframecount(buffer) : 0;
    if (s)
      copyClip(s, total, channels, 0, clip);
  } else if (duration <= 0) {
    long at = std::min(frameOf(time, rate, frames), frames);
    long old = 0;
    // Lengthened first, so that the tail moved by n has room. A buffer~ that was empty has no tail
    // to move.
    s = maxKelo_resizeAudioBuffer(buffer, channels, frames + n, 0, &old);
    if (s) {
      total = (long)buffer_getframecount(buffer);
      at = std::min(at, old);
      if (old > 0)
        maxKelo_shiftAudioFrames(s, total, channels, at, n);
      copyClip(s, total, channels, at, clip);
    }
  } else {
    long start = frameOf(time, rate, frames);
    long end = frameOf(time + duration, rate, frames);
    long span = std::max(0L, end - start);
    // With 1000 frames, a span of 200 to 300 and a clip of 150, length is 1050 and the tail at 300
    // moves up by 50. A clip of 40 gives 940, with the tail brought down to 240.
    long length = frames - span + n;
    // A longer clip needs room before the tail moves; a shorter one must move the tail before the
    // end is cut. Either order reversed would lose the last frames.
    if (n > span) {
      s = maxKelo_resizeAudioBuffer(buffer, channels, length, 0, nullptr);
      if (s) {
        total = (long)buffer_getframecount(buffer);
        if (start + span < total)
          maxKelo_shiftAudioFrames(s, total, channels, start + span, n - span);
        copyClip(s, total, channels, start, clip);
      }
    } else {
      s = buffer_locksamples(buffer);
      if (s) {
        if (start + n < frames)
          maxKelo_shiftAudioFrames(s, frames, channels, start + n, -(span - n));
        copyClip(s, frames, channels, start, clip);
        buffer_unlocksamples(buffer);
        s = maxKelo_resizeAudioBuffer(buffer, channels, length, 0, nullptr);
      }
    }
  }
  if (!s)
    return 0.0;
  buffer_unlocksamples(buffer);
  buffer_setdirty(buffer);
  double clipRate = clip->sampleRate > 0 ? clip->sampleRate : rate;
  // The time from the first to the last pasted frame, hence n - 1: 101 frames at 1000 Hz give 100
  // ms, a single frame 0.
  return n > 1 && clipRate > 0 ? (n - 1) * 1000.0 / clipRate : 0.0;
}

double maxKelo_pasteClipboardIntoBuffer(t_object *buffer, double time, double duration, int mode,
                                        int report, t_object *reporter)
{
  KeLoContainerSt *clipboard = maxKelo_lockClipboard();
  if (!clipboard)
    return 0.0;
  KeLoTrackSt *clip = keloContainer_getTrackByIndex(clipboard, 0, 0);
  double clipDuration = maxKelo_getClipboardDuration();
  // The reference keeps the clip alive after the unlock, so a long paste does not hold up the
  // process-wide clipboard, even if a new copy empties it meanwhile.
  if (clip)
    keloTrack_retain(clip);
  maxKelo_unlockClipboard();
  if (!clip)
    return 0.0;
  double r =
      maxKelo_pasteClipboard(buffer, clip, clipDuration, time, duration, mode, report, reporter);
  keloTrack_release(clip);
  return r;
}

void maxKelo_copyAudioMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  t_object *b = bufferArg(x, msg, argc, argv, 3);
  if (!b)
    return;
  int add = argc > 3 && isNumber(argv[3]) && atom_getlong(argv + 3) != 0;
  maxKelo_copyAudioToClipboard(b, atom_getfloat(argv + 1), atom_getfloat(argv + 2), add,
                               x->reportErrors, &x->ob);
}

void maxKelo_cutAudioMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  t_object *b = bufferArg(x, msg, argc, argv, 3);
  if (b)
    maxKelo_cutAudioBuffer(b, atom_getfloat(argv + 1), atom_getfloat(argv + 2));
}

void maxKelo_pasteAudioMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  t_object *b = bufferArg(x, msg, argc, argv, 2);
  if (!b)
    return;
  // Without a duration the paste inserts; a positive one replaces that span, and a mode other than
  // 0 replaces the whole buffer~.
  double duration = argc > 2 && isNumber(argv[2]) ? atom_getfloat(argv + 2) : 0.0;
  int mode = argc > 3 && isNumber(argv[3]) ? (int)atom_getlong(argv + 3) : 0;
  maxKelo_pasteClipboardIntoBuffer(b, atom_getfloat(argv + 1), duration, mode, x->reportErrors,
                                   &x->ob);
}
