/*
 * Connects the book wrapper to the program's settings: it registers default values, and when a
 * setting changes it passes the new value to the engine or to the viewer of the first view.
 * OnSettingChanged picks a method by the setting's group, and that method picks the call by key;
 * without a conductor nothing is applied. Some values also flow the other way: a loaded book's
 * path and an accepted zoom are written back as settings. Voice speed and master speed act
 * together, so a change of one reads the other from the settings before the engine gets their sum.
 */
#include "ui/bookpane/brio_wrapper_sa.h"

#include <algorithm>

#include "engine/conductor/conductor_factory.h"
#include "engine/conductor/conductor_view.h"
#include "engine/view/highlight_switches.h"
#include "engine/view/html_viewer.h"
#include "foundation/app_messages.h"
#include "foundation/message_router.h"
#include "ui/bookpane/bookshelf_notice.h"

namespace {

// Null when there is no conductor or no first view, so callers test the result before they use it.
CHtmlViewer* ViewerOf(CConductor* conductor) {
  CConductorView* view = conductor ? FacesOf(*conductor).view.FindView(0) : nullptr;
  return view ? view->GetViewer() : nullptr;
}

// Red goes in the lowest byte and blue in the third, the order a COLORREF has. Rgb(253, 185, 19)
// gives 0x13B9FD. The parts are not range-checked, so each must be 0 to 255.
win::COLORREF Rgb(int red, int green, int blue) {
  return static_cast<win::COLORREF>(red | (green << 8) | (blue << 16));
}

}  // namespace

// The sum is held to -10 to 10: 7 and 6 give 10, while -8 and 3 give -5.
int CombinedSpeechRate(int voiceSpeed, int masterSpeed) { return std::clamp(voiceSpeed + masterSpeed, -10, 10); }

// Each step from 0 to 8 adds 25 percent: 0 gives 100, 2 gives 150 and 8 gives 300. All negative
// speeds share 75, and anything above 8 stays at 300.
int AudioSpeedPercent(int masterSpeed) {
  if (masterSpeed < 0) return 75;
  if (masterSpeed > 8) return 300;
  return (masterSpeed + 4) * 25;
}

CBRIOWrapperSA::CBRIOWrapperSA() = default;

std::vector<std::wstring> CBRIOWrapperSA::GetSettingGroups() {
  return {L"Style", L"Settings", L"Highlight", L"Voice", L"MasterVolume", L"Bookmarks", L"BookShelf", L"Zoom"};
}

// Each value has the type that the Apply methods read back, so a flag is a bool and a colour comes
// from Rgb. Many colours have a separate switch whose name ends in "On"; the document colours are
// given here but start switched off.
void CBRIOWrapperSA::RegisterDefaultSettings() {
  const std::pair<const wchar_t*, CSetting> defaults[] = {
      {L"Style", CSetting(L"docBgColor", Rgb(255, 255, 255))},
      {L"Style", CSetting(L"docBgColorOn", false)},
      {L"Style", CSetting(L"docFgColor", Rgb(0, 0, 0))},
      {L"Style", CSetting(L"docFgColorOn", false)},
      {L"Style", CSetting(L"styleSheet", L"")},
      {L"Settings", CSetting(L"loadLastBook", false)},
      {L"Settings", CSetting(L"lastBookPath", L"")},
      {L"Settings", CSetting(L"startPlayback", false)},
      {L"Settings", CSetting(L"navigateSkippablePagenum", true)},
      {L"Settings", CSetting(L"navigateSkippableNote", true)},
      {L"Settings", CSetting(L"navigateSkippableProdnote", true)},
      {L"Settings", CSetting(L"navigateSkippableSidebar", true)},
      {L"Settings", CSetting(L"navigateSkippableAnnotation", true)},
      {L"Settings", CSetting(L"navigateSkippableLinenum", true)},
      {L"Settings", CSetting(L"hyperlinkAudio", true)},
      {L"Settings", CSetting(L"bmAudio", true)},
      {L"Settings", CSetting(L"useStandardFileOpen", false)},
      {L"Voice", CSetting(L"mode", 0)},
      {L"Voice", CSetting(L"voice", 0)},
      {L"Voice", CSetting(L"speed", 0)},
      {L"Voice", CSetting(L"pitch", 0)},
      {L"Voice", CSetting(L"volume", 100)},
      {L"MasterVolume", CSetting(L"volume", 100)},
      {L"MasterVolume", CSetting(L"mute", false)},
      {L"Highlight", CSetting(L"highlight", Rgb(255, 255, 0))},
      {L"Highlight", CSetting(L"highlightOn", true)},
      {L"Highlight", CSetting(L"highlightText", Rgb(0, 0, 0))},
      {L"Highlight", CSetting(L"highlightTextOn", false)},
      {L"Highlight", CSetting(L"bold", false)},
      {L"Highlight", CSetting(L"italic", false)},
      {L"Highlight", CSetting(L"underline", false)},
      {L"Highlight", CSetting(L"letterSpacing", false)},
      {L"Highlight", CSetting(L"upperCase", false)},
      {L"Highlight", CSetting(L"ttsOnlyBackground", Rgb(253, 185, 19))},
      {L"Highlight", CSetting(L"ttsOnlyBackgroundOn", true)},
      {L"Highlight", CSetting(L"ttsOnlyText", Rgb(0, 0, 0))},
      {L"Highlight", CSetting(L"ttsOnlyTextOn", false)},
      {L"Highlight", CSetting(L"scroll", 5)},
      {L"Bookmarks", CSetting(L"bookmarkColor", Rgb(253, 185, 19))},
      {L"BookShelf", CSetting(L"recentTimeOut", 0)},
      {L"Zoom", CSetting(L"zoomLevel", 100)},
  };
  for (const auto& [group, setting] : defaults) RegisterDefault(group, setting);
}

