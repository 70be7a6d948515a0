#pragma once
// The search's reports as xboard lines: the thinking line (or the ICS
// whisper at the end of a search), the fail-high notice, the statistics
// after a search for the engine's move and the status line of ".".
// Start-up installs them into searchReports (output.h).
void installXboardReports();
