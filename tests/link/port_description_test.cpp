#include "link/port_description.h"

#include <gtest/gtest.h>

namespace rocof {
namespace {

TEST(PortDescription, NamesTheFirstAndSecondPort) {
  EXPECT_EQ(portNumberOf("COM1:9600,N,8"), 1);
  EXPECT_EQ(portNumberOf("com2:"), 2);
  EXPECT_EQ(portNumberOf("COM3:"), std::nullopt);
  EXPECT_EQ(portNumberOf("LPT1:"), std::nullopt);
  EXPECT_EQ(portNumberOf("COM1"), std::nullopt);
}

TEST(PortDescription, TheViewersDescriptionGivesNineThousandSixHundredN82) {
  const auto settings = parseLineSettings("COM1:9600,N,8");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->speed, 9600);
  EXPECT_EQ(settings->parity, 'N');
  EXPECT_EQ(settings->dataBits, 8);
  EXPECT_EQ(settings->stopBits, 2);
  EXPECT_TRUE(settings->rts);
  EXPECT_EQ(settings->ctsTimeout, 1000);
  EXPECT_EQ(settings->dsrTimeout, 1000);
  EXPECT_EQ(settings->cdTimeout, 0);
}

struct DescriptionCase {
  const char* description;
  int speed, dataBits, stopBits;
  char parity;
};

TEST(PortDescription, WellFormedDescriptions) {
  const DescriptionCase cases[] = {
      {"COM1:", 300, 7, 2, 'E'},                       // every default
      {"COM1:110", 110, 7, 1, 'E'},                    // 110 baud and below: one stop bit
      {"COM1:75,o", 75, 7, 1, 'O'},                    // parity in either case
      {"COM1:150,S,5,2", 150, 5, 2, 'S'},              // explicit stop bits win
      {"COM1: 2400 ,\tM\t, 6 ,\n1", 2400, 6, 1, 'M'},  // blanks around fields
      {"COM1:,N", 300, 7, 2, 'N'},                     // an empty field keeps its default
      {"COM1:1200,,8", 1200, 8, 2, 'E'},
      {"COM2:4800,N,8,1,RS,CS0,DS,CD250,LF,PE", 4800, 8, 1, 'N'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    const auto settings = parseLineSettings(c.description);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->speed, c.speed);
    EXPECT_EQ(settings->dataBits, c.dataBits);
    EXPECT_EQ(settings->stopBits, c.stopBits);
    EXPECT_EQ(settings->parity, c.parity);
  }
}

TEST(PortDescription, OptionWordsChangeTheHandshake) {
  const auto settings = parseLineSettings("COM1:9600,N,8,2,RS,CS0,DS2000,CD100");
  ASSERT_TRUE(settings);
  EXPECT_FALSE(settings->rts);
  EXPECT_EQ(settings->ctsTimeout, 0);
  EXPECT_EQ(settings->dsrTimeout, 2000);
  EXPECT_EQ(settings->cdTimeout, 100);
}

TEST(PortDescription, MalformedDescriptions) {
  for (const char* description :
       {"COM1:9601", "COM1:9600,X", "COM1:9600,N,9", "COM1:9600,N,4", "COM1:9600,N,8,3",
        "COM1:9600,", "COM1:9600,N,8,", "COM1:,,,", "COM1:9600,NN", "COM1:96OO",
        "COM1:9600,N,8,2,XX", "COM1:9600,N,8,2,CS1x", "COM1:9600,N,8,2,,RS", "COM1:-9600",
        "COM1:999999"}) {
    EXPECT_FALSE(parseLineSettings(description)) << description;
  }
}

TEST(PortDescription, AccessModeLetters) {
  for (const char* mode : {"A", "B", "I", "O", "R", "a", "r"})
    EXPECT_TRUE(isAccessModeLetter(mode));
  for (const char* mode : {"", "X", "RR", " R"}) EXPECT_FALSE(isAccessModeLetter(mode)) << mode;
}

}  // namespace
}  // namespace rocof
