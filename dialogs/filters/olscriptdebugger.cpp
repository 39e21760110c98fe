#include "dialogs/filters/olscriptdebugger.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

#include "controls/modalresult.h"
#include "controls/uitext.h"
#include "core/base/ansitext.h"
#include "core/base/atomicfile.h"
#include "core/base/clock.h"
#include "core/base/datetime.h"
#include "core/base/fileservice.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"
#include "core/base/userinilock.h"
#include "core/engines/olscriptexecutor.h"
#include "dialogs/base/inputquery.h"
#include "dialogs/base/showfolder.h"
#include "dialogs/base/windowkit.h"

namespace vel {

namespace fs = std::filesystem;

namespace {

constexpr const char* kExtension = ".ols";
// Appended to the whole script file name, e.g. "bad.ols errors.txt".
constexpr const char* kErrorsSuffix = " errors.txt";
// Both a subfolder and the list-name prefix; the trailing slash lets prefix tests and path joins
// share the string.
constexpr const char* kPrivateArea = "private/";
constexpr int kRowHeight = 16;

// Runs each handler under the name given in its call.
constexpr TSlotGuard guarded{"Tfvlmolscriptdebugger"};

// Every line, the last one included, ends in CRLF.
std::string joinCrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::string newScriptText() {
  return joinCrLf({"(*", "  Velmorant OL Script.",
                   "  Created: " + FormatDateTime("yyyy-mm-dd hh:nn", Now()), "*)", "",
                   "function SpamEvaluation:integer;", "// Fill this with your code.", "begin",
                   "  result:=0;", "end;", ""});
}

// Strict comparisons: a sum of 110 gives +1, -101 gives -1, and exactly 100 or -100 gives 0.
std::string mainScriptText() {
  return joinCrLf({"(*", "  Velmorant OL Script Spam Filter Engine",
                   "  ======================================", "",
                   "  Runs every SpamEvaluation of the public and private scripts and",
                   "  turns their sum into the verdict (see the help on scripting).", "",
                   "  Do not touch this file.", "*)", "", "function main:integer;",
                   "Var sum : integer;", "begin", "  sum:=executescripts;", "",
                   "  if (sum>+100) then result:=+1 else      // no spam, white",
                   "  if (sum<-100) then result:=-1 else      // spam, black",
                   "  result:=0;                              // no result", "end;"});
}

// Names of the *.ols files of a folder, in name order.
std::vector<std::string> scriptsIn(const std::string& folder) {
  std::vector<std::string> names;
  // With the error_code overload, a missing or unreadable folder yields an empty list instead of
  // throwing.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    // Only regular files whose extension equals ".ols" are listed; the stem becomes the name.
    if (!e.is_regular_file(ec) || e.path().extension() != kExtension) continue;
    names.push_back(e.path().stem().string());
  }
  // Plain string order, so within one area uppercase names sort before lowercase ones.
  std::sort(names.begin(), names.end());
  return names;
}

// A new script's name: a letter, then letters, digits or "_" (it becomes a file name).
bool validName(const std::string& name) {
  // Anchored, so empty names, a leading digit, spaces, slashes, backslashes and ".." are all
  // refused.
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
  return pattern.match(ansiToQString(name)).hasMatch();
}

}  // namespace

Tfvlmolscriptdebugger::Tfvlmolscriptdebugger(std::uintptr_t parentWindow)
    : TParentedFormBase(parentWindow) {}

Tfvlmolscriptdebugger::~Tfvlmolscriptdebugger() = default;

void Tfvlmolscriptdebugger::SetScriptFolder(const std::string& Folder) {
  m_folder = Folder;
  // The trailing slash lets every later path be built by concatenation. An empty folder stays
  // empty, and the paths become relative.
  if (!m_folder.empty() && m_folder.back() != '/') m_folder += '/';
}

