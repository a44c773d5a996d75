#pragma once
// Where owners and tests get a conductor: made and freed here, and used through the faces
// of the role at hand (face_*.h) instead of the whole class.

#include <memory>
#include <string>

#include "engine/conductor/face_book.h"
#include "engine/conductor/face_engine.h"
#include "engine/conductor/face_media.h"
#include "engine/conductor/face_navigation.h"
#include "engine/conductor/face_settings.h"
#include "engine/conductor/face_state.h"
#include "engine/conductor/face_view.h"
#include "engine/formats/format_base.h"
#include "engine/formats/format_table.h"

class CConductor;

struct CConductorDeleter {
  void operator()(CConductor* conductor) const;
};
using CConductorPtr = std::unique_ptr<CConductor, CConductorDeleter>;

// A conductor without a window yet: CConductorEngineFace::Create makes the calling
// thread its thread.
CConductorPtr MakeConductor();

// The faces of one conductor, each a reference into it.
struct CConductorFaces {
  CConductorEngineFace& engine;
  CConductorBookFace& book;
  CConductorNavigationFace& navigation;
  CConductorMediaFace& media;
  CConductorSettingsFace& settings;
  CConductorViewFace& view;
  CConductorStateFace& state;
  // What the open book's format reports and registers.
  CFormatOwner& formats;
};
CConductorFaces FacesOf(CConductor& conductor);

// The row of the format table the conductor would open a file by; null when no format
// reads it.
BookFormatRowPtr BookFormatOf(const std::wstring& path);

// What the conductor would take a file for, by its name: no book at all, a book packed in
// a ZIP archive (EPUB), or a book of text files (every other kind).
enum class BookFileKind { kNone, kArchive, kText };
BookFileKind BookFileKindOf(const std::wstring& path);
