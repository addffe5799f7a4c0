// Request builders: the frame each one puts on the line, the caller's block
// left in wire order, the request fields they set, and their refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>

#include "codec_test_util.h"
#include "codec_line.h"
#include "sensor/codecs.h"
#include "sensor/items.h"
#include "sensor/records.h"

using namespace codec_test;

namespace {

// Host-order field bytes, concatenated: what a caller puts in its block.
Bytes host(float v) { return bytes_of(&v, 4); }
// The argument's type picks the field width, so a short has to be written as int16_t{1000}. A
// plain 1000 is an int and would be ambiguous between this overload and the float one.
Bytes host(int16_t v) { return bytes_of(&v, 2); }
// Joins the parts with no padding between them, so a field can start at an odd offset, as it does
// in a packed block.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Wire-order field bytes.
template <typename T>
Bytes be(T v) {
  // The big-endian counterpart of host(): 1.0f gives 3F 80 00 00 and int16_t{1000} gives 03 E8.
  // The expected bytes are made without the builders' own conversion, so a mistake there cannot
  // cancel itself out.
  Bytes b;
  fdtest::put_be(b, v);
  return b;
}

using Builder = GpsStatus (*)(DataRequest*);

// One call of a builder and its three visible results: the status, the bytes sent and the caller's
// block afterwards. The builders convert in place, so the block is an output as well as an input.
struct BuilderRow {
  const char* legend;
  Builder build;
  int16_t item;  // ITEM_NONE in an edition without it: row skipped
  bool with_block;
  Bytes block;        // host order, as the caller fills it
  int16_t status;
  Bytes line;         // the frame sent (empty: nothing)
  Bytes block_after;  // the caller's block after the call (empty: as given)
};

// Bytes of an almanac page load in host order, and what goes on the line.
Bytes almanac_load(uint8_t sv) {
  // 70 bytes: a header of four (operation, page type, SV, body length) and the 66 bytes of body
  // that the fourth one announces.
  Bytes page = pattern(70, 0x30);
  page[0] = PAGE_OP_PAGE;
  page[1] = PAGE_ALMANAC;
  page[2] = sv;
  page[3] = 66;
  return page;
}
// What almanac_load(sv) must have become once build_load_page has converted it. It is also the
// expected block when the SV is refused, so the SV plays no part in the conversion.
Bytes almanac_wire(uint8_t sv) {
  const Bytes page = almanac_load(sv);
  // In this edition the page is expected on the line exactly as the caller filled it, with no
  // field swapped.
  if (fd::kEdition106) return page;
  Bytes body(page.begin() + 4, page.end());
  // Offsets count from the body, not the page: f is a four-byte field, s a two-byte one. Bytes 0
  // and 1 stay as they are, fifteen floats run from 2 to 61, and the shorts at 62 and 64 end the
  // 66 bytes.
  body = reversed(body, fields("f2 f6 f10 f14 f18 f22 f26 f30 f34 f38 f42 f46 f50 f54 f58 s62 s64"));
  return cat({Bytes(page.begin(), page.begin() + 4), body});
}

// Bits the I/O options builder adds to the first byte whatever the caller gave. With 0x10, a
// caller's 0x02 goes out as 0x12 and 0x00 as 0x10. The second byte likewise gains 0x02, while the
// last two pass through.
const uint8_t kIoBits0 = fd::kEdition106 ? 0x12 : 0x10;

std::vector<BuilderRow> builder_rows() {
  // 26 bytes mixing single bytes and floats: the floats sit at offsets 1, 9, 13, 17 and 21. The
  // bytes 1, 2, 3, 4 between the first two must keep their order, so a builder that swapped the
  // block in fours would fail here.
  const Bytes filter_block = cat({{7}, host(1.5f), {1, 2, 3, 4}, host(2.0f), host(-3.0f), host(4.0f), host(0.5f), {9}});
  const Bytes filter_wire = cat({{7}, be(1.5f), {1, 2, 3, 4}, be(2.0f), be(-3.0f), be(4.0f), be(0.5f), {9}});
  // A missing block means different things: the filter, altitude filter and solution mode builders
  // send an empty packet as a query, while the builders that need data answer GPS_ERR_MORE_INFO
  // and send nothing. Rows on either side of a limit, such as SV 32 and 33, pin the range check.
  // The almanac load for SV 33 is refused with its block already converted, so that caller cannot
  // correct the SV and pass the same block again.
  return {
      {"set GPS time", build_set_gps_time, ITEM_SET_GPS_TIME, true, cat({host(1.0f), host(int16_t{1000})}), 0,
       frame(0x2E, cat({be(1.0f), be(int16_t{1000})})), cat({be(1.0f), be(int16_t{1000})})},
      {"set GPS time without block", build_set_gps_time, ITEM_SET_GPS_TIME, false, {}, GPS_ERR_MORE_INFO, {}, {}},
      {"set position", build_set_initial_position, ITEM_SET_POSITION, true,
       cat({host(0.5f), host(-1.25f), host(100.0f)}), 0, frame(0x32, cat({be(0.5f), be(-1.25f), be(100.0f)})),
       cat({be(0.5f), be(-1.25f), be(100.0f)})},
      {"operating parameters", build_operating_parameters, ITEM_OPERATING_PARAMS, true,
       cat({{4}, host(1.0f), host(2.0f), host(3.0f), host(4.0f)}), 0,
       frame(0x2C, cat({{4}, be(1.0f), be(2.0f), be(3.0f), be(4.0f)})),
       cat({{4}, be(1.0f), be(2.0f), be(3.0f), be(4.0f)})},
      {"satellite enable", build_satellite_enable, ITEM_SAT_ENABLE, true, {1, 7}, 0, frame(0x39, {1, 7}), {}},
      {"satellite enable without block", build_satellite_enable, ITEM_SAT_ENABLE, false, {}, GPS_ERR_MORE_INFO, {}, {}},
      {"filter parameters", build_filter_parameters, ITEM_FILTER_PARAMS, true, filter_block, 0,
       frame(0x71, filter_wire), filter_wire},
      {"filter parameters query", build_filter_parameters, ITEM_FILTER_PARAMS, false, {}, 0, frame(0x71, {}), {}},
      {"altitude filter", build_altitude_filter, ITEM_ALTITUDE_FILTER, true, host(2.0f), 0, frame(0x73, be(2.0f)), be(2.0f)},
      {"altitude filter query", build_altitude_filter, ITEM_ALTITUDE_FILTER, false, {}, 0, frame(0x73, {}), {}},
      {"solution mode", build_solution_mode, ITEM_SOLUTION_MODE, true, {1}, 0, frame(0x75, {1}), {}},
      {"solution mode query", build_solution_mode, ITEM_SOLUTION_MODE, false, {}, 0, frame(0x75, {}), {}},
      {"I/O options 02 00 03 00", build_io_options, ITEM_IO_OPTIONS, true, {0x02, 0x00, 0x03, 0x00}, 0,
       frame(0x35, {uint8_t(0x02 | kIoBits0), 0x02, 0x03, 0x00}), {uint8_t(0x02 | kIoBits0), 0x02, 0x03, 0x00}},
      {"I/O options 00 00 00 00", build_io_options, ITEM_IO_OPTIONS, true, {0, 0, 0, 0}, 0,
       frame(0x35, {kIoBits0, 0x02, 0, 0}), {kIoBits0, 0x02, 0, 0}},
      {"I/O options without block", build_io_options, ITEM_IO_OPTIONS, false, {}, GPS_ERR_MORE_INFO, {}, {}},
      {"clear memory", build_clear_memory, ITEM_CLEAR_MEMORY, true, {0x00}, 0, frame(0x1E, {0x4B}), {0x4B}},
      {"clear memory without block", build_clear_memory, ITEM_CLEAR_MEMORY, false, {}, GPS_ERR_MORE_INFO, {}, {}},
      {"fix mode", build_fix_mode, ITEM_FIX_MODE, true, {3}, 0, frame(0x22, {3}), {}},
      {"2-D altitude", build_2d_altitude, ITEM_2D_ALTITUDE, true, host(250.0f), 0, frame(0x2A, be(250.0f)), be(250.0f)},
      {"reset", build_bare_request, ITEM_RESET, false, {}, 0, frame(0x25, {}), {}},
      {"GPS time query", build_bare_request, ITEM_QUERY_GPS_TIME, false, {}, 0, {0x10, 0x21, 0x10, 0x03}, {}},
      {"signal levels query", build_bare_request, ITEM_QUERY_SIGNAL_LEVELS, false, {}, 0, frame(0x27, {}), {}},
      {"tracking SV 16 (a DLE)", build_prn_request, ITEM_QUERY_TRACKING, true, {16}, 0,
       {0x10, 0x3C, 0x10, 0x10, 0x10, 0x03}, {}},
      {"tracking SV 0", build_prn_request, ITEM_QUERY_TRACKING, true, {0}, 0, frame(0x3C, {0}), {}},
      {"tracking SV 32", build_prn_request, ITEM_QUERY_TRACKING, true, {32}, 0, frame(0x3C, {32}), {}},
      {"tracking SV 33", build_prn_request, ITEM_QUERY_TRACKING, true, {33}, GPS_ERR_INVALID_ITEM, {}, {}},
      {"raw measurement SV 5", build_prn_request, ITEM_QUERY_RAW_MEASUREMENT, true, {5}, 0, frame(0x3A, {5}), {}},
      {"ephemeris status SV 7", build_prn_request, ITEM_QUERY_EPHEMERIS_STATUS, true, {7}, 0, frame(0x3B, {7}), {}},
      {"tracking without block", build_prn_request, ITEM_QUERY_TRACKING, false, {}, GPS_ERR_MORE_INFO, {}, {}},
      {"almanac page load", build_load_page, ITEM_SYSTEM_DATA, true, almanac_load(5), 0,
       frame(0x38, almanac_wire(5)), almanac_wire(5)},
      {"almanac page load for SV 33", build_load_page, ITEM_SYSTEM_DATA, true, almanac_load(33),
       GPS_ERR_INVALID_ITEM, {}, almanac_wire(33)},
      {"page load of type 7", build_load_page, ITEM_SYSTEM_DATA, true, {2, 7, 1, 4, 1, 2, 3, 4},
       GPS_ERR_INVALID_ITEM, {}, {}},
      {"page load with operation 1", build_load_page, ITEM_SYSTEM_DATA, true, {1, 2, 5, 0}, GPS_ERR_INVALID_ITEM,
       {}, {}},
      {"page load without block", build_load_page, ITEM_SYSTEM_DATA, false, {}, GPS_ERR_MORE_INFO, {}, {}},
      {"hook", build_nothing, ITEM_HOOK_POSITION_LLA, false, {}, 0, {}, {}},
  };
}

class Builders : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // After the base set-up, so that a test's first line_sent() holds nothing but what its own
    // builder sent.
    line_reset();
  }

  // A request as the dispatcher hands it to the builder.
  static DataRequest request_for(int16_t item, void* params) {
    // The row is used without a check, so the item must be in the table. That is why rows with
    // ITEM_NONE have to be skipped before this is called.
    const ItemDescriptor* row = gps_item_row(item);
    // Zeroed first, so a field not copied from the table below has a known value.
    DataRequest r{};
    r.item = item;
    r.type = GPS_REQ_SEND;
    r.request_id = row->request_id;
    r.response_id = row->response_id;
    r.length = row->length;
    r.params = params;
    return r;
  }
};

