// Internal interface between the source files of libmaxapi.
#ifndef MAXAPI_LAYER_H
#define MAXAPI_LAYER_H

#include "ext.h"
#include "maxapi_host.h"
#include "maxapi_layer.h"

#include <string>
#include <vector>

namespace maxapi {

// Settings (see maxapi_host.h for the keys).
std::string setting(const std::string &key, const std::string &fallback = "");
bool has_setting(const std::string &key);
// A ':'-separated setting as a list, empty entries dropped.
std::vector<std::string> setting_list(const std::string &key);

// Folders searched for files and externals, in order.
std::vector<std::string> search_folders();

// File type of a path by its extension: WAVE, AIFF, JSON (.json, .maxpat),
// TEXT (.txt, .text), Mp3, FLAC, CAF, M4a, NxTS (.snd, .au), Midi (.mid,
// .midi); 0 for any other extension.
t_fourcc known_file_type(const std::string &name);
// The same with TEXT for any other extension.
t_fourcc file_type(const std::string &name);

// Built-in classes of the layer ("buffer~", ...): init registers the class
// (class_new, class_register) and runs the first time the name is looked up
// in name_space. Declare one per file at namespace scope:
//     static maxapi::Builtin_class builtin_buffer("box", "buffer~", &buffer_init);
struct Builtin_class {
  Builtin_class(const char *name_space, const char *classname, void (*init)());
};

// Console record (kind, source object, formatted text); a line memory does not
// suffice for is counted and said later.
void console_add(maxapi_host::Console_kind kind, t_object *source,
                 const std::string &text) noexcept;
std::string vformat(const char *fmt, va_list ap);

} // namespace maxapi

#endif
