/*
 * Declares the wizard pages, which share one pattern: the constructor passes the page id to
 * CPropBase, CreateControls and UpdatePage build and fill the page, and GetNextPage writes the
 * step to take. Pages of a fixed sequence answer with page 0, while the feedback pages choose
 * their successor by id. The flag in the step is true on pages that end a run and on steps to a
 * closing page. CSettingsPage adds the link to the settings store, and the feedback pages share
 * their state through the CCustomerFeedback pointer instead.
 */
#pragma once
// The pages of the setup, first-run and customer-feedback wizards. Each setup choice is
// written to the settings store the moment it is made; the feedback pages only collect
// answers, which the application reads after the run.

#include "app/wizard/customer_feedback.h"
#include "app/wizard/prop_sheet.h"
#include "foundation/settings_access.h"

// Control ids shared by the pages.
namespace wizard_ids {
// kRadioNo and kRadioYes are the first and last ids passed to CheckRadioButton, which clears every
// radio in that range. Keep them adjacent and in this order.
inline constexpr int kTitle = 1085, kDescription = 1084, kRadioLabel = 1033, kVoiceLabel = 1034, kRadioNo = 1027,
                     kRadioYes = 1028, kVoiceCombo = 1035;
inline constexpr int kFeedbackTitle = 20111, kPrivacy = 20110;
inline constexpr int kFeedbackYes = 20108, kFeedbackNo = 20109, kFeedbackText = 20112, kFeedbackLabel = 20135;
// kNewsYes and kNewsNo also form a CheckRadioButton range, here with Yes as the lower id.
inline constexpr int kNewsYes = 20115, kNewsNo = 20116, kNewsEmailLabel = 20117, kNewsEmail = 20118, kNewsText = 20120,
                     kNewsLabel = 20136;
inline constexpr int kSendYes = 20123, kSendNo = 20124, kSendText = 20126, kSentText = 20129, kThankYouText = 20134;
// Page ids serve as template ids in the constructors, as targets in WizardStep and for comparison
// with the sheet's history, so each must stay unique among the pages.
inline constexpr int kWelcomePage = 404, kVoicePage = 405, kColorPage = 406, kSelfVoicePage = 407;
inline constexpr int kFeedbackPage = 20107, kNewsLetterPage = 20114, kSendPage = 20122, kSentPage = 20127,
                     kThankYouPage = 20132;
}  // namespace wizard_ids

// Whether the text is an address the newsletter page takes: an "@" with a "." at least two
// characters behind it, and something after that.
bool IsValidEmailAddress(const std::wstring& text);

class PPWelcome : public CPropBase {
 public:
  explicit PPWelcome(CCustomerFeedback* wizard) : CPropBase(wizard_ids::kWelcomePage), m_wizard(wizard) {}
  void GetNextPage(WizardStep& step) override { step = {0, false}; }
  void UpdatePage() override;
  int GetTitleControlId() override { return wizard_ids::kTitle; }

 protected:
  void CreateControls() override;
  CCustomerFeedback* m_wizard;
};

// A setup page that shows one settings group and writes it as the user chooses.
class CSettingsPage : public CPropBase, public CSettingsAccess {
 public:
  // The group is taken by value and moved, so the page owns its copy and callers can pass a
  // literal.
  CSettingsPage(mfc::UINT templateId, CCustomerFeedback* wizard, std::wstring group)
      : CPropBase(templateId), m_wizard(wizard), m_group(std::move(group)) {}
  // Names the single group this page deals with. The OnSettingChanged overrides still compare the
  // group before they act.
  std::vector<std::wstring> GetSettingGroups() override { return {m_group}; }
  // Empty on purpose of the interface: these pages show and change settings but register no
  // defaults for them.
  void RegisterDefaultSettings() override {}
  int GetTitleControlId() override { return wizard_ids::kTitle; }

 protected:
  // Fills the voice box from the list once (a page shown again keeps its names).
  void FillVoices(const std::function<std::vector<std::wstring>()>& list);
  void SelectVoice(int index);
  // A plain pointer that the pages do not delete, so the object must outlive them.
  CCustomerFeedback* m_wizard;
  std::wstring m_group;
};

// Its step does not end the run, so unlike PPVoice and PPColor it needs no variant for the
// first-run wizard.
class PPSelfVoice : public CSettingsPage {
 public:
  PPSelfVoice(CCustomerFeedback* wizard, std::function<std::vector<std::wstring>()> voices)
      : CSettingsPage(wizard_ids::kSelfVoicePage, wizard, L"SelfVoice"), m_voices(std::move(voices)) {}
  void GetNextPage(WizardStep& step) override { step = {0, false}; }
  void UpdatePage() override;
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override;
  virtual void OnYes();
  virtual void OnNo();
  virtual void OnVoiceSelected();

