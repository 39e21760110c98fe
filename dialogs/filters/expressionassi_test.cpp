/*
 * Tests AnalyzeRegExpr's token-by-token explanation and the Expression Assistant's status, match
 * text, analysis heading and jotter buttons. They also check that the assistant's texts are
 * translated apart from the builder's, and that the Condition Assistant round-trips its value,
 * match mode and ignore-case option. Screenshot fixtures at the end show both dialogs filled in.
 */
#include "dialogs/filters/expressionassi.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "controls/modalresult.h"
#include "controls/testsupport/guitestmain.h"
#include "dialogs/base/dialogtestutil.h"
#include "dialogs/base/keyboardorder.h"
#include "dialogs/filters/expressiondesigner.h"
#include "dialogs/filters/expressionequation.h"
#include "dialogs/filters/regexanalysis.h"

namespace vel {
namespace {

using Lines = std::vector<std::string>;

// The lines after the heading ("analyze ..." and the empty line).
Lines explanation(const std::string& expression) {
  // Every analysis starts with the heading "analyze <expression>" and an empty line; the helper
  // checks these and returns the rest.
  Lines all = AnalyzeRegExpr(expression);
  EXPECT_GE(all.size(), 2u);
  EXPECT_EQ(all[0], "analyze " + expression);
  EXPECT_EQ(all[1], "");
  return Lines(all.begin() + 2, all.end());
}

// Explanation lines that recur in several cases.
const char* const kStar = "*: Matches 0 or more instances of preceding character";
const char* const kPlus = "+: Matches 1 or more instances of preceding character";
const char* const kClass = "[]: Matches any single character other than the newline character";
const char* const kHex = "\\x: Matches an hexadecimal escape value (for embedding ASCII codes)";

// An empty expression yields no explanation lines at all. "\\x" takes the hex digits that follow,
// one or two of them ("4", "41"), and falls back to a literal x when none follow. In "x{3,}" the
// comma stays part of n's text.
TEST(AnalyzeRegExpr, ExplainsTokenByToken) {
  const struct {
    const char* expression;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"ab*", {"String match", " string is: ab", kStar, " char is: b"}},
      {"[a-z]+",
       {kClass, " char is: a-z", "  -> String match", "  ->  string is: a-z", kPlus, " char is: "}},
      {"\\x4g", {kHex, " hex code is: 4", "String match", " string is: g"}},
      {"\\xg", {kHex, " Ups, sorry, no hex, so it is x", "String match", " string is: g"}},
      {"\\x41z", {kHex, " hex code is: 41", "String match", " string is: z"}},
      {"a{2,5}",
       {"String match", " string is: a",
        "{n,m}: Matches it least n and at most m instances of preceding character (where n and "
        "m are integers)",
        " preceding char is: a", " n is: 2 and m is: 5"}},
      {"x{3}",
       {"String match", " string is: x",
        "{n}: Matches exactly n instances of preceding character (where n is an integer)",
        " preceding char is: x", " n is: 3"}},
      {"x{3,}",
       {"String match", " string is: x",
        "{n,}: Matches at least n instances of preceding character (where n is an integer)",
        " preceding char is: x", " n is: 3,"}},
      {"^(a|b)$",
       {"^: Matches beginning of input or line", "String match", " string is: (a|b)",
        "$: Matches end of input or line"}},
      {"\\d+", {"\\d: Matches a digit character (same as [0-9])", kPlus, " char is: \\d"}},
      {"[^\\b]",
       {"[^]: Matches any single character other than the newline character", kClass,
        " char is: \\b", "  -> \\b: Matches a backspace"}},
      {"\\b.",
       {"\\b: Matches a word boundary, such as a space",
        ".: Matches any single character other than the newline character"}},
      {"\\cMx",
       {"\\c: Matches a control character", " char is: M", "String match", " string is: x"}},
      {"a\\.",
       {"String match", " string is: a",
        "\\: Indicates next character should not be interpreted literally if it normally is, "
        "and should be interpreted literally if it normally isn't.",
        " next char is: ."}},
      // Unclosed class and count: their text is empty and only the bracket is taken.
      {"[ab", {kClass, " char is: ", "String match", " string is: ab"}},
      {"a\\",
       {"String match", " string is: a",
        "\\: Indicates next character should not be interpreted literally if it normally is, "
        "and should be interpreted literally if it normally isn't.",
        " next char is: "}},
  };
  for (const auto& c : cases) EXPECT_EQ(explanation(c.expression), c.lines) << c.expression;
}

// A count of 300 nines is explained with only its first 200. The five lines are the string match,
// its string, the {n,m} description, the preceding char and the n/m line.
TEST(AnalyzeRegExpr, LongCountTextIsCut) {
  const std::string m(300, '9');
  const Lines lines = explanation("a{1," + m + "}");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[4], " n is: 1 and m is: " + std::string(200, '9'));
}

