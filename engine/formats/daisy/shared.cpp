#include "engine/formats/daisy/shared.h"

#include <algorithm>

#include "engine/formats/daisy/text.h"
#include "engine/synch/synch_host.h"
#include "engine/synch/synch_info_item.h"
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
