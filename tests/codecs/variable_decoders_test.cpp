// Decoders whose copy length comes from the packet or the caller: signal
// levels, system data pages, super-packet replies, raw packets; and the
// 0x44 -> 0x6D translation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "codec_test_util.h"
#include "sensor/codecs.h"
#include "sensor/records.h"

using namespace codec_test;

namespace {

class VariableDecoders : public LibraryTest {};

// ---- signal levels ---------------------------------------------------------

Bytes signal_levels(int count, int entries_present, size_t extra = 0) {
  // One count byte, then 5 bytes an entry: an id byte and a 4-byte float. The count and the
  // entries present are separate arguments so that a packet can claim more than it holds.
  Bytes p(1 + 5 * entries_present + extra, 0);
  p[0] = static_cast<uint8_t>(count);
  for (int i = 0; i < entries_present; ++i) {
    p[1 + 5 * i] = static_cast<uint8_t>(i + 2);
    put_float(p, 2 + 5 * i, 30.0f + static_cast<float>(i));
  }
  return p;
}

// The size needed is 1 + 5 * count. Three entries make 16 bytes and 51 make 256, which fits a
// 260-byte packet; a count of 255 would need 1276 and is refused. Bytes after the last counted
// entry are ignored, not treated as an error.
TEST_F(VariableDecoders, SignalLevels) {
  const struct {
    const char* legend;
    Bytes packet;
    int16_t status;
    int16_t produced;
  } rows[] = {
      {"no entries", signal_levels(0, 0), 0, 1},
      {"three entries", signal_levels(3, 3), 0, 16},
      {"trailing bytes ignored", signal_levels(2, 2, 3), 0, 11},
      {"count larger than the data", signal_levels(3, 2), GPS_ERR_RECEIVE, 0},
      {"count 255 in a 260-byte packet", signal_levels(255, 51, 4), GPS_ERR_RECEIVE, 0},
      {"the most a packet holds", signal_levels(51, 51, 4), 0, 256},
      {"empty packet", Bytes{}, GPS_ERR_RECEIVE, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.legend);
    // The extra byte catches a write past the end of the largest record.
    std::array<uint8_t, sizeof(SignalLevelsRecord) + 1> rec;
    rec.fill(0xEE);
    const Delivery d = deliver(ITEM_QUERY_SIGNAL_LEVELS, 0x47, row.packet, rec.data());
    EXPECT_EQ(d.status, row.status);
    EXPECT_EQ(d.produced, row.produced);
    // The count has to be checked against the packet before anything is copied, since a refused
    // packet must leave the caller's record as it was.
    if (row.status != 0) {
      EXPECT_TRUE(all_are(rec.data(), rec.size(), 0xEE)) << "record changed on refusal";
      continue;
    }
    const auto* levels = reinterpret_cast<const SignalLevelsRecord*>(rec.data());
    EXPECT_EQ(levels->count, row.packet[0]);
    for (int i = 0; i < levels->count; ++i) {
      EXPECT_EQ(read_at<uint8_t>(rec.data(), 1 + 5 * i), i + 2);
      EXPECT_EQ(read_at<float>(rec.data(), 2 + 5 * i), 30.0f + static_cast<float>(i));
    }
    // For two entries with 3 trailing bytes this is rec[11], the place where the first trailing
    // byte would have landed.
    EXPECT_EQ(rec[row.produced], 0xEE) << "wrote past the entries";
  }
}

// ---- system data pages --------------------------------------------------------

Bytes page_packet(uint8_t op, uint8_t type, uint8_t sv, uint8_t body_length, size_t size) {
  Bytes p = pattern(size, 0x20);
  p[0] = op;
  // The size checks allow packets cut off inside the header, such as the 3-byte acknowledgements
  // that carry no body length.
  if (size > 1) p[1] = type;
  if (size > 2) p[2] = sv;
  if (size > 3) p[3] = body_length;
  return p;
}

// The first byte of the answer selects the path. Operations 0, 1 and 3 are acknowledgements of 3
// bytes, operation 2 carries a page, and operation 4 is refused. A page is accepted when its body
// length fits both packet and record and is the right one for its type; it then produces 4 header
// bytes plus the body, so an almanac gives 4 + 66 = 70.
TEST_F(VariableDecoders, PageAnswers) {
  // The caller's parameters start with the operation that was sent, a request for a page or a load
  // of one.
  const uint8_t request[3] = {PAGE_OP_REQUEST, PAGE_ALMANAC, 5};
  const uint8_t load[3] = {PAGE_OP_PAGE, PAGE_ALMANAC, 5};
  const struct {
    const char* legend;
    Bytes packet;
    const uint8_t* params;
    int16_t status;
    int16_t produced;
    // Kept apart from the status because the unknown page type is refused only after its bytes
    // have been copied, while the other refusals leave the record alone.
    bool touched;  // result written
  } rows[] = {
      {"acknowledgement op 0", page_packet(0, 2, 5, 0, 3), load, 0, 3, true},
      {"acknowledgement op 1", page_packet(1, 2, 5, 0, 3), load, 0, 3, true},
      {"acknowledgement op 3", page_packet(3, 2, 5, 0, 3), load, 0, 3, true},
      {"operation 4", page_packet(4, 2, 5, 0, 3), load, GPS_ERR_RECEIVE, 0, false},
      {"3-byte op 2 answering a load", page_packet(2, 2, 5, 0, 3), load, GPS_ERR_RECEIVE, 0, false},
      {"page without params", page_packet(2, 2, 5, 66, 70), nullptr, GPS_ERR_MORE_INFO, 0, false},
      {"almanac page", page_packet(2, 2, 5, 66, 70), request, 0, 70, true},
      {"health page", page_packet(2, 3, 0, 37, 41), request, 0, 41, true},
      {"ionosphere page", page_packet(2, 4, 0, 40, 44), request, 0, 44, true},
      {"UTC page", page_packet(2, 5, 0, 39, 43), request, 0, 43, true},
      {"ephemeris page", page_packet(2, 6, 9, 167, 171), request, 0, 171, true},
      {"body length beyond the packet", page_packet(2, 2, 5, 167, 70), request, GPS_ERR_RECEIVE, 0, false},
      {"body length beyond the record", page_packet(2, 9, 5, 255, 260), request, GPS_ERR_RECEIVE, 0, false},
      {"ephemeris type with an almanac body", page_packet(2, 6, 5, 66, 70), request, GPS_ERR_RECEIVE, 0, false},
      {"unknown page type", page_packet(2, 9, 5, 66, 70), request, GPS_ERR_RECEIVE, 0, true},
      {"header cut short", page_packet(2, 2, 5, 0, 3), request, GPS_ERR_RECEIVE, 0, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.legend);
    std::array<uint8_t, sizeof(SystemDataPage) + 1> page;
    page.fill(0xEE);
    const Delivery d = deliver(ITEM_QUERY_SYSTEM_DATA, 0x58, row.packet, page.data(),
                               const_cast<uint8_t*>(row.params));
    EXPECT_EQ(d.status, row.status);
    EXPECT_EQ(d.produced, row.produced);
    EXPECT_EQ(page[sizeof(SystemDataPage)], 0xEE);
    if (!row.touched) {
      EXPECT_TRUE(all_are(page.data(), page.size(), 0xEE)) << "record changed on refusal";
    } else {
      // The unknown page type reports 0 produced although its 70 bytes were written, so the packet
      // size stands in as the end of the copied part.
      const size_t copied = row.produced ? static_cast<size_t>(row.produced) : row.packet.size();
      // Only the first 3 bytes are compared: an acknowledgement has no more, and a page body may
      // have had its fields swapped.
      EXPECT_EQ(bytes_of(page.data(), 3), bytes_of(row.packet.data(), 3));
      EXPECT_TRUE(all_are(page.data() + copied, page.size() - copied, 0xEE));
    }
  }
}

// Edition 1.06 hands the body over in wire order, and otherwise each listed field is reversed. The
// 4 header bytes are the same in both.
TEST_F(VariableDecoders, AlmanacPageBodyArrivesInHostOrder) {
  const uint8_t request[3] = {PAGE_OP_REQUEST, PAGE_ALMANAC, 5};
  const Bytes packet = page_packet(2, 2, 5, 66, 70);
  SystemDataPage page{};
  ASSERT_EQ(deliver(ITEM_QUERY_SYSTEM_DATA, 0x58, packet, &page, const_cast<uint8_t*>(request)).status, 0);
  const Bytes body(packet.begin() + 4, packet.end());
  Bytes expected = body;
  if constexpr (!fd::kEdition106) {
    expected = reversed(body, fields("f2 f6 f10 f14 f18 f22 f26 f30 f34 f38 f42 f46 f50 f54 f58 s62 s64"));
  }
  EXPECT_EQ(bytes_of(page.body.bytes, 66), expected);
  EXPECT_EQ(bytes_of(&page, 4), bytes_of(packet.data(), 4));
}

// ---- super-packet replies and raw packets ------------------------------------------

TEST_F(VariableDecoders, RawPacket) {
  const struct {
    const char* legend;
    int16_t expected_length;
    size_t packet_size;
    int16_t status;  // edition 1.08
    int16_t status106;
  } rows[] = {
      {"expects 0 bytes", 0, 0, 0, 0},
      {"expects 12 bytes", 12, 12, 0, 0},
      {"expects 250 bytes", 250, 250, 0, 0},
      {"expects 251 bytes", 251, 251, GPS_ERR_BAD_LENGTH, 0},
      {"negative length", -1, 20, GPS_ERR_BAD_LENGTH, GPS_ERR_BAD_LENGTH},
      {"packet shorter than expected", 8, 3, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.legend);
    // Only edition 1.08 limits the expected length to 250; a negative length is refused in both
    // editions.
    const int16_t status = fd::kEdition106 ? row.status106 : row.status;
    RawPacketBlock block{};
    // The expected length comes from the caller's header, not from the packet. The decoder copies
    // this 6-byte header to the front of the record, ahead of the data.
    block.header = {0x3C, 0x5C, 1, row.expected_length};
    const Bytes packet = pattern(row.packet_size, 0x40);
    std::array<uint8_t, 300> rec;
    rec.fill(0xEE);
    const Delivery d = deliver(ITEM_RAW_PACKET, 0x5C, packet, rec.data(), &block);
    EXPECT_EQ(d.status, status);
    if (status != 0) {
      EXPECT_EQ(d.produced, 0);
      EXPECT_TRUE(all_are(rec.data(), rec.size(), 0xEE));
      continue;
    }
    const size_t n = static_cast<size_t>(row.expected_length);
    // With 8 bytes expected and 3 received, the record holds 6 header bytes, 3 data bytes and 5
    // zeros. That makes 14 produced, with the guard byte at rec[14].
    const size_t have = std::min(n, row.packet_size);
    EXPECT_EQ(d.produced, static_cast<int16_t>(6 + n));
    EXPECT_EQ(bytes_of(rec.data(), 6), bytes_of(&block.header, 6));
    EXPECT_EQ(bytes_of(rec.data() + 6, have), bytes_of(packet.data(), have));
    EXPECT_TRUE(all_are(rec.data() + 6 + have, n - have, 0));
    EXPECT_EQ(rec[6 + n], 0xEE);
  }
}

// These decoders take their copy length from the parameter block, so without one they must report
// that they need more information instead of choosing a length.
TEST_F(VariableDecoders, ParameterBlocksAreRequired) {
  std::array<uint8_t, 300> rec{};
  EXPECT_EQ(deliver(ITEM_RAW_PACKET, 0x5C, pattern(4), rec.data()).status, GPS_ERR_MORE_INFO);
  if constexpr (!fd::kEdition106) {
    EXPECT_EQ(deliver(ITEM_SUPER_REQUEST, 0x8F, pattern(4), rec.data()).status, GPS_ERR_MORE_INFO);
  }
}

// ---- 0x44 -> 0x6D ------------------------------------------------------------------

TEST(TranslateSelection4, RebuildsTheOlderLayout) {
  Bytes in = pattern(21, 0x60);
  in[0] = 0x14;
  std::array<uint8_t, 256> out{};
  // Guards the tail: the reported length is 32, but only the first 21 bytes are written, so the
  // caller's values in bytes 21 to 31 remain part of the result.
  std::fill(out.begin() + 21, out.end(), 0xAB);
  int16_t length = -1;
  ASSERT_EQ(translate_selection4(out.data(), in.data(), 21, &length), 0);
  EXPECT_EQ(length, 32);
  EXPECT_EQ(out[0], 0x4C);  // dimension 4, manual, 4 SVs
  // The two blocks trade places: input bytes 5 to 20 move to 1 to 16, and input bytes 1 to 4 move
  // to 17 to 20.
  EXPECT_EQ(bytes_of(out.data() + 1, 16), bytes_of(in.data() + 5, 16));
  EXPECT_EQ(bytes_of(out.data() + 17, 4), bytes_of(in.data() + 1, 4));
  EXPECT_TRUE(all_are(out.data() + 21, out.size() - 21, 0xAB)) << "bytes 21.. must keep their value";
}

// The low three bits are kept, input bit 4 becomes output bit 3, and 0x40 is always set. 0x14
// gives 0x40 + 0x08 + 4 = 0x4C. 0xEF has bit 4 clear, so its other high bits are dropped and it
// gives 0x47.
TEST(TranslateSelection4, ModeByte) {
  const struct {
    uint8_t in, out;
  } rows[] = {{0x14, 0x4C}, {0x04, 0x44}, {0x03, 0x43}, {0xEF, 0x47}, {0x10, 0x48}};
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.in));
    Bytes in(21, 0);
    in[0] = row.in;
    std::array<uint8_t, 32> out{};
    int16_t length = 0;
    ASSERT_EQ(translate_selection4(out.data(), in.data(), 21, &length), 0);
    EXPECT_EQ(out[0], row.out);
  }
}

// Exactly 21 bytes are accepted; one more or one less is refused. The length starts at -1 to prove
// that a refusal sets it to 0, and the output buffer must stay untouched.
TEST(TranslateSelection4, OtherLengthsAreRefused) {
  for (int16_t n : {int16_t{0}, int16_t{20}, int16_t{22}, int16_t{32}}) {
    SCOPED_TRACE(n);
    const Bytes in(static_cast<size_t>(n), 0x55);
    std::array<uint8_t, 32> out{};
    int16_t length = -1;
    EXPECT_EQ(translate_selection4(out.data(), in.data(), n, &length), GPS_ERR_RECEIVE);
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(all_are(out.data(), out.size(), 0));
  }
}

}  // namespace
