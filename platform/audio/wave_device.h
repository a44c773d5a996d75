#pragma once
// Wave-out and wave-in devices: the audio output and input of the whole program (the
// audio player, the speech engines, the recorder).
//
// Output
//   waveOutOpen(&h, WAVE_MAPPER, &format, notify)        PCM, 8 or 16 bits, 1 or 2 channels
//   waveOutPrepareHeader(h, &hdr, sizeof hdr)            once per buffer
//   waveOutWrite(h, &hdr, sizeof hdr)                    queue it; played in queue order
//   ... MM_WOM_DONE(hdr) arrives for each buffer once its last sample has been heard
//       (not when it went to the sound card, which holds a tenth of a second), in order
//   waveOutReset(h)                                      every queued buffer comes back at
//                                                        once marked WHDR_DONE; no done
//                                                        notification arrives for any of
//                                                        them after waveOutReset returns
//   waveOutUnprepareHeader(h, &hdr, sizeof hdr)
//   waveOutClose(h)                                      MM_WOM_CLOSE is the last notification
//   waveOutSetVolume(h, left | right << 16)              0..0xFFFF per channel
//   waveOutPause / waveOutRestart / waveOutGetBytePosition
//
// Input (the same pattern): waveInOpen, waveInPrepareHeader, waveInAddBuffer, waveInStart;
// MM_WIM_DATA(hdr) when a buffer is full (hdr->dwBytesRecorded); waveInReset hands every
// queued buffer back marked done, with the bytes recorded so far and no notification;
// waveInClose ends with MM_WIM_CLOSE.
//
// Notifications go either to a window (CALLBACK_WINDOW: posted with wParam = the device
// handle and lParam = the header, so they run on the window's thread) or to a function
// called on the device's own thread. Such a function must not block on the thread that
// owns the device and must not close the device.
//
// Without a usable sound card, or with TG_NULL_AUDIO=1, a device is a null device that
// consumes (or produces) samples in real time; see null_audio.h for its test controls.

#include <functional>

#include "platform/audio/wave_format.h"

namespace audio {

using MMRESULT = UINT;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;

constexpr DWORD CALLBACK_NULL = 0x00000;
constexpr DWORD CALLBACK_WINDOW = 0x10000;

constexpr DWORD WHDR_DONE = 0x01;
constexpr DWORD WHDR_PREPARED = 0x02;
constexpr DWORD WHDR_BEGINLOOP = 0x04;
constexpr DWORD WHDR_ENDLOOP = 0x08;
constexpr DWORD WHDR_INQUEUE = 0x10;

constexpr UINT MM_WOM_OPEN = 0x3BB;
constexpr UINT MM_WOM_CLOSE = 0x3BC;
constexpr UINT MM_WOM_DONE = 0x3BD;
constexpr UINT MM_WIM_OPEN = 0x3BE;
constexpr UINT MM_WIM_CLOSE = 0x3BF;
constexpr UINT MM_WIM_DATA = 0x3C0;

struct WAVEHDR {
  char* lpData = nullptr;
  DWORD dwBufferLength = 0;
  DWORD dwBytesRecorded = 0;
  DWORD_PTR dwUser = 0;
  DWORD dwFlags = 0;
  DWORD dwLoops = 0;
  WAVEHDR* lpNext = nullptr;
  DWORD_PTR reserved = 0;
};

class WaveOutDevice;
class WaveInDevice;
using HWAVEOUT = WaveOutDevice*;
using HWAVEIN = WaveInDevice*;

// message is MM_WOM_* or MM_WIM_*; header is null for the open and close messages.
using WaveNotify = std::function<void(UINT message, WAVEHDR* header)>;

// True when the format is one the devices take: PCM, 8 or 16 bits, 1 or 2 channels,
// 1000 to 192000 samples per second, with a consistent block align.
bool IsSupportedDeviceFormat(const WAVEFORMATEX& format);

MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, WaveNotify notify);
// callback is the window handle (win::HWND) with CALLBACK_WINDOW; instance is unused.
MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutReset(HWAVEOUT device);
MMRESULT waveOutPause(HWAVEOUT device);
MMRESULT waveOutRestart(HWAVEOUT device);
MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);
MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume);
// Bytes heard since the device opened: those handed to the sound output less what it
// still holds (and less what a reset threw away unheard).
MMRESULT waveOutGetBytePosition(HWAVEOUT device, unsigned long long* bytes);
// Fails with WAVERR_STILLPLAYING while buffers are queued.
MMRESULT waveOutClose(HWAVEOUT device);

MMRESULT waveInOpen(HWAVEIN* device, UINT deviceId, const WAVEFORMATEX* format, WaveNotify notify);
MMRESULT waveInOpen(HWAVEIN* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR instance,
                    DWORD flags);
MMRESULT waveInPrepareHeader(HWAVEIN device, WAVEHDR* header, UINT size);
MMRESULT waveInUnprepareHeader(HWAVEIN device, WAVEHDR* header, UINT size);
MMRESULT waveInAddBuffer(HWAVEIN device, WAVEHDR* header, UINT size);
MMRESULT waveInStart(HWAVEIN device);
MMRESULT waveInStop(HWAVEIN device);
MMRESULT waveInReset(HWAVEIN device);
MMRESULT waveInClose(HWAVEIN device);

// The window variant of the notification: posts message, the device handle and the header
// to the window. Defined by the window glue of this layer.
WaveNotify MakeWindowNotify(DWORD_PTR window, void* deviceHandle);

}  // namespace audio
