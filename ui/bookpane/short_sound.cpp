/*
 * Plays one clip from the start of a file in a newly made player that replaces the caller's
 * earlier one; after a failed Create the caller's pointer is empty.
 */
#include "ui/bookpane/short_sound.h"

#include "engine/media/audio_player.h"
#include "foundation/text_functions.h"

bool PlayShortSound(std::unique_ptr<CAudioPlayer>& player, const std::wstring& path, double longestSeconds) {
  player = std::make_unique<CAudioPlayer>();
  if (!player->Create()) {
    player.reset();
    return false;
  }
  CMediaClip clip;
  clip.SetFile(ToNarrow(path));
  clip.SetBegin(0);
  clip.SetEnd(longestSeconds);
  player->AddClip(clip);
  player->PlayAt(0);
  return true;
}
