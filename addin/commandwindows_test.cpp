// The windows of the add-in's commands, opened as a user opens them: the mail host's explorer
// window over the demo's mails, the demo's configuration and rules, a mail selected, and a
// click on the command's menu item. The fit tests (ScreenFit.addin_*) measure each window and
// page so opened; tools/screenshots.sh renders them and lists them in fit.tsv.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "addin/addinuitestutil.h"
#include "controls/testsupport/guitestmain.h"
#include "dialogs/base/addindialogs.h"
#include "mailhost/app/delivery.h"
#include "mailhost/gui/explorerwindow.h"
#include "mailhost/gui/windowedhost.h"

using namespace mailhost;
using namespace vel;

namespace {

namespace fs = std::filesystem;

const fs::path kSource = VELMORANT_SOURCE_DIR;
// The demo's spam with its relay chain, and its mail with attachments.
constexpr const char* kSpamMail = "04-pharmacy-offer.eml";
constexpr const char* kMailWithAttachments = "13-plans-with-attachments.eml";

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// LF line ends as CR LF, as the demo writes its files.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' && (out.empty() || out.back() != '\r')) out += '\r';
    out += c;
  }
  return out;
}

// The demo as tools/demo.sh makes it, in the mail host's windows, the add-in with its real
// windows loaded, every sample mail in the Inbox and one of them selected.
class DemoScene {
 public:
  explicit DemoScene(const char* selected) {
    scene.setUp();
    scene.env.writeUserIni(crlf(readText(kSource / "tools/demo-user.ini")));
    test::writeFile(scene.env.data("whitelist.on"), "alice.martin@northwind-labs.example\r\n");
    test::writeFile(scene.env.data("blacklist.on"), "deals@bulkmail-promo.example\r\n");
    fs::copy_file(kSource / "data/filter.dat", scene.env.data("filter.dat"),
                  fs::copy_options::overwrite_existing);
    scene.start(std::make_unique<TAddinDialogs>());
    windows = std::make_unique<WindowedHost>(scene.f.hostPtr(), nullptr);
    std::vector<fs::path> mails;
    for (const auto& e : fs::directory_iterator(kSource / "samples"))
      if (e.path().extension() == ".eml") mails.push_back(e.path());
    std::sort(mails.begin(), mails.end());
    const std::int64_t inbox = scene.f.host().defaultFolderId(olFolderInbox);
    std::int64_t chosen = 0;
    for (const fs::path& mail : mails) {
      const ItemRecord item = deliverFile(scene.f.host(), mail, inbox);
      if (mail.filename() == selected) chosen = item.id;
      scene.f.clock().advance(47 * 60000);
    }
    scene.f.pump();
    explorer = scene.openExplorer();
    explorer->select({chosen});
    scene.f.pump();
    window = windows->windowOf(*explorer);
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();
  }
  ~DemoScene() {
    windows.reset();
    scene.tearDown();
  }
  DemoScene(const DemoScene&) = delete;
  DemoScene& operator=(const DemoScene&) = delete;

  // A click on the command's item of the "Velmorant OL" pop-up menu.
  void click(int command) {
    auto popup = QueryInterface<CommandBarPopup>(
        explorer->bars()->Item(kStandardBar)->Controls()->Item(kPopupCaption));
    auto controls = popup->Controls();
    for (int i = 1; i <= controls->Count(); ++i)
      if (controls->Item(i)->Caption() == CommandButtons().Button(command).Caption) {
        controls->Item(i)->Execute();
        scene.f.pump();
        return;
      }
    ADD_FAILURE() << "no menu item for command " << command;
  }

  test::AddinUiScene scene;
  std::unique_ptr<WindowedHost> windows;
  std::shared_ptr<ExplorerImpl> explorer;
  ExplorerWindow* window = nullptr;
};

test::WindowView clickStep(const char* name, const char* button) {
  return {name, [button](QWidget& w) {
            auto* b = w.findChild<QAbstractButton*>(button);
            if (!b) return;
            test::bringToFront(*b, w);
            b->click();
          }};
}

// Runs the command on the demo with the mail selected.
WindowOpener command(int command, const char* selected = kSpamMail) {
  return [command, selected] {
    DemoScene demo(selected);
    demo.click(command);
  };
}

// "Info about Message", then its Filters button: the filter tester as the information window
// opens it; the information window shown again afterwards is closed.
void infoThenFilters() {
  DemoScene demo(kSpamMail);
  int shown = 0;
  QTimer answer;
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [&shown] {
    auto* info = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!info || info->objectName() != "fspaminfo2" || !info->isVisible()) return;
    if (++shown == 1) {
      if (auto* filters = info->findChild<QAbstractButton*>("bfilters")) filters->click();
    } else {
      info->reject();
    }
  });
  answer.start();
  demo.click(cmdInfo);
}

void firstStart() {
  DemoScene demo(kSpamMail);
  TAddinDialogs().RunFirstStart(demo.scene.f.app());
}

[[maybe_unused]] const bool kRegistered = [] {
  registerOpenedWindow("addin_checkdnsbls", command(cmdCheckDnsbls));
  registerOpenedWindow("addin_checkfilters", command(cmdCheckFilters));
  registerOpenedWindow("addin_addquickfilter", command(cmdAddQuickfilter),
                       {clickStep("calendar", "sbmakecalvis")});
  registerOpenedWindow("addin_attachments", command(cmdAttachments, kMailWithAttachments));
  registerOpenedWindow("addin_info", command(cmdInfo));
  registerOpenedWindow("addin_info_filters", &infoThenFilters, {}, "FExpressionTester");
  registerOpenedWindow("addin_more", command(cmdMore));
  registerOpenedWindow("addin_setup", command(cmdSetup));
  registerOpenedWindow("addin_about", command(cmdAbout));
  registerOpenedWindow("addin_firststart", &firstStart);
  return true;
}();

}  // namespace
