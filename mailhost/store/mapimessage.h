// The MAPI message of an item and its attachments, over the item's shared MessageData.
// Every call takes the host lock and returns an HRESULT; nothing throws.
#pragma once

#include <memory>

#include "mailhost/api/mapi.h"
#include "mailhost/store/messagedata.h"

namespace mailhost {

class StoreSession;

// Holds the session and the item's MessageData through const shared pointers, so both stay alive
// for as long as this message object does. Attachments opened from it share the same MessageData.
class MapiMessage : public Message {
 public:
  MapiMessage(std::shared_ptr<StoreSession> session, std::shared_ptr<MessageData> data);

  // Returns a reference to the member pointer itself. It is valid only while this message lives,
  // so a caller that keeps the data must copy the shared_ptr.
  const std::shared_ptr<MessageData>& data() const { return m_data; }

  HRESULT GetProps(const SPropTagArray& tags, ULONG flags,
                   std::vector<SPropValue>& values) override;
  HRESULT GetPropList(ULONG flags, SPropTagArray& tags) override;
  HRESULT SetProps(const std::vector<SPropValue>& values) override;
  HRESULT DeleteProps(const SPropTagArray& tags) override;
  HRESULT OpenProperty(ULONG tag, const Guid& iid, ULONG interfaceOptions, ULONG flags,
                       std::shared_ptr<Unknown>& out) override;
  HRESULT SaveChanges(ULONG flags) override;
  HRESULT GetIDsFromNames(const std::vector<MAPINAMEID>& names, ULONG flags,
                          SPropTagArray& tags) override;
  HRESULT GetRecipientTable(ULONG flags, std::shared_ptr<MAPITable>& out) override;
  HRESULT GetAttachmentTable(ULONG flags, std::shared_ptr<MAPITable>& out) override;
  HRESULT OpenAttach(ULONG attachmentNum, const Guid* iid, ULONG flags,
                     std::shared_ptr<Attach>& out) override;
  HRESULT CreateAttach(const Guid* iid, ULONG flags, ULONG& attachmentNum,
                       std::shared_ptr<Attach>& out) override;
  HRESULT DeleteAttach(ULONG attachmentNum, std::uintptr_t uiParam, void* progress,
                       ULONG flags) override;
  HRESULT ModifyRecipients(ULONG flags, const std::vector<SRow>& rows) override;

 private:
  const std::shared_ptr<StoreSession> m_session;
  const std::shared_ptr<MessageData> m_data;
};

// One attachment of a message, addressed by its number within the same shared MessageData as the
// message. Whether it may be changed is fixed when it is constructed.
class MapiAttach : public Attach {
 public:
  MapiAttach(std::shared_ptr<StoreSession> session, std::shared_ptr<MessageData> data, ULONG num,
             bool writable);

  HRESULT GetProps(const SPropTagArray& tags, ULONG flags,
                   std::vector<SPropValue>& values) override;
  HRESULT GetPropList(ULONG flags, SPropTagArray& tags) override;
  HRESULT SetProps(const std::vector<SPropValue>& values) override;
  HRESULT DeleteProps(const SPropTagArray& tags) override;
  HRESULT OpenProperty(ULONG tag, const Guid& iid, ULONG interfaceOptions, ULONG flags,
                       std::shared_ptr<Unknown>& out) override;
  HRESULT SaveChanges(ULONG flags) override;
  HRESULT GetIDsFromNames(const std::vector<MAPINAMEID>& names, ULONG flags,
                          SPropTagArray& tags) override;

 private:
  // No field stores the record, so it is looked up again through m_data and m_num on each call.
  AttachmentRecord* record();
  // The optional lets a missing property be told apart from any stored value.
  std::optional<SPropValue> get(ULONG tag);
  void set(const SPropValue& v);

  const std::shared_ptr<StoreSession> m_session;
  const std::shared_ptr<MessageData> m_data;
  // The attachment number this object was opened with; it never changes afterwards.
  const ULONG m_num;
  const bool m_writable;
};

}  // namespace mailhost
