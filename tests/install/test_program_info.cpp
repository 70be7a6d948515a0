// --help and --version as the first argument: the text on standard output,
// exit code 0, and nothing read or created in the current directory. The
// directory holds a settings file and a configuration that would each
// create a file if they were read (the learn file, the log).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "engine_child.h"
#include "install_support.h"

namespace {

using install_test::filesBelow;
using install_test::ScratchDir;

struct InfoCase {
  const char* program;  // below the build directory
  const char* argument;
  std::vector<std::string> expected;  // texts the output must hold
};

const InfoCase infoCases[] = {
    {"engine/duskwing", "--version", {"duskwing (Duskwing) C10_x64_QX\n"}},
    {"adapter/parlex", "--version", {"parlex (Parlex 1.1) C10_x64_QX\n"}},
    {"adapter/parlex", "-v", {"parlex (Parlex 1.1) C10_x64_QX\n"}},
    {"adapter/parlex", "-h", {"Usage: parlex [CONFIGURATION-FILE]", "Parlex.eng"}},
    {"engine/duskwing",
     "--help",
     {"Usage: duskwing", "makeBook", "weedBook", "exportBook", "speedtest", "-COMMAND", "dw-C10_x64_QX.ini",
      "dw-C10_x64_QX.bin", "all in the current directory", "\"Book: \""}},
    {"adapter/parlex",
     "--help",
     {"Usage: parlex [CONFIGURATION-FILE]", "Parlex.eng", "Parlex.log", "Parlex.html",
      "all in the current directory", "learn file"}},
    // The short forms, and the package's tools.
    {"engine/duskwing", "-h", {"Usage: duskwing", "-COMMAND"}},
    {"engine/duskwing", "-v", {"duskwing (Duskwing) C10_x64_QX\n"}},
    {"tools/duskwing-perft", "--help", {"usage: duskwing-perft FEN|startpos DEPTH"}},
    {"tools/duskwing-perft", "-h", {"usage: duskwing-perft FEN|startpos DEPTH"}},
    {"tools/duskwing-perft", "--version", {"duskwing-perft (Duskwing) C10_x64_QX\n"}},
    {"tools/duskwing-perft", "-v", {"duskwing-perft (Duskwing) C10_x64_QX\n"}},
    {"tools/duskwing-tbgen", "--help", {"usage: duskwing-tbgen [--out DIR]", "NAME: a table"}},
    {"tools/duskwing-tbgen", "-h", {"usage: duskwing-tbgen [--out DIR]"}},
    {"tools/duskwing-tbgen", "--version", {"duskwing-tbgen (Duskwing) C10_x64_QX\n"}},
    {"tools/duskwing-tbgen", "-v", {"duskwing-tbgen (Duskwing) C10_x64_QX\n"}},
};

// The case as the test's name shows it (its bytes otherwise).
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.program << " " << c.argument; }

class InfoArgument : public testing::TestWithParam<InfoCase> {};

TEST_P(InfoArgument, PrintsItsTextAndTouchesNoFile) {
  const InfoCase& c = GetParam();
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::ofstream(dir.path() + "/dw-C10_x64_QX.ini") << "learn\n";
  std::ofstream(dir.path() + "/Parlex.eng") << "[OPTIONS]\nLogfile=true\n";
  const auto before = filesBelow(dir.path());

  EngineChild child({c.argument}, dir.path(), std::string(DW_BINARY_DIR) + "/" + c.program);
  std::string text;
  while (auto line = child.readLine(ReplyTimeoutMs)) text += *line + "\n";
  EXPECT_EQ(child.waitExit(ReplyTimeoutMs), 0);

  for (const std::string& expected : c.expected)
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  // No start-up ran: no banner, no answer to the settings file.
  EXPECT_EQ(text.find("Duskwing C10_x64_QX ("), std::string::npos) << text;
  EXPECT_EQ(text.find("Learning"), std::string::npos) << text;
  EXPECT_EQ(filesBelow(dir.path()), before);
}

// Named after the program and the argument ("duskwing_version"), so that
// `ctest -R` can pick one.
INSTANTIATE_TEST_SUITE_P(BothPrograms, InfoArgument, testing::ValuesIn(infoCases),
                         [](const testing::TestParamInfo<InfoCase>& info) {
                           const std::string program = info.param.program;
                           const std::string argument = info.param.argument;
                           std::string name = program.substr(program.rfind('/') + 1) + "_" +
                                              argument.substr(argument.find_first_not_of('-'));
                           std::replace(name.begin(), name.end(), '-', '_');  // duskwing-perft
                           return name;
                         });

}  // namespace
