// The item table of this edition: every row consistent with its kind.
#include <set>

#include "sensor/codecs.h"
#include "sensor/items.h"
#include "sensor/slots.h"
#include "tests/sensor_core/fake_comm.h"

namespace {

class TableTest : public CoreTest {};

enum class Kind { latest, command, query, hook, none };
// Both ends of each range belong to it. A number in no range gives none, which the row test
// accepts only for rows without a builder.
Kind kind_of(int16_t item) {
  if (item >= GPS_LATEST_FIRST && item <= GPS_LATEST_LAST) return Kind::latest;
  if (item >= GPS_COMMAND_FIRST && item <= GPS_COMMAND_LAST) return Kind::command;
  if (item >= GPS_QUERY_FIRST && item <= GPS_QUERY_LAST) return Kind::query;
  if (item >= GPS_HOOK_FIRST && item <= GPS_HOOK_LAST) return Kind::hook;
  return Kind::none;
}

TEST_F(TableTest, RowsAreConsistentWithTheirKind) {
  for (int16_t item = 0; item <= GPS_ITEM_LAST; ++item) {
    SCOPED_TRACE(item);
    const ItemDescriptor* row = gps_item_row(item);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->item, item);
    // A row without a builder marks a number this edition does not use. It must be empty
    // throughout, because a decoder or a pending list there would belong to no request.
    if (!row->build) {
      EXPECT_EQ(row->decode, nullptr);
      EXPECT_EQ(row->pending, nullptr);
      continue;
    }
    const Kind kind = kind_of(item);
    ASSERT_NE(kind, Kind::none) << "a row outside every call range";
    // The value -1 is the only negative length a row may hold.
    EXPECT_GE(row->length, -1);
    // Checked in both directions: an id without a decoder could not be turned into a record, and a
    // decoder without an id would never be matched to a packet.
    EXPECT_EQ(row->response_id == 0, row->decode == nullptr) << "an answer id exactly where a decoder is";
    if (row->response_id == GPS_ID_PER_REQUEST) { EXPECT_EQ(row->length, 0); }
    // Hooks only listen, so they get one of two builders: one that builds nothing, or the one for
    // raw hooks.
    if (kind == Kind::hook) { EXPECT_TRUE(row->build == build_nothing || row->build == build_raw_hook); }
    if (kind == Kind::query) { EXPECT_NE(row->decode, nullptr); }
    if (kind == Kind::latest) {
      DataRequest* r = gps_standing_record(item);
      ASSERT_NE(r, nullptr);
      // Nothing else has been asked for since the library was opened, so the standing record must
      // be the first request in the list.
      EXPECT_EQ(row->pending, r) << "the standing record heads its list";
      EXPECT_EQ(r->type, GPS_REQ_LATEST);
      EXPECT_EQ(r->response_id, row->response_id);
      EXPECT_EQ(r->length, row->length);
      EXPECT_GT(gps_latest_record_size(item), 0);
      // A latest copy is kept in a slot of fixed size, so a record type that grows beyond
      // GPS_SLOT_SIZE has to fail here.
      EXPECT_LE(gps_latest_record_size(item), GPS_SLOT_SIZE);
      // Only a positive length is a fixed packet size that can be compared with the record. Rows
      // with 0 or -1 are left out.
      if (row->length > 0) { EXPECT_LE(row->length, gps_latest_record_size(item)); }
    } else {
      // Commands, queries and hooks have no standing record, so their lists are empty until a
      // caller makes a request.
      EXPECT_EQ(row->pending, nullptr);
      EXPECT_EQ(gps_standing_record(item), nullptr);
    }
  }
  // The table runs from 0 to GPS_ITEM_LAST, and the numbers just outside both ends must give null
  // and not a neighbouring row.
  EXPECT_EQ(gps_item_row(-1), nullptr);
  EXPECT_EQ(gps_item_row(GPS_ITEM_LAST + 1), nullptr);
}

