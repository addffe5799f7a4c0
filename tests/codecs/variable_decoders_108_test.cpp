// Super-packet replies, which only edition 1.08 requests: their copy length
// comes from the request.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "codec_test_util.h"
#include "sensor/codecs.h"
#include "sensor/records.h"

using namespace codec_test;

namespace {

class VariableDecoders : public LibraryTest {};

// A reply belongs to a request when its first byte equals the sub-id in the request's data. The
// length copied is the one the request expects, from 1 to 250, whatever the size of the packet.
TEST_F(VariableDecoders, SuperReply) {
  const struct {
    const char* legend;
    uint8_t sub_id;
    int16_t reply_length;
    size_t packet_size;
    int16_t status;
    int16_t produced;
  } rows[] = {
      {"matching reply", 0xAB, 17, 17, 0, 17},
      {"other sub-id", 0xAC, 17, 17, GPS_NOT_MINE, -1},
      {"expects more than 250", 0xAB, 251, 251, GPS_ERR_BAD_LENGTH, 0},
      {"expects nothing", 0xAB, 0, 1, GPS_ERR_BAD_LENGTH, 0},
      {"packet shorter than expected", 0xAB, 20, 12, 0, 20},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.legend);
    SuperPacketRequest block{};
    block.send_length = 1;
    block.reply_length = row.reply_length;
    block.data[0] = row.sub_id;
    Bytes packet = pattern(row.packet_size, 0x30);
    packet[0] = 0xAB;
    std::array<uint8_t, 300> rec;
    rec.fill(0xEE);
    const Delivery d = deliver(ITEM_SUPER_REQUEST, 0x8F, packet, rec.data(), &block);
    // A reply for another request must stay queued for its owner. Leaving the loop here also keeps
    // the produced value of -1 away from the size casts below.
    if (row.status == GPS_NOT_MINE) {
      EXPECT_EQ(d.calls, 0);
      EXPECT_TRUE(d.still_queued);
      EXPECT_TRUE(all_are(rec.data(), rec.size(), 0xEE));
      continue;
    }
    EXPECT_EQ(d.status, row.status);
    EXPECT_EQ(d.produced, row.produced);
    // With 20 bytes expected and 12 received, 12 are compared with the packet and the other 8 must
    // be zero. For a refused length produced is 0, so the guard check below falls on rec[0] and
    // shows nothing was written.
    const size_t have = std::min<size_t>(row.packet_size, static_cast<size_t>(std::max<int16_t>(row.produced, 0)));
    EXPECT_EQ(bytes_of(rec.data(), have), bytes_of(packet.data(), have));
    EXPECT_TRUE(all_are(rec.data() + have, static_cast<size_t>(row.produced) - have, 0));
    EXPECT_EQ(rec[static_cast<size_t>(row.produced)], 0xEE);
  }
}

}  // namespace
