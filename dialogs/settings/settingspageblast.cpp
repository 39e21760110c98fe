/*
 * Builds the BLAST page. Bound check boxes, spin edits and a float edit sit in a two-column grid,
 * followed by a radio pair choosing what is learned. A label shows the message counts read from
 * the data folder, with buttons below for rebuilding, information and deleting all data. The
 * counts are read on the first LoadPage and again after each rebuild or delete. Both rebuild and
 * delete run through runLocked, and the counts are shown again whatever they return.
 */
#include "dialogs/settings/settingspageblast.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QVBoxLayout>
#include <memory>

#include "controls/betterspin.h"
#include "controls/modalresult.h"
#include "controls/uitext.h"
#include "core/base/folders.h"
#include "core/base/translate.h"
#include "dialogs/base/waitaniform.h"
#include "dialogs/base/yesnodialog.h"
#include "dialogs/settings/blastdata.h"
#include "dialogs/settings/settingspagekit.h"

namespace vel {

using namespace pagekit;

namespace {

// Sleep per call of runLocked's wait callback, so a click on the animation is noticed within about
// 50 ms.
constexpr int kPollMs = 50;

}  // namespace

TBlastPage::TBlastPage(TSettingsPageContext& context) : TSettingsPage(context) {
  const TBoundMakers bound(context.Binder());
  auto* layout = new QVBoxLayout(this);
  auto* enabled = bound.checkBox(this, "cbblastenable", userini::TsalbEnabled, "enabled");
  layout->addWidget(enabled);

  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  // Current grid row, which line() fills and then advances.
  int r = 0;
  // Puts first in column 0 and the rest, followed by a stretch, in a horizontal box in column 1 of
  // row r, then moves to the next row. It captures by reference, so it is usable only inside this
  // constructor.
  auto line = [&](QWidget* first, std::initializer_list<QWidget*> rest) {
    grid->addWidget(first, r, 0);
    auto* h = new QHBoxLayout;
    for (QWidget* w : rest) h->addWidget(w);
    h->addStretch(1);
    grid->addLayout(h, r, 1);
    ++r;
  };
  auto* minLimit = bound.checkBox(this, "cbminmessagelimit", userini::TsalbMinNeeded,
                                  "only activate with more than");
  auto* minAmount = bound.spinEdit(this, "fsminamount", userini::TsalbMinAmount);
  // The spin edit steps by 100 per click.
  minAmount->setIncrement(100);
  auto* messages1 = label(this, "Label31", "messages");
  line(minLimit, {minAmount, messages1});
  auto* scoreOnly = bound.checkBox(this, "cbnotspamSConly", userini::TsalbNoSpamScoreOnly,
                                   "not SPAM, only score with");
  auto* points = label(this, "Label27", "points");
  line(scoreOnly,
       {bound.spinEdit(this, "fsblastscorepoints", userini::TsalbBlastScorePoints), points});
  auto* combine = bound.checkBox(this, "cbcombinedatafiles", userini::TsalbCombineFiles,
                                 "combine datafiles after");
  auto* days1 = label(this, "Label28", "days");
  auto* clusters = label(this, "Label29", "into clusters of maximal");
  auto* messages2 = label(this, "Label30", "messages");
  line(combine,
       {bound.spinEdit(this, "fscombinedelay", userini::TsalbCombineDelay), days1, clusters,
        bound.spinEdit(this, "fsmaxcombinedperfile", userini::TsalbCombinedPerFile), messages2});
  m_doExpire = bound.checkBox(this, "cbdoexpire", userini::TsalbDoExpire, "items expire after");
  auto* days2 = label(this, "Label32", "days");
  line(m_doExpire, {bound.spinEdit(this, "fsexpiredays", userini::TsalbExpireDays), days2});
  auto* limit = bound.checkBox(this, "cblimitblastitems", userini::TsalbLimitMaxMessages,
                               "limit blast items to");
  line(limit, {bound.spinEdit(this, "fsemaxmessages", userini::TsalbMaxMessageLimit),
               label(this, "Label33", "messages")});
  auto* every = label(this, "Label42", "Process new messages every");
  line(every, {bound.spinEdit(this, "fsprocessblast", userini::TsalbBlastingFrequency),
               label(this, "Label43", "hours")});
  // TBindKind::Float binds the line edit to a decimal value of the key.
  auto* graham = bound.lineEdit(this, "ffgrahamspam", userini::TsalbGrahamSpam, TBindKind::Float);
  graham->setFixedWidth(70);
  line(label(this, "Label37", "Graham-Level for Spaminess:"), {graham});
  line(label(this, "Label38", "Tokens to inspect:"),
       {bound.spinEdit(this, "fsebaytokeninspect", userini::TsalbInspectToken)});
  // Column 1 takes the spare width, so the captions in column 0 keep their natural size.
  grid->setColumnStretch(1, 1);

  // Only this button is bound. Radio buttons with one parent exclude each other, so ticking
  // withHtml unticks this one and the key reads false.
  auto* textOnly = bound.radioButton(this, "rblearnonlytextpart", userini::TsalbLearnOnlyTextPart,
                                     "learn only text parts of message");
  auto* withHtml = radioButton(this, "rblearnhtml", "learn text parts and HTML code");
  row(layout, {textOnly, withHtml, nullptr});
  m_stopLearning = bound.checkBox(this, "cbblaststoplearning", userini::TsalbStopLearning,
                                  "stop learning (don't add messages any more)");
  layout->addWidget(m_stopLearning);
  layout->addStretch(1);
  // Left empty here; ShowBlastCounts fills it on the first LoadPage.
  m_messages = label(this, "lbblastmessages", "");
  layout->addWidget(m_messages);
  m_batch = button(this, "bbatchnow", "Batch Now!");
  m_info = button(this, "binfoaboutblast", "Info about BLAST");
  m_deleteAll = button(this, "bzapallblastdata", "delete all BLAST data");
  row(layout, {m_batch, m_info, nullptr, m_deleteAll});

  // Only these widgets have text ids. The spin edits, the float edit, labels such as Label37 and
  // Label43, both radio buttons and m_stopLearning are not listed, so LocalizeItems does not pass
  // them on.
  m_texts = {{enabled, 6010},   {minLimit, 6020},   {messages1, 6030},  {scoreOnly, 6040},
             {points, 6050},    {combine, 6060},    {days1, 6070},      {clusters, 6080},
             {messages2, 6090}, {m_doExpire, 6100}, {days2, 6110},      {every, 6120},
             {m_batch, 6130},   {m_info, 6140},     {m_deleteAll, 6150}};

  // Ticking stop learning unticks item expiry, except while the dialog is loading, so both keys
  // show their stored values after a load.
  connect(m_stopLearning, &QCheckBox::toggled, this, [this](bool on) {
    if (on && !Context().Loading()) m_doExpire->setChecked(false);
  });
  onClick(m_batch, "bbatchnowClick", [this] { BatchNowClick(); });
  onClick(m_info, "binfoaboutblastClick", [this] { Context().Windows().ShowBlastInfo(); });
  onClick(m_deleteAll, "bzapallblastdataClick", [this] { DeleteAllClick(); });
}

std::vector<TLocalizeItem> TBlastPage::LocalizeItems() {
  std::vector<TLocalizeItem> items;
  // Builds a fresh vector on each call, so callers get a copy and cannot change m_texts.
  for (auto [w, id] : m_texts) items.push_back({w, id});
  return items;
}

void TBlastPage::LoadPage(const TSettingsData&) {
  // Shown once, without rebuilding.
  if (m_shown) return;
  // m_shown stays set for the page's life, so a later LoadPage leaves the label as the buttons
  // last set it.
  m_shown = true;
  ShowBlastCounts();
}

void TBlastPage::ShowBlastCounts() {
  // Reads the counts from the data folder on every call. With English texts and counts of 120 and
  // 30, the label reads "Messages in BLAST: 120 (30 considered as Spam)."
  const TBlastCounts counts = ReadBlastCounts(GetDataFolder());
  m_messages->setText(
      ansiToQString(Translate("Messages in BLAST:", kSettingsFormId, 70100) + " " +
                    std::to_string(counts.Messages) + " (" + std::to_string(counts.Spam) + " " +
                    Translate("considered as Spam", kSettingsFormId, 70110) + ")."));
}

bool TBlastPage::runLocked(const std::function<bool(const std::function<bool()>&)>& Action) {
  // Created before Action runs and stopped after it returns, so the animation covers the whole
  // wait.
  auto animation = std::make_unique<TWaitAnimation>();
  // While the BLAST thread holds the data, the animation moves; a click on it gives up.
  const bool done = Action([&animation] {
    // Each call blocks the GUI thread for kPollMs and returns false once the animation has been
    // clicked.
    QThread::msleep(kPollMs);
    return !animation->Clicked();
  });
  animation->Stop();
  // Returns Action's result, which both callers below ignore.
  return done;
}

void TBlastPage::BatchNowClick() {
  // The rebuild's result is dropped; the counts are read again either way.
  runLocked([](const std::function<bool()>& wait) {
    return RebuildBlastDatabase(GetDataFolder(), wait);
  });
  ShowBlastCounts();
}

void TBlastPage::DeleteAllClick() {
  // Any result other than mrYes returns before any data is touched.
  if (AskYesNo(kDeleteAllQuestion, "delete all BLAST data",
               "Do you really want to delete all data files?\r\nThis will force the BLAST "
               "filter to learn new.",
               true) != mrYes) {
    return;
  }
  runLocked(
      [](const std::function<bool()>& wait) { return DeleteAllBlastData(GetDataFolder(), wait); });
  // Read again after the deletion, so the label shows what remains.
  ShowBlastCounts();
}

}  // namespace vel
