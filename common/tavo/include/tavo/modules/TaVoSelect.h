// Column and row selection, constant columns and a running index column.
#ifndef TAVO_TAVOSELECT_H
#define TAVO_TAVOSELECT_H

#include <string>
#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"

// Three modules reshape frames on their way through: one picks columns and rows, one adds constant
// columns, one adds a counting column. Each gets the stream's layout in streamAttributes and keeps
// sizes and a float buffer as members for the later frames calls. Only TaVoIndex overrides reset,
// because only it holds a value, current, that runs on from frame to frame.
class TaVoSelect : public TaVo {
public:
  TaVoSelect(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  TaVoVarSizeAttr<TaVo::Atom> colsAttr;
  TaVoVarSizeAttr<TaVo::Atom> columnsAttr;
  TaVoVarSizeAttr<int> rowsAttr;

private:
  // Plain numeric indices, unlike the column attributes, whose atoms may also be names.
  std::vector<unsigned int> columns, rows;
  unsigned int width = 0, height = 0;
  unsigned int frameSize = 0;
  unsigned int maxFrames = 1;
  std::vector<float> buffer;
};

class TaVoConst : public TaVo {
public:
  TaVoConst(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  TaVoVarSizeAttr<float> valueAttr;
  TaVoVarSizeAttr<const char *> nameAttr;

private:
  unsigned int added = 1;
  // The defaults agree with each other: no incoming column plus one added column gives an outWidth
  // of 1.
  unsigned int inWidth = 0;
  unsigned int outWidth = 1;
  unsigned int rowsPerFrame = 1;
  unsigned int maxFrames = 1;
  std::vector<float> buffer;
  // Owns the label text, since the labels passed to receivers are only character pointers.
  std::vector<std::string> labelStore;
};

class TaVoIndex : public TaVo {
public:
  TaVoIndex(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int reset() override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  TaVoScalarAttr<int> startAttr;
  TaVoScalarAttr<int> incrAttr;

private:
  unsigned int inWidth = 0;
  unsigned int outWidth = 1;
  unsigned int rowsPerFrame = 1;
  unsigned int maxFrames = 1;
  std::vector<float> buffer;
  std::vector<std::string> labelStore;
  // Counts as an int although the buffer holds floats: a float counter stepping by 1 would stick
  // at 16777216, where adding 1 rounds back to the same value.
  int current = 0;
};

#endif
