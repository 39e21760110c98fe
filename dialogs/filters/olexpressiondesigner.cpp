/*
 * Extends the base filter builder with a message. After the base fills the head-item menu, the
 * message's header field names are sorted by first letter into the X, A–M and N–Z submenus. After
 * the base updates the preview, a one-rule filter processor runs over the message, and the head
 * item's value, its data kind and the hit result are shown. With Item null, both additions are
 * skipped and m_grab is hidden.
 */
#include "dialogs/filters/olexpressiondesigner.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <cctype>

#include "controls/uitext.h"
#include "core/base/loggingTS.h"
#include "core/base/translate.h"
#include "core/engines/filter.h"
#include "core/engines/filterprocessoroutlook.h"
#include "core/mail/headerobject.h"
#include "dialogs/base/windowkit.h"
#include "dialogs/filters/filterui.h"

namespace vel {

namespace {

// Header-object counter and item kind of the distinct field names.
constexpr int kFieldNames = 4;

}  // namespace

TOLExpressiondesigner::TOLExpressiondesigner(std::uintptr_t parentWindow)
    : TBaseExpressionDesigner(parentWindow) {}

TOLExpressiondesigner::~TOLExpressiondesigner() = default;

void TOLExpressiondesigner::FillHeadItemMenu() {
  TBaseExpressionDesigner::FillHeadItemMenu();
  if (Item) {
    try {
      AddHeaderNames();
    } catch (const std::exception& e) {
      // The menu keeps what it got.
      Log(std::string("TFExpressionDesigner.FillHeadItemMenu Exception ") + e.what());
    }
  }
  // m_grab follows Item on every refill, so it also hides again when the message goes away.
  m_grab->setVisible(Item != nullptr);
}

void TOLExpressiondesigner::AddHeaderNames() {
  TMapiMailObject mail(Item, true);
  TInternetHeaderObject& header = mail.Header();
  // The count and each indexed name use the same item kind, so i always stays inside the list the
  // header reports.
  const int count = header.GetCounter(kFieldNames);
  for (int i = 0; i < count; ++i) {
    const std::string name = header.GetIndexedItem(i, kFieldNames);
    // Empty names are skipped before name[0] is read.
    if (name.empty()) continue;
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    QMenu* group = nullptr;
    // 'X' is tested before the N–Z range so "X-Mailer" lands in the X group and not in N–Z. A name
    // that starts with a digit or other non-letter matches no group and is left out.
    if (first == 'X')
      group = m_xHeaders;
    else if (first >= 'A' && first <= 'M')
      group = m_headersAM;
    else if (first >= 'N' && first <= 'Z')
      group = m_headersNZ;
    if (group) AddHeadItemEntry(group, name);
  }
}

void TOLExpressiondesigner::UpdatePreview() {
  TBaseExpressionDesigner::UpdatePreview();
  if (!Item || Busy()) return;
  Guarded("TFExpressionDesigner.UpdatePreview", [this] { PreviewItem(); });
}

void TOLExpressiondesigner::PreviewItem() {
  TOutlookFilterProcessor processor(std::string(), nullptr, true, true, false);
  // The checkbox chooses between the whole rule and the expression of the active tab only.
  std::unique_ptr<TFilter> preview = m_analyseComplete->isChecked() ? GetFilter() : ActiveTabRule();
  // The reference stays valid after the move, because moving the unique_ptr hands the same object
  // to processor.Filters, which keeps it alive until the processor goes out of scope.
  TFilter& rule = *preview;
  processor.Filters.Add(std::move(preview));
  processor.Item = Item;
  // The rule's fMsgData and fMsgDataMode are read after this call, so the display shows the head
  // item as the processor took it from the message.
  processor.GetHeadData(rule);
  // Multiline is the fallback for any mode other than OneLine or Number.
  const char* kind = "Type is multiline";
  int kindId = 224;
  if (rule.fMsgDataMode == TMsgDataMode::OneLine) {
    kind = "Type is singleline";
    kindId = 222;
  } else if (rule.fMsgDataMode == TMsgDataMode::Number) {
    kind = "Type is numerical";
    kindId = 226;
  }
  m_lineState->setText(DisplayText(Translate(kind, kFilterBuilderFormId, kindId) + "\r\n "));
  m_mailItem->setPlainText(DisplayText(rule.fMsgData));
  ShowTestResult(processor);
}

}  // namespace vel
