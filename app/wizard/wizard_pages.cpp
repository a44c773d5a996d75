/*
 * Lays out the wizard's pages at fixed positions, fills them when they are updated and names the
 * step that follows each. The settings pages subscribe to their settings during UpdatePage. A
 * choice goes out through SetSetting, and OnSettingChanged puts the stored value on the controls.
 * The feedback pages hand their answers to m_wizard in GetNextPage, so an answer counts only once
 * the user moves on. A sign-up runs from the newsletter page through the send page to the sent
 * page, and PPThankYou picks its words by the page the user came from.
 */
#include "app/wizard/wizard_pages.h"

#include "foundation/global_settings.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/self_voice.h"

using namespace mfc;
using namespace wizard_ids;

namespace {

// Both sides keep a margin of 24, so a control placed without explicit edges is CPropSheet::kWidth
// - 48 wide.
constexpr int kLeft = 24, kRight = CPropSheet::kWidth - 24;

// RECT wants a bottom edge, so the height is added to the top: Row(202, 24, kLeft + 12) gives left
// 36, top 202, bottom 226 and the default right edge.
RECT Row(int top, int height, int left = kLeft, int right = kRight) { return RECT{left, top, right, top + height}; }

}  // namespace

bool IsValidEmailAddress(const std::wstring& text) {
  const auto at = text.find(L'@');
  // "a@b" stops here: at + 2 is 3, which equals the length, so nothing is left to search.
  if (at == std::wstring::npos || at + 2 >= text.size()) return false;
  return text.find(L'.', at + 2) != std::wstring::npos;
}

// ---- Welcome ------------------------------------------------------------------------------

void PPWelcome::CreateControls() {
  AddText(kTitle, Row(16, 26));
  AddText(kDescription, Row(56, 240));
}

void PPWelcome::UpdatePage() {
  SetText(kTitle, GetPrompt("Welcome_Title", L"Welcome to the Brennix Setup Wizard"));
  SetText(kDescription,
          GetPrompt("Welcome_Desc",
                    L"This wizard offers a quick and easy way to set up Tomeglider.\n\nThe wizard takes only a few "
                    L"minutes to complete and can be exited at any time. All changes are applied as you progress "
                    L"through the wizard.\n\nChoose Next to begin or Cancel to exit."));
  SetHelpTopic();
}

// ---- Settings pages -----------------------------------------------------------------------

void CSettingsPage::FillVoices(const std::function<std::vector<std::wstring>()>& list) {
  auto* combo = static_cast<CComboBox*>(GetDlgItem(kVoiceCombo));
  // The list is tested because calling an empty std::function throws. The count of names is the
  // only memory of an earlier fill, so a list that came back empty is asked for again on the next
  // update.
  if (!combo || combo->GetCount() > 0 || !list) return;
  for (const auto& name : list()) combo->AddString(name);
}

// The index is a position in the list as FillVoices added it, the same number that the
// OnVoiceSelected handlers store.
void CSettingsPage::SelectVoice(int index) {
  if (auto* combo = static_cast<CComboBox*>(GetDlgItem(kVoiceCombo))) combo->SetCurSel(index);
}

void PPSelfVoice::CreateControls() {
  AddText(kTitle, Row(16, 26));
  AddText(kDescription, Row(56, 110));
  AddText(kRadioLabel, Row(176, 22));
  AddRadio(kRadioYes, Row(202, 24, kLeft + 12), true);
  AddRadio(kRadioNo, Row(228, 24, kLeft + 12), false);
  AddText(kVoiceLabel, Row(266, 22));
  AddCombo(kVoiceCombo, Row(290, 28, kLeft, kLeft + 320));
  // The lambdas call virtual handlers, so a derived page can change what a choice does without
  // mapping the command again.
  OnCommandMap(
      kRadioYes, [this] { OnYes(); }, BN_CLICKED);
  OnCommandMap(
      kRadioNo, [this] { OnNo(); }, BN_CLICKED);
  // CBN_SELENDOK reports a choice the user has accepted, so names merely passed over in the open
  // list are not written to the settings.
  OnCommandMap(
      kVoiceCombo, [this] { OnVoiceSelected(); }, CBN_SELENDOK);
}

