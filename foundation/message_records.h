// Records that travel by pointer with application messages. The sender makes a record as a
// local object, delivers the message synchronously and destroys the record when the call
// returns; a receiver copies what it keeps and may set the handled flag.
#pragma once

#include <array>
#include <list>
#include <string>

// A navigation request (zep.materialview.navigationcmd, in wParam).
class CZEPNavigationItemInfo {
 public:
  CZEPNavigationItemInfo() = default;
  virtual ~CZEPNavigationItemInfo() = default;

  std::wstring GetFirstText() const { return m_strFirstText; }
  std::wstring GetSecondText() const { return m_strSecondText; }
  void SetFirstText(std::wstring text) { m_strFirstText = std::move(text); }
  void SetSecondText(std::wstring text) { m_strSecondText = std::move(text); }

  static constexpr int kGoToNavigationItem = 1;  // by its id, the second text
  static constexpr int kGoToPosition = 2;        // the position string, the first text
  static constexpr int kGoToTime = 3;            // m_dPosition seconds from the start

  int m_nReserved = 0;
  int m_nKind = 0;
  bool m_bHandled = false;
  std::wstring m_strFirstText;
  std::wstring m_strSecondText;
  std::array<bool, 5> m_bFlags{};
  int m_nValue = 0;
  int m_nIndex = -1;
  double m_dPosition = 0.0;
  std::array<int, 2> m_nValues{};
  double m_dSecondPosition = 0.0;
};

// A media popup notification (zep.on.briowrapper.showpopupimage / showpopupvideo).
class CZEPMaterialItemInfo {
 public:
  CZEPMaterialItemInfo() = default;
  virtual ~CZEPMaterialItemInfo() = default;

  std::wstring GetFirstText() const { return m_strFirstText; }
  std::wstring GetSecondText() const { return m_strSecondText; }
  void SetFirstText(std::wstring text) { m_strFirstText = std::move(text); }
  void SetSecondText(std::wstring text) { m_strSecondText = std::move(text); }

  static constexpr int kImagePopup = 25;
  static constexpr int kVideoPopup = 26;

  int m_nCommand = 0;
  bool m_bHandled = false;
  std::wstring m_strFirstText;  // image path
  bool m_bFirstShow = false;
  bool m_bFirstKeep = false;
  std::wstring m_strSecondText;  // video path
  bool m_bSecondShow = false;
  bool m_bSecondKeep = false;
  std::wstring m_strThirdText;
  bool m_bThirdFlag = false;
  int m_nWidth = -1;
  int m_nHeight = -1;
};

// One search hit as the search page shows it: found text, context label, target, kind.
using CSearchHitTexts = std::array<std::wstring, 4>;
using CSearchHitList = std::list<CSearchHitTexts>;

// Builds a hit from the four texts of a format's search hit, whose own order is found text,
// target, context label, kind.
CSearchHitTexts MakeSearchHitTexts(std::wstring foundText, std::wstring target, std::wstring contextLabel,
                                   std::wstring kind);

// A search request and its completion (zep.on.briowrapper.searchcompleted, in wParam).
class CZEPSearchItemInfo {
 public:
  CZEPSearchItemInfo() = default;
  virtual ~CZEPSearchItemInfo() = default;

  void SetSearchText(std::wstring text) { m_strSearchText = std::move(text); }
  std::wstring GetSearchText() const { return m_strSearchText; }
  // Replaces the hit list with a copy of the given one.
  void AssignHits(const CSearchHitList& hits);
  // Takes the given list over: a common word yields thousands of hits.
  void AssignHits(CSearchHitList&& hits);
  const CSearchHitList& GetHits() const { return m_hits; }

  static constexpr int kStateRequest = 2;
  static constexpr int kStateCompleted = 5;

  int m_nState = 0;
  std::wstring m_strSearchText;
  bool m_bFirstFlag = false;
  std::wstring m_strSecondText;
  bool m_bPosted = false;
  int m_nScope = 0;
  bool m_bFailed = false;
  CSearchHitList m_hits;
  bool m_bFlagA = true;
  bool m_bFlagB = true;
};

// An audio playback command (zep.materialview.audioplaybackcmd, in wParam).
class CZEPAudioPlaybackItemInfo {
 public:
  CZEPAudioPlaybackItemInfo() = default;
  virtual ~CZEPAudioPlaybackItemInfo() = default;

  int m_nCommand = 0;
  bool m_bHandled = false;
  unsigned short m_nLevel = 100;
  unsigned short m_nValue = 0;
  std::array<unsigned short, 3> m_nValues{};
  std::array<bool, 4> m_bFlags{};
  int m_nLast = 1;
};

// A bookmark pin (zep.do.briowrapper.bookmarkbarcreatepin, in lParam).
struct CBookmarkPinInfo {
  int nPinNumber = 0;
  std::wstring strTitle;
  std::wstring strNote;
};

CBookmarkPinInfo MakeBookmarkPinInfo(int pinNumber, std::wstring title, std::wstring note);
