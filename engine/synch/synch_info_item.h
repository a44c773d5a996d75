#pragma once

#include <memory>
#include <string>

#include "engine/synch/bit_field.h"
#include "engine/synch/list_position.h"

class CSynchItem;
class CSynchInfoItem;
class CSynchInfoItemLists;

using SynchInfoItemList = std::list<std::unique_ptr<CSynchInfoItem>>;
using SynchInfoItemPosition = CListPosition<std::unique_ptr<CSynchInfoItem>>;

// The numbers with which a channel makes its info items.
enum SynchInfoItemType {
  SIT_TEXT = 0,
  SIT_AUDIO = 1,
  SIT_IMAGE = 2,
  SIT_ANCHOR = 3,
  SIT_TTS = 4,
  SIT_CUSTOM = 5,
  SIT_HTML = 6,
  SIT_VIDEO = 7,
  SIT_PAUSE = 8,
};

// One piece of content that a synchronisation item carries. The conductor tells the
// kinds apart by their class (dynamic_cast); searches by kind use GetClassName, which
// names the class the same way on every compiler.
class CSynchInfoItem {
 public:
  CSynchInfoItem();
  CSynchInfoItem(const CSynchInfoItem&) = delete;
  CSynchInfoItem& operator=(const CSynchInfoItem&) = delete;
  virtual ~CSynchInfoItem() = default;

  virtual bool Equals(const CSynchInfoItem* other) const { return other == this; }
  virtual bool IsVisualMedia() const { return false; }
  virtual std::string ToString() const = 0;
  virtual const char* GetClassName() const = 0;

  CBitField& GetStructureBits() { return m_structureBits; }
  const CBitField& GetStructureBits() const { return m_structureBits; }
  std::wstring GetSrc() const { return m_src; }
  int SetSrc(std::wstring src);
  std::wstring GetId() const { return m_id; }
  int SetId(std::wstring id);
  CSynchInfoItemLists* GetOwnerLists() const { return m_ownerLists; }
  int SetOwnerLists(CSynchInfoItemLists* lists);
  SynchInfoItemPosition GetPosition() const { return m_position; }
  int SetPosition(SynchInfoItemPosition position);
  CSynchItem* GetSynchItem() const { return m_synchItem; }
  int SetSynchItem(CSynchItem* item);
  bool IsUserEscape() const { return m_userEscape; }
  int SetUserEscape(bool userEscape);
  CSynchInfoItem* GetLinkedItem() const { return m_linkedItem; }
  int SetLinkedItem(CSynchInfoItem* item);
  // The name some callers know the linked item by.
  CSynchInfoItem* GetTag() const { return m_linkedItem; }

  // Copies what describes the content (id, src, structure bits, user-escape flag);
  // where the item lives and what it links to stay as they are.
  void CopyFrom(const CSynchInfoItem& other);

  // Reference to the src without a copy, for searches over whole books.
  const std::wstring& SrcRef() const { return m_src; }
  const std::wstring& IdRef() const { return m_id; }

 protected:
  // Pieces shared by the diagnostic texts of the subclasses.
  std::string NarrowId() const;
  std::string NarrowSrc() const;
  std::string SynchIdText() const;
  // Class name, id, src and synch item, as the text-like items print themselves.
  std::string DescribeReference(const char* className) const;

 private:
  CBitField m_structureBits;
  std::wstring m_src;
  std::wstring m_id;
  CSynchInfoItemLists* m_ownerLists = nullptr;
  SynchInfoItemPosition m_position;
  CSynchItem* m_synchItem = nullptr;
  bool m_userEscape = false;
  CSynchInfoItem* m_linkedItem = nullptr;
};

// Makes the info item of a type id; null for a number outside 0 to 8.
std::unique_ptr<CSynchInfoItem> CreateSynchInfoItem(int typeId);
