// Request builders of the set and query kinds, and of the caller-chosen
// packets. Each checks the caller's block, converts its multi-byte fields in
// place to wire order (the block stays converted) and sends it.
#include <cstring>

#include "sensor/codecs.h"
#include "sensor/core.h"
#include "sensor/field_order.h"
#include "sensor/wire.h"

namespace {

// A parameter block: its length on the line and its multi-byte fields.
struct BlockLayout {
  // Counts every byte sent, including single bytes that the field list leaves out.
  int16_t length;
  // Runs of multi-byte fields by byte offset; an empty list sends the block as the caller filled
  // it.
  std::span<const FieldRun> fields;
  bool optional;  // without a block the bare request id is sent
};

// A float in bytes 0 to 3 and a short in bytes 4 and 5.
constexpr FieldRun kSetTimeFields[] = {floats(0), shorts(4)};
constexpr FieldRun kPositionFields[] = {floats(0, 3)};
// Byte 0 is not converted; the floats start at 1, 5, 9 and 13, so they are unaligned.
constexpr FieldRun kOperatingFields[] = {floats(1, 4)};
// One float at 1, then four at 9, 13, 17 and 21. Bytes 0, 5 to 8 and 25 go out unconverted.
constexpr FieldRun kFilterFields[] = {floats(1), floats(9, 4)};
constexpr FieldRun kOneFloat[] = {floats(0)};

//                                  length                             fields            optional
constexpr BlockLayout kSetTime     {6,                                 kSetTimeFields,   false};
constexpr BlockLayout kPosition    {12,                                kPositionFields,  false};
constexpr BlockLayout kOperating   {sizeof(OperatingParametersRecord), kOperatingFields, false};
constexpr BlockLayout kSatEnable   {sizeof(SatelliteEnableRecord),     {},               false};
constexpr BlockLayout kFilter      {sizeof(FilterParametersBlock),     kFilterFields,    true};
constexpr BlockLayout kAltFilter   {sizeof(AltitudeFilterRecord),      kOneFloat,        true};
constexpr BlockLayout kSolution    {1,                                 {},               true};
constexpr BlockLayout kFixMode     {1,                                 {},               false};
constexpr BlockLayout k2dAltitude  {4,                                 kOneFloat,        false};

// Ties the field tables to the lengths sent, so a conversion cannot reach past the block. The
// filter's last float ends at 9 + 4 * 4 = 25, and one single byte after it makes 26.
static_assert(layout_extent(kSetTimeFields) == 6 && layout_extent(kPositionFields) == 12);
static_assert(layout_extent(kFilterFields) == 25 && sizeof(FilterParametersBlock) == 26);

// Sends the caller's own memory, not a copy. The multi-byte fields are left in wire order, so the
// caller must fill them again before using the block for another request.
GpsStatus send_block(DataRequest* r, const BlockLayout& layout) {
  if (r->params == nullptr) {
    if (!layout.optional) return GPS_ERR_MORE_INFO;
    return gps_send_packet(r->request_id, nullptr, 0);
  }
  auto* block = static_cast<uint8_t*>(r->params);
  gps_order_fields(block, layout.fields);
  return gps_send_packet(r->request_id, block, layout.length);
}

// The answer fields of a record that may already sit in a pending list:
// changed with the tick work held off, so delivery sees old or new, whole.
void set_answer(DataRequest* r, int16_t length, uint8_t response_id) {
  // Held to the end of the function, so it covers both stores. Builders that send call this first,
  // so a quick answer already meets the new length and id.
  CriticalSection cs;
  r->length = length;
  r->response_id = response_id;
}

constexpr uint8_t kSuperRequestId = 0x8E;
constexpr uint8_t kSuperReplyId = 0x8F;
constexpr uint8_t kClearMemoryByte = 0x4B;
constexpr uint8_t kLastSv = 32;
constexpr uint8_t kIoByte0Bits = fd::kEdition106 ? 0x12 : 0x10;
constexpr uint8_t kIoByte1Bits = 0x02;

// A send length the caller's block can hold: at most its data bytes.
bool send_length_ok(int16_t length) { return length >= 0 && length <= kRawPacketMax; }

// A page type that needs no SV passes with any value in page.sv. For the others 0 is refused,
// unlike in build_prn_request.
bool page_sv_ok(const SystemDataPage& page) {
  return !page_needs_sv(page.page_type) || (page.sv >= 1 && page.sv <= kLastSv);
}

}  // namespace

// These nine differ only in their layout; the id sent is the one already in r. With a null block,
// the filter, altitude filter and solution mode builders send the bare id and the other six return
// GPS_ERR_MORE_INFO.
GpsStatus build_set_gps_time(DataRequest* r) { return send_block(r, kSetTime); }
GpsStatus build_set_initial_position(DataRequest* r) { return send_block(r, kPosition); }
GpsStatus build_operating_parameters(DataRequest* r) { return send_block(r, kOperating); }
GpsStatus build_satellite_enable(DataRequest* r) { return send_block(r, kSatEnable); }
GpsStatus build_filter_parameters(DataRequest* r) { return send_block(r, kFilter); }
GpsStatus build_altitude_filter(DataRequest* r) { return send_block(r, kAltFilter); }
GpsStatus build_solution_mode(DataRequest* r) { return send_block(r, kSolution); }
GpsStatus build_fix_mode(DataRequest* r) { return send_block(r, kFixMode); }
GpsStatus build_2d_altitude(DataRequest* r) { return send_block(r, k2dAltitude); }

