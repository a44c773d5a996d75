#include "engine/conductor/conductor_factory.h"

#include "engine/conductor/conductor.h"

void CConductorDeleter::operator()(CConductor* conductor) const { delete conductor; }

CConductorPtr MakeConductor() { return CConductorPtr(new CConductor()); }

CConductorFaces FacesOf(CConductor& conductor) {
  return {conductor, conductor, conductor, conductor, conductor, conductor, conductor, conductor};
}

BookFileKind BookFileKindOf(const std::wstring& path) {
  switch (CConductor::DecideBookKind(CConductor::SplitBookPath(path), path)) {
    case CBK_NONE: return BookFileKind::kNone;
    case CBK_EPUB: return BookFileKind::kArchive;
    default: return BookFileKind::kText;
  }
}
