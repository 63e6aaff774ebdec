// The catalogue files built into the library (generated from share/trn/),
// the fallback of every search for a catalogue file.
#ifndef TORNEL_SRC_UTIL_CATALOGUE_EMBEDDED_H
#define TORNEL_SRC_UTIL_CATALOGUE_EMBEDDED_H

#include <cstddef>

namespace trn_internal {

struct EmbeddedCatalogueFile {
  const char *path; // relative, as MakeFilePathName builds it
  const unsigned char *data;
  std::size_t size;
};

extern const EmbeddedCatalogueFile kEmbeddedCatalogue[];
extern const std::size_t kEmbeddedCatalogueCount;

} // namespace trn_internal

#endif
