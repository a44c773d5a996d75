#pragma once
// The dialog in which the user names a bookmark, types a note and records, plays or
// removes a spoken note. The note lives in a private working file while the dialog is
// open; the bookmark's own note file changes only on OK, and only as a whole.

#include <memory>
#include <string>

#include "foundation/prompts.h"
#include "platform/mfc/controls.h"
#include "ui/library/toggle_button.h"
#include "ui/widgets/graphical_dialog.h"

class CAudioRec;
class CAudioPlayer;

class CDlgBookmark : public CGraphicalDialog, public CPromptAccessEntry {
 public:
  enum AudioState { kNoAudio = 0, kAudioIdle = 1, kRecording = 2, kPlaying = 3 };
  static constexpr mfc::UINT kNameId = 1002, kNotesId = 1043, kStatusId = 1057, kPlayId = 2402, kRecordId = 2401,
                             kRemoveId = 2403;

  explicit CDlgBookmark(mfc::CWnd* parent = nullptr);
  ~CDlgBookmark() override;

  void SetName(const std::wstring& name) { m_name = name; }
  std::wstring GetName() const { return m_name; }
  void SetNotes(const std::wstring& notes) { m_notes = notes; }
  std::wstring GetNotes() const { return m_notes; }
  // The file that holds, or is to hold, the bookmark's note.
  void SetAudioNotePath(const std::wstring& path) { m_audioNotePath = path; }
  std::wstring GetAudioNotePath() const { return m_audioNotePath; }
  void SetAudioNoteLength(int milliseconds) { m_audioNoteLength = milliseconds; }
  int GetAudioNoteLength() const { return m_audioNoteLength; }

  int GetAudioState() const { return m_audioState; }
  std::wstring GetStatusText() const;
  std::wstring GetWorkingFile() const { return m_tempWavePath; }

 protected:
  mfc::BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnDestroy() override;
  void OnTimer(mfc::UINT_PTR id) override;

 private:
  void CreateControls();
  void OnPlay();
  void OnRecord();
  void OnRemove();
  void OnRecordingDone(int milliseconds);
  void OnPlaybackDone();
  void StopPlaying();
  void StopRecording();
  void UpdateStatus();
  void SayStatus();
  void SetStatus(const std::wstring& text);
  void Enable(CGraphicalToggleButton& button, bool enable);
  void EndWork();
  std::unique_ptr<CAudioPlayer> NewPlayer();

  std::wstring m_name;
  std::wstring m_notes;
  std::wstring m_audioNotePath;
  int m_audioNoteLength = 0;
  // The length of the note in the working file; the bookmark's own only after OK.
  int m_workingLength = 0;
  // The working folder (ours alone) and the note file in it.
  std::wstring m_tempFolder;
  std::wstring m_tempWavePath;
  // True once the user confirmed removing the note: only then may OK delete the file.
  bool m_noteRemoved = false;
  int m_audioState = kNoAudio;

  mfc::CStatic m_nameLabel, m_notesLabel, m_audioLabel, m_status;
  mfc::CEdit m_nameEdit, m_notesEdit;
  mfc::CButton m_ok, m_cancel;
  CGraphicalToggleButton m_playButton{335, 336, 373, 397, 401};
  CGraphicalToggleButton m_recordButton{379, 336, 381, 397, 400};
  CGraphicalToggleButton m_removeButton{398, 398, 399, 399, 402};
  std::unique_ptr<CAudioRec> m_recorder;
  std::unique_ptr<CAudioPlayer> m_player;
};
