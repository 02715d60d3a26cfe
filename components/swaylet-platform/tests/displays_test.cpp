#include "swaylet_platform/x11/displays.hpp"

#include <gtest/gtest.h>

namespace {

using swaylet_platform::edid::Identity;
using swaylet_platform::x11::displays::describe;
using swaylet_platform::x11::displays::display_id;
using swaylet_platform::x11::displays::MonitorFacts;

MonitorFacts monitor(std::string connector, std::optional<Identity> identity, std::uint32_t n) {
  MonitorFacts m;
  m.connector = std::move(connector);
  m.identity = std::move(identity);
  m.number = n;
  return m;
}

TEST(DisplayId, FollowsEdidThenPanelThenNumber) {
  struct Case {
    MonitorFacts monitor;
    const char* id;
  };
  const Case cases[] = {
      {monitor("HDMI-1", Identity{0x1a2b, 3, 0, ""}, 2), "x11-00001a2b-00000003-00000000"},
      {monitor("DP-1", Identity{0x10ac, 0xa0c1, 0x12345678, "DELL"}, 0),
       "x11-000010ac-0000a0c1-12345678"},
      // A laptop panel whose EDID numbers are all zero is still the built-in one.
      {monitor("eDP-1", Identity{0, 0, 0, ""}, 1), "x11-builtin"},
      {monitor("LVDS1", std::nullopt, 0), "x11-builtin"},
      {monitor("DSI-1", std::nullopt, 0), "x11-builtin"},
      // The EDID wins over the connector: a laptop panel with numbers keeps them.
      {monitor("eDP-1", Identity{0x0610, 0xa02e, 0, ""}, 0), "x11-00000610-0000a02e-00000000"},
      {monitor("HDMI-1", std::nullopt, 0), "x11-display-0"},
      {monitor("", Identity{0, 0, 0, ""}, 7), "x11-display-7"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(display_id(c.monitor), c.id) << c.monitor.connector;
}

TEST(DisplayDescribe, ScalesPointsToPixelsPerMonitor) {
  // A HiDPI laptop panel beside an ordinary monitor to its left, like a
  // two-screen desk: each keeps its own scale.
  MonitorFacts panel = monitor("eDP-1", std::nullopt, 0);
  panel.geometry = {0, 0, 1440, 900};
  panel.workarea = {0, 27, 1440, 873};
  panel.scale = 2;
  panel.primary = true;
  MonitorFacts side = monitor("HDMI-1", Identity{1, 2, 3, "Side"}, 1);
  side.geometry = {-1920, -180, 1920, 1080};
  side.workarea = side.geometry;
  side.scale = 1;

  const auto a = describe(panel);
  EXPECT_EQ(a.frame, (swaylet_core::display::DisplayRect{0, 0, 2880, 1800}));
  EXPECT_EQ(a.visible_frame, (swaylet_core::display::DisplayRect{0, 54, 2880, 1746}));
  EXPECT_EQ(a.scale, 2.0);
  EXPECT_TRUE(a.primary);
  EXPECT_EQ(a.name, "eDP-1");

  const auto b = describe(side);
  EXPECT_EQ(b.frame, (swaylet_core::display::DisplayRect{-1920, -180, 1920, 1080}));
  EXPECT_EQ(b.name, "Side");
  EXPECT_FALSE(b.primary);

  const auto ordered = swaylet_core::display::in_reading_order({a, b});
  EXPECT_EQ(ordered[0].id, b.id);
}

TEST(DisplayDescribe, NameFallsBackToANumberedDisplay) {
  MonitorFacts m = monitor("", std::nullopt, 1);
  m.scale = 0;  // a monitor that reports no scale counts as 1
  m.geometry = {0, 0, 800, 600};
  const auto info = describe(m);
  EXPECT_EQ(info.name, "Display 2");
  EXPECT_EQ(info.frame.width, 800);
  EXPECT_EQ(info.scale, 1.0);
}

}  // namespace
