/*
 * Maps chosen columns of a stream from input ranges to output ranges with one of eight scaling
 * functions. streamAttributes settles function, columns, ranges and base, then creates a scaler
 * that derives its coefficients from these fields. That is why the scaler comes last and is
 * rebuilt for each accepted stream description. frames has the scaler write into outBuffer and
 * passes that on.
 */
#include "tavo/modules/TaVoScale.h"

#include <algorithm>
#include <cstring>

#include "tavo/modules/TaVoScalers.h"

namespace {

// An entry's position is its number in funcAttr and in factoryList, which the constructor fills in
// this order. streamAttributes tests some entries by number (0 for lin, 1 for log, 2 for exp), so
// a reordered table needs those tests changed as well.
const struct {
  const char *name;
  const char *descr;
  TaVoScale::ScalerCreator create;
} kScalers[] = {
    {"lin", "Linear scaling", &TaVoScale::ScalerFactory::create<TaVoScale::ScalerLin>},
    {"log", "Logarithmic scaling", &TaVoScale::ScalerFactory::create<TaVoScale::ScalerLog>},
    {"exp", "Exponential scaling", &TaVoScale::ScalerFactory::create<TaVoScale::ScalerExp>},
    {"mtof", "MIDI to Hertz", &TaVoScale::ScalerFactory::create<TaVoScale::ScalerM2F>},
    {"ftom", "Hertz to MIDI", &TaVoScale::ScalerFactory::create<TaVoScale::ScalerF2M>},
    {"atodb", "linear to dB", &TaVoScale::ScalerFactory::create<TaVoScale::ScalerA2DB>},
    {"dbtoa", "dB to linear", &TaVoScale::ScalerFactory::create<TaVoScale::ScalerDB2A>},
    {"pow", "Power scaling", &TaVoScale::ScalerFactory::create<TaVoScale::ScalerPow>},
};

// Has to equal the position of pow in kScalers.
constexpr int kPowKind = 7;

} // namespace

