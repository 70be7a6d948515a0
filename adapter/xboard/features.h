// Features an xboard engine announces during its handshake, and the values
// negotiated from them (kept in host/adapter_state.h, where every
// translation unit reads them).
#pragma once

#include <string>
#include <vector>

#include "host/adapter_state.h"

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
