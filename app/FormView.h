#pragma once

#include "app/ReadingsDialog.h"
#include "picture/JpegDecoder.h"
#include "shared/Frame.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvatine {

/// The form's three timers: the text display's tick, graph mode's tick and the hide after
/// start, as Timer1, Timer2 and Timer3.
enum class FormTimer { Text, Graph, Hide };

/// The three exclusive mode buttons.
enum class ModeButton { Graph, Text, Stop };

/// The two check boxes.
enum class CheckBox { Bold, FullString };

/// The two boxes of the text's top-left corner.
enum class SpinBox { X, Y };

/// What a graph tick draws over the background: the clock (in the window's face, the time
/// as the toolkit's locale writes it) or the reading lines (in the font box's face), each
/// line UTF-8 as the readings give it, in its own colour.
struct GraphText {
    struct Line {
        int x = 0;
        int y = 0;
        std::string text;
        /// 0x00BBGGRR: the text colour, or the colour of the threshold the reading is past.
        std::uint32_t colour = 0;
    };
    bool clock = false;
    std::u16string family;
    bool bold = false;
    /// 0x00BBGGRR: the clock's, or the lines' text colour.
    std::uint32_t colour = 0;
    std::vector<Line> lines;
};

/// The screen's picture, shared between the form and the window that shows it: one that is
/// the same object as before is the same picture.
using SharedPicture = std::shared_ptr<const Picture>;

/// The window the form drives, as its toolkit makes it: its controls, timers, screen,
/// dialogs, error box and notification icon. It only creates controls, draws and turns its
/// toolkit's events into the form's handlers; every rule is the form's.
class FormView {
public:
    virtual ~FormView() = default;

    // Controls.
    /// Fills the font box: "Default" and the installed families.
    virtual void listFontFamilies() = 0;
    /// Checks a mode button, as a click would; the view runs the mode's handler when the
    /// button was not checked already.
    virtual void checkMode(ModeButton button) = 0;
    virtual bool isChecked(CheckBox box) const = 0;
    virtual void setChecked(CheckBox box, bool checked) = 0;
    virtual std::u16string fontBoxText() const = 0;
    virtual void setFontBoxText(const std::u16string& text) = 0;
    /// The typed text, whatever it is.
    virtual std::u16string spinBoxText(SpinBox box) const = 0;
    /// Shows `value`, clamped into the box's range.
    virtual void setSpinBoxValue(SpinBox box, int value) = 0;
    /// 0x00BBGGRR.
    virtual void setSwatchColour(std::uint32_t colour) = 0;

    // Timers: switching on one that runs keeps its schedule.
    virtual void setTimer(FormTimer timer, bool enabled) = 0;

    // The screen.
    /// The screen's bitmap becomes a copy of `picture` (none: empty).
    virtual void showPicture(const SharedPicture& picture) = 0;
    /// The screen shows `background` with `text` over it; the view may draw again only what
    /// changed since the text it drew last over the same background.
    virtual void drawGraphText(const SharedPicture& background, const GraphText& text) = 0;
    /// Blacks out the screen's bitmap but its top row and left column.
    virtual void blackOut() = 0;
    /// Paints the grey ramp into the screen's bitmap.
    virtual void paintGreyRamp() = 0;
    /// The screen's bitmap as it is (none when it is empty).
    virtual SharedPicture screenPicture() const = 0;
    /// Shows or hides the text display's six labels over the screen.
    virtual void showTextLabels(bool shown) = 0;
    /// Sets label `index` to a reading line (UTF-8; empty: no text); one that shows it
    /// already is left alone.
    virtual void setTextLabel(std::size_t index, const std::string& line) = 0;
    /// What the screen shows now, labels included, as a frame.
    virtual void grabScreen(ScreenFrame& frame) = 0;

    // Dialogs and the error box.
    virtual std::optional<std::uint32_t> chooseColour(std::uint32_t initial) = 0;
    /// The chosen picture's path, as the settings file holds it.
    virtual std::optional<std::string> choosePicture() = 0;
    /// Shows the readings dialog over the window until the user closes it, and says whether
    /// with OK. The view turns the user's ticks, typing and moves into `dialog`'s calls and,
    /// each second, shows the live texts of the rows it has on the screen (watchRows).
    virtual bool editReadings(ReadingsDialog& dialog) = 0;
    /// Shows `message` (UTF-8, or the system's bytes where it names a file) in an error box
    /// and calls `closed` once the user has closed it.
    virtual void showErrorBox(const std::string& message, std::function<void()> closed) = 0;

    // The window and the notification area.
    /// Whether the window is off the screen (hidden, not minimised).
    virtual bool windowHidden() const = 0;
    /// Whether a notification area is there to take the icon.
    virtual bool notificationAreaAvailable() const = 0;
    /// Puts the icon in the notification area; false when it cannot be put there.
    virtual bool addNotificationIcon() = 0;
    virtual void removeNotificationIcon() = 0;
    /// Takes the window off the screen and the taskbar.
    virtual void hideWindow() = 0;
    /// Where no notification area can take the window: as far out of the way as this
    /// desktop lets a window go and come back.
    virtual void keepWithoutNotificationArea() = 0;
    /// Brings the window back, normal and in front, with the boxes it owns over it.
    virtual void restoreWindow() = 0;
    /// Closes the window as its close button does, which asks the form's FormCloseQuery.
    virtual void closeWindow() = 0;
};

} // namespace corvatine
