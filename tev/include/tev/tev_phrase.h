// One recorded example: frames of floats with a label, unimodal or bimodal,
// owning its frames or pointing at frames owned elsewhere.
#pragma once

#include "tev/tev_attribute.h"
#include "tev/tev_events.h"

#include <string>
#include <utility>
#include <vector>

namespace tev {

enum MemoryMode : int { OwnMemory = 0, SharedMemory = 1 };
enum Multimodality : int { Unimodal = 0, Bimodal = 1 };

class Phrase;

struct PhraseEvent {
  enum Type : int { LabelChanged = 0 };
  // Neither member has an initialiser, so the code that raises an event has to fill in both.
  Phrase *phrase;
  Type type;
};

// The frames hang on raw pointers, which member-wise copying would merely duplicate, leaving two
// phrases on one block. Copying, assignment and destruction are therefore written out and have to
// respect own_memory_.
class Phrase : public Writable {
public:
  Phrase(MemoryMode memory_mode = OwnMemory, Multimodality multimodality = Unimodal);
  explicit Phrase(json::Value const &root);
  Phrase(Phrase const &src);
  Phrase &operator=(Phrase const &src);
  ~Phrase() override;

  json::Value toJson() const override;
  void fromJson(json::Value const &root) override;
  virtual void onAttributeChange(AttributeBase *attr);

  bool ownMemory() const { return own_memory_; }
  bool bimodal() const { return bimodal_; }
  // Three lengths are kept, one overall and one for each modality, because input and output can be
  // recorded or connected separately.
  unsigned int size() const { return length_; }
  unsigned int inputSize() const { return input_length_; }
  unsigned int outputSize() const { return output_length_; }
  unsigned int capacity() const { return max_length_; }
  bool empty() const { return empty_; }

  float getValue(unsigned int index, unsigned int dim) const;
  // A const method that returns a pointer to mutable floats: frames can be written even through a
  // const phrase.
  float *getPointer(unsigned int index) const;
  float *getPointer_input(unsigned int index) const;
  float *getPointer_output(unsigned int index) const;

  // For frames owned elsewhere: the block has to outlive its use through this phrase.
  void connect(float *pointer, unsigned int length);
  void connect(float *pointer_input, float *pointer_output, unsigned int length);
  void connect_input(float *pointer, unsigned int length);
  void connect_output(float *pointer, unsigned int length);
  void disconnect();

  void record(std::vector<float> const &observation);
  void record_input(std::vector<float> const &observation);
  void record_output(std::vector<float> const &observation);
  void reallocateLength();
  void clear();
  void clearInput();
  void clearOutput();
  void trim();

  std::vector<float> mean() const;
  std::vector<float> standardDeviation() const;
  std::vector<std::pair<float, float>> minmax() const;
  void rescale(std::vector<float> offset, std::vector<float> gain);

  Attribute<unsigned int> dimension;
  Attribute<unsigned int> dimension_input;
  Attribute<std::string> label;
  std::vector<std::string> column_names;
  EventGenerator<PhraseEvent> phrase_events;

private:
  void bindCallbacks();
  void freeOwned();
  void copyData(Phrase const &src);
  unsigned int widthOf(int part) const;
  void checkRecordable(const char *unimodal_text) const;

  // This flag and bimodal_ have no default here, unlike the members below, so a constructor has to
  // set both.
  bool own_memory_;
  bool bimodal_;
  bool empty_ = true;
  unsigned int length_ = 0;
  unsigned int input_length_ = 0;
  unsigned int output_length_ = 0;
  // Room in frames, as reported by capacity(), and distinct from the lengths in use.
  unsigned int max_length_ = 0;
  float *data_[2] = {nullptr, nullptr};
};

} // namespace tev
