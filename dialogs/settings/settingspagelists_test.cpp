/*
 * Tests of the list pages and the message security page. Each test opens the settings form through
 * the page-test fixture and checks the result in the widgets, the data, or the files written on
 * OK. ListsPage checks which files lose an entry deleted from one list, and that long entries in
 * four-column lists fit their columns. MsgSecurityPage checks the width of the file-type list, the
 * rules for adding a type, and that every type can be removed and stays removed after reopening.
 */
#include "dialogs/settings/settingspagelists.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QTest>
#include <algorithm>
#include <set>

#include "dialogs/settings/settingspagemsgsecurity.h"
#include "dialogs/settings/settingspagetestutil.h"
#include "dialogs/settings/settingspagewhitelist.h"

namespace vel {
namespace {

class ListsPage : public test::PageTest {
 protected:
  // Selects the row showing text in list and deletes it through the page, answering yes.
  static void deleteShown(TListsPage& page, TAddressList list, const QString& text) {
    QListWidget* widget = page.ListWidget(list);
    ASSERT_NE(widget, nullptr);
    // Matching only the start lets an entry be found even when its shown text goes on past the
    // address. Exactly one match is required so that the wrong row is never deleted.
    const auto found = widget->findItems(text, Qt::MatchStartsWith);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    // The selection is cleared first so that only the found row is selected, since
    // DeleteEntriesClick deletes every selected row.
    widget->clearSelection();
    widget->setCurrentItem(found[0]);
    found[0]->setSelected(true);
    // The answer is set before the call that asks the question.
    test::answerYesNo(true);
    page.DeleteEntriesClick(list, TWhitelistPage::kDeleteQuestion);
  }
  static bool hasLine(const std::string& text, const std::string& line) {
    return ("\r\n" + text).find("\r\n" + line) != std::string::npos;
  }
};

TEST_F(ListsPage, DeletingRemovesTheEntryOnlyFromTheListItWasShownIn) {
  // The files the entry leaves. The automatic lists are one list in two files; an entry
  // that leaves the whitelist leaves them too (it is no longer learned as white).
  const struct {
    TAddressList list;
    std::set<std::string> leaves;
  } cases[] = {
      {TAddressList::Whitelist, {kWhitelistOn, kListsWbd, kListsWbc}},
      {TAddressList::NeverWhitelist, {kNeverWhitelistOn}},
      {TAddressList::AutoWhitelist, {kListsWbd, kListsWbc}},
      {TAddressList::AutoCandidates, {kListsWbd, kListsWbc}},
  };
  const struct {
    const char* name;
    const char* other;  // an entry that stays in any case
  } files[] = {{kWhitelistOn, "a@example.org"},
               {kNeverWhitelistOn, "n@example.org"},
               {kListsWbd, "auto@example.org"},
               {kListsWbc, "cand@example.org"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.list));
    // The files are written again on every pass, because OK in the previous pass changed them.
    test::writeFile(data(kWhitelistOn), "a@example.org\r\nshared@example.org\r\n");
    test::writeFile(data(kNeverWhitelistOn), "shared@example.org\r\nn@example.org\r\n");
    test::writeFile(data(kListsWbd), "shared@example.org|45500\r\nauto@example.org|45510\r\n");
    test::writeFile(data(kListsWbc), "shared@example.org|45500\r\ncand@example.org|45510\r\n");
    auto form = open();
    form->ShowSheet("tswhitelist");
    auto* white = page<TWhitelistPage>(*form, "tswhitelist");
    ASSERT_NE(white, nullptr);
    deleteShown(*white, c.list, "shared@example.org");
    // OK writes the data's queued changes to the files, which is why the files are read only after
    // it.
    ASSERT_TRUE(form->bokClick());
    for (const auto& file : files) {
      SCOPED_TRACE(file.name);
      const std::string text = test::readFile(data(file.name));
      // For the Whitelist case, the shared entry must be gone from the whitelist file and from
      // both automatic files, but still be in the never-whitelist file. The other entry of each
      // file must stay in every case.
      EXPECT_EQ(hasLine(text, "shared@example.org"), c.leaves.count(file.name) == 0) << text;
      EXPECT_TRUE(hasLine(text, file.other)) << text;
    }
  }
}

class MsgSecurityPage : public test::PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    form = open();
    form->ShowSheet("tsmessagesecurity");
    security = page<TMsgSecurityPage>(*form, "tsmessagesecurity");
    ASSERT_NE(security, nullptr);
    types = control<QListWidget>(form.get(), "lbextensions");
  }
  std::vector<std::string> shown() const {
    std::vector<std::string> items;
    // Returns the texts in the order the list shows them; with sorting enabled, that is sorted
    // order.
    for (int i = 0; i < types->count(); ++i) items.push_back(types->item(i)->text().toStdString());
    return items;
  }

  TFormPtr<TFormOLSettings> form;
  TMsgSecurityPage* security = nullptr;
  QListWidget* types = nullptr;
};

