#include "app/ui/dos_shell.h"

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <final/final.h>
#include <final/output/tty/ftermcap.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/pc/line.h"

namespace tv {

std::string shellProgram() {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "/bin/sh";
}

namespace {

void putCap(const char* cap) {
  if (cap != nullptr) finalcut::FTerm::paddingPrint(cap);
}

// Hands the terminal to process group `group`. A process outside the
// terminal's foreground group gets SIGTTOU for this unless it is blocked.
void giveTerminal(pid_t group) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &ttou, &old);
  tcsetpgrp(STDIN_FILENO, group);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// The program is run as it stands, never through a command line, so the
// variable cannot smuggle in other commands. It runs in a process group of
// its own that holds the terminal meanwhile, so the terminal's Ctrl-C and
// Ctrl-\ reach the shell and what it runs, not the monitor, which keeps
// its own stop signals.
pid_t startShell(const std::string& program) {
  const pid_t pid = fork();
  if (pid > 0) {
    setpgid(pid, pid);  // also here: whichever of the two comes first
    giveTerminal(pid);
  }
  if (pid != 0) return pid;
  setpgid(0, 0);
  giveTerminal(getpid());
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGTSTP, SIGPIPE, SIGXFSZ})
    sigaction(s, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
  std::fprintf(stderr, "\r\nCannot run %s\r\n", program.c_str());
  _exit(127);
}

// In the thread's wait, which takes the stop signals, on the child's
// descriptor (or, without one, looking again every few tenths).
void waitShell(pid_t pid, const std::atomic<bool>& stop) {
  const int child = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool asked = false;
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid || (ended < 0 && errno != EINTR)) break;
    if (stop.load() && !asked) {
      kill(pid, SIGHUP);
      asked = true;
    }
    pc_wait(&child, child >= 0 ? 1 : 0, child >= 0 ? -1 : 200);
  }
  if (child >= 0) close(child);
}

}  // namespace

void runDosShell(const std::atomic<bool>& stop) {
  using namespace finalcut;  // the terminal capability macro names its types unqualified
  auto out = finalcut::FVTerm::getFOutput();
  const termios raw = FTermios::getTTY();
  out->flush();
  finalcut::FMouseControl::getInstance().disable();
  putCap(TCAP(t_keypad_local));
  putCap(TCAP(t_exit_ca_mode));
  putCap(TCAP(t_clear_screen));
  out->showCursor();
  std::fflush(stdout);
  FTermios::restoreTTYsettings();
  std::fputs("Type EXIT to return...", stdout);
  std::fflush(stdout);

  // The sensor's bytes keep coming while this thread waits for the shell:
  // the line's own thread reads them meanwhile.
  pc_lines_release();
  const pid_t holder = tcgetpgrp(STDIN_FILENO);  // back to it afterwards
  const pid_t pid = startShell(shellProgram());
  if (pid > 0) waitShell(pid, stop);
  if (pid > 0 && holder > 0) giveTerminal(holder);
  pc_lines_claim();

  FTermios::setTTY(raw);
  putCap(TCAP(t_enter_ca_mode));
  putCap(TCAP(t_keypad_xmit));
  std::fflush(stdout);
  finalcut::FMouseControl::getInstance().enable();
  out->hideCursor();
  out->clearTerm();
}

}  // namespace tv
