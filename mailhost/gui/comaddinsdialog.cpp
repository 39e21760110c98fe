/*
 * Lists the add-ins the host runner knows from the registry, with each checkbox showing whether
 * that add-in is connected and the selected row's library path and load behavior shown below.
 * m_progIds runs parallel to the list rows and links each row back to its ProgID. On OK, apply
 * connects or disconnects each row whose check differs from the runner's state, then stores the
 * choice as its load behavior. Any failure is shown in red, the list is refilled from the runner
 * and the dialog stays open.
 */
#include "mailhost/gui/comaddinsdialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "mailhost/app/hostrunner.h"
#include "mailhost/gui/guitext.h"
#include "mailhost/gui/windowfit.h"

namespace mailhost {

ComAddinsDialog::ComAddinsDialog(HostRunner& runner, QWidget* parent)
    : QDialog(parent), m_runner(runner) {
  // The object names let tests find the dialog and its widgets.
  setObjectName("comaddins");
  setWindowTitle(tr("COM Add-ins"));
  auto* layout = new QVBoxLayout(this);
  auto* caption = new QLabel(tr("Add-ins available:"), this);
  layout->addWidget(caption);
  m_list = new QListWidget(this);
  m_list->setObjectName("lbaddins");
  caption->setBuddy(m_list);
  layout->addWidget(m_list, 1);
  auto* form = new QFormLayout;
  m_location = new QLabel(this);
  m_location->setObjectName("lbllocation");
  // Paths are shown as plain text, so no character in them is read as markup.
  m_location->setTextFormat(Qt::PlainText);
  m_location->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_location->setWordWrap(true);
  m_behavior = new QLabel(this);
  m_behavior->setObjectName("lblbehavior");
  form->addRow(tr("Location:"), m_location);
  form->addRow(tr("Load Behavior:"), m_behavior);
  layout->addLayout(form);
  m_problems = new QLabel(this);
  m_problems->setObjectName("lblproblems");
  m_problems->setTextFormat(Qt::PlainText);
  m_problems->setWordWrap(true);
  m_problems->setStyleSheet("color: #b00020");
  m_problems->hide();
  layout->addWidget(m_problems);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("btnok");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("btncancel");
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // OK closes the dialog only when apply reports no problem.
    if (apply()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  connect(m_list, &QListWidget::currentRowChanged, this, &ComAddinsDialog::showDetails);
  fill();
  resize(520, 360);
}

void ComAddinsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  fitIntoScreen(*this);
}

void ComAddinsDialog::fill() {
  m_list->clear();
  m_progIds.clear();
  for (const auto& a : m_runner.registered()) {
    // Falls back to the ProgID when the add-in has no friendly name; the ProgID is also the
    // tooltip.
    const QString name = fromAnsi(a.friendlyName.empty() ? a.progId : a.friendlyName);
    auto* item = new QListWidgetItem(name, m_list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(m_runner.isConnected(a.progId) ? Qt::Checked : Qt::Unchecked);
    item->setToolTip(fromAnsi(a.progId));
    m_progIds.push_back(a.progId);
  }
  // Selecting row 0 triggers showDetails through currentRowChanged; the explicit call covers an
  // empty list, whose labels still need clearing.
  if (m_list->count() > 0) m_list->setCurrentRow(0);
  showDetails();
}

void ComAddinsDialog::showDetails() {
  const int row = m_list->currentRow();
  m_location->clear();
  m_behavior->clear();
  // The labels stay empty when no row is current.
  if (row < 0 || row >= static_cast<int>(m_progIds.size())) return;
  for (const auto& a : m_runner.registered()) {
    if (a.progId != m_progIds[static_cast<std::size_t>(row)]) continue;
    m_location->setText(fromAnsi(a.path));
    m_behavior->setText(a.loadBehavior == AddinLoader::kLoadAtStartup ? tr("Load at Startup")
                                                                      : tr("Unloaded"));
  }
}

bool ComAddinsDialog::apply() {
  QStringList problems;
  for (int row = 0; row < m_list->count(); ++row) {
    const std::string& progId = m_progIds[static_cast<std::size_t>(row)];
    const bool want = m_list->item(row)->checkState() == Qt::Checked;
    if (want == m_runner.isConnected(progId)) continue;
    // Problems the runner logs from here on belong to this add-in, and the count marks where they
    // start.
    const std::size_t known = m_runner.problems().size();
    const bool done = want ? m_runner.connect(progId) : m_runner.disconnect(progId);
    if (!done) {
      const auto before = problems.size();
      for (std::size_t i = known; i < m_runner.problems().size(); ++i)
        problems << fromAnsi(m_runner.problems()[i]);
      // A failure without any runner message still gets a line naming the add-in.
      if (problems.size() == before) problems << tr("%1 was not changed.").arg(fromAnsi(progId));
      continue;
    }
    try {
      // The load behavior is stored only after the connect or disconnect has succeeded; a storage
      // failure is reported, but the change of connection stays.
      m_runner.setLoadAtStartup(progId, want);
    } catch (const std::exception& e) {
      problems << tr("The choice for %1 is not kept: %2")
                      .arg(fromAnsi(progId), QString::fromLocal8Bit(e.what()));
    }
  }
  if (problems.isEmpty()) return true;
  m_problems->setText(problems.join('\n'));
  m_problems->show();
  // Refilling resets each checkbox to the real connection state, so a row that failed to connect
  // shows unchecked again.
  fill();
  return false;
}

}  // namespace mailhost
