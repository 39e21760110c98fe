// Command bars of explorer and inspector windows: bars, pop-ups, buttons and their faces.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mailhost/api/dispatch.h"
#include "mailhost/api/events.h"

namespace mailhost {

class CommandBar;
class CommandBarControls;

enum MsoControlType { msoControlButton = 1, msoControlPopup = 10 };
enum MsoButtonStyle {
  msoButtonAutomatic = 0,
  msoButtonIcon = 1,
  msoButtonCaption = 2,
  msoButtonIconAndCaption = 3
};
enum MsoBarPosition {
  msoBarLeft = 0,
  msoBarTop = 1,
  msoBarRight = 2,
  msoBarBottom = 3,
  msoBarFloating = 4,
  msoBarPopup = 5,
  msoBarMenuBar = 6
};

// A button face: `width` x `height` pixels, 0xRRGGBB each, rows top to bottom.
class PictureDisp final : public Dispatch {
 public:
  PictureDisp(int width, int height, std::vector<std::uint32_t> pixels);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  const std::vector<std::uint32_t>& Pixels() const { return m_pixels; }

  bool HasMember(std::string_view name) const override;
  Variant GetProperty(std::string_view name) override;

 private:
  const int m_width;
  const int m_height;
  const std::vector<std::uint32_t> m_pixels;
};

class CommandBarControl : public Dispatch {
 public:
  virtual int Type() = 0;  // MsoControlType
  virtual int Id() = 0;
  virtual int Index() = 0;
  virtual std::string Caption() = 0;
  virtual void SetCaption(const std::string& v) = 0;
  virtual std::string TooltipText() = 0;
  virtual void SetTooltipText(const std::string& v) = 0;
  virtual std::string Tag() = 0;
  virtual void SetTag(const std::string& v) = 0;
  virtual bool Enabled() = 0;
  virtual void SetEnabled(bool v) = 0;
  virtual bool BeginGroup() = 0;
  virtual void SetBeginGroup(bool v) = 0;
  virtual bool Visible() = 0;
  virtual void SetVisible(bool v) = 0;
  virtual bool Temporary() = 0;
  virtual std::shared_ptr<CommandBar> Parent() = 0;
  virtual void Delete() = 0;
  // Runs the control as a click would (the Click event of a button first).
  virtual void Execute() = 0;
};

// Raises _CommandBarButtonEvents (Click) through its connection point.
class CommandBarButton : public CommandBarControl, public ConnectionPointContainer {
 public:
  virtual int Style() = 0;  // MsoButtonStyle
  virtual void SetStyle(int v) = 0;
  // Takes the face from the bitmap on the host clipboard; fails when there is none.
  virtual void PasteFace() = 0;
  virtual std::shared_ptr<PictureDisp> Picture() = 0;
  virtual void SetPicture(std::shared_ptr<PictureDisp> v) = 0;
  virtual std::shared_ptr<PictureDisp> Mask() = 0;
  virtual void SetMask(std::shared_ptr<PictureDisp> v) = 0;
  // The face in use (Picture or the pasted face), null when none.
  virtual std::shared_ptr<PictureDisp> Face() = 0;
};

class CommandBarPopup : public CommandBarControl {
 public:
  virtual std::shared_ptr<mailhost::CommandBarControls> Controls() = 0;
};

class CommandBarControls : public Dispatch {
 public:
  virtual int Count() = 0;
  // 1-based index; HostError when out of range.
  virtual std::shared_ptr<CommandBarControl> Item(int index) = 0;
  // By caption (case-insensitive); HostError when none has it.
  virtual std::shared_ptr<CommandBarControl> Item(const std::string& caption) = 0;
  // type msoControlButton or msoControlPopup; `before` 1-based or empty for the end.
  virtual std::shared_ptr<CommandBarControl> Add(int type, const Variant& id = {},
                                                 const Variant& parameter = {},
                                                 const Variant& before = {},
                                                 bool temporary = false) = 0;
};

class CommandBar : public Dispatch {
 public:
  virtual std::string Name() = 0;
  virtual int Index() = 0;
  virtual bool BuiltIn() = 0;
  virtual int Position() = 0;  // MsoBarPosition
  virtual void SetPosition(int v) = 0;
  virtual bool Visible() = 0;
  virtual void SetVisible(bool v) = 0;
  virtual bool Temporary() = 0;
  virtual std::shared_ptr<mailhost::CommandBarControls> Controls() = 0;
  // Built-in bars cannot be deleted.
  virtual void Delete() = 0;
};

// The bars of one window. The built-in bars "Menu Bar" and "Standard" always exist; a bar
// added with temporary false is kept across runs of the host.
class CommandBars : public Dispatch {
 public:
  virtual int Count() = 0;
  virtual std::shared_ptr<CommandBar> Item(int index) = 0;
  // By name (case-insensitive); HostError when there is no such bar.
  virtual std::shared_ptr<CommandBar> Item(const std::string& name) = 0;
  virtual std::shared_ptr<CommandBar> Add(const Variant& name = {}, const Variant& position = {},
                                          const Variant& menuBar = {}, bool temporary = false) = 0;
};

}  // namespace mailhost