// Adds the loaded-book message to the base class's list; WindowProc below needs it to store the
// path.
MessageSubscriptions CBRIOWrapperSA::GetSubscriptions() {
  MessageSubscriptions subscriptions = CBRIOWrapper::GetSubscriptions();
  subscriptions.emplace_back(ZEP_ON_BRIOWRAPPER_BOOKLOADED, DELIVERY_SEND);
  return subscriptions;
}

// The loaded-book message ends here and is not passed to the base class; all others go on to it.
win::LRESULT CBRIOWrapperSA::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  if (message == ZEP_ON_BRIOWRAPPER_BOOKLOADED) {
    // A book made of the clipboard's text has no file to open again at the next start.
    if (!m_bookPath.empty()) SaveLastBookPath(m_bookPath);
    return 0;
  }
  return CBRIOWrapper::WindowProc(message, wParam, lParam);
}

// The key is the name carried by the new setting. Groups and keys without a branch are ignored.
void CBRIOWrapperSA::OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) {
  (void)oldSetting;
  if (!GetConductor()) return;
  const std::wstring key = newSetting.GetName();
  if (group == L"Style")
    ApplyStyle(key, newSetting);
  else if (group == L"Voice")
    ApplyVoice(key, newSetting);
  else if (group == L"MasterVolume")
    ApplyMasterVolume(key, newSetting);
  else if (group == L"Highlight")
    ApplyHighlight(key, newSetting);
  else if (group == L"Settings")
    ApplySettings(key, newSetting);
  else if (group == L"Zoom" && key == L"zoomFactor")
    SetZoom(newSetting.GetInt());
}

// Shared by the style and highlight changes. The two notices go out even without a conductor,
// since they do not depend on one.
void CBRIOWrapperSA::RefreshColours() {
  // Through the conductor: every view restyles and the highlight is drawn again after.
  if (GetConductor()) Faces().view.ApplyViewStyles();
  Notify(ZEP_DO_BRIOWRAPPER_BOOKMARKBARBGCOLOR);
  Notify(ZEP_DO_BRIOWRAPPER_UPDATEBOOKMARKPINS);
}

void CBRIOWrapperSA::ApplyStyle(const std::wstring& key, const CSetting& value) {
  CHtmlViewer* viewer = ViewerOf(GetConductor());
  if (!viewer) return;
  if (key == L"styleSheet")
    viewer->SetUserStyleSheet(value.GetString());
  else if (key == L"docBgColor")
    viewer->SetDocBgColor(value.GetColor());
  else if (key == L"docBgColorOn")
    viewer->SetDocBgColorEnabled(value.GetBool());
  else if (key == L"docFgColor")
    viewer->SetDocFgColor(value.GetColor());
  else if (key == L"docFgColorOn")
    viewer->SetDocFgColorEnabled(value.GetBool());
  else
    return;
  // Reached only after a known key has changed the viewer; an unknown key returns above without a
  // redraw.
  RefreshColours();
}

