#pragma once
// Connects the program's parts to the application shell: fills the shell's services with
// the self-voicing hooks, the side panel's view of the book, the version, splash, wizard,
// statistics, updates, help and about box. The executable calls it before the
// application initialises; tests call it with a voice of their own.

#include <functional>
#include <string>

class CSelfVoiceHook;

struct ProgramServiceOptions {
  // Makes the self-voicing hook (not installed yet); empty: one speaking with the
  // in-process synthesiser. Tests give one with a recording voice.
  std::function<CSelfVoiceHook*()> makeSelfVoiceHook;
  // A file that every text given to the self-voicing voice is appended to (one a line);
  // empty for none.
  std::wstring speechLogPath;
  // Offer the reader to the desktop as a media player.
  bool globalKeys = true;
};

void ConnectProgramServices(ProgramServiceOptions options);
// Empties the shell's services and frees what they held (after the application ended).
void DisconnectProgramServices();
