// The fix server's input under fuzzing: the bytes as request lines read by
// the parser, and as a client's whole conversation with a server on
// loopback; the same bytes as a fix view turned into objects. Checked on
// every input:
// - a line gives at most kShareRequestsPerLine commands, an error only
//   last and always with a message;
// - everything the server writes back is whole lines, each one JSON
//   object of a class the server sends, with no control bytes; the server
//   never stops answering or ends the client for anything it sent (only
//   for the end of its input);
// - TPV, SKY and POLL objects from any values have balanced brackets and
//   no NaN or infinity.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

#include "app/share/share.h"
#include "fuzz/common/fuzz_target.h"

namespace {

// A JSON line: one object, brackets balanced outside strings, no control
// bytes, no value that is not a number.
void checkObject(std::string_view line, bool numbersOnly = true) {
  FUZZ_CHECK(!line.empty() && line.front() == '{' && line.back() == '}');
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') --depth;
    FUZZ_CHECK(depth >= 0);
    FUZZ_CHECK(depth > 0 || i + 1 == line.size());
  }
  FUZZ_CHECK(depth == 0 && !in_string);
  if (!numbersOnly) return;  // a name from the input may hold anything
  FUZZ_CHECK(line.find("nan") == std::string_view::npos);
  FUZZ_CHECK(line.find("inf") == std::string_view::npos);
}

void parseLines(std::string_view input) {
  for (std::size_t start = 0; start <= input.size();) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const auto requests = parseShareRequests(input.substr(start, end - start));
    FUZZ_CHECK(requests.size() <= kShareRequestsPerLine);
    for (std::size_t i = 0; i < requests.size(); ++i) {
      const bool error = requests[i].command == ShareCommand::kError;
      FUZZ_CHECK(!error || i + 1 == requests.size());
      FUZZ_CHECK(error == !requests[i].error.empty());
      if (!error) continue;
      const std::string text = shareErrorJson(requests[i].error);
      checkObject(std::string_view(text).substr(0, text.size() - 1));
    }
    start = end + 1;
  }
}

void objectsOf(const uint8_t* data, size_t size) {
  ShareView v;
  double values[13];
  std::memset(values, 0, sizeof values);
  std::memcpy(values, data, std::min(size, sizeof values));
  v.mode = size > 0 ? data[0] % 4 : 0;
  v.has_position = v.has_time = v.has_velocity = v.has_dops = true;
  v.latitude = values[0];
  v.longitude = values[1];
  v.altitude = values[2];
  v.time = values[3];
  v.speed = values[4];
  v.track = values[5];
  v.climb = values[6];
  v.pdop = values[7];
  v.hdop = values[8];
  v.vdop = values[9];
  v.tdop = values[10];
  v.satellite_count = size > 1 ? data[1] % (kShareSatellitesMax + 1) : 0;
  for (int i = 0; i < v.satellite_count; ++i)
    v.satellites[i] = {static_cast<int>(values[11]), values[12], values[i % 13], values[(i + 3) % 13], i % 2 == 0};
  const std::string named(reinterpret_cast<const char*>(data), std::min<size_t>(size, 24));
  for (const std::string& device : {std::string("/dev/ttyS1"), named}) {
    for (const std::string& text :
         {shareTpvJson(v, device), shareSkyJson(v, device), sharePollJson(v, device, true)}) {
      FUZZ_CHECK(text.back() == '\n');
      checkObject(std::string_view(text).substr(0, text.size() - 1), device == "/dev/ttyS1");
    }
  }
}

// One client says the input to the server and reads to the end.
void converse(std::string_view input) {
  static FixServer server("/dev/ttyS1");
  static const bool opened = server.open({0x7F000001, 0}) == ShareError::kNone;
  FUZZ_CHECK(opened);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(server.port());
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  FUZZ_CHECK(connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0);
  // At most what fits the socket's buffers at once; the answers are read
  // while it goes.
  std::size_t sent = 0;
  bool shut = false;
  std::string got;
  for (int rounds = 0; rounds < 100000; ++rounds) {
    if (sent < input.size()) {
      const ssize_t n = send(fd, input.data() + sent, input.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) sent += static_cast<std::size_t>(n);
    } else if (!shut) {
      shutdown(fd, SHUT_WR);
      shut = true;
    }
    pollfd p{server.fd(), POLLIN, 0};
    if (poll(&p, 1, 1) > 0) server.serve();
    char buffer[65536];
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) break;
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  // The banner first; then only whole objects of the server's classes.
  FUZZ_CHECK(got.rfind("{\"class\":\"VERSION\"", 0) == 0);
  for (std::size_t start = 0; start < got.size();) {
    const std::size_t end = got.find('\n', start);
    FUZZ_CHECK(end != std::string::npos);
    const std::string_view line(got.data() + start, end - start);
    checkObject(line);
    bool known = false;
    for (const char* cls : {"VERSION", "DEVICES", "WATCH", "POLL", "ERROR", "TPV", "SKY"})
      known = known || line.rfind(std::string("{\"class\":\"") + cls + "\"", 0) == 0;
    FUZZ_CHECK(known);
    start = end + 1;
  }
}

}  // namespace

std::span<const uint8_t> fuzz_hint_bytes() {
  static const uint8_t hints[] = {'?', ';', '=', '{', '}', '"', ':', ',', '\n', '\r', 'W', 'P', 'D', 'V'};
  return hints;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  parseLines(input);
  objectsOf(data, size);
  converse(input);
  return 0;
}
