// The data item table, dispatch, pending lists and delivery.
#pragma once

#include <cstdint>

#include "sensor/library.h"

// A decoder's verdict that the packet is not the answer to this request:
// delivery then offers it to the next record. It never leaves delivery, so
// it is no status of the public calls; its value is kept apart from theirs.
inline constexpr GpsStatus GPS_NOT_MINE = static_cast<GpsStatus>(-7);

// Builder (types 1..4) or latest-copy reader (type 0).
using GpsBuildFn = GpsStatus (*)(DataRequest* request);
// Decoder: data = the packet's data after the id, unstuffed, `length`
// bytes; writes request->result and *produced; returns GPS_OK, an error or
// GPS_NOT_MINE.
using GpsDecodeFn = GpsStatus (*)(const uint8_t* data, int16_t length, DataRequest* request, int16_t* produced);

// One row of the item table.
struct ItemDescriptor {
  int16_t item;          // the row's own index
  uint8_t request_id;    // packet sent; 0 = nothing of its own
  uint8_t response_id;   // answer; 0 = none, 0xFF = named per request
  int16_t length;        // expected answer length; -1 any; 0 set per request / no answer
  GpsBuildFn build;      // null = no such item
  GpsDecodeFn decode;    // null = no answer
  DataRequest* pending;  // head of the pending list
};

inline constexpr uint8_t GPS_ID_PER_REQUEST = 0xFF;

// Fills the table, places the standing records, probes the host byte order.
void gps_build_item_table();
// The row of `item`, or null outside 0..GPS_ITEM_LAST.
const ItemDescriptor* gps_item_row(int16_t item);
// Routing index built with the table: the rows a packet id is offered to,
// ascending; rows whose answer id is named per request come with every id.
inline constexpr int GPS_ROUTES_PER_ID = 8;
struct PacketRoutes {
  uint8_t count;
  int16_t rows[GPS_ROUTES_PER_ID];
};
const PacketRoutes& gps_routes_for(uint8_t packet_id);
// The library-owned standing record of a latest-copy item, or null.
DataRequest* gps_standing_record(int16_t item);
// Size of the record a latest-copy item's reader copies (0 for other items).
int16_t gps_latest_record_size(int16_t item);

// The common end of the public data calls (type already set, call range
// checked). Errors: see the public calls in sensor/library.h.
GpsStatus gps_dispatch(int16_t item, DataRequest* request);

// Pending lists; both run with interrupts disabled.
void gps_pending_add(int16_t item, DataRequest* request);
DataRequest* gps_pending_remove(DataRequest* request);

// Offers one packet to the records of one item (tick work).
void gps_deliver(int16_t item, uint8_t packet_id, const uint8_t* data, int16_t length);
// Inside a callback of delivery: the data length of the packet delivered
// (a raw-packet record holds the block's length, not the packet's).
// Decoders are handed the length itself.
int16_t gps_delivered_length();

// Latest-copy readers of the items 1..41 (sensor/readers.cpp): copy the
// item's record out of its slot (slot = item; raw measurement: 7 + the SV at
// params) and return 0. Nothing stored: GPS_ERR_NO_DATA, result untouched;
// the selection, status, version and GPS time readers then send their bare
// request id. Raw measurement: GPS_ERR_MORE_INFO without params,
// GPS_ERR_NO_DATA for an SV outside 1..32.
GpsStatus build_get_selection(DataRequest* request);
GpsStatus build_get_status(DataRequest* request);
GpsStatus build_get_version(DataRequest* request);
GpsStatus build_get_position(DataRequest* request);
GpsStatus build_get_velocity(DataRequest* request);
GpsStatus build_get_raw_measurement(DataRequest* request);
GpsStatus build_get_gps_time(DataRequest* request);
GpsStatus build_get_extended_fix(DataRequest* request);
