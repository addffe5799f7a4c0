// Fixed-layout decoders on a little-endian host: which bytes each converts,
// the twice-converted identity, zeroes behind short packets, and the set-time
// reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "codec_test_util.h"
#include "sensor/codecs.h"
#include "sensor/records.h"
#include "sensor/slots.h"

using namespace codec_test;

namespace {

// A row is both input and expectation: size is the packet length and also the length the decoder
// must report, and conversions uses the fields() notation. A byte that no entry in conversions
// covers must come through unchanged, so an empty list means a plain copy.
struct FixedRow {
  const char* legend;
  int16_t item;  // ITEM_NONE in an edition without it: row skipped
  uint8_t id;
  size_t size;
  const char* conversions;
};

// These three constants and the item picked in the first table row switch together on the edition.
// In edition 106 the floats start at byte 5 of 21, otherwise at byte 1 of 32, so changing one
// constant alone makes the row contradict itself.
constexpr uint8_t kSelectionId = fd::kEdition106 ? 0x44 : 0x6D;
constexpr size_t kSelectionSize = fd::kEdition106 ? 21 : 32;
constexpr const char* kSelectionFields = fd::kEdition106 ? "f5 f9 f13 f17" : "f1 f5 f9 f13";

// The records as the packet tables give them.
const FixedRow kFixedRows[] = {
    {"selection", fd::kEdition106 ? ITEM_SAT_SELECTION : ITEM_QUERY_SAT_SELECTION, kSelectionId,
     kSelectionSize, kSelectionFields},
    {"health", ITEM_QUERY_HEALTH, 0x46, 2, ""},
    {"satellite enable", ITEM_SAT_ENABLE, 0x59, 2, ""},
    {"version", ITEM_SOFTWARE_VERSION, 0x45, 10, ""},
    {"position LLA", ITEM_HOOK_POSITION_LLA, 0x84, 36, "d0 d8 d16 d24 f32"},
    {"position XYZ", ITEM_HOOK_POSITION_XYZ, 0x83, 36, "d0 d8 d16 d24 f32"},
    {"velocity", ITEM_HOOK_VELOCITY, 0x56, 20, "f0 f4 f8 f12 f16"},
    {"raw measurement", ITEM_QUERY_RAW_MEASUREMENT, 0x5A, 25, "f1 f5 f9 f13 d17"},
    {"GPS time", ITEM_QUERY_GPS_TIME, 0x41, 10, "f0 s4 f6"},
    {"operating parameters", ITEM_OPERATING_PARAMS, 0x4C, 17, "f1 f5 f9 f13"},
    {"filter parameters", ITEM_FILTER_PARAMS, 0x72, 31, "f1 s5 s7 s9 s11 f13 f17 f21 f25 s29"},
    {"altitude filter", ITEM_ALTITUDE_FILTER, 0x74, 4, "f0"},
    {"solution mode", ITEM_SOLUTION_MODE, 0x76, 1, ""},
    {"I/O options", ITEM_IO_OPTIONS, 0x55, 4, ""},
    {"tracking status", ITEM_QUERY_TRACKING, 0x5C, 24, "f4 f8 f12 f16"},
    {"machine status", ITEM_QUERY_MACHINE_STATUS, 0x4B, 3, ""},
    {"ephemeris status", ITEM_QUERY_EPHEMERIS_STATUS, 0x5B, 16, "f1 f7 f12"},
    {"satellite almanac", ITEM_HOOK_ALMANAC_PAGE, 0x40, 39, "f1 s5 f7 f11 f15 f19 f23 f27 f31 f35"},
    {"extended fix", ITEM_HOOK_FIX_EXTENDED, 0x8F, 56, "s2 s4 s6 l8 l12 l16 l20 s30"},
};

// The bytes count up from 1, so within a field no two are equal and a missed or misplaced swap
// shows. An extended fix also needs its sub-id in byte 0. That row's field list starts at byte 2,
// so the sub-id survives decoding and the record can be delivered again as a packet.
Bytes fixed_packet(const FixedRow& row) {
  Bytes packet = pattern(row.size);
  if (row.id == 0x8F) packet[0] = kExtendedFixSubId;
  return packet;
}

class Decoders : public LibraryTest {};

TEST_F(Decoders, FixedRecordsConvertExactlyTheirFields) {
  for (const FixedRow& row : kFixedRows) {
    if (row.item == ITEM_NONE) continue;
    SCOPED_TRACE(row.legend);
    const Bytes packet = fixed_packet(row);
    // The longest row is 56 bytes, so in 64 the guard byte at record[row.size] still lies inside
    // the array. A longer row would need a bigger array here and in the next test.
    std::array<uint8_t, 64> record;
    record.fill(0xEE);
    const Delivery d = deliver(row.item, row.id, packet, record.data());
    EXPECT_EQ(d.calls, 1);
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.produced, static_cast<int16_t>(row.size));
    // For GPS time, "f0 s4 f6" turns the packet 1 2 3 4 5 6 7 8 9 10 into 4 3 2 1 6 5 10 9 8 7.
    // Comparing the whole record catches a field left unconverted as well as a byte converted
    // without being listed.
    EXPECT_EQ(bytes_of(record.data(), row.size), reversed(packet, fields(row.conversions)));
    EXPECT_EQ(record[row.size], 0xEE) << "wrote past the record";
  }
}

