/*
 * Keeps the named pens, brushes and fonts for all skinned drawing, with their colours in the
 * settings store. A name gets a prefix for its kind, may be redirected to a system-colour key, and
 * leads through m_index to a position in m_objects. Several names can share one position, and a
 * changed colour replaces the object there without moving the others. Drawing code selects objects
 * through a CPaletteSelection, which remembers what the DC held until RestorePaletteSelection puts
 * it back.
 */
#include "ui/widgets/paint_palette.h"

#include "ui/widgets/window_seam.h"

namespace {

const wchar_t kGroup[] = L"PaintPalette";
const wchar_t kUseSystemColors[] = L"useSystemColors";

bool Contains(const std::wstring& text, const wchar_t* part) { return text.find(part) != std::wstring::npos; }

std::unique_ptr<gdi::CGdiObject> MakeColorObject(int kind, win::COLORREF color) {
  if (kind == kPalettePen || kind == kPaletteSystemPen) return std::make_unique<gdi::CPen>(gdi::PS_SOLID, 1, color);
  return std::make_unique<gdi::CBrush>(color);
}

// Asks GDI for the object's real type before the cast, so a name that leads to another kind of
// object, or to none, gives null instead of a wrongly typed pointer.
template <class Object>
Object* Typed(gdi::CGdiObject* object, gdi::DWORD type) {
  return object && gdi::GetObjectType(object->GetSafeHandle()) == type ? static_cast<Object*>(object) : nullptr;
}

}  // namespace

void CGraphicalPaintPalette::ReleaseAll() {
  for (auto& object : m_objects) ReleaseObject(object);
}

void CGraphicalPaintPalette::ReleaseObject(std::unique_ptr<gdi::CGdiObject>& object) {
  if (!object) return;
  object->DeleteObject();
  object.reset();
}

// The prefix keeps a pen and a brush of the same name apart: TabText becomes P_TabText or
// B_TabText, each with its own setting and object.
std::wstring CGraphicalPaintPaletteSA::BuildKey(const std::wstring& name, int kind) {
  switch (kind) {
    case kPalettePen: return L"P_" + name;
    case kPaletteBrush: return L"B_" + name;
    case kPaletteFont: return L"F_" + name;
    case kPaletteSystemPen: return L"P_SYS_" + name;
    case kPaletteSystemBrush: return L"B_SYS_" + name;
    default: return name;
  }
}

std::vector<std::wstring> CGraphicalPaintPaletteSA::GetSettingGroups() { return {kGroup}; }

void CGraphicalPaintPaletteSA::AddEntry(const std::wstring& name, win::COLORREF color, int kind,
                                        const std::wstring& alias) {
  std::wstring key = BuildKey(name, kind);
  RegisterDefault(kGroup, CSetting(key, color));
  // The store keeps a value it already had; the object is made in the colour the store
  // answers, so that drawing and GetPaletteColor agree.
  CSetting stored = GetSetting(kGroup, key);
  if (!stored.GetValue().empty()) color = stored.GetColor();
  m_objects.push_back(MakeColorObject(kind, color));
  m_index[key] = m_objects.size() - 1;
  m_ownKeys[key] = m_objects.size() - 1;
  // The system kinds must lie exactly ten above the plain ones; otherwise BuildKey would return
  // the alias without its prefix and the redirected lookup would miss.
  if (!alias.empty()) m_aliases[key] = BuildKey(alias, kind + 10);
}

void CGraphicalPaintPaletteSA::AddAlias(const std::wstring& name, const std::wstring& target, int kind) {
  std::wstring key = BuildKey(name, kind);
  std::wstring targetKey = BuildKey(target, kind);
  // Both names now share one object. The target must have been added before, because operator[]
  // creates a missing key with position 0, the first object. The new name stays out of m_ownKeys,
  // so changing a setting under it rebuilds nothing.
  m_index[key] = m_index[targetKey];
  m_aliases[key] = m_aliases[targetKey];
}

void CGraphicalPaintPaletteSA::AddFontEntry(const std::wstring& name, const std::wstring& face, int size, bool bold,
                                            bool italic) {
  auto font = std::make_unique<gdi::CFont>();
  font->CreateFontW(size, 0, 0, 0, bold ? gdi::FW_BOLD : gdi::FW_NORMAL, italic ? 1 : 0, 0, 0, gdi::ANSI_CHARSET,
                    gdi::OUT_DEFAULT_PRECIS, gdi::CLIP_DEFAULT_PRECIS, gdi::DEFAULT_QUALITY,
                    gdi::DEFAULT_PITCH | gdi::FF_DONTCARE, face.c_str());
  m_objects.push_back(std::move(font));
  // A font has no colour setting and no entry in m_ownKeys, so OnSettingChanged leaves it alone.
  m_index[BuildKey(name, kPaletteFont)] = m_objects.size() - 1;
}

std::wstring CGraphicalPaintPaletteSA::AliasOrKey(const std::wstring& key) const {
  if (m_useSystemColors) {
    auto alias = m_aliases.find(key);
    // Names without a counterpart keep their own key, so they look the same in both colour modes.
    if (alias != m_aliases.end() && !alias->second.empty()) return alias->second;
  }
  return key;
}

// An unknown key is inserted with position 0 and so leads to the first object; the typed getters
// then return it only if its kind fits.
std::size_t CGraphicalPaintPaletteSA::LookupIndex(const std::wstring& key) { return m_index[AliasOrKey(key)]; }

void CGraphicalPaintPaletteSA::ReplaceObject(std::size_t position, std::unique_ptr<gdi::CGdiObject> object) {
  // For a position out of range the new object is simply freed with its unique_ptr. Otherwise the
  // old one is deleted, and pointers handed out for it earlier are no longer valid, so callers
  // should fetch by name each time they draw.
  if (position >= m_objects.size()) return;
  ReleaseObject(m_objects[position]);
  m_objects[position] = std::move(object);
}

