// Sharing the sensor with the programs people already run: a fix server
// speaking the JSON protocol of Linux GPS clients (TPV, SKY and their
// requests), fed from the library's latest copies through a read-only
// view. Nothing a client sends reaches the sensor: the view only reads the
// latest-data slots, which never send.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/line.h"
#include "sensor/family.h"
#include "sensor/library.h"
#include "sensor/records.h"

// ---- the share as the program runs it ---------------------------------------

// Failures of opening what is shared (errno says more).
enum class ShareError {
  kNone = 0,
  kSocket,  // no socket or no event set could be made
  kBind,    // the address is taken or not this machine's
  kListen,
  kShmGet,     // the segment could not be made or found
  kShmAttach,  // nor attached
};

struct ShareView;
class FixServer;
class ClockShare;
class TimeSource;

// Everything shared with other programs in one run. Opened once before the
// sensor starts; fed on the loop's thread after each wake-up for news.
class SensorShare {
 public:
  // `serve`: "[ADDR:]PORT" or "" for no server; `device`: the name clients
  // see for the sensor's line; `shmUnit`: 0..3 for the time daemons'
  // shared-memory segment of that unit, -1 for none; `fixesInUtc`: the
  // program set the sensor to stamp its fixes in UTC (a driven start), else
  // the scale is inferred from the latest time report.
  SensorShare(std::string serve, std::string device, int shmUnit = -1, bool fixesInUtc = false);
  ~SensorShare();
  SensorShare(const SensorShare&) = delete;
  SensorShare& operator=(const SensorShare&) = delete;

  // Opens what was asked for. False (a line on `err` says why) when the
  // address does not parse or cannot be listened on, or the segment cannot
  // be made or attached.
  bool open(std::FILE* err);
  // The loop's registration: the server's descriptor, its handler, and the
  // feed to run after each wake-up for news. fd -1 when nothing is served.
  PcLoopHook hook();
  // Reads the latest copies and hands what is new to the clients. `sky`:
  // the tracking status answers of the satellite cycle, or those heard
  // passing (empty: the satellites' list stays empty).
  void feed(std::span<const TrackingStatusRecord> sky = {});

 private:
  void followTime(const ShareView& view);

  std::string serve_;
  std::string device_;
  int shm_unit_;
  bool fixes_in_utc_;
  std::unique_ptr<FixServer> server_;
  std::unique_ptr<ClockShare> clock_;
  std::unique_ptr<TimeSource> time_source_;
};

// ---- the read-only view of the latest fix -----------------------------------

inline constexpr int kShareSatellitesMax = 16;

struct ShareSatellite {
  int prn = 0;
  double elevation = 0;  // degrees
  double azimuth = 0;    // degrees from north, 0..360
  double level = 0;      // signal level as the sensor counts it
  bool used = false;     // in the fix's selection
};

struct ShareView {
  int mode = 0;  // 0 nothing seen yet, 1 no fix, 2 2-D, 3 3-D
  bool has_position = false;
  double latitude = 0, longitude = 0, altitude = 0;  // degrees, metres (ellipsoid)
  float time_of_fix = 0;  // seconds into the GPS week: tells one fix from the next
  bool fixing = false;    // the receiver's health says it is doing fixes (or, unheard, a 2-D/3-D mode)
  bool has_time = false;
  double time = 0;  // the fix's UTC, seconds since 1970 (needs the GPS week and offset)
  bool has_velocity = false;
  double speed = 0, track = 0, climb = 0;  // m/s, degrees from north, m/s up
  bool has_dops = false;
  double pdop = 0, hdop = 0, vdop = 0, tdop = 0;
  int satellite_count = 0;
  ShareSatellite satellites[kShareSatellitesMax];
};

// Fills `view` from the latest copies of the position, velocity, GPS time
// and satellite selection, and `sky` for the satellites. Never sends. The
// fixes' times are UTC when `fixesInUtc`, else taken as the latest time
// report says (GPS time agrees with it, UTC with it less the offset).
void shareReadLatest(ShareView* view, std::span<const TrackingStatusRecord> sky, bool fixesInUtc = false);

// ---- the sensor's time for the system clock ---------------------------------

// A time the sensor told and the moment it arrived here (system clock).
struct TimeSample {
  int64_t sensor_ns = 0;   // UTC, since 1970
  int64_t arrival_ns = 0;  // CLOCK_REALTIME when its packet was complete
  int leap = 0;            // 0 none; 1 a leap second is added, 2 removed at the day's end
};

// Where the samples come from: each source's packet is stamped on arrival
// in the tick work, and take() hands out the newest one that the latest
// copies make a valid time (UTC offset known, receiver fixing). Sources,
// the first that has a sample: a timing receiver's primary timing packet
// (0x8F-AB, its time set and its UTC offset known), else the time of fix
// of the position packets.
class TimeSource {
 public:
  TimeSource() = default;
  ~TimeSource();
  TimeSource(const TimeSource&) = delete;
  TimeSource& operator=(const TimeSource&) = delete;
  // Installs the hooks once the library is open; false while it cannot.
  bool start();
  // The newest valid sample not handed out yet; false when there is none.
  // `view`: the latest copies as read for this pass.
  bool take(const ShareView& view, TimeSample* sample);

 private:
  static void positionArrived(GpsStatus status, void* result, int16_t, DataRequest* request);
  static void familyArrived(const FamilyPacket& packet, void* user);

