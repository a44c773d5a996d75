/*
 * Drives the bookmark dialog as a small state machine in m_audioState. OnInitDialog copies an
 * existing note to a working file, creates the recorder and the player, and maps their messages to
 * handlers. Playing, recording and removing touch that copy alone; OnRecordingDone and
 * OnPlaybackDone bring state, status line and buttons back to rest, whether a message or a Stop
 * method called them. OnOK stops whatever runs, writes the copy back and only then takes over the
 * fields. EndWork cleans up on each way out and so has to bear being run several times.
 */
#include "ui/library/bookmark_dlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/media/audio_player.h"
#include "engine/media/audio_recorder.h"
#include "foundation/app_messages.h"
#include "foundation/text_functions.h"
#include "foundation/usage_events.h"
#include "ui/library/dialog_support.h"
#include "ui/library/note_file.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/self_voice.h"

using namespace mfc;

namespace {

constexpr UINT_PTR kPlayTimer = 201;
const wchar_t* const kCaption = L"Brennix Tomeglider";

std::wstring WithSeconds(const std::wstring& text, double seconds) {
  char number[32];
  // Two decimals with a point whatever the locale: the status line is ours. Rounded as a
  // whole, so 1.996 carries into 2.00.
  const long hundredths = std::lround(std::max(0.0, seconds) * 100.0);
  // 3.05 seconds are 305 hundredths, split into 3 and 05; without the padding they would read as
  // 3.5.
  std::snprintf(number, sizeof number, "%ld.%02ld", hundredths / 100, hundredths % 100);
  return text + L" (" + ToWide(number) + L"s)";
}

}  // namespace

CDlgBookmark::CDlgBookmark(CWnd* parent) : CGraphicalDialog(370, parent), CPromptAccessEntry("Dlg_Bookmark") {
  SetInitialSize(340, 340);
}

CDlgBookmark::~CDlgBookmark() {
  EndWork();
  // rmdir takes only an empty folder, so EndWork has to delete the working file first.
  if (!m_tempFolder.empty()) ::rmdir(ToNarrow(m_tempFolder).c_str());
}

std::wstring CDlgBookmark::GetStatusText() const { return m_status.GetSafeHwnd() ? m_status.GetWindowText() : L""; }

void CDlgBookmark::CreateControls() {
  CreateLabel(m_nameLabel, GetPrompt("staticName", L"Name:"), {20, 40, 320, 58}, this, 1042);
  CreateEditFor(m_nameEdit, m_nameLabel.GetWindowText(), ES_AUTOHSCROLL, {20, 60, 320, 84}, this, kNameId);
  CreateLabel(m_notesLabel, GetPrompt("staticNotes", L"Text notes:"), {20, 92, 320, 110}, this, 1048);
  CreateEditFor(m_notesEdit, m_notesLabel.GetWindowText(), ES_MULTILINE, {20, 112, 320, 200}, this, kNotesId);
  CreateLabel(m_audioLabel, GetPrompt("staticAudio", L"Audio note"), {20, 210, 320, 228}, this, 1044);
  struct Row {
    CGraphicalToggleButton* button;
    UINT id;
    RECT rect;
    const char* text;
    const wchar_t* english;
    const char* tip;
  };
  const Row rows[] = {
      {&m_playButton, kPlayId, {30, 245, 67, 282}, "btnPlay", L"Play", "tooltip_playpause"},
      {&m_recordButton, kRecordId, {70, 245, 107, 282}, "btnRec", L"Record", "tooltip_recstop"},
      {&m_removeButton, kRemoveId, {110, 245, 147, 282}, "btnRemove", L"Remove", "tooltip_removeaudio"},
  };
  for (const Row& row : rows) {
    const std::wstring text = GetPrompt(row.text, row.english);
    row.button->Create(text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, row.rect, this, row.id);
    row.button->SetAccessibleName(WithoutAccessKeys(text));
    const std::wstring tip = GetPrompt(row.tip, L"");
    // The fallback is empty, so a button whose tip has no prompt gets no tooltip at all.
    if (!tip.empty()) row.button->SetTooltipText(tip);
  }
  m_status.Create(L"", WS_CHILD | WS_VISIBLE, {160, 255, 320, 275}, this, kStatusId);
  CreatePushButton(m_ok, L"OK", {150, 300, 230, 326}, this, IDOK, true);
  CreatePushButton(m_cancel, L"Cancel", {240, 300, 320, 326}, this, IDCANCEL);
  OnCommandMap(
      kPlayId, [this] { OnPlay(); }, BN_CLICKED);
  OnCommandMap(
      kRecordId, [this] { OnRecord(); }, BN_CLICKED);
  OnCommandMap(
      kRemoveId, [this] { OnRemove(); }, BN_CLICKED);
}

