#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/screen_layout.h"
#include "support/program_fixture.h"

namespace rocof {
namespace {

using testing::expectedScreen;
using testing::ProgramTest;

std::string report(const std::string& trip = "0000", const std::string& tripped = "0000",
                   const std::string& limit = "0064", const std::string& present = "0001") {
  std::string text =
      "\r\r9C40\r" + limit + "\r" + trip + "\r0002\r" + present + "\r" + tripped + "\r";
  text.resize(62, 'z');
  return text;
}

const std::string LiveRow =
    "  50.000      0.90        0.00          0.10         0.05           0.00";
const std::string VectorMessage =  // -3.6 degrees at the fixed clock's moment
    "Vector Trip of -3.60 Degrees at 14:03:27 on 06-21-1994          ";
const std::string RocofMessage = "R.O.C.O.F. Trip of 0.35 Hz/second at 14:03:27 on 06-21-1994";

std::vector<std::string> header() {
  return {TitleText, "", FirstHeadingLine, SecondHeadingLine, ThirdHeadingLine, ""};
}

class ScreenRefreshTest : public ProgramTest {
 protected:
  void deliver(const std::string& window) { device.thenDeliver(window); }
  // Two reports with a vector trip count in a row start a vector-shift trip;
  // a report with a tripped R.O.C.O.F. value starts that trip.
  void vectorTrip() {
    deliver(report("9DD0"));
    deliver(report("9DD0"));
    deliver(report());
  }
  void rocofTrip() {
    deliver(report("0000", "0007"));
    deliver(report());
  }
  std::vector<std::string> rows(std::vector<std::string> from7) {
    std::vector<std::string> all = header();
    all.insert(all.end(), from7.begin(), from7.end());
    return expectedScreen(all);
  }
};

TEST_F(ScreenRefreshTest, TheFirstRefreshFillsRowsSevenToTen) {
  deliver(report());
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(screen(), rows({LiveRow, "", "                  Trip Log", "No trips recorded"}));
  EXPECT_EQ(terminal.finalGrid.cursorRow, 11);
  EXPECT_EQ(terminal.finalGrid.cursorColumn, 1);
}

TEST_F(ScreenRefreshTest, ThreeTripsAreListedOldestFirst) {
  vectorTrip();
  rocofTrip();
  vectorTrip();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(program.pipeline().state().tripLog.newestSlot, 3);
  EXPECT_EQ(screen(), rows({LiveRow, "", "                  Trip Log", VectorMessage, RocofMessage,
                            VectorMessage}));
  EXPECT_EQ(terminal.finalGrid.cursorRow, 13);
}

TEST_F(ScreenRefreshTest, TheNinthTripReplacesTheFirstAndTheListStartsAtSlotTwo) {
  // Alternate kinds, so that the order on the screen shows.
  for (int trip = 1; trip <= 9; ++trip) (trip % 2 == 1) ? vectorTrip() : rocofTrip();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(program.pipeline().state().tripLog.newestSlot, 1);
  std::vector<std::string> expected{LiveRow, "", "                  Trip Log"};
  for (int trip = 2; trip <= 9; ++trip) {
    expected.push_back(trip % 2 == 1 ? VectorMessage : RocofMessage);
  }
  std::vector<std::string> want = rows(expected);
  // Each row starts with its message; remnants of longer ones after it are
  // checked on their own below.
  const std::vector<std::string> shown = screen();
  for (int row = 10; row <= 17; ++row) {
    const std::string& expectedRow = want[static_cast<std::size_t>(row - 1)];
    const std::string& shownRow = shown[static_cast<std::size_t>(row - 1)];
    EXPECT_EQ(shownRow.substr(0, expectedRow.find_last_not_of(' ') + 1),
              expectedRow.substr(0, expectedRow.find_last_not_of(' ') + 1))
        << "row " << row;
  }
  EXPECT_EQ(terminal.finalGrid.cursorRow, 18);
  EXPECT_EQ(terminal.finalGrid.cursorColumn, 1);
}

TEST_F(ScreenRefreshTest, AShorterMessageOverALongerOneLeavesItsEndVisible) {
  // Fill the ring with R.O.C.O.F. messages, then let vector trips move them up.
  for (int trip = 0; trip < 8; ++trip) vectorTrip();
  rocofTrip();
  EXPECT_EQ(run(), 0);
  // Row 17 held a vector message (64 characters); the R.O.C.O.F. message of 59
  // characters written over it leaves the vector message's last 5 columns.
  EXPECT_EQ(screen()[16], expectedScreen({RocofMessage + VectorMessage.substr(59)})[0]);
  EXPECT_EQ(screen()[9], expectedScreen({VectorMessage})[0]);
}

TEST_F(ScreenRefreshTest, AValueTooLargeForItsPictureMovesTheLaterItems) {
  // Limit 99.999 degrees: the long form, 14 characters wider than "##.##".
  deliver(report("0000", "0000", "2B67"));
  EXPECT_EQ(run(), 0);
  const std::string wide = "  50.000" + std::string(5, ' ') + "%99.99900054931641 " +
                           std::string(6, ' ') + "  0.00" + std::string(8, ' ') + "  0.10" +
                           std::string(9, ' ') + "0.05";
  // The last item no longer fits on row 7: it went to row 8, which was blanked.
  EXPECT_EQ(screen(), rows({wide, "", "                  Trip Log", "No trips recorded"}));
  EXPECT_EQ(terminal.finalGrid.cursorRow, 11);
}

TEST_F(ScreenRefreshTest, WhatARefreshDoesNotWriteStays) {
  deliver(report("0000", "0000", "2B67"));
  deliver(report());
  EXPECT_EQ(run(), 0);
  // Row 7 of the wide refresh reached column 80 with blanks; the normal row
  // covers columns 1 to 72. Row 9's heading covers 26 columns only.
  EXPECT_EQ(screen()[6], expectedScreen({LiveRow})[0]);
  EXPECT_EQ(screen()[9], expectedScreen({"No trips recorded"})[0]);
}

TEST_F(ScreenRefreshTest, ATripStartedByAFailingReportIsListedWithTheNextGoodOne) {
  deliver(report("9DD0"));
  // Field 6 of 32 significant positions overflows after the vector trip.
  std::string failing = "\r\r9C40\r0064\r9DD0\r0002\r0001\r" + std::string(32, 'F') + "\r";
  failing.resize(62, 'z');
  deliver(failing);
  device.then([this](ReceiveQueue& queue) {
    EXPECT_EQ(program.pipeline().state().tripLog.newestSlot, 1);
    EXPECT_EQ(terminal.shown.rowText(10), expectedScreen({"No trips recorded"})[0]);
    for (char c : report()) queue.receive(static_cast<std::uint8_t>(c), false);
  });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(screen()[9], expectedScreen({VectorMessage})[0]);
}

}  // namespace
}  // namespace rocof