void PPSelfVoice::UpdatePage() {
  SetText(kTitle, GetPrompt("SelfVoice_Title", L"Self-voicing"));
  SetText(kDescription, GetPrompt("SelfVoice_Desc",
                                  L"With self-voicing on, Tomeglider speaks its own menus, buttons and settings as "
                                  L"you move through them, with the voice you choose below."));
  SetText(kRadioLabel, GetPrompt("SelfVoice_RadioLablel", L"Do you want self-voicing?"));
  SetText(kVoiceLabel, GetPrompt("SelfVoice_Voice", L"Voice:"));
  SetText(kRadioNo, GetPrompt("SelfVoice_No", L"No"));
  SetText(kRadioYes, GetPrompt("SelfVoice_Yes", L"Yes"));
  // The names go in before Subscribe, so that a voice reported from then on finds its entry in the
  // box.
  FillVoices(m_voices);
  Subscribe();
  SetHelpTopic();
}

// The page sets its radios and voice nowhere else, so what it shows follows the stored setting and
// not the click.
void PPSelfVoice::OnSettingChanged(std::wstring group, CSetting, CSetting newSetting) {
  if (group != L"SelfVoice") return;
  // The mode counts the other way round from the question: true means No and false means Yes,
  // matching the 0 and 1 that OnYes and OnNo write. Change the three places together.
  if (newSetting.GetName() == L"mode")
    CheckRadioButton(kRadioNo, kRadioYes, newSetting.GetBool() ? kRadioNo : kRadioYes);
  else if (newSetting.GetName() == L"voice")
    SelectVoice(newSetting.GetInt());
}

void PPSelfVoice::OnYes() { SetSetting(L"SelfVoice", CSetting(L"mode", 0)); }
void PPSelfVoice::OnNo() { SetSetting(L"SelfVoice", CSetting(L"mode", 1)); }
void PPSelfVoice::OnVoiceSelected() {
  // Stores the position and not the name, so a list in another order would make the same number
  // mean another voice. CB_GETCURSEL gives CB_ERR, which is -1, when nothing is selected.
  SetSetting(L"SelfVoice", CSetting(L"voice", static_cast<int>(SendDlgItemMessage(kVoiceCombo, CB_GETCURSEL))));
}

void PPVoice::CreateControls() {
  AddText(kTitle, Row(16, 26));
  AddText(kDescription, Row(56, 110));
  AddText(kVoiceLabel, Row(176, 22));
  AddCombo(kVoiceCombo, Row(200, 28, kLeft, kLeft + 320));
  OnCommandMap(
      kVoiceCombo, [this] { OnVoiceSelected(); }, CBN_SELENDOK);
}

void PPVoice::UpdatePage() {
  SetText(kTitle, GetPrompt("Voice_Title", L"Book TTS voice"));
  SetText(kDescription, GetPrompt("Voice_Desc",
                                  L"When a book has no recorded audio, or you choose to hear it synthesised, "
                                  L"Tomeglider reads it with this voice."));
  SetText(kVoiceLabel, GetPrompt("Voice_Radio_Label", L"Voice:"));
  // As on the self-voicing page, the box must hold its names before a stored position can be
  // selected in it.
  FillVoices(m_voices);
  Subscribe();
  SetHelpTopic();
}

void PPVoice::OnSettingChanged(std::wstring group, CSetting, CSetting newSetting) {
  // Both voice pages use a setting called "voice", so only the group tells the book voice from the
  // self-voicing one.
  if (group == L"Voice" && newSetting.GetName() == L"voice") SelectVoice(newSetting.GetInt());
}

void PPVoice::OnVoiceSelected() {
  SetSetting(L"Voice", CSetting(L"voice", static_cast<int>(SendDlgItemMessage(kVoiceCombo, CB_GETCURSEL))));
}

void PPColor::CreateControls() {
  AddText(kTitle, Row(16, 26));
  AddText(kDescription, Row(56, 110));
  AddText(kRadioLabel, Row(176, 22));
  // The shared radio ids are reused here for a choice that is not yes or no: kRadioNo stands for
  // Tomeglider's own colors and kRadioYes for the desktop's. The handlers below and
  // OnSettingChanged rely on the same pairing.
  AddRadio(kRadioNo, Row(202, 24, kLeft + 12), true);
  AddRadio(kRadioYes, Row(228, 24, kLeft + 12), false);
  OnCommandMap(
      kRadioYes, [this] { OnWindowsColors(); }, BN_CLICKED);
  OnCommandMap(
      kRadioNo, [this] { OnDefaultColors(); }, BN_CLICKED);
}

