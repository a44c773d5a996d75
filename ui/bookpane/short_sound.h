#pragma once
// The pane's own short sounds (a bookmark's note, the link and picture cues) play from
// their start in a player kept by the caller: a sound cuts off the one before it.

#include <memory>
#include <string>

class CAudioPlayer;

// Plays at most `longestSeconds` of the file; false when no audio output could be had.
bool PlayShortSound(std::unique_ptr<CAudioPlayer>& player, const std::wstring& path, double longestSeconds);