BOOL CDlgBookmark::OnInitDialog() {
  const std::wstring caption = GetPrompt("dlgCaption", L"Add Bookmark");
  SetWindowText(caption);
  CGraphicalDialog::OnInitDialog();
  SetTitle(caption);
  m_closeButton.ShowWindow(SW_SHOW);
  CreateControls();
  m_nameEdit.SetWindowText(m_name);
  m_notesEdit.SetWindowText(m_notes);

  // A folder of our own holds the working copy, so no other user can put a file or
  // link under its name.
  m_tempFolder = MakePrivateTempFolder("TGAB");
  // If no folder could be made the path stays empty; the dialog then works without audio, since
  // OnRecord refuses an empty path.
  if (!m_tempFolder.empty()) m_tempWavePath = m_tempFolder + L"/note.wav";
  // A failed copy shows as no note, yet OK without a new recording leaves the bookmark's file
  // alone, because m_noteRemoved is still false.
  if (NoteFileExists(m_audioNotePath) && !m_tempWavePath.empty() && CopyFileAtomically(m_audioNotePath, m_tempWavePath))
    m_audioState = kAudioIdle;
  else
    m_audioState = kNoAudio;
  m_workingLength = m_audioNoteLength;
  UpdateStatus();

  m_recorder = std::make_unique<CAudioRec>();
  m_recorder->SetFileName(ToNarrow(m_tempWavePath));
  m_recorder->SetFormat(22050, 1);
  m_recorder->SetNotifyWindow(m_hWnd);
  m_player = NewPlayer();
  OnMessageMap(ZEP_AUDIOREC_RECTIME, [this](WPARAM, LPARAM ms) {
    SetStatus(WithSeconds(GetPrompt("msgRec", L"Recording"), static_cast<double>(ms) / 1000.0));
    return 0;
  });
  OnMessageMap(ZEP_AUDIOREC_DONE, [this](WPARAM, LPARAM ms) {
    OnRecordingDone(static_cast<int>(ms));
    return 0;
  });
  OnMessageMap(ZEP_AUDIOPLAYER_DONE, [this](WPARAM code, LPARAM) {
    if (code == CAudioPlayer::kLastClipDone) OnPlaybackDone();
    return 0;
  });
  GotoDlgCtrl(&m_nameEdit);
  // FALSE tells the framework that the focus has been set here; TRUE would let it choose the first
  // control itself.
  return FALSE;
}

std::unique_ptr<CAudioPlayer> CDlgBookmark::NewPlayer() {
  // The outgoing player is stopped here, before the caller's assignment destroys it.
  if (m_player) m_player->Stop();
  auto player = std::make_unique<CAudioPlayer>();
  player->Create(m_hWnd, 1234);
  // One channel of 16 bits is 2 bytes a sample, and 22050 samples make 44100 bytes a second, the
  // same rate and channel count the recorder uses.
  player->SetOutputFormat(WAVEFORMATEX{audio::WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0});
  player->SetNotifyWindow(m_hWnd);
  return player;
}

void CDlgBookmark::SetStatus(const std::wstring& text) {
  if (m_status.GetSafeHwnd()) m_status.SetWindowText(text);
}

