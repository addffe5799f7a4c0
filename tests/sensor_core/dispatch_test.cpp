// The public calls and the dispatcher: the order of the checks and their
// codes, what is sent and what stays queued, blocking requests and states.
#include <functional>
#include <vector>

#include "sensor/items.h"
#include "sensor/records.h"
#include "sensor/slots.h"
#include "tests/sensor_core/fake_comm.h"

namespace {

// Gives requests a callback that is not null where a test needs one but not its effects.
void ignore_answer(GpsStatus, void*, int16_t, DataRequest*) {}

// Looks for this very record, by address, in the pending list of its item. An item id without a
// row counts as not queued, which lets the refusal cases ask about ids out of range.
bool queued(const DataRequest& r) {
  const ItemDescriptor* row = gps_item_row(r.item);
  for (const DataRequest* p = row ? row->pending : nullptr; p; p = p->next)
    if (p == &r) return true;
  return false;
}

// A request for the GPS time into `time`.
DataRequest time_request(GpsTimeRecord* time) {
  // Everything else starts at zero, so the request has no callback and a timeout of 0 until a test
  // sets them. The time passed in must outlive the request.
  DataRequest r{};
  r.item = ITEM_QUERY_GPS_TIME;
  r.result = time;
  return r;
}

enum class Call { get_data, command, query, query_async, hook };

// Lets a table row choose the public call. The handle is dropped, so tests that care about it make
// the call themselves.
int16_t call(Call c, DataRequest* r) {
  DataRequest* handle = nullptr;
  switch (c) {
    case Call::get_data: return gps_get_data(r);
    case Call::command: return gps_command(r, &handle);
    case Call::query: return gps_query(r);
    case Call::query_async: return gps_query_async(r, &handle);
    case Call::hook: return gps_hook(r, &handle);
  }
  return 0;
}

// One row of the refusal table: the state of the library and link, what the record carries, and
// the code expected. Rows with two faults at once settle which check comes first.
struct RefusalCase {
  const char* legend;
  Call call;
  int16_t item;
  bool awake;
  bool with_result;
  bool with_callback;
  bool link_unavailable;
  int16_t expected;
};

class DispatchTest : public CoreTest {};

// Item 999 while asleep gives the asleep code, so that check precedes the range check. A hook with
// no callback on a link that is down gives the callback code, so the record is checked before the
// link. A hook without a result is refused by 1.06 but accepted by 1.08, the one row that can
// return 0.
TEST_F(DispatchTest, RefusalsComeInTheirOrderAndLeaveNothingSentOrQueued) {
  constexpr bool k106 = fd::kEdition106;
  const RefusalCase cases[] = {
      {"get_data id 0", Call::get_data, 0, true, true, false, false, GPS_ERR_INVALID_TYPE},
      {"get_data past its range", Call::get_data, GPS_LATEST_LAST + 1, true, true, false, false, GPS_ERR_INVALID_TYPE},
      {"command before its range", Call::command, GPS_COMMAND_FIRST - 1, true, false, false, false, GPS_ERR_INVALID_TYPE},
      {"command past its range", Call::command, GPS_COMMAND_LAST + 1, true, false, false, false, GPS_ERR_INVALID_TYPE},
      {"asleep comes before the range", Call::command, 999, false, false, false, false, GPS_ERR_ASLEEP},
      {"query asleep", Call::query, ITEM_QUERY_GPS_TIME, false, true, false, false, GPS_ERR_ASLEEP},
      {"query_async asleep", Call::query_async, ITEM_QUERY_GPS_TIME, false, true, true, false, GPS_ERR_ASLEEP},
      {"hook asleep", Call::hook, ITEM_HOOK_POSITION_LLA, false, true, true, false, GPS_ERR_ASLEEP},
      {"query past its range", Call::query, GPS_QUERY_LAST + 1, true, true, false, false, GPS_ERR_INVALID_TYPE},
      {"hook before its range", Call::hook, GPS_HOOK_FIRST - 1, true, true, true, false, GPS_ERR_INVALID_TYPE},
      {"latest copy without result", Call::get_data, ITEM_POSITION_LLA, true, false, false, false, GPS_ERR_NULL_RESULT},
      {"blocking query without result", Call::query, ITEM_QUERY_GPS_TIME, true, false, false, false, GPS_ERR_NULL_RESULT},
      {"async query without callback", Call::query_async, ITEM_QUERY_GPS_TIME, true, true, false, false, GPS_ERR_NULL_CALLBACK},
      {"async query without result", Call::query_async, ITEM_QUERY_GPS_TIME, true, false, true, false, GPS_ERR_NULL_RESULT},
      {"hook without callback", Call::hook, ITEM_HOOK_POSITION_LLA, true, true, false, false, GPS_ERR_NULL_CALLBACK},
      {"hook without result", Call::hook, ITEM_HOOK_POSITION_LLA, true, false, true, false, k106 ? GPS_ERR_NULL_RESULT : 0},
      {"blocking query, link down", Call::query, ITEM_QUERY_GPS_TIME, true, true, false, true, GPS_ERR_NOT_AVAILABLE},
      {"hook, callback checked before the link", Call::hook, ITEM_HOOK_VELOCITY, true, true, false, true, GPS_ERR_NULL_CALLBACK},
      {"hook, link down", Call::hook, ITEM_HOOK_VELOCITY, true, true, true, true, GPS_ERR_NOT_AVAILABLE},
      {"send-only command as blocking request", Call::command, ITEM_SET_POSITION, true, true, false, false, GPS_ERR_INVALID_TYPE},
      {"send-only command as callback request", Call::command, ITEM_SET_POSITION, true, true, true, false, GPS_ERR_INVALID_TYPE},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.legend);
    // Rows put the library to sleep or take the link down, so each one begins again from the
    // fixture's starting state.
    SetUp();
    if (!c.awake) gps_sleep();
    fake_comm::set_unavailable(c.link_unavailable);
    // Stands in for a result of whatever item the row names. Every row that passes it is refused,
    // so no answer is written here.
    GpsTimeRecord answer{};
    // A usable parameter is always supplied, so that a missing one cannot be the reason for a
    // refusal.
    uint8_t sv = 1;
    DataRequest r{};
    r.item = c.item;
    r.params = &sv;
    r.result = c.with_result ? &answer : nullptr;
    r.callback = c.with_callback ? ignore_answer : nullptr;
    EXPECT_EQ(call(c.call, &r), c.expected);
    if (c.expected != 0) {
      EXPECT_FALSE(queued(r));
      EXPECT_TRUE(fake_comm::take_sent().empty());
    }
  }
}

