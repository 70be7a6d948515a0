// Protocol parsers of the translation, from tables of lines.
#include <gtest/gtest.h>

#include "host/adapter_config.h"
#include "host/words.h"
#include "uci/go.h"
#include "uci/options.h"
#include "xboard/engine_options.h"
#include "xboard/engine_start.h"
#include "xboard/features.h"
#include "xboard/thinking_line.h"

namespace {

// parseGoWords gets the line already split into words, with go itself as the first of them.
// Whatever the line does not name keeps its unset value, which is -1 for depth and false for
// ponder.
TEST(GoWords, ReadsEveryClockWordAndTheSearchmoves) {
  GoRequest go = parseGoWords(splitWords("go wtime 300000 btime 290000 winc 2000 binc 1000 movestogo 12"));
  EXPECT_EQ(go.whiteTimeMs, 300000);
  EXPECT_EQ(go.blackTimeMs, 290000);
  EXPECT_EQ(go.whiteIncrementMs, 2000);
  EXPECT_EQ(go.blackIncrementMs, 1000);
  EXPECT_EQ(go.movesToGo, 12);
  EXPECT_EQ(go.depth, -1);
  EXPECT_FALSE(go.ponder);

  // The explicit depth stays 6 although mate 3 follows it, which would give depth 5 on its own.
  go = parseGoWords(splitWords("go ponder nodes 5000 depth 6 mate 3 movetime 5000 infinite"));
  EXPECT_TRUE(go.ponder);
  EXPECT_TRUE(go.infinite);
  EXPECT_EQ(go.depth, 6);
  EXPECT_EQ(go.moveTimeMs, 5000);

  // the moves end at the next word of the go line
  go = parseGoWords(splitWords("go wtime 1000 searchmoves e2e4 d7d8q btime 5"));
  EXPECT_TRUE(go.searchMoves);
  EXPECT_EQ(go.searchMoveWords, (std::vector<std::string>{"e2e4", "d7d8q"}));
  // The btime behind the moves must still be read as a clock word; if the list ran on, it would
  // swallow both btime and its value.
  EXPECT_EQ(go.blackTimeMs, 5);
  // infinite takes no value, yet it has to end the move list just as a clock word does.
  go = parseGoWords(splitWords("go searchmoves e2e4 infinite"));
  EXPECT_TRUE(go.infinite);
  EXPECT_EQ(go.searchMoveWords, std::vector<std::string>{"e2e4"});

  // a node limit; a mate search is as deep as the mate (in plies)
  go = parseGoWords(splitWords("go nodes 25000 mate 3"));
  EXPECT_EQ(go.nodes, 25000);
  EXPECT_EQ(go.mateMoves, 3);
  // A mate in 3 takes 2 * 3 - 1 = 5 plies: three moves of the mating side and the two replies
  // between them.
  EXPECT_EQ(go.depth, 5);
  // The count is far beyond an int. The depth has to stop at 99 instead of wrapping when the moves
  // are turned into plies.
  go = parseGoWords(splitWords("go mate 99999999999"));
  EXPECT_EQ(go.depth, 99);

  // a value word missing at the end of the line
  go = parseGoWords(splitWords("go wtime"));
  EXPECT_EQ(go.whiteTimeMs, 0);
}

// One row for decideLevel: the inputs, then what each field of its decision must be. An empty
// command means that no level line is to be sent, and next is compared with the control the
// decision wants remembered.
struct LevelCase {
  const char* what;
  LevelInputs inputs;
  bool skip;
  bool restart;
  const char* command;
  // The three numbers stand in the order of the level command: moves per control, base minutes and
  // increment in seconds. So level 40 5 0 pairs with {40, 5, 0}.
  LevelCommand next;
};

// Inputs for the first go of a game. A -1 stands for a value the GUI did not send, and guiPlies
// says how many plies the position already has when the engine joins in.
LevelInputs fresh(int ownMs, int incrementMs = -1, int movesToGo = -1, int plies = 0) {
  LevelInputs in;
  in.freshGame = true;
  in.ownTimeMs = ownMs;
  in.sideIncrementMs = incrementMs;
  in.movesToGo = movesToGo;
  in.guiPlies = plies;
  // The remembered control is preset to five minutes. A row that expects {0, 5, 0} may therefore
  // just have left it alone, as the row without a clock does: it sends 1440 minutes and still ends
  // with {0, 5, 0}.
  in.lastLevel = {0, 5, 0};
  return in;
}

// Inputs for a go inside a running game, where the engine's remaining time is set against the
// GUI's. The default 40 and 39 plies leave the engine one ply behind, as when the opponent's last
// move has not been sent yet. The side increment keeps the default of LevelInputs.
LevelInputs running(int ownMs, int remainingMs, LevelCommand last, int mode, int movesToGo = -1,
                    int plies = 40, int enginePlies = 39) {
  LevelInputs in;
  in.freshGame = false;
  in.ownTimeMs = ownMs;
  in.engineRemainingMs = remainingMs;
  in.lastLevel = last;
  in.levelExtend = mode;
  in.movesToGo = movesToGo;
  in.guiPlies = plies;
  in.enginePlies = enginePlies;
  return in;
}

// Takes the inputs by value, so a table row can change the mode of a fresh() result in place.
// fresh() itself leaves levelExtend at its default.
LevelInputs withMode(LevelInputs in, int mode) {
  in.levelExtend = mode;
  return in;
}

// The fresh rows turn the GUI clock into a level command. 45000 ms round to 1 minute, 20000 ms are
// written as 0:20, and an increment loses its part of a second, so 1999 ms give 1. A movestogo is
// completed from the plies: 60 plies are 30 moves, and 30 played plus 10 to go make 40.
TEST(LevelStep, AnnouncesTheControlTheGuiClockShows) {
  // The running rows weigh the two clocks. 250000 against 241000 ms is 9 seconds apart and is
  // skipped. 400000 against 100000 leaves 300000 ms, just the 5 minutes of {40, 5, 0}, so a
  // control was added and no command is due. After {40, 2, 0} the same gap does not fit:
  // progressive sends level 40 5 0, failsafe asks for a restart.
  const LevelCase cases[] = {
      {"five minutes each", fresh(300000), false, false, "level 0 5 0", {0, 5, 0}},
      {"rounded to a minute, increment", fresh(45000, 2000), false, false, "level 0 1 2", {0, 1, 2}},
      {"an increment below a second is not promised",
       fresh(60000, 600),
       false,
       false,
       "level 0 1 0",
       {0, 1, 0}},
      {"nor the part of a second above it", fresh(60000, 1999), false, false, "level 0 1 1", {0, 1, 1}},
      {"under a minute in seconds", fresh(20000), false, false, "level 0 0:20 0", {0, 0, 0}},
      {"no clock at all", fresh(-1), false, false, "level 0 1440 0", {0, 5, 0}},
      {"moves still to transfer, progressive",
       fresh(300000, -1, 10, 60),
       false,
       false,
       "level 40 5 0",
       {40, 5, 0}},
      {"moves still to transfer, strict",
       withMode(fresh(300000, -1, 10, 60), LevelStrict),
       false,
       false,
       "level 40 5 0",
       {40, 5, 0}},
      {"progressive passes movestogo on",
       running(400000, 100000, {40, 5, 0}, LevelProgressive, 30, 20, 19),
       false,
       false,
       "level 30 5 0",
       {30, 5, 0}},
      {"strict fits the count to the move number",
       running(400000, 100000, {40, 5, 0}, LevelStrict, 30, 20, 19),
       false,
       false,
       "",
       {40, 5, 0}},
      {"engine clock agrees",
       running(250000, 255000, {0, 5, 0}, LevelProgressive),
       true,
       false,
       "",
       {0, 5, 0}},
      {"within ten seconds",
       running(250000, 241000, {0, 5, 0}, LevelProgressive),
       true,
       false,
       "",
       {0, 5, 0}},
      {"control added, progressive",
       running(400000, 100000, {40, 5, 0}, LevelProgressive, 40, 80, 79),
       false,
       false,
       "",
       {40, 5, 0}},
      {"new control, progressive",
       running(400000, 100000, {40, 2, 0}, LevelProgressive, 40, 80, 79),
       false,
       false,
       "level 40 5 0",
       {40, 2, 0}},
      {"new control, failsafe restarts",
       running(400000, 100000, {40, 2, 0}, LevelFailsafe, 40, 80, 79),
       false,
       true,
       "",
       {40, 2, 0}},
      {"engine has more than the GUI",
       running(10000, 100000, {0, 5, 60}, LevelProgressive),
       true,
       false,
       "",
       {0, 5, 60}},
  };
  // Two rows differ only in their mode, with 30 moves to go after 20 plies. Strict counts 10 moves
  // played plus 30 and finds the remembered 40, so it sends nothing; progressive announces the
  // bare 30.
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.what);
    LevelDecision decision = decideLevel(c.inputs);
    // Skipping and sending nothing are separate results. The row with the added control has an
    // empty command and still must not skip.
    EXPECT_EQ(decision.skip, c.skip);
    EXPECT_EQ(decision.restartGame, c.restart);
    EXPECT_EQ(decision.command, c.command);
    // The remembered control is not simply the command just sent: the 0:20 row remembers 0
    // minutes, and the progressive row for a new control sends 5 minutes but keeps {40, 2, 0}.
    EXPECT_EQ(decision.nextLastLevel, c.next);
  }
}

