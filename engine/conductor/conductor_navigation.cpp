// Moves of the reading position: under the synchronisation lock on the engine thread,
// or handed to the view's thread for books the view reads.

#include "engine/conductor/conductor.h"
#include "engine/formats/format_daisy.h"
#include "engine/formats/format_html.h"
#include "engine/formats/format_text.h"
#include "engine/synch/synch_manager.h"
#include "foundation/text_functions.h"

int CConductor::LockedMove(const std::function<int()>& move, bool clearPlayingOnFailure)
{
    m_commandPending = true;
    int result = 1;
    if (m_format) {
        if (!m_synchLock.Wait(kSynchWaitMs)) {
            result = CONDUCTOR_E_SYNCH_TIMEOUT;
        } else {
            result = move();
            if (result == 0)
                ResetPendingState();
            else if (clearPlayingOnFailure)
                m_playing = false;
            m_synchLock.Release();
        }
    }
    if (result != 0)
        m_commandPending = false;
    return result;
}

int CConductor::MoveInView(ConductorCommand command, win::LPARAM lParam)
{
    m_commandPending = true;
    const int result = static_cast<int>(SendCommand(command, lParam));
    if (result != 0)
        m_commandPending = false;
    return result;
}

int CConductor::NextItem()
{
    if (IsViewBook())
        return MoveInView(CC_NEXT_ITEM_IN_VIEW, 0);
    return LockedMove([this] { return m_format->NextItem(); });
}

int CConductor::PrevItem()
{
    if (IsViewBook())
        return MoveInView(CC_PREV_ITEM_IN_VIEW, 0);
    return LockedMove([this] { return m_format->PrevItem(); });
}

int CConductor::NextSection()
{
    return LockedMove([this] { return m_format->NextSection(); }, true);
}

int CConductor::PrevSection()
{
    return LockedMove([this] { return m_format->PrevSection(); });
}

int CConductor::GoToTop(int flag)
{
    if (IsViewBook())
        return MoveInView(CC_TOP_IN_VIEW, 0);
    return LockedMove([this, flag] { return m_format->GoToTop(flag); });
}

int CConductor::GoToLast(int flag)
{
    if (IsViewBook())
        return MoveInView(CC_LAST_IN_VIEW, 0);
    return LockedMove([this, flag] { return m_format->GoToLast(flag); });
}

int CConductor::EscapeStructure(int flag)
{
    return LockedMove([this, flag] { return m_format->EscapeStructure(flag); });
}

int CConductor::NextHeading()
{
    static const unsigned char next = 1;
    if (IsViewBook())
        return MoveInView(CC_NEXT_HEADING_IN_VIEW, reinterpret_cast<win::LPARAM>(&next));
    auto* daisy = dynamic_cast<CFormatDAISY*>(m_format.get());
    if (!daisy) {
        m_commandPending = false;
        return 1;
    }
    return LockedMove([daisy] { return daisy->NextHeading(); });
}

int CConductor::PrevHeading()
{
    static const unsigned char previous = 0;
    if (IsViewBook())
        return MoveInView(CC_PREV_HEADING_IN_VIEW, reinterpret_cast<win::LPARAM>(&previous));
    auto* daisy = dynamic_cast<CFormatDAISY*>(m_format.get());
    if (!daisy) {
        m_commandPending = false;
        return 1;
    }
    return LockedMove([daisy] { return daisy->PrevHeading(); });
}

// Pages of books the view reads are not a structure they have; DTBook pages are asked
// of the view (and answered with the move's own result) once that format exists.
int CConductor::NextPage()
{
    auto* daisy = dynamic_cast<CFormatDAISY*>(m_format.get());
    if (!daisy) {
        m_commandPending = false;
        return 1;
    }
    return LockedMove([daisy] { return daisy->NextPage(); });
}

int CConductor::PrevPage()
{
    auto* daisy = dynamic_cast<CFormatDAISY*>(m_format.get());
    if (!daisy) {
        m_commandPending = false;
        return 1;
    }
    return LockedMove([daisy] { return daisy->PrevPage(); });
}

int CConductor::GoToPosition(const std::wstring& position)
{
    if (IsViewBook())
        return MoveInView(CC_POSITION_IN_VIEW, reinterpret_cast<win::LPARAM>(position.c_str()));
    return LockedMove([this, &position] { return m_format->GoToPosition(position); });
}

int CConductor::GoToNavItem(const std::string& id)
{
    if (IsViewBook())
        return MoveInView(CC_NAV_ITEM_IN_VIEW, reinterpret_cast<win::LPARAM>(id.c_str()));
    return LockedMove([this, &id] { return m_format->GoToNavItem(ToWide(id)); });
}

int CConductor::GoToTime(double seconds)
{
    if (IsViewBook()) {
        const double total = m_format->GetTotalTime();
        double percent = total > 0 ? seconds * 100.0 / total : seconds;
        return MoveInView(CC_TIME_IN_VIEW, reinterpret_cast<win::LPARAM>(&percent));
    }
    if (auto* daisy = dynamic_cast<CFormatDAISY*>(m_format.get()))
        return LockedMove([daisy, seconds] { return daisy->GoToTime(seconds); });
    m_commandPending = false;
    return 1;
}

std::wstring CConductor::GetPosition()
{
    if (!m_format)
        return {};
    if (IsViewBook())
        return m_format->GetPosition();
    CSemaphoreLock lock(m_synchLock, kSynchWaitMs);
    return lock.IsHeld() ? m_format->GetPosition() : std::wstring();
}

// The view's thread: the format works on the shown document and the sentence reader,
// which report back through zep.ttshandler.sent.
int CConductor::NextItemInView()
{
    return m_format ? m_format->NextItem() : 1;
}

int CConductor::PrevItemInView()
{
    return m_format ? m_format->PrevItem() : 1;
}

int CConductor::NextHeadingInView()
{
    auto* html = dynamic_cast<CFormatHTML*>(m_format.get());
    return html ? html->NextHeading() : 1;
}

int CConductor::PrevHeadingInView()
{
    auto* html = dynamic_cast<CFormatHTML*>(m_format.get());
    return html ? html->PrevHeading() : 1;
}

int CConductor::GoToTopInView()
{
    return m_format ? m_format->GoToTop(1) : 1;
}

int CConductor::GoToLastInView()
{
    return m_format ? m_format->GoToLast(1) : 1;
}

int CConductor::GoToPositionInView(const std::wstring& position)
{
    return m_format ? m_format->GoToPosition(position) : 1;
}

int CConductor::GoToNavItemInView(const std::string& id)
{
    return m_format ? m_format->GoToNavItem(ToWide(id)) : 1;
}

int CConductor::GoToTimeInView(double percent)
{
    auto* html = dynamic_cast<CFormatHTML*>(m_format.get());
    return html ? html->GoToPercent(percent) : 1;
}

int CConductor::NotifyItemReached(CSynchInfoItem* item, int activation)
{
    if (m_format)
        m_format->OnItemReached(item, activation);
    return 1;
}

int CConductor::OnSentenceReachedInView()
{
    return MarkCurrentSentence() == 1 ? 0 : 1;
}

int CConductor::ShowCurrentSentence()
{
    return 0;
}
