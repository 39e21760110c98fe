/*
 * Builds the Expression Assistant dialog. It has an expression line, a status label, an analysis
 * pane, test content with a match label, and a jotter, all arranged by nested layouts. Every
 * change of the expression or the content reruns UpdateStatus. That method compiles the expression
 * caseless with PCRE, colours the status lime or red, sets the match label, and refills the
 * analysis from AnalyzeRegExpr. Texts cross the widget boundary as ANSI strings, with CR LF as the
 * line separator inside the program. The jot buttons append the expression or the content to the
 * jotter.
 */
#include "dialogs/filters/expressionassi.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "controls/modalresult.h"
#include "controls/uitext.h"
#include "core/base/ansitext.h"
#include "core/base/translate.h"
#include "core/engines/pcre.h"
#include "dialogs/base/windowkit.h"
#include "dialogs/filters/filterui.h"
#include "dialogs/filters/regexanalysis.h"

namespace vel {

namespace {

// Only the starting size passed to resize; the layouts take over afterwards.
constexpr int kDesignWidth = 620;
constexpr int kDesignHeight = 520;

// Texts shown at run time (form kExpressionAssistantFormId).
constexpr int kIdError = 210;
constexpr int kIdOk = 212;
constexpr int kIdPosition = 214;
constexpr int kIdMatches = 220;
constexpr int kIdNoMatch = 222;

// Every run-time text is translated with the assistant's own form id, not the builder's.
std::string translated(const char* text, int id) {
  return Translate(text, kExpressionAssistantFormId, id);
}

// A memo's text as program text (lines joined by CR LF).
std::string memoText(const QPlainTextEdit& memo) {
  return StringReplace(qStringToAnsi(memo.toPlainText()), "\n", "\r\n");
}

// A button as wide as two letters.
QPushButton* smallButton(QWidget* parent, const char* name, const char* text) {
  auto* b = uikit::button(parent, name, text);
  // The "WW" advance plus 12 px leaves room for the button frame.
  b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("WW")) + 12);
  return b;
}

}  // namespace

Tfexpressionassi::Tfexpressionassi(std::uintptr_t parentWindow) : TParentedFormBase(parentWindow) {}

void Tfexpressionassi::CreateControls() {
  setObjectName("fexpressionassi");
  setWindowTitle(QStringLiteral("Expression Assistant"));
  SetHelpContext(this, kExpressionAssistantFormId);

  auto* lbexpression = new QLabel(QStringLiteral("Expression:"), this);
  lbexpression->setObjectName("lbexpression");
  m_expression = new QLineEdit(this);
  m_expression->setObjectName("edexpression");
  lbexpression->setBuddy(m_expression);
  auto* jotExpression = smallButton(this, "bjotexpression", "+");

  m_status = new QLabel(this);
  m_status->setObjectName("lberor");
  m_status->setWordWrap(true);
  m_status->setTextFormat(Qt::PlainText);
  // Two text lines plus room for the margin, so an error message and its position line fit without
  // the layout jumping.
  m_status->setMinimumHeight(2 * m_status->fontMetrics().height() + 6);
  m_status->setMargin(3);

  auto* lbanalysis = new QLabel(QStringLiteral("Analysis:"), this);
  lbanalysis->setObjectName("lbanalysis");
  m_analysis = new QPlainTextEdit(this);
  m_analysis->setObjectName("manal");
  m_analysis->setReadOnly(true);
  m_analysis->setLineWrapMode(QPlainTextEdit::NoWrap);
  lbanalysis->setBuddy(m_analysis);

  auto* lbcontent = new QLabel(QStringLiteral("Testcontent:"), this);
  lbcontent->setObjectName("lbcontent");
  m_content = new QPlainTextEdit(this);
  m_content->setObjectName("mecontent");
  auto* clearContent = smallButton(this, "bclearcontent", "C");
  auto* jotContent = smallButton(this, "bjotcontent", "+");
  m_match = new QLabel(this);
  m_match->setObjectName("lbmatchresult");
  m_match->setTextFormat(Qt::PlainText);

  auto* lbjotter = new QLabel(QStringLiteral("Jotter:"), this);
  lbjotter->setObjectName("lbjotter");
  m_jotter = new QPlainTextEdit(this);
  m_jotter->setObjectName("mejotter");
  auto* clearJotter = smallButton(this, "bclearjotter", "C");

  const uikit::TOkCancelRow row = uikit::okCancelRow(this, {QStringLiteral("O.K.")});
  auto* ok = row.Ok;
  auto* cancel = row.Cancel;
  m_statusBar = new QStatusBar(this);
  m_statusBar->setObjectName("sbstatus");
  m_statusBar->setSizeGripEnabled(false);

  auto* expressionRow = new QHBoxLayout;
  expressionRow->addWidget(lbexpression);
  expressionRow->addWidget(m_expression, 1);
  expressionRow->addWidget(jotExpression);

  auto* contentHead = new QHBoxLayout;
  contentHead->addWidget(lbcontent);
  contentHead->addStretch();
  contentHead->addWidget(clearContent);
  contentHead->addWidget(jotContent);
  auto* middle = new QGridLayout;
  middle->addWidget(lbanalysis, 0, 0);
  middle->addLayout(contentHead, 0, 1);
  // The analysis spans rows 1 and 2 of the left column, beside both the content and the match
  // label; the columns share the width 3 : 2.
  middle->addWidget(m_analysis, 1, 0, 2, 1);
  middle->addWidget(m_content, 1, 1);
  middle->addWidget(m_match, 2, 1);
  middle->setColumnStretch(0, 3);
  middle->setColumnStretch(1, 2);

  auto* jotterHead = new QHBoxLayout;
  jotterHead->addWidget(lbjotter);
  jotterHead->addStretch();
  jotterHead->addWidget(clearJotter);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(row.Box);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 0);
  layout->addLayout(expressionRow);
  layout->addWidget(m_status);
  // The middle area takes three parts of the spare height and the jotter one part.
  layout->addLayout(middle, 3);
  layout->addLayout(jotterHead);
  layout->addWidget(m_jotter, 1);
  layout->addLayout(buttons);
  layout->addWidget(m_statusBar);
  resize(kDesignWidth, kDesignHeight);

  // Both signals fire for programmatic changes as well, so SetExpression and SetTestContent
  // refresh the status on their own; the tests rely on this.
  connect(m_expression, &QLineEdit::textChanged, this, [this] { UpdateStatus(); });
  connect(m_content, &QPlainTextEdit::textChanged, this, [this] { UpdateStatus(); });
  connect(jotExpression, &QPushButton::clicked, this, [this] { Jot(Expression()); });
  connect(jotContent, &QPushButton::clicked, this, [this] { Jot(TestContent()); });
  // Clearing the content fires textChanged too, which empties the match label through
  // UpdateStatus.
  connect(clearContent, &QPushButton::clicked, m_content, &QPlainTextEdit::clear);
  connect(clearJotter, &QPushButton::clicked, m_jotter, &QPlainTextEdit::clear);
  connect(ok, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

  // Each widget gets its translated text from the given item of the assistant's form id; the
  // form's own item 100 is the window title.
  Localize(kExpressionAssistantFormId, {{this, 100},
                                        {lbexpression, 110},
                                        {lbanalysis, 120},
                                        {lbcontent, 130},
                                        {lbjotter, 140},
                                        {ok, 150},
                                        {cancel, 160}});
}

