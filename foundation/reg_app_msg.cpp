#include "foundation/reg_app_msg.h"

#include <memory>

namespace {

// Constant-initialised, so it is valid before any dynamic initialiser asks for it.
std::unique_ptr<CRegAppMsg> g_instance;

}  // namespace

CRegAppMsg::~CRegAppMsg() = default;

int CRegAppMsg::CreateInstance() {
  GetInstance();
  return 0;
}

CRegAppMsg* CRegAppMsg::GetInstance() {
  if (!g_instance) g_instance.reset(new CRegAppMsg);
  return g_instance.get();
}

void CRegAppMsg::DeleteInstance() {
  // reset() clears the pointer before the registry is destroyed.
  g_instance.reset();
}

unsigned int CRegAppMsg::Register(const std::string& name) {
  ZepLock lock(m_lock);
  for (const Entry& entry : m_entries)
    if (entry.name == name) return entry.number;
  unsigned int number = m_baseNumber + static_cast<unsigned int>(m_entries.size());
  m_entries.push_back({number, name});
  return number;
}

bool CRegAppMsg::IsRegistered(unsigned int number) {
  ZepLock lock(m_lock);
  return number >= m_baseNumber && number - m_baseNumber < m_entries.size();
}

unsigned int RegisterAppMessage(std::string name) { return CRegAppMsg::GetInstance()->Register(name); }