TEST_F(Builders, FramesOnTheLineAndBlocksInWireOrder) {
  for (const BuilderRow& row : builder_rows()) {
    if (row.item == ITEM_NONE) continue;
    SCOPED_TRACE(row.legend);
    // Larger than the longest block in the table, the 70-byte almanac page, and zero past the
    // row's bytes. It is new for each row, so one builder's conversion cannot leak into the next.
    std::array<uint8_t, 300> block{};
    std::copy(row.block.begin(), row.block.end(), block.begin());
    DataRequest r = request_for(row.item, row.with_block ? block.data() : nullptr);
    EXPECT_EQ(row.build(&r), row.status);
    // Each call is expected to give just the bytes sent since the one before. Reading it for
    // refused rows too proves that nothing went out.
    EXPECT_EQ(line_sent(), row.line);
    // An empty block_after demands that the block is untouched; it does not skip the comparison.
    const Bytes& after = row.block_after.empty() ? row.block : row.block_after;
    EXPECT_EQ(bytes_of(block.data(), after.size()), after);
  }
}

// The reply to a page request has a length that depends on the page type, so the builder must
// replace the table's length. It does so before it checks the SV: ephemeris SV 33 is refused, yet
// leaves 171 in the request. An unknown type or operation leaves 0. The SV byte is not
// range-checked for every type, as UTC with 99 shows.
TEST_F(Builders, PageRequestSetsTheExpectedLength) {
  const struct {
    const char* legend;
    Bytes block;
    int16_t status;
    int16_t length;  // r.length after the call
    Bytes line;
  } rows[] = {
      {"almanac SV 5", {1, 2, 5}, 0, 70, frame(0x38, {1, 2, 5})},
      {"health", {1, 3, 0}, 0, 41, frame(0x38, {1, 3, 0})},
      {"ionosphere", {1, 4, 0}, 0, 44, frame(0x38, {1, 4, 0})},
      {"UTC", {1, 5, 99}, 0, 43, frame(0x38, {1, 5, 99})},
      {"ephemeris SV 32", {1, 6, 32}, 0, 171, frame(0x38, {1, 6, 32})},
      {"ephemeris SV 33", {1, 6, 33}, GPS_ERR_INVALID_ITEM, 171, {}},
      {"almanac SV 0", {1, 2, 0}, GPS_ERR_INVALID_ITEM, 70, {}},
      {"type 1", {1, 1, 5}, GPS_ERR_INVALID_ITEM, 0, {}},
      {"operation 2", {2, 2, 5}, GPS_ERR_INVALID_ITEM, 0, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.legend);
    // A copy, because the rows are const and the request takes a pointer to writable memory.
    Bytes block = row.block;
    DataRequest r = request_for(ITEM_QUERY_SYSTEM_DATA, block.data());
    EXPECT_EQ(build_request_page(&r), row.status);
    EXPECT_EQ(r.length, row.length);
    EXPECT_EQ(line_sent(), row.line);
  }
  DataRequest r = request_for(ITEM_QUERY_SYSTEM_DATA, nullptr);
  EXPECT_EQ(build_request_page(&r), GPS_ERR_MORE_INFO);
}