// Takes the conductor's faces without a test of its own, relying on the check in OnSettingChanged.
void CBRIOWrapperSA::ApplyVoice(const std::wstring& key, const CSetting& value) {
  const CConductorFaces conductor = Faces();
  if (key == L"mode") {
    // Reading is stopped, and the stop waited for, before the mode is compared and changed. This
    // happens even when the mode turns out to be the same.
    StopAndWait();
    // The setting counts from 0; the engine's speech-only mode is 1 more.
    const int mode = value.GetInt() + 1;
    if (mode != conductor.settings.GetPlaybackMode()) conductor.settings.SetPlaybackMode(mode);
  } else if (key == L"voice") {
    // Stop ends the speech in the old voice; the next Play calls SyncVoice, which gives the engine
    // the wrapper's voice index if it differs.
    SetVoiceIndex(value.GetInt());
    Stop();
  } else if (key == L"speed") {
    conductor.settings.SetTtsSpeed(CombinedSpeechRate(value.GetInt(), GetSetting(L"MasterVolume", L"speed").GetInt()));
  } else if (key == L"pitch") {
    conductor.settings.SetTtsPitch(value.GetInt());
  } else if (key == L"volume") {
    conductor.settings.SetTtsVolume(value.GetInt());
  }
}

void CBRIOWrapperSA::ApplyMasterVolume(const std::wstring& key, const CSetting& value) {
  const CConductorFaces conductor = Faces();
  if (key == L"volume") {
    conductor.settings.SetMasterVolume(value.GetInt());
  } else if (key == L"speed") {
    // One master speed drives both recorded sound and synthetic speech. With master speed 2 and
    // voice speed 3, sound plays at 150 percent and speech gets rate 5.
    conductor.settings.SetAudioSpeed(AudioSpeedPercent(value.GetInt()));
    conductor.settings.SetTtsSpeed(CombinedSpeechRate(GetSetting(L"Voice", L"speed").GetInt(), value.GetInt()));
    // Posted, not called: stopping and starting again waits while pumping messages, and this way
    // it does not run inside the handling of the setting change.
    win::PostMessageW(GetSafeHwnd(), ZEP_MATERIALVIEW_SYNCHSTOPPLAY, 0, 0);
  } else if (key == L"mute") {
    SetMuted(value.GetBool());
    // Muting sends 0 to the engine but leaves the volume setting alone, so unmuting can read the
    // old volume back from it.
    conductor.settings.SetMasterVolume(IsMuted() ? 0 : GetSetting(L"MasterVolume", L"volume").GetInt());
    if (IsMuted() && conductor.media.IsPlaying()) Stop();
  } else {
    return;
  }
  PushSelfVoice();
}

void CBRIOWrapperSA::PushSelfVoice() {
  if (!selfVoiceHook) return;
  // The program's own voice is scaled by the master volume in percent: master 50 and own volume 80
  // give 40, with any fraction cut off. Its rate follows the same clamped sum as the book's
  // speech, and mute is handed over as a separate flag, not as volume 0.
  const int master = GetSetting(L"MasterVolume", L"volume").GetInt();
  const int volume =
      static_cast<int>(static_cast<float>(master) / 100.0f * GetSetting(L"SelfVoice", L"volume").GetInt());
  const int rate =
      CombinedSpeechRate(GetSetting(L"SelfVoice", L"speed").GetInt(), GetSetting(L"MasterVolume", L"speed").GetInt());
  selfVoiceHook(volume, rate, IsMuted());
}

// Changes one bit of the viewer's highlight mask and keeps the others. With mask 5, switching bit
// 4 off leaves 1.
void CBRIOWrapperSA::ToggleHighlightBit(unsigned bit, bool on) {
  CHtmlViewer* viewer = ViewerOf(GetConductor());
  if (!viewer) return;
  const std::uint32_t mask = viewer->GetHighlightStyle();
  // A bit already in the wanted state ends the call here, which spares restyling the views.
  if (((mask & bit) != 0) == on) return;
  viewer->SetHighlightStyle(on ? (mask | bit) : (mask & ~bit));
  Faces().view.ApplyViewStyles();
}

