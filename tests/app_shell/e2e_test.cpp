// The program as a user sees it: fixdesk in a real terminal (tmux, 80x25)
// against the simulator on a pseudo-terminal, keys pressed with send-keys,
// the screen read with capture-pane. Each test starts and ends its own tmux
// server and simulator.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "e2e_support.h"

namespace {

using namespace e2e;  // the support moved to e2e_support.h (shared with tests/commands)

constexpr const char* kTitle = "FIELDNAV APPLICATION DEMONSTRATION";

class Monitor : public ::testing::Test {
 protected:
  // `env`: variable settings put before the program's name.
  void start(const std::string& options = "", const std::string& env = "") {
    std::ofstream(scratch_.dir + "/FIXDESK.CFG") << "5,00:00,FIXDESK.LOG";
    // A configuration file, so no "Does Not Exist" box stands over the screen.
    writeFile(scratch_.dir + "/FIXDESK.CFG", "5,00:00,FIXDESK.LOG");
    sim_ = std::make_unique<Simulator>(scratch_.dir + "/gps", "--start warm --warm-fix-delay 1");
    term_ = std::make_unique<Terminal>(
        scratch_.dir, env + quote(kFixdesk) + " -c " + quote(scratch_.dir + "/gps") + " " + options);
    ASSERT_TRUE(term_->waitFor(kTitle, 20)) << term_->screen();
    ASSERT_TRUE(term_->waitFor("MODE:")) << term_->screen();
  }
  std::string initFile() const { return scratch_.dir + "/gpsinit.dat"; }

