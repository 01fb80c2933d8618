#include "win32/MainWindow.h"

#include "output/ScreenOutputs.h"
#include "sensors/WindowsSensorKey.h"
#include "settings/ProfileFile.h"
#include "settings/SettingsLocation.h"
#include "shared/ErrorText.h"
#include "shared/FormRules.h"
#include "shared/FormSettings.h"
#include "shared/Pixels.h"
#include "shared/ScreenLine.h"
#include "unicode/WideText.h"
#include "win32/Dialogs.h"
#include "win32/Resources.h"
#include "win32/ScreenPainting.h"
#include "win32/WindowMessages.h"

#include <windowsx.h>

#include <algorithm>
#include <stdexcept>

namespace corvatine::win32 {

namespace {

static_assert(kWindowGreyRgb32 == 0xFF000000 + (160 << 16) + (160 << 8) + 164);

/// Where this copy's settings are, with what an interrupted write left behind cleared.
SettingsLocation LocatedSettings() {
    SettingsLocation settings = LocateSettingsOfThisProgram({});
    RemoveStaleSettingsTemporaries(settings, std::filesystem::file_time_type::clock::now());
    return settings;
}

FormSources SourcesOf(const SettingsLocation& settings) {
    FormSources sources;
    sources.settingsFile = settings.readAtStart;
    sources.savedSettingsFile = settings.writtenAtClose;
    sources.openRegistry = [file = settings.readAtStart]() -> std::unique_ptr<RegistryBackend> {
        const auto choice = [&file](std::string_view key) {
            return ReadProfileString(file, "SENSORS", key, "");
        };
        return std::make_unique<WindowsSensorKey>(
            ReadWindowsSourceSettings(choice("source"), choice("port"), choice("show")));
    };
    sources.openFrameOutput =
        [file = settings.readAtStart](const std::string& device) -> std::shared_ptr<FrameOutput> {
        return OpenScreenOutput(device, file);
    };
    // The error box is modal: the window stays open after a first failed close, for the
    // user to let the file go and close again, and a second one ends the program anyway.
    sources.closesTried = 2;
    return sources;
}

HICON LoadProgramIcon(HINSTANCE instance, int widthMetric, int heightMetric) {
    return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_CORVATINE), IMAGE_ICON,
                                         GetSystemMetrics(widthMetric),
                                         GetSystemMetrics(heightMetric), LR_DEFAULTCOLOR));
}

} // namespace

MainWindow::MainWindow(HINSTANCE instance)
    : instance_(instance), form(*this, SourcesOf(LocatedSettings())) {
    windowBrush_ = CreateSolidBrush(kWindowGrey);
    bigIcon_ = LoadProgramIcon(instance_, SM_CXICON, SM_CYICON);
    smallIcon_ = LoadProgramIcon(instance_, SM_CXSMICON, SM_CYSMICON);
    labelFont_ = MakeScreenFont(kTextLabelPixels, true, L"Courier");
    composed_.resize(kScreenWidth, kScreenHeight);
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    restoreRequested_ = RegisterWindowMessageW(kRestoreRequestMessage);

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance_;
    windowClass.hIcon = bigIcon_;
    windowClass.hIconSm = smallIcon_;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = windowBrush_;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);
}

MainWindow::~MainWindow() {
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
    for (HFONT* font : {&windowFont_, &labelFont_, &lineFont_, &clockFont_}) {
        FreeScreenFont(*font);
    }
    DeleteObject(windowBrush_);
    for (HICON icon : {bigIcon_, smallIcon_}) {
        if (icon != nullptr) {
            DestroyIcon(icon);
        }
    }
}

void MainWindow::show(int showCommand) {
    constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    window_ = CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass,
                              reinterpret_cast<const wchar_t*>(kProgramTitle), kStyle,
                              CW_USEDEFAULT, CW_USEDEFAULT, kClientWidth, kClientHeight, nullptr,
                              nullptr, instance_, this);
    if (window_ == nullptr) {
        throw std::runtime_error("The window cannot be made");
    }
    dpi_ = GetDpiForWindow(window_);
    icon_ = std::make_unique<NotificationIcon>(window_, smallIcon_);
    createControls();
    layoutControls();

    // The whole frame, title bar and borders included, centred on all monitors together.
    RECT frame{0, 0, scaled(kClientWidth), scaled(kClientHeight)};
    AdjustWindowRectExForDpi(&frame, kStyle, FALSE, WS_EX_CONTROLPARENT, dpi_);
    const ScreenRect desktop{
        GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
        GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    const auto [x, y] =
        CentredFramePlace(desktop, frame.right - frame.left, frame.bottom - frame.top);
    SetWindowPos(window_, nullptr, x, y, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);

    form.Start();
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
    started_ = true;
    PostMessageW(window_, kShowStartErrors, 0, 0);
}

void MainWindow::runControl(void (TscrForm::*handler)()) {
    form.runControl([this, handler] { (form.*handler)(); });
}

