// The Expression Assistant of the filter builder: compiles the regular expression at every
// change of it or of the test content, shows whether it compiled (or PCRE's error and where),
// whether it matches the test content, and its explanation (AnalyzeRegExpr); a jotter keeps
// expressions and texts while the builder lives (the builder keeps the dialog).
//
// Its texts are translated with its own form id, so a language file can translate them apart
// from the builder's texts. GUI thread only.
#pragma once

#include <string>

#include "controls/uicolors.h"
#include "dialogs/base/parentedwnd.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace vel {

constexpr int kExpressionAssistantFormId = 2900;

class Tfexpressionassi : public TParentedFormBase {
  Q_OBJECT

 public:
  explicit Tfexpressionassi(std::uintptr_t parentWindow);

  void SetExpression(const std::string& Expression);
  std::string Expression() const;
  // The text the expression is tested against (lines joined by CR LF).
  void SetTestContent(const std::string& Content);
  std::string TestContent() const;
  std::string Jotter() const;
  // The status label's text and colour (lime: compiled, red: error; clNone before the first
  // update).
  std::string StatusText() const;
  TColor StatusColor() const { return m_statusColor; }
  std::string MatchText() const;

  // The status and match labels and the analysis for the current expression and content.
  void UpdateStatus();

 protected:
  void CreateControls() override;
  void FormCreate() override;

 private:
  void SetStatus(const std::string& Text, TColor Color);
  void Jot(const std::string& Text);

  QLineEdit* m_expression = nullptr;
  QLabel* m_status = nullptr;
  QPlainTextEdit* m_analysis = nullptr;
  QPlainTextEdit* m_content = nullptr;
  QLabel* m_match = nullptr;
  QPlainTextEdit* m_jotter = nullptr;
  QStatusBar* m_statusBar = nullptr;
  TColor m_statusColor = clNone;
};

}  // namespace vel
