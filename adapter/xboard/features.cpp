/*
 * Splits an engine's feature line into keys and values, stores the known ones in shared flags or
 * adapterConfig, and answers each pair. parseFeatureLine drives this in line order, applying a
 * pair before its "accepted" goes out. A feature the engine doesn't name keeps its earlier value,
 * so resetNegotiatedFeatures has to run before a new engine's lines are read.
 */
#include "xboard/features.h"

#include "host/adapter_config.h"
#include "host/send.h"
#include "host/text_helpers.h"
#include "host/words.h"

namespace {

// A quoted value may span several words; it ends with the word that ends
// in a double quote. Its words are text, never features of their own (an
// option's default may read san=1). A value that does not open with a quote
// is one word, so that an engine's unquoted name cannot swallow the
// features after it.
std::string gatherQuotedValue(const std::string& first, const std::vector<std::string>& words, size_t& i) {
  std::string value = first;
  // From here i is the caller's own index: each word joined moves it on, so the caller resumes
  // after the value. The words "Foo, Bar and 1.0" become one value, joined by single spaces. A
  // lone quote opens a value but cannot close it, and without a closing quote the rest of the line
  // is taken.
  if (value.empty() || value[0] != '"') return value;
  while ((value.size() < 2 || value.back() != '"') && i + 1 < words.size()) value += " " + words[++i];
  return value;
}

std::string unquoted(const std::string& value) {
  // A lone quote is both front and back; the size test returns it unchanged.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    return value.substr(1, value.size() - 2);
  return value;
}

// egt="gaviota,nalimov": the table kinds the engine reads, comma-separated.
bool namesTableKind(const std::string& quoted, const char* kind) {
  // For "gaviota, syzygy" the first piece ends at comma 7 and the next starts at 8, its blank
  // trimmed. Pieces must match whole, so a longer name containing kind does not count.
  const std::string value = unquoted(quoted);
  size_t start = 0;
  for (;;) {
    size_t comma = value.find(',', start);
    if (trimText(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start)) == kind)
      return true;
    if (comma == std::string::npos) return false;
    start = comma + 1;
  }
}

void setFlagFeature(std::atomic<bool>& flag, const std::string& value) {
  // Any other value leaves the flag as it was.
  if (value == "1") flag = true;
  else if (value == "0") flag = false;
}

}  // namespace

std::vector<FeatureAnnouncement> readFeatureAnnouncements(const std::string& line) {
  std::vector<std::string> words = splitWords(line);
  std::vector<FeatureAnnouncement> features;
  // Word 0 is the command itself.
  for (size_t i = 1; i < words.size(); ++i) {
    size_t equals = words[i].find('=');
    // A word without an equals sign yields no pair, so it gets no answer either. The first sign
    // splits, so a value may contain more of them.
    if (equals == std::string::npos) continue;
    FeatureAnnouncement feature{trimText(words[i].substr(0, equals)), trimText(words[i].substr(equals + 1))};
    feature.value = gatherQuotedValue(feature.value, words, i);
    features.push_back(feature);
  }
  return features;
}

void applyFeature(const FeatureAnnouncement& feature) {
  const std::string& key = feature.key;
  const std::string& value = feature.value;
  if (key == "setboard") {
    if (value == "1") adapterConfig.Edit = EditSetboard;
    else if (value == "0") adapterConfig.Edit = EditEdit;
  } else if (key == "san") {
    setFlagFeature(engineUsesSan, value);
  } else if (key == "colors") {
    setFlagFeature(engineWantsColors, value);
  } else if (key == "time") {
    setFlagFeature(engineWantsTime, value);
  } else if (key == "usermove") {
    setFlagFeature(engineWantsUsermove, value);
  } else if (key == "analyze") {
    if (value == "1") adapterConfig.Analyze = true;
    else if (value == "0") adapterConfig.Analyze = false;
  } else if (key == "done") {
    // Both flags are needed: the handshake's extra wait ends when featureDonePending clears, while
    // a probe also has to notice a done=1 that no done=0 preceded.
    if (value == "1") {
      featureDonePending = false;
      featureDoneAnnounced = true;
    } else if (value == "0") {
      featureDonePending = true;
    }
  } else if (key == "smp") {
    setFlagFeature(engineSearchesOnCores, value);
  } else if (key == "memory") {
    setFlagFeature(engineTakesMemory, value);
  } else if (key == "ping") {
    setFlagFeature(engineAnswersPing, value);
  } else if (key == "egt") {
    // Both kinds are set anew each time, so a later egt that leaves one out turns it off.
    engineReadsGaviota = namesTableKind(value, "gaviota");
    engineReadsSyzygy = namesTableKind(value, "syzygy");
  } else if (key == "myname") {
    adapterConfig.engineName = engineNameFromFeature(value);
  }
}

void parseFeatureLine(const std::string& line) {
  // every feature is accepted, understood or not
  for (const FeatureAnnouncement& feature : readFeatureAnnouncements(line)) {
    applyFeature(feature);
    sendToEngine("accepted " + feature.key);
  }
}

std::string engineNameFromFeature(const std::string& value) { return trimText(unquoted(value)); }

void resetNegotiatedFeatures() {
  engineUsesSan = false;
  // Colors and time start on, as the protocol assumes them unless the engine declines.
  engineWantsColors = true;
  engineWantsTime = true;
  engineWantsUsermove = false;
  featureDonePending = false;
  featureDoneAnnounced = false;
  engineTakesMemory = false;
  engineReadsGaviota = false;
  engineReadsSyzygy = false;
  engineAnswersPing = false;
  engineSearchesOnCores = false;
}
