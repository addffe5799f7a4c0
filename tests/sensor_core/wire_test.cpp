// The packet sender and the byte-order conversions.
#include <cstring>
#include <vector>

#include "sensor/wire.h"
#include "tests/sensor_core/fake_comm.h"

namespace {

// Checks the bytes gps_send_packet puts on the line and the conversions between host and wire
// order. The fake link records what is sent and can be given limited room, so framing and refusal
// show byte by byte. The conversions follow the global flag gps_host_big_endian, which one test
// sets by hand and restores by reopening the library.
class WireTest : public CoreTest {};

TEST_F(WireTest, FramesAreStuffedAndEnded) {
  const struct {
    const char* legend;
    uint8_t id;
    std::vector<uint8_t> data;
    std::vector<uint8_t> line;
  } cases[] = {
      {"bare GPS time request", 0x21, {}, {0x10, 0x21, 0x10, 0x03}},
      {"tracking status of SV 16", 0x3C, {0x10}, {0x10, 0x3C, 0x10, 0x10, 0x10, 0x03}},
      {"three DLE bytes", 0x5B, {0x10, 0x10, 0x10}, {0x10, 0x5B, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x03}},
      {"id never doubled", 0x4E, {0x4E, 0x03}, {0x10, 0x4E, 0x4E, 0x03, 0x10, 0x03}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(gps_send_packet(c.id, c.data.data(), static_cast<int16_t>(c.data.size())), 0);
    EXPECT_EQ(fake_comm::take_sent(), c.line);
  }
  // Null data is accepted with a count of 0 and gives the four bytes DLE, id, DLE, ETX.
  EXPECT_EQ(gps_send_packet(0x21, nullptr, 0), 0);
  EXPECT_EQ(fake_comm::take_sent().size(), 4u);
}

TEST_F(WireTest, FirstRefusedByteEndsTheFrame) {
  const uint8_t data[] = {0x10, 0x20};
  // The full frame is 7 bytes: 10 3C 10 10 20 10 03. Room for 3 stops between the two halves of
  // the doubled DLE, and room for 5 stops before the trailer.
  for (int room : {0, 1, 2, 3, 5}) {
    SCOPED_TRACE(room);
    fake_comm::take_sent();
    fake_comm::set_send_room(room);
    EXPECT_EQ(gps_send_packet(0x3C, data, 2), GPS_ERR_BUFFER_FULL);
    EXPECT_EQ(fake_comm::take_sent().size(), static_cast<size_t>(room));
  }
}

TEST_F(WireTest, ConversionsOnALittleEndianHost) {
  ASSERT_EQ(gps_host_big_endian.load(), 0) << "these expectations are for a little-endian host";
  const float one = 1.0f;
  uint8_t wire[4];
  gps_order4(wire, &one);
  EXPECT_EQ(std::vector<uint8_t>(wire, wire + 4), (std::vector<uint8_t>{0x3F, 0x80, 0x00, 0x00}));
  EXPECT_EQ(gps_order16(0x1234), 0x3412);
  EXPECT_EQ(gps_order32(0x80000001u), 0x01000080u);

  double value = -123.456;
  uint8_t twice[8];
  std::memcpy(twice, &value, 8);
  // Source and target are the same, so no byte may be overwritten before it is read; a second pass
  // restores the value.
  gps_order8(twice, twice);  // in place
  EXPECT_EQ(twice[0], 0xC0);
  gps_order8(twice, twice);
  EXPECT_EQ(std::memcmp(twice, &value, 8), 0);
  uint8_t odd[5] = {0, 1, 2, 3, 4};
  // Starts one byte into the array, so no float alignment may be assumed, and byte 0 must stay.
  gps_order4(odd + 1, odd + 1);
  EXPECT_EQ(std::vector<uint8_t>(odd, odd + 5), (std::vector<uint8_t>{0, 4, 3, 2, 1}));
}

TEST_F(WireTest, BigEndianFlagLeavesBytesWhereTheyAre) {
  gps_host_big_endian = 1;
  const uint8_t in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t out[8];
  gps_order8(out, in);
  EXPECT_EQ(std::memcmp(in, out, 8), 0);
  gps_order4(out, in);
  EXPECT_EQ(std::memcmp(in, out, 4), 0);
  EXPECT_EQ(gps_order16(0x1234), 0x1234);
  EXPECT_EQ(gps_order32(0x12345678u), 0x12345678u);
  gps_sleep();
  ASSERT_EQ(gps_open(), 0);  // probes the host again
  EXPECT_EQ(gps_host_big_endian.load(), 0);
}

TEST(CopyBytes, CopiesCountAndNothingForZeroOrLess) {
  uint8_t dst[4] = {9, 9, 9, 9};
  const uint8_t src[4] = {1, 2, 3, 4};
  gps_copy_bytes(dst, src, 0);
  // A negative count must not turn into a huge unsigned size.
  gps_copy_bytes(dst, src, -5);
  EXPECT_EQ(dst[0], 9);
  gps_copy_bytes(dst, src, 3);
  EXPECT_EQ(std::vector<uint8_t>(dst, dst + 4), (std::vector<uint8_t>{1, 2, 3, 9}));
}

}  // namespace
