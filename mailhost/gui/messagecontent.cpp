#include "mailhost/gui/messagecontent.h"

#include <QLocale>
#include <optional>

#include "core/base/ansitext.h"
#include "mailhost/api/mapi.h"
#include "mailhost/app/objectmodel.h"
#include "mailhost/gui/guitext.h"
#include "mailhost/store/messagedata.h"
#include "mailhost/store/mimeimport.h"
#include "mailhost/store/textprops.h"

namespace mailhost {
namespace {

constexpr ULONG PR_ATTACHMENT_HIDDEN = 0x7FFE000B;

QString sizeText(qint64 bytes) {
  return QLocale().formattedDataSize(bytes, 0, QLocale::DataSizeTraditionalFormat);
}

// A text of the item in UTF-8: kept in Unicode, or in 8-bit (stores of earlier versions) with
// what the code page lacked taken from the arrived header when `field` names it. Nothing when
// the item has no such text.
std::optional<std::string> itemText(MessageData& data, ULONG tag, std::string_view headers,
                                    std::optional<ArrivedField> field = std::nullopt) {
  const auto v = data.get(CHANGE_PROP_TYPE(tag, PT_UNSPECIFIED));
  if (!v) return std::nullopt;
  if (PROP_TYPE(v->ulPropTag) == PT_UNICODE || !field) return textUtf8(*v);
  return storedTextUtf8(v->bin, headers, *field);
}

}  // namespace

MessageContent readMessageContent(Host& host, const std::shared_ptr<OutlookItem>& item) {
  std::lock_guard lock(host.lock());
  MessageContent c;
  auto data = itemData(item);
  data->checkAlive();
  std::string headers;
  if (const auto prop = data->get(PR_TRANSPORT_MESSAGE_HEADERS_A)) headers = prop->bin;
  c.subject = fromUtf8(itemText(*data, PR_SUBJECT_A, headers, ArrivedField::Subject).value_or(""));
  if (auto mail = std::dynamic_pointer_cast<MailItem>(item)) {
    const std::string address = vel::AnsiToUtf8(mail->SenderEmailAddress());
    const std::string name =
        itemText(*data, PR_SENDER_NAME_A, headers, ArrivedField::Sender).value_or("");
    c.from = fromUtf8(name.empty() || name == address ? address : name + " <" + address + ">");
    c.to = fromAnsi(mail->To());
    c.cc = fromAnsi(mail->CC());
    const QDateTime when = toQDateTime(mail->ReceivedTime());
    if (when.isValid()) c.date = QLocale().toString(when, QLocale::LongFormat);
    if (const auto html = itemText(*data, PR_BODY_HTML_A, headers)) {
      c.hasHtml = true;
      c.html = fromUtf8(*html);
    }
  }
  // Without a text body, the one the item makes from its RTF.
  const auto text = itemText(*data, PR_BODY_A, headers);
  c.text = text ? fromUtf8(*text) : fromAnsi(item->Body());
  for (const auto& a : data->attachmentList()) {
    if (a.props.integer(PR_ATTACHMENT_HIDDEN, 0)) continue;
    std::string name = a.props.string(CHANGE_PROP_TYPE(PR_ATTACH_LONG_FILENAME_A, PT_UNICODE));
    if (name.empty()) name = a.props.string(CHANGE_PROP_TYPE(PR_ATTACH_FILENAME_A, PT_UNICODE));
    c.attachments << QString("%1 (%2)").arg(
        name.empty() ? QObject::tr("unnamed") : fromUtf8(utf16ToUtf8(name)),
        sizeText(a.props.integer(PR_ATTACH_SIZE, 0)));
  }
  return c;
}

}  // namespace mailhost
