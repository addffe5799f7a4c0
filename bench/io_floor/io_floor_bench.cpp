// What the monitor's idle second costs the kernel alone on this machine: a
// bare loop does the I/O the monitor must do at 1 Hz with the satellite
// cycle, and nothing else. Twelve times a second it writes a 5-byte request
// to a pseudo-terminal and waits (epoll, edge-triggered) for the 29-byte
// answer, which a child sends 30 ms later as the simulator does; and it
// writes twice a second to a second pseudo-terminal that stands for the
// terminal (a child reads it). Reports the loop's CPU (its schedstat) as
// min/median/max over RUNS runs of SECONDS.
//
// usage: bench_io_floor [SECONDS] [RUNS]   (default 20 3)
#include <pty.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void makeRaw(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
}

unsigned long long cpuNanoseconds() {
  unsigned long long ns = 0;
  if (FILE* f = std::fopen("/proc/self/schedstat", "r")) {
    if (std::fscanf(f, "%llu", &ns) != 1) ns = 0;
    std::fclose(f);
  }
  return ns;
}

// Each child ends when its end of the pseudo-terminal is closed.
pid_t child(void (*body)(int), int fd) {
  const pid_t pid = fork();
  if (pid == 0) {
    body(fd);
    _exit(0);
  }
  return pid;
}

void answerEachRequest(int fd) {
  char in[64];
  char answer[29];
  std::memset(answer, 'a', sizeof answer);
  while (read(fd, in, sizeof in) > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    if (write(fd, answer, sizeof answer) < 0) return;
  }
}

void readAll(int fd) {
  char in[4096];
  while (read(fd, in, sizeof in) > 0) {
  }
}

// One run: the loop's CPU as a percentage of a core.
double oneRun(int seconds) {
  int line_master, line, term_master, term;
  if (openpty(&line_master, &line, nullptr, nullptr, nullptr) != 0 ||
      openpty(&term_master, &term, nullptr, nullptr, nullptr) != 0) {
    std::perror("openpty");
    std::exit(1);
  }
  for (int fd : {line_master, line, term}) makeRaw(fd);
  const pid_t sensor = child(answerEachRequest, line_master);
  const pid_t terminal = child(readAll, term_master);
  const int ep = epoll_create1(0);
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLET;
  ev.data.fd = line;
  epoll_ctl(ep, EPOLL_CTL_ADD, line, &ev);

  const char request[] = "\x10<\x0d\x10\x03";
  const char clock[] = "\033[1;79H9 ";
  const char values[] = "\033[15;31H51.0         =>#17       42.5   \033[6;17H45\3700.0004' North  ";
  const unsigned long long before = cpuNanoseconds();
  const auto start = Clock::now();
  for (int s = 0; s < seconds; ++s) {
    for (int k = 0; k < 12; ++k) {
      if (write(line, request, sizeof request - 1) < 0) break;
      epoll_event out{};
      epoll_wait(ep, &out, 1, 1000);
      char in[64];
      if (read(line, in, sizeof in) < 0) break;
    }
    if (write(term, values, sizeof values - 1) < 0 || write(term, clock, sizeof clock - 1) < 0) break;
    std::this_thread::sleep_until(start + std::chrono::seconds(s + 1));
  }
  const double percent = double(cpuNanoseconds() - before) / (seconds * 1e7);
  for (int fd : {ep, line, term, line_master, term_master}) close(fd);
  for (pid_t pid : {sensor, terminal}) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  return percent;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::vector<double> all;
  for (int r = 0; r < runs; ++r) all.push_back(oneRun(seconds));
  std::sort(all.begin(), all.end());
  std::printf("the monitor's I/O alone: %.4f/%.4f/%.4f %% of a core (min/median/max of %d runs of %d s)\n",
              all.front(), all[(all.size() - 1) / 2], all.back(), runs, seconds);
  return 0;
}