GpsStatus build_io_options(DataRequest* r) {
  if (r->params == nullptr) return GPS_ERR_MORE_INFO;
  auto* options = static_cast<IoOptionsRecord*>(r->params);
  // The library needs these output bits whatever the caller asked for.
  options->option[0] |= kIoByte0Bits;
  // OR keeps the caller's other bits, and the result stays in the caller's record: a byte of 0x01
  // becomes 0x03.
  options->option[1] |= kIoByte1Bits;
  return gps_send_packet(r->request_id, options, sizeof *options);
}

// The block's old content does not matter, but it must be writable, since its first byte is
// overwritten before sending.
GpsStatus build_clear_memory(DataRequest* r) {
  if (r->params == nullptr) return GPS_ERR_MORE_INFO;
  auto* block = static_cast<uint8_t*>(r->params);
  block[0] = kClearMemoryByte;
  return gps_send_packet(r->request_id, block, 1);
}

GpsStatus build_bare_request(DataRequest* r) { return gps_send_packet(r->request_id, nullptr, 0); }

GpsStatus build_prn_request(DataRequest* r) {
  if (r->params == nullptr) return GPS_ERR_MORE_INFO;
  const auto* sv = static_cast<const uint8_t*>(r->params);
  if (*sv > kLastSv) return GPS_ERR_INVALID_ITEM;  // 0 is accepted
  return gps_send_packet(r->request_id, sv, 1);
}

GpsStatus build_request_page(DataRequest* r) {
  if (r->params == nullptr) return GPS_ERR_MORE_INFO;
  const auto* page = static_cast<const SystemDataPage*>(r->params);
  if (page->operation != PAGE_OP_REQUEST) return GPS_ERR_INVALID_ITEM;
  // A length of 0 marks an unknown type. It is tested before set_answer so that such a request
  // keeps its old r->length.
  const int whole = page_length(page->page_type);
  if (whole == 0) return GPS_ERR_INVALID_ITEM;
  // Passing r->response_id back in leaves it as it was; only the length changes.
  set_answer(r, static_cast<int16_t>(whole), r->response_id);
  if (!page_sv_ok(*page)) return GPS_ERR_INVALID_ITEM;
  // Only the leading bytes go out, while r->length holds the size of the whole page expected back.
  return gps_send_packet(r->request_id, page, kPageAckSize);
}

GpsStatus build_load_page(DataRequest* r) {
  if (r->params == nullptr) return GPS_ERR_MORE_INFO;
  auto* page = static_cast<SystemDataPage*>(r->params);
  if (page->operation != PAGE_OP_PAGE) return GPS_ERR_INVALID_ITEM;
  // The lookup also serves as the type check, so it is needed in edition 1.06 too, where the
  // conversion is not called.
  const PageOrder order = page_order_for(page->page_type);
  if (order == nullptr) return GPS_ERR_INVALID_ITEM;
  // Edition 1.06 keeps its pages in wire order and sends them as they are.
  if constexpr (!fd::kEdition106) order(page->body.bytes);
  // Outside edition 1.06 the body is already converted here. Each conversion is its own inverse,
  // so a retry with the same body would turn it back to host order; refill it first.
  if (!page_sv_ok(*page)) return GPS_ERR_INVALID_ITEM;
  return gps_send_packet(r->request_id, page, static_cast<int16_t>(page_length(page->page_type)));
}

GpsStatus build_super_request(DataRequest* r) {
  if (r->params == nullptr) return GPS_ERR_MORE_INFO;
  const auto* block = static_cast<const SuperPacketRequest*>(r->params);
  // Tested before anything in r changes, so a refused block leaves the request as it was.
  if (!send_length_ok(block->send_length)) return GPS_ERR_INVALID_ITEM;
  set_answer(r, block->reply_length, kSuperReplyId);
  r->request_id = kSuperRequestId;
  return gps_send_packet(kSuperRequestId, block->data, block->send_length);
}

GpsStatus build_raw_request(DataRequest* r) {
  if (r->params == nullptr) return GPS_ERR_MORE_INFO;
  const auto* block = static_cast<const RawPacketBlock*>(r->params);
  if (!send_length_ok(block->header.send_length)) return GPS_ERR_INVALID_ITEM;
  set_answer(r, block->header.expected_length, block->header.response_id);
  // Must come before the send, which takes its id from r.
  r->request_id = block->header.request_id;
  return gps_send_packet(r->request_id, block->data, block->header.send_length);
}

GpsStatus build_nothing(DataRequest*) { return GPS_OK; }

// Reads only the header, and neither checks send_length nor changes r->request_id, because nothing
// is sent.
GpsStatus build_raw_hook(DataRequest* r) {
  if (r->params == nullptr) return GPS_ERR_MORE_INFO;
  const auto* header = static_cast<const RawPacketHeader*>(r->params);
  set_answer(r, header->expected_length, header->response_id);
  return GPS_OK;
}