// The buttons keep their names whatever they do; the status line says what happened.
void CDlgBookmark::SayStatus() { SelfVoiceSpeak(GetStatusText(), 1); }

void CDlgBookmark::UpdateStatus() {
  if (m_audioState == kNoAudio)
    SetStatus(GetPrompt("msgNoAudio", L"No audio note"));
  else
    SetStatus(WithSeconds(GetPrompt("msgExists", L"Audio note exits"), m_workingLength / 1000.0));
}

void CDlgBookmark::Enable(CGraphicalToggleButton& button, bool enable) {
  button.EnableWindow(enable ? TRUE : FALSE);
  button.Invalidate();
}

// Returns at once unless playing, so callers need no test. OnPlaybackDone is called directly, so
// state and buttons are at rest before this returns.
void CDlgBookmark::StopPlaying() {
  if (m_audioState != kPlaying) return;
  m_player->Stop();
  KillTimer(kPlayTimer);
  OnPlaybackDone();
}

void CDlgBookmark::StopRecording() {
  if (m_audioState != kRecording) return;
  // Stop sends zep.audiorec.done, which sets the length and the buttons.
  m_recorder->Stop();
  // The state is unchanged here when the message was not handled during Stop; finishing by hand
  // keeps the dialog from staying in kRecording.
  if (m_audioState == kRecording) OnRecordingDone(m_workingLength);
}

void CDlgBookmark::OnPlay() {
  CountUsageEvent(L"Bookmark(PlayButton(Pressed))");
  if (m_audioState == kPlaying) {
    StopPlaying();
    return;
  }
  if (m_audioState == kRecording || !NoteFileExists(m_tempWavePath)) return;
  m_playButton.SetSecondState(true);
  Enable(m_recordButton, false);
  Enable(m_removeButton, false);
  // A fresh player each time: its clip list then holds this note alone.
  m_player = NewPlayer();
  CMediaClip clip;
  clip.SetBegin(0);
  clip.SetEnd(m_workingLength / 1000.0);
  clip.SetFile(ToNarrow(m_tempWavePath));
  m_player->AddClip(clip);
  // Set before PlayAt, so that a clip that ends at once is reset by OnPlaybackDone instead of
  // being marked as playing afterwards.
  m_audioState = kPlaying;
  m_player->PlayAt(0);
  SetTimer(kPlayTimer, 200);
  SetStatus(WithSeconds(GetPrompt("msgPlay", L"Playing"), 0));
  SayStatus();
}

void CDlgBookmark::OnRecord() {
  CountUsageEvent(L"Bookmark(RecButton(Pressed))");
  if (m_audioState == kRecording) {
    StopRecording();
    return;
  }
  if (m_audioState == kPlaying) return;
  // The path is tested first, so the recorder never starts without a file. The state changes only
  // after a successful start, which leaves the buttons usable on failure.
  if (m_tempWavePath.empty() || m_recorder->Start() != 0) {
    LibraryMessageBox(m_hWnd, GetPrompt("msgErrRec", L"Could not start recording."), kCaption, MB_OK | MB_ICONERROR);
    return;
  }
  m_audioState = kRecording;
  Enable(m_playButton, false);
  m_recordButton.SetSecondState(true);
  Enable(m_removeButton, false);
  SetStatus(WithSeconds(GetPrompt("msgRec", L"Recording"), 0));
  SayStatus();
}

