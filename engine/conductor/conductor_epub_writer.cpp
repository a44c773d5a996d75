#include "engine/conductor/conductor_epub_writer.h"

#include "engine/formats/epub/temp_folder.h"

EpubDtbookConverter EpubDtbookConversion(const CXmlBookTransform& transform) {
  return [&transform](const std::wstring& dtbook) {
    std::shared_ptr<xml::MemoryStream> stream;
    return transform.ConvertDtbookToXhtml(&stream, dtbook);
  };
}

CEpubPageWriter::CEpubPageWriter(const std::wstring& epubPath, const CXmlBookTransform& transform,
                                 std::function<void()> over) {
  CXmlBookTransform own = transform;
  m_thread = std::thread([state = m_state, epubPath, own = std::move(own), over = std::move(over)]() mutable {
    Written& written = *state->written;
    // Told on the owner's thread once the page is taken.
    own.SetOutsideReporter([&written](const std::wstring& path) { written.outside.push_back(path); });
    written.result = PrepareEpubPublication(epubPath, &written.prepared, EpubDtbookConversion(own), &state->abandoned);
    state->over.store(true);
    if (!state->abandoned.load() && over) over();
  });
}

CEpubPageWriter::~CEpubPageWriter() {
  Abandon();
  if (m_thread.joinable()) m_thread.join();
  if (m_state->written && m_state->written->result == 0) RemoveEpubFolder(m_state->written->prepared.folder);
}

std::unique_ptr<CEpubPageWriter::Written> CEpubPageWriter::Take() {
  if (!IsOver()) return nullptr;
  if (m_thread.joinable()) m_thread.join();
  return std::move(m_state->written);
}
