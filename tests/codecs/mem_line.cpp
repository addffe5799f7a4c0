// The real comm link and UART on COM2, wired to an in-memory line.
#include <gtest/gtest.h>

#include "codec_line.h"
#include "drivers/comm.h"
#include "platform/line.h"

namespace {
constexpr int kPort = 2;
PcMemLine* line = nullptr;
}  // namespace

void line_reset() {
  gps_comm_close();
  line = pc_com_attach_memory(kPort);
  ASSERT_NE(line, nullptr);
  ASSERT_EQ(gps_comm_open(kPort), kPort);
}

std::vector<uint8_t> line_sent() {
  std::vector<uint8_t> out(PC_MEM_LINE_QUEUE);
  out.resize(line->read(out.data(), out.size()));
  return out;
}

bool line_room(int) { return false; }