TEST(LevelStep, NeverWrapsIntoHugeBaseTimes) {
  // a fresh game after a control with a large increment, the GUI clock below it
  LevelInputs in = fresh(10000);
  // The 60 seconds of increment remembered here are more than the 10 seconds on the clock, so a
  // base time less that increment would fall below zero. It has to stop at 0:00.
  in.lastLevel = {0, 5, 60};
  EXPECT_EQ(decideLevel(in).command, "level 0 0:00 0");

  // the largest values a GUI can write
  LevelInputs extreme = fresh(2147483647, 2147483647, 2147483647, 1000);
  extreme.levelExtend = LevelStrict;
  // 2147483647 ms are 35791 whole minutes and, as an increment, 2147483 whole seconds. The 500
  // moves of the 1000 plies cannot be added to the largest int, so the move count stays at that
  // limit.
  EXPECT_EQ(decideLevel(extreme).command, "level 2147483647 35791 2147483");
}

// One line of engine output and the values expected from it. Where valid is false the parser must
// return nothing and the numbers are not looked at. moves is only the count of the move words, not
// their text.
struct ThinkingCase {
  const char* line;
  bool valid;
  int depth;
  int score;
  long long timeMs;
  long long nodes;
  size_t moves;
};

TEST(ThinkingLines, ReadDepthScoreTimeNodesAndMoves) {
  // The leading numbers are depth, score, time in hundredths of a second and nodes, so a time of
  // 80 becomes 800 ms. All four must be there and be numbers: three are too few, x5 is none, and a
  // negative node count is refused. A sign before the score and uneven spacing do no harm.
  const ThinkingCase cases[] = {
      {"12 35 80 400 e2e4 e7e5 g1f3", true, 12, 35, 800, 400, 3},
      {" 9    -120     5    12345 d2d4", true, 9, -120, 50, 12345, 1},
      {"10 +15 0 77", true, 10, 15, 0, 77, 0},
      {"12000 35 80 400", true, 12, 35, 800, 400, 0},  // depth in thousandths
      {"pondering e2e4 12 [ 6- 6]", false, 0, 0, 0, 0, 0},
      {"12 35 80", false, 0, 0, 0, 0, 0},
      {"12 x5 80 400 e2e4", false, 0, 0, 0, 0, 0},
      {"Illegal move: e2e5", false, 0, 0, 0, 0, 0},
      {"12 35 80 -400", false, 0, 0, 0, 0, 0},
  };
  for (const ThinkingCase& c : cases) {
    SCOPED_TRACE(c.line);
    std::optional<ThinkingLine> t = parseThinkingLine(splitWords(c.line));
    ASSERT_EQ(t.has_value(), c.valid);
    // The assertion above has settled that this rejection was expected, so no field is left to
    // compare.
    if (!t) continue;
    EXPECT_EQ(t->depth, c.depth);
    EXPECT_EQ(t->score, c.score);
    EXPECT_EQ(t->timeMs, c.timeMs);
    EXPECT_EQ(t->nodes, c.nodes);
    EXPECT_EQ(t->moveWords.size(), c.moves);
  }
  // The score to print is passed apart from the parsed line, so it need not be the engine's own
  // number. The rate is 400 nodes in 800 ms, which makes 500 a second.
  ThinkingLine t = *parseThinkingLine(splitWords("12 35 80 400"));
  EXPECT_EQ(formatThinkingInfo(t, 35), "info depth 12 score cp 35 time 800 nodes 400 nps 500");
  // no rate over no time
  t = *parseThinkingLine(splitWords("8 0 0 400"));
  EXPECT_EQ(formatThinkingInfo(t, 0), "info depth 8 score cp 0 time 0 nodes 400");
  // enormous node counts do not overflow the rate
  t = *parseThinkingLine(splitWords("8 0 0 99999999999999999999999"));
  // Calls nodesPerSecond directly, because the info line leaves the rate out when the time is 0.
  // The check asks only for a positive result, as an overflow would show up as a negative one.
  EXPECT_GT(nodesPerSecond(t.nodes, t.timeMs), 0);
}

