// The fix server on its own: the request lines, the objects it writes, the
// listening address, and the server on loopback with well-behaved, bad and
// stuck clients.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "app/share/share.h"

namespace {

// Checks the request parser, the address parser and the JSON writers against tables and exact
// strings, then runs a real FixServer over loopback sockets. Server and clients share one thread,
// so nothing in the socket tests may block: serveUntil alternates between letting the server work,
// draining each Reader and testing a condition. A test opens the server, connects, sends with say,
// and calls serveUntil before it looks at any reply. fixView supplies the one fix that the writer
// tests and the server tests both start from.
struct RequestCase {
  const char* legend;
  const char* line;
  std::vector<ShareCommand> commands;
  // These defaults are what a watch without attributes must give: enabled, but no JSON. They are
  // compared only when the first request parsed is a watch.
  bool enable = true;
  bool json = false;
};

TEST(ShareRequests, LinesGiveTheirCommands) {
  using C = ShareCommand;
  const RequestCase cases[] = {
      {"watch with json", R"(?WATCH={"enable":true,"json":true};)", {C::kWatch}, true, true},
      {"watch off", R"(?WATCH={"enable":false};)", {C::kWatch}, false, false},
      {"unknown attributes skipped", R"(?WATCH={"enable":true,"json":true,"nmea":false,"raw":0,"device":"/dev/x","x":[1,{"a":2}]})",
       {C::kWatch}, true, true},
      {"spaces and CR", "?WATCH={ \"json\" : true } ;\r", {C::kWatch}, true, true},
      {"several", "?VERSION;?DEVICES;?POLL;", {C::kVersion, C::kDevices, C::kPoll}},
      {"bare watch", "?WATCH;", {C::kWatch}},
      {"empty line", "", {}},
      {"unknown command", "?FOO;", {C::kError}},
      {"lower case", "?watch;", {C::kError}},
      {"not a request", "hello", {C::kError}},
      {"good then bad", "?POLL;junk", {C::kPoll, C::kError}},
      {"bad json", R"(?WATCH={"enable":tru};)", {C::kError}},
      {"boolean as a string", R"(?WATCH={"enable":"true"};)", {C::kError}},
      {"unclosed object", R"(?WATCH={"enable":true)", {C::kError}},
      {"argument to poll", R"(?POLL={"a":1};)", {C::kError}},
      {"deep nesting", R"(?WATCH={"a":[[[[[[1]]]]]]})", {C::kError}},
  };
  for (const RequestCase& c : cases) {
    const std::vector<ShareRequest> got = parseShareRequests(c.line);
    // Must stop the test on a mismatch, since the loop below uses the index into got for
    // c.commands as well.
    ASSERT_EQ(got.size(), c.commands.size()) << c.legend;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].command, c.commands[i]) << c.legend;
      if (got[i].command == C::kError) {
        EXPECT_FALSE(got[i].error.empty()) << c.legend;
      }
    }
    if (!got.empty() && got[0].command == C::kWatch) {
      EXPECT_EQ(got[0].enable, c.enable) << c.legend;
      EXPECT_EQ(got[0].json, c.json) << c.legend;
    }
  }
  // An empty part between semicolons gives no request, as the trailing semicolons in the table
  // show, so the polls behind the hundred empty parts are what has to fill the limit.
  EXPECT_EQ(parseShareRequests(std::string(100, ';') + "?POLL;?POLL;?POLL;?POLL;?POLL;?POLL;?POLL;?POLL;?POLL;").size(),
            kShareRequestsPerLine);
}

TEST(ShareAddress, PortWithOptionalAddress) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t host;
    uint16_t port;
  };
  const Case cases[] = {
      {"2947", true, 0x7F000001, 2947},         {"0.0.0.0:2947", true, 0, 2947},
      {"192.168.1.20:10", true, 0xC0A80114, 10}, {"65535", true, 0x7F000001, 65535},
      {"0", false, 0, 0},                       {"65536", false, 0, 0},
      {"", false, 0, 0},                        {"1.2.3:5", false, 0, 0},
      {"1.2.3.256:5", false, 0, 0},             {"host:5", false, 0, 0},
      {"1.2.3.4:", false, 0, 0},                {"12a", false, 0, 0},
      {"1.2.3.4.5:6", false, 0, 0},             {":80", false, 0, 0},
  };
  for (const Case& c : cases) {
    ServeAddress a;
    ASSERT_EQ(parseServeAddress(c.text, &a), c.ok) << c.text;
    // The zeros in the refused rows are fillers; what a failed parse leaves in the address is not
    // checked.
    if (!c.ok) continue;
    EXPECT_EQ(a.host, c.host) << c.text;
    EXPECT_EQ(a.port, c.port) << c.text;
  }
}