// gps_command sets the type from the record itself, so the dispatcher is called directly to try
// the values just outside the range.
TEST_F(DispatchTest, RequestTypeOutside0To4IsRefused) {
  DataRequest r{};
  r.item = ITEM_QUERY_GPS_TIME;
  r.type = 5;
  EXPECT_EQ(gps_dispatch(r.item, &r), GPS_ERR_INVALID_TYPE);
  r.type = -1;
  EXPECT_EQ(gps_dispatch(r.item, &r), GPS_ERR_INVALID_TYPE);
}

TEST_F(DispatchTest, CommandTypeFollowsTheRecord) {
  // Neither callback nor result: sent, nothing awaited.
  uint8_t io[4] = {2, 0, 3, 0};
  DataRequest send{};
  send.item = ITEM_IO_OPTIONS;
  send.params = io;
  // The address of io serves as a marker that no call would return as a handle, which shows
  // whether the handle was written.
  DataRequest* handle = reinterpret_cast<DataRequest*>(&io);
  EXPECT_EQ(gps_command(&send, &handle), 0);
  EXPECT_EQ(send.type, GPS_REQ_SEND);
  EXPECT_EQ(handle, reinterpret_cast<DataRequest*>(&io)) << "type 1 leaves the handle alone";
  EXPECT_FALSE(queued(send));
  // Two bytes of 0x10 and the packet id, four of data, and the closing 0x10 0x03 make 8; no data
  // byte is 0x10, so none is doubled.
  EXPECT_EQ(fake_comm::take_sent().size(), 8u);

  // Callback: queued, returns at once with the handle.
  IoOptionsRecord reply{};
  DataRequest async{};
  async.item = ITEM_IO_OPTIONS;
  async.params = io;
  async.result = &reply;
  async.callback = ignore_answer;
  EXPECT_EQ(gps_command(&async, &handle), 0);
  EXPECT_EQ(async.type, GPS_REQ_CALLBACK);
  EXPECT_TRUE(queued(async));
  // In 1.06 the marker is still there, so that edition does not pass back a handle for this call;
  // 1.08 passes back the record.
  EXPECT_EQ(handle, fd::kEdition106 ? reinterpret_cast<DataRequest*>(&io) : &async);
}

