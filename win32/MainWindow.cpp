#include "win32/MainWindow.h"

#include "output/ScreenOutputs.h"
#include "sensors/SensorFeed.h"
#include "sensors/WindowsSensorKey.h"
#include "settings/ProfileFile.h"
#include "settings/Settings.h"
#include "shared/ClockText.h"
#include "shared/ErrorText.h"
#include "shared/FittedSize.h"
#include "shared/FormRules.h"
#include "shared/FormSettings.h"
#include "shared/Pixels.h"
#include "shared/ScreenLine.h"
#include "shared/TickLines.h"
#include "win32/Dialogs.h"
#include "win32/Resources.h"
#include "win32/WideText.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <set>

namespace corvatine::win32 {

namespace {

// A close that fails this often ends the program anyway.
constexpr int kClosesTried = 2;
constexpr COLORREF kWindowGrey = RGB(160, 160, 164);
static_assert(kWindowGreyRgb32 == 0xFF000000 + (160 << 16) + (160 << 8) + 164);
constexpr COLORREF kClockColour = RGB(192, 192, 192);
static_assert(kClockRgb32 == 0xFF000000 + (192 << 16) + (192 << 8) + 192);
// The simulated screen's pixels are the pixels of a 176 x 132 display: its texts are sized
// for 96 dots per inch, and the whole screen is scaled with the window.
constexpr double kScreenDpi = USER_DEFAULT_SCREEN_DPI;

/// Run once the window is on screen: the errors of start-up, which came before it.
constexpr UINT kShowStartErrors = WM_APP + 1;
/// Run once a minimising has finished.
constexpr UINT kMinimised = WM_APP + 2;

enum ControlId : int {
    kGraphRButton = 100,
    kTXTRButton,
    kSTOPRButton,
    kShape1,
    kBoldCHK,
    kFNameCHK,
    kComboBox1,
    kXSpinEdit,
    kXUpDown,
    kYSpinEdit,
    kYUpDown,
    kOpenBackButton,
    kCLRButton,
    kLabel7,
    kLabel8,
    kLabel9,
};

constexpr int kXMaximum = kScreenWidth;
constexpr int kYMaximum = kScreenHeight;

HFONT MakeFont(int pixels, bool bold, const std::wstring& face) {
    return CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
}

void FreeFont(HFONT& font) {
    if (font != nullptr) {
        DeleteObject(font);
        font = nullptr;
    }
}

/// Draws one text with its top-left corner at (x, y), only the glyphs covering the picture.
void DrawScreenText(HDC dc, HFONT font, COLORREF colour, int x, int y, const std::wstring& text) {
    const HGDIOBJ previous = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
    SelectObject(dc, previous);
}

/// The clock's text: the time in the user's locale's own long time format.
std::wstring ClockText() {
    wchar_t buffer[80];
    const int length =
        GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, nullptr, nullptr, buffer, std::size(buffer));
    const std::wstring time(buffer, length > 0 ? static_cast<std::size_t>(length - 1) : 0);
    return WideFromU16(PadClockText(U16FromWide(time)));
}

bool HasType(wchar_t character, WORD type) {
    WORD types = 0;
    return GetStringTypeW(CT_CTYPE1, &character, 1, &types) && (types & type) != 0;
}

bool IsDigit(wchar_t character) { return HasType(character, C1_DIGIT); }

/// The pixels `text` may touch, drawn in `font` with its top-left corner at (x, y): the
/// glyphs' ink where the face has outlines, its cells otherwise.
RECT InkRect(HDC dc, HFONT font, const std::wstring& text, int x, int y) {
    const HGDIOBJ previous = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int baseline = y + metrics.tmAscent;
    constexpr MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    RECT ink{x, y, x, y};
    bool inked = false;
    int pen = x;
    for (const wchar_t character : text) {
        GLYPHMETRICS glyph{};
        if (GetGlyphOutlineW(dc, character, GGO_METRICS, &glyph, 0, nullptr, &kIdentity) ==
            GDI_ERROR) {
            SIZE cells{};
            GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &cells);
            SelectObject(dc, previous);
            return RECT{x, y, x + cells.cx, y + cells.cy};
        }
        if (!HasType(character, C1_SPACE)) {
            const RECT box{pen + glyph.gmptGlyphOrigin.x, baseline - glyph.gmptGlyphOrigin.y,
                           pen + glyph.gmptGlyphOrigin.x + static_cast<int>(glyph.gmBlackBoxX),
                           baseline - glyph.gmptGlyphOrigin.y +
                               static_cast<int>(glyph.gmBlackBoxY)};
            ink = inked ? RECT{std::min(ink.left, box.left), std::min(ink.top, box.top),
                               std::max(ink.right, box.right), std::max(ink.bottom, box.bottom)}
                        : box;
            inked = true;
        }
        pen += glyph.gmCellIncX;
    }
    SelectObject(dc, previous);
    return ink;
}

