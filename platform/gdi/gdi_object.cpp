/*
 * Links wrappers and handles in both directions: the wrapper stores the handle, and the object
 * stores a pointer back to its wrapper. Attach takes ownership, Detach breaks the link, and
 * DeleteObject detaches before it deletes. FromHandle reuses the object's wrapper or makes a
 * non-owning one that the object then keeps.
 */
#include "platform/gdi/gdi_object.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_internal.h"

namespace gdi {

CGdiObject::~CGdiObject() {
  if (!m_hObject) return;
  if (m_owns) {
    DeleteObject();
  } else if (IsLiveObject(m_hObject) && m_hObject->wrapper == this) {
    m_hObject->wrapper = nullptr;
  }
}

bool CGdiObject::Attach(HGDIOBJ object) {
  if (!IsLiveObject(object)) return false;
  if (m_hObject && m_owns) DeleteObject();
  m_hObject = object;
  m_owns = true;
  object->wrapper = this;
  return true;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ object = m_hObject;
  if (IsLiveObject(object) && object->wrapper == this) object->wrapper = nullptr;
  m_hObject = nullptr;
  return object;
}

bool CGdiObject::DeleteObject() {
  if (!m_hObject) return false;
  return gdi::DeleteObject(Detach()) != FALSE;
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) {
  if (!IsLiveObject(object)) return nullptr;
  if (object->wrapper) return object->wrapper;
  std::unique_ptr<CGdiObject> wrapper;
  // A new wrapper's class follows the object's type tag, so the typed FromHandle functions of the
  // subclasses can downcast it.
  switch (object->type) {
    case OBJ_PEN: wrapper = std::make_unique<CPen>(); break;
    case OBJ_BRUSH: wrapper = std::make_unique<CBrush>(); break;
    case OBJ_FONT: wrapper = std::make_unique<CFont>(); break;
    case OBJ_BITMAP: wrapper = std::make_unique<CBitmap>(); break;
    case OBJ_REGION: wrapper = std::make_unique<CRgn>(); break;
    default: wrapper = std::make_unique<CGdiObject>(); break;
  }
  wrapper->m_hObject = object;
  // Attach would have set this to true, and the wrapper's destructor would then treat the handle
  // as its own.
  wrapper->m_owns = false;
  object->wrapper = wrapper.get();
  object->temporaryWrapper = std::move(wrapper);
  return object->wrapper;
}

bool CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return Attach(gdi::CreateCompatibleBitmap(dc ? dc->GetSafeHdc() : nullptr, width, height));
}

}  // namespace gdi
