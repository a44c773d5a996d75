/*
 * The helpers answer the first failed check with its MMRESULT code. A header moves through them in
 * order: preparing sets WHDR_PREPARED, queueing demands that flag, and unpreparing clears it once
 * the device no longer holds the header. Closing needs an empty queue.
 */
#pragma once
// What the wave-out and wave-in devices share: opening with their checks, and the header
// bookkeeping. Internal to this layer.

#include <memory>
#include <utility>

#include "platform/audio/pcm_stream.h"
#include "platform/audio/wave_device.h"

namespace audio {

// Device is WaveOutDevice or WaveInDevice: constructed from the format and its stream,
// then started with its notification.
template <class Device, class Stream>
MMRESULT OpenWaveDevice(Device** device, UINT deviceId, const WAVEFORMATEX* format, WaveNotify notify, DWORD_PTR window,
                        std::unique_ptr<Stream> (*openStream)(const WAVEFORMATEX&)) {
  if (!device || !format) return MMSYSERR_INVALPARAM;
  *device = nullptr;
  if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
  if (!IsSupportedDeviceFormat(*format)) return WAVERR_BADFORMAT;
  auto stream = openStream(*format);
  if (!stream) return MMSYSERR_NODRIVER;
  auto* opened = new Device(*format, std::move(stream));
  // A non-zero window wins over notify. Start sends the open notification before *device is
  // stored, so a callback function that runs then still finds null there.
  opened->Start(window ? MakeWindowNotify(window, opened) : std::move(notify));
  *device = opened;
  return MMSYSERR_NOERROR;
}

inline MMRESULT PrepareWaveHeader(const void* device, WAVEHDR* header, UINT size) {
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  // Stale done and queued marks go, other flags stay: 0x05 (done, begin loop) becomes 0x06.
  header->dwFlags = (header->dwFlags & ~(WHDR_DONE | WHDR_INQUEUE)) | WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

template <class Device>
MMRESULT UnprepareWaveHeader(Device* device, WAVEHDR* header, UINT size) {
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  // Asks the device's queue itself rather than relying on WHDR_INQUEUE in the caller's header.
  if (device->Queued(header)) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

template <class Device>
MMRESULT QueueWaveHeader(Device* device, WAVEHDR* header, UINT size) {
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  return device->Queue(header);
}

template <class Device>
MMRESULT CloseWaveDevice(Device* device) {
  if (!device) return MMSYSERR_INVALHANDLE;
  // A reset empties the queue first; deleting then joins the worker thread and sends the close
  // notification.
  if (device->Busy()) return WAVERR_STILLPLAYING;
  delete device;
  return MMSYSERR_NOERROR;
}

}  // namespace audio
