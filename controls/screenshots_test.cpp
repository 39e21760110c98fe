// The controls as the screenshots show them (tools/screenshots.sh); each one is also a test
// that the control renders.
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "controls/DtCal97.h"
#include "controls/Gradpan.h"
#include "controls/SlideBar.h"
#include "controls/Splitctl.h"
#include "controls/StringAlignGrid.h"
#include "controls/betterspin.h"
#include "controls/folderchooser.h"
#include "controls/testsupport/guitestmain.h"
#include "controls/ztURLLabel.h"

namespace vel {
namespace {

// Returns a top-level widget that has a vertical layout installed, which add() depends on; title
// is the window title.
std::unique_ptr<QWidget> column(const QString& title) {
  auto w = std::make_unique<QWidget>();
  w->setWindowTitle(title);
  new QVBoxLayout(w.get());
  return w;
}

// host must come from column(), because its layout is cast to QVBoxLayout. The 150 px label
// minimum lines the controls up in one column, and the trailing stretch keeps each row pushed to
// the left.
void add(QWidget& host, const QString& caption, QWidget* control) {
  auto* row = new QHBoxLayout;
  auto* label = new QLabel(caption);
  label->setMinimumWidth(150);
  row->addWidget(label);
  row->addWidget(control);
  row->addStretch();
  // The new row layout, with its label and control, becomes owned by host.
  static_cast<QVBoxLayout*>(host.layout())->addLayout(row);
}

}  // namespace

VEL_SCREENSHOT(controls_stringaligngrid) {
  auto g = std::make_unique<TStringAlignGrid>();
  // Five columns and six rows, filled from rows[r][c] with SetCells(c, r), and no fixed columns.
  g->setFixedCols(0);
  g->setColCount(5);
  g->setRowcount(6);
  g->setOptions(goRowSelect | goColSizing);
  const char* rows[][5] = {
      {"DNSBL", "127.0.0.2", "10.1.2.3", "Server", "Time"},
      {"zen.spamhaus.org", "listed", "-", "127.0.0.1", "12 ms"},
      {"bl.spamcop.net", "-", "-", "127.0.0.1", "30 ms"},
      {"dnsbl.sorbs.net", "listed", "listed", "-", "8 ms"},
      {"b.barracudacentral.org", "-", "-", "127.0.0.1", "41 ms"},
      {"<script>&\"quotes\"", "-", "-", "127.0.0.1", "2 ms"},
  };
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 5; ++c) g->setCells(c, r, rows[r][c]);
  g->SetColAlignment(1, almCenter);
  g->SetColAlignment(2, almCenter);
  g->SetColAlignment(4, almRight);
  g->OnGetCellColor = [](TStringAlignGrid* grid, int col, int row, TColor& color,
                         TGridDrawState state) {
    // The colour callback leaves fixed cells as they are.
    if (state & gdFixed) return;
    // Columns 1 and 2 turn red in any row whose column 3 holds "-"; row 3 matches, for example.
    // Otherwise those columns are tinted green on odd rows, such as row 1.
    if (grid->Cells(3, row) == "-" && (col == 1 || col == 2)) {
      color = clRed;
    } else if ((col == 1 || col == 2) && row % 2 == 1) {
      color = RGB(0xD2, 0xFF, 0xD2);
    }
    // Cells in the selected row are drawn with black text.
    if (state & gdSelected) grid->setCellFontColor(clBlack);
  };
  // Cells are sized to their texts before the grid width is taken from GetTotalWidth.
  g->AutoSizeCells(true, true, -1);
  // With goRowSelect, selecting cell (0, 2) highlights the whole of row 2.
  g->setCurrentCell(0, 2);
  g->resize(g->GetTotalWidth(), 170);
  return g;
}

VEL_SCREENSHOT(controls_urllabel) {
  auto w = column("TztURLLabel");
  // Five link labels: web, mail, one with its prefix shown, a passive one, and a file link.
  auto* web = new TztURLLabel;
  web->setURL("http://www.example.org/velmorant");
  add(*w, "web link", web);
  auto* mail = new TztURLLabel;
  mail->setURL("mailto:support@example.org");
  add(*w, "mail link", mail);
  auto* prefix = new TztURLLabel;
  prefix->setURL("www.example.org");
  prefix->setShowPrefix(true);
  add(*w, "with prefix", prefix);
  auto* passive = new TztURLLabel;
  passive->setURL("www.example.org");
  passive->setLabelType(Passive);
  add(*w, "passive", passive);
  auto* file = new TztURLLabel;
  // The file link is only drawn and never clicked, so the named file does not need to exist.
  file->setLinkType(ltfile);
  file->setURL("never-opened.txt");
  add(*w, "file (never opened)", file);
  w->resize(420, 170);
  return w;
}

