/*
 * Derives a dialog's keyboard behaviour from how its widgets are placed. ReadingWalk visits the
 * widget tree once in reading order: layouts by row and column, hand-placed children by top then
 * left. It lists labels, buttons and focusable controls, each tagged with a scope: the window or a
 * stack page, which may nest. ApplyKeyboardOrder makes three passes over that list. It gives
 * caption labels a buddy, picks mnemonic letters unique within a scope and its enclosing scopes,
 * then chains the tab order in list order.
 */
#include "dialogs/base/keyboardorder.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QSet>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <algorithm>
#include <tuple>

namespace vel {

namespace {

// TabFocus is one bit of the policy: StrongFocus and WheelFocus include it, ClickFocus and NoFocus
// do not.
bool takesTabFocus(const QWidget* w) {
  return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// Widgets whose children are the controls, although the widget itself may take focus.
bool isContainer(const QWidget* w) {
  // Only a plain QScrollArea counts, because the exact metaObject comparison leaves its subclasses
  // out.
  return qobject_cast<const QTabWidget*>(w) || qobject_cast<const QGroupBox*>(w) ||
         qobject_cast<const QStackedWidget*>(w) || qobject_cast<const QSplitter*>(w) ||
         w->metaObject() == &QScrollArea::staticMetaObject;
}

// One control in reading order, with the group of controls shown at the same time it belongs
// to: the window, or a page of a stack (tab pages included), which may hold pages of its own.
struct Entry {
  QWidget* widget;
  int scope;
};

class ReadingWalk {
 public:
  explicit ReadingWalk(QWidget& window) {
    m_scopeParent.push_back(-1);
    m_seen.insert(&window);
    children(&window, 0);
  }

  std::vector<Entry> entries;
  // The enclosing group of each group (-1 for the window's).
  const std::vector<int>& scopeParent() const { return m_scopeParent; }

 private:
  void widget(QWidget* w, int scope) {
    if (!w || w->isWindow() || m_seen.contains(w)) return;
    m_seen.insert(w);
    // A direct child of a stack is a page and opens a new scope nested in the current one.
    if (qobject_cast<QStackedWidget*>(w->parentWidget())) {
      m_scopeParent.push_back(scope);
      scope = static_cast<int>(m_scopeParent.size()) - 1;
    }
    const bool container = isContainer(w);
    // A focusable container is listed only when it is a group box; other containers are reached
    // through their children.
    if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
        (takesTabFocus(w) && (!container || qobject_cast<QGroupBox*>(w))))
      entries.push_back({w, scope});
    // Descends into containers and into widgets without tab focus, such as plain panels. A
    // focusable control such as a combo box is a leaf, and its inner widgets are not visited.
    if (container || !takesTabFocus(w)) children(w, scope);
  }

  void children(QWidget* w, int scope) {
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
      widget(tabs->tabBar(), scope);
      widget(tabs->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly), scope);
      return;
    }
    if (auto* splitter = qobject_cast<QSplitter*>(w)) {
      for (int i = 0; i < splitter->count(); ++i) widget(splitter->widget(i), scope);
      return;
    }
    if (auto* area = qobject_cast<QScrollArea*>(w)) {
      widget(area->widget(), scope);
      return;
    }
    // Layout items come first. Children reached only through the children list follow, sorted by y
    // then x, with stable_sort keeping creation order for equal positions.
    if (w->layout()) layout(w->layout(), scope);
    // Controls placed by hand, by their place.
    std::vector<QWidget*> rest;
    for (QObject* o : w->children())
      if (auto* c = qobject_cast<QWidget*>(o); c && !m_seen.contains(c)) rest.push_back(c);
    std::stable_sort(rest.begin(), rest.end(), [](const QWidget* a, const QWidget* b) {
      return std::make_tuple(a->y(), a->x()) < std::make_tuple(b->y(), b->x());
    });
    for (QWidget* c : rest) widget(c, scope);
  }

