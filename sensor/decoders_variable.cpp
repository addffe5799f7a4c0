// Decoders whose copy length comes from the packet or from the caller's
// parameter block: pages, signal levels, super-packet replies, raw packets.
// Each checks that length against the packet's data and the record first.
#include <algorithm>
#include <cstring>

#include "sensor/codecs.h"
#include "sensor/decode_util.h"
#include "sensor/field_order.h"
#include "sensor/items.h"
#include "sensor/wire.h"

namespace {
constexpr uint8_t kLastAckOperation = 3;
constexpr int16_t kSignalEntrySize = sizeof(SignalLevelEntry);
}  // namespace

GpsStatus decode_page(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced) {
  *produced = 0;
  const int16_t have = std::max<int16_t>(length, 0);
  if (have < 1 || data[0] > kLastAckOperation) return GPS_ERR_RECEIVE;
  if (r->result == nullptr) return GPS_ERR_NULL_RESULT;
  auto* page = static_cast<uint8_t*>(r->result);
  if (data[0] != PAGE_OP_PAGE) {  // acknowledgement: operation, page type, SV
    copy_from_packet(page, data, have, kPageAckSize);
    *produced = kPageAckSize;
    return GPS_OK;
  }
  if (r->params == nullptr) return GPS_ERR_MORE_INFO;
  if (static_cast<const uint8_t*>(r->params)[0] != PAGE_OP_REQUEST) return GPS_ERR_RECEIVE;
  if (have < kPageHeaderSize) return GPS_ERR_RECEIVE;

  // The body length is the packet's word: it must fit the packet, the record
  // and, for a known type, be that type's body, which its conversion covers.
  const uint8_t type = data[offsetof(SystemDataPage, page_type)];
  const int body = data[offsetof(SystemDataPage, body_length)];
  const int16_t whole = static_cast<int16_t>(kPageHeaderSize + body);
  if (whole > have || whole > static_cast<int16_t>(sizeof(SystemDataPage))) return GPS_ERR_RECEIVE;
  const PageOrder order = page_order_for(type);
  if (order != nullptr && body != page_body_length(type)) return GPS_ERR_RECEIVE;

  gps_copy_bytes(page, data, whole);
  if (order == nullptr) return GPS_ERR_RECEIVE;  // unknown type: the copy stays
  if constexpr (!fd::kEdition106) order(page + kPageHeaderSize);
  *produced = whole;
  return GPS_OK;
}

GpsStatus decode_signal_levels(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced) {
  *produced = 0;
  const int16_t have = std::max<int16_t>(length, 0);
  if (have < 1) return GPS_ERR_RECEIVE;
  const int count = data[0];
  const int16_t bytes = static_cast<int16_t>(1 + kSignalEntrySize * count);
  // The entry count is the packet's word: refuse one its data cannot hold.
  if (count > kMaxSignalLevels || bytes > have) return GPS_ERR_RECEIVE;
  if (r->result == nullptr) return GPS_ERR_NULL_RESULT;
  auto* record = static_cast<uint8_t*>(r->result);
  gps_copy_bytes(record, data, bytes);
  *produced = 1;
  for (int i = 0; i < count; ++i) {
    uint8_t* level = record + 1 + kSignalEntrySize * i + offsetof(SignalLevelEntry, level);
    gps_order4(level, level);
    *produced = static_cast<int16_t>(*produced + kSignalEntrySize);
  }
  return GPS_OK;
}

GpsStatus decode_super_reply(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced) {
  if (r->params == nullptr) {
    *produced = 0;
    return GPS_ERR_MORE_INFO;
  }
  const auto* block = static_cast<const SuperPacketRequest*>(r->params);
  if (length < 1 || data[0] != block->data[0]) return GPS_NOT_MINE;
  *produced = 0;
  const int16_t reply = block->reply_length;
  if (reply < 1 || reply > kRawPacketMax) return GPS_ERR_BAD_LENGTH;
  if (r->result == nullptr) return GPS_ERR_NULL_RESULT;
  copy_from_packet(static_cast<uint8_t*>(r->result), data, length, reply);
  *produced = reply;
  return GPS_OK;
}

GpsStatus decode_raw_packet(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced) {
  *produced = 0;
  if (r->params == nullptr) return GPS_ERR_MORE_INFO;
  RawPacketHeader header;
  std::memcpy(&header, r->params, sizeof header);
  const int16_t expected = header.expected_length;
  // Edition 1.06 sets no upper bound; a negative length is refused in both,
  // since it would match any packet and copy without end.
  if (expected < 0 || (!fd::kEdition106 && expected > kRawPacketMax)) return GPS_ERR_BAD_LENGTH;
  if (r->result == nullptr) return GPS_ERR_NULL_RESULT;
  auto* record = static_cast<uint8_t*>(r->result);
  std::memcpy(record, &header, sizeof header);
  copy_from_packet(record + sizeof header, data, length, expected);
  *produced = static_cast<int16_t>(sizeof header + expected);
  return GPS_OK;
}
