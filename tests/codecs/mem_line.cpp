// The real comm link and UART on COM2, wired to an in-memory line.
#include <gtest/gtest.h>

#include <algorithm>

#include "codec_line.h"
#include "drivers/comm.h"
#include "drivers/uart.h"
#include "platform/pc/line.h"

namespace {
constexpr int kPort = 2;
PcMemLine* line = nullptr;
// Bytes queued only to fill the transmit ring (line_room): they lead what
// line_sent reads and are not the test's.
size_t filler = 0;
}  // namespace

void line_reset() {
  gps_comm_close();
  line = pc_com_attach_memory(kPort);
  ASSERT_NE(line, nullptr);
  ASSERT_EQ(gps_comm_open(kPort), kPort);
  filler = 0;
}

std::vector<uint8_t> line_sent() {
  line->hold_transmitter(false);
  std::vector<uint8_t> out(PC_MEM_LINE_QUEUE);
  out.resize(line->read(out.data(), out.size()));
  const size_t dropped = std::min(filler, out.size());
  out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(dropped));
  filler -= dropped;
  return out;
}

// With the UART's transmitter held nothing leaves the transmit ring; it is
// filled until it takes `bytes` more.
bool line_room(int bytes) {
  line->hold_transmitter(true);
  const int room = COMM_RING_SIZE - 1 - com_tx_count(kPort);
  for (int i = 0; i < room - bytes; ++i, ++filler)
    if (gps_send_byte(0) != 0) return false;
  return true;
}
