// What a window shows of one item: its header lines, its body (the HTML the mail brought, or
// its plain text) and its attachments, read at once through the object model.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace mailhost {

class Host;
class OutlookItem;

struct MessageContent {
  QString subject;
  QString from;
  QString to;
  QString cc;
  QString date;
  QString text;  // the plain text body
  bool hasHtml = false;
  QString html;             // the HTML body the mail brought
  QStringList attachments;  // "name (size)", without the hidden inline parts
};

// Throws HostError when the item is gone.
MessageContent readMessageContent(Host& host, const std::shared_ptr<OutlookItem>& item);

}  // namespace mailhost
