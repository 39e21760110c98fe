/*
 * Shows a modal warning with only an OK button, text plain, optionally named for lookup.
 */
#include "dialogs/base/messagebox.h"

#include <QMessageBox>

namespace vel {

void ShowWarning(QWidget* Owner, const QString& Caption, const QString& Text, const char* Name) {
  QMessageBox box(QMessageBox::Warning, Caption, Text, QMessageBox::Ok, Owner);
  if (Name) box.setObjectName(QString::fromLatin1(Name));
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace vel
