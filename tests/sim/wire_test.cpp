/*
 * Checks the packet format byte by byte: packets are framed and compared with fixed lines, lines
 * are fed to the reader one byte at a time, and numeric fields are written and read back. A frame
 * is 0x10, the id, the data with each 0x10 doubled, then 0x10 0x03. The doubling lets the reader
 * tell data from a frame's start or end, and so find its place again after junk.
 */
#include <gtest/gtest.h>

#include "sim/wire.h"
#include "tests/sim/decode.h"

using fd::sim::FrameReader;
using simtest::Bytes;

TEST(SimWire, FramesStuffDleAndNeverTheId) {
  struct Case {
    const char* legend;
    uint8_t id;
    Bytes data;
    Bytes line;
  };
  const Case cases[] = {
      {"no data is four bytes", 0x21, {}, {0x10, 0x21, 0x10, 0x03}},
      {"one DLE doubled", 0x3C, {0x10}, {0x10, 0x3C, 0x10, 0x10, 0x10, 0x03}},
      {"DLE run doubled", 0x46, {0x10, 0x10, 0x00}, {0x10, 0x46, 0x10, 0x10, 0x10, 0x10, 0x00, 0x10, 0x03}},
      {"data equal to id", 0x4E, {0x4E, 0x59}, {0x10, 0x4E, 0x4E, 0x59, 0x10, 0x03}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(fd::sim::frame_packet(c.id, c.data), c.line);
    auto back = simtest::unframe(c.line);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].data, c.data);
  }
}

TEST(SimWire, ReaderResynchronisesAndSkipsJunk) {
  struct Case {
    const char* legend;
    Bytes line;
    std::vector<std::pair<uint8_t, Bytes>> packets;
  };
  // In the restart case the second 0x10 is followed by 0x3C, neither a double nor the end, so a
  // new frame starts there and 01 02 are dropped.
  const Case cases[] = {
      {"plain", {0x10, 0x26, 0x10, 0x03}, {{0x26, {}}}},
      {"stuffed", {0x10, 0x3A, 0x10, 0x10, 0x10, 0x03}, {{0x3A, {0x10}}}},
      {"junk before the frame", {0x55, 0x03, 0x10, 0x1F, 0x10, 0x03}, {{0x1F, {}}}},
      {"restart drops the half frame", {0x10, 0x21, 0x01, 0x02, 0x10, 0x3C, 0x05, 0x10, 0x03}, {{0x3C, {0x05}}}},
      {"end with no start", {0x10, 0x03, 0x10, 0x24, 0x10, 0x03}, {{0x24, {}}}},
      {"two in a row", {0x10, 0x21, 0x10, 0x03, 0x10, 0x27, 0x10, 0x03}, {{0x21, {}}, {0x27, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // A new reader for each case, so that no half-read frame carries over.
    FrameReader r;
    std::vector<std::pair<uint8_t, Bytes>> got;
    for (uint8_t b : c.line)
      if (auto p = r.feed(b)) got.emplace_back(p->id, p->data);
    EXPECT_EQ(got, c.packets);
  }
}

TEST(SimWire, ReaderCutsOverlongFrames) {
  FrameReader r;
  r.feed(0x10);
  r.feed(0x38);
  // Bytes past kMaxData are dropped, yet the end is still recognised and the shortened packet
  // delivered.
  for (int i = 0; i < 1000; ++i) r.feed(0x41);
  r.feed(0x10);
  auto p = r.feed(0x03);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->data.size(), FrameReader::kMaxData);
}

TEST(SimWire, FieldsAreBigEndian) {
  Bytes b = fd::sim::Writer().f32(1.0f).i16(-2).f64(1.0).u32(0x01020304).take();
  EXPECT_EQ(b, (Bytes{0x3F, 0x80, 0, 0, 0xFF, 0xFE, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}));
  // The fields take 4, 2, 8 and 4 bytes, which puts them at offsets 0, 4, 6 and 14.
  simtest::Be be{b};
  EXPECT_EQ(be.f32(0), 1.0f);
  EXPECT_EQ(be.i16(4), -2);
  EXPECT_EQ(be.f64(6), 1.0);
  fd::sim::Reader r(b);
  EXPECT_EQ(r.f64(6), 1.0);
  // A read past the 18 bytes gives 0 instead of failing.
  EXPECT_EQ(r.u8(100), 0);
}
