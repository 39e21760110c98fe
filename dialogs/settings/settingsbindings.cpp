#include "dialogs/settings/settingsbindings.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringList>
#include <QWidget>

#include "controls/uitext.h"
#include "core/base/ansitext.h"
#include "dialogs/settings/settingsdata.h"
#include "pipeline/checkflags.h"

namespace vel {

namespace {

using K = TBindKind;

constexpr int checkBit(TCheckFlag Flag) {
  return static_cast<int>(Flag);
}

QList<QRadioButton*> radios(QWidget* w) {
  return w->findChildren<QRadioButton*>();
}

// The control's state as the user left it (compared with the state after loading).
QVariant state(QWidget* w, TBindKind kind) {
  switch (kind) {
    case K::Check:
    case K::Bit:
      if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->isChecked();
      break;
    case K::ComboIndex:
    case K::ComboText:
      if (auto* c = qobject_cast<QComboBox*>(w))
        return c->isEditable() ? QVariant(c->currentText()) : QVariant(c->currentIndex());
      break;
    case K::RadioIndex: {
      const auto list = radios(w);
      for (int i = 0; i < list.size(); ++i)
        if (list[i]->isChecked()) return i;
      return -1;
    }
    case K::Lines:
      if (auto* l = qobject_cast<QListWidget*>(w)) {
        QStringList items;
        for (int i = 0; i < l->count(); ++i) items << l->item(i)->text();
        return items;
      }
      break;
    case K::Number:
    case K::Text:
    case K::Float:
      if (auto* s = qobject_cast<QSpinBox*>(w)) return s->value();
      if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
      if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
      if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
      break;
  }
  return {};
}

void setText(QWidget* w, const QString& text) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(text);
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    if (c->isEditable()) {
      c->setEditText(text);
    } else if (const int i = c->findText(text, Qt::MatchExactly); i >= 0) {
      c->setCurrentIndex(i);
    }
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(text);
  }
}

}  // namespace

