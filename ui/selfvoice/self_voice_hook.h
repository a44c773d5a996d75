#pragma once
// The self-voice hook: it watches the messages sent to the program's windows, turns focus
// changes, activations, value changes and highlighted menu items into announcement
// requests, and speaks the best pending one with its own voice when the main frame's
// timer or the end of an utterance asks for it.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/media/sapi5_engine.h"
#include "foundation/prompts.h"
#include "foundation/window_class.h"
#include "ui/selfvoice/hook.h"

struct CSelfVoiceRequest {
  win::HWND window = nullptr;
  int event = 0;
  int priority = 0;
  // A plain request's text, or the adapter kind that replaces the window's class name.
  std::wstring text;
  bool describeChange = false;
  // A plain request whose text is worked out when it is spoken.
  std::function<std::wstring()> describe;
  // Said in front of the window's description, and only with it: a request that a newer one
  // outweighed takes its lead along unheard.
  std::wstring lead;
};

// The requests in arrival order, shared by every thread that asks for speech.
class CSelfVoiceQueue {
 public:
  using Clock = std::function<win::DWORD()>;
  explicit CSelfVoiceQueue(Clock clock = {});

  void Push(CSelfVoiceRequest request);
  // Takes the best request for a voice busy at currentPriority; false when none is due.
  bool Pick(int currentPriority, CSelfVoiceRequest* taken);
  void Clear();
  bool Empty();
  size_t Size();
  // Tests move time on without waiting.
  void SetClock(Clock clock);

 private:
  win::DWORD Now() const;
  std::mutex m_lock;
  std::deque<CSelfVoiceRequest> m_requests;
  win::DWORD m_lastPush = 0;
  Clock m_clock;
};

// Knows how to describe one kind of control.
class CSelfVoiceControl : public CPromptAccessEntry {
 public:
  CSelfVoiceControl() : CPromptAccessEntry("selfvoice") {}
  virtual ~CSelfVoiceControl() = default;
  virtual std::wstring DescribeControl(win::HWND window) = 0;
  virtual std::wstring DescribeChange(win::HWND window) = 0;
  // The nearest sibling in that GetWindow direction (2 next, 3 previous) that is visible.
  virtual win::HWND NextVisibleSibling(win::HWND window, win::UINT direction);
};

class CSelfVoiceHook : public CHook, public CTTSSAPI5 {
 public:
  explicit CSelfVoiceHook(win::HINSTANCE instance = nullptr, win::DWORD threadId = 0,
                          CTTSSAPI5::VoiceFactory voices = {});
  ~CSelfVoiceHook() override;

  void Unhook() override;
  win::LRESULT HookProc(int code, win::WPARAM wParam, win::LPARAM lParam) override;
  int GetHookType() override { return win::WH_CALLWNDPROC; }

  void RegisterClassAdapter(const std::wstring& kind, CSelfVoiceControl* adapter);
  void RegisterControl(CSelfVoiceControl* adapter, win::HWND window);
  void Enqueue(win::HWND window, int event, int priority, bool describeChange, const std::wstring& text);
  void EnqueueText(const std::wstring& text, int priority);
  void EnqueueDescribed(std::function<std::wstring()> describe, int priority);
  // The window's focus described with the lead in front, or not at all.
  void EnqueueFocus(win::HWND window, int priority, const std::wstring& lead);
  bool SpeakNext(bool resetCurrent);
  void RepeatLast();
  void StopSpeaking();
  void AnnounceOff();
  void AnnounceOn();
  void AddPrefix(const std::wstring& text) { m_prefix += text + L", "; }
  CSelfVoiceControl* FindAdapter(win::HWND window, const std::wstring& kind);

  bool IsOn() const { return m_isOn; }
  // Set directly when the settings are replayed (no announcement).
  void SetOn(bool on) { m_isOn = on; }
  void SetMuted(bool muted) { m_muted = muted; }
  bool IsMuted() const { return m_muted; }
  void SetOwnerWindow(win::HWND owner) { m_ownerWindow = owner; }
  win::HWND GetOwnerWindow() const { return m_ownerWindow; }
  void SetSkipFocusWindow(win::HWND window) { m_skipFocusWindow = window; }
  int GetCurrentPriority() const { return m_currentPriority; }
  const std::wstring& GetLastSpoken() const { return m_lastSpoken; }
  CSelfVoiceQueue& Queue() { return m_queue; }

 protected:
  // The voice itself; a test replaces these with a recording voice.
  virtual void VoiceSpeak(const std::wstring& text) { CTTSSAPI5::Speak(text); }
  virtual void VoiceStop() { CTTSSAPI5::Stop(); }

 private:
  void SpeakRequest(const CSelfVoiceRequest& request);
  void SpeakText(const std::wstring& text);
  void Push(CSelfVoiceRequest request);
  void ClearAndSilence();
  int FocusPriority(win::HWND window);
  bool BlocksAnnouncement(win::HWND window);
  void OnCallMessage(const win::CWPSTRUCT& message);

  std::map<std::wstring, CSelfVoiceControl*> m_classAdapters;
  std::map<win::HWND, CSelfVoiceControl*> m_windowAdapters;
  std::vector<std::unique_ptr<CSelfVoiceControl>> m_ownedAdapters;
  CSelfVoiceQueue m_queue;
  int m_currentPriority = 0;
  win::HWND m_ownerWindow = nullptr;
  bool m_isOn = false;
  std::wstring m_prefix;
  std::wstring m_lastSpoken;
  win::HWND m_focusWindow = nullptr;
  win::DWORD m_lastActivation = 0;
  // The window announced last, until the focus first moves after it.
  win::HWND m_announcedWindow = nullptr;
  bool m_muted = false;
  win::HWND m_skipFocusWindow = nullptr;
};

// The process's self-voice hook: installs it (the hook registry owns it from then on),
// remembers its index and makes SelfVoiceSpeak and SelfVoiceStop reach its queue.
int InstallSelfVoiceHook(CSelfVoiceHook* hook);
CSelfVoiceHook* GetSelfVoiceHook();
int GetSelfVoiceHookIndex();

void SelfVoiceAnnounceFocus(win::HWND window, const std::wstring& kind);
void SelfVoiceAddPrefix(const std::wstring& text);
// Every ampersand goes; the character after one is kept as it is, so "&&" leaves "&".
std::wstring RemoveAccelerators(const std::wstring& text);