TEST_F(DispatchTest, BlockingRequestGetsItsAnswerDuringTheWait) {
  // The answer arrives on the first tick of the wait.
  GpsTimeRecord time{};
  DataRequest r = time_request(&time);
  r.timeout_ticks = 36;
  // High byte first: 0x47000000 is the float 32768.0 and 0x03E8 is week 1000.
  const std::vector<uint8_t> data = {0x47, 0x00, 0x00, 0x00, 0x03, 0xE8, 0, 0, 0, 0};
  // gps_query does not return before the answer or the timeout, so the packet has to be fed from
  // inside its wait.
  fake_comm::set_tick_work([&] { feed(frame(0x41, data)); });
  EXPECT_EQ(gps_query(&r), 0);
  // The work refers to locals of this test and must not outlast them.
  fake_comm::set_tick_work(nullptr);
  EXPECT_EQ(fake_comm::take_sent(), (std::vector<uint8_t>{0x10, 0x21, 0x10, 0x03}));
  EXPECT_EQ(+time.week, 1000);
  EXPECT_EQ(+time.time_of_week, 32768.0f);
  EXPECT_FALSE(queued(r));
  EXPECT_EQ(r.callback, nullptr);
}

TEST_F(DispatchTest, BlockingRequestTimesOutAndIsNoLongerQueued) {
  GpsTimeRecord time{};
  DataRequest r = time_request(&time);
  r.timeout_ticks = 36;
  r.callback = ignore_answer;  // cleared by gps_query
  EXPECT_EQ(gps_query(&r), GPS_ERR_TIMEOUT);
  EXPECT_EQ(fake_comm::ticks_waited(), 36);
  EXPECT_EQ(gps_cancel(&r), nullptr);
  // A late answer finds no record.
  feed(frame(0x41, std::vector<uint8_t>(10, 0x11)));
  // The late packet would have made the week 0x1111, or 4369, had it still reached this buffer.
  EXPECT_EQ(+time.week, 0);

  // A timeout of 0 ends in the timeout code, not in an endless wait.
  r.timeout_ticks = 0;
  EXPECT_EQ(gps_query(&r), GPS_ERR_TIMEOUT);
}

TEST_F(DispatchTest, BuilderFailureUnqueuesAndNeverCallsBack) {
  static int calls;
  calls = 0;
  GpsTimeRecord time{};
  DataRequest r = time_request(&time);
  r.callback = [](GpsStatus, void*, int16_t, DataRequest*) { ++calls; };
  // Room for 1 byte cannot hold the 4-byte time request, so building it fails after the call has
  // passed its checks.
  fake_comm::set_send_room(1);
  // Starts out non-null, so the null expected below shows that the failed call cleared it.
  DataRequest* handle = &r;
  EXPECT_EQ(gps_query_async(&r, &handle), GPS_ERR_BUFFER_FULL);
  EXPECT_EQ(handle, nullptr);
  EXPECT_FALSE(queued(r));
  fake_comm::set_send_room(-1);
  // A complete answer of the right length arrives once the limit is lifted; the count stays 0
  // because no record is left to take it.
  feed(frame(0x41, std::vector<uint8_t>(10, 0)));
  EXPECT_EQ(calls, 0);

  // SV 33 is refused while the request is being built. The blocking call returns that code at once
  // in place of a timeout, and the record is off the queue here too.
  uint8_t sv = 33;
  TrackingStatusRecord tracking{};
  DataRequest prn{};
  prn.item = ITEM_QUERY_TRACKING;
  prn.params = &sv;
  prn.result = &tracking;
  prn.timeout_ticks = 5;
  EXPECT_EQ(gps_query(&prn), GPS_ERR_INVALID_ITEM);
  EXPECT_FALSE(queued(prn));
}

