// The open-file dialog and the change-directory dialog.
#pragma once

#include <string>
#include <vector>

#include "app/ui/tv_window.h"

namespace tv {

// What a directory listing shows: the entries matching `wildcard` (files)
// and the subdirectories (with a trailing '/', ".." first), each sorted.
// "*.*" matches every name, as it does on DOS.
struct DirListing {
  std::vector<std::string> files;
  std::vector<std::string> dirs;
};
DirListing listDirectory(const std::string& dir, const std::string& wildcard);
bool hasWildcard(const std::string& text);
// `name` relative to `dir` (an absolute name stays as it is).
std::string joinPath(const std::string& dir, const std::string& name);

// "Open a File" with the wildcard "*.*", the input "~N~ame" and history
// list 100. Returns true with the chosen path, false when cancelled.
bool runOpenFileDialog(finalcut::FWidget* desktop, std::string* path);

// "Change Directory" with the input "Directory ~n~ame", history list 1005
// and the directory list; changes the working directory on OK.
void runChangeDirDialog(finalcut::FWidget* desktop);

}  // namespace tv