// Mate scores in both conventions become UCI mates, exact for every
// distance; everything between stays centipawns.
TEST(ThinkingLines, MateScoresBecomeMates) {
  // Checks both conventions side by side: for a mate in 3 the scores 32760 and 100003 must both
  // give mate 3, and their negatives mate -3.
  for (int moves = 1; moves <= 30; ++moves) {
    SCOPED_TRACE(moves);
    const std::string mating = "mate " + std::to_string(moves);
    const std::string mated = "mate -" + std::to_string(moves);
    // duskwing: 32766 - 2M mating in M, -32766 + 2M mated in M
    EXPECT_EQ(uciScore(32766 - 2 * moves), mating);
    EXPECT_EQ(uciScore(-32766 + 2 * moves), mated);
    // the protocol: 100000 + M and -100000 - M
    EXPECT_EQ(uciScore(100000 + moves), mating);
    EXPECT_EQ(uciScore(-100000 - moves), mated);
  }
  // 32000 is the lowest score read as a mate: 32766 - 32000 = 766, halved to 383. Odd distances
  // round up, so -32763 with a distance of 3 is mate -2. A distance of 0, as in 32766 and 100000,
  // is shown as mate 1. Scores from 32767 to 99999 lie between the two conventions and are
  // centipawns again.
  const struct {
    int shown;
    const char* uci;
  } edges[] = {
      {0, "cp 0"},           {35, "cp 35"},       {-120, "cp -120"},     {31999, "cp 31999"},
      {-31999, "cp -31999"}, {32000, "mate 383"}, {-32000, "mate -383"}, {32766, "mate 1"},
      {32767, "cp 32767"},   {99999, "cp 99999"}, {-99999, "cp -99999"}, {100000, "mate 1"},
      {32765, "mate 1"},     {-32763, "mate -2"},
  };
  // These rows have no SCOPED_TRACE, so the shown score is streamed to tell which of them failed.
  for (const auto& e : edges) EXPECT_EQ(uciScore(e.shown), e.uci) << e.shown;
}