const std::vector<TKeyBinding>& SettingsBindings() {
  using namespace userini;
  // clang-format off
  static const std::vector<TKeyBinding> bindings = {
      // General
      {&UsermainEnabled, "cbenabled", K::Check},
      {&UsermainMarkSubject, "cmmarksubject", K::Check},
      {&UsermainSpamId, "edspamsubject", K::Text},
      {&UsermainMarkRead, "cbmarkasread", K::Check},
      {&UsermainMoveToFolder, "cbmoveintofolder", K::Check},
      {&UsermainInstantDelete, "cbdeletespam", K::Check},
      {&UsermainTargetFolder, "edmovefolder", K::Text},
      {&UsermainTargetFolderId, "lbtargetfolderid", K::Text},
      {&UsermainFullRestore, "cbfullrestoreavail", K::Check},
      {&UsermainShowFolderNumber, "rgshowfoldernumber", K::RadioIndex},
      {&UsermainAutoDelete, "cbfinallydelete", K::Check},
      {&UsermainAutoDeleteValue, "fsefinaldeletevalue", K::Number},
      {&UsermainLogNotes, "cbcreatelognotes", K::Check},
      // DNSBL
      {&DnsblEnabled, "cbdnsblenabled", K::Check},
      {&DnsblHitMinimum, "fsdnsblhitminimum", K::Number},
      {&DnsblScorePerHit, "fsdnsblscore", K::Number},
      {&DnsblHitAge, "sednsblhitage", K::Number},
      {&DnsblMissAge, "sednsblmissage", K::Number},
      {&DnsblProgressiveCache, "cbprogressivcache", K::Check},
      {&DnsblDropSlow, "fsedropslowdnsbls", K::Number},
      {&DnsblTestAll, "cbcheckallfortest", K::Check},
      // Scoring
      {&ScoringEnabled, "cbenablescoring", K::Check},
      {&ScoringNegative, "sescorespam", K::Number},
      {&ScoringPositive, "sescorewhite", K::Number},
      // White and black lists
      {&WhitelistEnabled, "cbwlenabled", K::Check},
      {&WhitelistDoAutoWhite, "cbautowhitelist", K::Check},
      {&WhitelistAutoWhite, "seautowhitelist", K::Number},
      {&WhitelistCleanAuto, "secleanup", K::Number},
      {&WhitelistAutoWhiteSend, "cbautowhitesendaddr", K::Check},
      {&BlacklistEnabled, "cbblenabled", K::Check},
      // Searchfilter and its special settings
      {&SearchexpreEnabled, "cbsearchexpr", K::Check},
      {&SearchexpreAnyway, "cbprocessfilternayway", K::Check},
      {&SearchexpreCanKill, "cbfiltercandeletemail", K::Check},
      {&SearchexpreLogUsage, "cblogfilterusage", K::Check},
      // Scripting
      {&UsescriptingEnabled, "cbscriptingenabled", K::Check},
      {&UsescriptingFolder, "edscriptfolder", K::Text},
      // GeoIP
      {&GeoipEnabled, "cbgeoipenable", K::Check},
      // BLAST
      {&TsalbEnabled, "cbblastenable", K::Check},
      {&TsalbMinNeeded, "cbminmessagelimit", K::Check},
      {&TsalbMinAmount, "fsminamount", K::Number},
      {&TsalbNoSpamScoreOnly, "cbnotspamSConly", K::Check},
      {&TsalbBlastScorePoints, "fsblastscorepoints", K::Number},
      {&TsalbCombineFiles, "cbcombinedatafiles", K::Check},
      {&TsalbCombineDelay, "fscombinedelay", K::Number},
      {&TsalbCombinedPerFile, "fsmaxcombinedperfile", K::Number},
      {&TsalbGrahamSpam, "ffgrahamspam", K::Float},
      {&TsalbDoExpire, "cbdoexpire", K::Check},
      {&TsalbExpireDays, "fsexpiredays", K::Number},
      {&TsalbInspectToken, "fsebaytokeninspect", K::Number},
      {&TsalbLimitMaxMessages, "cblimitblastitems", K::Check},
      {&TsalbMaxMessageLimit, "fsemaxmessages", K::Number},
      {&TsalbBlastingFrequency, "fsprocessblast", K::Number},
      {&TsalbStopLearning, "cbblaststoplearning", K::Check},
      {&TsalbLearnOnlyTextPart, "rblearnonlytextpart", K::Check},
      // Languages
      {&LanguagecheckEnabled, "cblcenabled", K::Check},
      {&LanguagecheckScore, "fslanguagescore", K::Number},
      // Duplicates
      {&DupecheckerEnabled, "cbcheckdupes", K::Check},
      {&DupecheckerAge, "semidage", K::Number},
      {&DupecheckerGranularity, "semidgranul", K::Number},
      {&DupecheckerInstantDel, "cbinstantlydeletedupes", K::Check},
      // Special settings
      {&SpecialCheckFlags, "cbnocheckUnread", K::Bit, checkBit(TCheckFlag::Unread)},
      {&SpecialCheckFlags, "cbnocheckRead", K::Bit, checkBit(TCheckFlag::Read)},
      {&SpecialCheckFlags, "cbnocheckPrivate", K::Bit, checkBit(TCheckFlag::Private)},
      {&SpecialCheckFlags, "cbnocheckConfidence", K::Bit, checkBit(TCheckFlag::Confidential)},
      {&SpecialCheckFlags, "cbnocheckHighImp", K::Bit, checkBit(TCheckFlag::HighImportance)},
      {&SpecialCheckFlags, "cbnocheckLowImp", K::Bit, checkBit(TCheckFlag::LowImportance)},
      {&SpecialCheckFlags, "cbnocheckNormalImp", K::Bit, checkBit(TCheckFlag::NormalImportance)},
      {&SpecialCheckFlags, "cbnocheckPersonal", K::Bit, checkBit(TCheckFlag::Personal)},
      {&SpecialProcessingOrder, "lbprocessorder", K::Lines},
      {&FeedbackloopEnabled, "cbfeedbackloop", K::Check},
      // Message security
      {&MsgsecureEnabled, "cbmessagesecurity", K::Check},
      {&MsgsecureHtmlConvert, "rghtmlhandling", K::RadioIndex},
      {&MsgsecureDontSecWhite, "cbdontsecurewhites", K::Check},
      {&MsgsecureDontSecAuto, "cbdontsecureautowhites", K::Check},
      {&MsgsecureOnlySpam, "chsecureonlyspam", K::Check},
      {&MsgsecurePhishing, "cbPhishingProtect", K::Check},
      {&MsgsecureSecureType, "cbsecuretype", K::Check},
      // Interface and compatibility
      {&ExtraoptionLanguage, "cblanguages", K::ComboText},
      {&ExtraoptionDisCaption, "cbdisablecapsupport", K::Check},
      {&ExtraoptionDisPullDown, "cbdisablepulldown", K::Check},
      {&ExtraoptionDisToolBar, "cbdisabletoolbar", K::Check},
      {&ExtraoptionDisClipboard, "cbdisableclipboard", K::Check},
      {&ExtraoptionOldIcons, "cbuseol2kinOLXP", K::Check},
      {&ExtraoptionRudeKill, "cbrudetermination", K::Check},
      {&ExtraoptionCheckDelay, "fsedelayedchecking", K::Number},
      {&ExtraoptionMemoryDiscard, "sememorydiscard", K::Number},
      {&ExtraoptionStartupDelay, "fsedelaystartup", K::Number},
      {&ThreadpriosWorker, "cbthreadprioworker", K::ComboIndex, 1},
      {&ThreadpriosBlaster, "cbthreadprioblaster", K::ComboIndex, 1},
      {&ThreadpriosResolver, "cbthreadprioresolver", K::ComboIndex, 1},
      // more Spam folders options
      {&MorespamDistribution, "rgspamdistribution", K::RadioIndex},
      {&MorespamDistriType, "rgtreetype", K::RadioIndex},
      {&MorespamProfileName, "cbincludeprofilename", K::Check},
      {&MorespamPlaySound, "cbplaysoundfile", K::Check},
      {&MorespamMailSound, "edfilenamesound", K::Text},
      // Statistics
      {&StatisticsAutoDaily, "cbcreatedaily", K::Check},
      {&StatisticsMaxAge, "fsmaxstatsiticsage", K::Number},
  };
  // clang-format on
  return bindings;
}

