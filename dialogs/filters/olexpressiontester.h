// TFOLExpressionTester: the filter tester for a message of the mail host. Its rule list is the
// data folder's filter.dat (expired and inactive rules included); a double click on a row
// edits that rule in the filter builder and "Add a new filter" adds one (from the selected
// rule as a template, or empty). Set Item before the dialog is shown. GUI thread only.
#pragma once

#include <memory>

#include "dialogs/filters/expressiontester.h"
#include "mailhost/api/outlook.h"

namespace vel {

class TOLExpressiondesigner;

class TFOLExpressionTester : public TFExpressionTester {
  Q_OBJECT

 public:
  explicit TFOLExpressionTester(std::uintptr_t parentWindow);
  ~TFOLExpressionTester() override;

  // The message the rules are run against (may be none).
  std::shared_ptr<mailhost::MailItem> Item;

 protected:
  std::unique_ptr<TBaseFilterProcessor> CreateProcessor() override;
  void EditRule(int Index) override;
  void AddRule() override;

 private:
  // A builder over this dialog for the rule list, with the message.
  TFormPtr<TOLExpressiondesigner> CreateBuilder();
};

}  // namespace vel