VEL_SCREENSHOT(controls_gradpan) {
  auto w = column("TGradPan");
  const TColor strips[] = {RGB(0, 128, 128), clNavy, clMaroon, clGreen, clPurple};
  // Five strips 10 px high, each fading from its colour at the left into button face, with no
  // bevel, no text and no margin.
  for (TColor c : strips) {
    auto* strip = new TGradPan;
    strip->setBackGroundEffect(bdLeft);
    strip->setColorStart(c);
    strip->setColorEnd(clBtnFace);
    strip->setBevelOuter(bvNone);
    strip->setTextEffect(tenone);
    strip->setMarge(0);
    strip->setFixedHeight(10);
    w->layout()->addWidget(strip);
  }
  auto* row = new QHBoxLayout;
  // Four panels, each pairing a background direction with a text effect, at least 110x70.
  const std::pair<TDirection, TTextEffect> kinds[] = {
      {bdVertIn, teShadow}, {bdHorzOut, teRaised}, {bdUp, teLowered}, {bdTileImage, teEmbossed}};
  for (const auto& [d, e] : kinds) {
    auto* p = new TGradPan;
    p->setBackGroundEffect(d);
    p->setTextEffect(e);
    p->setCaption("Velmorant");
    p->setBorderWidth(1);
    p->setBevelWidth(2);
    p->setMinimumSize(110, 70);
    row->addWidget(p);
  }
  auto* up = new TGradPan;
  up->setBackGroundEffect(bdRight);
  up->setColorStart(clNavy);
  // A narrow panel whose caption is rotated upwards.
  up->setTextRotation(TrUp);
  up->setCaption("Up");
  up->setMinimumSize(40, 70);
  row->addWidget(up);
  static_cast<QVBoxLayout*>(w->layout())->addLayout(row);
  w->resize(560, 160);
  return w;
}

VEL_SCREENSHOT(controls_betterspin) {
  auto w = column("TBetterSpinEdit");
  // Four spin edits: a 1..100 range, a 0..99999 range stepping by 100, one whose editor is
  // disabled, and one that is wholly disabled.
  auto* plain = new TBetterSpinEdit;
  plain->setMinValue(1);
  plain->setMaxValue(100);
  plain->setValue(42);
  add(*w, "1..100", plain);
  auto* coarse = new TBetterSpinEdit;
  coarse->setMaxValue(99999);
  coarse->setIncrement(100);
  coarse->setValue(5000);
  add(*w, "0..99999 step 100", coarse);
  auto* fixed = new TBetterSpinEdit;
  fixed->setEditorEnabled(false);
  fixed->setValue(-7);
  add(*w, "arrows only", fixed);
  auto* off = new TBetterSpinEdit;
  off->setValue(3);
  off->setEnabled(false);
  add(*w, "disabled", off);
  // A common fixed width keeps the four editors the same size.
  for (auto* e : {plain, coarse, fixed, off}) e->setFixedWidth(110);
  w->resize(320, 160);
  return w;
}