void Tfvlmolscriptdebugger::CreateControls() {
  setObjectName("fvlmolscriptdebugger");
  setWindowTitle(QStringLiteral("Velmorant OL Script Debugger"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowMaximizeButtonHint);
  resize(760, 520);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  m_compile = new QPushButton(QStringLiteral("Compile"), this);
  m_compile->setObjectName("bcompile");
  m_run = new QPushButton(QStringLiteral("Run"), this);
  m_run->setObjectName("brun");
  m_result = new QLabel(this);
  m_result->setObjectName("lbresult");
  m_result->setTextFormat(Qt::PlainText);
  top->addWidget(m_compile);
  top->addWidget(m_run);
  top->addWidget(m_result, 1);
  layout->addLayout(top);
  connect(m_compile, &QPushButton::clicked, this,
          [this] { guarded("bcompileClick", [this] { Compile(false); }); });
  connect(m_run, &QPushButton::clicked, this,
          [this] { guarded("brunClick", [this] { Compile(true); }); });

  m_split = new QSplitter(Qt::Horizontal, this);
  m_split->setObjectName("Splitter1");
  m_list = new QListWidget(m_split);
  m_list->setObjectName("lbscriptitems");
  m_list->setUniformItemSizes(true);
  m_list->setStyleSheet(QStringLiteral("QListWidget::item { height: %1px; }").arg(kRowHeight));
  // The actions added to the list below make up its right-click menu.
  m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    // row() of the clicked item feeds LoadScript, which ignores rows out of range.
    guarded("lbscriptitemsDblClick", [this, item] { LoadScript(m_list->row(item)); });
  });
  // Selecting another row re-enables the move actions for its area.
  connect(m_list, &QListWidget::currentRowChanged, this, [this] { UpdateMenu(); });
  // Creates an action owned by the list, connects it under its object name (which the tests look
  // up) and returns it, so UpdateMenu can enable or disable it.
  const auto action = [this](const char* name, const char* caption, const char* hint,
                             std::function<void()> handler) {
    auto* a = new QAction(QString::fromLatin1(caption), m_list);
    a->setObjectName(name);
    if (hint) a->setToolTip(QString::fromLatin1(hint));
    guarded.Connect(a, &QAction::triggered, this, name, std::move(handler));
    m_list->addAction(a);
    return a;
  };
  const auto separator = [this] {
    auto* s = new QAction(m_list);
    s->setSeparator(true);
    m_list->addAction(s);
  };
  action("NewPublic1", "New Public", nullptr, [this] { NewScript(false); });
  action("NewPrivate1", "New Private", nullptr, [this] { NewScript(true); });
  separator();
  m_movePublic = action("MovetoPublic1", "Move to Public",
                        "Public areas will be overwritten by new scripts distributed by "
                        "installation.",
                        [this] { MoveScript(""); });
  m_movePrivate = action("MovetoPrivate1", "Move to Private",
                         "Private area is not touched by any of Velmorants installation "
                         "routines.",
                         [this] { MoveScript(kPrivateArea); });
  m_moveScratch = action("MovetoScratch1", "Move to Scratch", "Scratch areas is not compiled.",
                         [this] { MoveScript(kScratchFolder); });
  separator();
  m_delete = action("Delete1", "Delete", nullptr, [this] { DeleteScript(); });
  separator();
  action("OpenScriptFolder1", "Open Script Folder", nullptr,
         [this] { ShowFolder(this, m_folder); });

  auto* right = new QWidget(m_split);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  m_loadedLabel = new QLabel(right);
  m_loadedLabel->setObjectName("lbloadedscript");
  m_loadedLabel->setTextFormat(Qt::PlainText);
  rightLayout->addWidget(m_loadedLabel);
  m_editSplit = new QSplitter(Qt::Vertical, right);
  m_editSplit->setObjectName("Splitter2");
  auto* editor = new QWidget(m_editSplit);
  auto* editorLayout = new QVBoxLayout(editor);
  editorLayout->setContentsMargins(0, 0, 0, 0);
  m_source = new QPlainTextEdit(editor);
  m_source->setObjectName("msourcecode");
  m_source->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Key presses are watched to enable Save; see eventFilter.
  m_source->installEventFilter(this);
  editorLayout->addWidget(m_source, 1);
  auto* saveBar = new QHBoxLayout;
  m_save = new QPushButton(QStringLiteral("Save changes"), editor);
  m_save->setObjectName("bsave");
  // Save starts disabled and is enabled only by a typed printable key after a load.
  m_save->setEnabled(false);
  connect(m_save, &QPushButton::clicked, this,
          [this] { guarded("bsaveClick", [this] { SaveChanges(); }); });
  saveBar->addWidget(m_save);
  saveBar->addStretch();
  editorLayout->addLayout(saveBar);
  m_info = new QPlainTextEdit(m_editSplit);
  m_info->setObjectName("minfo");
  m_info->setReadOnly(true);
  m_info->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_editSplit->setSizes({360, 120});
  rightLayout->addWidget(m_editSplit, 1);
  m_split->setSizes({180, 560});
  layout->addWidget(m_split, 1);
}

