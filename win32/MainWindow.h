#pragma once

#include "output/FrameOutput.h"
#include "sensors/Registry.h"
#include "settings/Settings.h"
#include "settings/SettingsLocation.h"
#include "shared/Frame.h"
#include "shared/JpegDecoder.h"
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
#include <vector>

namespace corvatine::win32 {

/// The one window: a simulated 176 x 132 screen over the controls that drive it, as in the
/// Qt window, with the same handler names. Every rule that is not a Win32 call is in
/// shared/, which the Qt window calls too.
/// The window's class, which a later start looks for.
inline constexpr wchar_t kWindowClass[] = L"Corvatine";
/// The registered message a later start sends the running window: it brings the window
/// back and answers kRestoring, unless the window is closing (then 0).
inline constexpr wchar_t kRestoreRequestMessage[] = L"Corvatine.RestoreRequested";
inline constexpr LRESULT kRestoring = 1;

class MainWindow {
public:
    explicit MainWindow(HINSTANCE instance);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    /// Creates the window, centred, runs start-up and shows it.
    void show(int showCommand);
    HWND handle() const { return window_; }
    /// The program's exit status once the message loop has ended.
    int exitStatus() const { return exitStatus_; }

private:
    enum class TimerId : UINT_PTR { Text = 1, Graph = 2, Hide = 3 };

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    static LRESULT CALLBACK FontEditProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                                              UINT_PTR, DWORD_PTR self);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void onCommand(int id, int code, HWND control);

    void createControls();
    void layoutControls();
    /// Runs one handler; an error it raises ends it and is shown in the error box.
    bool run(const std::function<void()>& handler);
    void showError(const std::string& message);
    void setTimer(TimerId timer, bool enabled);
    void checkRadio(HWND button);

    // Start-up and close.
    void FormCreate();
    void FormClose();
    void closeWindow();
    /// The close's write of the choices, unless the file could not be read at start.
    void saveSettings();
    void LoadBackground(const std::string& path);

    // Graph mode.
    void GraphRButtonClick();
    void Timer2Timer();
    void Shape1MouseUp();
    void ComboBox1Click();
    void XSpinEditChange();
    void YSpinEditChange();

    // Text mode and STOP.
    void TXTRButtonClick();
    void Timer1Timer();
    void STOPRButtonClick();

    // Background pictures.
    void OpenBackButtonClick();
    void CLRButtonClick();

    // Notification area.
    void HideMainForm();
    void RestoreMainForm();
    void ApplicationEvents1Minimize();
    void Timer3Timer();
    void restoreThenHide();

    std::wstring text(HWND control) const;
    bool isChecked(HWND control) const;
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
    /// Lists the sensor key's values again every few ticks when its source may change.
    void relistIfDue();
    HFONT clockFontFor(const std::wstring& time);
    Settings currentSettings() const;
    /// What the screen shows now, the text display's lines over the picture.
    void composeScreen();
    void sendFrame();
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
    /// The time format the clock's font was fitted for (its digits all "0").
    std::wstring clockShape_;
    HBRUSH windowBrush_ = nullptr;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    std::unique_ptr<NotificationIcon> icon_;
    UINT taskbarCreated_ = 0;
    UINT restoreRequested_ = 0;

    // The state the handlers share, as the Qt window's.
    std::uint8_t GraphMode = 1;
    std::uint8_t TextX = 0;
    std::uint8_t TextY = 0;
    COLORREF TextColor = RGB(0, 255, 0);
    std::wstring FontName = L"Courier";
    std::string Logo1Path = "back1.jpg";
    std::string Logo2Path = "back2.jpg";
    Picture Background;
    ScreenBitmap Image1;
    std::unique_ptr<RegistryReader> SensorKey;
    std::unique_ptr<std::vector<std::string>> SensorNames;
    std::unique_ptr<std::vector<std::string>> SensorLines;
    int ticksSinceListing_ = 0;
    std::array<std::wstring, kTextLabelCount> labelTexts_;
    bool labelsShown_ = false;
    ScreenBitmap composed_;
    ScreenFrame Frame{};

    std::array<bool, 4> timerOn_{};
    SettingsLocation settings_;
    std::shared_ptr<FrameOutput> frameOutput_;
    bool frameFailureShown_ = false;
    std::vector<std::wstring> openErrors_;
    std::vector<std::string> startErrors_;
    bool started_ = false;
    /// The close has run, whether or not its save succeeded.
    bool closed_ = false;
    /// Closes whose write of the settings failed; the window stays open after the first.
    int failedCloses_ = 0;
    /// The settings file the close would write could not be read at start, so the close
    /// leaves it alone.
    bool settingsUnread_ = false;
    int exitStatus_ = 0;
};

} // namespace corvatine::win32
