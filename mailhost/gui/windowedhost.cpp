/*
 * Connects a Host to Qt windows. The constructor installs a clipboard, a store view, a caption
 * listener, a command handler and a window factory on the host, and the destructor clears those
 * hooks before deleting the remaining windows. openWindow creates a window for each explorer or
 * inspector the factory reports. Windows are kept as QPointers, so ones deleted elsewhere drop out
 * of explorerWindows() and inspectorWindows(). Store changes, caption updates and the link opener
 * go to every live window, and runCommand handles import, new mail and COM add-ins, returning
 * false for anything else.
 */
#include "mailhost/gui/windowedhost.h"

#include <QFileDialog>

#include "mailhost/app/commandbarsimpl.h"
#include "mailhost/app/host.h"
#include "mailhost/app/objectmodel.h"
#include "mailhost/gui/comaddinsdialog.h"
#include "mailhost/gui/composerdialog.h"
#include "mailhost/gui/explorerwindow.h"
#include "mailhost/gui/guitext.h"
#include "mailhost/gui/importjob.h"
#include "mailhost/gui/inspectorwindow.h"
#include "mailhost/gui/qtclipboard.h"

namespace mailhost {

// The host's window factory: every explorer and inspector gets its window (and the window's
// handle) before anyone hears of it.
class WindowedHost::Windows final : public WindowFactory {
 public:
  explicit Windows(WindowedHost& owner) : m_owner(owner) {}
  void explorerOpened(const std::shared_ptr<ExplorerImpl>& e) override {
    m_owner.explorerOpened(e);
  }
  void inspectorOpened(const std::shared_ptr<InspectorImpl>& i) override {
    m_owner.inspectorOpened(i);
  }

 private:
  WindowedHost& m_owner;
};

// The store's changes, passed to every explorer window.
class WindowedHost::StoreView final : public Host::StoreView {
 public:
  explicit StoreView(WindowedHost& owner) : m_owner(owner) {}
  void storeChanged(const Host::StoreChange& c) override {
    using Kind = Host::StoreChange::Kind;
    for (auto* w : m_owner.explorerWindows()) {
      switch (c.kind) {
        case Kind::Added:
          w->itemAdded(c.folder, c.item);
          break;
        case Kind::Changed:
          w->itemChanged(c.folder, c.item);
          break;
        case Kind::Removed:
          w->itemRemoved(c.folder, c.item);
          break;
        // A move reaches each window as a removal from the old folder plus an addition to the new
        // one, using the item's new identity in toItem.
        case Kind::Moved:
          w->itemRemoved(c.folder, c.item);
          w->itemAdded(c.toFolder, c.toItem);
          break;
      }
    }
  }
  void foldersChanged() override {
    for (auto* w : m_owner.explorerWindows()) w->foldersChanged();
  }

