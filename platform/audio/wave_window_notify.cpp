/*
 * Turns a window handle and a device handle into a callback that posts each wave message to that
 * window without waiting.
 */
#include "platform/audio/wave_device.h"
#include "platform/win/win.h"

namespace audio {

WaveNotify MakeWindowNotify(DWORD_PTR window, void* deviceHandle) {
  const auto hwnd = reinterpret_cast<win::HWND>(window);
  const auto handle = reinterpret_cast<win::WPARAM>(deviceHandle);
  return [hwnd, handle](UINT message, WAVEHDR* header) {
    win::PostMessageW(hwnd, message, handle, reinterpret_cast<win::LPARAM>(header));
  };
}

}  // namespace audio
