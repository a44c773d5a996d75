#include "engine/formats/daisy/shared.h"

#include <algorithm>

#include "engine/formats/daisy/text.h"
#include "engine/formats/format_base.h"
#include "engine/synch/synch_host.h"
#include "engine/synch/synch_info_item.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_item.h"
#include "platform/html/document.h"
#include "platform/html/txt_range.h"

CSynchItem* NewSmilSynchItem(SmilWalkState& walk, int timelineKey, int mode, double time, CSynchInfoItem* lone,
                             CSynchInfoItem* own)
{
    CSynchItem* item = walk.host->NewSynchItem(timelineKey);
    if (!item)
        return nullptr;
    item->SetNumber(walk.nextNumber++);
    own->SetSynchItem(item);
    if (mode > 0)
        item->SetStructureStart(true);
    item->SetStartTime(time);
    auto& infoItems = item->GetInfoItems();
    if (lone) {
        lone->SetSynchItem(item);
        infoItems.push_back(lone);
    }
    for (CSynchInfoItem* pending : walk.pending) {
        infoItems.push_back(pending);
        if (!pending->GetSynchItem())
            pending->SetSynchItem(item);
    }
    infoItems.push_back(own);
    return item;
}

void RemovePendingItem(SmilWalkState& walk, CSynchInfoItem* item)
{
    const auto found = std::find(walk.pending.begin(), walk.pending.end(), item);
    if (found != walk.pending.end())
        walk.pending.erase(found);
}

int SmilChannelKey(CSmilFileEntry& entry, const std::wstring& name)
{
    for (const auto& type : entry.elementTypes)
        if (type.name == name)
            return type.channelKey;
    const int number = entry.elementTypes.empty() ? 1 : entry.elementTypes.back().channelKey + 1;
    entry.elementTypes.push_back({name, number});
    return number;
}

void JoinSequentialChild(CSynchItem*& first, CSynchItem*& last, int& mode, CSynchItem* childFirst,
                         CSynchItem* childLast)
{
    if (childFirst) {
        if (mode == 1)
            mode = 0;
        if (!first)
            first = childFirst;
    }
    if (childLast)
        last = childLast;
}

void JoinParallelChild(CSynchItem*& first, CSynchItem*& last, int& mode, CSynchItem* childFirst,
                       CSynchItem* childLast)
{
    if (childFirst) {
        mode = 0;
        if (!first) {
            first = childFirst;
        } else {
            first->GetParallelStarts().push_back(childFirst);
            childFirst->GetParallelStarts().push_back(first);
        }
    }
    if (childLast) {
        if (!last) {
            last = childLast;
        } else {
            last->GetParallelEnds().push_back(childLast);
            childLast->GetParallelEnds().push_back(last);
        }
    }
}