 private:
  WindowedHost& m_owner;
};

WindowedHost::WindowedHost(std::shared_ptr<Host> host, HostRunner* runner, QObject* parent)
    : QObject(parent),
      m_host(std::move(host)),
      m_runner(runner),
      m_bridge(m_host->loop()),
      m_windows(std::make_unique<Windows>(*this)),
      m_view(std::make_shared<StoreView>(*this)) {
  m_chooseFiles = [](QWidget* parent) {
    return QFileDialog::getOpenFileNames(parent, tr("Import .eml / mbox"), QString(),
                                         tr("Mail (*.eml *.mbox *.mbx);;All files (*)"));
  };
  m_host->setClipboard(std::make_unique<QtClipboard>());
  m_host->addStoreView(m_view);
  m_host->setCaptionListener([this] { captionChanged(); });
  m_host->setCommandHandler(
      [this](const std::string& command, const std::shared_ptr<Dispatch>& window) {
        return runCommand(command, window);
      });
  m_host->setWindowFactory(m_windows.get());
  // Windows the host opened before (none when made before the runner starts).
  for (const auto& e : m_host->explorers()) explorerOpened(e);
  for (const auto& i : m_host->inspectors()) inspectorOpened(i);
}

WindowedHost::~WindowedHost() {
  // The hooks are cleared before the windows are deleted, so the host no longer calls into this
  // object while or after they go.
  m_host->setWindowFactory(nullptr);
  m_host->setCommandHandler(nullptr);
  m_host->setCaptionListener(nullptr);
  m_host->setClipboard(nullptr);
  // data() is null for a window already destroyed, and deleting null does nothing.
  for (auto& w : m_inspectorWindows) delete w.data();
  for (auto& w : m_explorerWindows) delete w.data();
}

// Only live windows are returned; the stored list can hold null QPointers until the next
// openWindow prunes them.
std::vector<ExplorerWindow*> WindowedHost::explorerWindows() const {
  std::vector<ExplorerWindow*> out;
  for (const auto& w : m_explorerWindows)
    if (w) out.push_back(w);
  return out;
}

std::vector<InspectorWindow*> WindowedHost::inspectorWindows() const {
  std::vector<InspectorWindow*> out;
  for (const auto& w : m_inspectorWindows)
    if (w) out.push_back(w);
  return out;
}

// This is a linear search by object identity; it returns null when no live window shows this
// explorer.
ExplorerWindow* WindowedHost::windowOf(const ExplorerImpl& explorer) const {
  for (auto* w : explorerWindows())
    if (w->explorer().get() == &explorer) return w;
  return nullptr;
}

InspectorWindow* WindowedHost::windowOf(const InspectorImpl& inspector) const {
  for (auto* w : inspectorWindows())
    if (w->inspector().get() == &inspector) return w;
  return nullptr;
}

namespace {

// A window for a new explorer or inspector; add-ins find it (QWidget::find) by the handle the
// object model gives them.
template <class Window, class Object>
void openWindow(Host& host, const std::shared_ptr<Object>& object,
                const std::shared_ptr<Object>& (Window::*objectOf)() const,
                std::vector<QPointer<Window>>& windows, const MessageView::LinkOpener& openLink) {
  // A second report for an object that already has a live window is ignored.
  for (const auto& w : windows)
    if (w && ((*w).*objectOf)() == object) return;
  auto* window = new Window(host, object);
  if (openLink) window->setLinkOpener(openLink);
  // winId() creates the native window if needed, so the handle is valid before the window is
  // shown.
  object->setWindowHandle(static_cast<std::uintptr_t>(window->winId()));
  // Windows destroyed since the last open are pruned here, so the list does not keep growing with
  // dead entries.
  std::erase_if(windows, [](const auto& w) { return w.isNull(); });
  windows.emplace_back(window);
  window->show();
}

}  // namespace

void WindowedHost::explorerOpened(const std::shared_ptr<ExplorerImpl>& explorer) {
  openWindow(*m_host, explorer, &ExplorerWindow::explorer, m_explorerWindows, m_openLink);
}

void WindowedHost::inspectorOpened(const std::shared_ptr<InspectorImpl>& inspector) {
  openWindow(*m_host, inspector, &InspectorWindow::inspector, m_inspectorWindows, m_openLink);
}

// The opener is stored for windows opened later and pushed to every window open now.
void WindowedHost::setLinkOpener(MessageView::LinkOpener opener) {
  m_openLink = std::move(opener);
  for (auto* w : explorerWindows()) w->setLinkOpener(m_openLink);
  for (auto* w : inspectorWindows()) w->setLinkOpener(m_openLink);
}

void WindowedHost::captionChanged() {
  const QString text = fromAnsi(m_host->services().CaptionStatus());
  for (auto* w : explorerWindows()) w->showCaptionStatus(text);
}

ImportJob* WindowedHost::importMail(std::int64_t folder,
                                    const std::vector<std::filesystem::path>& paths,
                                    ExplorerWindow* window) {
  // The job is parented to this object, so at the latest it is deleted along with it.
  auto* job = new ImportJob(*m_host, folder, paths, this);
  if (window) {
    // The QPointer drops progress that arrives after the window has closed, instead of touching a
    // deleted widget.
    QPointer<ExplorerWindow> target = window;
    connect(job, &ImportJob::progress, this, [target](const QString& text) {
      if (target) target->showNotice(text);
    });
  }
  job->start();
  return job;
}

bool WindowedHost::runCommand(const std::string& command, const std::shared_ptr<Dispatch>& window) {
  // Only an explorer supplies a parent window and a folder; an inspector or a null window casts to
  // null.
  auto explorer = std::dynamic_pointer_cast<ExplorerImpl>(window);
  ExplorerWindow* parent = explorer ? windowOf(*explorer) : nullptr;
  if (command == kCommandImport) {
    // Import without an explorer still counts as handled but does nothing, and an empty choice,
    // such as a cancelled dialog, imports nothing.
    if (!explorer) return true;
    std::vector<std::filesystem::path> paths;
    for (const QString& f : m_chooseFiles(parent)) paths.emplace_back(f.toStdString());
    if (!paths.empty()) importMail(explorer->folderId(), paths, parent);
    return true;
  }
  if (command == kCommandNewMail) {
    auto* composer = new ComposerDialog(*m_host, parent);
    // WA_DeleteOnClose makes Qt delete the non-modal dialog when it closes, so nothing here has to
    // own it.
    composer->setAttribute(Qt::WA_DeleteOnClose);
    composer->show();
    return true;
  }
  if (command == kCommandComAddins) {
    if (!m_runner) return true;
    auto* dialog = new ComAddinsDialog(*m_runner, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() shows the dialog window-modal and returns at once, unlike exec().
    dialog->open();
    return true;
  }
  return false;  // quit: the Application's own
}

}  // namespace mailhost