TEST_F(Builders, CallerChosenPackets) {
  RawPacketBlock raw{};
  // In order: the request id, the response id, the number of data bytes to send and the reply
  // length expected. The builder copies both ids and the reply length into the request, in place
  // of the table's values.
  raw.header = {0x3C, 0x5C, 1, 24};
  // A data byte equal to DLE has to be doubled. This is the packet the row for tracking SV 16
  // spells out: 10 3C 10 10 10 03.
  raw.data[0] = 0x10;
  DataRequest r = request_for(ITEM_RAW_PACKET, &raw);
  ASSERT_EQ(build_raw_request(&r), 0);
  EXPECT_EQ(line_sent(), frame(0x3C, {0x10}));
  EXPECT_EQ(r.request_id, 0x3C);
  EXPECT_EQ(r.response_id, 0x5C);
  EXPECT_EQ(r.length, 24);

  // A refusal must come before anything is sent, hence the empty line expected below.
  raw.header.send_length = -1;
  r = request_for(ITEM_RAW_PACKET, &raw);
  EXPECT_EQ(build_raw_request(&r), GPS_ERR_INVALID_ITEM);
  EXPECT_EQ(line_sent(), Bytes{});

  // A hook waits for a packet without asking for one: the call succeeds and sets the response id
  // and length, but the line stays empty.
  raw.header = {0x00, 0x82, 0, 1};
  r = request_for(ITEM_HOOK_ANY_PACKET, &raw);
  ASSERT_EQ(build_raw_hook(&r), 0);
  EXPECT_EQ(line_sent(), Bytes{});
  EXPECT_EQ(r.response_id, 0x82);
  EXPECT_EQ(r.length, 1);

  r = request_for(ITEM_RAW_PACKET, nullptr);
  EXPECT_EQ(build_raw_request(&r), GPS_ERR_MORE_INFO);
  r = request_for(ITEM_HOOK_ANY_PACKET, nullptr);
  EXPECT_EQ(build_raw_hook(&r), GPS_ERR_MORE_INFO);

  // This is no template, so the branch must still compile in the edition that skips it. The super
  // packet's block carries no ids: the builder itself supplies 0x8E for the request and 0x8F for
  // the reply.
  if constexpr (!fd::kEdition106) {
    SuperPacketRequest super{};
    super.send_length = 2;
    super.reply_length = 17;
    super.data[0] = 0xAB;
    super.data[1] = 0x01;
    r = request_for(ITEM_SUPER_REQUEST, &super);
    ASSERT_EQ(build_super_request(&r), 0);
    EXPECT_EQ(line_sent(), frame(0x8E, {0xAB, 0x01}));
    EXPECT_EQ(r.request_id, 0x8E);
    EXPECT_EQ(r.response_id, 0x8F);
    EXPECT_EQ(r.length, 17);
    r = request_for(ITEM_SUPER_REQUEST, nullptr);
    EXPECT_EQ(build_super_request(&r), GPS_ERR_MORE_INFO);
  }
}

