/*
 * Builds the neutral-IP editor as a modal form and moves its text in and out as lines.
 * CreateControls lays out two labels, a non-wrapping memo and an OK/Cancel row whose buttons end
 * the dialog with mrOk or mrCancel; FormCreate clears the memo and localizes the form, the labels
 * and the buttons found by name; EditNeutralIPs fills the memo, shows the form and returns its
 * lines only after OK.
 */
#include "dialogs/settings/dnsblneutraledit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/modalresult.h"
#include "controls/uitext.h"
#include "dialogs/base/windowkit.h"

namespace vel {

Tfneutralipseditor::Tfneutralipseditor(std::uintptr_t parentWindow)
    : TParentedFormBase(parentWindow) {}

void Tfneutralipseditor::CreateControls() {
  setObjectName("fneutralipseditor");
  SetHelpContext(this, kNeutralIpsFormId);
  setWindowTitle(QStringLiteral("Edit Neutral IPs"));
  resize(360, 330);
  auto* layout = new QVBoxLayout(this);
  auto* explain = new QLabel(
      QStringLiteral("Enter neutral IP numbers.\nThey will never be checked by any DNSBL "
                     "detector, so they are never spam. This is a needed choice, if one of "
                     "your uplinks is listed in DNSBLs."),
      this);
  // FormCreate finds this label and the next by these names to localize them.
  explain->setObjectName("Label1");
  explain->setWordWrap(true);
  layout->addWidget(explain);
  auto* hint =
      new QLabel(QStringLiteral("Enter the IPs separated by spaces or one IP per line."), this);
  hint->setObjectName("Label2");
  hint->setWordWrap(true);
  layout->addWidget(hint);
  m_memo = new QPlainTextEdit(this);
  m_memo->setObjectName("fneutralips");
  // NoWrap keeps a long address on one visual line, as it is one entry of Lines().
  m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(m_memo, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  const uikit::TOkCancelRow row = uikit::okCancelRow(this, {QStringLiteral("O.K.")});
  auto* ok = row.Ok;
  auto* cancel = row.Cancel;
  cancel->setAutoDefault(true);
  buttons->addWidget(row.Box);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void Tfneutralipseditor::FormCreate() {
  m_memo->clear();
  Localize(kNeutralIpsFormId, {{this, 10},
                               {findChild<QLabel*>("Label1"), 20},
                               {findChild<QLabel*>("Label2"), 30},
                               {findChild<QPushButton*>("bok"), 40},
                               {findChild<QPushButton*>("bcancel"), 50}});
}

void Tfneutralipseditor::SetLines(const std::vector<std::string>& Lines) {
  QStringList text;
  for (const std::string& line : Lines) text << ansiToQString(line);
  m_memo->setPlainText(text.join('\n'));
}

std::vector<std::string> Tfneutralipseditor::Lines() const {
  std::vector<std::string> lines;
  for (const QString& line : m_memo->toPlainText().split('\n'))
    lines.push_back(qStringToAnsi(line));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::optional<std::vector<std::string>> EditNeutralIPs(std::uintptr_t Owner,
                                                       const std::vector<std::string>& Lines) {
  auto form = CreateForm<Tfneutralipseditor>(Owner);
  form->SetLines(Lines);
  // Any result but mrOk, Cancel included, yields nothing.
  if (form->ShowModal() != mrOk || !form) return std::nullopt;
  return form->Lines();
}

}  // namespace vel