int CALLBACK CollectFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM families) {
    // A name beginning with "@" is the vertical form of a family listed as well.
    if (font->lfFaceName[0] != L'@') {
        reinterpret_cast<std::set<std::wstring>*>(families)->insert(font->lfFaceName);
    }
    return 1;
}

/// The installed font families, each once, in order.
std::vector<std::wstring> InstalledFamilies() {
    std::set<std::wstring> families;
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, CollectFamily, reinterpret_cast<LPARAM>(&families), 0);
    ReleaseDC(nullptr, screen);
    return {families.begin(), families.end()};
}

} // namespace

MainWindow::MainWindow(HINSTANCE instance) : instance_(instance) {
    settings_ = LocateSettingsOfThisProgram({});
    RemoveStaleSettingsTemporaries(settings_, std::filesystem::file_time_type::clock::now());
    windowBrush_ = CreateSolidBrush(kWindowGrey);
    bigIcon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_CORVATINE), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON),
                                             GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    smallIcon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_CORVATINE),
                                               IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    labelFont_ = MakeFont(kTextLabelPixels, true, L"Courier");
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
        FreeFont(*font);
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

    setTimer(TimerId::Hide, true);
    run([this] { FormCreate(); });
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
    started_ = true;
    PostMessageW(window_, kShowStartErrors, 0, 0);
}

void MainWindow::createControls() {
    const auto make = [this](const wchar_t* windowClass, const wchar_t* caption, DWORD style,
                             int id) {
        HWND control = CreateWindowExW(
            0, windowClass, caption, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
        return control;
    };
    // Made in the order the Tab key goes through them.
    FNameCHK = make(WC_BUTTONW, L"Full String",
                    BS_AUTOCHECKBOX | BS_LEFTTEXT | BS_RIGHT | WS_TABSTOP | WS_GROUP, kFNameCHK);
    BoldCHK = make(WC_BUTTONW, L"Bold",
                   BS_AUTOCHECKBOX | BS_LEFTTEXT | BS_RIGHT | WS_TABSTOP | WS_GROUP, kBoldCHK);
    ComboBox1 =
        make(WC_COMBOBOXW, L"Courier",
             CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP | WS_GROUP, kComboBox1);
    OpenBackButton =
        make(WC_BUTTONW, L"LOGO", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, kOpenBackButton);
    GraphRButton =
        make(WC_BUTTONW, L"Graph Mode", BS_RADIOBUTTON | WS_TABSTOP | WS_GROUP, kGraphRButton);
    TXTRButton = make(WC_BUTTONW, L"Text Mode", BS_RADIOBUTTON, kTXTRButton);
    STOPRButton = make(WC_BUTTONW, L"STOP", BS_RADIOBUTTON, kSTOPRButton);
    XSpinEdit =
        make(WC_EDITW, L"10", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, kXSpinEdit);
    XUpDown = make(UPDOWN_CLASSW, L"", UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, kXUpDown);
    YSpinEdit =
        make(WC_EDITW, L"6", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, kYSpinEdit);
    YUpDown = make(UPDOWN_CLASSW, L"", UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, kYUpDown);
    CLRButton = make(WC_BUTTONW, L"Clear", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, kCLRButton);
    Label9 = make(WC_STATICW, L"Color", SS_LEFT, kLabel9);
    Shape1 = make(WC_STATICW, L"", SS_OWNERDRAW | SS_NOTIFY, kShape1);
    Label7 = make(WC_STATICW, L"X", SS_LEFT, kLabel7);
    Label8 = make(WC_STATICW, L"Y", SS_LEFT, kLabel8);

    for (HWND box : {BoldCHK, FNameCHK}) {
        Button_SetCheck(box, BST_CHECKED);
    }
    SendMessageW(XUpDown, UDM_SETRANGE32, 0, kXMaximum);
    SendMessageW(YUpDown, UDM_SETRANGE32, 0, kYMaximum);

    COMBOBOXINFO combo{};
    combo.cbSize = sizeof combo;
    if (GetComboBoxInfo(ComboBox1, &combo) && combo.hwndItem != nullptr) {
        SetWindowSubclass(combo.hwndItem, FontEditProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
    }

    toolTips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_,
                                nullptr, instance_, nullptr);
    const auto tip = [this](HWND control, const wchar_t* text) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = window_;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        tool.lpszText = const_cast<wchar_t*>(text);
        SendMessageW(toolTips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    };
    tip(Shape1, L"Select Color");
    tip(ComboBox1, L"Select Font");
    if (combo.hwndItem != nullptr) {
        tip(combo.hwndItem, L"Select Font");
    }
    tip(OpenBackButton, L"Load BackScreen");
}

void MainWindow::layoutControls() {
    struct Place {
        HWND control;
        int x, y, width, height;
    };
    // The places of the Qt window's controls, in window pixels at 96 dots per inch.
    const Place places[] = {
        {GraphRButton, 8, 144, 89, 17},     {Label9, 117, 145, 30, 13},
        {Shape1, 155, 145, 14, 14},         {TXTRButton, 8, 168, 89, 17},
        {BoldCHK, 119, 168, 49, 17},        {STOPRButton, 8, 192, 65, 17},
        {FNameCHK, 87, 192, 81, 17},        {ComboBox1, 8, 216, 161, 200},
        {XSpinEdit, 8, 248, 41, 22},        {Label7, 56, 252, 9, 13},
        {OpenBackButton, 104, 248, 65, 25}, {YSpinEdit, 8, 280, 41, 22},
        {Label8, 56, 284, 9, 13},           {CLRButton, 104, 280, 65, 25},
    };
    FreeFont(windowFont_);
    windowFont_ = MakeFont(scaled(11), true, L"MS Sans Serif");
    for (const Place& place : places) {
        MoveWindow(place.control, scaled(place.x), scaled(place.y), scaled(place.width),
                   scaled(place.height), TRUE);
    }
    for (HWND control :
         {GraphRButton, TXTRButton, STOPRButton, Label9, Shape1, BoldCHK, FNameCHK, ComboBox1,
          XSpinEdit, Label7, OpenBackButton, YSpinEdit, Label8, CLRButton}) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont_), TRUE);
    }
    // The arrows go inside the box's right edge, as a spin box's do.
    SendMessageW(XUpDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(XSpinEdit), 0);
    SendMessageW(YUpDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(YSpinEdit), 0);
    SendMessageW(ComboBox1, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), scaled(21) - 6);
}

