#pragma once

#include "foundation/zep_critical_section.h"

#include <string>
#include <vector>

// The process-wide registry of application message names: each distinct name gets the
// number 5024 + its position in registration order. The numbers mean nothing outside this
// process.
class CRegAppMsg {
 public:
  virtual ~CRegAppMsg();

  // Creates the registry when there is none; always 0, so that it can initialise a constant.
  static int CreateInstance();
  static CRegAppMsg* GetInstance();
  static void DeleteInstance();

  // The number of the name; names compare exactly (bytes and case).
  unsigned int Register(const std::string& name);
  // Whether the number was given to a name by this registry.
  bool IsRegistered(unsigned int number);

  static constexpr unsigned int kBaseNumber = 5024;

 private:
  CRegAppMsg() = default;

  struct Entry {
    unsigned int number;
    std::string name;
  };

  CZEPCriticalSection m_lock;
  const unsigned int m_baseNumber = kBaseNumber;
  std::vector<Entry> m_entries;
};

unsigned int RegisterAppMessage(std::string name);
