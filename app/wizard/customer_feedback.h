#pragma once
// The wizards and the answers they collect. CCustomerFeedback runs the customer-feedback
// pages alone (the Help menu's sheet), CSetupWizard the four setup pages, CFirstRunWizard
// the setup pages followed by the feedback pages.

#include <functional>
#include <string>
#include <vector>

#include "platform/win/win.h"

class CCFSheet;

// Hands a newsletter sign-up to whoever keeps the newsletter. 0 when it was taken.
class CSignUpTransport {
 public:
  virtual ~CSignUpTransport() = default;
  // Whether there is a newsletter to sign up for at all.
  virtual bool IsAvailable() const = 0;
  virtual int SendSignUp(const std::wstring& emailAddress) = 0;
};

// There is no newsletter: nothing is ever sent.
class CNoSignUpService : public CSignUpTransport {
 public:
  bool IsAvailable() const override { return false; }
  int SendSignUp(const std::wstring&) override { return 1; }
};

// Where the setup pages take their voice names from: each list is the one whose index the
// setting written from it is applied to (the self-voicing voice indexes the self-voicing
// engine's list, the reading voice the reading engine's).
struct WizardVoiceLists {
  std::function<std::vector<std::wstring>()> selfVoiceVoices;
  std::function<std::vector<std::wstring>()> readingVoices;
};

class CCustomerFeedback {
 public:
  explicit CCustomerFeedback(CSignUpTransport* transport) : m_transport(transport) {}
  virtual ~CCustomerFeedback() = default;

  // Adds the five feedback pages to the sheet and runs it; true when it was cancelled.
  virtual bool RunFeedbackPages(CCFSheet& sheet);
  // Runs the wizard; true when it was cancelled.
  virtual bool Run();

  void SetFeedbackEnabled(bool enabled) { m_feedbackEnabled = enabled; }
  bool IsFeedbackEnabled() const { return m_feedbackEnabled; }
  // Whether the user answered the product-improvement question at all.
  bool HasFeedbackAnswer() const { return m_feedbackAnswered; }
  void SetFeedbackAnswered(bool answered) { m_feedbackAnswered = answered; }
  void SetEmailAddress(const std::wstring& address) { m_emailAddress = address; }
  const std::wstring& GetEmailAddress() const { return m_emailAddress; }
  int SendSignUp();
  bool TakeSendSucceeded();
  bool IsSignUpAvailable() const { return m_transport && m_transport->IsAvailable(); }

  // Shows the local privacy page (the shell connects it to the help window).
  std::function<void()> showPrivacyPage;
  // Told of the sheet just before it runs (a test drives it from here).
  std::function<void(CCFSheet&)> onSheetCreated;

 protected:
  // Runs the sheet modally between the modal-focus calls; true when it ended with Cancel.
  bool RunSheet(CCFSheet& sheet);

 private:
  CSignUpTransport* m_transport;
  std::wstring m_emailAddress;
  bool m_feedbackEnabled = false;
  bool m_feedbackAnswered = false;
  bool m_sendSucceeded = false;
};

class CSetupWizard : public CCustomerFeedback {
 public:
  CSetupWizard(CSignUpTransport* transport, WizardVoiceLists voices)
      : CCustomerFeedback(transport), m_voices(std::move(voices)) {}
  bool Run() override;

 protected:
  WizardVoiceLists m_voices;
};

class CFirstRunWizard : public CSetupWizard {
 public:
  using CSetupWizard::CSetupWizard;
  bool Run() override;
};