  Scratch scratch_;
  std::unique_ptr<Simulator> sim_;
  std::unique_ptr<Terminal> term_;
};

TEST_F(Monitor, MenusOpenAndAltXEndsWithZeroRewritingTheInitFile) {
  start();
  const std::string before = term_->screen(true);
  // The ≡ menu first; Right moves to File.
  ASSERT_TRUE(term_->openFirstMenu()) << term_->screen();
  term_->keys("Right");
  ASSERT_TRUE(term_->waitFor("Change Dir...")) << term_->screen();
  EXPECT_NE(term_->screen().find("Open...  F3"), std::string::npos);
  EXPECT_NE(term_->screen().find("Exit  Alt-X"), std::string::npos);
  // One Escape closes the menu and leaves the bar. (A second one would
  // run into the Alt-X below: an Esc followed at once by more is no key.)
  term_->keys("Escape");
  ASSERT_TRUE(term_->waitGone("Change Dir...")) << term_->screen();
  ASSERT_TRUE(waitUntil([&] { return term_->screen(true).substr(0, 40) == before.substr(0, 40); }, 5));
  EXPECT_EQ(term_->line(24), " Alt-F3 Close  Alt-M Mark  Alt-X Exit");  // trailing blanks cut
  EXPECT_EQ(term_->line(0).rfind(" ≡  File  Logging  Option  Mark ", 0), 0u);

  unlink(initFile().c_str());
  term_->keys("M-x");
  ASSERT_TRUE(term_->waitFor("EXITED rc=0")) << term_->screen();
  struct stat st{};
  EXPECT_EQ(stat(initFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 2500);
}

// Keys typed right after the one that closes a box, read together with it,
// go to what comes after the box: a menu's letter, then Alt-X.
TEST_F(Monitor, KeysTypedAheadOfAClosingBoxAreNotLost) {
  start();
  const std::string bar = term_->screen(true).substr(0, 40);
  const auto openAbout = [&] {
    if (!term_->openFirstMenu()) return false;
    term_->keys("Enter");
    return term_->waitFor("Sample Application");
  };
  ASSERT_TRUE(openAbout()) << term_->screen();
  term_->keys("Enter M-f");  // one write: both keys come in one read
  ASSERT_TRUE(term_->waitFor("Change Dir...")) << term_->screen();
  EXPECT_TRUE(term_->waitGone("Sample Application")) << term_->screen();
  term_->keys("Escape");  // a menu opened with its letter closes with one Escape
  ASSERT_TRUE(waitUntil([&] { return term_->screen(true).substr(0, 40) == bar; }, 5));
  ASSERT_TRUE(openAbout()) << term_->screen();
  term_->keys("Enter M-x");
  EXPECT_TRUE(term_->waitFor("EXITED rc=0")) << term_->screen();
}

TEST_F(Monitor, F3OpensAFileInAViewerAndAltF3ClosesIt) {
  {
    std::ofstream f(scratch_.dir + "/notes.txt");
    f << "first line of the notes\n\nthird line\n";
  }
  start();
  term_->keys("F3");
  ASSERT_TRUE(term_->waitFor("Open a File")) << term_->screen();
  term_->text("notes.txt");
  term_->keys("Enter");
  ASSERT_TRUE(term_->waitFor("first line of the notes")) << term_->screen();
  EXPECT_NE(term_->line(1).find("notes.txt"), std::string::npos);  // title in the top line
  EXPECT_NE(term_->line(1).find("0"), std::string::npos);          // window number 0
  // Line 3 of the file at the interior's row 2, just inside the frame.
  EXPECT_EQ(term_->line(4).rfind("║third line", 0), 0u) << term_->screen();
  term_->keys("M-F3");
  ASSERT_TRUE(term_->waitGone("first line of the notes")) << term_->screen();
  EXPECT_NE(term_->screen().find(kTitle), std::string::npos);
  // Alt-F3 with only the monitor window open does nothing.
  term_->keys("M-F3");
  EXPECT_TRUE(term_->waitFor(kTitle));
}

TEST_F(Monitor, DosShellRoundTrip) {
  start();
  term_->keys("M-f");
  ASSERT_TRUE(term_->waitFor("DOS Shell")) << term_->screen();
  term_->keys("d");
  ASSERT_TRUE(term_->waitFor("Type EXIT to return...")) << term_->screen();
  EXPECT_TRUE(term_->waitGone(kTitle));
  term_->text("echo marker-$((6*7))");
  term_->keys("Enter");
  ASSERT_TRUE(term_->waitFor("marker-42")) << term_->screen();
  term_->text("exit");
  term_->keys("Enter");
  ASSERT_TRUE(term_->waitFor(kTitle)) << term_->screen();
  EXPECT_TRUE(term_->waitGone("marker-42"));
  EXPECT_NE(term_->screen().find("Alt-X Exit"), std::string::npos);
}

// What the shell inherits and who gets the signals while it runs: no
// descriptor of the program's own (the open log among them); the
// terminal's Ctrl-C reaches the shell only; a stop sent to the monitor
// meanwhile is taken, not lost.
TEST_F(Monitor, DosShellInheritsNothingAndAStopMeanwhileEndsTheRun) {
  const std::string script = scratch_.dir + "/shell.sh";
  writeFile(script,
            "#!/bin/sh\n"
            "for f in /proc/$$/fd/*; do echo \"${f##*/} $(readlink \"$f\")\"; done > fds.txt\n"
            "echo $PPID > monitor.pid\n"
            "n=$(($(cat runs 2>/dev/null || echo 0) + 1)); echo $n > runs; echo shell-run-$n\n"
            "exec cat\n");
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  start("--record " + quote(scratch_.dir + "/rec.bin"), "COMSPEC=" + quote(script) + " ");
  term_->keys("M-l");
  ASSERT_TRUE(term_->waitFor("Start/Stop logging")) << term_->screen();
  term_->keys("s");
  ASSERT_TRUE(term_->waitFor(" GPS Log File ")) << term_->screen();
  term_->keys("Enter");
  ASSERT_TRUE(term_->waitFor("Logging Enabled")) << term_->screen();
  const auto openShell = [&](int run) {
    term_->keys("M-f");
    ASSERT_TRUE(term_->waitFor("DOS Shell")) << term_->screen();
    term_->keys("d");
    ASSERT_TRUE(term_->waitFor("shell-run-" + std::to_string(run))) << term_->screen();
  };
  openShell(1);
  // None of the program's own: the log, the recording, the line, its
  // wake-ups and waits (what the program itself inherited may pass on).
  char line[4096] = {};
  ASSERT_GT(readlink((scratch_.dir + "/gps").c_str(), line, sizeof line - 1), 0);
  const std::string fds = readFile(scratch_.dir + "/fds.txt");
  ASSERT_NE(fds.find("0 "), std::string::npos) << fds;
  for (const std::string& own : {scratch_.dir + "/FIXDESK.LOG", scratch_.dir + "/rec.bin",
                                std::string(line) + "\n", std::string("anon_inode:")})
    EXPECT_EQ(fds.find(own), std::string::npos) << own << " in\n" << fds;
  // Ctrl-C ends the shell's cat, and the shell with it; the monitor stays.
  term_->keys("C-c");
  ASSERT_TRUE(term_->waitFor(kTitle)) << term_->screen();
  EXPECT_TRUE(term_->waitFor("Logging Enabled"));
  EXPECT_EQ(term_->screen().find("EXITED"), std::string::npos) << term_->screen();
  // A SIGINT while the shell runs: the shell is ended and so is the run.
  openShell(2);
  const pid_t monitor = static_cast<pid_t>(std::atoi(readFile(scratch_.dir + "/monitor.pid").c_str()));
  ASSERT_GT(monitor, 0);
  std::remove(initFile().c_str());
  ASSERT_EQ(kill(monitor, SIGINT), 0);
  ASSERT_TRUE(term_->waitFor("EXITED rc=0", 10)) << term_->screen();
  struct stat st {};
  EXPECT_EQ(stat(initFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 2500);
}

TEST_F(Monitor, ColourOptionChangesTheHighlight) {
  // A value cell (fix mode at window (11,2) = screen column 12, row 4)
  // against its label "MODE:" on the same row: same attributes without -C,
  // different with it.
  const auto attributesDiffer = [&] {
    std::string row = term_->screen(true);
    std::size_t at = row.find("MODE:");
    if (at == std::string::npos) return false;
    row = row.substr(at, row.find('\n', at) - at);
    // An escape sequence between the label and the value means a change.
    return row.find("\033[", 5) <= row.find_first_not_of(" ", 5);
  };
  start();
  ASSERT_TRUE(term_->waitFor("3D")) << term_->screen();
  EXPECT_FALSE(attributesDiffer()) << term_->screen(true);
  term_.reset();
  sim_.reset();
  start("-C");
  ASSERT_TRUE(term_->waitFor("3D")) << term_->screen();
  EXPECT_TRUE(attributesDiffer()) << term_->screen(true);
}

TEST(StartUp, SilentLineShowsTheErrorAndEndsWithOne) {
  Scratch scratch;
  const SilentPty line;
  ASSERT_FALSE(line.path().empty());
  Terminal term{scratch.dir, quote(kFixdesk) + " -c " + quote(line.path())};
  EXPECT_TRUE(term.waitFor("Initializing...", 10)) << term.screen();
  // The error stands three seconds: the pane's log keeps it.
  ASSERT_TRUE(waitUntil([&] { return term.timesWritten("Error during start up...") > 0; }, 40)) << term.screen();
  EXPECT_GT(term.timesWritten("Communications Timeout"), 0u);
  EXPECT_TRUE(term.waitFor("EXITED rc=1", 10)) << term.screen();
}

// The harness itself. The pane's log holds what the command wrote first:
// a check that a text was never written needs the whole output.
TEST(Harness, ThePaneLogHoldsTheCommandsFirstBytes) {
  Scratch scratch;
  for (int run = 0; run < 5; ++run) {
    const std::string said = "first bytes " + std::to_string(run);
    Terminal term{scratch.dir, "printf " + quote(said + "\\n")};
    ASSERT_TRUE(term.waitFor("EXITED rc=0", 5)) << term.screen();
    EXPECT_EQ(term.timesWritten(said), 1u) << "run " << run;
  }
}

// A place's cells are characters of the screen, not bytes; the capture
// leaves trailing blanks out.
TEST(Harness, CellsAreCharactersAndBlankPastTheRowsEnd) {
  const std::string screen = "row zero\n\xE2\x95\x91 33\xC2\xB0" "29'\nend";
  EXPECT_EQ(cells(screen, 1, 2, 4), "33\xC2\xB0" "2");
  EXPECT_EQ(cells(screen, 1, 0, 1), "\xE2\x95\x91");
  EXPECT_EQ(cells(screen, 2, 1, 5), "nd   ");
  EXPECT_EQ(cells(screen, 0, 4, 4), "zero");
  EXPECT_EQ(cells(screen, 5, 0, 2), "  ");
  EXPECT_EQ(field(screen, "latitude").size(), static_cast<std::size_t>(place("latitude").width));
}

}  // namespace
