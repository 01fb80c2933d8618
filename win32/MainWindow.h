#pragma once

#include "app/TscrForm.h"
#include "shared/Screen.h"
#include "win32/NotificationIcon.h"
#include "win32/ScreenBitmap.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvatine::win32 {

/// The window's class, which a later start looks for.
inline constexpr wchar_t kWindowClass[] = L"Corvatine";
/// The registered message a later start sends the running window: it brings the window
/// back and answers kRestoring, unless the window is closing (then 0).
inline constexpr wchar_t kRestoreRequestMessage[] = L"Corvatine.RestoreRequested";
inline constexpr LRESULT kRestoring = 1;

/// The one window on the Win32 API: a simulated 176 x 132 screen over the controls that
/// drive it, a view of the form, whose handlers its messages run.
class MainWindow : public FormView {
public:
    explicit MainWindow(HINSTANCE instance);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    /// Creates the window, centred, runs start-up and shows it.
    void show(int showCommand);
    HWND handle() const { return window_; }
    /// The program's exit status once the message loop has ended.
    int exitStatus() const { return form.exitStatus(); }

    // The view's side of the form.
    void listFontFamilies() override;
    void checkMode(ModeButton button) override;
    bool isChecked(CheckBox box) const override;
    void setChecked(CheckBox box, bool checked) override;
    std::u16string fontBoxText() const override;
    void setFontBoxText(const std::u16string& text) override;
    std::u16string spinBoxText(SpinBox box) const override;
    void setSpinBoxValue(SpinBox box, int value) override;
    void setSwatchColour(std::uint32_t colour) override;
    void setTimer(FormTimer timer, bool enabled) override;
    void showPicture(const SharedPicture& picture) override;
    void drawGraphText(const SharedPicture& background, const GraphText& text) override;
    void blackOut() override;
    void paintGreyRamp() override;
    SharedPicture screenPicture() const override;
    void showTextLabels(bool shown) override;
    void setTextLabel(std::size_t index, const std::string& line) override;
    void grabScreen(ScreenFrame& frame) override;
    std::optional<std::uint32_t> chooseColour(std::uint32_t initial) override;
    std::optional<std::string> choosePicture() override;
    bool editReadings(ReadingsDialog& dialog) override;
    void showErrorBox(const std::string& message, std::function<void()> closed) override;
    bool windowHidden() const override;
    bool notificationAreaAvailable() const override;
    bool addNotificationIcon() override;
    void removeNotificationIcon() override;
    void hideWindow() override;
    void keepWithoutNotificationArea() override;
    void restoreWindow() override;
    void closeWindow() override;

private:
    using MessageHandler = LRESULT (MainWindow::*)(WPARAM, LPARAM);

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    static LRESULT CALLBACK FontEditProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                                              UINT_PTR, DWORD_PTR self);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    /// Runs one of the form's handlers for a control, the icon or the minimising.
    void runControl(void (TscrForm::*handler)());

    // Messages, each turned into the form's handler or drawn.
    LRESULT onCommand(WPARAM wParam, LPARAM lParam);
    void controlCommand(int id, int code, HWND control);
    LRESULT onNotify(WPARAM wParam, LPARAM lParam);
    LRESULT onTimer(WPARAM wParam, LPARAM lParam);
    LRESULT onContextMenu(WPARAM wParam, LPARAM lParam);
    LRESULT onPaint(WPARAM wParam, LPARAM lParam);
    LRESULT onDrawItem(WPARAM wParam, LPARAM lParam);
    LRESULT onControlColour(WPARAM wParam, LPARAM lParam);
    LRESULT onIcon(WPARAM wParam, LPARAM lParam);
    LRESULT onSize(WPARAM wParam, LPARAM lParam);
    LRESULT onMinimised(WPARAM wParam, LPARAM lParam);
    LRESULT onShowStartErrors(WPARAM wParam, LPARAM lParam);
    LRESULT onShowWindow(WPARAM wParam, LPARAM lParam);
    LRESULT onDpiChanged(WPARAM wParam, LPARAM lParam);
    LRESULT onClose(WPARAM wParam, LPARAM lParam);
    LRESULT onQueryEndSession(WPARAM wParam, LPARAM lParam);
    LRESULT onEndSession(WPARAM wParam, LPARAM lParam);
    LRESULT onDestroy(WPARAM wParam, LPARAM lParam);
    LRESULT onNonClientDestroy(WPARAM wParam, LPARAM lParam);
    LRESULT onTaskbarCreated(WPARAM wParam, LPARAM lParam);
    LRESULT onRestoreRequested(WPARAM wParam, LPARAM lParam);

    // Controls.
    void createControls();
    void addToolTips(HWND fontEdit);
    /// The screen's tooltip, over the screen's place in the window.
    void addScreenToolTip();
    void placeScreenToolTip();
    /// The screen's place in the client area, scaled, the grey around a scaled screen too.
    RECT screenArea() const;
    void layoutControls();
    void checkRadio(HWND button);
    void fontChosen();
    std::wstring text(HWND control) const;
    HWND spinEdit(SpinBox box) const;
    void spinStep(HWND edit, int delta);
    void spinLeft(HWND edit);
    void fontTyped();
    int scaled(int pixels) const;
    /// Where the screen goes in its scaled place of `width` x `height`: enlarged by a whole
    /// factor, centred.
    struct ScreenPlacement {
        int factor = 1;
        int x = 0;
        int y = 0;
    };
    ScreenPlacement PlaceScreen(int width, int height) const;

    // The screen's painting and fonts.
    HFONT lineFontFor(const std::wstring& face, bool bold);
    HFONT clockFontFor(const std::wstring& time, const std::wstring& face);
    /// What the screen shows now, the text display's lines over the picture.
    void composeScreen();
    void screenChanged();

    HINSTANCE instance_;
    HWND window_ = nullptr;
    HWND GraphRButton = nullptr;
    HWND TXTRButton = nullptr;
    HWND STOPRButton = nullptr;
    HWND Label9 = nullptr;
    HWND Shape1 = nullptr;
    HWND BoldCHK = nullptr;
    HWND FNameCHK = nullptr;
    HWND ComboBox1 = nullptr;
    HWND XSpinEdit = nullptr;
    HWND XUpDown = nullptr;
    HWND Label7 = nullptr;
    HWND OpenBackButton = nullptr;
    HWND YSpinEdit = nullptr;
    HWND YUpDown = nullptr;
    HWND Label8 = nullptr;
    HWND CLRButton = nullptr;
    HWND toolTips_ = nullptr;

    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    HFONT windowFont_ = nullptr;
    HFONT labelFont_ = nullptr;
    HFONT lineFont_ = nullptr;
    std::wstring lineFontFace_;
    bool lineFontBold_ = false;
    HFONT clockFont_ = nullptr;
    /// The time format and face the clock's font was fitted for (its digits all "0").
    std::wstring clockShape_;
    std::wstring clockFace_;
    HBRUSH windowBrush_ = nullptr;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    std::unique_ptr<NotificationIcon> icon_;
    UINT taskbarCreated_ = 0;
    UINT restoreRequested_ = 0;

    /// 0x00BBGGRR, as the swatch shows it.
    COLORREF swatchColour_ = RGB(0, 255, 0);
    /// The screen's bitmap: the picture, with graph mode's text drawn into it.
    ScreenBitmap Image1;
    std::array<std::wstring, kTextLabelCount> labelTexts_;
    bool labelsShown_ = false;
    /// The screen with the labels over it, as the window and the frames show it.
    ScreenBitmap composed_;
    std::array<bool, 4> timerOn_{};
    /// The error boxes of start-up, shown once the window is on the screen, each with what
    /// waits for it to close.
    std::vector<std::pair<std::string, std::function<void()>>> startErrors_;
    bool started_ = false;

public:
    /// The window's behaviour; made after the window's own state.
    TscrForm form;
};

} // namespace corvatine::win32
