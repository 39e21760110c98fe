/*
 * Builds the window of one inspector. The constructor reads the current item once, lays out
 * headers, body and attachments, then attaches the command bars and a sink for the inspector's
 * events. A user's close calls the inspector's Close. The inspector's Close event hides the window
 * and deletes it later, and m_closed keeps closeEvent from closing the inspector a second time.
 */
#include "mailhost/gui/inspectorwindow.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>
#include <cstdio>
#include <exception>

#include "mailhost/api/hosterror.h"
#include "mailhost/app/host.h"
#include "mailhost/app/objectmodel.h"
#include "mailhost/gui/commandbarview.h"
#include "mailhost/gui/guitext.h"
#include "mailhost/gui/messagecontent.h"
#include "mailhost/gui/windowfit.h"
#include "mailhost/gui/windowsink.h"

namespace mailhost {

InspectorWindow::InspectorWindow(Host& host, std::shared_ptr<InspectorImpl> inspector,
                                 QWidget* parent)
    : QMainWindow(parent), m_host(host), m_inspector(std::move(inspector)) {
  setObjectName("inspector");
  MessageContent content;
  // A message that cannot be read still opens a window, with the reason as its text.
  try {
    content = readMessageContent(host, m_inspector->CurrentItem());
  } catch (const std::exception& e) {
    content.text = tr("The message cannot be read: %1").arg(QString::fromLocal8Bit(e.what()));
  }

  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  auto* form = new QFormLayout;
  form->setLabelAlignment(Qt::AlignRight);
  addHeader(*form, "lblfrom", tr("From:"))->setText(content.from);
  addHeader(*form, "lblto", tr("To:"))->setText(content.to);
  // The Cc row appears only when the message has one; the other header rows are always present.
  if (!content.cc.isEmpty()) addHeader(*form, "lblcc", tr("Cc:"))->setText(content.cc);
  addHeader(*form, "lblsubject", tr("Subject:"))->setText(content.subject);
  addHeader(*form, "lbldate", tr("Received:"))->setText(content.date);
  layout->addLayout(form);

  m_body = new MessageView(page);
  m_body->setObjectName("body");
  m_body->showContent(content);
  m_attachments = new QListWidget(page);
  m_attachments->setObjectName("attachments");
  m_attachments->addItems(content.attachments);
  // With no attachments the list is hidden and the body takes all the room. Otherwise a splitter
  // shares extra height 5:1 between body and list.
  if (content.attachments.isEmpty()) {
    layout->addWidget(m_body, 1);
    m_attachments->hide();
  } else {
    auto* split = new QSplitter(Qt::Vertical, page);
    split->addWidget(m_body);
    split->addWidget(m_attachments);
    split->setStretchFactor(0, 5);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
  }
  setCentralWidget(page);

  m_bars = new CommandBarView(host.loop(), m_inspector->bars(), *this);
  // The sink is detached in the destructor, so inspector events stop before the window is gone.
  m_sink = WindowSink::attach(*m_inspector, iid::InspectorEvents,
                              [this](DispId id) { inspectorEvent(id); });
  // The caption with the subject as the mail wrote it (the object model's is 8-bit).
  setWindowTitle(fromUtf8(InspectorImpl::captionOf(content.subject.toStdString())));
  resize(760, 620);
  // Esc and Ctrl+W close the window, as File > Close does.
  for (const QKeySequence& keys :
       {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    auto* shortcut = new QShortcut(keys, this);
    connect(shortcut, &QShortcut::activated, this, &QWidget::close);
  }
}

void InspectorWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  fitIntoScreen(*this);
}

InspectorWindow::~InspectorWindow() {
  m_sink->detach();
}

QLabel* InspectorWindow::addHeader(QFormLayout& form, const QString& name, const QString& label) {
  auto* value = new QLabel(this);
  // The object name is how tests find each header label.
  value->setObjectName(name);
  // Mail texts are never rich text.
  value->setTextFormat(Qt::PlainText);
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  value->setWordWrap(true);
  form.addRow(label, value);
  return value;
}

void InspectorWindow::inspectorEvent(DispId id) {
  if (id == dispid::Activate) {
    raise();
    activateWindow();
  } else if (id == dispid::Close) {
    // Marks the inspector as closed before the window goes. deleteLater defers destruction until
    // control returns to the event loop, outside this event's delivery.
    m_closed = true;
    hide();
    deleteLater();
  }
}

void InspectorWindow::setLinkOpener(MessageView::LinkOpener opener) {
  m_body->setLinkOpener(std::move(opener));
}

void InspectorWindow::closeEvent(QCloseEvent* event) {
  // This is a close the inspector did not start, so the inspector is closed with its changes
  // discarded.
  if (!m_closed) {
    try {
      m_inspector->Close(olDiscard);
    } catch (const std::exception& e) {
      // A failure is only printed; the window still closes.
      std::fprintf(stderr, "mailhost: the message window cannot close: %s\n", e.what());
    }
  }
  event->accept();
}

}  // namespace mailhost
