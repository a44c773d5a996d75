/*
 * Default answers for targets: an empty message set, and 0 for direct deliveries.
 */
#include "foundation/message_target.h"

CMessageTarget::~CMessageTarget() = default;

std::set<unsigned int> CMessageTarget::GetMessageSet() { return {}; }

int CMessageTarget::OnRoutedMessage(unsigned int, win::WPARAM, win::LPARAM) { return 0; }