// The data of a caller-chosen packet is the block's 250 bytes at most. The
// blocks sit on the heap at their own size, so a sanitizer build catches any
// read past them.
TEST_F(Builders, CallerChosenPacketsSendNoMoreThanTheirBlockHolds) {
  // The length is kept unsigned here so that a row can name 65535, a value the block's signed
  // field cannot hold.
  struct Row {
    const char* legend;
    uint16_t length;  // as the caller stores it in the short field
    int16_t status;
  };
  const Row rows[] = {
      {"nothing", 0, 0},
      {"the whole block", 250, 0},
      {"one past the block", 251, GPS_ERR_INVALID_ITEM},
      {"65535 (the short holds -1)", 65535, GPS_ERR_INVALID_ITEM},
  };
  // A refused request keeps the fields the dispatcher gave it.
  const auto expect_unchanged = [](const DataRequest& before, const DataRequest& after) {
    EXPECT_EQ(after.request_id, before.request_id);
    EXPECT_EQ(after.response_id, before.response_id);
    EXPECT_EQ(after.length, before.length);
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.legend);
    // 65535 turns into -1 while 251 stays 251, so the builder needs a lower bound as well as an
    // upper one: a check for more than 250 alone would let -1 through.
    const int16_t n = static_cast<int16_t>(row.length);
    const bool sent = row.status == 0;
    Bytes data;
    // Filled for accepted rows only, since copying 251 bytes would overrun the block in the test
    // itself. The letters A to Z repeat from i = 26, so no byte is a DLE and the frame has no
    // doubled data.
    for (int i = 0; sent && i < n; ++i) data.push_back(static_cast<uint8_t>(0x41 + i % 26));

    auto raw = std::make_unique<RawPacketBlock>();
    raw->header = {0x3C, 0x5C, n, 24};
    std::copy(data.begin(), data.end(), raw->data);
    DataRequest r = request_for(ITEM_RAW_PACKET, raw.get());
    // Taken before the call, because the builder writes into r itself.
    const DataRequest raw_before = r;
    EXPECT_EQ(build_raw_request(&r), row.status) << "raw packet";
    EXPECT_EQ(line_sent(), sent ? frame(0x3C, data) : Bytes{}) << "raw packet";
    if (!sent) expect_unchanged(raw_before, r);

    // The edition without super packets ends each row here, after the raw packet's half.
    if constexpr (fd::kEdition106) continue;
    auto super = std::make_unique<SuperPacketRequest>();
    super->send_length = n;
    super->reply_length = 17;
    std::copy(data.begin(), data.end(), super->data);
    r = request_for(ITEM_SUPER_REQUEST, super.get());
    const DataRequest super_before = r;
    EXPECT_EQ(build_super_request(&r), row.status) << "super packet";
    EXPECT_EQ(line_sent(), sent ? frame(0x8E, data) : Bytes{}) << "super packet";
    if (!sent) expect_unchanged(super_before, r);
  }
}

// Conversion comes before sending, so a failed send still leaves the block in wire order. A caller
// that tries again must fill the block afresh: a second pass over the same bytes would swap them
// back to host order.
TEST_F(Builders, FullLineLeavesTheBlockConverted) {
  if (!line_room(3)) GTEST_SKIP() << "this line cannot be limited";
  Bytes block = cat({host(1.0f), host(int16_t{1000})});
  DataRequest r = request_for(ITEM_SET_GPS_TIME, block.data());
  EXPECT_EQ(build_set_gps_time(&r), GPS_ERR_BUFFER_FULL);
  // Three bytes fit: DLE, the packet id and 3F, the first byte of 1.0f in wire order (3F 80 00
  // 00). What was already written is not taken back, and no closing DLE ETX follows it.
  EXPECT_EQ(line_sent(), (Bytes{0x10, 0x2E, 0x3F}));  // a truncated frame
  EXPECT_EQ(block, cat({be(1.0f), be(int16_t{1000})}));
}

}  // namespace
