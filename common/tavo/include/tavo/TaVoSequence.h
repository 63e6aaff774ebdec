// Modules in series: a call enters at the first member, output leaves from the
// last. The members are not owned.
#ifndef TAVO_TAVOSEQUENCE_H
#define TAVO_TAVOSEQUENCE_H

#include <vector>

#include "tavo/TaVo.h"

class TaVoSequence : public TaVo {
public:
  explicit TaVoSequence(Parent *parent);
  ~TaVoSequence() override;

  // Appends a module; with connect, the module that was last sends to it.
  void add(TaVo *module, bool connect);
  unsigned int getNumMembers() const { return static_cast<unsigned int>(seq.size()); }
  TaVo *getMember(unsigned int i) const { return i < seq.size() ? seq[i] : nullptr; }

  void setParent(Parent *parent) override;
  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int reset() override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;
  // Enters at the first member like the other operations (-1 when empty).
  int segment(double time, bool start) override;
  int finalize(double inputEnd) override;
  // Passed to the last member; the sequence's own receiver list stays empty.
  void setReceiver(TaVo *receiver, bool add = false) override;

protected:
  TaVo *first() const { return seq.empty() ? nullptr : seq.front(); }

  std::vector<TaVo *> seq;
};

#endif