 protected:
  void CreateControls() override;
  // Called from UpdatePage and not from the constructor, so the names are fetched only when the
  // page is filled. It may be empty, which leaves the box without names.
  std::function<std::vector<std::wstring>()> m_voices;
};

class PPVoice : public CSettingsPage {
 public:
  PPVoice(CCustomerFeedback* wizard, std::function<std::vector<std::wstring>()> voices)
      : CSettingsPage(wizard_ids::kVoicePage, wizard, L"Voice"), m_voices(std::move(voices)) {}
  // The true flag makes this the end of a run; PPVoice_NoEnd changes nothing but this.
  void GetNextPage(WizardStep& step) override { step = {0, true}; }
  void UpdatePage() override;
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override;
  virtual void OnVoiceSelected();

 protected:
  void CreateControls() override;
  std::function<std::vector<std::wstring>()> m_voices;
};

class PPColor : public CSettingsPage {
 public:
  explicit PPColor(CCustomerFeedback* wizard) : CSettingsPage(wizard_ids::kColorPage, wizard, L"PaintPalette") {}
  void GetNextPage(WizardStep& step) override { step = {0, true}; }
  void UpdatePage() override;
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override;
  virtual void OnWindowsColors();
  virtual void OnDefaultColors();

 protected:
  void CreateControls() override;
};

// The same pages inside the first-run wizard, where more pages follow.
class PPVoice_NoEnd : public PPVoice {
 public:
  using PPVoice::PPVoice;
  // Only the step differs, so controls, texts and settings handling stay those of PPVoice.
  void GetNextPage(WizardStep& step) override { step = {0, false}; }
};

class PPColor_NoEnd : public PPColor {
 public:
  using PPColor::PPColor;
  void GetNextPage(WizardStep& step) override { step = {0, false}; }
};

// Writes nothing to the settings itself; its answers reach the wizard object when GetNextPage is
// called.
class PPFeedback : public CPropBase {
 public:
  explicit PPFeedback(CCustomerFeedback* wizard) : CPropBase(wizard_ids::kFeedbackPage), m_wizard(wizard) {}
  void GetNextPage(WizardStep& step) override;
  void UpdatePage() override;
  int GetTitleControlId() override { return wizard_ids::kFeedbackTitle; }
  virtual void OnShowPrivacyPolicy();

 protected:
  void CreateControls() override;
  // Used without a null test, here and in the newsletter, send and sent pages, so these need a
  // real object.
  CCustomerFeedback* m_wizard;
};

// Branches three ways in GetNextPage: to the send page with an accepted address, to the thank-you
// page without a sign-up, or to no page when the address is refused.
class PPNewsLetter : public CPropBase {
 public:
  explicit PPNewsLetter(CCustomerFeedback* wizard) : CPropBase(wizard_ids::kNewsLetterPage), m_wizard(wizard) {}
  void GetNextPage(WizardStep& step) override;
  void UpdatePage() override;
  int GetTitleControlId() override { return wizard_ids::kFeedbackTitle; }
  virtual void OnShowPrivacyPolicy();
  virtual void EnableEmail();
  virtual void DisableEmail();

 protected:
  void CreateControls() override;
  CCustomerFeedback* m_wizard;
};

// The last point at which the user can decline; the sign-up goes out from its GetNextPage, not
// from a button of its own.
class PPSend : public CPropBase {
 public:
  explicit PPSend(CCustomerFeedback* wizard) : CPropBase(wizard_ids::kSendPage), m_wizard(wizard) {}
  void GetNextPage(WizardStep& step) override;
  void UpdatePage() override;
  int GetTitleControlId() override { return wizard_ids::kFeedbackTitle; }

 protected:
  void CreateControls() override;
  CCustomerFeedback* m_wizard;
};

class PPSent : public CPropBase {
 public:
  explicit PPSent(CCustomerFeedback* wizard) : CPropBase(wizard_ids::kSentPage), m_wizard(wizard) {}
  void GetNextPage(WizardStep& step) override { step = {0, true}; }
  void UpdatePage() override;
  int GetTitleControlId() override { return wizard_ids::kFeedbackTitle; }

 protected:
  void CreateControls() override;
  CCustomerFeedback* m_wizard;
};

// Reached only when no sign-up was sent; a sending, successful or not, ends on PPSent.
class PPThankYou : public CPropBase {
 public:
  explicit PPThankYou(CCustomerFeedback* wizard) : CPropBase(wizard_ids::kThankYouPage), m_wizard(wizard) {}
  void GetNextPage(WizardStep& step) override { step = {0, true}; }
  void UpdatePage() override;
  int GetTitleControlId() override { return wizard_ids::kFeedbackTitle; }

 protected:
  void CreateControls() override;
  CCustomerFeedback* m_wizard;
};