class ExpressionAssistant : public ::testing::Test {
 protected:
  // Each test gets a fresh assistant with no parent window.
  TFormPtr<Tfexpressionassi> form = CreateForm<Tfexpressionassi>(0);
};

// The content is set first, so the update fired by SetExpression sees both values. An empty
// expression with empty content compiles but shows no match text. "^pills" does not match "pills"
// at the start of the second line.
TEST_F(ExpressionAssistant, StatusDecidedByCompiling) {
  const struct {
    const char* expression;
    const char* content;
    bool compiles;
    const char* match;  // the match label
  } cases[] = {
      {"", "", true, ""},
      {"", "any text", true, "Expression matches"},
      {"ch.ap", "Buy CHEAP pills", true, "Expression matches"},
      {"ch.ap", "Buy dear pills", true, "Expression does not match"},
      {"^pills", "cheap\r\npills", true, "Expression does not match"},
      // Errors reported at offset 0 are errors all the same.
      {"*a", "aaa", false, ""},
      {"+", "aaa", false, ""},
      {")", "aaa", false, ""},
      {"a(", "aaa", false, ""},
      {"[z-a]", "aaa", false, ""},
  };
  for (const auto& c : cases) {
    form->SetTestContent(c.content);
    form->SetExpression(c.expression);
    const std::string status = form->StatusText();
    if (c.compiles) {
      EXPECT_EQ(status, "Expression is O.K.") << c.expression;
      EXPECT_EQ(form->StatusColor(), clLime) << c.expression;
    } else {
      // rfind at position 0 equal to 0 is a starts-with test.
      EXPECT_EQ(status.rfind("Error: ", 0), 0u) << c.expression << ": " << status;
      EXPECT_NE(status.find("\r\nposition near:"), std::string::npos) << c.expression;
      EXPECT_EQ(form->StatusColor(), clRed) << c.expression;
    }
    EXPECT_EQ(form->MatchText(), c.match) << c.expression;
    // Even an expression that fails to compile gets its analysis heading.
    EXPECT_EQ(test::child<QPlainTextEdit>(form.get(), "manal")->toPlainText().split('\n').first(),
              QString("analyze ") + c.expression);
  }
}

TEST_F(ExpressionAssistant, ErrorShowsTheExpressionUpToItsOffset) {
  form->SetExpression("*a");
  // "*a" fails at offset 0, so the status ends with CR LF (2 characters) plus "position near:" (14
  // characters), 16 in all.
  EXPECT_EQ(form->StatusText().substr(form->StatusText().size() - 16), "\r\nposition near:");
  form->SetExpression("ab(c");
  const std::string status = form->StatusText();
  // The 14 characters skipped are "position near:"; what remains must be a non-empty prefix of the
  // expression.
  const std::string tail = status.substr(status.find("position near:") + 14);
  EXPECT_FALSE(tail.empty());
  EXPECT_EQ(std::string("ab(c").rfind(tail, 0), 0u) << "a prefix of the expression: " << tail;
}