void PPColor::UpdatePage() {
  SetText(kTitle, GetPrompt("Color_Title", L"Tomeglider application colors"));
  SetText(kDescription, GetPrompt("Color_Desc",
                                  L"Tomeglider can paint its windows in its own colours or in the colours of your "
                                  L"desktop, which may suit your eyes better (for instance a high-contrast theme)."));
  SetText(kRadioLabel, GetPrompt("Color_Radio_Label", L"Which colors do you want to use?"));
  SetText(kRadioNo, GetPrompt("Color_TG_colors", L"Use Tomeglider default colors"));
  SetText(kRadioYes, GetPrompt("Color_WIN_colors", L"Use the desktop's standard colors"));
  Subscribe();
  SetHelpTopic();
}

// Ignores other settings of the palette group, which would otherwise move the radios by an
// unrelated value.
void PPColor::OnSettingChanged(std::wstring group, CSetting, CSetting newSetting) {
  if (group == L"PaintPalette" && newSetting.GetName() == L"useSystemColors")
    CheckRadioButton(kRadioNo, kRadioYes, newSetting.GetBool() ? kRadioYes : kRadioNo);
}

void PPColor::OnWindowsColors() { SetSetting(L"PaintPalette", CSetting(L"useSystemColors", true)); }
void PPColor::OnDefaultColors() { SetSetting(L"PaintPalette", CSetting(L"useSystemColors", false)); }

// ---- Feedback pages -----------------------------------------------------------------------

void PPFeedback::CreateControls() {
  AddText(kFeedbackTitle, Row(16, 26));
  AddText(kFeedbackText, Row(50, 150));
  AddText(kFeedbackLabel, Row(206, 40));
  AddRadio(kFeedbackYes, Row(250, 24, kLeft + 12), true);
  AddRadio(kFeedbackNo, Row(276, 24, kLeft + 12), false);
  AddButton(kPrivacy, Row(316, 28, kLeft, kLeft + 260));
  OnCommandMap(
      kPrivacy, [this] { OnShowPrivacyPolicy(); }, BN_CLICKED);
}

void PPFeedback::UpdatePage() {
  SetText(kFeedbackTitle, GetPrompt("Feedback_Subtitle", L"Product Improvement Programme"));
  SetText(kFeedbackText,
          GetPrompt("Feedback",
                    L"Tomeglider can keep a record of how it is used: which commands, keys and settings you use, "
                    L"counted. It never records what you read, the names of your books or folders, or the values "
                    L"you choose. The record stays in a file in your own Tomeglider folder; nothing is sent "
                    L"anywhere. You can change your mind later from the Help menu."));
  SetText(kFeedbackLabel, GetPrompt("Feedback_Radio_Label", L"Do you want Tomeglider to keep this usage record?"));
  SetText(kFeedbackYes, GetPrompt("Feedback_Yes", L"&Yes, keep an anonymous usage record"));
  SetText(kFeedbackNo, GetPrompt("Feedback_No", L"N&o, I do not want to participate"));
  SetText(kPrivacy, GetPrompt("Btn_Privacy", L"&View Privacy Policy"));
  // No answer is chosen for the user: without one, nothing is recorded.
  SetHelpTopic();
}

// Reports two facts, because "no answer" and "No" differ: Yes gives answered and enabled, No gives
// answered but not enabled, and an untouched page gives neither. Both are set on each call, so
// coming back and changing the answer replaces the earlier one.
void PPFeedback::GetNextPage(WizardStep& step) {
  m_wizard->SetFeedbackAnswered(IsChecked(kFeedbackYes) || IsChecked(kFeedbackNo));
  m_wizard->SetFeedbackEnabled(IsChecked(kFeedbackYes));
  step = {kNewsLetterPage, false};
}

void PPFeedback::OnShowPrivacyPolicy() {
  // The callback is optional, and without one the button does nothing.
  if (m_wizard->showPrivacyPage) m_wizard->showPrivacyPage();
}

