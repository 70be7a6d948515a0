// Features an xboard engine announces during its handshake, and the values
// negotiated from them. The values are written by the engine reader thread
// while the start sequence waits, and read by every translation unit.
#pragma once

#include <atomic>
#include <string>
#include <vector>

// Negotiated features
extern std::atomic<bool> engineUsesSan;       // feature san
extern std::atomic<bool> engineWantsColors;   // feature colors
extern std::atomic<bool> engineWantsTime;     // feature time
extern std::atomic<bool> engineWantsUsermove; // feature usermove
extern std::atomic<bool> featureDonePending;  // feature done=0 seen, done=1 not yet
extern std::atomic<bool> featureDoneAnnounced; // feature done=1 seen since the handshake began
extern std::atomic<bool> engineReadsGaviota;  // feature egt names gaviota
extern std::atomic<bool> engineReadsSyzygy;   // feature egt names syzygy
extern std::atomic<bool> engineAnswersPing;   // feature ping: ping N is answered by pong N
// feature smp: it takes cores N.
extern std::atomic<bool> engineSearchesOnCores;
// feature memory: it takes memory N, which it gets when no HashCommand is set.
extern std::atomic<bool> engineTakesMemory;

// One key=value word of a feature line; the value keeps its quotes.
struct FeatureAnnouncement {
  std::string key;
  std::string value;
};

// Reading
std::vector<FeatureAnnouncement> readFeatureAnnouncements(const std::string& line);

// Applying: sets the negotiated values and the settings features override
// (Edit, Analyze, the engine name), then accepts every key.
void applyFeature(const FeatureAnnouncement& feature);
void parseFeatureLine(const std::string& line);

// The engine's name from its myname feature: the quotes of the value taken off.
std::string engineNameFromFeature(const std::string& value);

// Back to the defaults a freshly started engine gets.
void resetNegotiatedFeatures();
