#pragma once
// The wrapper as the application uses it: it pushes the reading settings into the engine
// (and the settings store replays every stored value when it subscribes), remembers the
// last book, tells the outside bookshelf of every new book, and stops the self-voicing
// voice before playing.

#include <functional>

#include "foundation/settings_access.h"
#include "ui/bookpane/brio_wrapper.h"

class CBRIOWrapperSA : public CBRIOWrapper, public CSettingsAccess {
 public:
  CBRIOWrapperSA();

  std::vector<std::wstring> GetSettingGroups() override;
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override;
  void RegisterDefaultSettings() override;
  MessageSubscriptions GetSubscriptions() override;

  bool SetZoom(int percent) override;
  int OpenBook(const std::wstring& path, int flag = 0) override;
  int Play() override;
  virtual void SaveLastBookPath(const std::wstring& path);
  // Opens Settings/lastBookPath when Settings/loadLastBook is on or `force`; 1 (nothing
  // opened) otherwise.
  virtual int LoadLastBook(bool force);

  // Hooks the application fills: the self-voicing voice's stop, its volume, rate and
  // muted flag (the self-voice hook), and the start of the book-load progress window.
  std::function<void()> selfVoiceStop;
  std::function<void(int volume, int rate, bool muted)> selfVoiceHook;
  std::function<void()> startLoadProgress;

 protected:
  win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

 private:
  void ApplyStyle(const std::wstring& key, const CSetting& value);
  void ApplyVoice(const std::wstring& key, const CSetting& value);
  void ApplyMasterVolume(const std::wstring& key, const CSetting& value);
  void ApplyHighlight(const std::wstring& key, const CSetting& value);
  void ApplySettings(const std::wstring& key, const CSetting& value);
  void RefreshColours();
  void ToggleHighlightBit(unsigned bit, bool on);
  void PushSelfVoice();
};

// The speech rate of the reading voice from its own and the master speed, -10 to 10.
int CombinedSpeechRate(int voiceSpeed, int masterSpeed);
// The audio speed percent of a master speed step: 75 below 0, (step + 4) × 25 up to 300.
int AudioSpeedPercent(int masterSpeed);