TEST_F(ExpressionAssistant, JotterKeepsExpressionsAndTexts) {
  form->SetExpression("pil+s");
  form->SetTestContent("cheap pills");
  QTest::mouseClick(test::child<QPushButton>(form.get(), "bjotexpression"), Qt::LeftButton);
  QTest::mouseClick(test::child<QPushButton>(form.get(), "bjotcontent"), Qt::LeftButton);
  // The jotter starts empty, and each jot prepends CR LF.
  EXPECT_EQ(form->Jotter(), "\r\npil+s\r\ncheap pills");
  QTest::mouseClick(test::child<QPushButton>(form.get(), "bclearcontent"), Qt::LeftButton);
  EXPECT_EQ(form->TestContent(), "");
  // Clearing the content reruns the update, which empties the match label.
  EXPECT_EQ(form->MatchText(), "") << "no content, no match text";
  QTest::mouseClick(test::child<QPushButton>(form.get(), "bclearjotter"), Qt::LeftButton);
  EXPECT_EQ(form->Jotter(), "");
}

TEST(AssistantTexts, TranslatedApartFromTheBuilders) {
  test::ScopedFolders folders;
  // The builder's "Condition match mode:" (1900-220) and the assistant's "Expression
  // matches" share the item number; each has its own translation.
  test::ScopedLanguage language(folders,
                                "[1900-220]\r\n0=Vergleich:\r\n"
                                "[2900-220]\r\n0=Passt\r\n"
                                "[2900-212]\r\n0=In Ordnung\r\n"
                                "[2600-10]\r\n1=enthaelt\r\n");
  auto builder = CreateForm<TBaseExpressionDesigner>(0);
  builder->ClearForm();
  auto* mode = test::child<QLabel>(builder.get(), "lblogicalexpression");
  // The builder's label combines its own translation with the match mode text.
  EXPECT_EQ(mode->text(), "Vergleich: is equal");
  auto assistant = CreateForm<Tfexpressionassi>(0);
  assistant->SetTestContent("abc");
  assistant->SetExpression("b");
  EXPECT_EQ(assistant->StatusText(), "In Ordnung");
  EXPECT_EQ(assistant->MatchText(), "Passt");
  // Item 1 of the 2600-10 section names the Contains mode.
  EXPECT_EQ(MatchModeName(TMatchMode::Contains), "enthaelt");
}

// The radio buttons are named cbconditioncase plus the mode index: EndsWith checks button 3, and
// clicking button 6 selects NotContains.
TEST(ConditionAssistant, ShowsAndReturnsValueModeAndCase) {
  auto form = CreateForm<Texpressionequation>(0);
  form->SetValue("cheap");
  form->SetMatchMode(TMatchMode::EndsWith);
  form->SetIgnoreCase(true);
  EXPECT_TRUE(test::child<QRadioButton>(form.get(), "cbconditioncase3")->isChecked());
  EXPECT_EQ(WithoutMnemonic(test::child<QRadioButton>(form.get(), "cbconditioncase5")->text()).toStdString(),
            "is more than");
  QTest::mouseClick(test::child<QRadioButton>(form.get(), "cbconditioncase6"), Qt::LeftButton);
  EXPECT_EQ(form->MatchMode(), TMatchMode::NotContains);
  EXPECT_EQ(form->Value(), "cheap");
  EXPECT_TRUE(form->IgnoreCase());
  // A mode with no radio button leaves none checked, so no mode is reported.
  form->SetMatchMode(static_cast<TMatchMode>(42));
  EXPECT_EQ(form->MatchMode(), std::nullopt) << "a mode without an item selects none";
  // Mode 9, one past the last of the nine, has no name.
  EXPECT_EQ(MatchModeName(static_cast<TMatchMode>(9)), "");
}

// Shows a compiled expression tested against a subject line.
VEL_SCREENSHOT(dialogs_expressionassistant) {
  auto form = CreateForm<Tfexpressionassi>(0);
  form->SetTestContent("Subject: Buy cheap pills now");
  form->SetExpression("ch[e3]ap\\s+pil+s?");
  return std::unique_ptr<QWidget>(form.release());
}

// Shows the Condition Assistant with a value, the Contains mode and ignore case set.
VEL_SCREENSHOT(dialogs_conditionassistant) {
  auto form = CreateForm<Texpressionequation>(0);
  form->SetValue("cheap pills");
  form->SetMatchMode(TMatchMode::Contains);
  form->SetIgnoreCase(true);
  return std::unique_ptr<QWidget>(form.release());
}

}  // namespace
}  // namespace vel
