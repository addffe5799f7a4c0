// The notice a failed start-up shows: the error's text, and the device that
// could not be opened on a line of its own, the notice widened for it.
#include <gtest/gtest.h>

#include <string>

#include "app/shell/start_notice.h"
#include "app/ui/static_text.h"

namespace {

using tv::TRect;

constexpr TRect kSpecified{25, 9, 55, 16};
constexpr const char* kHead = "\n Error during start up...\n\n  ";

TEST(StartNotice, TextAndRectanglePerErrorAndDevice) {
  const std::string device60 = "/dev/serial/by-id/usb-0000000000000000000: Permission denied";
  const std::string device120 = std::string(100, 'x') + ": Permission denied!";
  struct Case {
    const char* legend;
    int16_t code;
    std::string portError;
    TRect bounds;
    std::string text;
  };
  const Case cases[] = {
      {"known code, no device line", -3, "", kSpecified, std::string(kHead) + "Communications Timeout"},
      {"code without a text", -7, "", kSpecified, std::string(kHead) + "Internal system error"},
      {"short device line fits the notice", -3, "/dev/x: No such device", kSpecified,
       std::string(kHead) + "Communications Timeout\n\n  /dev/x: No such device"},
      {"60 columns: widened about the centre", -3, device60, {9, 9, 72, 16},
       std::string(kHead) + "Communications Timeout\n\n  " + device60},
      {"wider than the screen: full width, one more row", -3, device120, {0, 9, 80, 17},
       std::string(kHead) + "Communications Timeout\n\n" + device120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const StartNotice notice = startErrorNotice(c.code, c.portError, 80);
    EXPECT_EQ(notice.text, c.text);
    EXPECT_EQ(notice.bounds, c.bounds) << notice.bounds.a.x << "," << notice.bounds.a.y << " "
                                       << notice.bounds.b.x << "," << notice.bounds.b.y;
    // Every line of the text is on the notice, with a blank row under it.
    const auto lines =
        tv::layoutStaticText(notice.text, notice.bounds.width(), notice.bounds.height());
    EXPECT_LT(static_cast<int>(lines.size()), notice.bounds.height());
  }
}

}  // namespace
