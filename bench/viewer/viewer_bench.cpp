// Loading a large position log into the file viewer: the time loadFileLines
// takes and the resident memory of the process after it (peak, and less the
// process's own before the load), over several runs, each run in a fresh
// process so one run's memory does not carry over to the next. The log (a
// 1 s interval, a header line, "\n" line ends) is generated into the build
// tree and removed at the end; the runs read it from the page cache.
//
// Run: build/<dir>/bench/viewer/bench_viewer [megabytes=200] [runs=7]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/log/position_log.h"
#include "app/base/file_lines.h"
#include "sensor/convert.h"

namespace {

struct Run {
  double openMs;
  double peakRssMb;   // ru_maxrss after the load
  double addedRssMb;  // that less the peak before the load
  int lines;
};

double peakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// A day after day of fixes one second apart, drifting slowly.
bool writeLog(const std::string& path, std::size_t bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::size_t written = std::fputs(logHeaderLine(), f) >= 0 ? std::string(logHeaderLine()).size() : 0;
  for (long s = 0; written < bytes; ++s) {
    const long t = s % 86400;
    LogFix fix{};
    fix.localTime = {static_cast<int16_t>(t / 3600), static_cast<int16_t>(t / 60 % 60),
                     static_cast<float>(t % 60), 0};
    fix.latitude = (44 + (1.5 + (s % 1000) * 1e-4) / 60) / GPS_DEG_PER_RAD;
    fix.longitude = -(1 + (30.25 + (s % 777) * 1e-4) / 60) / GPS_DEG_PER_RAD;
    fix.altitudeMetres = 120.0 + s % 50;
    fix.trueCourse = static_cast<float>(s % 360);
    fix.speed = static_cast<float>(s % 30) / 10.0f;
    const std::string line = formatLogFields(fix) + "\n";
    std::fwrite(line.data(), 1, line.size(), f);
    written += line.size();
  }
  return std::fclose(f) == 0;
}

// One load in this process; prints "ms peak added lines" to `out`.
int child(const std::string& path, int out) {
  const double before = peakRssMb();
  FileLines text;
  const auto t0 = std::chrono::steady_clock::now();
  const LoadResult r = loadFileLines(path, &text);
  const auto t1 = std::chrono::steady_clock::now();
  if (r != LoadResult::kOk) return 1;
  const double peak = peakRssMb();
  const std::string line = std::to_string(std::chrono::duration<double, std::milli>(t1 - t0).count()) +
                           " " + std::to_string(peak) + " " + std::to_string(peak - before) + " " +
                           std::to_string(text.limitY) + "\n";
  return write(out, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 1;
}

bool runOnce(const char* self, const std::string& path, Run* run) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execl(self, self, "--child", path.c_str(), fd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buf[256] = {};
  const ssize_t n = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return n > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         std::sscanf(buf, "%lf %lf %lf %d", &run->openMs, &run->peakRssMb, &run->addedRssMb,
                     &run->lines) == 4;
}

void report(const char* what, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::printf("%-28s min %8.1f  median %8.1f  max %8.1f\n", what, v.front(), v[v.size() / 2], v.back());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") return child(argv[2], std::atoi(argv[3]));
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 200;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
  if (megabytes <= 0 || runs <= 0) {
    std::fprintf(stderr, "usage: %s [megabytes] [runs]\n", argv[0]);
    return 2;
  }
  const std::string path = std::string(FIXDESK_BENCH_DIR) + "/viewer_bench.log";
  if (!writeLog(path, static_cast<std::size_t>(megabytes) << 20)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  std::vector<double> ms, peak, added;
  int lines = 0;
  Run warm{};
  runOnce(argv[0], path, &warm);  // brings the whole file into the page cache
  for (int i = 0; i < runs; ++i) {
    Run r{};
    if (!runOnce(argv[0], path, &r)) {
      std::fprintf(stderr, "run %d failed\n", i + 1);
      std::remove(path.c_str());
      return 1;
    }
    ms.push_back(r.openMs);
    peak.push_back(r.peakRssMb);
    added.push_back(r.addedRssMb);
    lines = r.lines;
  }
  std::remove(path.c_str());
  std::printf("log of %ld MB, %d lines, %d runs\n", megabytes, lines, runs);
  report("open (ms)", ms);
  report("resident, peak (MB)", peak);
  report("resident, for the file (MB)", added);
  return 0;
}