int WalkSmilNode(const xml::Node& node, SmilWalkState& walk, int& timelineKey, double& time, int mode,
                 CSynchItem*& first, CSynchItem*& last)
{
    if (walk.depth > kMaxSmilDepth)
        return 1;
    const SmilDepthGuard guard(walk.depth);

    std::wstring name = DaisyLower(node.nodeName());
    // A link stands for the group it is in; one inside another stands for nothing.
    if (name == L"a") {
        const xml::Node parent = node.parentNode();
        name = parent && parent.nodeType() == xml::NODE_ELEMENT ? DaisyLower(parent.nodeName()) : std::wstring();
        if (name == L"a")
            return 0;
    }
    if (name == L"body") {
        name = L"seq";
        mode = 2;
    }

    if (name == L"seq") {
        CSynchInfoItem* own = walk.MakeItem(node, L"", false);
        if (own)
            walk.pending.push_back(own);
        const int savedKey = timelineKey;
        for (xml::Node child = node.firstChild(); child; child = child.nextSibling()) {
            if (child.nodeType() != xml::NODE_ELEMENT)
                continue;
            timelineKey = savedKey;
            CSynchItem* childFirst = nullptr;
            CSynchItem* childLast = nullptr;
            WalkSmilNode(child, walk, timelineKey, time, mode, childFirst, childLast);
            JoinSequentialChild(first, last, mode, childFirst, childLast);
        }
        if (walk.WaitsAtEnd(node, false))
            if (CSynchInfoItem* stop = walk.MakeItem({}, L"", false))
                if (CSynchItem* item = NewSmilSynchItem(walk, savedKey, mode, time, nullptr, stop))
                    last = item;
        if (own)
            RemovePendingItem(walk, own);
    } else if (name == L"par") {
        const std::vector<CSynchInfoItem*> groupItems = PendParItems(
            walk, node, [&](const xml::Node& item, bool inPar) { return walk.MakeItem(item, L"", inPar); });
        const int savedKey = timelineKey;
        time = WalkParChildren(node, time, mode, first, last,
                               [&](const xml::Node& child, double& branchTime, int& branchMode, CSynchItem*& childFirst,
                                   CSynchItem*& childLast) {
                                   WalkSmilNode(child, walk, timelineKey, branchTime, branchMode, childFirst, childLast);
                               });
        if (CSynchInfoItem* closing = walk.MakeItem({}, walk.WaitsAtEnd(node, true) ? L"" : L"pause", false))
            if (CSynchItem* item = NewSmilSynchItem(walk, savedKey, mode, time, nullptr, closing))
                last = item;
        for (CSynchInfoItem* item : groupItems)
            RemovePendingItem(walk, item);
    } else if (name == L"text") {
        if (auto* speech = dynamic_cast<CTTSInfoItem*>(walk.MakeItem(node, L"", false))) {
            // A text of a par with a recorded clip is shown while the clip plays; any other is
            // spoken by the synthesiser.
            const xml::Node parent = node.parentNode();
            const xml::Node clip = parent && parent.nodeType() == xml::NODE_ELEMENT && parent.nodeName() == L"par"
                                       ? FirstWithAttribute(parent, walk.clipBeginName)
                                       : xml::Node();
            const bool spoken = !clip || clip.getAttribute(walk.clipBeginName).empty();
            const bool haveText = std::any_of(walk.pending.begin(), walk.pending.end(), [&](CSynchInfoItem* p) {
                return dynamic_cast<CTextInfoItem*>(p) && p->IdRef() == speech->IdRef();
            });
            speech->SetStartTime(time);
            speech->SetIndex(spoken ? 1 : 0);
            CSynchInfoItem* lone = haveText ? nullptr : walk.MakeItem(node, L"", true);
            if (CSynchItem* item = NewSmilSynchItem(walk, timelineKey, mode, time, lone, speech)) {
                first = item;
                last = item;
                if (spoken)
                    time += 0.00001;
                if (walk.owner)
                    walk.owner->OnTtsItemRegistered(walk.host->GetId(), walk.channel, timelineKey, speech->GetId(),
                                                    item, spoken ? 0 : 1);
                time += speech->GetDuration();
            }
        }
        ++timelineKey;
    } else if (name == L"audio" || (name == L"video" && walk.playsVideo)) {
        if (auto* media = dynamic_cast<CTimeDependenceInfoItem*>(walk.MakeItem(node, L"", false))) {
            media->SetStartTime(time);
            if (CSynchItem* item = NewSmilSynchItem(walk, timelineKey, mode, time, nullptr, media)) {
                first = item;
                last = item;
                double begin = media->GetClipBegin();
                double end = begin + media->GetDuration();
                if (media->SrcRef() != walk.lastMediaSrc || walk.lastMediaPath.empty()) {
                    walk.lastMediaSrc = media->GetSrc();
                    walk.lastMediaPath = walk.MediaPath(media->GetSrc());
                }
                if (walk.owner) {
                    if (name == L"audio")
                        walk.owner->OnAudioClipRegistered(walk.host->GetId(), walk.channel, timelineKey,
                                                          media->GetId(), &begin, &end, walk.lastMediaPath, item);
                    else
                        walk.owner->OnVideoClipsRegistered(walk.host->GetId(), walk.channel, timelineKey,
                                                           media->GetId(), &begin, &end, walk.lastMediaPath, item);
                }
                // The conductor knows an audio clip by its synchronisation item from now on.
                if (name == L"audio")
                    media->SetSrc(L"");
                time += media->GetDuration();
            }
        }
        ++timelineKey;
    } else if (name == L"custom") {
        auto* custom = dynamic_cast<CCustomSynchInfoItem*>(walk.MakeItem(node, L"", false));
        if (custom && !custom->NameRef().empty()) {
            // A marker of a list replaces the one of the same list still waiting for an item.
            const auto replaced = std::find_if(walk.pending.begin(), walk.pending.end(), [&](CSynchInfoItem* p) {
                auto* other = dynamic_cast<CCustomSynchInfoItem*>(p);
                return other && other->NameRef() == custom->NameRef();
            });
            if (replaced != walk.pending.end()) {
                if (!(*replaced)->GetSynchItem())
                    (*replaced)->SetId(L"");
                walk.pending.erase(replaced);
            }
            walk.pending.push_back(custom);
        }
    }
    return 0;
}

xml::Node FirstWithAttribute(const xml::Node& node, const std::wstring& name)
{
    return DaisyFindElement(node, [&](const xml::Node& element) { return element.hasAttribute(name); });
}

void FindTextByIdHolder(const std::shared_ptr<html::Document>& document, const std::wstring& text,
                        const std::function<bool()>& keepGoing,
                        const std::function<void(html::Element* holder, const std::wstring& holderText)>& found)
{
    if (!document || text.empty())
        return;
    html::TxtRange range = document->createTextRange();
    while (keepGoing() && range.findText(text, 1, 0)) {
        html::TxtRange probe = range.duplicate();
        probe.collapse(true);
        html::Element* element = probe.parentElement();
        while (element && element->id().empty()) {
            html::Element* parent = element->parentElement();
            if (!parent || DaisyLower(parent->tagName()) == L"body") {
                element = nullptr;
                break;
            }
            element = parent;
        }
        const long foundEnd = range.end();
        if (element) {
            probe.moveToElementText(element);
            found(element, probe.text());
            probe.collapse(false);
            if (probe.end() < foundEnd)
                probe.SetPositions(foundEnd, foundEnd);
        } else {
            found(nullptr, range.text());
            probe = range.duplicate();
            probe.collapse(false);
        }
        html::TxtRange rest = document->createTextRange();
        rest.setEndPoint(html::EndPoints::StartToEnd, probe);
        range = rest;
    }
}
