// Settings file, dash arguments and batch-mode names.
#include "book_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "clock.h"
#include "settings.h"

namespace {

TEST(DashArguments, JoinFollowingWordsIntoOneCommand) {
  struct Case {
    std::vector<const char*> argv;
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {{"duskwing", "-hash", "64", "-book", "-tbpath", "tables"}, {"hash 64", "book", "tbpath tables"}},
      {{"duskwing", "-sd", "6"}, {"sd 6"}},
      {{"duskwing", "stray", "words", "-level", "40", "5", "0"}, {"level 40 5 0"}},
      {{"duskwing"}, {}},
      {{"duskwing", "-"}, {""}},
      {{"duskwing", "--", "x"}, {"- x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dashCommands(static_cast<int>(c.argv.size()), c.argv.data()), c.commands) << c.argv.size();
  }
}

TEST(BatchModeNames, AreExactAndCaseSensitive) {
  struct Case {
    const char* first;
    bool batch;
  };
  const Case cases[] = {{"speedtest", true}, {"exportBook", true},  {"makeBook", true},    {"weedBook", true},
                        {"makebook", false}, {"-speedtest", false}, {"speedtest2", false}, {"", false}};
  for (const Case& c : cases) {
    const char* argv[] = {"duskwing", c.first};
    EXPECT_EQ(isBatchMode(2, argv), c.batch) << c.first;
  }
  const char* alone[] = {"duskwing"};
  EXPECT_FALSE(isBatchMode(1, alone));
}

using SettingsFileTest = BookDirTest;

TEST_F(SettingsFileTest, LinesRunAsCommandsWithoutTheirLineEnds) {
  EXPECT_STREQ(settingsFileName(), "dw-C10_x64_QX.ini");
  // CR LF line ends, an empty line, and an overlong line whose tail must not
  // run as a command of its own.
  writeFile("settings", "sd 7\r\n\n" + std::string("st 3 ") + std::string(700, 'x') + "\nsd 9 " +
                            std::string(600, ' ') + "sd 4\n");
  timeControl.fixedDepth = 0;
  testing::internal::CaptureStdout();
  ReadIniFile("settings");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no fragment ran as a move";
  EXPECT_EQ(timeControl.fixedDepth, 9);
  writeFile("settings", "sd 11");  // no line end at all
  ReadIniFile("settings");
  EXPECT_EQ(timeControl.fixedDepth, 11);
  // A NUL byte ends the command, not the line: the next line still runs.
  writeFile("settings", std::string("sd 5\0 junk\n", 11) + "sd 8\n");
  ReadIniFile("settings");
  EXPECT_EQ(timeControl.fixedDepth, 8);
  testing::internal::CaptureStdout();
  ReadIniFile("absent");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
