/*
 * Lets the user pick a file or change the current directory in two modal dialogs built on one
 * base. A move in the list copies the name into the input line, and Enter or a click goes to the
 * derived class's choose(), which can browse on, with listDirectory() filling the list again, or
 * end the dialog. Picking a file only yields a path; changing the directory acts on the whole
 * process, once the dialog is accepted.
 */
#include "app/ui/file_dialogs.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/base/commands.h"
#include "app/ui/history.h"
#include "app/ui/input_line.h"
#include "app/ui/message_box.h"
#include "app/ui/static_text.h"
#include "platform/host/console.h"

namespace tv {

using finalcut::FString;

namespace {

// stat follows symbolic links, so a link to a directory counts as one; a path that stat fails on
// does not.
bool isDirectory(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string currentDir() {
  char buf[4096];
  return getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string(".");
}

// Removes the steps that browsing adds: entering "../" from /a/b gives /a/b/../, which becomes /a.
// A path that cannot be resolved is returned unchanged.
std::string realDir(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) != nullptr ? std::string(buf) : path;
}

// The parts both dialogs share: an input line with its label and history,
// a list of names under its label, a line with the current directory and
// the buttons on the right.
class TListDialog : public tv::TvWindow {
 public:
  TListDialog(finalcut::FWidget* desktop, const tv::TRect& bounds, std::string_view title,
              std::string_view inputLabel, std::string_view listLabel, int historyId)
      : TvWindow{desktop, bounds, title, tv::kNoNumber, tv::WindowLook::kDialog},
        input_{this, {3, 3, 34, 4}, 79, historyId},
        list_{this},
        dir_text_{this, {3, 17, bounds.width() - 3, 18}, "", tv::ColorRole::kDialogText} {
    input_.setLabel({2, 2, 30, 3}, inputLabel);
    list_.setGeometry(tv::fcPoint(tv::Space::kChild, {3, 6}), tv::fcSize({3, 6, 34, 16}), false);
    auto* label = new finalcut::FLabel{tv::hotKeyText(listLabel), this};
    label->setGeometry(tv::fcPoint(tv::Space::kChild, {2, 5}), finalcut::FSize{20, 1}, false);
    label->setAccelWidget(&list_);
    list_.addCallback("row-changed", [this] { input_.setTextPc(selected()); });
    list_.addCallback("clicked", [this] { choose(); });
    input_.addCallback("activate", [this] { choose(); });
  }

 protected:
  // Static, because the derived constructors call it to work out the base's own arguments, before
  // the base exists.
  static tv::TRect centredOn(finalcut::FWidget* d, int w, int h) {
    return tv::desktopExtent(d).centred(w, h);
  }
  finalcut::FButton* addButton(const tv::TRect& r, std::string_view text, std::function<void()> f) {
    auto* b = new finalcut::FButton{tv::hotKeyText(text), this};
    tv::placeButton(*b, r);
    b->addCallback("clicked", std::move(f));
    return b;
  }
  void fill(const std::vector<std::string>& names) {
    list_.clear();
    for (const std::string& n : names) list_.insert(FString{pc_to_wide(n)});
    list_.redraw();
  }
  std::string selected() const {
    const std::size_t i = list_.currentItem();
    // List items count from 1; 0 means that none is current.
    if (i == 0 || i > list_.getCount()) return {};
    std::string s;
    for (wchar_t c : list_.getItem(i).getText().toWString()) s.push_back(static_cast<char>(c));
    return s;
  }
  void showDir(const std::string& dir) { dir_text_.setText(dir); }
  // Enter in the input line or on a list entry.
  virtual void choose() = 0;

  TInputLine input_;
  finalcut::FListBox list_;
  TStaticText dir_text_;
};

class TOpenFileDialog : public TListDialog {
 public:
  explicit TOpenFileDialog(finalcut::FWidget* desktop)
      : TListDialog{desktop, centredOn(desktop, 49, 20), "Open a File", "~N~ame", "~F~iles",
                    kHistoryOpenFile},
        dir_{currentDir()} {
    addButton({35, 3, 46, 5}, "~O~pen", [this] { choose(); });
    addButton({35, 6, 46, 8}, "Cancel", [this] { endModal(cmCancel); });
    addButton({35, 9, 46, 11}, "Help", [] {});  // there is no help system
    refresh();
    input_.setTextPc(wildcard_);
    input_.setFocus();
  }
  const std::string& chosen() const { return chosen_; }

