/*
 * Expands the two message lists into vectors of their names, in list order, each built at its
 * first use.
 */
#include "foundation/app_messages.h"

// Keeps the name and drops the constant; the comma left after the last entry is allowed in a
// braced list.
#define TG_APP_MESSAGE_NAME(id, name) name,

// Needs only the list's text, not the registry or the numbers, so the result does not depend on
// whether the constants have been initialised. The reference stays valid until the program's
// static objects are destroyed.
const std::vector<std::string>& AppMessageNames() {
  static const std::vector<std::string> names{TG_APP_MESSAGES(TG_APP_MESSAGE_NAME)};
  return names;
}

const std::vector<std::string>& SystemMessageNames() {
  static const std::vector<std::string> names{TG_SYSTEM_MESSAGES(TG_APP_MESSAGE_NAME)};
  return names;
}
