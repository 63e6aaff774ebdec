// Output stream descriptions of the mapping modules that announce new columns.
#ifndef VAMO_SRC_VAMO_LABELS_H
#define VAMO_SRC_VAMO_LABELS_H

#include <cstdint>

#include "tavo/TaVoStreamAttributes.h"

namespace vamo_labels {

// Gives d an owned array of count label pointers taken from texts.
inline void relabel(TaVoStreamAttributes &d, const char *const *texts, uint32_t count)
{
  if (d.labels_alloc >= 0)
    delete[] d.labels;
  d.labels = new const char *[count > 0 ? count : 1]();
  for (uint32_t i = 0; i < count; ++i)
    d.labels[i] = texts[i];
  d.labels_alloc = static_cast<int32_t>(count > 0 ? count : 1);
  d.numLabels = count;
}

} // namespace vamo_labels

#endif
