// Parameter and break-point files: finding and opening them (in the folder
// named by TRNPARAMS), reading significant lines and numbers, and checked
// copies and writes. Every failure ends in MessageDie.
#ifndef TORNEL_UTIL_PARAMFILES_H
#define TORNEL_UTIL_PARAMFILES_H

#include <cstdio>
#include <string>

extern const char *trnparam_env;

namespace trn_io {
// The engine's input-stream type; no file is ever behind it here.
class fstream_in {};
} // namespace trn_io

// The open file, or null for a null name.
std::FILE *openParamFile(const char *name, bool binary);
// Returns for a null or empty name only; any other name is an open failure.
void openParamFile(const char *name, trn_io::fstream_in &stream, bool binary);
bool is_full_path(const std::string &path);
// A pipe or socket, or a file whose status cannot be read.
bool file_is_pipe(std::FILE *file);
// The next line that is neither blank nor a "#" comment, at most 2047
// characters, in a buffer of the calling thread valid until its next call;
// null at the end of the file.
char *next_line(std::FILE *file);
// The same without a length limit, into line; null at the end of the file.
const char *next_line2(std::FILE *file, std::string &line);
// Reads one number (num_type 0 float, 2 double, else int) from the cursor
// into out and moves the cursor past its token; true when one was stored.
bool next_number(const char **cursor, void *out, int num_type, bool required);
bool next_number(char **cursor, void *out, int num_type, bool required);
// Removes the first occurrence of option from text; found tells whether it
// was there (an empty option is always found and removes nothing).
std::string &detect_filter_option(std::string &text, const char *option, bool &found);
char *strnew(const char *text);
void save_free(void *copy);
unsigned savewrite(const void *data, unsigned size, unsigned count, std::FILE *file);
unsigned savefloat(const float *data, unsigned count, std::FILE *file);

#endif
