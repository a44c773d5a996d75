#pragma once
// The outside text-encoding library that the XML reader asks first whether the bytes of an
// HTML file are UTF-8. The book formats layer binds the library and installs it here, so
// the reader needs nothing of that layer; with nothing installed the question is answered
// "no" and the reader goes on to its own code-page detection.

#include <cstdint>

struct TextEncodingLibraryHooks {
  // True (and 65001 stored) when the library names the bytes UTF-8.
  bool (*isUtf8)(const void* bytes, uint32_t count, uint32_t* codePage) = nullptr;
  // Drops the process-wide binding; the next question binds the library again.
  void (*release)() = nullptr;
};

void SetTextEncodingLibraryHooks(const TextEncodingLibraryHooks& hooks);
bool AskTextEncodingLibraryIsUtf8(const void* bytes, uint32_t count, uint32_t* codePage);
void ReleaseTextEncodingLibrary();