MainWindow::ScreenPlacement MainWindow::PlaceScreen(int width, int height) const {
    // A whole factor only: at 1.25 or 1.5 nearest pixels would make one stroke of a glyph
    // one pixel wide and the next two.
    const int factor = std::max(1, std::min(width / kScreenWidth, height / kScreenHeight));
    return {factor, (width - kScreenWidth * factor) / 2, (height - kScreenHeight * factor) / 2};
}

int MainWindow::scaled(int pixels) const {
    return MulDiv(pixels, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI);
}

LRESULT CALLBACK MainWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->handleMessage(message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::FontEditProcedure(HWND edit, UINT message, WPARAM wParam,
                                               LPARAM lParam, UINT_PTR, DWORD_PTR self) {
    // A typed character that makes the text the start of a listed family completes it;
    // deleting never does, so the user can type a name of their own.
    const bool completes = message == WM_CHAR && wParam >= L' ';
    const LRESULT result = DefSubclassProc(edit, message, wParam, lParam);
    if (completes) {
        reinterpret_cast<MainWindow*>(self)->fontTyped();
    }
    return result;
}

LRESULT MainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == taskbarCreated_ && taskbarCreated_ != 0) {
        icon_->taskbarRecreated();
        return 0;
    }
    if (message == restoreRequested_ && restoreRequested_ != 0) {
        // A closing program does not answer: the later start waits for it to end.
        if (closed_) {
            return 0;
        }
        run([this] { RestoreMainForm(); });
        return kRestoring;
    }
    switch (message) {
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->code == UDN_DELTAPOS && !closed_) {
            const auto* step = reinterpret_cast<const NMUPDOWN*>(lParam);
            spinStep(header->idFrom == kXUpDown ? XSpinEdit : YSpinEdit, step->iDelta);
            return TRUE; // the box's text is set here, not by the arrows
        }
        return 0;
    }
    case WM_TIMER:
        switch (static_cast<TimerId>(wParam)) {
        case TimerId::Text:
            run([this] { Timer1Timer(); });
            break;
        case TimerId::Graph:
            run([this] { Timer2Timer(); });
            break;
        case TimerId::Hide:
            run([this] { Timer3Timer(); });
            break;
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window_, &paint);
        composeScreen();
        const ScreenPlacement place = PlaceScreen(scaled(kScreenWidth), scaled(kScreenHeight));
        if (place.factor == 1) {
            BitBlt(dc, place.x, place.y, kScreenWidth, kScreenHeight, composed_.dc(), 0, 0,
                   SRCCOPY);
        } else {
            SetStretchBltMode(dc, COLORONCOLOR);
            StretchBlt(dc, place.x, place.y, kScreenWidth * place.factor,
                       kScreenHeight * place.factor, composed_.dc(), 0, 0, kScreenWidth,
                       kScreenHeight, SRCCOPY);
        }
        EndPaint(window_, &paint);
        return 0;
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->hwndItem == Shape1) {
            // The swatch: the colour in a one-pixel black outline.
            FillRect(item->hDC, &item->rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            RECT inside = item->rcItem;
            InflateRect(&inside, -1, -1);
            HBRUSH colour = CreateSolidBrush(TextColor);
            FillRect(item->hDC, &inside, colour);
            DeleteObject(colour);
            return TRUE;
        }
        return FALSE;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetBkColor(dc, kWindowGrey);
        SetTextColor(dc, RGB(0, 0, 0));
        return reinterpret_cast<LRESULT>(windowBrush_);
    }
    case kIconMessage:
        if (LOWORD(lParam) == WM_LBUTTONDBLCLK) {
            run([this] { RestoreMainForm(); });
        }
        return 0;
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED) {
            // Handled once the minimising has finished.
            PostMessageW(window_, kMinimised, 0, 0);
        }
        return 0;
    case kMinimised:
        if (!closed_ && IsIconic(window_)) {
            run([this] { ApplicationEvents1Minimize(); });
        }
        return 0;
    case kShowStartErrors: {
        const std::vector<std::string> errors = std::move(startErrors_);
        startErrors_.clear();
        for (const std::string& error : errors) {
            showError(error);
        }
        return 0;
    }
    case WM_DPICHANGED: {
        dpi_ = HIWORD(wParam);
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        layoutControls();
        InvalidateRect(window_, nullptr, TRUE);
        return 0;
    }
    case WM_CLOSE:
        closeWindow();
        return 0;
    case WM_QUERYENDSESSION:
        // The session may still go on (another program can refuse to end it): the choices
        // are written, and the program runs on until it is told the session ends.
        if (!closed_) {
            if (const auto error = ErrorOf([this] { saveSettings(); })) {
                ReportToStandardError(*error);
            }
        }
        return TRUE;
    case WM_ENDSESSION:
        // The close runs once, and a failure cannot wait for a user who is leaving.
        if (wParam != FALSE && (!closed_ || failedCloses_ > 0)) {
            closed_ = true;
            if (const auto error = ErrorOf([this] { FormClose(); })) {
                ReportToStandardError(*error);
                exitStatus_ = 1;
            }
            DestroyWindow(window_);
        }
        return 0;
    case WM_DESTROY:
        icon_->remove();
        PostQuitMessage(exitStatus_);
        return 0;
    case WM_NCDESTROY:
        window_ = nullptr;
        return 0;
    default:
        return DefWindowProcW(window_, message, wParam, lParam);
    }
}