// At the dialog's own size the default file types are shown whole, descriptions included.
TEST_F(MsgSecurityPage, FileTypesAreShownWholeAtTheDialogsSize) {
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  ASSERT_GT(types->count(), 40);
  // sizeHintForColumn(0) is the width of the widest item, so a viewport at least that wide shows
  // every type uncut.
  EXPECT_GE(types->viewport()->width(), types->sizeHintForColumn(0))
      << "the list is " << types->viewport()->width() << " wide at " << form->width() << "x"
      << form->height();
  form->reject();
}

TEST_F(MsgSecurityPage, AddFiletypeRefusesEmptyAndKnownTypes) {
  // The cases run in order on one page, so ".XYZ again" is refused because ".xyz my own type" was
  // added just before it. "" and "   " trim to nothing and become a lone ".", which is refused as
  // empty. "exe" gets its dot and then matches the known ".exe". " .abc " is trimmed to ".abc".
  const struct {
    const char* typed;
    bool refused;
    const char* added;
  } cases[] = {
      {"", true, nullptr},           {"   ", true, nullptr},
      {".", true, nullptr},          {".EXE another program", true, nullptr},
      {"exe", true, nullptr},        {"xyz my own type", false, ".xyz my own type"},
      {".XYZ again", true, nullptr}, {" .abc ", false, ".abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.typed + "'");
    const auto before = shown();
    int boxes = 0;
    test::whenModal([&](QWidget* input) {
      input->findChild<QLineEdit*>("Edit")->setText(QString::fromLatin1(c.typed));
      // A refused type shows a message box on top of the input dialog. The nested handler counts
      // and closes that box, so boxes must end at exactly one for each refused case.
      if (c.refused)
        test::whenModal(
            [&boxes](QWidget* box) {
              ++boxes;
              static_cast<QDialog*>(box)->accept();
            },
            input);
      QTest::mouseClick(test::child<QPushButton>(input, "OKButton"), Qt::LeftButton);
    });
    security->AddTypeClick();
    EXPECT_EQ(boxes, c.refused ? 1 : 0);
    auto expected = before;
    if (c.added) expected.push_back(c.added);
    // The expected list is sorted because the widget sorts itself, so an added type appears at its
    // sorted place rather than at the end.
    std::sort(expected.begin(), expected.end());  // the list keeps its order
    EXPECT_EQ(shown(), expected);
  }
}

TEST_F(MsgSecurityPage, EveryTypeCanBeRemoved) {
  ASSERT_GT(types->count(), 40);
  // Row 0 is removed, answering yes each time, until none is left; each call must take exactly one
  // row.
  while (types->count() > 0) {
    const int before = types->count();
    types->setCurrentRow(0);
    test::answerYesNo(true);
    security->RemoveTypeClick();
    ASSERT_EQ(types->count(), before - 1);
  }
  ASSERT_TRUE(form->bokClick());
  // Opened again: the empty list as left, not the default types.
  form = open();
  EXPECT_EQ(control<QListWidget>(form.get(), "lbextensions")->count(), 0);
  EXPECT_TRUE(form->Data().ExtList.empty());
}

// In the four-column lists no entry runs into the next column, however long it is.
TEST_F(ListsPage, LongEntriesAreNotElidedInFourColumns) {
  const std::string entries =
      "a@example.org\r\nnewsletter-subscriptions.department@mail.marketing-partners.example.com\r\n"
      "b@example.org\r\nc@example.org\r\n*@very-long-subdomain.of.a.shop.example.net\r\n";
  test::writeFile(data(kWhitelistOn), entries);
  test::writeFile(data(kBlacklistOn), entries);
  auto form = open();
  form->show();
  for (const char* name : {"cbwhitelist", "cbblacklist"}) {
    SCOPED_TRACE(name);
    auto* list = control<QListWidget>(form.get(), name);
    // A fixed width of 800 gives the list a known width to lay its columns out in.
    list->setFixedWidth(800);
    list->doItemsLayout();
    QApplication::processEvents();
    ASSERT_EQ(list->count(), 5);
    std::set<int> columns;
    // The distinct left edges of the items are the left edges of the columns.
    for (int i = 0; i < list->count(); ++i) columns.insert(list->visualItemRect(list->item(i)).left());
    for (int i = 0; i < list->count(); ++i) {
      const QRect rect = list->visualItemRect(list->item(i));
      const int need = list->sizeHintForIndex(list->model()->index(i, 0)).width();
      // The next larger left edge is where the following column starts. Each item's text must fit
      // before that edge and also within its own rect. Items in the last column have no next edge,
      // so they are checked only against their rect.
      const auto next = columns.upper_bound(rect.left());
      if (next != columns.end()) {
        EXPECT_GE(*next - rect.left(), need) << list->item(i)->text().toStdString();
      }
      EXPECT_GE(rect.width(), need) << list->item(i)->text().toStdString();
    }
  }
}

}  // namespace
}  // namespace vel
