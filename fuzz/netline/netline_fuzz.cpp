// The first byte chooses: even, the rest is what a GPS daemon sends after
// the raw watch request (read from a socket, as on a network line); odd,
// the rest is a "HOST:PORT" text. The answers are taken up to the end of
// the first WATCH line, exactly, unless an ERROR line comes first; a text
// is taken only with a port of 1..65535.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fuzz/common/fuzz_target.h"
#include "platform/pc/line_net.h"

namespace {

constexpr uint8_t kHints[] = {'\n', '{', '}', '"', ':', ',', '[', ']'};

// Where the answers' confirming line ends (npos: refused or never).
size_t confirmedAt(const std::string& said) {
  for (size_t at = 0; at < said.size();) {
    const size_t end = said.find('\n', at);
    if (end == std::string::npos) return std::string::npos;
    const std::string line = said.substr(at, end - at);
    if (line.find("\"class\":\"WATCH\"") != std::string::npos) return end + 1;
    if (line.find("\"class\":\"ERROR\"") != std::string::npos) return std::string::npos;
    at = end + 1;
  }
  return std::string::npos;
}

void answers(const std::string& said) {
  int ends[2];
  FUZZ_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0);
  FUZZ_CHECK(send(ends[0], said.data(), said.size(), 0) == ssize_t(said.size()));
  shutdown(ends[0], SHUT_WR);
  const std::string why = pcx::net_read_watch_answers(ends[1], 5000);
  const size_t at = confirmedAt(said);
  FUZZ_CHECK(why.empty() == (at != std::string::npos));
  if (why.empty()) {
    std::string rest;
    char buffer[4096];
    for (ssize_t n; (n = recv(ends[1], buffer, sizeof buffer, 0)) > 0;) rest.append(buffer, size_t(n));
    FUZZ_CHECK(rest == said.substr(at));
  }
  close(ends[0]);
  close(ends[1]);
}

void hostPort(const std::string& text) {
  std::string host, port;
  if (!pcx::net_split_host_port(text.c_str(), host, port)) return;
  FUZZ_CHECK(!port.empty() && port.find_first_not_of("0123456789") == std::string::npos);
  const long number = std::strtol(port.c_str(), nullptr, 10);
  FUZZ_CHECK(number >= 1 && number <= 65535);
  FUZZ_CHECK(host.size() + port.size() < text.size() + 1);
}

}  // namespace

std::span<const uint8_t> fuzz_hint_bytes() { return kHints; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Within what a socket pair holds at once and what the reader takes.
  const size_t n = std::min<size_t>(size - 1, 60000);
  const std::string rest(reinterpret_cast<const char*>(data) + 1, n);
  if (data[0] & 1)
    hostPort(rest.substr(0, rest.find('\0')));
  else
    answers(rest);
  return 0;
}