  bool started_ = false;
  DataRequest position_hook_{};
  DataRequest* position_handle_ = nullptr;
  PositionRecord position_{};                 // the hook's result buffer
  std::atomic<uint32_t> position_stamp_{0};   // the time of fix's bits
  std::atomic<int64_t> position_arrival_{0};  // its arrival, ns; 0 none yet
  FamilyWatch family_{};
  bool family_watched_ = false;
  // A primary timing packet's UTC and its arrival (ns; 0 none yet), written
  // in the tick work between two steps of `timing_seq_` (odd: writing).
  std::atomic<uint32_t> timing_seq_{0};
  std::atomic<int64_t> timing_utc_{0};
  std::atomic<int64_t> timing_arrival_{0};
  int64_t taken_arrival_ = 0;
  int64_t taken_timing_ = 0;
};

// The system-wide shared-memory segment time daemons read as a reference
// clock (key 0x4E545030 + unit), written in mode 1 with its count.
inline constexpr uint32_t kShareShmKeyBase = 0x4E545030;
inline constexpr int kShareShmUnits = 4;
// About a millisecond: what a time read from a serial line is worth at best.
inline constexpr int kShareShmPrecision = -10;

class ClockShare {
 public:
  ClockShare() = default;
  ~ClockShare();  // detaches; the segment stays for the daemon
  ClockShare(const ClockShare&) = delete;
  ClockShare& operator=(const ClockShare&) = delete;
  // Makes (or finds) and attaches the unit's segment: units 0 and 1 for
  // the owner only, 2 and 3 for everyone, as the daemons expect. Returns
  // kNone, kShmGet or kShmAttach (errno says why).
  ShareError open(int unit);
  // One sample, as the daemons' count protocol wants it: a reader that
  // sees the count change while it reads throws the sample away.
  void write(const TimeSample& sample);

 private:
  void* segment_ = nullptr;
};

// ---- the protocol's objects -------------------------------------------------

// One line each, newline included. `device`: the line's name.
std::string shareVersionJson();
std::string shareDevicesJson(std::string_view device);
std::string shareWatchJson(bool enable, bool json);
std::string shareTpvJson(const ShareView& view, std::string_view device);
std::string shareSkyJson(const ShareView& view, std::string_view device);
std::string sharePollJson(const ShareView& view, std::string_view device, bool active);
std::string shareErrorJson(std::string_view message);
// ISO 8601 UTC with milliseconds, e.g. "2024-06-01T12:00:05.000Z".
std::string shareIsoTime(double unix_seconds);

// ---- requests ---------------------------------------------------------------

enum class ShareCommand { kWatch, kPoll, kDevices, kVersion, kError };

struct ShareRequest {
  ShareCommand command = ShareCommand::kError;
  // ?WATCH: the attributes given (enable defaults to true, json to false).
  bool enable = true;
  bool json = false;
  std::string error;  // kError: what to tell the client
};

// The commands of one request line (without its newline): each "?NAME;"
// or "?NAME={...}", any number. What cannot be read gives one kError and
// ends the line. At most kShareRequestsPerLine are taken.
inline constexpr std::size_t kShareRequestsPerLine = 8;
std::vector<ShareRequest> parseShareRequests(std::string_view line);

// ---- the listening address --------------------------------------------------

struct ServeAddress {
  uint32_t host = 0x7F000001;  // host order; 127.0.0.1 unless given
  uint16_t port = 0;
};
// "[ADDR:]PORT": ADDR a dotted IPv4 address, PORT 1..65535. False when not.
bool parseServeAddress(std::string_view text, ServeAddress* out);

// ---- the server -------------------------------------------------------------


// Many clients on non-blocking sockets, each with a bounded output queue:
// a client whose queue overflows (it reads too slowly, or not at all) is
// dropped, so nobody waits for it. Everything runs on the caller's thread
// from serve() and publish(); nothing blocks.
class FixServer {
 public:
  // Bytes a client may have waiting before it is dropped.
  static constexpr std::size_t kQueueMax = 64 * 1024;
  // A request line longer than this is refused with an ERROR.
  static constexpr std::size_t kLineMax = 1024;

  explicit FixServer(std::string device);
  ~FixServer();
  FixServer(const FixServer&) = delete;
  FixServer& operator=(const FixServer&) = delete;

  // Listens on `address`. Returns kNone, kSocket, kBind or kListen.
  ShareError open(const ServeAddress& address);
  // The port listened on (the one the system chose for port 0).
  uint16_t port() const { return port_; }
  // One descriptor for the loop to wait on: readable when a client
  // connects, sends, or can take more of its queue.
  int fd() const { return epoll_; }
  // Accepts, reads and answers requests, writes queues; returns at once.
  void serve();
  // The latest view: a new fix goes to every watching client as TPV and SKY.
  void publish(const ShareView& view);
  int clients() const { return static_cast<int>(clients_.size()); }
  // Clients dropped so far for a full queue.
  int dropped() const { return dropped_; }

 private:
  struct Client;
  void accept();
  void readFrom(Client& c);
  void answer(Client& c, std::string_view line);
  void send(Client& c, std::string_view text);
  void flush(Client& c);
  void watchOutput(Client& c, bool on);
  void sweep();

  std::string device_;
  int listen_ = -1;
  int epoll_ = -1;
  uint16_t port_ = 0;
  std::vector<std::unique_ptr<Client>> clients_;
  ShareView latest_{};
  bool published_ = false;
  int dropped_ = 0;
};