TEST_F(TableTest, PacketsFeedTheItemsNamedForThem) {
  // Which rows answer a packet id: 0x41 feeds the latest copy, the query and
  // (newer edition) the hook; 0x84 the latest copy and the hook.
  auto rows_for = [](uint8_t id) {
    // A row counts only if it also has a decoder, so rows that merely send do not appear. The set
    // makes the comparison independent of table order.
    std::set<int16_t> out;
    for (int16_t item = 1; item <= GPS_ITEM_LAST; ++item)
      if (gps_item_row(item)->response_id == id && gps_item_row(item)->decode) out.insert(item);
    return out;
  };
  if constexpr (fd::kEdition106) {
    EXPECT_EQ(rows_for(0x41), (std::set<int16_t>{6, 17}));
    EXPECT_EQ(rows_for(0x84), (std::set<int16_t>{4, 25}));
    EXPECT_EQ(rows_for(0x44), (std::set<int16_t>{1}));
    EXPECT_EQ(rows_for(0x6D), (std::set<int16_t>{}));
  } else {
    EXPECT_EQ(rows_for(0x41), (std::set<int16_t>{40, 62, 78}));
    EXPECT_EQ(rows_for(0x84), (std::set<int16_t>{4, 72}));
    EXPECT_EQ(rows_for(0x6D), (std::set<int16_t>{1, 69, 77}));
    EXPECT_EQ(rows_for(0x5A), (std::set<int16_t>{7, 67, 75}));
    EXPECT_EQ(rows_for(0x46), (std::set<int16_t>{2, 65}));
    EXPECT_EQ(rows_for(0x58), (std::set<int16_t>{46, 61}));
    EXPECT_EQ(rows_for(0x8F), (std::set<int16_t>{41, 80}));
    // These rows have no fixed answer id in the table, so they are found under the placeholder
    // value and not under a real packet id.
    EXPECT_EQ(rows_for(GPS_ID_PER_REQUEST), (std::set<int16_t>{57, 58, 81}));
  }
}

TEST_F(TableTest, EveryNameIsARowAndEveryRowANamedItem) {
  const int16_t names[] = {
      ITEM_SAT_SELECTION, ITEM_HEALTH, ITEM_SOFTWARE_VERSION, ITEM_POSITION_LLA, ITEM_POSITION_XYZ,
      ITEM_VELOCITY, ITEM_RAW_MEASUREMENT, ITEM_GPS_TIME, ITEM_FIX_EXTENDED, ITEM_SET_GPS_TIME,
      ITEM_SET_POSITION, ITEM_SYSTEM_DATA, ITEM_OPERATING_PARAMS, ITEM_SAT_ENABLE, ITEM_FILTER_PARAMS,
      ITEM_ALTITUDE_FILTER, ITEM_SOLUTION_MODE, ITEM_IO_OPTIONS, ITEM_CLEAR_MEMORY, ITEM_FIX_MODE,
      ITEM_RESET, ITEM_2D_ALTITUDE, ITEM_SUPER_REQUEST, ITEM_RAW_PACKET, ITEM_QUERY_SYSTEM_DATA,
      ITEM_QUERY_GPS_TIME, ITEM_QUERY_SIGNAL_LEVELS, ITEM_QUERY_TRACKING, ITEM_QUERY_HEALTH,
      ITEM_QUERY_MACHINE_STATUS, ITEM_QUERY_RAW_MEASUREMENT, ITEM_QUERY_EPHEMERIS_STATUS,
      ITEM_QUERY_SAT_SELECTION, ITEM_HOOK_POSITION_LLA, ITEM_HOOK_POSITION_XYZ, ITEM_HOOK_VELOCITY,
      ITEM_HOOK_RAW_MEASUREMENT, ITEM_HOOK_EPHEMERIS_STATUS, ITEM_HOOK_SAT_SELECTION, ITEM_HOOK_GPS_TIME,
      ITEM_HOOK_ALMANAC_PAGE, ITEM_HOOK_FIX_EXTENDED, ITEM_HOOK_ANY_PACKET};
  std::set<int16_t> named, rows;
  for (int16_t id : names) {
    // A name that this edition does not have carries ITEM_NONE, so one list of names serves both
    // editions.
    if (id == ITEM_NONE) continue;
    // The insert reports whether the number was new. Without this check two names sharing a number
    // would merge in the set and the comparison below would not notice.
    EXPECT_TRUE(named.insert(id).second) << "id " << id << " named twice";
  }
  for (int16_t item = 0; item <= GPS_ITEM_LAST; ++item)
    if (gps_item_row(item)->build) rows.insert(item);
  // A row without a name cannot be asked for; a name without a row is
  // refused.
  EXPECT_EQ(rows, named);
}

}  // namespace
