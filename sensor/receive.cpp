// Receive framing: DLE id data... DLE ETX with doubled DLEs, one byte at a
// time from the tick work, then translation and routing over the item rows.
#include "sensor/receive.h"

#include <atomic>
#include <cstring>
#include <span>

#include "sensor/codecs.h"
#include "sensor/core.h"
#include "sensor/items.h"
#include "sensor/library.h"
#include "sensor/wire.h"

namespace {

// Frame state. Touched only inside gps_receive_byte (the nesting guard keeps
// it to one caller at a time) and by gps_receive_reset with interrupts off.
bool dle_seen = false;
uint8_t current_id = 0;
int16_t received = 0;
int16_t dirty = 0;  // bytes of `buffer` written since it was last zeroed
uint8_t buffer[GPS_RECEIVE_BUFFER];
std::atomic<uint8_t> nesting{0};

std::atomic<uint32_t> packet_count{0};
std::atomic<uint8_t> last_id{0};
std::atomic<int16_t> last_length{0};

uint8_t translation_buffer[GPS_TRANSLATION_BUFFER];

constexpr PacketTranslation kTranslations108[] = {
  {0x44, 0x6D, translate_selection4},
  {0, 0, nullptr},
};
constexpr PacketTranslation kTranslations106[] = {
  {0, 0, nullptr},
};
constexpr std::span<const PacketTranslation> translations() {
  if constexpr (fd::kEdition106) return kTranslations106;
  else return kTranslations108;
}

void store(uint8_t b) {
  if (received >= GPS_RECEIVE_BUFFER) return;  // overlong frame: dropped
  buffer[received++] = b;
  if (received > dirty) dirty = received;
}

void end_of_frame() {
  // Decoders may copy a fixed size from a shorter packet: what lies past the
  // data must be zero, not an earlier packet's bytes.
  if (dirty > received) std::memset(buffer + received, 0, static_cast<size_t>(dirty - received));
  dirty = received;
  gps_packet_received(current_id, buffer, received);
  last_id.store(current_id);
  last_length.store(received);
  packet_count.fetch_add(1);
  current_id = 0;
  received = 0;
}

void take(uint8_t b) {
  if (!dle_seen) {
    if (b == GPS_DLE) dle_seen = true;
    else store(b);
    return;
  }
  dle_seen = false;
  if (b == GPS_DLE) {
    store(GPS_DLE);
  } else if (b == GPS_ETX) {
    end_of_frame();
  } else {
    current_id = b;
    received = 0;
  }
}

}  // namespace

void gps_receive_reset() {
  CriticalSection cs;
  dle_seen = false;
  current_id = 0;
  received = 0;
  dirty = 0;
  std::memset(buffer, 0, sizeof buffer);
  std::memset(translation_buffer, 0, sizeof translation_buffer);
  nesting = 0;
  packet_count = 0;
  last_id = 0;
  last_length = 0;
}

GpsStatus gps_receive_byte(uint8_t byte) {
  if (!gps_is_awake()) return GPS_OK;
  // The tick work is the one caller (its own nesting count and the
  // foreground lock keep a second tick out); this guard refuses a re-entry
  // from inside the receive path itself, such as a callback feeding bytes.
  if (nesting.load(std::memory_order_acquire) != 0) return GPS_ERR_BUSY;
  nesting.store(1, std::memory_order_relaxed);
  take(byte);
  nesting.store(0, std::memory_order_release);
  return GPS_OK;
}

namespace {
// The receiver the comm link feeds: the library's own state, no context.
GpsStatus receive_from_link(uint8_t byte, void*) { return gps_receive_byte(byte); }
}  // namespace

int16_t gps_comm_open(int16_t port) { return gps_comm_open(port, receive_from_link, nullptr); }

void gps_packet_received(uint8_t id, const uint8_t* data, int16_t length) {
  for (const PacketTranslation& t : translations()) {
    if (t.received_id == 0) break;
    if (t.received_id != id) continue;
    int16_t out_length = 0;
    if (t.convert(translation_buffer, data, length, &out_length) == 0 && out_length >= 0 &&
        out_length <= GPS_TRANSLATION_BUFFER)
      gps_route_packet(t.route_as, translation_buffer, out_length);
    return;
  }
  gps_route_packet(id, data, length);
}

void gps_route_packet(uint8_t id, const uint8_t* data, int16_t length) {
  // The index holds, in ascending order, the rows answering `id` and the rows
  // whose answer id each request names; the latter get the packet only when
  // a queued request names it.
  const PacketRoutes& route = gps_routes_for(id);
  for (uint8_t i = 0; i < route.count; ++i) {
    const int16_t item = route.rows[i];
    const ItemDescriptor* row = gps_item_row(item);
    if (row->response_id == id) {
      gps_deliver(item, id, data, length);
      continue;
    }
    for (const DataRequest* r = row->pending; r; r = r->next) {
      if (r->response_id == id) {
        gps_deliver(item, id, data, length);
        break;
      }
    }
  }
}

// Each counter is one atomic, read on its own: no critical section, which
// costs the foreground more than the load (the monitor reads the count on
// every pass).
uint8_t gps_last_packet_id() { return last_id.load(); }
int16_t gps_last_packet_length() { return last_length.load(); }
uint32_t gps_packet_count() { return packet_count.load(); }
