// Another program holding a line open without locking it: `sleep`, started
// by the test with the device open on a descriptor it inherits.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace fdtest {

class LineHolder {
 public:
  explicit LineHolder(const std::string& device) {
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0) << device;
    pid_ = fork();
    if (pid_ == 0) {
      execl("/bin/sleep", "sleep", "300", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (fd >= 0) close(fd);
    // Held by "sleep" once the exec is done.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (name() != "sleep" && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(name(), "sleep");
  }
  ~LineHolder() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  LineHolder(const LineHolder&) = delete;
  LineHolder& operator=(const LineHolder&) = delete;

  pid_t pid() const { return pid_; }
  // How the program names it.
  std::string named() const { return "in use by sleep (pid " + std::to_string(pid_) + ")"; }

 private:
  std::string name() const {
    std::string n;
    std::ifstream comm("/proc/" + std::to_string(pid_) + "/comm");
    std::getline(comm, n);
    return n;
  }
  pid_t pid_ = -1;
};

}  // namespace fdtest