void Tfvlmolscriptdebugger::FormCreate() {
  // Nothing is listed yet, so every move action starts disabled.
  UpdateMenu();
}

void Tfvlmolscriptdebugger::showEvent(QShowEvent* e) {
  TParentedFormBase::showEvent(e);
  // Qt sends a show event again after a hide. The flag keeps a later show from refilling the list,
  // clearing the panes or moving the window back.
  if (m_shown) return;
  m_shown = true;
  guarded("FormShow", [this] {
    FillList();
    m_source->clear();
    m_info->clear();
    m_result->clear();
    // Placement is read after the controls exist, because the splitter sizes are needed as
    // defaults.
    ReadPlacement();
  });
}

void Tfvlmolscriptdebugger::done(int result) {
  // Accept and reject both pass through done, so every close writes the placement before the base
  // closes the dialog.
  guarded("FormClose", [this] { WritePlacement(); });
  TParentedFormBase::done(result);
}

void Tfvlmolscriptdebugger::ReadPlacement() {
  std::unique_ptr<TMemIniFile> ini = OpenUserIni();
  // Without a screen the rect is empty, and the default position centres on the origin.
  const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
  const int w = ini->ReadInteger(kScriptEditorSection, "width", width());
  const int h = ini->ReadInteger(kScriptEditorSection, "height", height());
  // With no stored value the window is centred, e.g. a 1920-wide screen at x=0 and w=760 give left
  // 580.
  const int left =
      ini->ReadInteger(kScriptEditorSection, "left", screen.x() + (screen.width() - w) / 2);
  const int top =
      ini->ReadInteger(kScriptEditorSection, "top", screen.y() + (screen.height() - h) / 2);
  setGeometry(left, top, w, h);
  const QList<int> across = m_split->sizes();
  const int listWidth = ini->ReadInteger(kScriptEditorSection, "l.width", across.value(0));
  // The stored list width is applied and the rest of the current total goes to the editor, at
  // least 1. With sizes 180+560 and a stored 200, the result is {200, 540}.
  m_split->setSizes({listWidth, std::max(1, across.value(0) + across.value(1) - listWidth)});
  const QList<int> down = m_editSplit->sizes();
  const int editorHeight = ini->ReadInteger(kScriptEditorSection, "r.height", down.value(0));
  // The same for the vertical split: the stored editor height first, the rest to the compiler
  // output.
  m_editSplit->setSizes({editorHeight, std::max(1, down.value(0) + down.value(1) - editorHeight)});
}

void Tfvlmolscriptdebugger::WritePlacement() {
  // A fresh read: only these keys are written back.
  const TUserIniLock iniLock;
  // The lock lives until the function returns, so it covers both this read and UpdateFile.
  std::unique_ptr<TMemIniFile> ini = OpenUserIni();
  ini->WriteInteger(kScriptEditorSection, "top", geometry().top());
  ini->WriteInteger(kScriptEditorSection, "left", geometry().left());
  ini->WriteInteger(kScriptEditorSection, "height", height());
  ini->WriteInteger(kScriptEditorSection, "width", width());
  ini->WriteInteger(kScriptEditorSection, "l.width", m_split->sizes().value(0));
  ini->WriteInteger(kScriptEditorSection, "r.height", m_editSplit->sizes().value(0));
  ini->UpdateFile();
}

// "private/x" becomes m_folder + "private/x.ols"; a public "x" becomes m_folder + "x.ols".
std::string Tfvlmolscriptdebugger::ScriptFile(const std::string& ListName) const {
  return m_folder + ListName + kExtension;
}

void Tfvlmolscriptdebugger::FillList() {
  m_list->clear();
  // Areas are listed in the order public, private, scratch, each one sorted, so rows are grouped
  // by area.
  for (const char* area : {"", kPrivateArea, kScratchFolder}) {
    for (const std::string& name : scriptsIn(m_folder + area)) {
      const std::string listName = area + name;
      auto* item = new QListWidgetItem(ansiToQString(listName), m_list);
      std::error_code ec;
      // Any script with an errors file is red, scratch ones included.
      if (fs::exists(ScriptFile(listName) + kErrorsSuffix, ec)) item->setForeground(Qt::red);
    }
  }
  UpdateMenu();
}

std::string Tfvlmolscriptdebugger::SelectedName() const {
  const QListWidgetItem* item = m_list->currentItem();
  // A current item that is not selected counts as no selection, and the empty name disables the
  // move actions.
  return item && item->isSelected() ? qStringToAnsi(item->text()) : std::string();
}