// time_of_fix keeps its default here; the server tests change it to turn the same view into a new
// fix.
ShareView fixView() {
  ShareView v;
  v.mode = 3;
  v.has_position = true;
  v.latitude = 45.123456789;
  v.longitude = -7.5;
  v.altitude = 301.25;
  v.has_time = true;
  v.time = 1717243205.25;  // 2024-06-01T12:00:05.250Z
  v.has_velocity = true;
  v.speed = 1.5;
  v.track = 90;
  v.climb = -0.25;
  v.has_dops = true;
  v.pdop = 1.8;
  v.hdop = 0.9;
  v.vdop = 1.5;
  v.tdop = 1.1;
  v.satellite_count = 2;
  // The order is PRN, elevation, azimuth, signal strength, used, as the SKY text expected below
  // shows. satellite_count has to agree with the entries filled.
  v.satellites[0] = {5, 45.0, 270.0, 12.5, true};
  v.satellites[1] = {17, 10.0, 30.0, 3.0, false};
  return v;
}

TEST(ShareObjects, TpvAndSkyCarryTheFix) {
  const ShareView v = fixView();
  // Compared whole, so the order of the fields, their decimals (nine for latitude, three for
  // altitude) and the closing newline are all fixed.
  EXPECT_EQ(shareTpvJson(v, "/dev/ttyS1"),
            "{\"class\":\"TPV\",\"device\":\"/dev/ttyS1\",\"mode\":3,\"time\":\"2024-06-01T12:00:05.250Z\","
            "\"lat\":45.123456789,\"lon\":-7.500000000,\"altHAE\":301.250,\"track\":90.0000,"
            "\"speed\":1.500,\"climb\":-0.250}\n");
  // The quote in the device name has to come out escaped, or the object would not be valid JSON.
  EXPECT_EQ(shareSkyJson(v, "a\"b"),
            "{\"class\":\"SKY\",\"device\":\"a\\\"b\",\"time\":\"2024-06-01T12:00:05.250Z\",\"hdop\":0.90,"
            "\"vdop\":1.50,\"pdop\":1.80,\"tdop\":1.10,\"satellites\":[{\"PRN\":5,\"el\":45.0,\"az\":270.0,"
            "\"ss\":12.5,\"used\":true},{\"PRN\":17,\"el\":10.0,\"az\":30.0,\"ss\":3.0,\"used\":false}]}\n");
  // A 2-D fix has no altitude or climb; no fix, no position; nothing not finite.
  ShareView flat = v;
  flat.mode = 2;
  // JSON has no NaN, so the field must be left out although has_velocity is still true.
  flat.speed = std::numeric_limits<double>::quiet_NaN();
  const std::string tpv2 = shareTpvJson(flat, "d");
  EXPECT_EQ(tpv2.find("altHAE"), std::string::npos);
  EXPECT_EQ(tpv2.find("climb"), std::string::npos);
  EXPECT_EQ(tpv2.find("speed"), std::string::npos);
  EXPECT_NE(tpv2.find("\"lat\""), std::string::npos);
  flat.mode = 1;
  EXPECT_EQ(shareTpvJson(flat, "d").find("lat"), std::string::npos);
  // Half a millisecond rounds up to .001.
  EXPECT_EQ(shareIsoTime(0.0005), "1970-01-01T00:00:00.001Z");
  // 999.6 ms rounds to 1000, which has to carry through seconds and minutes into the hour:
  // 11:59:59.9996 becomes 12:00:00.000.
  EXPECT_EQ(shareIsoTime(1717243199.9996), "2024-06-01T12:00:00.000Z");
  EXPECT_EQ(shareIsoTime(std::numeric_limits<double>::infinity()), "");
  EXPECT_NE(sharePollJson(v, "d", true).find("\"tpv\":[{\"class\":\"TPV\""), std::string::npos);
  // With false the lists stay empty even though the view holds a full fix.
  EXPECT_NE(sharePollJson(v, "d", false).find("\"active\":0,\"tpv\":[],\"sky\":[]"), std::string::npos);
  EXPECT_NE(shareVersionJson().find("\"proto_major\":3"), std::string::npos);
  EXPECT_NE(shareDevicesJson("d").find("\"driver\":\"fixdesk\""), std::string::npos);
}

// ---- the server on loopback ---------------------------------------------------

int connectTo(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Returns before the server has accepted: the kernel completes the handshake for a listening
  // socket, which is why one thread can do both ends.
  EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa), 0);
  return fd;
}

// Serves until `done` or ten seconds; what each client received is read
// into its text.
struct Reader {
  // Does not own the socket; the test closes it.
  explicit Reader(int socket) : fd(socket) {}
  int fd;
  std::string text;
  void take() {
    char buffer[65536];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      // A zero timeout keeps take from waiting when nothing has come.
      if (poll(&p, 1, 0) <= 0) return;
      const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      // End of stream and a reset connection both count as closed.
      if (n <= 0) {
        closed = true;
        return;
      }
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  bool closed = false;
};

bool serveUntil(FixServer& server, std::vector<Reader*> readers, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{server.fd(), POLLIN, 0};
    // The 5 ms limit lets the readers and the condition have their turn when the server has
    // nothing to do.
    if (poll(&p, 1, 5) > 0) server.serve();
    for (Reader* r : readers) r->take();
    // Tested after the readers have drained, so it sees what this round delivered. It runs every
    // round and may do work of its own, as the stuck client test does.
    if (done()) return true;
  }
  return false;
}

