// The audio of a generated sample book: speech from espeak-ng encoded to MP3 by lame, or
// in fast mode a short silent WAVE per section with estimated clip times.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample_book.h"

namespace samplebook {

struct Pcm {
  int sampleRate = 0;
  std::vector<std::int16_t> samples;  // mono
};

// Writes each section's audio file and gives every phrase its clip.
void MakeAudio(Book& book);

// 16-bit mono PCM WAVE files, as espeak-ng writes them.
Pcm ReadWave(const std::string& path);
void WriteWave(const std::string& path, const Pcm& pcm);

// Runs a program with an argument vector (never a shell) and waits for it; throws when
// it cannot start or does not exit with 0.
void RunProgram(const std::vector<std::string>& argv);

}  // namespace samplebook
