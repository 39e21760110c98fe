/*
 * Builds the composer's form, body, error line and Send and Cancel buttons, each with an object
 * name that lets tests find it. Send gathers the fields into an OutgoingMail and hands it to
 * sendMail. The dialog accepts only when that returns; otherwise it shows the exception's text and
 * stays open. The window title follows the subject.
 */
#include "mailhost/gui/composerdialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>
#include <exception>

#include "mailhost/api/hosterror.h"
#include "mailhost/app/outgoing.h"
#include "mailhost/gui/guitext.h"
#include "mailhost/gui/windowfit.h"

namespace mailhost {

ComposerDialog::ComposerDialog(Host& host, QWidget* parent) : QDialog(parent), m_host(host) {
  setObjectName("composer");
  setWindowTitle(tr("Untitled - Message"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  m_from = addField(*form, "edfrom", tr("From:"));
  // The sender defaults to the USER variable, or "user" when it is unset, at the machine's host
  // name.
  const QString user = qEnvironmentVariable("USER", "user");
  m_from->setText(QString("%1@%2").arg(user, QSysInfo::machineHostName()));
  m_to = addField(*form, "edto", tr("To:"));
  m_cc = addField(*form, "edcc", tr("Cc:"));
  m_subject = addField(*form, "edsubject", tr("Subject:"));
  layout->addLayout(form);
  m_body = new QPlainTextEdit(this);
  m_body->setObjectName("edbody");
  layout->addWidget(m_body, 1);
  m_error = new QLabel(this);
  m_error->setObjectName("lblerror");
  // Plain text, so an error message is never read as rich-text markup.
  m_error->setTextFormat(Qt::PlainText);
  m_error->setStyleSheet("color: #b00020");
  m_error->hide();
  layout->addWidget(m_error);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* sendButton = buttons->addButton(tr("Send"), QDialogButtonBox::AcceptRole);
  sendButton->setObjectName("btnsend");
  QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
  cancel->setObjectName("btncancel");
  connect(sendButton, &QPushButton::clicked, this, [this] {
    // Closes only on success; a failed send leaves the dialog open with its reason shown.
    if (send()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(buttons);
  connect(m_subject, &QLineEdit::textChanged, this, [this](const QString& subject) {
    setWindowTitle((subject.isEmpty() ? tr("Untitled") : subject) + tr(" - Message"));
  });
  resize(640, 480);
}

void ComposerDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Fitted into the screen after the base class has shown the dialog, each time it is shown.
  fitIntoScreen(*this);
}

QLineEdit* ComposerDialog::addField(QFormLayout& form, const char* name, const QString& label) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(name);
  form.addRow(label, edit);
  return edit;
}

bool ComposerDialog::send() {
  OutgoingMail mail;
  mail.from = toAnsi(m_from->text());
  mail.to = toAnsi(m_to->text());
  mail.cc = toAnsi(m_cc->text());
  mail.subject = toAnsi(m_subject->text());
  // Every field is converted with toAnsi before it is handed on.
  mail.body = toAnsi(m_body->toPlainText());
  try {
    sendMail(m_host, mail);
    return true;
  } catch (const std::exception& e) {
    m_error->setText(fromAnsi(e.what()));
    m_error->show();
    return false;
  }
}

}  // namespace mailhost
