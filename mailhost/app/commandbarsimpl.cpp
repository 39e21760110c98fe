/*
 * Implements command bars for the host's windows: a CommandBarsImpl per window kind owns its bars,
 * each CommandBarImpl owns a CommandBarControlsImpl, and controls are ButtonImpl or PopupImpl
 * objects on ControlBase, a popup holding a nested collection for the same bar. A control change
 * goes to its collection, then its bar, then by weak reference to the bars object, which saves
 * user bars through CommandBarStore and notifies the view listener. Saved bars are tab-separated
 * lines in a profile file, a bar line followed by its control lines. Bars and the bars collection
 * need init() after make_shared, and the host lock guards their state.
 */
#include "mailhost/app/commandbarsimpl.h"

#include <fstream>
#include <sstream>

#include "core/base/atomicfile.h"
#include "mailhost/app/host.h"

namespace mailhost {
namespace {

constexpr const char* kMenuBar = "Menu Bar";
constexpr const char* kStandard = "Standard";
// Files larger than 1 MiB are ignored by load(), which then yields no bars.
constexpr std::size_t kMaxBarsFile = 1024 * 1024;

// Escapes backslash, tab, newline and carriage return, so a field never holds the tab that
// separates fields or the line break that ends a record; a tab inside a caption is written as
// backslash and t.
std::string escapeField(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

std::string unescapeField(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      // t, n and r map back to control characters, and any other escaped character stands for
      // itself, so a doubled backslash yields one; a lone trailing backslash is kept as it is.
      out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits on raw tabs before unescaping, so escaped tabs inside a field survive; an empty line
// gives one empty field and a trailing tab adds an empty last field.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == '\t') {
      out.push_back(unescapeField(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(unescapeField(cur));
  return out;
}

int toIntOr(const std::string& s, int fallback) {
  try {
    // stoi reads leading digits, so "12x" gives 12; no digits or an out-of-range value gives the
    // fallback.
    return std::stoi(s);
  } catch (...) {
    return fallback;
  }
}

// Shared by buttons and pop-ups.
template <class Self, class I>
class ControlBase : public DispatchImpl<Self, I> {
 public:
  ControlBase(std::shared_ptr<Host> host, std::weak_ptr<CommandBarImpl> bar,
              std::weak_ptr<CommandBarControlsImpl> owner, int type, int id, bool temporary)
      : m_host(std::move(host)),
        m_bar(std::move(bar)),
        m_owner(std::move(owner)),
        m_type(type),
        m_id(id),
        m_temporary(temporary) {}

  // Type, Id and Temporary are fixed at construction and, unlike the other properties, still
  // readable after Delete.
  int Type() override { return m_type; }
  int Id() override { return m_id; }
  // One-based position in the owner's current list; 0 once the owner is gone or the control is no
  // longer in its list.
  int Index() override {
    std::lock_guard lock(m_host->lock());
    if (auto o = m_owner.lock()) {
      auto l = o->list();
      for (std::size_t i = 0; i < l.size(); ++i)
        if (l[i].get() == this) return static_cast<int>(i + 1);
    }
    return 0;
  }
  std::string Caption() override { return get(m_caption); }
  void SetCaption(const std::string& v) override { set(m_caption, v); }
  std::string TooltipText() override {
    std::lock_guard lock(m_host->lock());
    alive();
    // An empty tooltip falls back to the caption, which is also what persist() saves and init()
    // compares against.
    return m_tooltip.empty() ? m_caption : m_tooltip;
  }
  void SetTooltipText(const std::string& v) override { set(m_tooltip, v); }
  std::string Tag() override { return get(m_tag); }
  void SetTag(const std::string& v) override { set(m_tag, v); }
  bool Enabled() override { return get(m_enabled); }
  void SetEnabled(bool v) override { set(m_enabled, v); }
  bool BeginGroup() override { return get(m_beginGroup); }
  void SetBeginGroup(bool v) override { set(m_beginGroup, v); }
  bool Visible() override { return get(m_visible); }
  void SetVisible(bool v) override { set(m_visible, v); }
  bool Temporary() override { return m_temporary; }
  std::shared_ptr<CommandBar> Parent() override {
    std::lock_guard lock(m_host->lock());
    alive();
    return m_bar.lock();
  }
  void Delete() override {
    std::lock_guard lock(m_host->lock());
    alive();
    // Marked first, so later calls through any reference fail in alive(); remove() then drops it
    // from the list and reports the change.
    m_deleted = true;
    if (auto o = m_owner.lock()) o->remove(this);
  }

  bool deleted() const { return m_deleted; }

 protected:
  // get, set and the other guarded accessors call this, so a deleted control throws E_FAIL instead
  // of answering.
  void alive() const {
    if (m_deleted) throw HostError(E_FAIL, "the control has been deleted");
  }
  template <class T>
  T get(const T& field) {
    std::lock_guard lock(m_host->lock());
    alive();
    return field;
  }
  template <class T>
  void set(T& field, const T& v) {
    std::lock_guard lock(m_host->lock());
    alive();
    field = v;
    // Temporary controls pass persist as false, so they refresh the view but ask for no save.
    if (auto o = m_owner.lock()) o->changed(!m_temporary);
  }

  const std::shared_ptr<Host> m_host;
  const std::weak_ptr<CommandBarImpl> m_bar;
  const std::weak_ptr<CommandBarControlsImpl> m_owner;
  const int m_type;
  const int m_id;
  const bool m_temporary;
  std::string m_caption, m_tooltip, m_tag;
  bool m_enabled = true, m_beginGroup = false, m_visible = true, m_deleted = false;

 public:
  // Common members by name.
  static void addCommon(std::vector<typename Members<Self>::Entry>& e) {
    using M = Members<Self>;
    e.push_back({"Type", [](Self& s) { return Variant(s.Type()); }});
    e.push_back({"Id", [](Self& s) { return Variant(s.Id()); }});
    e.push_back({"Index", [](Self& s) { return Variant(s.Index()); }});
    e.push_back({"Caption", [](Self& s) { return Variant(s.Caption()); },
                 [](Self& s, const Variant& v) { s.SetCaption(v.toString()); }});
    e.push_back({"TooltipText", [](Self& s) { return Variant(s.TooltipText()); },
                 [](Self& s, const Variant& v) { s.SetTooltipText(v.toString()); }});
    e.push_back({"Tag", [](Self& s) { return Variant(s.Tag()); },
                 [](Self& s, const Variant& v) { s.SetTag(v.toString()); }});
    e.push_back({"Enabled", [](Self& s) { return Variant(s.Enabled()); },
                 [](Self& s, const Variant& v) { s.SetEnabled(v.toBool()); }});
    e.push_back({"BeginGroup", [](Self& s) { return Variant(s.BeginGroup()); },
                 [](Self& s, const Variant& v) { s.SetBeginGroup(v.toBool()); }});
    e.push_back({"Visible", [](Self& s) { return Variant(s.Visible()); },
                 [](Self& s, const Variant& v) { s.SetVisible(v.toBool()); }});
    e.push_back({"Temporary", [](Self& s) { return Variant(s.Temporary()); }});
    e.push_back({"Parent", [](Self& s) { return Variant(s.Parent()); }});
    e.push_back({"Delete", nullptr, nullptr, voidCall<&Self::Delete>});
    // Execute resolves to Self's own override: the click for buttons, nothing for popups.
    e.push_back({"Execute", nullptr, nullptr, voidCall<&Self::Execute>});
    (void)sizeof(M);
  }
};

class ButtonImpl final : public ControlBase<ButtonImpl, CommandBarButton> {
 public:
  using ControlBase::ControlBase;
  static const Members<ButtonImpl>& members() {
    static const Members<ButtonImpl> m = [] {
      std::vector<Members<ButtonImpl>::Entry> e;
      addCommon(e);
      e.push_back({"Style", [](ButtonImpl& s) { return Variant(s.Style()); },
                   [](ButtonImpl& s, const Variant& v) { s.SetStyle(v.toInt()); }});
      e.push_back({"Picture", [](ButtonImpl& s) { return Variant(s.Picture()); },
                   [](ButtonImpl& s, const Variant& v) {
                     // Setting Nothing clears the picture; anything else must query to
                     // PictureDisp.
                     s.SetPicture(v.isNothing() ? nullptr : QueryInterface<PictureDisp>(v));
                   }});
      e.push_back({"Mask", [](ButtonImpl& s) { return Variant(s.Mask()); },
                   [](ButtonImpl& s, const Variant& v) {
                     s.SetMask(v.isNothing() ? nullptr : QueryInterface<PictureDisp>(v));
                   }});
      e.push_back({"PasteFace", nullptr, nullptr, voidCall<&ButtonImpl::PasteFace>});
      return Members<ButtonImpl>(e);
    }();
    return m;
  }

  int Style() override { return get(m_style); }
  void SetStyle(int v) override { set(m_style, v); }
  void PasteFace() override {
    std::lock_guard lock(m_host->lock());
    alive();
    // Only the face is replaced, from the clipboard bitmap; without one this throws and the face
    // stays as it was.
    auto bmp = m_host->services().GetClipboard().Bitmap();
    if (!bmp) throw HostError(E_FAIL, "no picture on the clipboard");
    set(m_face, bmp);
  }
  std::shared_ptr<PictureDisp> Picture() override { return get(m_picture); }
  void SetPicture(std::shared_ptr<PictureDisp> v) override {
    std::lock_guard lock(m_host->lock());
    // Setting the picture also replaces the face, so whichever of PasteFace and SetPicture ran
    // last decides what Face returns.
    m_face = v;
    set(m_picture, v);
  }
  std::shared_ptr<PictureDisp> Mask() override { return get(m_mask); }
  void SetMask(std::shared_ptr<PictureDisp> v) override { set(m_mask, v); }
  // Face has no entry in the name table, so late-bound callers cannot read it.
  std::shared_ptr<PictureDisp> Face() override { return get(m_face); }
  void Execute() override;
  std::shared_ptr<ConnectionPoint> FindConnectionPoint(const Guid& eventIid) override {
    return connectionPointFor(eventIid, m_point);
  }

  // Host side: the host command the button runs after an uncancelled click.
  void setCommand(std::string command, std::weak_ptr<Dispatch> window) {
    m_command = std::move(command);
    m_window = std::move(window);
  }

 private:
  const std::shared_ptr<ConnectionPointImpl> m_point =
      std::make_shared<ConnectionPointImpl>(iid::CommandBarButtonEvents);
  int m_style = msoButtonAutomatic;
  std::shared_ptr<PictureDisp> m_picture, m_mask, m_face;
  std::string m_command;  // set once, before the button is handed out
  // Weak, so a button does not keep its window alive; once the window is gone the command runs
  // with a null window.
  std::weak_ptr<Dispatch> m_window;
};

void ButtonImpl::Execute() {
  {
    std::lock_guard lock(m_host->lock());
    // Only the deleted check runs under the lock; it is released before the UI thread is asked to
    // run the click.
    alive();
  }
  auto self = std::static_pointer_cast<ButtonImpl>(shared_from_this());
  // Captures a shared pointer, so the button stays alive until the click has run.
  auto click = [self] {
    std::vector<Variant> args{Variant(std::static_pointer_cast<CommandBarButton>(self)),
                              Variant(false)};
    // Argument 1 starts as false and is read back after firing; the size check guards that read if
    // a sink changed the vector.
    self->m_point->fire(dispid::Click, args);
    // A sink's cancel (the by-reference second argument) keeps the built-in action from running.
    const bool cancelled = args.size() > 1 && args[1].toBool();
    // Buttons added through Add have no command, so only their Click event fires.
    if (!cancelled && !self->m_command.empty())
      self->m_host->runCommand(self->m_command, self->m_window.lock());
  };
  m_host->loop().runOnUiThread(click);
}

class PopupImpl final : public ControlBase<PopupImpl, CommandBarPopup> {
 public:
  PopupImpl(std::shared_ptr<Host> host, std::weak_ptr<CommandBarImpl> bar,
            std::weak_ptr<CommandBarControlsImpl> owner, int id, bool temporary)
      : ControlBase(host, bar, std::move(owner), msoControlPopup, id, temporary),
        m_controls(std::make_shared<CommandBarControlsImpl>(host, bar)) {}
  static const Members<PopupImpl>& members() {
    static const Members<PopupImpl> m = [] {
      std::vector<Members<PopupImpl>::Entry> e;
      addCommon(e);
      e.push_back({"Controls", [](PopupImpl& s) { return Variant(s.Controls()); }});
      return Members<PopupImpl>(e);
    }();
    return m;
  }
  std::shared_ptr<mailhost::CommandBarControls> Controls() override {
    std::lock_guard lock(m_host->lock());
    alive();
    return m_controls;
  }
  // A popup has no action of its own.
  void Execute() override {}

 private:
  const std::shared_ptr<CommandBarControlsImpl> m_controls;
};

}  // namespace

// ---- persistence -----------------------------------------------------------------------

CommandBarStore::CommandBarStore(std::filesystem::path profileDir)
    : m_file(std::move(profileDir) / kFileName) {}

std::vector<std::pair<std::string, SavedBar>> CommandBarStore::load() {
  std::vector<std::pair<std::string, SavedBar>> out;
  std::error_code ec;
  // A missing file, one whose size cannot be read, or one over the limit gives no bars.
  if (!std::filesystem::exists(m_file, ec) || std::filesystem::file_size(m_file, ec) > kMaxBarsFile)
    return out;
  std::ifstream in(m_file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // Tolerates CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto f = splitTabs(line);
    // Example: "bar", "explorer", "My Bar", "1", "1" joined by tabs is a visible bar of kind
    // explorer named My Bar at position 1; lines with other first fields, such as the header, are
    // skipped.
    if (f.size() >= 5 && f[0] == "bar") {
      SavedBar b;
      b.name = f[2];
      b.position = toIntOr(f[3], msoBarTop);
      b.visible = f[4] == "1";
      out.emplace_back(f[1], b);
    } else if (f.size() >= 6 && f[0] == "control" && !out.empty()) {
      SavedControl c;
      c.type = toIntOr(f[1], msoControlButton);
      c.caption = f[2];
      c.tooltip = f[3];
      c.tag = f[4];
      c.style = toIntOr(f[5], 0);
      out.back().second.controls.push_back(c);
    }
  }
  return out;
}

std::vector<SavedBar> CommandBarStore::bars(const std::string& kind) {
  // Re-reads the whole file on every call and keeps only bars of the given kind, in file order.
  std::lock_guard lock(m_mutex);
  std::vector<SavedBar> out;
  for (auto& [k, b] : load())
    if (k == kind) out.push_back(b);
  return out;
}

void CommandBarStore::save(const std::string& kind, const std::vector<SavedBar>& bars) {
  std::lock_guard lock(m_mutex);
  // The existing file is read back so that bars of other kinds are rewritten unchanged, ahead of
  // this kind's new list.
  auto all = load();
  std::ostringstream text;
  text << "# mailhost command bars\n";
  auto write = [&](const std::string& k, const SavedBar& b) {
    text << "bar\t" << escapeField(k) << '\t' << escapeField(b.name) << '\t' << b.position << '\t'
         << (b.visible ? 1 : 0) << '\n';
    for (const auto& c : b.controls)
      text << "control\t" << c.type << '\t' << escapeField(c.caption) << '\t'
           << escapeField(c.tooltip) << '\t' << escapeField(c.tag) << '\t' << c.style << '\n';
  };
  for (auto& [k, b] : all)
    if (k != kind) write(k, b);
  for (const auto& b : bars) write(kind, b);
  try {
    // Written atomically; a file error is reported as STG_E_MEDIUMFULL.
    vel::WriteFileAtomic(m_file.string(), text.str());
  } catch (const vel::EFileError& e) {
    throw HostError(STG_E_MEDIUMFULL, e.what());
  }
}

// ---- controls collection ---------------------------------------------------------------

CommandBarControlsImpl::CommandBarControlsImpl(std::shared_ptr<Host> host,
                                               std::weak_ptr<CommandBarImpl> bar)
    : m_host(std::move(host)), m_bar(std::move(bar)) {}

const Members<CommandBarControlsImpl>& CommandBarControlsImpl::members() {
  using S = CommandBarControlsImpl;
  static const Members<S> m = collectionMembers<S>({
      {"Add", nullptr, nullptr,
       [](S& s, std::vector<Variant>& a) {
         // Arguments are type, id, parameter, before and temporary; an empty type means a button
         // and an empty temporary means false.
         int type = argAt(a, 0).isEmpty() ? msoControlButton : argAt(a, 0).toInt();
         bool temp = argAt(a, 4).isEmpty() ? false : argAt(a, 4).toBool();
         return Variant(s.Add(type, argAt(a, 1), argAt(a, 2), argAt(a, 3), temp));
       }},
  });
  return m;
}

int CommandBarControlsImpl::Count() {
  std::lock_guard lock(m_host->lock());
  return static_cast<int>(m_controls.size());
}

std::shared_ptr<CommandBarControl> CommandBarControlsImpl::Item(int index) {
  std::lock_guard lock(m_host->lock());
  if (index < 1 || index > static_cast<int>(m_controls.size()))
    throw HostError(DISP_E_BADINDEX, "no control at index " + std::to_string(index));
  return m_controls[static_cast<std::size_t>(index - 1)];
}

std::shared_ptr<CommandBarControl> CommandBarControlsImpl::Item(const std::string& caption) {
  std::lock_guard lock(m_host->lock());
  for (auto& c : m_controls)
    if (SameName(c->Caption(), caption)) return c;
  throw HostError(DISP_E_BADINDEX, "no control named " + caption);
}

std::shared_ptr<CommandBarControl> CommandBarControlsImpl::Add(int type, const Variant& id,
                                                               const Variant&,
                                                               const Variant& before,
                                                               bool temporary) {
  std::lock_guard lock(m_host->lock());
  auto self = std::static_pointer_cast<CommandBarControlsImpl>(shared_from_this());
  // A missing id becomes 1.
  int cid = id.isEmpty() ? 1 : id.toInt();
  std::shared_ptr<CommandBarControl> c;
  if (type == msoControlButton)
    c = std::make_shared<ButtonImpl>(m_host, m_bar, self, msoControlButton, cid, temporary);
  else if (type == msoControlPopup)
    c = std::make_shared<PopupImpl>(m_host, m_bar, self, cid, temporary);
  else
    throw HostError(E_INVALIDARG, "unsupported control type " + std::to_string(type));
  // Before is one-based and honoured only in range: with 3 controls, before 2 inserts at position
  // 1 so the new control becomes item 2, while before 0 or 9 appends.
  std::size_t pos = m_controls.size();
  if (!before.isEmpty()) {
    int b = before.toInt();
    if (b >= 1 && b <= static_cast<int>(m_controls.size())) pos = static_cast<std::size_t>(b - 1);
  }
  m_controls.insert(m_controls.begin() + static_cast<std::ptrdiff_t>(pos), c);
  // Reported after inserting; a temporary control refreshes the view without a save.
  changed(!temporary);
  return c;
}

std::shared_ptr<CommandBarButton> CommandBarControlsImpl::addBuiltIn(
    const std::string& caption, const std::string& tooltip, const std::string& command, int id,
    std::weak_ptr<Dispatch> window) {
  std::lock_guard lock(m_host->lock());
  auto self = std::static_pointer_cast<CommandBarControlsImpl>(shared_from_this());
  // Built-in buttons are not temporary, but they sit on built-in bars, whose changes
  // CommandBarImpl::changed never marks for saving.
  auto b = std::make_shared<ButtonImpl>(m_host, m_bar, self, msoControlButton, id, false);
  b->setCommand(command, std::move(window));
  b->SetCaption(caption);
  if (!tooltip.empty()) b->SetTooltipText(tooltip);
  // Appended without a change report of its own; the caption and tooltip setters above already
  // reported through the bar.
  m_controls.push_back(b);
  return b;
}

std::shared_ptr<CommandBarPopup> CommandBarControlsImpl::addBuiltInPopup(const std::string& caption,
                                                                         int id) {
  std::lock_guard lock(m_host->lock());
  auto self = std::static_pointer_cast<CommandBarControlsImpl>(shared_from_this());
  auto p = std::make_shared<PopupImpl>(m_host, m_bar, self, id, false);
  p->SetCaption(caption);
  m_controls.push_back(p);
  return p;
}

std::vector<std::shared_ptr<CommandBarControl>> CommandBarControlsImpl::list() {
  std::lock_guard lock(m_host->lock());
  // Returns a copy, so callers may iterate while controls are added or removed.
  return m_controls;
}

void CommandBarControlsImpl::remove(const CommandBarControl* control) {
  std::lock_guard lock(m_host->lock());
  for (auto it = m_controls.begin(); it != m_controls.end(); ++it) {
    if (it->get() == control) {
      // Read before erase, which invalidates the iterator and drops the collection's reference to
      // the control.
      bool temp = (*it)->Temporary();
      m_controls.erase(it);
      changed(!temp);
      return;
    }
  }
}

void CommandBarControlsImpl::changed(bool persist) {
  // Nothing is reported once the bar has gone.
  if (auto b = m_bar.lock()) b->changed(persist);
}

// ---- bar -------------------------------------------------------------------------------

CommandBarImpl::CommandBarImpl(std::shared_ptr<Host> host, std::string name, bool builtIn,
                               bool temporary, std::function<void(bool)> onChange)
    : m_host(std::move(host)),
      m_name(std::move(name)),
      m_builtIn(builtIn),
      m_temporary(temporary),
      m_onChange(std::move(onChange)) {}

// Separate from the constructor because shared_from_this cannot be used until a shared_ptr owns
// the bar.
void CommandBarImpl::init() {
  m_controls = std::make_shared<CommandBarControlsImpl>(
      m_host, std::static_pointer_cast<CommandBarImpl>(shared_from_this()));
}

const Members<CommandBarImpl>& CommandBarImpl::members() {
  using S = CommandBarImpl;
  static const Members<S> m{
      {"Name", [](S& s) { return Variant(s.Name()); }},
      {"Index", [](S& s) { return Variant(s.Index()); }},
      {"BuiltIn", [](S& s) { return Variant(s.BuiltIn()); }},
      {"Position", [](S& s) { return Variant(s.Position()); },
       [](S& s, const Variant& v) { s.SetPosition(v.toInt()); }},
      {"Visible", [](S& s) { return Variant(s.Visible()); },
       [](S& s, const Variant& v) { s.SetVisible(v.toBool()); }},
      {"Temporary", [](S& s) { return Variant(s.Temporary()); }},
      {"Controls", [](S& s) { return Variant(s.Controls()); }},
      {"Delete", nullptr, nullptr, voidCall<&S::Delete>},
  };
  return m;
}

std::string CommandBarImpl::Name() {
  return m_name;
}

int CommandBarImpl::Position() {
  std::lock_guard lock(m_host->lock());
  return m_position;
}

void CommandBarImpl::SetPosition(int v) {
  std::lock_guard lock(m_host->lock());
  m_position = v;
  changed();
}

bool CommandBarImpl::Visible() {
  std::lock_guard lock(m_host->lock());
  return m_visible;
}

void CommandBarImpl::SetVisible(bool v) {
  std::lock_guard lock(m_host->lock());
  m_visible = v;
  changed();
}

std::shared_ptr<CommandBarControls> CommandBarImpl::Controls() {
  std::lock_guard lock(m_host->lock());
  if (m_deleted) throw HostError(E_FAIL, "the bar has been deleted");
  return m_controls;
}

void CommandBarImpl::Delete() {
  std::lock_guard lock(m_host->lock());
  // Built-in bars refuse deletion; a deleted custom bar stays in m_bars, but list() leaves it out
  // and its Controls() throws.
  if (m_builtIn) throw HostError(E_ACCESSDENIED, "a built-in bar cannot be deleted");
  m_deleted = true;
  // Reported like any bar change; persist() writes only bars still listed, so a save leaves the
  // deleted bar out of the file.
  changed();
}

void CommandBarImpl::changed(bool persist) {
  // Only a bar that is neither temporary nor built-in may ask for a save; the bars object is told
  // either way, so the view refreshes.
  if (m_onChange) m_onChange(persist && !m_temporary && !m_builtIn);
}

// ---- bars ------------------------------------------------------------------------------

CommandBarsImpl::CommandBarsImpl(std::shared_ptr<Host> host, std::string kind,
                                 std::weak_ptr<Dispatch> window)
    : m_host(std::move(host)), m_kind(std::move(kind)), m_window(std::move(window)) {}

std::shared_ptr<CommandBarImpl> CommandBarsImpl::makeBar(const std::string& name, bool builtIn,
                                                         bool temporary) {
  std::weak_ptr<CommandBarsImpl> weak =
      std::static_pointer_cast<CommandBarsImpl>(shared_from_this());
  // Only a weak reference back, so a bar does not keep its bars object alive; once that is gone
  // the callback does nothing.
  auto bar = std::make_shared<CommandBarImpl>(m_host, name, builtIn, temporary, [weak](bool keep) {
    if (auto bars = weak.lock()) bars->changed(keep);
  });
  // init() gives the bar its controls collection and must follow make_shared.
  bar->init();
  return bar;
}

void CommandBarsImpl::changed(bool persist) {
  std::lock_guard lock(m_host->lock());
  // While loading, changes neither save nor notify the view.
  if (m_loading) return;
  if (persist) this->persist();
  if (m_viewListener) m_viewListener();
}

void CommandBarsImpl::setViewListener(std::function<void()> listener) {
  std::lock_guard lock(m_host->lock());
  m_viewListener = std::move(listener);
}

// An explorer's host menus and its "New" button; a message window's File menu with Close.
void CommandBarsImpl::addBuiltInControls() {
  // Relies on init() having pushed the menu bar at index 0 and the standard bar at index 1.
  auto menu = m_bars[0]->controls();
  // Kinds other than inspector and explorer keep empty built-in bars.
  if (m_kind == "inspector") {
    auto file = menu->addBuiltInPopup("File", kIdFileMenu);
    std::static_pointer_cast<CommandBarControlsImpl>(file->Controls())
        ->addBuiltIn("Close", "", kCommandClose, kIdClose, m_window);
    return;
  }
  if (m_kind != "explorer") return;
  auto file = menu->addBuiltInPopup("File", kIdFileMenu);
  auto fileItems = std::static_pointer_cast<CommandBarControlsImpl>(file->Controls());
  fileItems->addBuiltIn("Import .eml / mbox...", "", kCommandImport, kIdImport, m_window);
  fileItems->addBuiltIn("New Mail Message", "", kCommandNewMail, kIdNewMail, m_window);
  // SetBeginGroup marks Quit as the start of a group within the File menu.
  fileItems->addBuiltIn("Quit", "", kCommandQuit, kIdQuit, m_window)->SetBeginGroup(true);
  auto tools = menu->addBuiltInPopup("Tools", kIdToolsMenu);
  std::static_pointer_cast<CommandBarControlsImpl>(tools->Controls())
      ->addBuiltIn("COM Add-ins...", "", kCommandComAddins, kIdComAddins, m_window);
  m_bars[1]
      ->controls()
      ->addBuiltIn("New", "New Mail Message", kCommandNewMail, kIdNewMail, m_window)
      ->SetStyle(msoButtonIconAndCaption);
}

void CommandBarsImpl::init() {
  std::lock_guard lock(m_host->lock());
  // Set for the whole build, so the setters and Add calls below neither rewrite the file being
  // read nor notify a view.
  m_loading = true;
  m_bars.push_back(makeBar(kMenuBar, true, false));
  m_bars.back()->SetPosition(msoBarMenuBar);
  m_bars.push_back(makeBar(kStandard, true, false));
  addBuiltInControls();
  for (const auto& saved : m_host->barStore().bars(m_kind)) {
    auto bar = makeBar(saved.name, false, false);
    bar->SetPosition(saved.position);
    bar->SetVisible(saved.visible);
    for (const auto& c : saved.controls) {
      auto control = bar->controls()->Add(c.type, {}, {}, {}, false);
      control->SetCaption(c.caption);
      // A tooltip equal to the caption is the saved fallback, so it is left empty and keeps
      // following later caption changes.
      if (!c.tooltip.empty() && c.tooltip != c.caption) control->SetTooltipText(c.tooltip);
      control->SetTag(c.tag);
      // Style applies only to buttons.
      if (auto b = std::dynamic_pointer_cast<CommandBarButton>(control)) b->SetStyle(c.style);
    }
    m_bars.push_back(bar);
  }
  // Indexes are one-based in build order: Menu Bar 1, Standard 2, saved bars from 3.
  for (std::size_t i = 0; i < m_bars.size(); ++i) m_bars[i]->setIndex(static_cast<int>(i + 1));
  m_loading = false;
}

const Members<CommandBarsImpl>& CommandBarsImpl::members() {
  using S = CommandBarsImpl;
  static const Members<S> m = collectionMembers<S>({
      {"Add", nullptr, nullptr,
       [](S& s, std::vector<Variant>& a) {
         // Arguments are name, position, a third value Add ignores, and temporary, which defaults
         // to false.
         bool temp = argAt(a, 3).isEmpty() ? false : argAt(a, 3).toBool();
         return Variant(s.Add(argAt(a, 0), argAt(a, 1), argAt(a, 2), temp));
       }},
  });
  return m;
}

// Skips deleted bars, so Count, Item and persist see only live ones.
std::vector<std::shared_ptr<CommandBarImpl>> CommandBarsImpl::list() {
  std::lock_guard lock(m_host->lock());
  std::vector<std::shared_ptr<CommandBarImpl>> out;
  for (auto& b : m_bars)
    if (!b->deleted()) out.push_back(b);
  return out;
}

int CommandBarsImpl::Count() {
  return static_cast<int>(list().size());
}

std::shared_ptr<CommandBar> CommandBarsImpl::Item(int index) {
  auto l = list();
  if (index < 1 || index > static_cast<int>(l.size()))
    throw HostError(DISP_E_BADINDEX, "no command bar at index " + std::to_string(index));
  return l[static_cast<std::size_t>(index - 1)];
}

std::shared_ptr<CommandBar> CommandBarsImpl::Item(const std::string& name) {
  for (auto& b : list())
    if (SameName(b->Name(), name)) return b;
  throw HostError(DISP_E_BADINDEX, "no command bar named " + name);
}

std::shared_ptr<CommandBar> CommandBarsImpl::Add(const Variant& name, const Variant& position,
                                                 const Variant&, bool temporary) {
  std::lock_guard lock(m_host->lock());
  // The default counts deleted bars too: with only Menu Bar and Standard, the name is "Custom 3".
  std::string n = name.isEmpty() ? "Custom " + std::to_string(m_bars.size() + 1) : name.toString();
  // Names must be unique among live bars; a deleted bar's name can be reused.
  for (auto& b : list())
    if (SameName(b->Name(), n))
      throw HostError(E_INVALIDARG, "a command bar named " + n + " exists");
  auto bar = makeBar(n, false, temporary);
  bar->setIndex(static_cast<int>(list().size() + 1));
  // Loading is set around these setters so the bar is not saved before it joins m_bars; the single
  // changed() below reports it.
  m_loading = true;
  if (!position.isEmpty()) bar->SetPosition(position.toInt());
  // New bars start hidden.
  bar->SetVisible(false);
  m_loading = false;
  m_bars.push_back(bar);
  changed(!temporary);
  return bar;
}

void CommandBarsImpl::persist() {
  std::lock_guard lock(m_host->lock());
  if (m_loading) return;
  std::vector<SavedBar> saved;
  for (auto& b : list()) {
    // Built-in and temporary bars, temporary controls and deleted bars are left out of the file.
    if (b->BuiltIn() || b->Temporary()) continue;
    SavedBar s;
    s.name = b->Name();
    s.position = b->Position();
    s.visible = b->Visible();
    for (auto& c : b->controls()->list()) {
      if (c->Temporary()) continue;
      SavedControl sc;
      sc.type = c->Type();
      sc.caption = c->Caption();
      // TooltipText returns the caption when no tooltip is set, so the caption may be stored here;
      // init() skips it on load.
      sc.tooltip = c->TooltipText();
      sc.tag = c->Tag();
      if (auto btn = std::dynamic_pointer_cast<CommandBarButton>(c)) sc.style = btn->Style();
      s.controls.push_back(sc);
    }
    saved.push_back(s);
  }
  m_host->barStore().save(m_kind, saved);
}

// Breadth-first over every live bar's controls and then popup contents, matching caption, tooltip
// or tag; a top-level control therefore wins over a nested one with the same text, and null means
// nothing matched.
std::shared_ptr<CommandBarControl> findControl(CommandBarsImpl& bars, const std::string& name) {
  std::vector<std::shared_ptr<CommandBarControl>> todo;
  for (auto& b : bars.list())
    for (auto& c : b->controls()->list()) todo.push_back(c);
  for (std::size_t i = 0; i < todo.size(); ++i) {
    auto c = todo[i];
    if (SameName(c->Caption(), name) || SameName(c->TooltipText(), name) ||
        SameName(c->Tag(), name))
      return c;
    if (auto p = std::dynamic_pointer_cast<CommandBarPopup>(c))
      for (auto& sub : std::static_pointer_cast<CommandBarControlsImpl>(p->Controls())->list())
        todo.push_back(sub);
  }
  return nullptr;
}

}  // namespace mailhost