// A failed ASSERT leaves only this function, not the calling test. MSG_NOSIGNAL turns a closed
// peer into an error instead of a SIGPIPE that would end the program.
void say(int fd, const std::string& text) { ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size())); }

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(FixServer, WatchersGetTheFixesAndBadRequestsAnError) {
  FixServer server("/dev/ttyS1");
  // Port 0 lets the kernel pick a free one; port() then tells which.
  ASSERT_EQ(server.open({0x7F000001, 0}), ShareError::kNone);
  Reader watcher{connectTo(server.port())};
  Reader other{connectTo(server.port())};
  ASSERT_TRUE(serveUntil(server, {&watcher, &other}, [&] {
    return count(watcher.text, "\"VERSION\"") == 1 && count(other.text, "\"VERSION\"") == 1;
  }));
  say(watcher.fd, "?WATCH={\"enable\":true,\"json\":true};\n");
  say(other.fd, "?POLL;\n?FOO;\n");
  ASSERT_TRUE(serveUntil(server, {&watcher, &other}, [&] {
    return watcher.text.find("\"WATCH\"") != std::string::npos && other.text.find("ERROR") != std::string::npos;
  }));
  EXPECT_NE(watcher.text.find("\"DEVICES\""), std::string::npos);
  EXPECT_NE(other.text.find("{\"class\":\"POLL\",\"active\":0"), std::string::npos) << other.text;
  EXPECT_NE(other.text.find("Unrecognized request 'FOO'"), std::string::npos);
  ShareView v = fixView();
  server.publish(v);
  server.publish(v);  // the same fix again: not sent twice
  // A changed time of fix alone makes the view new, so three publishes give two SKY objects.
  v.time_of_fix = 1;
  server.publish(v);
  ASSERT_TRUE(serveUntil(server, {&watcher, &other}, [&] { return count(watcher.text, "\"SKY\"") == 2; }));
  EXPECT_EQ(count(watcher.text, "\"TPV\""), 2u);
  EXPECT_EQ(other.text.find("\"TPV\""), std::string::npos) << "a client that did not watch got a fix";
  // A line too long to be a request.
  say(other.fd, std::string(FixServer::kLineMax + 10, 'x'));
  ASSERT_TRUE(serveUntil(server, {&other}, [&] { return other.text.find("Request too long") != std::string::npos; }));
  close(watcher.fd);
  ASSERT_TRUE(serveUntil(server, {&other}, [&] { return server.clients() == 1; }));
  close(other.fd);
}

// A client that asks and asks but never reads fills its queue and is
// dropped; the others go on getting every fix at once.
TEST(FixServer, StuckClientIsDroppedAndOthersGoOn) {
  FixServer server("d");
  ASSERT_EQ(server.open({0x7F000001, 0}), ShareError::kNone);
  const int stuck = connectTo(server.port());
  const int small = 4096;
  // A small receive buffer makes the unread replies back up into the server sooner.
  setsockopt(stuck, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  Reader watcher{connectTo(server.port())};
  say(watcher.fd, "?WATCH={\"enable\":true,\"json\":true}\n");
  say(stuck, "?WATCH={\"enable\":true,\"json\":true}\n");
  ASSERT_TRUE(serveUntil(server, {&watcher}, [&] { return watcher.text.find("\"WATCH\"") != std::string::npos; }));
  ShareView v = fixView();
  int fixes = 0;
  std::string polls;
  for (int i = 0; i < 8; ++i) polls += "?POLL;";
  polls += '\n';
  // Each fix goes to the watcher before the next is published.
  ASSERT_TRUE(serveUntil(server, {&watcher}, [&] {
    if (server.dropped() == 0) {
      // The result is ignored and the call must not wait: once the buffers are full, a blocking
      // send would stop the very thread that serves.
      send(stuck, polls.data(), polls.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      // A new number each round, so that no publish is taken for a repeat.
      v.time_of_fix = static_cast<float>(++fixes);
      server.publish(v);
    }
    // Publishing stops at the drop, so fixes stands still while the watcher catches up to that
    // count.
    return server.dropped() == 1 && count(watcher.text, "\"TPV\"") == static_cast<std::size_t>(fixes);
  })) << "fixes " << fixes << " dropped " << server.dropped();
  EXPECT_EQ(server.clients(), 1);
  // The stuck one finds its connection closed once it reads.
  Reader late{stuck};
  // Replies already buffered are read first, and the close shows only behind them.
  EXPECT_TRUE(serveUntil(server, {&late}, [&] { return late.closed; })) << late.text.size();
  close(stuck);
  close(watcher.fd);
}

TEST(FixServer, TakenAddressIsRefused) {
  FixServer first("d");
  ASSERT_EQ(first.open({0x7F000001, 0}), ShareError::kNone);
  FixServer second("d");
  // Needs the first server still open and its real port; port 0 would just get another free one.
  EXPECT_EQ(second.open({0x7F000001, first.port()}), ShareError::kBind);
}

}  // namespace