VEL_SCREENSHOT(controls_calendar) {
  auto w = std::make_unique<QWidget>();
  auto* row = new QHBoxLayout(w.get());
  // Three calendars side by side: a plain one, one with week numbers, and one limited to valid
  // dates.
  auto* plain = new TCalendar97;
  plain->setDate(EncodeDate(2024, 7, 4));
  row->addWidget(plain);
  auto* weeks = new TCalendar97;
  weeks->setShowNumWeek(true);
  weeks->setDate(EncodeDate(2021, 1, 15));
  weeks->setBevelInner(bvSpace);
  weeks->setBevelOuter(bvNone);
  weeks->Colors().SetColorPanel(RGB(255, 255, 225));
  weeks->Colors().SetColorTitle(clBlack);
  const char* days[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
  // Day names are set by index 1..7 from days[d - 1].
  for (int d = 1; d <= 7; ++d) weeks->DayNames().SetDay(d, days[d - 1]);
  weeks->MonthNames().SetMonth(1, QString::fromUtf8("Januar"));
  row->addWidget(weeks);
  auto* valid = new TCalendar97;
  valid->setDate(EncodeDate(2024, 2, 29));
  // Only four dates in February 2024 are valid, the selected leap day 29 among them.
  valid->setOnlyValidDates(true);
  for (int d : {5, 12, 19, 29}) valid->AddValidDate(EncodeDate(2024, 2, d));
  row->addWidget(valid);
  w->adjustSize();
  return w;
}

VEL_SCREENSHOT(controls_slidebar) {
  auto w = std::make_unique<QWidget>();
  auto* row = new QHBoxLayout(w.get());
  auto* left = new QVBoxLayout;
  auto* labels = new QHBoxLayout;
  // Each label is followed by a stretch, so the three labels spread across the width above the
  // slide bars.
  for (const char* t : {"-1", "0", "1"}) {
    labels->addWidget(new QLabel(t));
    labels->addStretch();
  }
  // takeAt hands the trailing stretch to the caller, who must delete it; removing it puts the last
  // label at the right edge.
  delete labels->takeAt(labels->count() - 1);
  left->addLayout(labels);
  auto* spam = new TSlideBar;
  spam->setFixedSize(220, 30);
  // A range of -100..100 at position 35, read-only, with a hand cursor.
  spam->setMin(-100);
  spam->setMax(100);
  spam->setPosition(35);
  spam->setFrequency(25);
  spam->setStepLine(10);
  spam->setStepPage(20);
  spam->setThickness(3);
  spam->setThumbStyle(tsDiamond2);
  spam->setHandCursor(true);
  spam->setReadOnly(true);
  left->addWidget(spam);
  auto* flash = new TSlideBar;
  flash->setFixedSize(220, 30);
  flash->setThumbStyle(tsStdDown);
  flash->setFlashColor(true);
  // The position is set twice, first to 20 and then to 70.
  flash->setPosition(20);
  flash->setPosition(70);
  flash->setFrequency(10);
  left->addWidget(flash);
  auto* raised = new TSlideBar;
  raised->setFixedSize(220, 30);
  raised->setStyle(bsRaised);
  raised->setThumbStyle(tsCircle1);
  raised->setPosition(50);
  raised->setFrequency(5);
  left->addWidget(raised);
  row->addLayout(left);
  // Three bars of 30x120, one for each thumb style; tsBar3 sits at 80 and the others at 30.
  for (TThumbStyle t : {tsBar3, tsStdRight, tsDiamond4}) {
    auto* v = new TSlideBar;
    v->setFixedSize(30, 120);
    v->setThumbStyle(t);
    v->setPosition(t == tsBar3 ? 80 : 30);
    v->setFrequency(10);
    row->addWidget(v);
  }
  w->adjustSize();
  return w;
}

VEL_SCREENSHOT(controls_splitter) {
  auto form = std::make_unique<QWidget>();
  form->setWindowTitle("TBetterSplitter");
  form->resize(420, 260);
  // The left panel takes 130 px, the bottom panel 60 px, and the client panel the rest.
  auto* layout = new TAlignLayout(form.get());
  auto panel = [&](const QString& text, const char* colour) {
    auto* l = new QLabel(text, form.get());
    l->setAlignment(Qt::AlignCenter);
    l->setAutoFillBackground(true);
    l->setStyleSheet(QString("background: %1").arg(colour));
    return l;
  };
  QLabel* tree = panel("scripts (left panel)", "#dfe8f0");
  QLabel* output = panel("messages (bottom)", "#f0ecdf");
  QLabel* source = panel("source text (client)", "white");
  layout->addWidget(tree, alLeft, 130);
  layout->addWidget(output, alBottom, 60);
  layout->addWidget(source, alClient);
  // Each splitter is given the panel it resizes.
  auto* v = new TBetterSplitter(form.get());
  v->resize(4, 4);
  v->setResizingControl(tree);
  auto* h = new TBetterSplitter(form.get());
  h->resize(5, 5);
  h->setResizingControl(output);
  return form;
}

VEL_SCREENSHOT(controls_folderbrowse) {
  FolderRequest request;
  request.caption = "Select Folder";
  request.statusText = "Plase select folder";
  request.showStatusText = true;
  request.startFolder = "/";
  // The dialog is built the way the folder chooser builds it, but is returned rather than run.
  std::unique_ptr<QFileDialog> dialog = QtFolderChooser::makeDialog(nullptr, request);
  // At the size it opens at when the chooser runs it.
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  return dialog;
}

}  // namespace vel