// Reversing a field twice restores it: 1 2 3 4 becomes 4 3 2 1 and then 1 2 3 4 again. A decoder
// that reversed the wrong bytes both times would pass too, so the positions are proved by the test
// before this one.
TEST_F(Decoders, DecodingARecordAgainGivesThePacketBack) {
  for (const FixedRow& row : kFixedRows) {
    if (row.item == ITEM_NONE) continue;
    SCOPED_TRACE(row.legend);
    const Bytes packet = fixed_packet(row);
    std::array<uint8_t, 64> once{}, twice{};
    deliver(row.item, row.id, packet, once.data());
    deliver(row.item, row.id, bytes_of(once.data(), row.size), twice.data());
    EXPECT_EQ(bytes_of(twice.data(), row.size), packet);
  }
}

// The tests above compare bytes against a field list; this one reads through the record's named
// members, so it also ties each member to its offset. Exact equality is right even for 0.36,
// because decoding only moves bytes and does no arithmetic.
TEST_F(Decoders, ValuesComeOutInHostOrder) {
  Bytes packet(36);
  put_double(packet, 0, 0.36);
  put_double(packet, 8, -1.52);
  put_double(packet, 16, 812.5);
  put_float(packet, 32, 345600.0f);
  PositionRecord pos{};
  ASSERT_EQ(deliver(ITEM_HOOK_POSITION_LLA, 0x84, packet, &pos).status, 0);
  EXPECT_EQ(double{pos.latitude}, 0.36);
  EXPECT_EQ(double{pos.longitude}, -1.52);
  EXPECT_EQ(double{pos.altitude}, 812.5);
  EXPECT_EQ(float{pos.time_of_fix}, 345600.0f);

  // The float 1.0 is 3F 80 00 00 on the line.
  GpsTimeRecord t{};
  // The week is 03 E8, 3 * 256 + 232 = 1000. C1 40 00 00 is a negative float with exponent 3 and
  // mantissa 1.5, so -1.5 * 8 = -12.
  ASSERT_EQ(deliver(ITEM_QUERY_GPS_TIME, 0x41, {0x3F, 0x80, 0, 0, 0x03, 0xE8, 0xC1, 0x40, 0, 0}, &t).status, 0);
  EXPECT_EQ(float{t.time_of_week}, 1.0f);
  EXPECT_EQ(int16_t{t.week}, 1000);
  EXPECT_EQ(float{t.utc_offset}, -12.0f);
}

TEST_F(Decoders, ShortPacketLeavesZeroesNotLeftovers) {
  struct Row {
    const char* legend;
    int16_t item;
    uint8_t id;
    size_t record_size;
    size_t packet_size;
  };
  // Both selection rows are cut behind the last float, which ends at byte 16, so only single bytes
  // are missing. The last row has no data at all and must still succeed with a record of three
  // zeroes.
  const Row rows[] = {
      {"selection of 20 bytes", ITEM_QUERY_SAT_SELECTION, 0x6D, 32, 20},
      {"selection of 19 bytes", ITEM_QUERY_SAT_SELECTION, 0x6D, 32, 19},
      {"machine status of 2 bytes", ITEM_QUERY_MACHINE_STATUS, 0x4B, 3, 2},
      {"machine status of none", ITEM_QUERY_MACHINE_STATUS, 0x4B, 3, 0},
  };
  for (const Row& row : rows) {
    if (row.item == ITEM_NONE) continue;
    SCOPED_TRACE(row.legend);
    std::array<uint8_t, 64> record;
    record.fill(0xEE);
    const Delivery d = deliver(row.item, row.id, Bytes(row.packet_size, 0x11), record.data());
    EXPECT_EQ(d.status, 0);
    // The reported length is that of the full record, not of what arrived: a machine status of 2
    // bytes still produces 3.
    EXPECT_EQ(d.produced, static_cast<int16_t>(row.record_size));
    for (size_t i = row.packet_size; i < row.record_size; ++i) EXPECT_EQ(record[i], 0) << "byte " << i;
    EXPECT_EQ(record[row.record_size], 0xEE);
  }
}

