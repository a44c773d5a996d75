// Shared by the Qt side of platform/win; not for use outside it.
#pragma once

#include <Qt>

#include "platform/win/user.h"

class QObject;
class QKeyEvent;

namespace win::qt {

void InstallInputFilter(QObject* application);
void InstallClipboardBackend();

// The virtual key of a Qt key (keypad keys by the keypad modifier); 0 when it has none.
// `nativeKey` is the platform's key symbol where it tells left from right modifiers.
int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers, unsigned nativeKey);
// The key's left or right variant for the key table (VK_LSHIFT...), else the key itself.
int SidedKeyOf(int vk, unsigned nativeKey);
bool IsExtendedKey(int qtKey, Qt::KeyboardModifiers modifiers, unsigned nativeKey);

}  // namespace win::qt
