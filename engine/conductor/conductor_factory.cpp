/*
 * Makes and deletes the conductor where its class is complete, and sorts paths by the conductor's
 * own static format decision, which needs no conductor.
 */
#include "engine/conductor/conductor_factory.h"

#include "engine/conductor/conductor.h"

void CConductorDeleter::operator()(CConductor* conductor) const { delete conductor; }

CConductorPtr MakeConductor() { return CConductorPtr(new CConductor()); }

CConductorFaces FacesOf(CConductor& conductor) {
  // Each reference is bound to the same object, so none may be used after the conductor is
  // deleted.
  return {conductor, conductor, conductor, conductor, conductor, conductor, conductor, conductor};
}

BookFormatRowPtr BookFormatOf(const std::wstring& path) {
  return CConductor::DecideBookFormat(CConductor::SplitBookPath(path), path);
}

BookFileKind BookFileKindOf(const std::wstring& path) {
  const BookFormatRowPtr row = BookFormatOf(path);
  if (!row) return BookFileKind::kNone;
  return row->content == BookFileContent::kZipArchive ? BookFileKind::kArchive : BookFileKind::kText;
}
