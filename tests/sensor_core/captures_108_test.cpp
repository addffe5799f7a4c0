// Real receiver captures through what only edition 1.08 decodes: the X/Y/Z
// position and the 0x6D satellite selection.
#include <cmath>
#include <vector>

#include "sensor/records.h"
#include "tests/sensor_core/fake_comm.h"

namespace {

class CapturesTest : public CoreTest {};

TEST_F(CapturesTest, XyzReceiverIsOnTheEarthsSurface) {
  feed(load_capture("field-2d-xyz.bin"));
  XyzPositionRecord xyz{};
  ASSERT_EQ(latest(ITEM_POSITION_XYZ, xyz), 0);
  const double radius = std::sqrt(xyz.d0 * xyz.d0 + xyz.d8 * xyz.d8 + xyz.d16 * xyz.d16);
  EXPECT_NEAR(radius, 6.37e6, 0.03e6);
  // The 64-byte extended fix packets of this receiver match no item.
  ExtendedFixRecord fix{};
  EXPECT_EQ(latest(ITEM_FIX_EXTENDED, fix), GPS_ERR_NO_DATA);
}

TEST_F(CapturesTest, ShortSelectionPacketsAreKeptWithZerosPastTheirData) {
  feed(load_capture("field-static-3d.bin"));
  SatelliteSelectionRecord selection{};
  ASSERT_EQ(latest(ITEM_SAT_SELECTION, selection), 0);
  EXPECT_GE(+selection.pdop, 0.0f);  // the last one of this capture has no fix
  EXPECT_LT(+selection.pdop, 100.0f);
  const int dimension = selection.mode & 0x07;
  EXPECT_TRUE(dimension == 1 || dimension == 3 || dimension == 4) << dimension;
  const int count = selection.mode >> 4;
  for (int i = count; i < 15; ++i) EXPECT_EQ(selection.sv[i], 0) << "entry " << i;
}

}  // namespace
