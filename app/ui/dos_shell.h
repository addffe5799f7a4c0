// The DOS shell command: the terminal back to its normal mode, a cleared
// screen, "Type EXIT to return...", the user's command interpreter, and back.
#pragma once

#include <atomic>
#include <string>

namespace tv {

// The command interpreter to run: $COMSPEC when set, else $SHELL, else
// /bin/sh (empty values count as unset).
std::string shellProgram();

// Runs the shell on the terminal and waits for it. When `stop` becomes true
// while it runs, the shell is asked to end (SIGHUP). Returns after the
// terminal is back in the application's mode; the caller redraws.
void runDosShell(const std::atomic<bool>& stop);

}  // namespace tv
