#include "ui/library/focus_speech.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTextEdit>

#include "foundation/prompts.h"
#include "ui/library/dialog_support.h"
#include "ui/widgets/self_voice.h"
#include "ui/widgets/typed_change.h"

namespace {

std::wstring Role(const char* key, const wchar_t* english) {
  return CPromptAccessEntry("selfvoice").GetPrompt(key, english);
}

// The label that names the widget (a buddy label), else its accessible name. A widget
// that its window names some other way says so with the "tgNoLabel" property.
std::wstring LabelOf(QWidget* widget) {
  if (widget->property("tgNoLabel").toBool()) return {};
  if (!widget->accessibleName().isEmpty()) return widget->accessibleName().toStdWString();
  if (QWidget* window = widget->window())
    for (QLabel* label : window->findChildren<QLabel*>())
      if (label->buddy() == widget) return WithoutAccessKeys(label->text().toStdWString());
  return {};
}

std::wstring Join(std::initializer_list<std::wstring> parts) {
  std::wstring out;
  for (const std::wstring& part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += L" ";
    out += part;
  }
  return out;
}

}  // namespace

std::wstring DescribeFocusWidget(QWidget* widget) {
  if (!widget) return {};
  // A label nobody sees (the open dialog's title and author boxes) goes in front.
  const QString invisible = widget->property("tgInvisibleLabel").toString();
  if (!invisible.isEmpty()) {
    widget->setProperty("tgNoLabel", true);
    widget->setProperty("tgInvisibleLabel", QVariant());
    const std::wstring rest = DescribeFocusWidget(widget);
    widget->setProperty("tgNoLabel", false);
    widget->setProperty("tgInvisibleLabel", invisible);
    return invisible.toStdWString() + L", " + rest;
  }
  // Check boxes and radio buttons say their state, as the standard ones do.
  if (auto* check = qobject_cast<QCheckBox*>(widget))
    return Join({WithoutAccessKeys(check->text().toStdWString()),
                 check->isChecked() ? Role("check_selected", L"Selected") : Role("check_unselected", L"Unselected"),
                 Role("checkbox", L"Check box")});
  if (auto* radio = qobject_cast<QRadioButton*>(widget))
    return Join({WithoutAccessKeys(radio->text().toStdWString()),
                 radio->isChecked() ? Role("radio_selected", L"Selected") : Role("radio_unselected", L"Unselected"),
                 Role("radiobutton", L"Radio button")});
  if (auto* button = qobject_cast<QAbstractButton*>(widget))
    return Join({WithoutAccessKeys(button->text().toStdWString()).empty()
                     ? LabelOf(widget)
                     : WithoutAccessKeys(button->text().toStdWString()),
                 Role("button", L"Button")});
  if (auto* combo = qobject_cast<QComboBox*>(widget))
    return Join({LabelOf(widget), combo->currentText().toStdWString(), Role("dropdown", L"Drop down list")});
  // The edit's role says whether the user can type there, as the standard edits' does.
  auto editRole = [](bool readOnly) {
    return readOnly ? Role("editbox_readOnly", L"Read only edit area") : Role("editbox", L"Edit area");
  };
  if (auto* edit = qobject_cast<QLineEdit*>(widget))
    return Join({LabelOf(widget), edit->text().toStdWString(), editRole(edit->isReadOnly())});
  if (auto* text = qobject_cast<QTextEdit*>(widget))
    return Join({LabelOf(widget), text->toPlainText().toStdWString(), editRole(text->isReadOnly())});
  if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
    const QModelIndex current = view->currentIndex();
    return Join({current.isValid() ? current.data().toString().toStdWString() : LabelOf(widget),
                 Role("listView", L"ListView")});
  }
  return Join({LabelOf(widget)});
}

// The focused control's own changes, as the self-voice hook hears a standard control's:
// the row a list or tree moves to, a box ticked, a character typed, an entry chosen.
struct CFocusSpeech::Impl {
  QPointer<QWidget> window;
  QMetaObject::Connection connection;
  QList<QMetaObject::Connection> changes;
  QPersistentModelIndex describedRow;
  // What the text box held when its echo was last spoken.
  struct Typing {
    QPointer<QLineEdit> edit;
    std::wstring said;
  };
  std::shared_ptr<Typing> typing;

  void Follow(QWidget* widget) {
    for (const QMetaObject::Connection& c : changes) QObject::disconnect(c);
    changes.clear();
    // A window that speaks its control's changes itself says so.
    if (!widget || widget->property("tgSpeaksOwnChanges").toBool()) return;
    if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
      describedRow = view->currentIndex();
      if (QItemSelectionModel* selection = view->selectionModel())
        changes << QObject::connect(selection, &QItemSelectionModel::currentChanged, view,
                                    [this, view](const QModelIndex& now) { SpeakRow(view, now); });
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->isCheckable()) {
      changes << QObject::connect(button, &QAbstractButton::toggled, button, [button](bool) {
        if (button->hasFocus()) SelfVoiceSpeak(DescribeFocusWidget(button), 1);
      });
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      FollowTyping(edit);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      if (QLineEdit* line = combo->lineEdit()) FollowTyping(line);
      changes << QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo](int) {
        // A box being refilled passes through no entry at all.
        if (combo->hasFocus() && !combo->isEditable() && !combo->currentText().isEmpty())
          SelfVoiceSpeak(combo->currentText().toStdWString(), 1);
      });
    }
  }

  void SpeakRow(QAbstractItemView* view, const QModelIndex& now) {
    // The row the focus announcement named is not said again.
    if (!view->hasFocus() || !now.isValid() || now == describedRow) return;
    describedRow = now;
    const std::wstring text = now.data().toString().toStdWString();
    if (!text.empty()) SelfVoiceSpeak(text, 1);
  }

  void FollowTyping(QLineEdit* edit) {
    typing = std::make_shared<Typing>(Typing{edit, edit->text().toStdWString()});
    changes << QObject::connect(edit, &QLineEdit::textEdited, edit, [state = typing](const QString&) {
      // Worked out when spoken: keys typed faster than the announcements are named together.
      SelfVoiceSpeakDescribed(
          [state] {
            if (!state->edit) return std::wstring();
            const std::wstring now = state->edit->text().toStdWString();
            const std::wstring said =
                DescribeTypedChange(state->said, now, Role("space", L"space"), Role("delete", L"Delete"));
            state->said = now;
            return said;
          },
          1);
    });
  }
};

CFocusSpeech::CFocusSpeech(QWidget* window) : m_impl(std::make_unique<Impl>()) {
  m_impl->window = window;
  Impl* impl = m_impl.get();
  m_impl->connection = QObject::connect(qApp, &QApplication::focusChanged, [impl](QWidget* old, QWidget* now) {
    if (!now || !impl->window || now->window() != impl->window) return;
    impl->Follow(now);
    // Coming in from elsewhere (the window has just appeared), its title is heard first, as
    // a dialog's is when it becomes active; the control follows once the title is spoken.
    const bool entering = !old || old->window() != impl->window;
    const std::wstring title = impl->window->windowTitle().toStdWString();
    if (entering && !title.empty()) SelfVoiceSpeak(title + L" " + Role("dialog", L"Window"), 2);
    const std::wstring text = DescribeFocusWidget(now);
    if (!text.empty()) SelfVoiceSpeak(text, entering && !title.empty() ? 1 : 2);
  });
  // The control that has the focus as the window opens changes from the start.
  if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == window) m_impl->Follow(focus);
}

CFocusSpeech::~CFocusSpeech() {
  QObject::disconnect(m_impl->connection);
  m_impl->Follow(nullptr);
}