TEST(ThinkingLines, FailHighAndFailLowLinesAreBounds) {
  // A mark at the end of the moves is no move and must not be counted as one. One or two
  // exclamation marks make the score a lower bound, two question marks an upper bound. The rate is
  // cut, not rounded: 741452 nodes in 110 ms give 6740472.
  const struct {
    const char* line;
    const char* info;
    size_t moves;
  } cases[] = {
      {"14 1 11 741452 e2e4 !!", "info depth 14 score cp 1 lowerbound time 110 nodes 741452 nps 6740472", 1},
      {"14 -30 11 741452 e2e4 ??", "info depth 14 score cp -30 upperbound time 110 nodes 741452 nps 6740472",
       1},
      {"9 20 10 100 d2d4 !", "info depth 9 score cp 20 lowerbound time 100 nodes 100 nps 1000", 1},
      {"9 20 10 100 d2d4 d7d5", "info depth 9 score cp 20 time 100 nodes 100 nps 1000", 2},
      {"14 32756 11 100 e2e4 !!", "info depth 14 score mate 5 lowerbound time 110 nodes 100 nps 909", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::optional<ThinkingLine> t = parseThinkingLine(splitWords(c.line));
    ASSERT_TRUE(t);
    // The parsed score is handed back unchanged, so 32756 becomes (32766 - 32756) / 2 = mate 5.
    // The bound word has to follow a mate score too.
    EXPECT_EQ(formatThinkingInfo(*t, t->score), c.info);
    EXPECT_EQ(t->moveWords.size(), c.moves);
  }
}

TEST(StatusLines, ReadTheStat01Fields) {
  // The time is in hundredths of a second here as well, so 150 becomes 1500 ms.
  std::optional<StatusLine> s = parseStatusLine(splitWords("stat01: 150 45000 9 12 30 g1f3"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->timeMs, 1500);
  EXPECT_EQ(s->nodes, 45000);
  EXPECT_EQ(s->depth, 9);
  EXPECT_TRUE(s->hasMoveNumber);
  // The number of the move being searched is the total less the moves left: 30 - 12 = 18.
  EXPECT_EQ(s->moveNumber, 18);
  EXPECT_EQ(s->moveWord, "g1f3");
  // The short form ends after the depth, which is given in thousandths here. Without the two move
  // counts there is no move number to work out.
  s = parseStatusLine(splitWords("stat01: 0 10 11000"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->depth, 11);
  EXPECT_FALSE(s->hasMoveNumber);
  // The three numbers are in the right places, so the label alone must lead to the refusal.
  EXPECT_FALSE(parseStatusLine(splitWords("stat02: 1 2 3")));
}

// A feature line and its pairs in the order they were announced. Quoted values keep their quotes,
// so whoever shows such a value has to take them off.
struct FeatureCase {
  const char* line;
  std::vector<std::pair<std::string, std::string>> expected;
};

TEST(FeatureLines, SplitIntoKeysAndValuesWithQuotedNames) {
  // A quoted value runs to its closing quote, spaces and equals signs included; otherwise the
  // done=0 inside an option text would pass for an answer in the handshake. Without a closing
  // quote it takes the rest of the line. A key with nothing after the equals sign is kept with an
  // empty value.
  const FeatureCase cases[] = {
      {"feature setboard=1 usermove=1 done=1", {{"setboard", "1"}, {"usermove", "1"}, {"done", "1"}}},
      {"feature myname=\"Deep Blue Sea\" done=1", {{"myname", "\"Deep Blue Sea\""}, {"done", "1"}}},
      {"feature variants=\"normal, suicide\" done=1", {{"variants", "\"normal, suicide\""}, {"done", "1"}}},
      {"feature variants=\"normal\" ping=1", {{"variants", "\"normal\""}, {"ping", "1"}}},
      {"feature option=\"Style -combo Solid /// Risky\" done=0",
       {{"option", "\"Style -combo Solid /// Risky\""}, {"done", "0"}}},
      // words of a quoted text are no features, whatever they look like
      {"feature option=\"Notation -string san=1\" option=\"Wait -combo done=0 /// x\" done=1",
       {{"option", "\"Notation -string san=1\""}, {"option", "\"Wait -combo done=0 /// x\""}, {"done", "1"}}},
      {"feature myname=Plain done=1", {{"myname", "Plain"}, {"done", "1"}}},
      {"feature myname= done=1", {{"myname", ""}, {"done", "1"}}},
      {"feature myname=\"Unclosed name", {{"myname", "\"Unclosed name"}}},
      {"feature", {}},
  };
  for (const FeatureCase& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<FeatureAnnouncement> features = readFeatureAnnouncements(c.line);
    // The loop indexes both lists with the same counter, so a difference in length has to end the
    // test first.
    ASSERT_EQ(features.size(), c.expected.size());
    for (size_t i = 0; i < features.size(); ++i) {
      EXPECT_EQ(features[i].key, c.expected[i].first);
      EXPECT_EQ(features[i].value, c.expected[i].second);
    }
  }
}

TEST(FeatureLines, EgtNamesTheTableKindsTheEngineReads) {
  // The list is searched for the whole word, with or without quotes and with a space after the
  // comma or not. gaviotax is another word and does not count.
  const std::pair<const char*, bool> cases[] = {
      {"feature egt=\"gaviota\" done=1", true},
      {"feature egt=\"nalimov,gaviota\"", true},
      {"feature egt=\"scorpio, gaviota\"", true},
      {"feature egt=gaviota", true},
      {"feature egt=\"nalimov\"", false},
      {"feature egt=\"gaviotax,nalimov\"", false},
      {"feature egt=\"\"", false},
      {"feature option=\"Tables -string egt=gaviota\"", false},
      {"feature egt=\"gaviota\" egt=\"nalimov\"", false},  // the last announcement holds
  };
  for (const auto& [line, gaviota] : cases) {
    // The negotiated features are global. Without the reset a true from an earlier row would last
    // into the row whose egt stands only inside an option text and so announces nothing.
    resetNegotiatedFeatures();
    for (const FeatureAnnouncement& feature : readFeatureAnnouncements(line)) applyFeature(feature);
    EXPECT_EQ(engineReadsGaviota.load(), gaviota) << line;
  }
  // Leaves the global state clean for the tests that run later in the same process.
  resetNegotiatedFeatures();
}

TEST(SetOptionLines, JoinNameAndValueWordsWithSingleSpaces) {
  // The word value ends the name. With nothing after it hasValue is still true and the text empty,
  // which is not the same as the Help line, where the word is missing. When it comes right after
  // name, the option name is empty.
  struct Case {
    const char* line;
    const char* name;
    bool hasValue;
    const char* value;
  } cases[] = {
      {"setoption name Hash value 64", "Hash", true, "64"},
      {"setoption name My  Own   Option value two  words", "My Own Option", true, "two words"},
      {"setoption name Help", "Help", false, ""},
      {"setoption name Clear Hash", "Clear Hash", false, ""},
      {"setoption name InitString value", "InitString", true, ""},
      {"setoption name value 5", "", true, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SetOptionRequest request = parseSetOption(c.line);
    EXPECT_EQ(request.name, c.name);
    EXPECT_EQ(request.hasValue, c.hasValue);
    EXPECT_EQ(request.value, c.value);
  }
}

// %i and %s both take the value as text. Once one is filled the later ones stay as they are, a
// doubled percent sign becomes a single one, and a lone one at the end is kept.
TEST(Templates, FillTheFirstPlaceholderOnly) {
  EXPECT_EQ(fillTemplate("hash %i", "64"), "hash 64");
  EXPECT_EQ(fillTemplate("set-style %s", "Risky"), "set-style Risky");
  EXPECT_EQ(fillTemplate("%s and %s", "a"), "a and %s");
  EXPECT_EQ(fillTemplate("100%% %i %d", "7"), "100% 7 %d");
  EXPECT_EQ(fillTemplate("trailing %", "x"), "trailing %");
}

// A configuration entry, the option it should become and the line that advertises it. Where
// defined is false the remaining columns are fillers and are not compared.
struct DefinitionCase {
  const char* key;
  const char* value;
  bool defined;
  ExtraOptionKind kind;
  const char* commandTemplate;
  const char* defaultText;
  const char* lowText;
  const char* highText;
  const char* line;
};

TEST(EngineOptionDefinitions, ReadKindTemplateAndTexts) {
  // The value is split at the bars into command, kind, default and the texts of that kind. A combo
  // keeps its choices joined in lowText, a spin has its limits in lowText and highText, a check
  // the words for off and on. A spin needs both limits, so hash|spin|16|1 is no option.
  const DefinitionCase cases[] = {
      {"Style", "set-style|combo|Normal|Solid|Normal|Risky", true, ExtraOptionKind::Combo, "set-style %s",
       "Normal", "Solid|Normal|Risky", "",
       "option name Style type combo default Normal var Solid var Normal var Risky"},
      {"Hash", "hash|spin|16|1|1024", true, ExtraOptionKind::Spin, "hash %i", "16", "1", "1024",
       "option name Hash type spin default 16 min 1 max 1024"},
      {"Resign", "resign %s|check|false|off|on", true, ExtraOptionKind::Check, "resign %s", "false", "off",
       "on", "option name Resign type check default false"},
      {"Clear", "new|button", true, ExtraOptionKind::Button, "new", "", "", "",
       "option name Clear type button"},
      {"Path", "tbpath|string", true, ExtraOptionKind::String, "tbpath %s", "<empty>", "", "",
       "option name Path type string default <empty>"},
      {"Lines", "echo\\n%s|string|x", true, ExtraOptionKind::String, "echo\n%s", "x", "", "",
       "option name Lines type string default x"},
      // an empty command part shifts the fields: the kind is read from the default
      {"Shifted", "|spin|16|1|1024", false, ExtraOptionKind::Button, "", "", "", "", ""},
      {"Short", "hash|spin|16|1", false, ExtraOptionKind::Button, "", "", "", "", ""},
      {"Odd", "hash|slider|1|2|3", false, ExtraOptionKind::Button, "", "", "", "", ""},
      {"", "hash|spin|16|1|1024", false, ExtraOptionKind::Button, "", "", "", "", ""},
  };
  for (const DefinitionCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    std::optional<ExtraOption> option = readEngineOptionDefinition(c.key, c.value);
    ASSERT_EQ(option.has_value(), c.defined);
    if (!option) continue;
    EXPECT_EQ(option->kind, c.kind);
    // A command without a placeholder gets one that suits its kind: hash becomes hash %i for a
    // spin, tbpath becomes tbpath %s for a string, and a button gets none. One that is already
    // there, as in resign %s, is not doubled. An escaped line break turns into a real one.
    EXPECT_EQ(option->commandTemplate, c.commandTemplate);
    EXPECT_EQ(option->defaultText, c.defaultText);
    EXPECT_EQ(option->lowText, c.lowText);
    EXPECT_EQ(option->highText, c.highText);
    EXPECT_EQ(engineOptionLine(*option), c.line);
  }
}

TEST(EngineOptionValues, GiveTheCommandToSend) {
  ExtraOption style = *readEngineOptionDefinition("Style", "set-style|combo|Normal|Solid|Normal|Risky");
  // These choices are numbers themselves, which shows whether a value is taken as a choice or as
  // an index first.
  ExtraOption sizes = *readEngineOptionDefinition("Sizes", "size|combo|1|1|2|4");
  ExtraOption resign = *readEngineOptionDefinition("Resign", "resign|check|false|off|on");
  ExtraOption hash = *readEngineOptionDefinition("Hash", "hash|spin|16|1|1024");
  ExtraOption path = *readEngineOptionDefinition("Path", "tbpath|string");
  ExtraOption clear = *readEngineOptionDefinition("Clear", "new|button");
  // With the readfile marker in place of a command, the chosen text names a pre setup file to read
  // and is not sent to the engine.
  ExtraOption book = *readEngineOptionDefinition("Book", "<readfile>|combo|none|none|book1|book2");
  // A combo value is compared with the choices first and then read as an index from 0. So 2 in
  // Solid, Normal, Risky is Risky, while 4 for Sizes is the choice 4. A number that is neither,
  // such as 7 or 3, does nothing, but an unknown word is passed on. A button ignores its value,
  // and a string may be emptied.
  struct Case {
    const ExtraOption* option;
    const char* value;
    EngineOptionAction::Kind kind;
    const char* text;
  } cases[] = {
      {&style, "Risky", EngineOptionAction::SendCommand, "set-style Risky"},
      {&style, "2", EngineOptionAction::SendCommand, "set-style Risky"},
      {&style, "7", EngineOptionAction::Nothing, ""},
      {&style, "", EngineOptionAction::Nothing, ""},
      {&style, "Wild", EngineOptionAction::SendCommand, "set-style Wild"},
      {&sizes, "4", EngineOptionAction::SendCommand, "size 4"},
      {&sizes, "3", EngineOptionAction::Nothing, ""},
      {&resign, "1", EngineOptionAction::SendCommand, "resign on"},
      {&resign, "true", EngineOptionAction::SendCommand, "resign on"},
      {&resign, "false", EngineOptionAction::SendCommand, "resign off"},
      {&resign, "", EngineOptionAction::Nothing, ""},
      {&hash, "64", EngineOptionAction::SendCommand, "hash 64"},
      {&hash, "  -3x", EngineOptionAction::SendCommand, "hash -3"},
      {&hash, "", EngineOptionAction::Nothing, ""},
      {&path, "<empty>", EngineOptionAction::SendCommand, "tbpath "},
      {&path, "/tb one", EngineOptionAction::SendCommand, "tbpath /tb one"},
      {&clear, "", EngineOptionAction::SendCommand, "new"},
      {&clear, "anything", EngineOptionAction::SendCommand, "new"},
      {&book, "book1", EngineOptionAction::ReadPreSetup, "book1"},
      {&book, "2", EngineOptionAction::ReadPreSetup, "book2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option->name + " = " + c.value);
    EngineOptionAction action = engineOptionAction(*c.option, c.value);
    EXPECT_EQ(action.kind, c.kind);
    // For Nothing there is no text to rely on, so only the kind is checked.
    if (action.kind != EngineOptionAction::Nothing) {
      EXPECT_EQ(action.text, c.text);
    }
  }
}

TEST(EngineCommandLine, CarriesTheHashCommandOnlyWhenAsked) {
  // adapterConfig is global, so the test resets it here and again at its end; settings left by
  // another test would change the command line.
  adapterConfig.reset();
  // Only the outer spaces go. The inner ones have to stay, as one of them belongs to the path.
  adapterConfig.Program = "  /opt/engines/my engine -x  ";
  adapterConfig.HashCommand = "-hash %i";
  adapterConfig.Hash = 64;
  EXPECT_EQ(engineCommandLine(), "/opt/engines/my engine -x");
  adapterConfig.HashOnCommandline = true;
  EXPECT_EQ(engineCommandLine(), "/opt/engines/my engine -x -hash 64");
  // With the switch still on but no hash command, nothing may be appended, not even a space.
  adapterConfig.HashCommand = EmptyText;
  EXPECT_EQ(engineCommandLine(), "/opt/engines/my engine -x");
  adapterConfig.HashCommand = "memory %i%%";
  EXPECT_EQ(formatHashCommand(), "memory 64%");
  adapterConfig.reset();
}

TEST(DecimalText, ReadsLikeTheProtocolPeers) {
  // Reads leading spaces, a sign and digits up to the first other character, and gives 0 when
  // there are no digits. Numbers too large for an int stop at its ends. The lowest int is written
  // as a difference because its digits alone do not fit an int.
  const std::pair<const char*, int> cases[] = {
      {"64", 64},
      {"  -12abc", -12},
      {"+7", 7},
      {"abc", 0},
      {"", 0},
      {"99999999999999", 2147483647},
      {"-99999999999999", -2147483647 - 1},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(readDecimal(text), value) << text;
}

}  // namespace
