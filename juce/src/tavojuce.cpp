// Anchor of the JUCE library: the module sources come with the JUCE targets.
#include <juce_core/juce_core.h>

namespace tavojuce {
// Keeps the library non-empty for linkers that drop empty archives.
int anchor = 0;
} // namespace tavojuce