void MainWindow::onCommand(int id, int code, HWND control) {
    if (closed_ || control == nullptr) {
        return;
    }
    switch (id) {
    case kGraphRButton:
    case kTXTRButton:
    case kSTOPRButton:
        if (code == BN_CLICKED) {
            checkRadio(control);
        }
        break;
    case kShape1:
        if (code == STN_CLICKED) {
            run([this] { Shape1MouseUp(); });
        }
        break;
    case kComboBox1:
        if (code == CBN_SELCHANGE) {
            // The edit box shows the chosen family only after this notice.
            const LRESULT chosen = SendMessageW(ComboBox1, CB_GETCURSEL, 0, 0);
            if (chosen != CB_ERR) {
                std::wstring family(
                    static_cast<std::size_t>(SendMessageW(ComboBox1, CB_GETLBTEXTLEN, chosen, 0)),
                    L'\0');
                SendMessageW(ComboBox1, CB_GETLBTEXT, chosen,
                             reinterpret_cast<LPARAM>(family.data()));
                SetWindowTextW(ComboBox1, family.c_str());
                run([this] { ComboBox1Click(); });
            }
        }
        break;
    case kXSpinEdit:
    case kYSpinEdit:
        if (code == EN_CHANGE) {
            run([this, id] { id == kXSpinEdit ? XSpinEditChange() : YSpinEditChange(); });
        } else if (code == EN_KILLFOCUS) {
            spinLeft(control);
        }
        break;
    case kOpenBackButton:
        if (code == BN_CLICKED) {
            run([this] { OpenBackButtonClick(); });
        }
        break;
    case kCLRButton:
        if (code == BN_CLICKED) {
            run([this] { CLRButtonClick(); });
        }
        break;
    default:
        break;
    }
}