// A decoder reads the length it is handed, not the buffer behind the data:
// here every buffer holds more than the length says, and what lies past the
// length must neither be copied nor decide the verdict.
TEST_F(Decoders, ReadNoFurtherThanTheLengthHandedIn) {
  using Decode = GpsStatus (*)(const uint8_t*, int16_t, DataRequest*, int16_t*);
  // One count byte and two entries of 5 make 11 bytes. The row hands in a length of 6, which
  // covers one entry only, so the decoder must refuse although the second entry is there in the
  // buffer.
  Bytes two_levels = pattern(11);
  two_levels[0] = 2;  // two 5-byte entries
  SuperPacketRequest super{};
  super.data[0] = 0x41;
  super.reply_length = 3;
  Bytes position(36, 0x11);  // a wire-order double of 8 bytes, then more
  Bytes position_record(36, 0);
  // The packet starts 1 to 8 and the expected record 8 to 1. The remaining 28 packet bytes are
  // 0x11 but must decode as 0, so a read past the length of 8 shows up in the record.
  for (int i = 0; i < 8; ++i) position[i] = position_record[7 - i] = static_cast<uint8_t>(i + 1);
  // These rows call the decoders directly, since deliver() makes the buffer exactly as long as the
  // packet and could not show this. An empty record means that the decoder must write nothing.
  const struct Row {
    const char* legend;
    Decode decode;
    void* params;
    Bytes bytes;
    int16_t length;
    GpsStatus status;
    int16_t produced;
    Bytes record;  // the record's first bytes as decoded
  } rows[] = {
      {"position of 8 bytes", decode_position, nullptr, position, 8, GPS_OK, 36, position_record},
      {"extended fix of no bytes", decode_extended_fix, nullptr, Bytes{kExtendedFixSubId, 1, 2}, 0, GPS_NOT_MINE, 0,
       {}},
      {"extended fix of a negative length", decode_extended_fix, nullptr, Bytes{kExtendedFixSubId}, -1, GPS_NOT_MINE,
       0, {}},
      {"signal levels: one entry of the two counted", decode_signal_levels, nullptr, two_levels, 6, GPS_ERR_RECEIVE,
       0, {}},
      {"set-time reply of no bytes", decode_set_time_reply, nullptr, Bytes{0x59}, 0, GPS_OK, 2, {0, 0}},
      {"super reply of 2 of its 3 bytes", decode_super_reply, &super, Bytes{0x41, 7, 9}, 2, GPS_OK, 3, {0x41, 7, 0}},
      {"super reply of no bytes", decode_super_reply, &super, Bytes{0x41, 7, 9}, 0, GPS_NOT_MINE, 0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.legend);
    std::array<uint8_t, 64> record;
    record.fill(0xEE);
    DataRequest r{};
    r.params = row.params;
    r.result = record.data();
    int16_t produced = -1;
    EXPECT_EQ(row.decode(row.bytes.data(), row.length, &r, &produced), row.status);
    // When a decoder answers GPS_NOT_MINE, its produced value is not checked, so callers should
    // not rely on it.
    if (row.status != GPS_NOT_MINE) {
      EXPECT_EQ(produced, row.produced);
    }
    if (row.record.empty()) {
      EXPECT_TRUE(all_are(record.data(), record.size(), 0xEE)) << "record written";
    } else {
      EXPECT_EQ(bytes_of(record.data(), row.record.size()), row.record);
    }
  }
}

TEST_F(Decoders, SetTimeReply) {
  const struct {
    const char* legend;
    uint8_t reply;
    uint8_t accepted;
  } rows[] = {{"Y", 0x59, 1}, {"N", 0x4E, 0}, {"y", 0x79, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.legend);
    // The packet has one byte and the record two: the reply is kept as it came and accepted is
    // worked out from it. Starting at 0xEE proves that a refusal really writes 0. Lower-case y
    // counts as a refusal.
    SetTimeReplyRecord rec{0xEE, 0xEE};
    const Delivery d = deliver(ITEM_SET_GPS_TIME, 0x4E, {row.reply}, &rec);
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.produced, 2);
    EXPECT_EQ(rec.reply, row.reply);
    EXPECT_EQ(rec.accepted, row.accepted);
  }
}

}  // namespace