void Tfvlmolscriptdebugger::UpdateMenu() {
  const std::string name = SelectedName();
  // rfind(prefix, 0) == 0 is a starts-with test on the list name.
  const bool isPrivate = name.rfind(kPrivateArea, 0) == 0;
  const bool isScratch = name.rfind(kScratchFolder, 0) == 0;
  // Move to Public is offered only from private or scratch. Each other move is offered from any
  // area but its own.
  m_movePublic->setEnabled(!name.empty() && (isPrivate || isScratch));
  m_movePrivate->setEnabled(!name.empty() && !isPrivate);
  m_moveScratch->setEnabled(!name.empty() && !isScratch);
  // Delete depends only on the list having rows; DeleteScript itself returns when nothing is
  // selected.
  m_delete->setEnabled(m_list->count() > 0);
}

void Tfvlmolscriptdebugger::LoadScript(int Row) {
  if (Row < 0 || Row >= m_list->count()) return;
  // A fresh load has no unsaved changes, so Save is disabled again.
  m_save->setEnabled(false);
  m_loaded = qStringToAnsi(m_list->item(Row)->text());
  m_loadedLabel->setText(ansiToQString(m_loaded));
  const std::string file = ScriptFile(m_loaded);
  // A missing or unreadable file shows as an empty editor rather than an error.
  m_source->setPlainText(ansiToQString(ReadWholeFile(file).value_or("")));
  m_info->setPlainText(ansiToQString(ReadWholeFile(file + kErrorsSuffix).value_or("")));
  // Shows the error mark when the errors file names a line.
  MarkErrorLine();
}

bool Tfvlmolscriptdebugger::eventFilter(QObject* watched, QEvent* e) {
  // Only keys whose text starts with a printable character (code 32 or above) enable Save, and
  // only while a script is loaded. Backspace, arrows and bare modifiers do not.
  if (watched == m_source && e->type() == QEvent::KeyPress && !m_loaded.empty()) {
    const QString typed = static_cast<QKeyEvent*>(e)->text();
    if (!typed.isEmpty() && typed.at(0).unicode() >= 32) m_save->setEnabled(true);
  }
  // The event is not consumed, so the editor still handles the key.
  return TParentedFormBase::eventFilter(watched, e);
}

void Tfvlmolscriptdebugger::SaveChanges() {
  if (m_loaded.empty()) return;
  std::string text = qStringToAnsi(m_source->toPlainText());
  std::string crlf;
  // The editor holds '\n' line ends; the file gets CRLF, e.g. "xbegin\n" is written as
  // "xbegin\r\n".
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // On a failed write Save stays enabled, so the text can be saved again.
  if (!TryWriteFileAtomic(ScriptFile(m_loaded), crlf)) {
    m_info->setPlainText(QStringLiteral("The script could not be saved."));
    return;
  }
  m_save->setEnabled(false);
}

void Tfvlmolscriptdebugger::NewScript(bool Private) {
  std::string name;
  if (!InputQueryTranslated(Private ? "Create new Private filter" : "Create new Public filter",
                            "Filter name (filename beginning with letter):", name))
    return;
  // Surrounding blanks are dropped first, so " test " becomes "test".
  name = Trim(name);
  // An invalid name is refused silently, and no file or folder is made.
  if (!validName(name)) return;
  const std::string area = m_folder + (Private ? kPrivateArea : "");
  std::error_code ec;
  fs::create_directories(area, ec);
  const std::string file = area + name + kExtension;
  // An existing script is never overwritten; a failed write is only logged, and the list is
  // refilled anyway.
  if (!fs::exists(file, ec) && !TryWriteFileAtomic(file, newScriptText()))
    Log("Tfvlmolscriptdebugger cannot write " + file);
  FillList();
}

void Tfvlmolscriptdebugger::MoveScript(const std::string& Area) {
  const std::string name = SelectedName();
  if (name.empty()) return;
  const size_t slash = name.find('/');
  // The area prefix is dropped: "private/x" becomes "x", and a public "x" stays "x".
  const std::string bare = slash == std::string::npos ? name : name.substr(slash + 1);
  const std::string source = ScriptFile(name);
  const std::string target = m_folder + Area + bare + kExtension;
  std::error_code ec;
  fs::create_directories(m_folder + Area, ec);
  // The source and its errors file are removed only after the copy succeeded, so a failed copy
  // keeps the script where it was. The errors file is not carried to the target area.
  if (CopyNewFile(source, target)) {
    files().remove(source);
    files().remove(source + kErrorsSuffix);
  }
  FillList();
}