void MainWindow::checkRadio(HWND button) {
    // A mode's handler runs when its button becomes checked, by a click or from start-up,
    // and not when the checked button is clicked again.
    if (Button_GetCheck(button) == BST_CHECKED) {
        return;
    }
    for (HWND mode : {GraphRButton, TXTRButton, STOPRButton}) {
        Button_SetCheck(mode, mode == button ? BST_CHECKED : BST_UNCHECKED);
    }
    if (button == GraphRButton) {
        run([this] { GraphRButtonClick(); });
    } else if (button == TXTRButton) {
        run([this] { TXTRButtonClick(); });
    } else {
        run([this] { STOPRButtonClick(); });
    }
}

bool MainWindow::run(const std::function<void()>& handler) {
    const std::optional<std::string> error = ErrorOf(handler);
    if (error) {
        showError(*error);
    }
    return !error;
}

void MainWindow::showError(const std::string& message) {
    if (!started_) {
        startErrors_.push_back(message);
        return;
    }
    const std::wstring text = ErrorBoxText(WideFromUtf8(message));
    // The box waits for the user while timers keep ticking: a tick that fails every second
    // shows its text once until its box is closed.
    if (std::find(openErrors_.begin(), openErrors_.end(), text) != openErrors_.end()) {
        return;
    }
    openErrors_.push_back(text);
    MessageBoxW(window_, text.c_str(), reinterpret_cast<const wchar_t*>(kProgramTitle),
                MB_OK | MB_ICONERROR);
    openErrors_.erase(std::find(openErrors_.begin(), openErrors_.end(), text));
}

void MainWindow::setTimer(TimerId timer, bool enabled) {
    // Switching on a timer that runs keeps its schedule.
    bool& on = timerOn_[static_cast<std::size_t>(timer)];
    if (enabled && !on) {
        const UINT interval = timer == TimerId::Hide ? 5000 : 1000;
        SetTimer(window_, static_cast<UINT_PTR>(timer), interval, nullptr);
    } else if (!enabled && on) {
        KillTimer(window_, static_cast<UINT_PTR>(timer));
    }
    on = enabled;
}

