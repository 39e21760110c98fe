/*
 * Exercises two parts of TKeyBinder's contract. Bindings must come back in key-table order
 * whatever order the page binds them in. A control deleted after binding must drop out of loading
 * and saving while its key's value stays in the data.
 */
#include "dialogs/settings/settingsbindings.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QSpinBox>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/base/dialogtestutil.h"
#include "dialogs/settings/settingsdata.h"
#include "pipeline/checkflags.h"

namespace vel {
namespace {

std::string nameOf(const TKeyBinder::TBoundControl& b) {
  return b.Control->objectName().toStdString();
}

TEST(KeyBinder, LoadsAndSavesInKeyTableOrderWhateverOrderPagesBind) {
  QWidget page;
  TKeyBinder binder;
  const int personal = static_cast<int>(TCheckFlag::Personal);
  const int unread = static_cast<int>(TCheckFlag::Unread);
  const struct {
    const char* name;
    const TUserIniKey& key;
    TBindKind kind;
    int arg;
  } created[] = {
      {"personal", userini::SpecialCheckFlags, TBindKind::Bit, personal},
      {"markread", userini::UsermainMarkRead, TBindKind::Check, 0},
      {"unread", userini::SpecialCheckFlags, TBindKind::Bit, unread},
      {"enabled", userini::UsermainEnabled, TBindKind::Check, 0},
  };
  for (const auto& c : created) {
    auto* box = new QCheckBox(&page);
    box->setObjectName(c.name);
    binder.Bind(*box, {&c.key, c.kind, c.arg});
  }
  std::vector<std::string> order;
  for (const TKeyBinder::TBoundControl& b : binder.Bindings()) order.push_back(nameOf(b));
  // This expectation holds only while UsermainEnabled precedes UsermainMarkRead in the key table
  // and both precede SpecialCheckFlags. It also needs the Unread bit to be below the Personal bit.
  EXPECT_EQ(order, (std::vector<std::string>{"enabled", "markread", "unread", "personal"}));
}

TEST(KeyBinder, ControlDeletedAfterBindingIsSkipped) {
  test::ScopedFolders folders;
  QWidget page;
  TKeyBinder binder;
  auto* kept = new QSpinBox(&page);
  kept->setObjectName("kept");
  kept->setRange(1, 100);
  binder.Bind(*kept, {&userini::UsermainAutoDeleteValue, TBindKind::Number});
  auto gone = std::make_unique<QCheckBox>(&page);
  binder.Bind(*gone, {&userini::UsermainEnabled, TBindKind::Check});
  // Deletes the check box while the binder still holds it, which leaves its QPointer null.
  gone.reset();

  TSettingsData data;
  data.SetValue(userini::UsermainAutoDeleteValue, "20");
  data.SetValue(userini::UsermainEnabled, "1");
  binder.Load(data);
  ASSERT_EQ(binder.Bindings().size(), 1u);
  EXPECT_EQ(nameOf(binder.Bindings()[0]), "kept");
  EXPECT_EQ(kept->value(), 20);
  kept->setValue(30);
  binder.Save(data);
  EXPECT_EQ(data.Value(userini::UsermainAutoDeleteValue), "30");
  // Nothing else writes UsermainEnabled, so the "1" set before Load must survive Save.
  EXPECT_EQ(data.Value(userini::UsermainEnabled), "1") << "the deleted control's key is carried";
}

}  // namespace
}  // namespace vel
