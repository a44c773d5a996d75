#pragma once
// Why a book could not be opened, in words for the user: the file is missing, cannot be
// read, is of no kind this program reads, is a book whose files are damaged, or is an
// archive that would unpack to more than is safe.

#include <string>

// kBusy is no fault of the file: the reader could not put the book before it aside in time.
enum class OpenFailureKind { kNotFound, kNotReadable, kUnknownKind, kDamaged, kTooLarge, kBusy };

// Looks at the file itself; an open that failed with the file present, readable and of a
// known kind failed on the book's contents.
OpenFailureKind ClassifyOpenFailure(const std::wstring& path);
// One sentence naming the file, from the prompts of "LoadBook".
std::wstring DescribeOpenFailure(const std::wstring& path);
std::wstring DescribeOpenFailure(const std::wstring& path, OpenFailureKind kind);
