#pragma once
// The one store of named pens, brushes and fonts every skinned window draws with. Pen and
// brush colours are settings of the group "PaintPalette"; a change rebuilds the object.
// GUI thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/settings_access.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_object.h"

enum PaletteKind {
  kPalettePen = 1,
  kPaletteBrush = 2,
  kPaletteFont = 3,
  kPaletteSystemPen = 11,
  kPaletteSystemBrush = 12,
};

class CGraphicalPaintPalette {
 public:
  CGraphicalPaintPalette() = default;
  CGraphicalPaintPalette(const CGraphicalPaintPalette&) = delete;
  CGraphicalPaintPalette& operator=(const CGraphicalPaintPalette&) = delete;
  virtual ~CGraphicalPaintPalette() { ReleaseAll(); }

  virtual void ReleaseAll();
  virtual void ReleaseObject(std::unique_ptr<gdi::CGdiObject>& object);

 protected:
  // Objects are only appended or replaced in place: positions stay valid.
  std::vector<std::unique_ptr<gdi::CGdiObject>> m_objects;
  std::map<std::wstring, std::size_t> m_index;
};

class CGraphicalPaintPaletteSA : public CGraphicalPaintPalette, public CSettingsAccess {
 public:
  CGraphicalPaintPaletteSA() = default;

  virtual std::wstring BuildKey(const std::wstring& name, int kind);

  std::vector<std::wstring> GetSettingGroups() override;
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override;
  void RegisterDefaultSettings() override;

  // The null objects and the system colours; the main frame calls it once when created.
  void AddSystemColors();

  void AddEntry(const std::wstring& name, win::COLORREF color, int kind, const std::wstring& alias);
  void AddAlias(const std::wstring& name, const std::wstring& target, int kind);
  void AddFontEntry(const std::wstring& name, const std::wstring& face, int size, bool bold, bool italic);
  // A key never added is entered at position 0, the null pen.
  std::size_t LookupIndex(const std::wstring& key);
  // The system alias standing in for the key while system colours are on, else the key.
  std::wstring AliasOrKey(const std::wstring& key) const;
  void ReplaceObject(std::size_t position, std::unique_ptr<gdi::CGdiObject> object);
  gdi::CGdiObject* ObjectAt(std::size_t position) const;

  bool GetUseSystemColors() const { return m_useSystemColors; }
  win::HWND GetMainWindow() const { return m_mainWindow; }
  void SetMainWindow(win::HWND hwnd) { m_mainWindow = hwnd; }

 private:
  void RefreshTrackbars(win::HWND parent);

  std::map<std::wstring, std::wstring> m_aliases;
  // The keys that own their position (not shared names, not keys merely looked up).
  std::map<std::wstring, std::size_t> m_ownKeys;
  bool m_useSystemColors = false;
  win::HWND m_mainWindow = nullptr;
};

// Remembers what a DC held before palette objects were selected into it.
struct CPaletteSelection {
  gdi::CPen* oldPen = nullptr;
  gdi::CBrush* oldBrush = nullptr;
  gdi::CFont* oldFont = nullptr;
};

CGraphicalPaintPaletteSA& GetGraphicalPaintPalette();

// The returned objects belong to the palette: never delete them, never keep them across
// a setting change.
gdi::CPen* GetPalettePen(const std::wstring& name);
gdi::CBrush* GetPaletteBrush(const std::wstring& name);
gdi::CFont* GetPaletteFont(const std::wstring& name);
// kind 1 for a text or line colour, 2 for a fill colour.
win::COLORREF GetPaletteColor(const std::wstring& name, int kind);
// 0 after selecting, 1 (and nothing done) when the selection already keeps an old one.
int SelectPalettePen(const std::wstring& name, CPaletteSelection& selection, gdi::CDC* dc);
int SelectPaletteBrush(const std::wstring& name, CPaletteSelection& selection, gdi::CDC* dc);
int SelectPaletteFont(const std::wstring& name, CPaletteSelection& selection, gdi::CDC* dc);
bool RestorePaletteSelection(CPaletteSelection& selection, gdi::CDC* dc);