void CDlgBookmark::OnRemove() {
  CountUsageEvent(L"Bookmark(DelButton(Pressed))");
  // Whatever the answer, what runs has stopped, and the buttons say so.
  StopPlaying();
  StopRecording();
  if (!NoteFileExists(m_tempWavePath)) return;
  if (LibraryMessageBox(m_hWnd, GetPrompt("msgRemove", L"Remove audio bookmark?"), kCaption,
                        MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
    return;
  RemoveNoteFile(m_tempWavePath);
  // Only the working copy is gone so far. OnOK deletes the bookmark's own file on the strength of
  // this flag, and Cancel leaves it in place.
  m_noteRemoved = true;
  m_audioState = kNoAudio;
  UpdateStatus();
  SayStatus();
}

void CDlgBookmark::OnRecordingDone(int milliseconds) {
  m_workingLength = milliseconds;
  // The disk decides, not the message: a recording that left no file counts as no note.
  m_audioState = NoteFileExists(m_tempWavePath) ? kAudioIdle : kNoAudio;
  UpdateStatus();
  SayStatus();
  m_recordButton.SetSecondState(false);
  Enable(m_playButton, true);
  Enable(m_recordButton, true);
  Enable(m_removeButton, true);
}

void CDlgBookmark::OnPlaybackDone() {
  // StopPlaying has killed the timer already, but a clip that ends by itself arrives here with the
  // timer running.
  KillTimer(kPlayTimer);
  m_audioState = NoteFileExists(m_tempWavePath) ? kAudioIdle : kNoAudio;
  UpdateStatus();
  SayStatus();
  m_playButton.SetSecondState(false);
  Enable(m_playButton, true);
  Enable(m_recordButton, true);
  Enable(m_removeButton, true);
}

void CDlgBookmark::OnTimer(UINT_PTR id) {
  if (id != kPlayTimer) return CGraphicalDialog::OnTimer(id);
  if (m_audioState == kPlaying)
    SetStatus(
        WithSeconds(GetPrompt("msgPlay", L"Playing"), static_cast<int>(m_player->GetClipPosition() * 1000) / 1000.0));
}

void CDlgBookmark::OnOK() {
  // A running recording has to be finished before its file is copied below. If the name then
  // proves blank, the dialog stays open with the audio stopped.
  StopPlaying();
  StopRecording();
  std::wstring name = m_nameEdit.GetWindowText();
  // Trimming serves the test for a blank name only; the name is stored as typed.
  TrimLeft(name);
  TrimRight(name);
  if (name.empty()) {
    LibraryMessageBox(m_hWnd, GetPrompt("msgNoName", L"You have to assign a name to the bookmark!"), kCaption,
                      MB_OK | MB_ICONWARNING);
    return;
  }
  // An existing working file wins over m_noteRemoved, so a note removed and then recorded anew is
  // saved rather than deleted.
  if (NoteFileExists(m_tempWavePath)) {
    // The recording must reach the bookmark's file whole; if it cannot, the dialog
    // stays open with the recording in hand and the old note untouched.
    if (!CopyFileAtomically(m_tempWavePath, m_audioNotePath)) {
      LibraryMessageBox(m_hWnd, GetPrompt("msgErrSave", L"The audio note could not be saved."), kCaption,
                        MB_OK | MB_ICONERROR);
      return;
    }
    RemoveNoteFile(m_tempWavePath);
    m_audioNoteLength = m_workingLength;
  } else if (m_noteRemoved) {
    RemoveNoteFile(m_audioNotePath);
    m_audioNotePath.clear();
    m_audioNoteLength = 0;
  }
  m_name = m_nameEdit.GetWindowText();
  m_notes = m_notesEdit.GetWindowText();
  EndWork();
  CGraphicalDialog::OnOK();
}

void CDlgBookmark::OnCancel() {
  StopPlaying();
  StopRecording();
  EndWork();
  CGraphicalDialog::OnCancel();
}

// Runs from OnOK, OnCancel, OnDestroy and the destructor, so each step has to allow for a second
// run. The pointer tests cover a dialog destroyed before OnInitDialog created the recorder and the
// player.
void CDlgBookmark::EndWork() {
  if (m_recorder && m_recorder->IsRecording()) m_recorder->Stop();
  if (m_player) m_player->Stop();
  KillTimer(kPlayTimer);
  if (!m_tempWavePath.empty()) RemoveNoteFile(m_tempWavePath);
}

void CDlgBookmark::OnDestroy() {
  EndWork();
  m_playButton.Release();
  m_recordButton.Release();
  m_removeButton.Release();
  CGraphicalDialog::OnDestroy();
}
