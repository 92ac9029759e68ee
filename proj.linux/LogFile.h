#pragma once
#include <string>

// The program's diagnostic lines (whatever the engine and the scene print on standard output) go to
// folder/tavrin.log, and to standard error as well when TAVRIN_DEBUG=1; standard output stays quiet.
// Without a usable folder they go nowhere.
void openLog(const std::string& folder);
// Empties the log: called once this run holds the instance lock, so a second start never empties the running
// one's log. Does nothing when openLog was not called.
void restartLog();
// Flushes what is pending and ends the copying; standard output then goes nowhere.
void closeLog();
