/*
 * Supplies the setters, equality tests and tab-separated text lines of the concrete info item
 * classes. Custom and pause items print through one shared Describe, audio and video items through
 * another that adds three time columns, and each caller passes its own class name. An anchor item
 * builds its own line, and the other classes build theirs on DescribeReference from the base. The
 * setters report 0 for success, and only SetRange can refuse a value.
 */
#include "engine/synch/synch_info_item_types.h"

#include <charconv>

#include "foundation/text_functions.h"

namespace {

// The number gets three decimals whatever the locale, so 1.5 gives 1.500. A value too long for the
// 64 characters, such as 1e100, gives an empty string, so the line keeps its columns with one of
// them blank.
std::string FormatTime(double seconds) {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 3);
  return written.ec == std::errc() ? std::string(buffer, written.ptr) : std::string();
}

// A null other compares as different, so the Equals overrides built on this need no check of their
// own.
bool SameSrc(const CSynchInfoItem& self, const CSynchInfoItem* other) {
  return other && other->SrcRef() == self.SrcRef();
}

}  // namespace

std::string CTextInfoItem::ToString() const { return DescribeReference("CTextInfoItem"); }

bool CImageInfoItem::Equals(const CSynchInfoItem* other) const { return SameSrc(*this, other); }

std::string CImageInfoItem::ToString() const { return DescribeReference("CImageInfoItem"); }

int CAnchorInfoItem::SetAnchorText(const std::wstring& text) {
  m_anchorText = text;
  return 0;
}

int CAnchorInfoItem::SetAnchorFlag(bool flag) {
  m_anchorFlag = flag;
  return 0;
}

std::string CAnchorInfoItem::ToString() const {
  return "CAnchorInfoItem(" + NarrowId() + ")\t\t" + ToNarrow(m_anchorText) + "\t\t" +
         (m_anchorFlag ? "true" : "false");
}

int CCustomSynchInfoItem::SetName(std::wstring name) {
  m_name = std::move(name);
  return 0;
}

std::string CCustomSynchInfoItem::Describe(const char* className) const {
  return std::string(className) + "(" + NarrowId() + ")\t\t" + NarrowSrc() + "\t\t" + ToNarrow(m_name) + "\t\t\t" +
         SynchIdText() + "\t\t" + GetStructureBits().ToString();
}

std::string CCustomSynchInfoItem::ToString() const { return Describe("CCustomSynchInfoItem"); }

std::string CPauseSynchInfoItem::ToString() const { return Describe("CPauseSynchInfoItem"); }

int CHtmlInfoItem::SetRange(std::any range) {
  if (!range.has_value()) return 1;
  m_range = std::move(range);
  return 0;
}

std::string CHtmlInfoItem::ToString() const { return DescribeReference("CHtmlInfoItem"); }

int CTimeDependenceInfoItem::SetStartTime(double seconds) {
  m_startTime = seconds;
  return 0;
}

int CTimeDependenceInfoItem::SetClipBegin(double seconds) {
  m_clipBegin = seconds;
  return 0;
}

int CTimeDependenceInfoItem::SetDuration(double seconds) {
  m_duration = seconds;
  return 0;
}

std::string CTimeDependenceInfoItem::Describe(const char* className) const {
  return std::string(className) + "(" + NarrowId() + ")\t\t" + FormatTime(m_startTime) + "\t\t" +
         FormatTime(m_clipBegin) + "\t\t" + FormatTime(m_duration) + "\t\t" + NarrowSrc() + "\t\t" + SynchIdText();
}

std::string CAudioInfoItem::ToString() const { return Describe("CAudioInfoItem"); }

bool CVideoInfoItem::Equals(const CSynchInfoItem* other) const { return SameSrc(*this, other); }

std::string CVideoInfoItem::ToString() const { return Describe("CVideoInfoItem"); }

int CTTSInfoItem::SetIndex(int index) {
  m_index = index;
  return 0;
}

std::string CTTSInfoItem::ToString() const {
  // The index comes first, so index 3 starts the line with 3 and a tab. The shared reference text
  // follows in place of Describe with its time columns.
  return std::to_string(m_index) + "\t" + DescribeReference("CTTSInfoItem");
}
