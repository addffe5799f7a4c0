// Request builders, response decoders and system data page conversions.
//
// Builders: GpsStatus build_xxx(DataRequest* r). Called by the dispatcher with
// r->request_id (and response_id, length) copied from the item table. They
// check r->params, convert its multi-byte fields in place to wire order (the
// block stays converted, also after a failed send) and send r->request_id with
// the block. Common returns: GPS_OK; GPS_ERR_BUFFER_FULL (a truncated frame went
// out); GPS_ERR_MORE_INFO (params null, nothing sent); GPS_ERR_INVALID_ITEM (a
// value in params out of range, nothing sent). r->result is not touched by
// the builders of set and query kinds.
//
// Decoders: GpsStatus decode_xxx(const uint8_t* data, int16_t length,
// DataRequest* r, int16_t* produced). `data` is the packet data after the
// id, unstuffed, `length` bytes (a negative length reads as none). A decoder
// writes r->result and *produced only (decode_raw_measurement_slot writes a
// latest-data slot instead). It never reads past the packet's data and never
// writes past its record: when a packet is shorter than the record, the
// bytes of the record beyond the packet's data are zero. Common returns:
// GPS_OK; GPS_NOT_MINE (sensor/items.h: not this request's answer, result
// and *produced untouched); GPS_ERR_RECEIVE (packet content
// not acceptable); GPS_ERR_MORE_INFO (params needed and null);
// GPS_ERR_BAD_LENGTH (a length in params out of range). After an error
// *produced is 0 and r->result is untouched unless the decoder says otherwise.
#pragma once

#include <cstdint>

#include "sensor/library.h"
#include "sensor/records.h"

// ---- latest-copy readers (type 0) ------------------------------------------
// build_get_selection ... build_get_extended_fix live with the item table and
// the slots (sensor/items.h). They copy SatelliteSelectionRecord (32 bytes; 21
// in edition 1.06), ReceiverHealthRecord, SoftwareVersionRecord,
// PositionRecord / XyzPositionRecord, VelocityRecord, RawMeasurementRecord
// (slot 7 + SV), GpsTimeRecord and ExtendedFixRecord.

// ---- set and query builders -------------------------------------------------
GpsStatus build_set_gps_time(DataRequest* r);          // 0x2E, 6 bytes: float 0, short 4
GpsStatus build_set_initial_position(DataRequest* r);  // 0x32, 12 bytes: floats 0, 4, 8
GpsStatus build_operating_parameters(DataRequest* r);  // 0x2C, OperatingParametersRecord
GpsStatus build_satellite_enable(DataRequest* r);      // 0x39, SatelliteEnableRecord
GpsStatus build_fix_mode(DataRequest* r);              // 0x22, 1 byte
GpsStatus build_2d_altitude(DataRequest* r);           // 0x2A, 1 float
// Optional block: without one the bare request id is sent (a query).
GpsStatus build_filter_parameters(DataRequest* r);  // 0x71, FilterParametersBlock or none
GpsStatus build_altitude_filter(DataRequest* r);    // 0x73, 1 float or none
GpsStatus build_solution_mode(DataRequest* r);      // 0x75, 1 byte or none
// Sets bit 4 of option byte 0 (bits 1 and 4 in edition 1.06) and bit 1 of
// option byte 1 in the caller's IoOptionsRecord, then sends its 4 bytes.
GpsStatus build_io_options(DataRequest* r);
// Writes 0x4B into the caller's one-byte block and sends it.
GpsStatus build_clear_memory(DataRequest* r);
// The item's request id with no data; never fails before sending.
GpsStatus build_bare_request(DataRequest* r);
// One SV byte 0..32. GPS_ERR_INVALID_ITEM for SV above 32.
GpsStatus build_prn_request(DataRequest* r);
// Page request (SystemDataPage header, operation 1). Sets r->length to the
// whole page length of the type (70, 41, 44, 43, 171) before the SV check.
// GPS_ERR_INVALID_ITEM: operation not 1, unknown type (r->length unchanged),
// almanac or ephemeris SV outside 1..32 (r->length already set).
GpsStatus build_request_page(DataRequest* r);
// Page load (a whole SystemDataPage, operation 2). Converts the body to wire
// order (not in edition 1.06), then checks the SV (the body stays converted).
// GPS_ERR_INVALID_ITEM: operation not 2, unknown type (body not converted),
// almanac or ephemeris SV outside 1..32.
GpsStatus build_load_page(DataRequest* r);
// SuperPacketRequest: sets r->length = reply_length, request_id 0x8E,
// response_id 0x8F; sends send_length bytes of data. GPS_ERR_INVALID_ITEM for
// a send_length outside 0..250, the block's data (r unchanged, nothing sent).
GpsStatus build_super_request(DataRequest* r);
// RawPacketBlock: sets r->length, request_id, response_id from its header;
// sends send_length data bytes with the block's id. GPS_ERR_INVALID_ITEM for a
// send_length outside 0..250, the block's data (r unchanged, nothing sent).
GpsStatus build_raw_request(DataRequest* r);
// Hooks: send nothing, return 0.
GpsStatus build_nothing(DataRequest* r);
// Any-packet hook: sets r->length and r->response_id from the RawPacketBlock
// header; sends nothing. GPS_ERR_MORE_INFO without a block.
GpsStatus build_raw_hook(DataRequest* r);