  void layout(QLayout* l, int scope) {
    struct Placed {
      int row, column;
      QLayoutItem* item;
    };
    std::vector<Placed> items;
    for (int i = 0; i < l->count(); ++i) {
      QLayoutItem* item = l->itemAt(i);
      // Each item gets a row and column: its grid position, its form row and role, or for a box
      // layout its index as the row.
      int row = i, column = 0, rowSpan = 1, columnSpan = 1;
      if (auto* grid = qobject_cast<QGridLayout*>(l)) {
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
      } else if (auto* form = qobject_cast<QFormLayout*>(l)) {
        QFormLayout::ItemRole role;
        form->getItemPosition(i, &row, &role);
        // LabelRole is 0, FieldRole 1 and SpanningRole 2, so a form row's label comes before its
        // field.
        column = static_cast<int>(role);
      } else if (auto* box = qobject_cast<QBoxLayout*>(l);
                 box && (box->direction() == QBoxLayout::RightToLeft ||
                         box->direction() == QBoxLayout::BottomToTop)) {
        // Reverses the index so the item shown first comes first: three items in a right-to-left
        // box get rows 2, 1 and 0.
        row = l->count() - 1 - i;
      }
      items.push_back({row, column, item});
    }
    std::stable_sort(items.begin(), items.end(), [](const Placed& a, const Placed& b) {
      return std::tie(a.row, a.column) < std::tie(b.row, b.column);
    });
    for (const Placed& p : items) {
      if (p.item->widget())
        widget(p.item->widget(), scope);
      else if (p.item->layout())
        layout(p.item->layout(), scope);
    }
  }

  // Scopes are appended as pages are met, so a scope's parent always has a lower index.
  std::vector<int> m_scopeParent;
  QSet<QWidget*> m_seen;
};

// ---- mnemonics ----------------------------------------------------------------------------

QString textOf(const QWidget* w) {
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  return {};
}

void setTextOf(QWidget* w, const QString& text) {
  if (auto* b = qobject_cast<QAbstractButton*>(w))
    b->setText(text);
  else if (auto* l = qobject_cast<QLabel*>(w))
    l->setText(text);
}

// A label naming the control beside or below it: its text ends with ':'.
bool isCaptionLabel(const QLabel* l) {
  // A label with a buddy counts whatever its text, and rich text never counts. Plain text counts
  // when it ends with ':' once its mnemonic is removed and it is trimmed, as in "&Name:".
  if (l->buddy()) return true;
  if (l->textFormat() == Qt::RichText ||
      (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())))
    return false;
  return WithoutMnemonic(l->text()).trimmed().endsWith(':');
}

bool wantsMnemonic(const QWidget* w) {
  // A label takes a mnemonic only when it has a buddy to send focus to. A button takes one only
  // with visible text, outside a tab bar and not icon-only.
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->buddy() != nullptr;
  auto* b = qobject_cast<const QAbstractButton*>(w);
  if (!b || b->text().trimmed().isEmpty() || qobject_cast<const QTabBar*>(b->parentWidget()))
    return false;
  auto* tool = qobject_cast<const QToolButton*>(b);
  return !tool || tool->toolButtonStyle() != Qt::ToolButtonIconOnly;
}

// A lone '&' not marking a letter is shown as it stands.
QString escapeLiteral(const QString& text) {
  // Each '&' becomes "&&" and an existing "&&" stays one pair: "A & B" gives "A && B", and "A &&
  // B" is kept.
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    out += QStringLiteral("&&");
    if (i + 1 < text.size() && text[i + 1] == '&') ++i;
  }
  return out;
}

// Places in text where a mnemonic may go, in the order of preference of round: 0 the first
// word's first letter, 1 every word's first letter, 2 any letter.
std::vector<qsizetype> candidates(const QString& text, int round) {
  // Round 0 stops at its first hit. For "Save as", round 0 gives [0], round 1 gives [0, 5] and
  // round 2 gives [0, 1, 2, 3, 5, 6].
  std::vector<qsizetype> out;
  bool inWord = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const bool letter = text[i].isLetterOrNumber();
    if (letter && (round == 2 || !inWord)) out.push_back(i);
    inWord = letter;
    if (round == 0 && !out.empty()) break;
  }
  return out;
}

