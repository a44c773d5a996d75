/*
 * Keeps three replaceable functions, which find the open book, find the self-voice synthesiser and
 * pick a colour, and passes calls on to whichever is installed. Each sits in a function-local
 * static built on first use, so a setter works even during static initialisation. The setters
 * return the previous function, which lets a caller put it back later. The two lookups start empty
 * and answer null until one is set, while the colour chooser starts with the Qt dialog.
 */
#include "ui/sidepanel/side_panel_book.h"

#include <utility>

#include <QColorDialog>

#include "platform/gdi/gdi.h"
#include "platform/win/qt/gui_loop.h"
#include "ui/widgets/modal_focus.h"

namespace {

SidePanelBookResolver& BookResolver() {
  static SidePanelBookResolver resolver;
  return resolver;
}

SelfVoiceSynthLookup& SynthLookup() {
  static SelfVoiceSynthLookup lookup;
  return lookup;
}

// The desktop's colour dialog, full with the custom colours open, inside the modal bracket
// so that playback pauses and the hotkeys keep out of it.
bool DesktopColorDialog(win::HWND parent, win::COLORREF* color) {
  QColor initial(gdi::GetRValue(*color), gdi::GetGValue(*color), gdi::GetBValue(*color));
  win::HWND focus = BeginModalFocus();
  QColor chosen = QColorDialog::getColor(initial, win::qt::WidgetOf(parent));
  EndModalFocus(nullptr, focus);
  // Qt returns an invalid colour on Cancel; the caller's colour then stays as it was.
  if (!chosen.isValid()) return false;
  *color = gdi::RGB(static_cast<gdi::BYTE>(chosen.red()), static_cast<gdi::BYTE>(chosen.green()),
                    static_cast<gdi::BYTE>(chosen.blue()));
  return true;
}

ColorChooser& Chooser() {
  static ColorChooser chooser = DesktopColorDialog;
  return chooser;
}

}  // namespace

SidePanelBookResolver SetSidePanelBookResolver(SidePanelBookResolver resolver) {
  return std::exchange(BookResolver(), std::move(resolver));
}

ISidePanelBook* ResolveSidePanelBook(win::LPARAM wrapper) {
  if (!wrapper || !BookResolver()) return nullptr;
  return BookResolver()(wrapper);
}

SelfVoiceSynthLookup SetSelfVoiceSynthLookup(SelfVoiceSynthLookup lookup) {
  return std::exchange(SynthLookup(), std::move(lookup));
}

ISelfVoiceSynth* FindSelfVoiceSynth() { return SynthLookup() ? SynthLookup()() : nullptr; }

ColorChooser SetColorChooser(ColorChooser chooser) { return std::exchange(Chooser(), std::move(chooser)); }

bool ChooseColorDialog(win::HWND parent, win::COLORREF* color) {
  return color && Chooser() && Chooser()(parent, color);
}