// Empties every editable field and both result labels.
void Tfexpressionassi::FormCreate() {
  m_jotter->clear();
  m_content->clear();
  m_expression->clear();
  m_status->clear();
  m_match->clear();
}

void Tfexpressionassi::SetExpression(const std::string& Expression) {
  m_expression->setText(ansiToQString(Expression));
}

std::string Tfexpressionassi::Expression() const {
  return qStringToAnsi(m_expression->text());
}

void Tfexpressionassi::SetTestContent(const std::string& Content) {
  m_content->setPlainText(DisplayText(Content));
}

std::string Tfexpressionassi::TestContent() const {
  return memoText(*m_content);
}

std::string Tfexpressionassi::Jotter() const {
  return memoText(*m_jotter);
}

std::string Tfexpressionassi::StatusText() const {
  // Line breaks read back from the label as \n become CR LF again, so the status compares with
  // program text.
  return StringReplace(qStringToAnsi(m_status->text()), "\n", "\r\n");
}

std::string Tfexpressionassi::MatchText() const {
  return qStringToAnsi(m_match->text());
}

void Tfexpressionassi::SetStatus(const std::string& Text, TColor Color) {
  m_status->setText(DisplayText(Text));
  // Kept apart because the label's colour is not read back; it stays clNone until the first
  // UpdateStatus.
  m_statusColor = Color;
  SetBackgroundColor(m_status, Color);
}

void Tfexpressionassi::Jot(const std::string& Text) {
  // Always adds CR LF before the new text, so the first jot leaves an empty first line, e.g.
  // "\r\npil+s".
  m_jotter->setPlainText(DisplayText(memoText(*m_jotter) + "\r\n" + Text));
}

void Tfexpressionassi::UpdateStatus() {
  Guarded("Tfexpressionassi.UpdateStatus", [this] {
    const std::string expression = Expression();
    // Caseless, so "ch.ap" matches "CHEAP".
    TPCRE regex(true, TPCRE::PCRE_CASELESS);
    regex.Compile(expression);
    // Whether it compiled decides; PCRE reports some errors at offset 0 ("*a", "+", ")").
    if (regex.Compiled()) {
      SetStatus(translated("Expression is O.K.", kIdOk), clLime);
      const std::string content = TestContent();
      // With no content there is nothing to test against, so the match label is left empty instead
      // of saying "does not match".
      if (content.empty())
        m_match->clear();
      else
        m_match->setText(ansiToQString(regex.Match(expression, content)
                                           ? translated("Expression matches", kIdMatches)
                                           : translated("Expression does not match", kIdNoMatch)));
    } else {
      // Produces "Error: <PCRE message>", CR LF, then "position near:" directly followed by the
      // expression up to the error offset. An offset of 0 leaves that tail empty, and substr
      // clamps an offset past the end.
      SetStatus(translated("Error:", kIdError) + " " + regex.ErrorText() + "\r\n" +
                    translated("position near:", kIdPosition) +
                    expression.substr(0, static_cast<size_t>(regex.ErrorOffset())),
                clRed);
      m_match->clear();
    }
    // The analysis is refreshed whether or not the expression compiled.
    m_analysis->setPlainText(ansiToQString(JoinStrings(AnalyzeRegExpr(expression), "\n")));
  });
}

}  // namespace vel