 private:
  void refresh() {
    const DirListing l = listDirectory(dir_, wildcard_);
    std::vector<std::string> names = l.files;
    names.insert(names.end(), l.dirs.begin(), l.dirs.end());
    fill(names);
    showDir(joinPath(dir_, wildcard_));
  }
  void choose() override {
    std::string text = input_.text();
    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    if (text.empty()) return;
    const std::string full = joinPath(dir_, text);
    if (hasWildcard(text)) {
      const std::size_t slash = full.rfind('/');
      dir_ = realDir(full.substr(0, slash == 0 ? 1 : slash));
      wildcard_ = full.substr(slash + 1);
      refresh();
      input_.setTextPc(wildcard_);
    } else if (isDirectory(full)) {
      dir_ = realDir(full);
      refresh();
      input_.setTextPc(wildcard_);
    } else {
      input_.rememberText();
      // The name is not checked for existence: any text that is neither a wildcard nor a directory
      // ends the dialog with OK.
      chosen_ = full;
      endModal(cmOK);
    }
  }

  std::string dir_;
  std::string wildcard_ = "*.*";
  std::string chosen_;
};

class TChDirDialog : public TListDialog {
 public:
  explicit TChDirDialog(finalcut::FWidget* desktop)
      : TListDialog{desktop, centredOn(desktop, 48, 20), "Change Directory", "Directory ~n~ame",
                    "Directory ~t~ree", kHistoryChangeDir},
        start_{currentDir()},
        dir_{start_} {
    addButton({35, 3, 46, 5}, "O~K~", [this] { accept(); });
    addButton({35, 6, 46, 8}, "~C~hdir", [this] { enter(selected()); });
    // Only the view goes back: the process's directory has not changed before accept().
    addButton({35, 9, 46, 11}, "~R~evert", [this] { show(start_); });
    addButton({35, 12, 46, 14}, "Help", [] {});  // there is no help system
    show(dir_);
    input_.setFocus();
  }

 private:
  void show(const std::string& dir) {
    dir_ = dir;
    // An empty wildcard makes listDirectory() leave out the files.
    fill(listDirectory(dir_, "").dirs);
    showDir(dir_);
    input_.setTextPc(dir_);
  }
  void enter(const std::string& name) {
    if (name.empty()) return;
    const std::string full = joinPath(dir_, name);
    if (isDirectory(full)) show(realDir(full));
  }
  void choose() override {
    // Enter on a list entry opens it; Enter in the input line accepts.
    if (list_.hasFocus())
      enter(selected());
    else
      accept();
  }
  void accept() {
    std::string text = input_.text();
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Relative text counts from the directory shown, not from the process's own: with /usr shown,
    // "lib/" leads to /usr/lib/. A failed chdir leaves the dialog open for another try.
    const std::string target = text.empty() ? dir_ : joinPath(dir_, text);
    if (chdir(target.c_str()) != 0) {
      tv::errorBox(getParentWidget(), "Invalid directory");
      return;
    }
    input_.rememberText();
    endModal(cmOK);
  }

  // Must stay declared before dir_, which is initialised from it: members are set up in the order
  // of declaration.
  std::string start_;
  std::string dir_;
};

}  // namespace

bool hasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// An absolute name replaces the directory: /a with /b gives /b. The root with b also gives /b,
// without a doubled slash.
std::string joinPath(const std::string& dir, const std::string& name) {
  if (!name.empty() && name.front() == '/') return name;
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Directories are listed whatever the wildcard is, with a "/" added, so the user can still move up
// or down while files are filtered. A directory that cannot be opened gives an empty listing.
DirListing listDirectory(const std::string& dir, const std::string& wildcard) {
  DirListing l;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return l;
  // fnmatch would want a dot for "*.*" and miss a name such as Makefile, so this pattern is taken
  // to mean all files.
  const bool all = wildcard == "*.*" || wildcard == "*";
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == ".") continue;
    if (isDirectory(joinPath(dir, name))) {
      l.dirs.push_back(name + "/");
    } else if (!wildcard.empty() && name != ".." &&
               (all || fnmatch(wildcard.c_str(), name.c_str(), 0) == 0)) {
      l.files.push_back(name);
    }
  }
  closedir(d);
  std::sort(l.files.begin(), l.files.end());
  std::sort(l.dirs.begin(), l.dirs.end());  // "../" sorts first
  return l;
}

bool runOpenFileDialog(finalcut::FWidget* desktop, std::string* path) {
  TOpenFileDialog dialog{desktop};
  // The caller's path is written only after OK; a cancelled dialog leaves it as it was.
  if (dialog.execView() != cmOK) return false;
  *path = dialog.chosen();
  return true;
}

void runChangeDirDialog(finalcut::FWidget* desktop) {
  TChDirDialog dialog{desktop};
  // The result is not needed, since accept() has already changed the directory by the time the
  // dialog ends with OK.
  dialog.execView();
}

}  // namespace tv