void TKeyBinder::Attach(QWidget* Root, const std::vector<TKeyBinding>& Bindings) {
  m_bound.clear();
  for (const TKeyBinding& b : Bindings) {
    auto* control = Root->findChild<QWidget*>(QString::fromLatin1(b.Control));
    if (control) m_bound.push_back({b, control, {}});
  }
}

QWidget* TKeyBinder::Control(const TUserIniKey& Key) const {
  for (const Bound& b : m_bound)
    if (b.binding.Key == &Key) return b.control;
  return nullptr;
}

int TKeyBinder::BoundCount() const {
  return static_cast<int>(m_bound.size());
}

void TKeyBinder::Load(const TSettingsData& Data) {
  for (Bound& b : m_bound) load(b, Data);
}

void TKeyBinder::Save(TSettingsData& Data) const {
  for (const Bound& b : m_bound) save(b, Data);
}

void TKeyBinder::Show(const TSettingsData& Data, const TUserIniKey& Key) {
  for (Bound& b : m_bound)
    if (b.binding.Key == &Key) load(b, Data);
}

void TKeyBinder::Store(TSettingsData& Data, const TUserIniKey& Key) const {
  for (const Bound& b : m_bound)
    if (b.binding.Key == &Key) save(b, Data);
}

void TKeyBinder::load(Bound& b, const TSettingsData& data) {
  QWidget* w = b.control;
  if (!w) return;
  const TUserIniKey& key = *b.binding.Key;
  const std::string value = data.Value(key);
  switch (b.binding.Kind) {
    case K::Check:
      if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setChecked(data.Bool(key));
      break;
    case K::Bit:
      if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setChecked((data.Int(key) & b.binding.Arg) != 0);
      break;
    case K::ComboIndex:
      if (auto* combo = qobject_cast<QComboBox*>(w)) {
        const int index = data.Int(key) - b.binding.Arg;
        if (index >= 0 && index < combo->count()) combo->setCurrentIndex(index);
      }
      break;
    case K::RadioIndex: {
      const auto list = radios(w);
      const int index = data.Int(key);
      if (index >= 0 && index < list.size()) list[index]->setChecked(true);
      break;
    }
    case K::Lines:
      if (auto* list = qobject_cast<QListWidget*>(w)) {
        list->clear();
        for (const auto& part : SplitString(value, '#'))
          if (!part.empty()) list->addItem(ansiToQString(part));
      }
      break;
    case K::Number:
      if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        spin->setValue(data.Int(key));
        break;
      }
      [[fallthrough]];
    case K::Text:
    case K::Float:
    case K::ComboText:
      setText(w, ansiToQString(value));
      break;
  }
  b.loaded = state(w, b.binding.Kind);
}

void TKeyBinder::save(const Bound& b, TSettingsData& data) const {
  QWidget* w = b.control;
  if (!w) return;
  const QVariant now = state(w, b.binding.Kind);
  if (now == b.loaded) return;
  const TUserIniKey& key = *b.binding.Key;
  switch (b.binding.Kind) {
    case K::Check:
      data.SetBool(key, now.toBool());
      break;
    case K::Bit: {
      const int32_t bits = data.Int(key);
      data.SetInt(key, now.toBool() ? (bits | b.binding.Arg) : (bits & ~b.binding.Arg));
      break;
    }
    case K::ComboIndex:
      if (now.toInt() >= 0) data.SetInt(key, now.toInt() + b.binding.Arg);
      break;
    case K::RadioIndex:
      if (now.toInt() >= 0) data.SetInt(key, now.toInt());
      break;
    case K::Lines: {
      std::vector<std::string> parts;
      for (const QString& item : now.toStringList()) parts.push_back(qStringToAnsi(item));
      data.SetValue(key, JoinStrings(parts, "#"));
      break;
    }
    case K::ComboText:
      if (auto* combo = qobject_cast<QComboBox*>(w))
        data.SetValue(key, qStringToAnsi(combo->currentText()));
      break;
    case K::Number:
      data.SetInt(key, now.typeId() == QMetaType::Int
                           ? now.toInt()
                           : StrToInt64Def(qStringToAnsi(now.toString()), data.Int(key)));
      break;
    case K::Text:
    case K::Float:
      data.SetValue(key, qStringToAnsi(now.toString()));
      break;
  }
}

}  // namespace vel
