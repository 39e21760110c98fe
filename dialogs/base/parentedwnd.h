// The base of every dialog: owned by an outside window given by its handle (an explorer's or
// inspector's WindowHandle(), which the windowed host makes the top-level widget's winId();
// 0 or an unknown handle: no owner), created in two steps, translated with its form id and
// one item id per control, with the shared icon, context help (F1 and the help button) routed
// to the installed help routine, Esc as Cancel, and the VCL's modal results.
//
// Creation: construct, then Create() runs the creation steps (CreateControls, then the base's
// own steps, then FormCreate), because a virtual call from a C++ constructor never reaches
// the subclass. CreateForm<T>(parentWindow, ...) does both and hands back a TFormPtr.
//
// Ownership: the creator owns the dialog through TFormPtr. The dialog is also a Qt child of
// its owner window: closing the owner only rejects the dialog (a modal run ends with
// mrCancel); destroying the owner frees it, and the TFormPtr then holds nothing, so the dialog
// is never freed twice. After ShowModal check the TFormPtr before using the dialog.
// GUI thread only.
#pragma once

#include <QDialog>
#include <QHash>
#include <QPair>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QIcon;

namespace vel {

// The help routine: (form help id, control help id).
using THelpCallback = std::function<void(int32_t, int32_t)>;
// Installs the help routine (empty: none; help requests then do nothing).
void SetHelpCallback(THelpCallback callback);
// (Re)loads the dialogs' shared icon from the library's picture of that name.
void LoadFormIcon(std::string_view resourceName);
// The shared icon (null until LoadFormIcon found a picture).
const QIcon& FormIcon();

// A control's help id (the form's for the dialog itself); 0 when it has none.
void SetHelpContext(QWidget* control, int32_t helpContext);
int32_t HelpContext(const QWidget* control);

// Translate's result as shown text: CR LF becomes a line feed.
QString TranslateText(std::string_view text, int group, int item, int index = 0);
// A program text (8-bit in the code page in use, CR LF line breaks) as shown text.
QString DisplayText(std::string_view text);

// One text of Localize: the control and its item id. part selects a column (tree, table and
// item views), a tab (tab widgets) or an item (combo boxes); -1 for the control's own text.
struct TLocalizeItem {
  QObject* control;
  int item;
  int part = -1;
};

class TParentedFormBase : public QDialog {
  Q_OBJECT

 public:
  explicit TParentedFormBase(std::uintptr_t parentWindow);
  ~TParentedFormBase() override;

  // The creation steps: CreateControls, the close behaviour and the icon, then FormCreate;
  // then the mnemonics and the Tab order (keyboardorder.h).
  void Create();

  std::uintptr_t ParentWindow() const { return m_parentWindow; }
  // The owner widget found for ParentWindow (null when none).
  QWidget* Owner() const { return m_owner.data(); }

  // Runs the dialog modally and returns its modal result (mrOk, mrCancel, mrYes, ...);
  // mrCancel when the owner window was destroyed meanwhile (the dialog is gone then).
  int ShowModal();

  // Asks help for the control (its help id, or the first one up its parents; -1 when none;
  // null control: -1) with the form's help id. Tabs speak through the innermost page they
  // show: a tab bar or tab widget, a page without an id of its own, and a control outside
  // every page (the window's OK, Cancel) get that page's id. Nothing without an installed
  // help routine.
  void ShowHelpFor(QWidget* control);

  // Passes the design text of every listed control through Translate (group formId, the
  // item's id, index 0) and shows the result. Repeated calls start from the design texts;
  // after creation the mnemonics are given again.
  void Localize(int formId, std::initializer_list<TLocalizeItem> items);
  void Localize(int formId, const std::vector<TLocalizeItem>& items);

  // Esc, the close button and the owner's close end the dialog with mrCancel.
  void reject() override;

  // Opens at the size its content needs, as far as the screen allows (uikit::sizeToContent),
  // and lies inside the screen once it placed itself (uikit::fitIntoScreen).
  void setVisible(bool visible) override;

 protected:
  // Builds the dialog's controls (its designed layout).
  virtual void CreateControls() {}
  // Runs once the controls stand: translation, filling.
  virtual void FormCreate() {}

  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QString designText(QObject* control, int part, const QString& current);

  const std::uintptr_t m_parentWindow;
  const QPointer<QWidget> m_owner;
  bool m_created = false;
  QHash<QPair<QObject*, int>, QString> m_designTexts;
};

// Owns a dialog unless its owner window freed it first (see the header comment).
template <class T>
class TFormPtr {
 public:
  TFormPtr() = default;
  explicit TFormPtr(T* form) : m_form(form) {}
  ~TFormPtr() { reset(); }
  TFormPtr(TFormPtr&& other) noexcept : m_form(other.m_form) { other.m_form.clear(); }
  TFormPtr& operator=(TFormPtr&& other) noexcept {
    if (this != &other) {
      reset();
      m_form = other.m_form;
      other.m_form.clear();
    }
    return *this;
  }
  TFormPtr(const TFormPtr&) = delete;
  TFormPtr& operator=(const TFormPtr&) = delete;

  T* get() const { return m_form.data(); }
  T* operator->() const { return m_form.data(); }
  T& operator*() const { return *m_form; }
  explicit operator bool() const { return !m_form.isNull(); }
  // Frees the dialog (when it still lives).
  void reset() {
    delete m_form.data();
    m_form.clear();
  }
  // Gives up ownership.
  T* release() {
    T* form = m_form.data();
    m_form.clear();
    return form;
  }

 private:
  QPointer<T> m_form;
};

// Constructs the dialog over the owner window and runs its creation steps.
template <class T, class... Args>
TFormPtr<T> CreateForm(std::uintptr_t parentWindow, Args&&... args) {
  TFormPtr<T> form(new T(parentWindow, std::forward<Args>(args)...));
  form->Create();
  return form;
}

}  // namespace vel