std::wstring MainWindow::text(HWND control) const {
    std::wstring value(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    value.resize(static_cast<std::size_t>(
        GetWindowTextW(control, value.data(), static_cast<int>(value.size()))));
    return value;
}

bool MainWindow::isChecked(HWND control) const { return Button_GetCheck(control) == BST_CHECKED; }

void MainWindow::spinStep(HWND edit, int delta) {
    const int maximum = edit == XSpinEdit ? kXMaximum : kYMaximum;
    const int value = std::clamp(SpinEditValue(U16FromWide(text(edit)), 0), 0, maximum);
    SetWindowTextW(edit, std::to_wstring(std::clamp(value + delta, 0, maximum)).c_str());
}

void MainWindow::spinLeft(HWND edit) {
    // Leaving the box puts back its value in range, the minimum for a text that is no number.
    const int maximum = edit == XSpinEdit ? kXMaximum : kYMaximum;
    const std::wstring shown =
        std::to_wstring(std::clamp(SpinEditValue(U16FromWide(text(edit)), 0), 0, maximum));
    if (text(edit) != shown) {
        SetWindowTextW(edit, shown.c_str());
    }
}

void MainWindow::fontTyped() {
    const std::wstring typed = text(ComboBox1);
    if (typed.empty()) {
        return;
    }
    const LRESULT found = SendMessageW(ComboBox1, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(typed.c_str()));
    if (found == CB_ERR) {
        return;
    }
    SendMessageW(ComboBox1, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
    // The completed part stays selected, so the next key typed replaces it.
    SendMessageW(ComboBox1, CB_SETEDITSEL, 0, MAKELPARAM(typed.size(), -1));
    // Completion that reaches a listed family counts as choosing it.
    run([this] { ComboBox1Click(); });
}

void MainWindow::FormCreate() {
    const std::vector<std::wstring> families = FontList(
        InstalledFamilies(), std::wstring(L"Default"),
        [](const std::wstring& a, const std::wstring& b) {
            return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                        static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
        });
    for (const std::wstring& family : families) {
        SendMessageW(ComboBox1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(family.c_str()));
    }

    const auto sensorsChoice = [this](std::string_view key) {
        return ReadProfileString(settings_.readAtStart, "SENSORS", key, "");
    };
    SensorKey = std::make_unique<RegistryReader>(
        std::make_unique<WindowsSensorKey>(ReadWindowsSourceSettings(
            sensorsChoice("source"), sensorsChoice("port"), sensorsChoice("show"))));
    SensorNames = std::make_unique<std::vector<std::string>>();
    SensorLines = std::make_unique<std::vector<std::string>>();
    OpenSensorSource(*SensorKey, *SensorNames);
    ticksSinceListing_ = 0;

    // Read once: the nine settings, the check of the read and the output device come from it.
    const ProfileFileText settingsText = ProfileFileText::Read(settings_.readAtStart);
    const Settings settings = LoadSettings(settingsText);
    const std::u8string shownPath = settings_.readAtStart.u8string();
    if (const std::optional<UnreadSettings> unread = CheckSettingsRead(
            settings_, std::string(shownPath.begin(), shownPath.end()), settingsText)) {
        settingsUnread_ = unread->keptUnwritten;
        showError(unread->message);
    }
    Logo1Path = settings.logo1;
    Logo2Path = settings.logo2;
    GraphMode = settings.graphMode;
    TextX = settings.textX;
    TextY = settings.textY;
    FontName = WideFromUtf8(settings.fontName);
    TextColor = settings.textColor;
    Button_SetCheck(BoldCHK, settings.bold ? BST_CHECKED : BST_UNCHECKED);
    Button_SetCheck(FNameCHK, settings.fullString ? BST_CHECKED : BST_UNCHECKED);
    frameOutput_ = OpenScreenOutput(settingsText.String("OUTPUT", "device", kDefaultOutputDevice),
                                    settings_.readAtStart);

    InvalidateRect(Shape1, nullptr, TRUE);
    SetWindowTextW(ComboBox1, FontName.c_str());
    SetWindowTextW(XSpinEdit, std::to_wstring(std::min<int>(TextX, kXMaximum)).c_str());
    SetWindowTextW(YSpinEdit, std::to_wstring(std::min<int>(TextY, kYMaximum)).c_str());

    Background = Picture();
    LoadBackground(SensorNames->empty() ? Logo2Path : Logo1Path);

    if (GraphMode == 1) {
        checkRadio(GraphRButton);
    } else {
        GraphMode = 1; // so the switch below blacks out the freshly loaded picture
        checkRadio(TXTRButton);
    }
}

void MainWindow::FormClose() {
    setTimer(TimerId::Text, false);
    setTimer(TimerId::Graph, false);
    Background = Picture();

    SaveThenRelease([this] { saveSettings(); },
                    [this] {
                        SensorLines.reset();
                        SensorNames.reset();
                        SensorKey.reset();
                    });
}

void MainWindow::saveSettings() {
    if (!settingsUnread_) {
        SaveFormSettings(settings_, currentSettings());
    }
}

void MainWindow::closeWindow() {
    if (!closed_ || failedCloses_ > 0) {
        closed_ = true;
        // A failed write leaves the window open, its timers off, for the user to let the
        // file go (another program holding it, a read-only mark) and close again. A second
        // failure ends the program all the same, so it can always be closed.
        if (const std::optional<std::string> error = ErrorOf([this] { FormClose(); })) {
            showError(*error);
            if (++failedCloses_ < kClosesTried) {
                return;
            }
            exitStatus_ = 1;
        }
    }
    DestroyWindow(window_);
}

Settings MainWindow::currentSettings() const {
    Settings settings;
    settings.logo1 = Logo1Path;
    settings.logo2 = Logo2Path;
    settings.graphMode = GraphMode;
    settings.textX = TextX;
    settings.textY = TextY;
    settings.fontName = Utf8FromWide(FontName);
    settings.bold = isChecked(BoldCHK);
    settings.textColor = TextColor;
    settings.fullString = isChecked(FNameCHK);
    return settings;
}

void MainWindow::LoadBackground(const std::string& path) {
    // Only the top-left corner of a picture is ever seen, on the screen or in the frame.
    Background = DecodeJpegCornerPixels(path, kScreenWidth, kScreenHeight);
    Image1.assign(Background);
    screenChanged();
}

void MainWindow::GraphRButtonClick() {
    setTimer(TimerId::Text, false);
    labelsShown_ = false;
    screenChanged();
    if (GraphMode == 0) {
        GraphMode = 1;
        LoadBackground(SensorNames->empty() ? Logo2Path : Logo1Path);
    }
    setTimer(TimerId::Graph, true);
    sendFrame();
}

void MainWindow::relistIfDue() {
    // A sensor program started or switched on after Corvatine is taken up within seconds.
    constexpr int kTicksBetweenListings = 2;
    if (SensorKey->ListingMayChange() && ++ticksSinceListing_ >= kTicksBetweenListings) {
        ticksSinceListing_ = 0;
        OpenSensorSource(*SensorKey, *SensorNames);
    }
}

void MainWindow::Timer2Timer() {
    relistIfDue();
    Image1.assign(Background);
    if (Image1.empty()) {
        return; // no picture was ever loaded: nothing to draw on
    }
    if (!SensorNames->empty()) {
        const std::wstring face = text(ComboBox1);
        const bool bold = isChecked(BoldCHK);
        if (lineFont_ == nullptr || face != lineFontFace_ || bold != lineFontBold_) {
            FreeFont(lineFont_);
            lineFont_ = MakeFont(PointsToPixels(kLinePoints, kScreenDpi), bold, face);
            lineFontFace_ = face;
            lineFontBold_ = bold;
        }
        ForEachGraphLine(*SensorKey, *SensorNames, isChecked(FNameCHK), TextX, TextY,
                         [this](int x, int y, const std::string& line) {
                             DrawScreenText(Image1.dc(), lineFont_, TextColor, x, y,
                                            WideFromCodePoints(ScreenLineCharacters(line)));
                         });
    } else {
        const std::wstring time = ClockText();
        DrawScreenText(Image1.dc(), clockFontFor(time), kClockColour, kClockX, kClockY, time);
    }
    screenChanged();
    sendFrame();
}

HFONT MainWindow::clockFontFor(const std::wstring& time) {
    // A wider face than the one the clock's place was made for would lose the last digit
    // past the screen's edge: it is drawn only as large as any time of this format fits,
    // found once for the format, not every second.
    const std::vector<std::wstring> alike = WithEachDigit(time, IsDigit);
    if (clockFont_ != nullptr && alike.front() == clockShape_) {
        return clockFont_;
    }
    // Antialiasing may shade one pixel beyond the glyphs' outlines.
    const RECT room{1, 1, kScreenWidth - 1, kScreenHeight - 1};
    const int size = LargestFittingSize(PointsToPixels(kClockPoints, kScreenDpi), [&](int pixels) {
        HFONT candidate = MakeFont(pixels, true, L"MS Sans Serif");
        const bool fits = std::all_of(alike.begin(), alike.end(), [&](const std::wstring& each) {
            const RECT ink = InkRect(composed_.dc(), candidate, each, kClockX, kClockY);
            return ink.left >= room.left && ink.top >= room.top && ink.right <= room.right &&
                   ink.bottom <= room.bottom;
        });
        DeleteObject(candidate);
        return fits;
    });
    FreeFont(clockFont_);
    clockFont_ = MakeFont(size, true, L"MS Sans Serif");
    clockShape_ = alike.front();
    return clockFont_;
}

void MainWindow::Shape1MouseUp() {
    if (const std::optional<COLORREF> chosen = ChooseTextColour(window_, TextColor)) {
        TextColor = *chosen;
        InvalidateRect(Shape1, nullptr, TRUE);
    }
}

void MainWindow::ComboBox1Click() { FontName = text(ComboBox1); }

void MainWindow::XSpinEditChange() {
    TextX = static_cast<std::uint8_t>(SpinEditValue(U16FromWide(text(XSpinEdit)), 0));
}

void MainWindow::YSpinEditChange() {
    TextY = static_cast<std::uint8_t>(SpinEditValue(U16FromWide(text(YSpinEdit)), 0));
}

void MainWindow::TXTRButtonClick() {
    setTimer(TimerId::Graph, false);
    if (GraphMode == 1) {
        GraphMode = 0;
        if (!Image1.empty()) {
            const RECT blackout{kBlackout.x, kBlackout.y, kBlackout.x + kBlackout.width,
                                kBlackout.y + kBlackout.height};
            FillRect(Image1.dc(), &blackout, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
        Background = Image1.picture();
    }
    labelsShown_ = true;
    screenChanged();
    setTimer(TimerId::Text, true);
    sendFrame();
}

void MainWindow::Timer1Timer() {
    relistIfDue();
    if (SensorNames->empty()) {
        sendFrame(); // a device that came back gets the unchanged screen
        return;      // nothing to read: the labels keep what they show
    }
    ReadTextModeLines(*SensorKey, *SensorNames, isChecked(FNameCHK), *SensorLines);
    bool changed = false;
    for (std::size_t i = 0; i < labelTexts_.size(); ++i) {
        // A label without a line is emptied: a reading left over from an earlier tick
        // would pass for a live one.
        std::wstring shown = i < SensorLines->size()
                                 ? WideFromCodePoints(ScreenLineCharacters((*SensorLines)[i]))
                                 : std::wstring();
        if (labelTexts_[i] != shown) {
            labelTexts_[i] = std::move(shown);
            changed = true;
        }
    }
    if (changed) {
        screenChanged();
    }
    sendFrame();
}

void MainWindow::STOPRButtonClick() {
    setTimer(TimerId::Text, false);
    setTimer(TimerId::Graph, false);
}

void MainWindow::OpenBackButtonClick() {
    const std::optional<std::string> chosen = ChoosePicture(window_, instance_);
    if (!chosen) {
        return;
    }
    // The new path is kept even when the picture turns out unreadable, so it is what the
    // settings file records (unless it holds a line break, which no INI line can).
    Logo1Path = *chosen;
    LoadBackground(Logo1Path);
    sendFrame();
}

void MainWindow::CLRButtonClick() {
    PaintGreyRamp(Image1.pixels(), Image1.width(), Image1.height(), Image1.width());
    Background = Image1.picture();
    screenChanged();
    sendFrame();
}

void MainWindow::HideMainForm() {
    // Without a notification area a hidden window could never be brought back, so there
    // it only goes down to the taskbar.
    if (!icon_->add()) {
        if (!IsIconic(window_)) {
            ShowWindow(window_, SW_MINIMIZE);
        }
        return;
    }
    ShowWindow(window_, SW_HIDE); // the taskbar button goes with the window
}

void MainWindow::RestoreMainForm() {
    ShowWindow(window_, IsIconic(window_) ? SW_RESTORE : SW_SHOW);
    icon_->remove();
    SetForegroundWindow(window_);
}

void MainWindow::ApplicationEvents1Minimize() { restoreThenHide(); }

void MainWindow::Timer3Timer() {
    setTimer(TimerId::Hide, false);
    restoreThenHide();
}

void MainWindow::restoreThenHide() {
    // Removing the icon first means there is never a second one.
    icon_->remove();
    HideMainForm();
}

void MainWindow::composeScreen() {
    HDC dc = composed_.dc();
    const RECT screen{0, 0, kScreenWidth, kScreenHeight};
    FillRect(dc, &screen, windowBrush_);
    if (!Image1.empty()) {
        BitBlt(dc, 0, 0, Image1.width(), Image1.height(), Image1.dc(), 0, 0, SRCCOPY);
    }
    if (labelsShown_) {
        // The text display's labels lie over the screen and end at its edge.
        for (std::size_t i = 0; i < labelTexts_.size(); ++i) {
            DrawScreenText(dc, labelFont_, RGB(255, 255, 255), kTextLabelX,
                           kTextLabelY + kTextLabelSpacing * static_cast<int>(i), labelTexts_[i]);
        }
    }
}

void MainWindow::screenChanged() {
    const RECT screen{0, 0, scaled(kScreenWidth), scaled(kScreenHeight)};
    InvalidateRect(window_, &screen, FALSE);
}

void MainWindow::sendFrame() {
    if (!frameOutput_) {
        return; // nothing takes frames: none is made
    }
    composeScreen();
    GrabFrame(composed_.pixels(), kScreenWidth, kScreenHeight, kScreenWidth, Frame);
    try {
        frameOutput_->send(Frame);
    } catch (const std::exception& error) {
        if (!frameFailureShown_) {
            frameFailureShown_ = true;
            showError(error.what());
        }
    }
}

} // namespace corvatine::win32
