#pragma once
// The engine object of one book view, as far as the book readers need it: it holds the
// open book with its synchronisation manager and document reader, the synchronisation
// and media locks, the queue of reports for its owner window, and the tables of audio
// clips and spoken items the readers register while they build hosts.

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/conductor/conductor_report.h"
#include "engine/conductor/conductor_semaphore.h"
#include "engine/formats/format_base.h"
#include "platform/win/win.h"

class CAudioPlayer;
class CSynchManager;
class CTTS;
class CXMLReaderBase;

// The answer of a command that could not have the synchronisation lock in time.
constexpr int CONDUCTOR_E_SYNCH_TIMEOUT = 121;
constexpr win::DWORD kSynchWaitMs = 2000;

// A text the synthesiser is to speak for a synchronisation item.
struct CConductorSpeechEntry
{
    std::string reference;
    std::string text;
    CSynchItem* item = nullptr;
    bool hasAudio = false;
};

class CConductor : public CFormatOwner
{
public:
    // A timeline of a host: (element-type number, timeline key).
    using ChannelKey = std::pair<int, int>;

    CConductor();
    ~CConductor() override;
    CConductor(const CConductor&) = delete;
    CConductor& operator=(const CConductor&) = delete;

    // The hidden "CConductor Window" as a child of the owner window, on the calling thread.
    bool Create(win::HWND owner);
    win::HWND GetSafeHwnd() const { return m_hwnd; }
    void SetOwnerWindow(win::HWND owner) { m_ownerWindow = owner; }
    win::HWND GetOwnerWindow() const { return m_ownerWindow; }

    CSynchManager* GetSynchManager() const { return m_synchManager.get(); }
    CXMLReaderBase* GetReader() const { return m_reader.get(); }
    CFormatBase* GetFormat() const { return m_format.get(); }
    // Takes the book: drops the book open before (a fresh manager with the same settings,
    // empty player and speech tables), gives it the manager, this conductor and the reader, and opens it
    // at the position (from its start when empty) under the synchronisation lock. The
    // open's result; CONDUCTOR_E_SYNCH_TIMEOUT when the lock was not to be had.
    int OpenFormat(std::unique_ptr<CFormatBase> format, const std::wstring& path, const std::wstring& position);
    void SetSpeech(std::unique_ptr<CTTS> speech);

    // The synchronisation lock guards the format and the manager.
    bool WaitForSynch(win::DWORD ms = kSynchWaitMs) { return m_synchLock.Wait(ms); }
    void ReleaseSynch() { m_synchLock.Release(); }
    CConductorSemaphore& GetSynchLock() { return m_synchLock; }

    // CFormatOwner.
    int ReportFromFormat(int formatKind, const std::wstring& text1, const std::wstring& text2,
                         const std::wstring& text3, const std::wstring& text4) override;
    int PeekMessages(int wParam, int lParam) override;
    int OnAudioClipRegistered(int hostId, int channelKey, int timelineKey, const std::wstring& itemId,
                              double* clipBegin, double* clipEnd, const std::wstring& fullPath,
                              CSynchItem* item) override;
    int OnVideoClipsRegistered(int hostId, int channelKey, int timelineKey, const std::wstring& itemId,
                               double* clipBegin, double* clipEnd, const std::wstring& fullPath,
                               CSynchItem* item) override;
    int OnTtsItemRegistered(int hostId, int channelKey, int timelineKey, const std::wstring& itemId,
                            CSynchItem* item, unsigned char hasAudio) override;
    int ReportError(const std::wstring& message, int code) override;
    int OnHostReleased(int hostId) override;

    int RegisterAudioClip(int hostId, int channelKey, int timelineKey, const std::wstring& itemId, double begin,
                          double end, const std::wstring& fullPath, CSynchItem* item);
    int AddTtsEntry(int timelineKey, int channelKey, int hostId, const std::string& text, CSynchItem* item,
                    bool hasAudio);

    // The report queue, first in first out.
    bool PopReport(CConductorReport* report);
    size_t GetReportCount() const;

    CAudioPlayer* GetAudioPlayer(int hostId, ChannelKey key) const;
    int GetAudioClipCount() const { return m_audioClipCount; }
    int GetHostAudioClipCount(int hostId) const;
    const std::vector<CConductorSpeechEntry>* GetSpeechEntries(int hostId, ChannelKey key) const;
    int GetSpeechCount(bool withAudio) const { return withAudio ? m_speechWithAudio : m_speechWithoutAudio; }

private:
    struct PlayerEntry
    {
        std::unique_ptr<CAudioPlayer> player;
        bool started = false;
    };

    // Drops the open book with its manager, players and speech tables.
    void StartNewBook();
    void QueueReport(CConductorReport report);
    void PostCommand(win::WPARAM command, win::LPARAM lParam);

    win::HWND m_hwnd = nullptr;
    win::HWND m_ownerWindow = nullptr;
    std::unique_ptr<CSynchManager> m_synchManager;
    std::unique_ptr<CXMLReaderBase> m_reader;
    std::unique_ptr<CFormatBase> m_format;
    std::unique_ptr<CTTS> m_speech;
    CConductorSemaphore m_synchLock;
    CConductorSemaphore m_mediaLock;

    mutable std::mutex m_reportMutex;
    std::deque<CConductorReport> m_reports;

    std::map<int, std::map<ChannelKey, PlayerEntry>> m_players;
    std::vector<std::pair<int, int>> m_hostsWithAudio;
    int m_audioClipCount = 0;
    std::map<int, std::map<ChannelKey, std::vector<CConductorSpeechEntry>>> m_speechItems;
    int m_speechWithAudio = 0;
    int m_speechWithoutAudio = 0;
};
