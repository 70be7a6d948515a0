/*
 * Tests how the adapter reads its configuration file and how it writes its log. In the
 * configuration tests a file is written to a temporary directory and read; engine names and
 * visibility land in the global adapterConfig, while other options pass through replaceable hooks
 * that the fixture records. In the log tests a LogFile holds entries in memory until setLogging()
 * decides their fate: true writes them out, false or a failed open discards them. The order of
 * logLine() and setLogging() calls therefore determines what the file contains.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/adapter_config.h"
#include "host/adapter_hooks.h"
#include "host/adapter_main.h"
#include "host/log_file.h"
#include "host_test_support.h"

namespace {

using namespace hosttest;

// Records what the configuration hands to the setoption and engine-option
// handlers; the handlers themselves belong to the UCI and xboard units.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hooks are saved before they are replaced because both lambdas capture this fixture. Left
    // installed after the test, they would write into a destroyed object.
    savedHooks = adapterHooks();
    adapterConfig.reset();
    adapterHooks().setOption = [this](const std::string& line) { setOptionLines.push_back(line); };
    adapterHooks().defineEngineOption = [this](const std::string& key, const std::string& value) {
      engineOptions.emplace_back(key, value);
    };
    here = std::make_unique<CurrentDirectory>(dir.path);
  }
  void TearDown() override {
    // The working directory is given up first, while the temporary directory behind it still
    // exists.
    here.reset();
    adapterHooks() = savedHooks;
    adapterConfig.reset();
  }

  TempDir dir;
  std::unique_ptr<CurrentDirectory> here;
  AdapterHooks savedHooks;
  std::vector<std::string> setOptionLines;
  std::vector<std::pair<std::string, std::string>> engineOptions;
};

TEST_F(ConfigTest, ArgumentsAreJoinedWithSingleSpaces) {
  EXPECT_EQ(configFileNameFromArguments({"my", "engine.eng"}), "my engine.eng");
  EXPECT_EQ(configFileNameFromArguments({"  spaced.eng  "}), "spaced.eng");
  EXPECT_EQ(configFileNameFromArguments({}), "");
}

TEST_F(ConfigTest, MissingNamedFileFallsBackToTheDefaultFile) {
  writeFile(DefaultConfigFileName, "[ENGINE]\nName=Default\n");
  // Only the default file exists at this point. The same name is read again below once its file is
  // there, and then the named file wins.
  readConfiguration("my engine.eng");
  EXPECT_EQ(adapterConfig.engineName, "Default");

  writeFile("my engine.eng", "[ENGINE]\nName=Named\n");
  readConfiguration(configFileNameFromArguments({"my", "engine.eng"}));
  EXPECT_EQ(adapterConfig.engineName, "Named");

  adapterConfig.reset();
  readConfiguration("");
  EXPECT_EQ(adapterConfig.engineName, "Default");

  // a directory is no configuration file
  adapterConfig.reset();
  EXPECT_FALSE(readConfigFile(dir.path));
  readConfiguration(dir.path);
  EXPECT_EQ(adapterConfig.engineName, "Default");
}

TEST_F(ConfigTest, NoFileLeavesEveryDefault) {
  EXPECT_FALSE(readConfigFile("nothing.eng"));
  readConfiguration("");
  EXPECT_EQ(adapterConfig.engineName, EmptyText);
  EXPECT_EQ(adapterConfig.engineAuthor, EmptyText);
  EXPECT_EQ(adapterConfig.Program, EmptyText);
  EXPECT_EQ(adapterConfig.Hash, 2);
  EXPECT_EQ(adapterConfig.InitTime, 2);
  EXPECT_TRUE(adapterConfig.Ponder);
  EXPECT_TRUE(adapterConfig.Analyze);
  EXPECT_TRUE(adapterConfig.UseUndo);
  EXPECT_EQ(adapterConfig.Protocol, 2);
  EXPECT_FALSE(adapterConfig.TerminateHard);
  EXPECT_TRUE(isOptionVisible("Hash"));
  EXPECT_TRUE(setOptionLines.empty());
}

TEST_F(ConfigTest, SectionsAndKeysFollowTheirRules) {
  // Section names and the [ENGINE] keys match in either case, and spaces around keys and values
  // are trimmed. A key before the first section, a comment, a line without an equals sign and an
  // unknown [ENGINE] key leave no trace in the results.
  writeFile("test.eng",
            "Name=before any section\r\n"
            "; a comment\r\n"
            "[engine]\r\n"
            "  name =  My Engine  \r\n"
            "AUTHOR=Someone\r\n"
            "Program=ignored here\r\n"
            "no equals sign\r\n"
            "[options]\r\n"
            "Hash = 64\r\n"
            "InitString = new   post\r\n"
            "visible = Hash\r\n"
            "Logfile=\r\n"
            "[EXTRAS]\r\n"
            "Style=combo default Normal var Normal var Wild\r\n"
            "Resign = spin 0 -1000 1000 resign %i\r\n"
            "[OPTIONS]\r\n"
            "Style=Wild\r\n");
  ASSERT_TRUE(readConfigFile("test.eng"));
  EXPECT_EQ(adapterConfig.engineName, "My Engine");
  EXPECT_EQ(adapterConfig.engineAuthor, "Someone");
  EXPECT_FALSE(adapterConfig.visibilityListed);  // "visible" in [OPTIONS] is an ordinary key
  // Lines arrive in file order, and the second [OPTIONS] section simply continues the first. Inner
  // spaces survive, as in "new   post", and an empty value still produces a line, ending in the
  // space after "value".
  EXPECT_EQ(setOptionLines, (std::vector<std::string>{
                                "setoption name Hash value 64",
                                "setoption name InitString value new   post",
                                "setoption name visible value Hash",
                                "setoption name Logfile value ",
                                "setoption name Style value Wild",
                            }));
  // [EXTRAS] entries go to the other hook with their text unparsed, so "%i" stays as written.
  // Style is defined there before the later [OPTIONS] section sets it to Wild.
  EXPECT_EQ(engineOptions, (std::vector<std::pair<std::string, std::string>>{
                               {"Style", "combo default Normal var Normal var Wild"},
                               {"Resign", "spin 0 -1000 1000 resign %i"},
                           }));
}

TEST_F(ConfigTest, FilesFromOtherSystemsReadAlike) {
  // a UTF-8 byte order mark, CR-only line ends, no line end at the end
  for (const std::string& text :
       {std::string("\xEF\xBB\xBF[ENGINE]\r\nName=Kestrel\r\n[OPTIONS]\r\nHash=64\r\n"),
        std::string("[ENGINE]\rName=Kestrel\r[OPTIONS]\rHash=64\r"),
        std::string("\xEF\xBB\xBF[ENGINE]\nName=Kestrel\n[OPTIONS]\nHash=64")}) {
    // Each variant starts from defaults, otherwise a name left by the previous one could hide a
    // failed read.
    adapterConfig.reset();
    setOptionLines.clear();
    writeFile("test.eng", text);
    // A byte order mark left in place would hide the [ENGINE] header, and Name would then be
    // dropped as a key before any section. CR must also end a line by itself, or the third text
    // form would read as a single line.
    ASSERT_TRUE(readConfigFile("test.eng"));
    EXPECT_EQ(adapterConfig.engineName, "Kestrel") << text;
    EXPECT_EQ(setOptionLines, std::vector<std::string>{"setoption name Hash value 64"}) << text;
  }
}

TEST_F(ConfigTest, VisibleListMakesExactlyTheNamedOptionsVisible) {
  EXPECT_TRUE(isOptionVisible("Program"));
  // The list is split at commas, each name is trimmed and blank entries are dropped, so these four
  // pieces give three names.
  writeFile("test.eng", "[OPTIONS]\nVisible=Hash, Ponder , ,Help\n");
  ASSERT_TRUE(readConfigFile("test.eng"));
  EXPECT_EQ(adapterConfig.visibleOptions, (std::vector<std::string>{"Hash", "Ponder", "Help"}));
  for (const char* name : {"Hash", "Ponder", "Help"}) EXPECT_TRUE(isOptionVisible(name)) << name;
  // Names are compared exactly: a different case or a trailing space is enough to miss.
  for (const char* name : {"Program", "hash", "Ponder ", "Extras", ""})
    EXPECT_FALSE(isOptionVisible(name)) << name;
  // the list only grows
  addVisibleOptions("Program");
  EXPECT_TRUE(isOptionVisible("Program"));
  EXPECT_TRUE(isOptionVisible("Hash"));
  // an empty list still limits the options
  adapterConfig.reset();
  addVisibleOptions("");
  EXPECT_FALSE(isOptionVisible("Hash"));
}

TEST(ConfigLimits, NegativeWaitsCountAsZero) {
  adapterConfig.InitTime = -3;
  adapterConfig.Delay = -100;
  EXPECT_EQ(effectiveInitTime(), 0);
  EXPECT_EQ(effectiveDelay(), 0);
  // Both functions look at adapterConfig on each call, so the new values show at once and positive
  // ones pass unchanged.
  adapterConfig.InitTime = 4;
  adapterConfig.Delay = 25;
  EXPECT_EQ(effectiveInitTime(), 4);
  EXPECT_EQ(effectiveDelay(), 25);
  // This test has no fixture to clean up after it, and adapterConfig is shared with the other
  // tests in the program.
  adapterConfig.reset();
}

class LogTest : public ::testing::Test {
 protected:
  std::string path() const { return dir.file("test.log"); }
  TempDir dir;
};

TEST_F(LogTest, BufferedEntriesReachTheFileWhenLoggingStarts) {
  // Text already in the file must survive, so opening the log appends.
  writeFile(path(), "earlier run\r\n");
  LogFile log(path());
  log.logLine("Parlex 1.1", TagBanner);
  log.logLine("setoption name Logfile value true", TagFromGui);
  EXPECT_EQ(log.pendingCount(), 2u);
  log.setLogging(true);
  EXPECT_TRUE(log.isOpen());
  EXPECT_FALSE(log.isBuffering());
  log.logLine("uciok", TagToGui);
  log.setLogging(true);  // already open: nothing changes
  log.close();

  EXPECT_EQ(maskLogTimes(readFile(path())),
            "earlier run\r\n"
            "@ ** Adapter: Parlex 1.1\r\n"
            "@ C> setoption name Logfile value true\r\n"
            "@ C< uciok\r\n");
}

TEST_F(LogTest, EntriesBeforeALaterSwitchOnAreLost) {
  LogFile log(path());
  log.logLine("Parlex 1.1", TagBanner);
  // Saying no empties the buffer and also ends buffering, which is why the next entry is not held
  // either.
  log.setLogging(false);  // the configuration says no
  log.logLine("dropped", TagFromGui);
  EXPECT_EQ(log.pendingCount(), 0u);
  log.setLogging(true);  // the GUI says yes
  log.logLine("kept", TagFromGui);
  log.close();
  const std::string text = readFile(path());
  EXPECT_EQ(text.find("Parlex"), std::string::npos);
  EXPECT_EQ(text.find("dropped"), std::string::npos);
  EXPECT_EQ(maskLogTimes(text), "@ C> kept\r\n");
}

TEST_F(LogTest, EveryLineEndsInCrLfAndAMultiLineEntryHasOneHeader) {
  LogFile log(path());
  log.setLogging(true);
  log.logLine("a\r\nb", TagFromEngine);
  log.logLine("a\nb", TagFromEngine);
  log.logLine("", TagEngineNote);
  // Line ends inside an entry become CR LF whichever form they came in, and a final one is not
  // doubled: "post\n" closes with a single CR LF and no blank line follows.
  log.logLine("new\nlevel 0 5 0\npost\n", TagToEngine);
  log.close();
  EXPECT_EQ(maskLogTimes(readFile(path())),
            "@ S> a\r\nb\r\n"
            "@ S> a\r\nb\r\n"
            "@ S- \r\n"
            "@ S< new\r\nlevel 0 5 0\r\npost\r\n");
}

TEST_F(LogTest, HeaderCarriesSecondsMillisecondsAndTag) {
  // Milliseconds are padded to three digits, so 12034 gives 12.034 and 5 gives 0.005.
  EXPECT_EQ(LogFile::formatHeader(12034, "C>"), "12.034: C> ");
  EXPECT_EQ(LogFile::formatHeader(5, TagBanner), "0.005: ** Adapter: ");
  EXPECT_EQ(LogFile::formatHeader(1000, "S<"), "1.000: S< ");
}

TEST_F(LogTest, UnopenableFileTurnsLoggingOff) {
  LogFile log(dir.file("missing-dir/test.log"));
  log.logLine("pending", TagBanner);
  // A failed open also ends buffering and drops what was pending, so entries do not pile up for a
  // file that cannot be written.
  log.setLogging(true);
  EXPECT_FALSE(log.isOpen());
  EXPECT_FALSE(log.isBuffering());
  log.logLine("nowhere", TagFromGui);
  EXPECT_EQ(log.pendingCount(), 0u);
}

TEST_F(LogTest, ASecondAdapterOnTheSameLogIsRefused) {
  // as for two adapters started in one directory
  LogFile first(path());
  LogFile second(path());
  first.setLogging(true);
  second.setLogging(true);
  EXPECT_TRUE(first.isOpen());
  EXPECT_FALSE(second.isOpen());
  first.logLine("one", TagFromGui);
  // The refused log loses this entry, and the file holds only the lines of the first.
  second.logLine("two", TagFromGui);
  first.logLine("three", TagFromGui);
  first.close();
  EXPECT_EQ(maskLogTimes(readFile(path())), "@ C> one\r\n@ C> three\r\n");
  second.setLogging(false);
  second.restart();
  second.setLogging(true);  // free again
  EXPECT_TRUE(second.isOpen());
}

TEST_F(LogTest, BufferKeepsABoundedNumberOfEntries) {
  LogFile log(path());
  for (std::size_t i = 0; i < MaxPendingLogEntries + 5; ++i)
    log.logLine("entry " + std::to_string(i), TagFromGui);
  EXPECT_EQ(log.pendingCount(), MaxPendingLogEntries);
  log.setLogging(true);
  log.close();
  const std::string text = readFile(path());
  EXPECT_NE(text.find("C> entry 0\r\n"), std::string::npos);
  // The literals 9999 and 10000 tie this test to a limit of 10000 entries, so they must change
  // along with MaxPendingLogEntries.
  EXPECT_NE(text.find("C> entry 9999\r\n"), std::string::npos);
  EXPECT_EQ(text.find("C> entry 10000\r\n"), std::string::npos);  // the first ones are kept
}

TEST_F(LogTest, BufferKeepsABoundedNumberOfBytes) {
  // an engine flooding long lines before any Logfile setting
  LogFile log(path());
  const std::string longLine(1 << 20, 'x');
  for (int i = 0; i < 10; ++i) log.logLine(longLine, TagFromEngine);
  // The integer division gives the number of whole 1 MiB lines that fit within the byte limit, and
  // the count may not exceed it.
  EXPECT_LT(log.pendingCount(), MaxPendingLogBytes / longLine.size() + 1);
  // Turning away a long line does not close the buffer: a later, shorter entry is still taken, so
  // the written log can have gaps in the middle.
  log.logLine("short", TagFromGui);  // still fits
  log.setLogging(true);
  log.close();
  const std::string text = readFile(path());
  // The extra 4096 bytes leave room for headers and line ends.
  EXPECT_LE(text.size(), MaxPendingLogBytes + 4096);
  EXPECT_NE(text.find("C> short\r\n"), std::string::npos);
}

}  // namespace
