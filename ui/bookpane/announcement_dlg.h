#pragma once
// The dialog that plays a short book-like announcement inside itself (the next volume of a
// book in several volumes asks for itself this way): its own browser view and its own
// conductor on the GUI thread, a Play/Pause button, OK and Cancel. The reader's style,
// highlight, voice and volume settings apply to its conductor as to the main one.
//
// The dialog talks to its conductor through CAnnouncementEngine; CreateConductorEngine
// gives the one over the real conductor, and tests give a fake.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/prompts.h"
#include "foundation/settings_access.h"
#include "ui/widgets/graphical_dialog.h"

class CConductorMediaFace;
class CConductorView;
class CXMLReaderBase;

// Dialog units of the templates (8-point dialog font) in pixels.
inline int DluX(int x) { return x * 3 / 2; }
inline int DluY(int y) { return y * 13 / 8; }
inline win::RECT TemplateRect(int x, int y, int width, int height) {
  return win::RECT{DluX(x), DluY(y), DluX(x + width), DluY(y + height)};
}

// Cuts the other window (when it exists and is visible) out of the dialog's DC, so that a
// skinned background is not painted over a hosted browser or video.
void ExcludeWindowFromClip(mfc::CWnd* dialog, gdi::CDC* dc, mfc::CWnd* other);

// The operations the announcement runs on its private conductor, named as the conductor's.
// Results: 0 success, as the conductor answers.
class CAnnouncementEngine {
 public:
  virtual ~CAnnouncementEngine() = default;

  // The hidden conductor window on this thread, owned by the dialog; false when it fails.
  virtual bool Create(win::HWND owner) = 0;
  // The conductor's view shows its pages inside the host window.
  virtual void AddView(mfc::CWnd* browserHost) = 0;
  virtual void DestroyViews() = 0;
  virtual void DestroyWindow() = 0;
  virtual void CopyReaderKind(CXMLReaderBase* mainReader) = 0;
  virtual void SetBrowserVersion(double version) = 0;

  virtual void SetPlaybackMode(int mode) = 0;
  virtual void SetAudioVolume(int volume) = 0;
  virtual void SetMasterVolume(int volume) = 0;
  virtual void SetAudioSpeed(int percent) = 0;
  virtual void SetVoice(int index) = 0;
  virtual void SetTtsSpeed(int rate) = 0;
  virtual void SetTtsPitch(int pitch) = 0;
  virtual void SetTtsVolume(int volume) = 0;
  virtual void ShowBlankPage(int flag) = 0;
  virtual void SetTextSize(int size) = 0;
  virtual void SetStyleSheet(const std::wstring& text) = 0;
  // Style colours by setting key: docBgColor, docFgColor, highlight, highlightText,
  // ttsOnlyBackground, ttsOnlyText.
  virtual void SetColor(const std::wstring& key, win::COLORREF color) = 0;
  // Style switches by setting key: docBgColorOn, docFgColorOn, customColors.
  virtual void SetColorEnabled(const std::wstring& key, bool enabled) = 0;
  virtual int GetHighlightFlags() = 0;
  virtual void SetHighlightFlags(int flags) = 0;
  virtual void ApplyViewStyles() = 0;
  // kind: "xhtmlXsl", "dtbookXsl", "cssConversion", "defaultCss".
  virtual void SetResourceUrl(const std::wstring& kind, const std::wstring& url) = 0;

  virtual int OpenBookSync(const std::wstring& path, int viewIndex) = 0;
  virtual int OpenBookRecord(const std::wstring& position) = 0;
  virtual int RestorePreviousBook() = 0;
  virtual int CloseMediaPlayers() = 0;
  virtual int DispatchSynchQueue() = 0;
  virtual int ContinueDispatch() = 0;
  virtual int ProcessDeferredWork() = 0;
  virtual int NextSection() = 0;
  virtual int Play() = 0;
  virtual int Stop() = 0;
  virtual bool IsPlaying() = 0;
  virtual int GoToTop(int flag) = 0;
  virtual int CollectReachedAudio() = 0;
  virtual int StartPendingAudio() = 0;
  virtual int EnsureTtsVoices() = 0;
  virtual int ApplyTtsSettings() = 0;
  virtual int ApplyVoiceAndSpeak() = 0;
  virtual int StopSpeech() = 0;
  // The text reference of the conductor's current location; empty when none.
  virtual std::string GetCurrentTextReference() = 0;
  virtual int UpdateHighlight(const std::string& reference, bool apply) = 0;
};