// Letters of mnemonics already present are reserved first. Each round runs across all open
// controls, so every control gets a first-word letter before any takes a later one. A placed
// control is nulled so later rounds skip it. With "Open" and "Options", Open takes o in round 0
// and Options becomes "O&ptions" in round 2. A control with no free letter keeps its text.
void assignScope(const std::vector<QWidget*>& controls, QSet<QChar>& used) {
  std::vector<QWidget*> open;
  for (QWidget* w : controls) {
    const QChar existing = MnemonicOf(textOf(w));
    if (existing.isNull())
      open.push_back(w);
    else
      used.insert(existing);
  }
  for (int round = 0; round < 3; ++round) {
    for (QWidget*& w : open) {
      if (!w) continue;
      const QString text = escapeLiteral(textOf(w));
      for (qsizetype at : candidates(text, round)) {
        const QChar letter = text[at].toLower();
        if (used.contains(letter)) continue;
        used.insert(letter);
        setTextOf(w, QString(text).insert(at, '&'));
        w = nullptr;
        break;
      }
    }
  }
}

// Caption labels without a buddy take the first input that follows them on their page, past
// other labels and buttons, unless another caption label comes first.
void tieLabels(const std::vector<Entry>& entries) {
  for (size_t i = 0; i < entries.size(); ++i) {
    auto* label = qobject_cast<QLabel*>(entries[i].widget);
    if (!label || label->buddy() || !isCaptionLabel(label)) continue;
    // The search stops at the first entry of another scope, so a label never takes an input on a
    // nested page.
    for (size_t j = i + 1; j < entries.size() && entries[j].scope == entries[i].scope; ++j) {
      QWidget* next = entries[j].widget;
      if (auto* other = qobject_cast<QLabel*>(next)) {
        if (isCaptionLabel(other)) break;
        continue;
      }
      if (qobject_cast<QAbstractButton*>(next) || qobject_cast<QTabBar*>(next) ||
          !takesTabFocus(next))
        continue;
      label->setBuddy(next);
      break;
    }
  }
}

}  // namespace

// Skips "&&" pairs as literal ampersands. "Save && &Quit" gives 'q', and text without a mnemonic
// gives a null QChar.
QChar MnemonicOf(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    if (text[i + 1].isLetterOrNumber()) return text[i + 1].toLower();
  }
  return {};
}

QString WithoutMnemonic(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Drops each '&' that has a following character and keeps that character: "&&" becomes "&",
    // and a trailing '&' stays.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

std::vector<QWidget*> ReadingOrder(QWidget& window) {
  ReadingWalk walk(window);
  std::vector<QWidget*> out;
  for (const Entry& e : walk.entries) out.push_back(e.widget);
  return out;
}

void ApplyKeyboardOrder(QWidget& window) {
  ReadingWalk walk(window);
  // Buddies are set first, because wantsMnemonic accepts a label only once it has one.
  tieLabels(walk.entries);

  const std::vector<int>& parent = walk.scopeParent();
  std::vector<QSet<QChar>> used(parent.size());
  for (size_t s = 0; s < parent.size(); ++s) {
    // The parent's set is already complete because its index is lower. A page therefore avoids the
    // letters of its enclosing scopes, while sibling pages may reuse each other's letters.
    if (parent[s] >= 0) used[s] = used[static_cast<size_t>(parent[s])];
    std::vector<QWidget*> controls;
    for (const Entry& e : walk.entries)
      if (e.scope == static_cast<int>(s) && wantsMnemonic(e.widget)) controls.push_back(e.widget);
    assignScope(controls, used[s]);
  }

  // Chains every focusable entry across all scopes in reading order, skipping labels and widgets
  // without tab focus.
  QWidget* previous = nullptr;
  for (const Entry& e : walk.entries) {
    if (!takesTabFocus(e.widget)) continue;
    if (previous) QWidget::setTabOrder(previous, e.widget);
    previous = e.widget;
  }
}

}  // namespace vel
