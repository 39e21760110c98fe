/*
 * Builds and fills the dialog that lists the BLAST database's strongest spam and ham words.
 * CreateControls lays out a label, a four-column grid with a tab-separated copy action, a Close
 * button and a delay timer. FormCreate localizes the texts and starts that timer, whose tick stops
 * it and calls Fill inside Guarded. Fill loads the database from the data folder and writes the
 * message counts into the label. It then sorts the words by interest, deals them into the spam
 * columns 0-1 or the ham columns 2-3 by probability, sizes the columns and emits Filled.
 */
#include "dialogs/info/blastinfo.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/StringAlignGrid.h"
#include "controls/columnfitter.h"
#include "controls/modalresult.h"
#include "controls/uitext.h"
#include "core/base/ansitext.h"
#include "core/base/floatformat.h"
#include "core/base/folders.h"
#include "core/base/loggingTS.h"
#include "core/engines/blastrater.h"
#include "dialogs/base/windowkit.h"

namespace vel {

namespace {

// Delay before the database is read, so the window is already up when Fill runs.
constexpr int kShowDelayMs = 300;
// Probabilities from 0.6 up to but not including 0.9, such as 0.75, land on neither side.
constexpr double kSpamWord = 0.9;  // from here on a word is listed as spam
constexpr double kHamWord = 0.6;   // below this a word is listed as ham

// Every text of this form is looked up under kBlastInfoFormId with its own item number.
QString text(const char* english, int item) {
  return TranslateText(english, kBlastInfoFormId, item);
}

// A word's probability as a person reads it: four decimals.
QString rank(double probability) {
  // Fixed format with four decimals: 0.99 is shown as "0.9900" and 0.2 as "0.2000".
  return ansiToQString(FloatToStrF(probability, TFloatFormat::ffFixed, 15, 4));
}

}  // namespace

Tfblastinfo::Tfblastinfo(std::uintptr_t parentWindow) : TParentedFormBase(parentWindow) {}

void Tfblastinfo::CreateControls() {
  setObjectName("fblastinfo");
  SetHelpContext(this, kBlastInfoFormId);
  setWindowTitle(QStringLiteral("Info about BLAST words"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowMaximizeButtonHint);
  resize(520, 480);
  auto* layout = new QVBoxLayout(this);
  m_info = new QLabel(this);
  m_info->setObjectName("lbbinfo");
  m_info->setTextFormat(Qt::PlainText);
  layout->addWidget(m_info);
  m_grid = new TStringAlignGrid(this);
  m_grid->setObjectName("sgdata");
  m_grid->setColCount(4);
  m_grid->setFixedCols(0);
  m_grid->setTextsepchar(QChar('\t'));
  // The fitter installed on the header here is looked up again at the end of Fill to take over the
  // autosized widths.
  TColumnFitter::Install(*m_grid, *m_grid->horizontalHeader(), 3);
  m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* copy = new QAction(QStringLiteral("Copy to Clipboard"), m_grid);
  copy->setObjectName("CopytoClipboard1");
  m_grid->addAction(copy);
  // Text() joins cells with the tab set as separator above, so the copy starts "Rank\tTop Spam
  // Words\tRank\tTop Ham Words".
  connect(copy, &QAction::triggered, this,
          [this] { QApplication::clipboard()->setText(m_grid->Text()); });
  layout->addWidget(m_grid, 1);
  auto* bar = new QHBoxLayout;
  bar->addStretch();
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName("bclose");
  close->setToolTip(QStringLiteral("Close"));
  // Close ends the dialog with mrOk, which is what ShowModal then returns.
  connect(close, &QPushButton::clicked, this, [this] { done(mrOk); });
  bar->addWidget(close);
  layout->addLayout(bar);

  m_showdelay = new QTimer(this);
  m_showdelay->setObjectName("showdelay");
  m_showdelay->setInterval(kShowDelayMs);
  // The lambda stops the timer before filling, so one tick fills the grid once. Guarded runs Fill
  // under the given name.
  connect(m_showdelay, &QTimer::timeout, this, [this] {
    m_showdelay->stop();
    Guarded("Tfblastinfo.showdelayTimer", [this] { Fill(); });
  });
}

void Tfblastinfo::FormCreate() {
  // The label holds two spaces until Fill writes the counts.
  m_info->setText(QStringLiteral("  "));
  // Item 10 is the window title and item 20 is the copy action, which is found by its object name.
  Localize(kBlastInfoFormId, {{this, 10}, {m_grid->findChild<QAction*>("CopytoClipboard1"), 20}});
  m_showdelay->start();
}

void Tfblastinfo::Fill() {
  // Fill stops the timer itself as well, so a direct call, as the screenshot makes, leaves no
  // second fill pending.
  m_showdelay->stop();
  m_grid->setRowcount(1);
  // Row 0 holds the four headers and rows 1 to kBlastInfoRows hold data. Each side fills its own
  // rows from 1, so the two sides can end at different rows.
  m_grid->setRowcount(kBlastInfoRows + 1);
  m_grid->setCells(0, 0, text("Rank", 1000));
  m_grid->setCells(1, 0, text("Top Spam Words", 1010));
  m_grid->setCells(2, 0, text("Rank", 1000));
  m_grid->setCells(3, 0, text("Top Ham Words", 1020));

  TBlastRaterPaulGraham rater;
  rater.LoadFromFile(GetDataFolder() + kBlastDat, true);
  m_info->setText(QString::number(rater.MessageCount) + " " + text("messages in BLAST,", 1030) +
                  " " + QString::number(rater.SpamMessages) + " " +
                  text("considered as Spam,", 1040) + " " + QString::number(rater.HamMessages) +
                  " " + text("considered as Ham.", 1050));
  // prepare() runs before the sort, and the loop reads Record.Probability only after both.
  rater.prepare();
  rater.Words.SortBy(TBlastSortKind::Interest, rater.Mode);
  int spamRow = 1;
  int hamRow = 1;
  for (const TBlastWord& w : rater.Words) {
    // The walk stops only when both sides are full. With one side full, words for the other side
    // are still taken.
    if (spamRow > kBlastInfoRows && hamRow > kBlastInfoRows) break;
    const double p = w.Record.Probability;
    // Words are database text (from mail): the grid shows them as plain text.
    if (p < kHamWord && hamRow <= kBlastInfoRows) {
      m_grid->setCells(2, hamRow, rank(p));
      m_grid->setCells(3, hamRow++, ansiToQString(w.Text));
    } else if (p >= kSpamWord && spamRow <= kBlastInfoRows) {
      m_grid->setCells(0, spamRow, rank(p));
      m_grid->setCells(1, spamRow++, ansiToQString(w.Text));
    }
  }
  m_grid->AutoSizeCells(true, true, -1);
  // If no fitter is installed on the header, Find gives null and the adoption is skipped.
  if (TColumnFitter* fitter = TColumnFitter::Find(*m_grid->horizontalHeader())) fitter->Adopt();
  // Filled tells listeners, such as the tests, that the grid now holds the data.
  emit Filled();
}

void ShowBlastInfo(std::uintptr_t Owner) {
  auto form = CreateForm<Tfblastinfo>(Owner);
  form->ShowModal();
}

}  // namespace vel
