// The manual pages are plain man-macro roff that groff formats without a
// single warning (-ww turns on every warning).
#include <gtest/gtest.h>

#include <string>

#include "install_support.h"

namespace {

using install_test::quoted;
using install_test::runCommand;

class ManPage : public testing::TestWithParam<const char*> {};

TEST_P(ManPage, FormatsWithoutWarnings) {
  const std::string page = std::string(DW_SOURCE_DIR) + "/docs/man/" + GetParam() + ".6";
  const auto result = runCommand("groff -man -ww -z " + quoted(page));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "");
}

INSTANTIATE_TEST_SUITE_P(EveryPage, ManPage,
                         testing::Values("duskwing", "parlex", "duskwing-perft", "duskwing-tbgen"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