void PPNewsLetter::CreateControls() {
  AddText(kFeedbackTitle, Row(16, 26));
  AddText(kNewsText, Row(50, 140));
  AddText(kNewsLabel, Row(196, 22));
  AddRadio(kNewsYes, Row(220, 24, kLeft + 12), true);
  AddRadio(kNewsNo, Row(246, 24, kLeft + 12), false);
  AddText(kNewsEmailLabel, Row(282, 24, kLeft, kLeft + 70));
  AddEdit(kNewsEmail, Row(280, 28, kLeft + 76, kLeft + 380));
  AddButton(kPrivacy, Row(318, 28, kLeft, kLeft + 260));
  OnCommandMap(
      kPrivacy, [this] { OnShowPrivacyPolicy(); }, BN_CLICKED);
  // The address box follows the radios through these clicks. Code that checks a radio itself, as
  // UpdatePage does, also calls DisableEmail.
  OnCommandMap(
      kNewsYes, [this] { EnableEmail(); }, BN_CLICKED);
  OnCommandMap(
      kNewsNo, [this] { DisableEmail(); }, BN_CLICKED);
}

void PPNewsLetter::UpdatePage() {
  SetText(kFeedbackTitle, GetPrompt("Newsletter_Subtitle", L"Find out First!"));
  SetText(kNewsLabel, GetPrompt("Newsletter_Radio_Label", L"Do you want to receive the latest news?"));
  SetText(kNewsYes, GetPrompt("Newsletter_Yes", L"&Yes, I want to sign up"));
  SetText(kNewsNo, GetPrompt("Newsletter_No", L"N&o, I do not want to sign up"));
  SetText(kNewsEmailLabel, GetPrompt("Newsletter_Email", L"Email:"));
  SetText(kPrivacy, GetPrompt("Btn_Privacy", L"&View Privacy Policy"));
  // Asked on each update, and again in GetNextPage, so the page never relies on an earlier reply.
  const bool available = m_wizard->IsSignUpAvailable();
  SetText(kNewsText, available ? GetPrompt("Newsletter",
                                           L"If you would like to keep up to date with the latest news, please "
                                           L"enter your email address below. It is used for nothing else.")
                               : GetPrompt("Newsletter_NoService",
                                           L"There is no Tomeglider newsletter: no sign-up is possible and no "
                                           L"e-mail address is asked for or sent anywhere. Choose Next to go on."));
  if (CWnd* yes = GetDlgItem(kNewsYes)) yes->EnableWindow(available ? TRUE : FALSE);
  // Only a page without an answer gets the default No, so a user who comes back finds the earlier
  // choice and the state of the address box as they were.
  if (!IsChecked(kNewsYes) && !IsChecked(kNewsNo)) {
    Check(kNewsNo, true);
    DisableEmail();
  }
  // Overrides even an earlier Yes, since the service may have been available when it was chosen.
  if (!available) {
    CheckRadioButton(kNewsYes, kNewsNo, kNewsNo);
    DisableEmail();
  }
  // Comes after the steps above, because they may change the radio it asks about. The address box
  // gets the focus only when Yes is checked and sign-up is possible; otherwise the focus goes to
  // No, whose radio is not disabled here.
  if (CWnd* first = GetDlgItem(available && IsChecked(kNewsYes) ? kNewsEmail : kNewsNo)) first->SetFocus();
  SetHelpTopic();
}

void PPNewsLetter::GetNextPage(WizardStep& step) {
  // Anything but a Yes with the service available skips the address check and the send page, so a
  // half-typed address does not hold up a user who declines.
  if (!IsChecked(kNewsYes) || !m_wizard->IsSignUpAvailable()) {
    step = {kThankYouPage, true};
    return;
  }
  const std::wstring address = GetDlgItem(kNewsEmail)->GetWindowText();
  // A refused address leaves before SetEmailAddress, so the wizard object does not receive it, and
  // the step names no page of the wizard.
  if (!IsValidEmailAddress(address)) {
    ShowWizardMessageBox(GetSafeHwnd(), GetPrompt("InvalidEmail_Msg", L"Please enter a valid email address"),
                         GetPrompt("InvalidEmail_Title", L"Invalid Email Address"), MB_ICONEXCLAMATION);
    step = {-1, false};
    return;
  }
  // Handed over before the step to the send page, whose SendSignUp call takes no address of its
  // own.
  m_wizard->SetEmailAddress(address);
  step = {kSendPage, false};
}

void PPNewsLetter::OnShowPrivacyPolicy() {
  if (m_wizard->showPrivacyPage) m_wizard->showPrivacyPage();
}

void PPNewsLetter::EnableEmail() {
  if (CWnd* edit = GetDlgItem(kNewsEmail)) edit->EnableWindow(TRUE);
}

