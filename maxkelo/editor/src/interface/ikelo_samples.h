// Locked access to the samples of a buffer~: valid only for a live buffer~
// whose samples could be locked; unlocked (and marked dirty after a write)
// when it goes out of scope.
#ifndef KELOEDITOR_IKELO_SAMPLES_H
#define KELOEDITOR_IKELO_SAMPLES_H

#include "ext.h"
#include "ext_buffer.h"

namespace ikelo {

class Samples {
public:
  explicit Samples(void *object, bool writing = false);
  ~Samples();
  Samples(const Samples &) = delete;
  Samples &operator=(const Samples &) = delete;

  bool valid() const { return samples_ != nullptr; }
  float *samples() const { return samples_; }
  long frames() const { return frames_; }
  long channels() const { return channels_; }
  // Sample (frame, channel), or null outside the buffer.
  float *at(long frame, long channel) const;
  // Marks the buffer~ dirty once unlocked.
  void wrote() { dirty_ = writing_; }

private:
  t_object *buffer_ = nullptr;
  float *samples_ = nullptr;
  long frames_ = 0, channels_ = 0;
  bool writing_, dirty_ = false;
};

// The samples of a live buffer~ locked for a caller that keeps the pointer:
// null when invalid. Each successful hold is ended by one release.
float *holdSamples(void *object, long *frames, long *channels);
void releaseSamples(void *object);

} // namespace ikelo

#endif
