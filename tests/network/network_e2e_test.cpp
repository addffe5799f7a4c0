// A sensor reached over TCP: served by ser2net to a monitor that drives it,
// relayed by one monitor to another that listens, heard through gpsd's raw
// watch, and behind random bytes on the line. Every server is started by
// the test on a loopback port and ended with it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/app_shell/e2e_support.h"

namespace {

using namespace e2e;

// The simulator's start position and how the screens show it.
constexpr const char* kWhere = "--lat 51.5 --lon -0.25 --fix-delay 1 --start-time 2024-06-01T12:00:00";
constexpr const char* kWindowLat = "51\xC2\xB0" "30.000";
constexpr const char* kWindowLon = "000\xC2\xB0" "15.000";
constexpr const char* kReportPos = "Pos: 51\xC2\xB0" "30.000";

// A loopback port nobody listens on now.
int freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

int connectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A server program in the foreground, its output in `log`; ended (and
// waited for) with the test.
class Server {
 public:
  Server(const std::vector<std::string>& args, const std::string& log) {
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      dup2(out, 2);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Server() {
    kill(pid_, SIGTERM);
    if (!waitUntil([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 10)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

bool installed(const std::string& program) {
  return run("command -v " + program + " || test -x /usr/sbin/" + program + " && echo found") != "";
}

// The packets the simulator received, from its transcript.
int packetsReceived(const std::string& transcript) {
  const std::string text = readFile(transcript);
  int n = 0;
  for (std::size_t at = text.find(" RX "); at != std::string::npos; at = text.find(" RX ", at + 1)) ++n;
  return n;
}

bool showsPosition(const std::string& screen) {
  return screen.find(kWindowLat) != std::string::npos && screen.find(kWindowLon) != std::string::npos;
}

// The time of fix a window shows ("" for none).
std::string timeOfFix(Terminal& term) {
  const std::string s = term.screen();
  const std::size_t at = s.find("Time Of Fix:");
  return at == std::string::npos ? "" : s.substr(at, s.find('\n', at) - at);
}

TEST(NetworkLine, Ser2netServesTheSensorToADrivenMonitor) {
  ASSERT_TRUE(installed("ser2net")) << "ser2net is missing: run scripts/setup";
  Scratch scratch;
  writeFile(scratch.dir + "/FIXDESK.CFG", "5,00:00,FIXDESK.LOG\n");
  const std::string transcript = scratch.dir + "/sim.txt";
  Simulator sim(scratch.dir + "/gps", std::string(kWhere) + " --transcript " + quote(transcript));
  const int port = freePort();
  const std::string config = scratch.dir + "/ser2net.yaml";
  writeFile(config, "connection: &sensor\n"
                    "  accepter: tcp,127.0.0.1," + std::to_string(port) + "\n"
                    "  connector: serialdev," + scratch.dir + "/gps,9600n81,local\n");
  // -u: no lock files outside the scratch directory.
  Server ser2net({"ser2net", "-n", "-u", "-c", config}, scratch.dir + "/ser2net.log");
  ASSERT_TRUE(waitUntil([&] { const int fd = connectTo(port); return fd >= 0 && close(fd) == 0; }, 10))
      << readFile(scratch.dir + "/ser2net.log");
  Terminal term(scratch.dir, quote(kFixdesk) + " -c tcp://127.0.0.1:" + std::to_string(port));
  // The satellite table is filled by requests and their answers.
  EXPECT_TRUE(waitUntil([&] { return showsPosition(term.screen()) && term.screen().find("=>#") != std::string::npos; }, 60))
      << term.screen();
  EXPECT_GT(packetsReceived(transcript), 0);
}

TEST(NetworkLine, RelayFeedsAListeningMonitorAndNeverTheLine) {
  Scratch scratch;
  writeFile(scratch.dir + "/FIXDESK.CFG", "5,00:00,FIXDESK.LOG\n");
  const std::string transcript = scratch.dir + "/sim.txt";
  Simulator sim(scratch.dir + "/gps", std::string(kWhere) + " --transcript " + quote(transcript));
  const int port = freePort();
  const std::string relaying = quote(kFixdesk) + " --listen -c " + quote(scratch.dir + "/gps") + " --relay " +
                               std::to_string(port);
  auto source = std::make_unique<Terminal>(scratch.dir, relaying);
  ASSERT_TRUE(waitUntil([&] { return showsPosition(source->screen()); }, 30)) << source->screen();
  // A client that talks: a request and random bytes, which must go nowhere.
  const int talker = connectTo(port);
  ASSERT_GE(talker, 0);
  const std::string request = "\x10\x27\x10\x03";
  for (int i = 0; i < 20; ++i) ASSERT_EQ(send(talker, request.data(), request.size(), MSG_NOSIGNAL), 4);
  Terminal listener(scratch.dir, quote(kFixdesk) + " --listen -c tcp://127.0.0.1:" + std::to_string(port));
  EXPECT_TRUE(waitUntil([&] { return showsPosition(listener.screen()); }, 30)) << listener.screen();
  // The relaying monitor goes and comes back on the same port: the
  // listening one connects again and its time of fix moves on.
  source.reset();
  const std::string stale = timeOfFix(listener);
  source = std::make_unique<Terminal>(scratch.dir, relaying);
  EXPECT_TRUE(waitUntil([&] { const std::string t = timeOfFix(listener); return !t.empty() && t != stale; }, 30))
      << stale << "\n" << listener.screen();
  close(talker);
  EXPECT_EQ(packetsReceived(transcript), 0) << readFile(transcript);
}

TEST(NetworkLine, DaemonsRawWatchFeedsAListenOnlyMonitor) {
  ASSERT_TRUE(installed("gpsd")) << "gpsd is missing: run scripts/setup";
  Scratch scratch;
  const std::string transcript = scratch.dir + "/sim.txt";
  Simulator sim(scratch.dir + "/gps", std::string(kWhere) + " --transcript " + quote(transcript));
  const int port = freePort();
  // Only the simulator's line, never configured (-b), with shared memory
  // of its own (a private IPC namespace), in the foreground.
  Server gpsd({"unshare", "--ipc", "gpsd", "-N", "-n", "-b", "-S", std::to_string(port), "-F",
               scratch.dir + "/gpsd.sock", scratch.dir + "/gps"},
              scratch.dir + "/gpsd.log");
  ASSERT_TRUE(waitUntil([&] { const int fd = connectTo(port); return fd >= 0 && close(fd) == 0; }, 10))
      << readFile(scratch.dir + "/gpsd.log");
  // Listen-only without --listen: the sensor belongs to the daemon.
  Terminal term(scratch.dir, quote(kFixdesk) + " -t -c gpsd://127.0.0.1:" + std::to_string(port));
  EXPECT_TRUE(term.waitFor(kReportPos, 30)) << term.screen();
  EXPECT_NE(term.screen().find("Listening to the GPS Sensor"), std::string::npos) << term.screen();
  EXPECT_EQ(packetsReceived(transcript), 0);
}

// A TCP line that carries random bytes, then a recorded session: the
// monitor keeps going and reports the session's positions.
TEST(NetworkLine, RandomBytesOnTheLineThenPositions) {
  Scratch scratch;
  const std::string capture = readFile(std::string(FIXDESK_SOURCE_DIR) + "/tests/data/captures/field-moving-lla.bin");
  ASSERT_FALSE(capture.empty());
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(server, 1), 0);
  getsockname(server, reinterpret_cast<sockaddr*>(&a), &len);
  std::thread feeder([&] {
    const int fd = accept(server, nullptr, nullptr);
    if (fd < 0) return;
    std::mt19937 random(24);
    std::string noise(1 << 16, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const std::string* parts[] = {&noise, &capture, &noise, &capture};
    for (const std::string* part : parts)
      if (send(fd, part->data(), part->size(), MSG_NOSIGNAL) != static_cast<ssize_t>(part->size())) break;
    char sink[256];
    while (recv(fd, sink, sizeof sink, 0) > 0) {  // until the monitor hangs up
    }
    close(fd);
  });
  {
    Terminal term(scratch.dir, quote(kFixdesk) + " -t --listen -c tcp://127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
    EXPECT_TRUE(term.waitFor("Pos: ", 30)) << term.screen();
  }
  shutdown(server, SHUT_RDWR);
  feeder.join();
  close(server);
}

}  // namespace