// ---- decoders ----------------------------------------------------------------
// Fixed records: copy the record size (fewer bytes from a shorter packet, the
// rest zero), convert, *produced = record size, return 0.
GpsStatus decode_selection(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced);  // 0x6D (0x44 in 1.06)
GpsStatus decode_two_bytes(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced);  // 0x46, 0x59
GpsStatus decode_version(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced);    // 0x45
GpsStatus decode_position(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced);   // 0x84, 0x83
GpsStatus decode_velocity(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced);   // 0x56
GpsStatus decode_raw_measurement(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced);  // 0x5A
GpsStatus decode_gps_time(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced);   // 0x41
GpsStatus decode_operating_parameters(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced);  // 0x4C
GpsStatus decode_filter_parameters(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced);  // 0x72
GpsStatus decode_altitude_filter(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced);  // 0x74
GpsStatus decode_solution_mode(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced);  // 0x76
GpsStatus decode_io_options(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced);  // 0x55
GpsStatus decode_tracking_status(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced);  // 0x5C
GpsStatus decode_machine_status(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced);  // 0x4B
GpsStatus decode_ephemeris_status(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced);  // 0x5B
GpsStatus decode_satellite_almanac(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced);  // 0x40
// 0x8F: GPS_NOT_MINE unless the sub-id (byte 0) is 0x20.
GpsStatus decode_extended_fix(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced);
// 0x4E: result[0] = reply byte, result[1] = 1 for "Y" else 0; produced 2.
GpsStatus decode_set_time_reply(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced);
// 0x5A standing record: ignores r->result; stores into slot 7 + SV and
// commits it. GPS_ERR_RECEIVE for an SV outside 1..32 (no slot written).
GpsStatus decode_raw_measurement_slot(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced);
// 0x58: operation 0, 1, 3: 3-byte acknowledgement. Operation 2: a page into a
// SystemDataPage, header and body, body converted to host order (not in
// edition 1.06). Errors: GPS_ERR_MORE_INFO (page without params);
// GPS_ERR_RECEIVE for: operation above 3; params not a page request
// (operation 1); a page whose 4 + body length exceeds the packet's data or the
// SystemDataPage, or whose body length is not its type's (result untouched);
// unknown page type (the copied bytes stay in result, not converted).
GpsStatus decode_page(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced);
// 0x47: SignalLevelsRecord. GPS_ERR_RECEIVE, result untouched, when the entry
// count asks for more bytes than the packet's data or more entries than the
// record holds (kMaxSignalLevels).
GpsStatus decode_signal_levels(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced);
// 0x8F reply of a SuperPacketRequest: GPS_NOT_MINE unless byte 0 is the
// request's sub-id (data[0] of the block); GPS_ERR_MORE_INFO without params;
// GPS_ERR_BAD_LENGTH when reply_length is outside 1..250. Copies reply_length
// bytes unconverted (zeros beyond a shorter packet).
GpsStatus decode_super_reply(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced);
// Any packet into a RawPacketRecord: the block's 6 header bytes, then
// expected_length data bytes (zeros beyond a shorter packet); produced 6 + n.
// GPS_ERR_MORE_INFO without params; GPS_ERR_BAD_LENGTH for n outside 0..250
// (edition 1.06: only a negative n).
GpsStatus decode_raw_packet(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced);

// ---- packet translation --------------------------------------------------------
// Rewrites a 21-byte 0x44 packet into the 32-byte 0x6D layout in `out`
// (bytes 0..20 written, 21..31 left as they are: zero in the library's
// translation buffer). Returns GPS_OK with *out_length 32.
// Errors: GPS_ERR_RECEIVE with *out_length 0 (nothing written) for any other
// input length.
GpsStatus translate_selection4(uint8_t* out, const uint8_t* in, int16_t in_length, int16_t* out_length);

// ---- system data pages -----------------------------------------------------------
// Each converts the multi-byte fields of its page body in place (its own
// inverse: wire to host after a page arrives, host to wire before a load).
void page_order_almanac(uint8_t* body);
void page_order_health(uint8_t* body);
void page_order_ionosphere(uint8_t* body);
void page_order_utc(uint8_t* body);
void page_order_ephemeris(uint8_t* body);
// The conversion of a page type (2..6), or null for another type.
using PageOrder = void (*)(uint8_t* body);
PageOrder page_order_for(int type);

// 1 when the stored almanac of `init` is complete and current, else 0 (also
// for a null pointer). Edition 1.06 reads its stored pages in wire order.
int16_t gps_almanac_complete(const GpsInitData* init);
