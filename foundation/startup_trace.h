#pragma once

// Marks on the way from the start of the process to the first sound, for timing the
// start-up from outside: with TG_STARTUP_TRACE naming a file, each mark appends one line
// "<CLOCK_MONOTONIC ns> <what>" there (the clock of the null audio device's marks, so a
// benchmark lines both up). Without the variable a mark costs one test of a flag.
void StartupMark(const char* what);
