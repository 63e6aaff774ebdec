// Full paths of files through the Max search path, and file dialogs.
#ifndef QUENORMAX_FILES_H
#define QUENORMAX_FILES_H

#include <string>

#include "ext.h"

namespace quenormax {

// Empty text: no such file.
std::string GetFilePath(const std::string &name);
bool LocateFile(t_object *x, t_symbol *name, std::string &path);

// Whether the path names a regular file (through links): a FIFO or a device
// would block whoever opens it to read.
bool IsRegularFile(const std::string &path);

// Whether the name, absolute or else in Max's default folder, names a
// folder: the search path finds files only.
bool IsFolderNamed(const std::string &name);

// Empty text: cancelled.
std::string OpenAudioFileDialog();
std::string OpenFileDialog();
std::string SaveAudioFileDialog();
std::string SaveTextFileDialog();
std::string SaveXmlFileDialog();
std::string SaveSvgFileDialog();
std::string SaveMatFileDialog();
std::string SaveJsonFileDialog();

} // namespace quenormax

#endif
