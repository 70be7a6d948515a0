#pragma once
// Start-up of the engine process: the banner, the defaults, the tables, the
// new game, the default transposition table and the settings file. Run once
// before the main loop, and by each batch mode before its work.
void initialize();