void MainWindow::checkMode(ModeButton button) {
    switch (button) {
    case ModeButton::Graph:
        return checkRadio(GraphRButton);
    case ModeButton::Text:
        return checkRadio(TXTRButton);
    case ModeButton::Stop:
        return checkRadio(STOPRButton);
    }
}

bool MainWindow::isChecked(CheckBox box) const {
    return Button_GetCheck(box == CheckBox::Bold ? BoldCHK : FNameCHK) == BST_CHECKED;
}

void MainWindow::setChecked(CheckBox box, bool checked) {
    Button_SetCheck(box == CheckBox::Bold ? BoldCHK : FNameCHK,
                    checked ? BST_CHECKED : BST_UNCHECKED);
}

std::u16string MainWindow::fontBoxText() const { return U16FromWide(text(ComboBox1)); }

void MainWindow::setFontBoxText(const std::u16string& text) {
    SetWindowTextW(ComboBox1, WideFromU16(text).c_str());
}

std::u16string MainWindow::spinBoxText(SpinBox box) const {
    return U16FromWide(text(spinEdit(box)));
}

void MainWindow::setSpinBoxValue(SpinBox box, int value) {
    const int maximum = box == SpinBox::X ? kScreenWidth : kScreenHeight;
    SetWindowTextW(spinEdit(box), std::to_wstring(std::clamp(value, 0, maximum)).c_str());
}

void MainWindow::setSwatchColour(std::uint32_t colour) {
    swatchColour_ = colour;
    InvalidateRect(Shape1, nullptr, TRUE);
}

void MainWindow::setTimer(FormTimer timer, bool enabled) {
    // Switching on a timer that runs keeps its schedule.
    const auto id = static_cast<std::size_t>(timer) + 1;
    bool& on = timerOn_[id];
    if (enabled && !on) {
        SetTimer(window_, id, timer == FormTimer::Hide ? 5000 : 1000, nullptr);
    } else if (!enabled && on) {
        KillTimer(window_, id);
    }
    on = enabled;
}

void MainWindow::showPicture(const SharedPicture& picture) {
    if (picture) {
        Image1.assign(*picture);
    } else {
        Image1.resize(0, 0);
    }
    screenChanged();
}

void MainWindow::blackOut() {
    if (!Image1.empty()) {
        const RECT blackout{kBlackout.x, kBlackout.y, kBlackout.x + kBlackout.width,
                            kBlackout.y + kBlackout.height};
        FillRect(Image1.dc(), &blackout, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    screenChanged();
}

void MainWindow::paintGreyRamp() {
    PaintGreyRamp(Image1.pixels(), Image1.width(), Image1.height(), Image1.width());
    screenChanged();
}

SharedPicture MainWindow::screenPicture() const {
    if (Image1.empty()) {
        return nullptr;
    }
    return std::make_shared<const Picture>(Image1.picture());
}

void MainWindow::showTextLabels(bool shown) {
    labelsShown_ = shown;
    screenChanged();
}

void MainWindow::setTextLabel(std::size_t index, const std::string& line) {
    labelTexts_.at(index) = WideFromCodePoints(ScreenLineCharacters(line));
    screenChanged();
}

void MainWindow::grabScreen(ScreenFrame& frame) {
    composeScreen();
    GrabFrame(composed_.pixels(), kScreenWidth, kScreenHeight, kScreenWidth, frame);
}

std::optional<std::uint32_t> MainWindow::chooseColour(std::uint32_t initial) {
    return ChooseTextColour(window_, initial);
}

std::optional<std::string> MainWindow::choosePicture() { return ChoosePicture(window_, instance_); }

void MainWindow::showErrorBox(const std::string& message, std::function<void()> closed) {
    // A modal box before the window is on the screen would stand alone, its owner unseen.
    if (!started_) {
        startErrors_.emplace_back(message, std::move(closed));
        return;
    }
    const std::wstring text = ErrorBoxText(WideFromUtf8(message));
    MessageBoxW(window_, text.c_str(), reinterpret_cast<const wchar_t*>(kProgramTitle),
                MB_OK | MB_ICONERROR);
    if (closed) {
        closed();
    }
}

bool MainWindow::windowHidden() const { return !IsWindowVisible(window_); }

// Shell_NotifyIcon itself says whether an area takes the icon.
bool MainWindow::notificationAreaAvailable() const { return true; }

bool MainWindow::addNotificationIcon() { return icon_->add(); }

void MainWindow::removeNotificationIcon() { icon_->remove(); }

void MainWindow::hideWindow() { ShowWindow(window_, SW_HIDE); }

void MainWindow::keepWithoutNotificationArea() {
    if (!IsIconic(window_)) {
        ShowWindow(window_, SW_MINIMIZE);
    }
}

void MainWindow::restoreWindow() {
    ShowWindow(window_, IsIconic(window_) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(window_);
}

void MainWindow::closeWindow() { PostMessageW(window_, WM_CLOSE, 0, 0); }

} // namespace corvatine::win32
