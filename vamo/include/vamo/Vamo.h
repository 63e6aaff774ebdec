// Mapping modules: processing modules that also learn a model from blocks of
// recorded frames handed to them by a training host.
//
// Hosts built elsewhere call these virtual operations: the order of the
// virtual operations and the layout of vamo_buffer are fixed.
#ifndef VAMO_VAMO_H
#define VAMO_VAMO_H

#include <cstddef>
#include <cstdint>

#include "tavo/TaVo.h"
#include "tavo/TaVoStreamAttributes.h"

// One block of training frames; owns nothing.
struct vamo_buffer {
  int32_t numframes; // frames in the block
  float *data;       // numframes frames of width x height values each
  int32_t *varsize;  // values per frame, read only for variable-size streams
  bool has_timetags;
  double *timetags; // one time per frame when has_timetags
};

static_assert(offsetof(vamo_buffer, numframes) == 0 && offsetof(vamo_buffer, data) == 8 &&
                  offsetof(vamo_buffer, varsize) == 16 &&
                  offsetof(vamo_buffer, has_timetags) == 24 &&
                  offsetof(vamo_buffer, timetags) == 32 && sizeof(vamo_buffer) == 40,
              "vamo_buffer layout");

// The model record of a mapping module; a member of its module.
class vamo_model_data {
public:
  // Buffer size to offer to to_json.
  virtual unsigned int json_size() = 0;
  // Writes the text and its terminating zero into out; null (nothing
  // written) when it does not fit. Never throws.
  virtual char *to_json(char *out, unsigned int size) = 0;
  // 0 when the text was read, -1 otherwise.
  virtual int from_json(const char *text) = 0;

protected:
  ~vamo_model_data() = default;
};

class Vamo : public TaVo {
public:
  explicit Vamo(TaVo::Parent *parent, Vamo *receiver = nullptr) : TaVo(parent, receiver) {}

  // Training operations, after TaVo's in slot order.
  virtual int setup(int numbuffers, int numtracks, const int *numframes,
                    TaVoStreamAttributes **streamattrs) = 0;
  virtual int train(int itercount, int trackindex, int numbuf, const vamo_buffer *buffers) = 0;
  virtual int maxiter() { return 0; }
  virtual bool converged(double *) { return true; }
  virtual vamo_model_data *getmodel() = 0;

protected:
  // The receivers that are mapping modules; the others take no part in
  // training. Results as the stream operations: the first negative stops,
  // else the last; 0 without mapping receivers.
  int propagateSetup(int numbuffers, int numtracks, const int *numframes,
                     TaVoStreamAttributes **streamattrs);
  int propagateTrain(int itercount, int trackindex, int numbuf, const vamo_buffer *buffers);
  // One frame of one value 0 to every receiver; -1 without receivers.
  int propagateZero(double time, double weight);
  // A frames call with no values, size 0 and 0 frames.
  int propagateEmpty(double time, double weight);
};

#endif