gdi::CGdiObject* CGraphicalPaintPaletteSA::ObjectAt(std::size_t position) const {
  return position < m_objects.size() ? m_objects[position].get() : nullptr;
}

void CGraphicalPaintPaletteSA::OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) {
  if (group != kGroup) return;
  std::wstring key = newSetting.GetName();
  if (key == kUseSystemColors) {
    bool use = newSetting.GetBool();
    if (use == m_useSystemColors) return;
    m_useSystemColors = use;
    // No object is rebuilt for the switch, as AliasOrKey picks other keys from now on. The window
    // only has to repaint, and the trackbars need their own push afterwards.
    SeamInvalidateRect(m_mainWindow, nullptr, true);
    SeamUpdateWindow(m_mainWindow);
    RefreshTrackbars(m_mainWindow);
    return;
  }
  if (oldSetting.GetColor() == newSetting.GetColor()) return;
  // These keys also contain P_ or B_, so they must be turned away before the kind is worked out;
  // the system objects keep the colour they were made with.
  if (Contains(key, L"P_SYS") || Contains(key, L"B_SYS") || Contains(key, L"F_SYS")) return;
  int kind = Contains(key, L"P_") ? kPalettePen : Contains(key, L"B_") ? kPaletteBrush : 0;
  if (kind == 0) return;
  // Only a key that owns its position is rebuilt: a hand-edited setting of a shared name
  // or of an unknown key must not replace another entry's object.
  auto own = m_ownKeys.find(key);
  if (own == m_ownKeys.end()) return;
  ReplaceObject(own->second, MakeColorObject(kind, newSetting.GetColor()));
}

void CGraphicalPaintPaletteSA::RefreshTrackbars(win::HWND parent) {
  // Walks the children in window order and calls itself for each, so trackbars at any depth are
  // reached.
  for (win::HWND child = SeamGetTopWindow(parent); child; child = SeamGetNextWindow(child)) {
    wchar_t name[255] = {};
    win::GetClassNameW(child, name, 255);
    if (std::wstring(name) == L"msctls_trackbar32") {
      win::RECT client;
      if (SeamGetClientRect(child, &client)) {
        int width = client.right - client.left;
        int height = client.bottom - client.top;
        // The one-pixel resize makes a custom-drawn trackbar repaint with the new colours.
        SeamSetWindowSize(child, width + 1, height);
        SeamSetWindowSize(child, width, height);
      }
      SeamShowWindow(child);
    }
    RefreshTrackbars(child);
  }
}

CGraphicalPaintPaletteSA& GetGraphicalPaintPalette() {
  // Built on the first call and shared by all callers from then on.
  static CGraphicalPaintPaletteSA palette;
  return palette;
}

gdi::CPen* GetPalettePen(const std::wstring& name) {
  auto& palette = GetGraphicalPaintPalette();
  // The palette keeps ownership: the caller must not delete the pen, and gets null when the name
  // does not lead to one.
  return Typed<gdi::CPen>(palette.ObjectAt(palette.LookupIndex(L"P_" + name)), gdi::OBJ_PEN);
}

gdi::CBrush* GetPaletteBrush(const std::wstring& name) {
  auto& palette = GetGraphicalPaintPalette();
  return Typed<gdi::CBrush>(palette.ObjectAt(palette.LookupIndex(L"B_" + name)), gdi::OBJ_BRUSH);
}

gdi::CFont* GetPaletteFont(const std::wstring& name) {
  auto& palette = GetGraphicalPaintPalette();
  return Typed<gdi::CFont>(palette.ObjectAt(palette.LookupIndex(L"F_" + name)), gdi::OBJ_FONT);
}

win::COLORREF GetPaletteColor(const std::wstring& name, int kind) {
  auto& palette = GetGraphicalPaintPalette();
  // Read from the store, not from the GDI object, but through the same alias step as the drawing
  // objects, so text colours follow the system-colour switch too.
  return palette.GetSetting(kGroup, palette.AliasOrKey(palette.BuildKey(name, kind))).GetColor();
}

int SelectPalettePen(const std::wstring& name, CPaletteSelection& selection, gdi::CDC* dc) {
  // A second pen would overwrite the remembered original, which could then not be put back. The
  // call is refused with 1 and the DC keeps the first pen.
  if (selection.oldPen) return 1;
  selection.oldPen = dc->SelectObject(GetPalettePen(name));
  return 0;
}

int SelectPaletteBrush(const std::wstring& name, CPaletteSelection& selection, gdi::CDC* dc) {
  if (selection.oldBrush) return 1;
  selection.oldBrush = dc->SelectObject(GetPaletteBrush(name));
  return 0;
}

int SelectPaletteFont(const std::wstring& name, CPaletteSelection& selection, gdi::CDC* dc) {
  if (selection.oldFont) return 1;
  selection.oldFont = dc->SelectObject(GetPaletteFont(name));
  return 0;
}

bool RestorePaletteSelection(CPaletteSelection& selection, gdi::CDC* dc) {
  // False means that nothing was selected and the DC was not touched.
  if (!selection.oldPen && !selection.oldBrush && !selection.oldFont) return false;
  if (selection.oldPen) dc->SelectObject(selection.oldPen);
  if (selection.oldBrush) dc->SelectObject(selection.oldBrush);
  if (selection.oldFont) dc->SelectObject(selection.oldFont);
  // Emptied so that the selection can be used again and a second restore does nothing.
  selection = CPaletteSelection{};
  return true;
}