void CBRIOWrapperSA::ApplyHighlight(const std::wstring& key, const CSetting& value) {
  // A result of 0 means that the key is not an on/off switch, so it is tried below as the scroll
  // rule or a colour.
  if (const std::uint32_t bit = HighlightSwitchBit(key)) {
    ToggleHighlightBit(bit, value.GetBool());
    return;
  }
  CHtmlViewer* viewer = ViewerOf(GetConductor());
  if (!viewer) return;
  if (key == L"scroll") {
    // The setting counts from 1 and the table from 0: 1 picks {4, 0} and the default 5 picks {5,
    // 100}. A value outside 1 to 5 leaves the policy as it is, though the current sentence is
    // still brought into view.
    static const std::pair<int, int> rules[] = {{4, 0}, {4, 15}, {4, 50}, {5, 15}, {5, 100}};
    const int index = value.GetInt();
    if (index >= 1 && index <= 5) viewer->SetScrollPolicy(rules[index - 1].first, rules[index - 1].second);
    Faces().view.ShowCurrentSentence();
    return;
  }
  if (key == L"highlight")
    viewer->SetHighlightColor(value.GetColor());
  else if (key == L"highlightText")
    viewer->SetHighlightTextColor(value.GetColor());
  else if (key == L"ttsOnlyBackground")
    viewer->SetTtsOnlyBackgroundColor(value.GetColor());
  else if (key == L"ttsOnlyText")
    viewer->SetTtsOnlyTextColor(value.GetColor());
  else
    return;
  RefreshColours();
}

void CBRIOWrapperSA::ApplySettings(const std::wstring& key, const CSetting& value) {
  // Pairs each setting name with the label that SetSkippableStructure looks for. Labels are
  // compared exactly, so the spaces in "side bar" and "line number" matter. True makes the
  // structure navigable, which tells the engine not to skip it.
  static const std::pair<const wchar_t*, const wchar_t*> skippable[] = {
      {L"navigateSkippablePagenum", L"pagenumber"},    {L"navigateSkippableNote", L"note"},
      {L"navigateSkippableProdnote", L"prodnote"},     {L"navigateSkippableSidebar", L"side bar"},
      {L"navigateSkippableAnnotation", L"annotation"}, {L"navigateSkippableLinenum", L"line number"},
  };
  if (key == L"startPlayback")
    SetStartPlaybackAutomatically(value.GetBool());
  else if (key == L"hyperlinkAudio")
    SetLinkSounds(value.GetBool());
  else if (key == L"bmAudio")
    SetBookmarkSounds(value.GetBool());
  for (const auto& [name, label] : skippable)
    if (key == name) SetSkippableStructure(label, value.GetBool());
}

bool CBRIOWrapperSA::SetZoom(int percent) {
  // The setting is written only after the base class has accepted the zoom. The comparison stops a
  // circle: after a change from 100 to 120, a zoomFactor change that arrives through
  // OnSettingChanged with 120 finds the zoom already there and writes nothing.
  if (percent != GetZoomPercent() && CBRIOWrapper::SetZoom(percent))
    SetSetting(L"Zoom", CSetting(L"zoomFactor", percent));
  return false;
}

int CBRIOWrapperSA::OpenBook(const std::wstring& path, int flag) {
  // No usage event names the book's drive: its first letters are part of a path, which
  // the statistics never carry.
  if (path != GetPreviousBookPath()) NotifyBookshelfWindow(path, CMessageRouter::GetRouter().GetRouterWindow());
  // Started before the base class begins to open the book, so the progress covers the whole open.
  // The hook is optional.
  if (startLoadProgress) startLoadProgress();
  return CBRIOWrapper::OpenBook(path, flag);
}

int CBRIOWrapperSA::Play() {
  // The program's own voice is silenced first, so that it does not talk over the book.
  if (selfVoiceStop) selfVoiceStop();
  return CBRIOWrapper::Play();
}

void CBRIOWrapperSA::SaveLastBookPath(const std::wstring& path) {
  SetSetting(L"Settings", CSetting(L"lastBookPath", path));
}

// Returns 1 without opening anything when the setting is off and the caller does not force it;
// otherwise the result is OpenBook's. The path is the one stored by SaveLastBookPath.
int CBRIOWrapperSA::LoadLastBook(bool force) {
  if (!GetSetting(L"Settings", L"loadLastBook").GetBool() && !force) return 1;
  return OpenBook(GetSetting(L"Settings", L"lastBookPath").GetString(), 0);
}
