// Receive framing: stuffing, restarts, overlong and headless frames, the
// asleep state and the nesting guard, seen through the counters and an
// any-packet hook.
#include <vector>

#include "sensor/records.h"
#include "sensor/wire.h"
#include "tests/sensor_core/fake_comm.h"

namespace {

// Catches every packet of one id and length through an any-packet hook.
struct PacketSpy {
  RawPacketBlock block{};
  RawPacketRecord record{};
  DataRequest request{};
  std::vector<std::vector<uint8_t>> packets;

  // The request keeps pointers to this spy and its members, so the spy must stay at the same
  // address for as long as the hook can fire.
  int16_t watch(uint8_t id, int16_t length) {
    block.header.response_id = id;
    block.header.expected_length = length;
    request.item = ITEM_HOOK_ANY_PACKET;
    request.params = &block;
    request.result = &record;
    request.user = this;
    request.callback = [](GpsStatus status, void* result, int16_t produced, DataRequest* r) {
      auto* spy = static_cast<PacketSpy*>(r->user);
      EXPECT_EQ(status, 0);
      const auto* rec = static_cast<const RawPacketRecord*>(result);
      // The produced count includes 6 bytes besides the data, so 7 means one data byte and 6 gives
      // an empty packet.
      spy->packets.emplace_back(rec->data, rec->data + (produced - 6));
    };
    return gps_hook(&request, nullptr);
  }
};

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<uint8_t> run(size_t n, uint8_t b) { return std::vector<uint8_t>(n, b); }

// The last id and length serve twice: they are the expected counter values and also the filter the
// spy hooks on.
struct FramingCase {
  const char* legend;
  std::vector<uint8_t> bytes;
  uint32_t count;
  uint8_t last_id;
  int16_t last_length;
  std::vector<uint8_t> data;  // what the hook on (last_id, last_length) gets
};

class FramingTest : public CoreTest {};

TEST_F(FramingTest, FramesAreUnstuffedCountedAndRouted) {
  // One of the 20 values is 0x10, so the restart case also sends a DLE inside the data.
  const std::vector<uint8_t> velocity = {0x01, 0x02, 0x10, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                                         0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x11, 0x12, 0x13, 0x14, 0x15};
  // Count is the number of finished packets, not of frame starts. The eight 0x10 bytes after 0x5B
  // pair up into 4 data bytes, and the restarted frame counts once because its first part never
  // reached an ETX.
  const FramingCase cases[] = {
      {"one data byte", {0x10, 0x4E, 0x59, 0x10, 0x03}, 1, 0x4E, 1, {0x59}},
      {"doubled DLE is one data byte", {0x10, 0x46, 0x10, 0x10, 0x00, 0x10, 0x03}, 1, 0x46, 2, {0x10, 0x00}},
      {"no data", {0x10, 0x21, 0x10, 0x03}, 1, 0x21, 0, {}},
      {"n DLE data bytes", concat({0x10, 0x5B}, concat(run(8, 0x10), {0x10, 0x03})), 1, 0x5B, 4, run(4, 0x10)},
      {"DLE+id restarts, the first part is not counted",
       concat(concat({0x10, 0x41, 0x01, 0x02}, frame(0x56, velocity)), {}), 1, 0x56, 20, velocity},
      {"bytes before the first start are packet 0", {0x01, 0x02, 0x10, 0x03}, 1, 0x00, 2, {0x01, 0x02}},
      {"DLE ETX right after a frame end is an empty packet 0", concat(frame(0x4E, {0x4E}), {0x10, 0x03}), 2,
       0x00, 0, {}},
      {"an id equal to a data byte is not doubled", frame(0x4E, {0x4E}), 1, 0x4E, 1, {0x4E}},
      {"two frames back to back", concat(frame(0x46, {1, 2}), frame(0x4E, {0x59})), 2, 0x4E, 1, {0x59}},
  };
  for (const FramingCase& c : cases) {
    SCOPED_TRACE(c.legend);
    // The fixture has already opened the library once for the whole test. Opening it again for
    // each case sets the counters back to zero, which the absolute counts below rely on.
    SetUp();
    PacketSpy spy;
    ASSERT_EQ(spy.watch(c.last_id, c.last_length), 0);
    feed(c.bytes);
    EXPECT_EQ(gps_packet_count(), c.count);
    EXPECT_EQ(gps_last_packet_id(), c.last_id);
    EXPECT_EQ(gps_last_packet_length(), c.last_length);
    // Exactly one delivery is required, even in the cases that send two frames, because the filter
    // matches only the last one. The assert also guards the index below.
    ASSERT_EQ(spy.packets.size(), 1u);
    EXPECT_EQ(spy.packets[0], c.data);
  }
}

TEST_F(FramingTest, OverlongFrameIsRoutedAs260AndCountedOnce) {
  std::vector<uint8_t> data(300);
  // The values wrap at 256, so 0x10 occurs at index 16 and again at 272. The second one puts a
  // doubled DLE into the part of the frame beyond the 260 bytes that are reported.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  PacketSpy at_300;
  // The hook asks for 250 bytes, which matches neither the 300 sent nor the 260 reported, so it
  // has to stay empty.
  ASSERT_EQ(at_300.watch(0x99, 250), 0);
  feed(frame(0x99, data));
  EXPECT_EQ(gps_packet_count(), 1u);
  EXPECT_EQ(gps_last_packet_id(), 0x99);
  EXPECT_EQ(gps_last_packet_length(), 260);
  EXPECT_TRUE(at_300.packets.empty());
  // The state machine is in step again for the next frame.
  PacketSpy next;
  ASSERT_EQ(next.watch(0x4E, 1), 0);
  feed(frame(0x4E, {0x59}));
  ASSERT_EQ(next.packets.size(), 1u);
  EXPECT_EQ(gps_packet_count(), 2u);
}

TEST_F(FramingTest, ShortPacketCarriesNoLeftoversOfAnEarlierOne) {
  // A long packet leaves its bytes in the receive buffer; a shorter one after
  // it must reach a fixed-size decoder with zeros past its data.
  feed(frame(0x99, run(100, 0xAB)));
  SatelliteSelectionRecord32 zeroed{};
  std::vector<uint8_t> shorter(20, 0);
  shorter[0] = 0x44;
  feed(frame(0x6D, shorter));
  if constexpr (!fd::kEdition106) {
    ASSERT_EQ(latest(ITEM_SAT_SELECTION, zeroed), 0);
    const auto bytes = bytes_of(zeroed);
    // The short packet ends at offset 19. From 20 on, a 0xAB would be a byte left behind by the
    // 100-byte packet.
    for (size_t i = 20; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0) << "offset " << i;
  }
}

TEST_F(FramingTest, AsleepFramesAreIgnoredAndAHalfFrameContinuesAfterWaking) {
  PacketSpy spy;
  ASSERT_EQ(spy.watch(0x4E, 1), 0);
  gps_sleep();
  feed(frame(0x4E, {0x59}));
  EXPECT_EQ(gps_packet_count(), 0u);
  EXPECT_TRUE(spy.packets.empty());

  const auto bytes = frame(0x4E, {0x59});
  ASSERT_EQ(gps_wake(), 0);
  // The frame is 10 4E 59 10 03, so the cut falls after the data byte and before the closing DLE.
  feed({bytes.begin(), bytes.begin() + 3});
  gps_sleep();
  // If these bytes were taken, 0x77 would become a second data byte and DLE ETX would end the
  // frame at length 2, which the hook for length 1 would miss.
  feed({0x77, 0x10, 0x03});  // dropped while asleep
  ASSERT_EQ(gps_wake(), 0);
  feed({bytes.begin() + 3, bytes.end()});
  EXPECT_EQ(gps_packet_count(), 1u);
  ASSERT_EQ(spy.packets.size(), 1u);
  EXPECT_EQ(spy.packets[0], std::vector<uint8_t>{0x59});
}

TEST_F(FramingTest, NestedCallIsRefusedAndTheByteOfferedAgainIsTaken) {
  // A callback running inside the receive path offers the next byte: it is
  // refused without effect; offered again afterwards it completes the frame.
  static int16_t nested_result;
  static uint8_t offered;
  // The callback captures nothing and can reach only statics. They keep their values between runs,
  // so they are set again here.
  nested_result = 0;
  offered = 0x10;
  PacketSpy inner;
  ASSERT_EQ(inner.watch(0x4E, 1), 0);
  DataRequest outer{};
  RawPacketBlock block{};
  RawPacketRecord record{};
  block.header.response_id = 0x46;
  block.header.expected_length = 2;
  outer.item = ITEM_HOOK_ANY_PACKET;
  outer.params = &block;
  outer.result = &record;
  outer.callback = [](GpsStatus, void*, int16_t, DataRequest*) { nested_result = gps_receive_byte(offered); };
  ASSERT_EQ(gps_hook(&outer, nullptr), 0);

  feed(frame(0x46, {1, 2}));
  EXPECT_EQ(nested_result, GPS_ERR_BUSY);
  // The count stays at 1: the byte offered from inside the callback neither started nor finished a
  // packet.
  EXPECT_EQ(gps_packet_count(), 1u);
  // The refused DLE starts the next frame when offered again.
  feed({offered, 0x4E, 0x59, 0x10, 0x03});
  EXPECT_EQ(gps_packet_count(), 2u);
  ASSERT_EQ(inner.packets.size(), 1u);
}

TEST_F(FramingTest, OpenClearsCountersAndFrameState) {
  // This frame is left unfinished, and the DLE and id of the next one restart it, so only one
  // packet is counted below.
  feed({0x10, 0x41, 0x01});
  feed(frame(0x46, {1, 2}));
  ASSERT_EQ(gps_packet_count(), 1u);
  gps_sleep();
  ASSERT_EQ(gps_open(), 0);
  EXPECT_EQ(gps_packet_count(), 0u);
  EXPECT_EQ(gps_last_packet_id(), 0);
  EXPECT_EQ(gps_last_packet_length(), 0);
  ASSERT_EQ(gps_wake(), 0);
  // Without a start there is no new id, so an id kept from before the open would show up here as
  // 0x46.
  feed({0x01, 0x10, 0x03});  // no start since open: packet 0
  EXPECT_EQ(gps_last_packet_id(), 0);
}

TEST_F(FramingTest, Selection4IsTranslatedOnlyInTheNewerEdition) {
  // The packet is one mode byte, four SV numbers and four floats in wire order: 1 + 4 + 16 = 21
  // bytes.
  std::vector<uint8_t> packet44 = {0x14, 1, 2, 3, 4};
  for (float f : {1.0f, 2.0f, 3.0f, 4.0f}) {
    uint8_t w[4];
    gps_order4(w, &f);
    packet44.insert(packet44.end(), w, w + 4);
  }
  SatelliteSelectionRecord selection{};
  DataRequest r{};
  r.item = ITEM_SAT_SELECTION;
  r.result = &selection;
  feed(frame(0x44, packet44));
  // The counters report the packet as it was received, so id and length stay 0x44 and 21 even
  // where the selection is translated.
  EXPECT_EQ(gps_last_packet_id(), 0x44);
  EXPECT_EQ(gps_last_packet_length(), 21);
  ASSERT_EQ(gps_get_data(&r), 0);
  // Unary plus yields a temporary value, so the macro does not bind a reference to the record
  // field itself.
  EXPECT_EQ(+selection.pdop, 1.0f);
  EXPECT_EQ(+selection.tdop, 4.0f);
  if constexpr (!fd::kEdition106) {
    // The translation rewrites the mode byte from 0x14 to 0x4C. Edition 1.06 hands it over
    // unchanged.
    EXPECT_EQ(selection.mode, 0x4C);
    EXPECT_EQ(selection.sv[0], 1);
    EXPECT_EQ(selection.sv[3], 4);
  } else {
    EXPECT_EQ(selection.mode, 0x14);
  }
}

}  // namespace