void Tfvlmolscriptdebugger::DeleteScript() {
  const std::string name = SelectedName();
  if (name.empty()) return;
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                  QStringLiteral("Do you really want to delete this script?"),
                  QMessageBox::Ok | QMessageBox::Cancel, this);
  // Cancel is the default, so Enter alone deletes nothing.
  box.setDefaultButton(QMessageBox::Cancel);
  if (box.exec() != QMessageBox::Ok) return;
  files().remove(ScriptFile(name));
  files().remove(ScriptFile(name) + kErrorsSuffix);
  // The info pane may show the deleted script's errors, so it is cleared.
  m_info->clear();
  FillList();
}

void Tfvlmolscriptdebugger::Compile(bool Run) {
  std::error_code ec;
  fs::create_directories(m_folder, ec);
  const std::string main = m_folder + "main" + kExtension;
  // The main script is written only when missing, so edits to it stay.
  if (!fs::exists(main, ec) && !TryWriteFileAtomic(main, mainScriptText()))
    Log("Tfvlmolscriptdebugger cannot write " + main);
  // The old engine is destroyed before the new one is built, so two engines never exist at once.
  m_engine.reset();
  m_engine = std::make_unique<TOLScriptEngine>(m_folder, Mail);
  // The returned count is the number of compile errors. Zero means the run may proceed.
  const int32_t count = m_engine->LoadScripts();
  // Refilling picks up new or removed errors files, so rows turn red or back.
  FillList();
  m_info->clear();
  m_info->setPlainText(count != 0 ? "Found " + QString::number(count) + " during compilation."
                                  : QStringLiteral("Compiled without errors."));
  if (!m_loaded.empty()) {
    // The loaded script's first error under the count.
    if (const auto errors = ReadWholeFile(ScriptFile(m_loaded) + kErrorsSuffix)) {
      const QString text = ansiToQString(*errors);
      m_info->appendPlainText(ansiToQString(m_loaded) + ": " +
                              text.left(text.indexOf('\n')).trimmed());
    }
  }
  MarkErrorLine();
  // With errors, nothing runs and the result label keeps its old text.
  if (Run && count == 0) {
    const int32_t r = m_engine->RunMain();
    const char* verdict = r == 1    ? " Message is whitelisted."
                          : r == -1 ? " Message is blacklisted."
                                    : " Message is neutral.";
    // Each verdict starts with a space, so the label reads "Run result: 1,  Message is
    // whitelisted." with two spaces.
    m_result->setText("Run result: " + QString::number(r) + ", " + verdict);
  }
}

// Marks the first compiler error of the loaded script, read from its errors file
// ("[Error] (line:column): text"; the engine's line 1 is its own "program" line, so the
// file's line is one less), and puts the cursor there.
void Tfvlmolscriptdebugger::MarkErrorLine() {
  // The old mark goes first, so a script without errors shows none.
  m_source->setExtraSelections({});
  if (m_loaded.empty()) return;
  const std::optional<std::string> errors = ReadWholeFile(ScriptFile(m_loaded) + kErrorsSuffix);
  if (!errors) return;
  static const QRegularExpression position(QStringLiteral("\\((\\d+):(\\d+)\\)"));
  const QString text = ansiToQString(*errors);
  // Only the first line of the errors file is searched for "(line:column)".
  const QRegularExpressionMatch m = position.match(text.left(text.indexOf('\n')));
  if (!m.hasMatch()) return;
  const QTextBlock block =
      m_source->document()->findBlockByNumber(std::max(0, m.captured(1).toInt() - 2));
  // A line past the end of the text marks nothing.
  if (!block.isValid()) return;
  QTextEdit::ExtraSelection mark;
  mark.cursor = QTextCursor(block);
  mark.format.setBackground(QColor(255, 200, 200));
  mark.format.setProperty(QTextFormat::FullWidthSelection, true);
  m_source->setExtraSelections({mark});
  m_source->setTextCursor(QTextCursor(block));
}

void ShowScriptDebugger(std::uintptr_t Owner, const std::string& Folder,
                        std::shared_ptr<mailhost::OutlookItem> Mail) {
  // The folder and mail are set before ShowModal, because the first show fills the list from the
  // folder.
  auto form = CreateForm<Tfvlmolscriptdebugger>(Owner);
  form->SetScriptFolder(Folder);
  form->Mail = std::move(Mail);
  form->ShowModal();
}

}  // namespace vel
