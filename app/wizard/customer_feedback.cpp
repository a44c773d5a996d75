/*
 * Runs the wizards: each Run builds a sheet and its pages as locals, adds the pages in the order
 * Next follows and hands the sheet to RunSheet, which blocks until it ends. The sheet keeps plain
 * pointers, so the pages must live until RunSheet returns. The pages get the wizard itself, where
 * the answers are kept.
 */
#include "app/wizard/customer_feedback.h"

#include "app/wizard/wizard_pages.h"
#include "foundation/global_settings.h"
#include "ui/widgets/modal_focus.h"

// Without a transport the result is 1, a failure. Each call overwrites the success flag, so a
// failed retry clears an earlier success.
int CCustomerFeedback::SendSignUp() {
  const int result = m_transport ? m_transport->SendSignUp(m_emailAddress) : 1;
  m_sendSucceeded = result == 0;
  return result;
}

// Reports a success once: a second call without a new sign-up gives false.
bool CCustomerFeedback::TakeSendSucceeded() {
  const bool succeeded = m_sendSucceeded;
  m_sendSucceeded = false;
  return succeeded;
}

bool CCustomerFeedback::RunSheet(CCFSheet& sheet) {
  if (onSheetCreated) onSheetCreated(sheet);
  const win::HWND focus = BeginModalFocus();
  const auto result = sheet.DoModal();
  EndModalFocus(nullptr, focus);
  return result == mfc::IDCANCEL;
}

namespace {
// The five feedback pages, in the order whose Next steps of 0 follow.
struct FeedbackPages {
  explicit FeedbackPages(CCustomerFeedback* wizard)
      : feedback(wizard), sent(wizard), send(wizard), newsLetter(wizard), thankYou(wizard) {}
  void AddTo(CPropSheet& sheet) {
    for (CPropBase* page : std::initializer_list<CPropBase*>{&feedback, &sent, &send, &newsLetter, &thankYou})
      sheet.AddPage(page);
  }
  PPFeedback feedback;
  PPSent sent;
  PPSend send;
  PPNewsLetter newsLetter;
  PPThankYou thankYou;
};
}  // namespace

bool CCustomerFeedback::RunFeedbackPages(CCFSheet& sheet) {
  FeedbackPages pages(this);
  pages.AddTo(sheet);
  return RunSheet(sheet);
}

bool CCustomerFeedback::Run() {
  CCFSheet sheet;
  return RunFeedbackPages(sheet);
}

namespace {
// The setup pages are locals of Run, so they are unregistered from the global settings before they
// are destroyed.
void UnregisterPages(std::initializer_list<CSettingsAccess*> pages) {
  for (CSettingsAccess* page : pages) CGlobalSettings::Instance().Unregister(page);
}
}  // namespace

bool CSetupWizard::Run() {
  CSWSheet sheet;
  PPWelcome welcome(this);
  PPSelfVoice selfVoice(this, m_voices.selfVoiceVoices);
  PPVoice voice(this, m_voices.readingVoices);
  PPColor color(this);
  for (CPropBase* page : std::initializer_list<CPropBase*>{&welcome, &selfVoice, &voice, &color}) sheet.AddPage(page);
  const bool cancelled = RunSheet(sheet);
  UnregisterPages({&selfVoice, &voice, &color});
  return cancelled;
}

bool CFirstRunWizard::Run() {
  // The first pages set the program up: the window is named as the setup wizard.
  CSWSheet sheet;
  PPWelcome welcome(this);
  PPSelfVoice selfVoice(this, m_voices.selfVoiceVoices);
  PPVoice_NoEnd voice(this, m_voices.readingVoices);
  PPColor_NoEnd color(this);
  for (CPropBase* page : std::initializer_list<CPropBase*>{&welcome, &selfVoice, &voice, &color}) sheet.AddPage(page);
  // The feedback pages go into the same sheet, so one Back history spans both parts.
  FeedbackPages feedback(this);
  feedback.AddTo(sheet);
  const bool cancelled = RunSheet(sheet);
  UnregisterPages({&selfVoice, &voice, &color});
  return cancelled;
}
