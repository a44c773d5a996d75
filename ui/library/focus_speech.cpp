#include "ui/library/focus_speech.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTextEdit>

#include "foundation/prompts.h"
#include "ui/library/dialog_support.h"
#include "ui/widgets/self_voice.h"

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

struct CFocusSpeech::Impl {
  QPointer<QWidget> window;
  QMetaObject::Connection connection;
};

CFocusSpeech::CFocusSpeech(QWidget* window) : m_impl(std::make_unique<Impl>()) {
  m_impl->window = window;
  Impl* impl = m_impl.get();
  m_impl->connection = QObject::connect(qApp, &QApplication::focusChanged, [impl](QWidget* old, QWidget* now) {
    if (!now || !impl->window || now->window() != impl->window) return;
    // Coming in from elsewhere (the window has just appeared), its title is heard first, as
    // a dialog's is when it becomes active; the control follows once the title is spoken.
    const bool entering = !old || old->window() != impl->window;
    const std::wstring title = impl->window->windowTitle().toStdWString();
    if (entering && !title.empty()) SelfVoiceSpeak(title + L" " + Role("dialog", L"Window"), 2);
    const std::wstring text = DescribeFocusWidget(now);
    if (!text.empty()) SelfVoiceSpeak(text, entering && !title.empty() ? 1 : 2);
  });
}

CFocusSpeech::~CFocusSpeech() { QObject::disconnect(m_impl->connection); }
