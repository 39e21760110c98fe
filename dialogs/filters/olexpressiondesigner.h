// TOLExpressiondesigner: the filter builder with a message. The head-item menu also offers
// the header names of the message, and every change previews the head item's value in the
// message and whether the rule (or the active tab's expression) hits it. Set Item before the
// dialog is shown. GUI thread only (the thread that may use the host's MAPI).
#pragma once

#include <memory>

#include "dialogs/filters/expressiondesigner.h"
#include "mailhost/api/outlook.h"

namespace vel {

class TOLExpressiondesigner : public TBaseExpressionDesigner {
  Q_OBJECT

 public:
  explicit TOLExpressiondesigner(std::uintptr_t parentWindow);
  ~TOLExpressiondesigner() override;

  // The message of the preview and the head-item menu (may be none).
  std::shared_ptr<mailhost::MailItem> Item;

 protected:
  void FillHeadItemMenu() override;
  void UpdatePreview() override;

 private:
  void AddHeaderNames();
  void PreviewItem();
};

}  // namespace vel