TaVoScale::TaVoScale(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      factory(this),
      scaler(nullptr),
      frameSize(0),
      scalerKind(0),
      effectiveBase(1),
      minLogInUse(static_cast<double>(1e-24f)),
      width(0),
      coversAllColumns(true),
      inminAttr(this, "inmin", "Input Minimum", true),
      inmaxAttr(this, "inmax", "Input Maximum", true),
      outminAttr(this, "outmin", "Output Minimum", true),
      outmaxAttr(this, "outmax", "Output Maximum", true),
      clipAttr(this, "clip", "Clip Values", false, false),
      funcAttr(this, "func", "Scaling Function", true),
      baseAttr(this, "base", "Base for log/exp or exponent for pow scaling function", true, 1.0),
      minlogAttr(this, "minlog", "Minimum Log Value", true, static_cast<double>(1e-24f)),
      completeAttr(this, "complete", "Complete Min/Max Lists", true),
      colindexAttr(this, "colindex",
                   "Index of First Column to Scale (negative values count from end)", true, 0),
      numcolsAttr(this, "numcols",
                  "Number of Columns to Scale (negative values count from end, 0 means all)", true,
                  0),
      columnsAttr(this, "columns",
                  "List of Names or Indices of Columns to be Scaled (overrides colindex/numcols)",
                  true),
      outcolnamesAttr(this, "outcolnames",
                      "List of Output Column Names to Replace Scaled Input Columns", true)
{
  for (const auto &s : kScalers) {
    funcAttr.addEnumItem(s.name, s.descr);
    factoryList.push_back(s.create);
  }
  completeAttr.addEnumItem("zeroone", "undocumented");
  completeAttr.addEnumItem("repeatlast", "undocumented");
  completeAttr.addEnumItem("repeatall", "undocumented");
  completeAttr.set("repeatlast");
}

TaVoScale::~TaVoScale()
{
  // The module owns the scaler made by streamAttributes; before that the pointer is null, which
  // delete accepts.
  delete scaler;
}

// Brings a list of any length to exactly size entries. For the values 1, 2, a size of 4 and a
// default of 0, zeroone gives 1, 2, 0, 0, repeatall gives 1, 2, 1, 2 and repeatlast gives 1, 2, 2,
// 2. An empty list gives the default throughout, and surplus values are ignored.
void TaVoScale::extendVector(const TaVoVarSizeAttr<double> &list, std::vector<double> &target,
                             unsigned int size, CompleteMode mode, double defaultValue)
{
  const std::vector<double> &values = list.values();
  const size_t n = values.size();
  target.assign(size, defaultValue);
  for (size_t i = 0; i < size; i++) {
    if (i < n)
      target[i] = values[i];
    else if (n == 0 || mode == zeroone)
      target[i] = defaultValue;
    else if (mode == repeatall)
      target[i] = values[i % n];
    else
      target[i] = values[n - 1];
  }
}

int TaVoScale::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int w,
                                unsigned int height, const char **labels, bool hasVarSize,
                                double domain, unsigned int maxFrames)
{
  // Computed in 64 bits, as w * height could wrap in 32. The limit on w keeps its conversion to
  // int in range.
  const unsigned long long size = static_cast<unsigned long long>(w) * height;
  if (w > 0x7FFFFFFFu || size * (maxFrames ? maxFrames : 1) > kMaxBufferFloats) {
    signalError("scale: stream too large");
    return -1;
  }
  width = static_cast<int>(w);

  // An unknown function name scales linearly.
  uint32_t func = funcAttr.value;
  if (func == TaVo::NoItem) {
    signalWarning("scale: unknown scaling function, using lin");
    func = 0;
  }
  const bool usesBase = func == 1 || func == 2 || func >= kPowKind;
  // The 0 goes back into the attribute because ScalerPow::scale reads its exponent from there, not
  // from effectiveBase.
  if (usesBase && baseAttr.value < 0)
    baseAttr.set(0, 0.0);

  // Columns to scale.
  colIndices.clear();
  if (columnsAttr.size() > 0) {
    colIndices = selectColumns(columnsAttr, width, labels);
  } else if (width > 0) {
    // With 6 columns, colindex -2 gives first = 4, and numcols -1 gives count = 5, cut to the 2
    // columns left. A numcols of 0, or one so negative that nothing would remain, starts from the
    // full width. The 0LL carries the sums into 64 bits, where they cannot overflow.
    const int i = colindexAttr.value, c = numcolsAttr.value;
    const long long first =
        i >= 0 ? std::min(i, width - 1) : std::max<long long>(0LL + width + i, 0);
    long long count = c > 0 ? c : (0LL + width + c > 0 ? 0LL + width + c : width);
    if (first + count > width)
      count = width - first;
    for (long long k = 0; k < count; k++)
      colIndices.push_back(static_cast<unsigned int>(first + k));
  }
  // Coverage is found by marks and not by a count, since a column list may name one column twice.
  // The indices are used unchecked and have to be below width.
  std::vector<bool> selected(width, false);
  for (unsigned int c : colIndices)
    selected[c] = true;
  coversAllColumns = std::all_of(selected.begin(), selected.end(), [](bool s) { return s; });

  // Output labels.
  const char **outputLabels = labels;
  if (outcolnamesAttr.size() > 0) {
    outLabels.assign(width, nullptr);
    if (labels)
      std::copy(labels, labels + width, outLabels.begin());
    const size_t n =
        std::min({outcolnamesAttr.size(), colIndices.size(), static_cast<size_t>(width)});
    for (size_t k = 0; k < n; k++)
      outLabels[k] = outcolnamesAttr[k];
    outputLabels = outLabels.empty() ? nullptr : outLabels.data();
  }

  // Ranges, one entry per value of a frame (and at least one per selected column).
  const unsigned int entries = static_cast<unsigned int>(std::max<size_t>(size, colIndices.size()));
  // Any number beyond repeatall, compared as unsigned, falls back to repeatlast.
  const CompleteMode mode =
      static_cast<uint32_t>(completeAttr.value) <= static_cast<uint32_t>(repeatall)
          ? static_cast<CompleteMode>(static_cast<uint32_t>(completeAttr.value))
          : repeatlast;
  // Empty lists give 0 to 1 on both sides. The output ranges are filled anew each time, since the
  // setup of the converting scalers overwrites them.
  extendVector(inminAttr, inMin, entries, mode, 0);
  extendVector(inmaxAttr, inMax, entries, mode, 1);
  extendVector(outminAttr, outMin, entries, mode, 0);
  extendVector(outmaxAttr, outMax, entries, mode, 1);

  // Scaler kind; a base of 1 makes log, exp and pow linear.
  int kind;
  // A base of 1 must not reach the log and exp scalers, whose setups divide by log(B) and B - 1.
  if (func == 0)
    kind = 0;
  else if (usesBase)
    kind = baseAttr.value == 1 ? 0 : static_cast<int>(std::min<uint32_t>(func, kPowKind));
  else
    kind = static_cast<int>(func);

  // A minlog of zero or less is replaced by the last one in use, which starts at 1e-24.
  if (minlogAttr.value > 0)
    minLogInUse = minlogAttr.value;
  else
    minlogAttr.set(0, minLogInUse);

  // Needs minLogInUse settled first: as the lower limit it keeps a base of 0 away from log(0).
  effectiveBase = std::max(minLogInUse, func >= 1 ? baseAttr.value : 1.0);
  scalerKind = kind;
  frameSize = static_cast<int>(size);

  outBuffer.assign(size * maxFrames, 0.0f);

  delete scaler;
  scaler = (factory.*factoryList[kind])();
  // entries is the length of the four range lists, which setup reads index by index, so the two
  // must agree.
  scaler->setup(static_cast<int>(entries));

  return propagateStreamAttributes(hasTimeTags, rate, offset, w, height, outputLabels, hasVarSize,
                                   domain, maxFrames);
}

// Returns -1 and passes nothing on if no stream description has come yet or the block does not fit
// outBuffer.
int TaVoScale::frames(double time, double weight, float *values, unsigned int size,
                      unsigned int num)
{
  if (!scaler) {
    signalError("scale: frames received before a stream description");
    return -1;
  }
  if (static_cast<unsigned long long>(size) * num > outBuffer.size()) {
    signalError("scale: frames larger than the stream description, ignored");
    return -1;
  }
  const int rows = width > 0 ? static_cast<int>(size / static_cast<unsigned int>(width)) : 0;
  // The input is copied first where the scaler leaves gaps: in columns not selected, or behind the
  // last whole row. Width 3 and size 7 give 2 rows, and 6 is not 7, so the block is copied.
  // Otherwise those places would show values from an earlier block.
  if (!coversAllColumns || static_cast<unsigned int>(rows * width) != size)
    std::copy(values, values + static_cast<size_t>(size) * num, outBuffer.begin());
  scaler->scale(clipAttr.value, values, outBuffer.data(), static_cast<int>(num), rows);
  return propagateFrames(time, weight, outBuffer.data(), size, num);
}