// What the real engine needs from the program: the browser view inside a host window
// (without it the conductor reads its pages without showing them), and the conductor's
// speech set-up.
struct AnnouncementEngineHooks {
  std::function<std::unique_ptr<CConductorView>(mfc::CWnd* host)> makeView;
  std::function<void(CConductorMediaFace& conductor)> prepareSpeech;
};
std::unique_ptr<CAnnouncementEngine> CreateConductorEngine(AnnouncementEngineHooks hooks = {});

class CDlgAnnouncement : public CGraphicalDialog, public CPromptAccessEntry, public CSettingsAccess {
 public:
  static constexpr int kBrowserId = 2001;
  static constexpr int kPlayButtonId = 2401;

  CDlgAnnouncement(win::UINT templateId, mfc::CWnd* parent, std::unique_ptr<CAnnouncementEngine> engine);
  ~CDlgAnnouncement() override;

  void SetAnnouncementPath(const std::wstring& path) { m_announcementPath = path; }
  void SetStartPosition(const std::wstring& position) { m_startPosition = position; }
  void SetMainReader(CXMLReaderBase* reader) { m_mainReader = reader; }
  void SetAutoPlay(bool autoPlay) { m_autoPlay = autoPlay; }

  bool DrawBackground(gdi::CDC* dc) override;
  win::BOOL PreTranslateMessage(win::MSG* msg) override;

  std::vector<std::wstring> GetSettingGroups() override;
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override;
  void RegisterDefaultSettings() override;

  CPlayButton* GetPlayButton() const { return m_playButton.get(); }
  mfc::CWnd& GetBrowserHost() { return m_browserHost; }
  CAnnouncementEngine& GetEngine() { return *m_engine; }
  bool IsMediaStarted() const { return m_mediaStarted; }
  bool IsOpenPending() const { return m_openPending; }

  // The browser's registry version text as a number: major.minor of "a.b.c.d"; 0 for none.
  static double ParseBrowserVersion(const std::wstring& text);

 protected:
  int OnCreate(win::CREATESTRUCTW* cs) override;
  void OnDestroy() override;
  win::BOOL OnInitDialog() override;
  win::BOOL OnCommand(mfc::WPARAM wParam, mfc::LPARAM lParam) override;
  win::BOOL OnNotify(mfc::WPARAM wParam, mfc::LPARAM lParam, mfc::LRESULT* result) override;

  mfc::CButton m_ok;
  mfc::CButton m_cancel;

 private:
  win::LRESULT OnInterThreadCommand(win::WPARAM code);
  win::LRESULT OnReport(const struct CConductorReport* report);
  void CheckAutoPlay();
  void TogglePlay();
  void ApplyStyle(const std::wstring& key, const CSetting& value);
  void ApplyVoice(const std::wstring& key, const CSetting& value);
  void ApplyMasterVolume(const std::wstring& key, const CSetting& value);
  void ApplyHighlight(const std::wstring& key, const CSetting& value);
  void SetSpeechRate(int voiceSpeed, int masterSpeed);

  mfc::CWnd m_browserHost;
  std::unique_ptr<CPlayButton> m_playButton;
  std::unique_ptr<CAnnouncementEngine> m_engine;
  bool m_engineReady = false;
  bool m_mediaStarted = false;
  bool m_autoPlay = false;
  bool m_openPending = false;
  std::wstring m_announcementPath;
  std::wstring m_startPosition;
  CXMLReaderBase* m_mainReader = nullptr;
};

// The next-volume announcement: OK and Cancel; what OK does is the creator's.
class CDlgVolumeAnnouncement : public CDlgAnnouncement {
 public:
  static constexpr win::UINT kTemplateId = 397;
  CDlgVolumeAnnouncement(mfc::CWnd* parent, std::unique_ptr<CAnnouncementEngine> engine);

 protected:
  win::BOOL OnInitDialog() override;
};

// Where the self-voicing hook is told not to announce the next focus gain of a window;
// the self-voicing layer installs it (nothing until then).
void SetSelfVoiceSkipNextFocusHook(std::function<void(win::HWND)> hook);
