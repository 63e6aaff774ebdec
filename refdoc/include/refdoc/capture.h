// What the process writes while it loads one external: its standard output
// and error (file descriptors 1 and 2) and the layer's console lines, held in
// a temporary file from beginCapture to endCapture, so that the generator's
// own output stays clean. When the process ends in between (exit, a fatal
// signal, a sanitizer's report), the text held is written to the standard
// error first, under the title given.
#ifndef REFDOC_CAPTURE_H
#define REFDOC_CAPTURE_H

#include <string>

namespace refdoc {

// Starts holding. False, holding nothing (the output goes on as it is), when
// no temporary file can be made or a capture is already running.
bool beginCapture(const std::string &title);

// Stops holding, with both outputs back where they were, and returns the
// text held; empty without a capture running.
std::string endCapture();

} // namespace refdoc

#endif
