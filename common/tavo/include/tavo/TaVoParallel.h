// Parallel branches that receive the same input; their streams meet in the
// merge stage, which puts their columns side by side and sends one merged
// frame when the last branch has delivered. The branches are not owned.
#ifndef TAVO_TAVOPARALLEL_H
#define TAVO_TAVOPARALLEL_H

#include <string>
#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoStreamAttributes.h"

class TaVoParallel : public TaVo {
public:
  static constexpr int kMaxBranches = 64;

  class TaVoMerge : public TaVo {
  public:
    explicit TaVoMerge(Parent *parent);
    ~TaVoMerge() override;

    int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                         unsigned int height, const char **labels, bool hasVarSize, double domain,
                         unsigned int maxFrames) override;
    int reset() override;
    int frames(double time, double weight, float *values, unsigned int size,
               unsigned int num) override;
    int finalize(double inputEnd) override;

    // Appends n labels (null entries, or a null array, give empty strings).
    void append_labels(const char **labels, unsigned int n);

    const TaVoStreamAttributes &merged() const { return sa; }

    int count;  // branch calls received in the current cycle
    int paridx; // branch calling now
    int numpar; // branches in the current cycle
    TaVoStreamAttributes sa;
    int paroffset[kMaxBranches];
    int parwidth[kMaxBranches];
    int framesize;
    std::vector<std::string> labelstore;
    std::vector<float> buffer;
    double time; // time of the current cycle, as the branches gave it
    int numrows;
    int numframes;
  };

  explicit TaVoParallel(Parent *parent);
  ~TaVoParallel() override;

  // Appends a branch that sends to the merge stage. A null branch, or one
  // beyond kMaxBranches, is refused with an error; returns whether it was added.
  bool add(TaVo *branch);
  unsigned int getNumBranches() const { return static_cast<unsigned int>(receivers.size()); }
  TaVoMerge &getMerge() { return merge; }

  void setParent(Parent *parent) override;
  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int reset() override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;
  int segment(double time, bool start) override;
  int finalize(double inputEnd) override;
  // Passed to the merge stage.
  void setReceiver(TaVo *receiver, bool add = false) override;

protected:
  void startCycle();

  TaVoMerge merge;
};

#endif
