#pragma once
// File-system helpers: making the program's folders, clearing temporary folders of
// unpacked books, and listing what book detection and discovery look at. Listings come
// sorted by name (case-insensitive first), as the file systems books were made on list
// them, so that "the first" file of a kind is the same on every run.

#include <string>
#include <string_view>
#include <vector>

// Whether the path lies inside the folder once its "." and ".." parts and its symbolic
// links are resolved, as far as it exists: a book's file may be a link to anywhere, and
// only where it really lies counts. The folder itself is not inside it; nothing is inside
// an empty folder text.
bool PathInsideFolder(const std::wstring& path, const std::wstring& folder);
// Whether anything (a file, a folder) is at the path, links followed; false for an
// empty path.
bool PathExists(const std::wstring& path);
// Whether the path names a regular file, links followed; false for an empty path.
bool FileExists(const std::wstring& path);
// Makes every folder level named before a separator; 1 when all exist afterwards.
// A path naming a folder must end with the separator for that folder to be made.
int CreateFolderTree(const std::wstring& path);
// Empties the folder (files only, or everything); the folder itself stays. 1 when
// everything was deleted or the folder does not exist. Symbolic links are removed as
// links, never followed.
int DeleteFolderTree(const std::wstring& folder, bool filesOnly);
// Appends the names of the folder's sub-folders.
void ListSubfolders(const std::wstring& folder, std::vector<std::wstring>& out);
// Appends the paths of the files, depth first unless only this folder is asked for.
void ListFilesRecursive(const std::wstring& folder, std::vector<std::wstring>& out, bool thisFolderOnly);
// Replaces the list by the names of entries matching "*.extension"; the extension
// matches without regard to case.
void ListFilesWithExtension(const std::wstring& folder, const std::wstring& extension, std::vector<std::wstring>& out);
// Writes the bytes into a new file of the temporary folder named prefix, six random
// characters and suffix, made for this call alone (never an existing file). Its path, or
// an empty text when it could not be written, in which case nothing is left behind.
std::wstring WriteNewTemporaryFile(std::string_view bytes, const std::string& prefix, const std::string& suffix);