void PPNewsLetter::DisableEmail() {
  if (CWnd* edit = GetDlgItem(kNewsEmail)) edit->EnableWindow(FALSE);
}

void PPSend::CreateControls() {
  AddText(kFeedbackTitle, Row(16, 26));
  AddText(kSendText, Row(50, 120));
  AddRadio(kSendYes, Row(180, 24, kLeft + 12), true);
  AddRadio(kSendNo, Row(206, 24, kLeft + 12), false);
}

void PPSend::UpdatePage() {
  SetText(kFeedbackTitle, GetPrompt("Send_Subtitle", L"Find out First!"));
  SetText(kSendText,
          GetPrompt("Send", L"Your email address will now be sent to sign you up.\n\nDo you want to proceed?"));
  SetText(kSendYes, GetPrompt("Send_Yes", L"&Yes, connect now"));
  SetText(kSendNo, GetPrompt("Send_No", L"N&o, cancel"));
  // Yes is preset only when neither radio is checked, so a No given earlier survives a return to
  // this page.
  if (!IsChecked(kSendYes) && !IsChecked(kSendNo)) Check(kSendYes, true);
  SetHelpTopic();
}

void PPSend::GetNextPage(WizardStep& step) {
  // Only an explicit No cancels. The page is left with kSendPage behind it, which PPThankYou uses
  // to word its text.
  if (IsChecked(kSendNo)) {
    step = {kThankYouPage, true};
    return;
  }
  // The user interface waits for the sending; the box and the voice say why.
  const std::wstring sending = GetPrompt("Send_Sending", L"Sending...");
  // The box is created modeless and not run as a modal dialog, because this function has to go on
  // to the sending while the box is visible.
  CDialog box(20130, this);
  box.SetInitialSize(260, 60);
  box.Create(20130, this);
  CStatic text;
  text.Create(sending.c_str(), WS_CHILD | WS_VISIBLE, RECT{10, 10, 250, 50}, &box, 20131);
  box.ShowWindow(SW_SHOWNORMAL);
  // Paints the text at once. No messages are handled here before SendSignUp returns, so an
  // ordinary paint request would come too late to be seen.
  text.UpdateWindow();
  SelfVoiceSpeak(sending, 2);
  m_wizard->SendSignUp();
  // The text is a child of the box, so it goes first, while its parent window still exists.
  text.DestroyWindow();
  box.DestroyWindow();
  // Taken whether the sending worked or not; PPSent asks the wizard object for the result and
  // words its text by it.
  step = {kSentPage, true};
}

void PPSent::CreateControls() {
  AddText(kFeedbackTitle, Row(16, 26));
  AddText(kSentText, Row(50, 200));
}

void PPSent::UpdatePage() {
  SetText(kFeedbackTitle, GetPrompt("Send_Subtitle1", L"You have completed the startup wizard"));
  SetText(kSentText,
          m_wizard->TakeSendSucceeded()
              ? GetPrompt("Sent_Success", L"Data transfer successful.")
              : GetPrompt("Sent_Fail",
                          L"Data transfer failed.\n\nChoose 'Back' to retry or 'Finish' to exit.\n\nYou can sign up "
                          L"at any time by choosing 'Customer Feedback' from the 'Help' menu."));
  SetHelpTopic();
}

void PPThankYou::CreateControls() {
  AddText(kFeedbackTitle, Row(16, 26));
  AddText(kThankYouText, Row(50, 240));
}

void PPThankYou::UpdatePage() {
  SetText(kFeedbackTitle, GetPrompt("Send_Subtitle1", L"You have completed the startup wizard"));
  // Zero stands for "no sheet" and matches neither page id below, in which case the text is left
  // as it was.
  const int previous = GetSheet() ? GetSheet()->PeekHistory() : 0;
  // PPSend leads here only on No, so this origin means the user gave an address and then
  // cancelled. The newsletter page leads here on No or when no sign-up is possible.
  if (previous == kSendPage)
    SetText(kThankYouText, GetPrompt("Sent_Cancel",
                                     L"You have chosen not to receive the latest news.\n\nChoose Finish to confirm "
                                     L"your changes and exit."));
  else if (previous == kNewsLetterPage)
    SetText(kThankYouText,
            GetPrompt("Thankyou",
                      L"Choose Finish to confirm your changes and exit.\n\nYou can run this again by choosing "
                      L"'Customer Feedback' from the 'Help' menu."));
  SetHelpTopic();
}