TEST_F(DispatchTest, LatestCopyWorksAsleepAndAsksOnlyForSomeItems) {
  gps_sleep();
  PositionRecord position{};
  EXPECT_EQ(latest(ITEM_POSITION_LLA, position), GPS_ERR_NO_DATA);
  // For the position the latest copy only looks at what is kept, while for the health below it
  // also sends a 0x26 request, even asleep. Both return no data, since the copy does not wait for
  // a reply.
  EXPECT_TRUE(fake_comm::take_sent().empty());

  ReceiverHealthRecord health{};
  EXPECT_EQ(latest(ITEM_HEALTH, health), GPS_ERR_NO_DATA);
  EXPECT_EQ(fake_comm::take_sent(), (std::vector<uint8_t>{0x10, 0x26, 0x10, 0x03}));
}

TEST_F(DispatchTest, OpenWhileAwakeChangesNothingAndAfterSleepForgets) {
  GpsTimeRecord time{};
  DataRequest r = time_request(&time);
  r.callback = ignore_answer;
  ASSERT_EQ(gps_query_async(&r, nullptr), 0);
  // Leaves something to lose: one counted packet and a kept health record, next to the queued
  // query.
  feed(frame(0x46, {0, 0}));
  // Opening while awake is refused before anything is cleared, so the query and the packet count
  // survive.
  EXPECT_EQ(gps_open(), GPS_ERR_AWAKE);
  EXPECT_TRUE(queued(r));
  EXPECT_EQ(gps_packet_count(), 1u);
  gps_sleep();
  EXPECT_FALSE(fake_comm::dtr());
  // After a sleep the same call succeeds and starts over, dropping both the queued query and the
  // health kept from before.
  EXPECT_EQ(gps_open(), 0);
  EXPECT_FALSE(queued(r));
  ReceiverHealthRecord health{};
  EXPECT_EQ(latest(ITEM_HEALTH, health), GPS_ERR_NO_DATA);
}

TEST_F(DispatchTest, WakeAndInitStates) {
  gps_sleep();
  EXPECT_EQ(gps_init_sensor(nullptr, nullptr, 90), GPS_ERR_ASLEEP);
  fake_comm::set_unavailable(true);
  // The library is still asleep, yet the link's code is returned, so here the link is checked
  // before the sleep state.
  EXPECT_EQ(gps_init_sensor(nullptr, nullptr, 90), GPS_ERR_NOT_AVAILABLE);
  EXPECT_TRUE(fake_comm::take_sent().empty());
  fake_comm::set_unavailable(true);
  EXPECT_EQ(gps_wake(), GPS_ERR_NOT_AVAILABLE);
  // A wake that fails must leave DTR low, as the sleep left it.
  EXPECT_FALSE(fake_comm::dtr());
  fake_comm::set_unavailable(false);
  EXPECT_EQ(gps_wake(), 0);
  // Waking twice is accepted, unlike opening twice, which returns the awake code.
  EXPECT_EQ(gps_wake(), 0);
  EXPECT_TRUE(fake_comm::dtr());
}

// The codes fall into two runs, -1 to -7 and -101 to -111. Values outside them, such as 0 and 1,
// get the general text, so the caller has a string to print for these as well.
TEST(ErrorText, EveryCodeHasItsText) {
  const struct {
    int16_t code;
    const char* text;
  } cases[] = {
      {-1, "Library currently busy"},    {-2, "Buffer is full"},
      {-3, "Communications Timeout"},    {-4, "Internal system"},
      {-5, "Internal system error"},     {-6, "Internal system error"},
      {-7, "Internal system error"},     {-101, "Invalid Data Request"},
      {-102, "More information required"}, {-103, "Invalid request type"},
      {-104, "Invalid return pointer"},  {-105, "Invalid function pointer"},
      {-106, "Data not available"},      {-107, "GPS not available"},
      {-108, "GPS is asleep"},           {-109, "GPS is awake"},
      {-110, "Message receive error"},   {-111, "Internal system error"},
      {0, "Internal system error"},      {1, "Internal system error"},
  };
  for (const auto& c : cases) EXPECT_STREQ(gps_error_text(c.code), c.text) << c.code;
}

}  // namespace
