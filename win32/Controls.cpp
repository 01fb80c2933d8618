// The window's controls: made, placed and scaled, their tooltips, the spin boxes' arrows and
// the font box's type-ahead.

#include "shared/FormRules.h"
#include "unicode/WideText.h"
#include "win32/MainWindow.h"
#include "win32/ScreenPainting.h"
#include "win32/WindowMessages.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <set>

namespace corvatine::win32 {

namespace {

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

void MainWindow::createControls() {
    const auto make = [this](const wchar_t* windowClass, const wchar_t* caption, DWORD style,
                             int id) {
        return CreateWindowExW(0, windowClass, caption, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                               window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               instance_, nullptr);
    };
    constexpr DWORD kCheckBox = BS_AUTOCHECKBOX | BS_LEFTTEXT | BS_RIGHT | WS_TABSTOP | WS_GROUP;
    constexpr DWORD kSpinEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP;
    constexpr DWORD kSpinArrows = UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
    constexpr DWORD kPushButton = BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP;
    // Made in the order the Tab key goes through them.
    FNameCHK = make(WC_BUTTONW, L"Full String", kCheckBox, kFNameCHK);
    BoldCHK = make(WC_BUTTONW, L"Bold", kCheckBox, kBoldCHK);
    ComboBox1 =
        make(WC_COMBOBOXW, L"Courier",
             CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP | WS_GROUP, kComboBox1);
    OpenBackButton = make(WC_BUTTONW, L"LOGO", kPushButton, kOpenBackButton);
    GraphRButton =
        make(WC_BUTTONW, L"Graph Mode", BS_RADIOBUTTON | WS_TABSTOP | WS_GROUP, kGraphRButton);
    TXTRButton = make(WC_BUTTONW, L"Text Mode", BS_RADIOBUTTON, kTXTRButton);
    STOPRButton = make(WC_BUTTONW, L"STOP", BS_RADIOBUTTON, kSTOPRButton);
    XSpinEdit = make(WC_EDITW, L"10", kSpinEdit, kXSpinEdit);
    XUpDown = make(UPDOWN_CLASSW, L"", kSpinArrows, kXUpDown);
    YSpinEdit = make(WC_EDITW, L"6", kSpinEdit, kYSpinEdit);
    YUpDown = make(UPDOWN_CLASSW, L"", kSpinArrows, kYUpDown);
    CLRButton = make(WC_BUTTONW, L"Clear", kPushButton, kCLRButton);
    Label9 = make(WC_STATICW, L"Color", SS_LEFT, kLabel9);
    Shape1 = make(WC_STATICW, L"", SS_OWNERDRAW | SS_NOTIFY, kShape1);
    Label7 = make(WC_STATICW, L"X", SS_LEFT, kLabel7);
    Label8 = make(WC_STATICW, L"Y", SS_LEFT, kLabel8);

    for (HWND box : {BoldCHK, FNameCHK}) {
        Button_SetCheck(box, BST_CHECKED);
    }
    SendMessageW(XUpDown, UDM_SETRANGE32, 0, kScreenWidth);
    SendMessageW(YUpDown, UDM_SETRANGE32, 0, kScreenHeight);

    COMBOBOXINFO combo{};
    combo.cbSize = sizeof combo;
    if (GetComboBoxInfo(ComboBox1, &combo) && combo.hwndItem != nullptr) {
        SetWindowSubclass(combo.hwndItem, FontEditProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
    }
    addToolTips(combo.hwndItem);
}

void MainWindow::addToolTips(HWND fontEdit) {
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
    if (fontEdit != nullptr) {
        tip(fontEdit, L"Select Font");
    }
    tip(OpenBackButton, L"Load BackScreen");
    addScreenToolTip();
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
    FreeScreenFont(windowFont_);
    windowFont_ = MakeScreenFont(scaled(11), true, L"MS Sans Serif");
    for (const Place& place : places) {
        MoveWindow(place.control, scaled(place.x), scaled(place.y), scaled(place.width),
                   scaled(place.height), TRUE);
        SendMessageW(place.control, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont_), TRUE);
    }
    // The arrows go inside the box's right edge, as a spin box's do.
    SendMessageW(XUpDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(XSpinEdit), 0);
    SendMessageW(YUpDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(YSpinEdit), 0);
    SendMessageW(ComboBox1, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), scaled(21) - 6);
    placeScreenToolTip();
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

void MainWindow::listFontFamilies() {
    const std::vector<std::wstring> families = FontList(
        InstalledFamilies(), std::wstring(L"Default"),
        [](const std::wstring& a, const std::wstring& b) {
            return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                        static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
        });
    for (const std::wstring& family : families) {
        SendMessageW(ComboBox1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(family.c_str()));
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
        form.run([this] { form.GraphRButtonClick(); });
    } else if (button == TXTRButton) {
        form.run([this] { form.TXTRButtonClick(); });
    } else {
        form.run([this] { form.STOPRButtonClick(); });
    }
}

void MainWindow::fontChosen() {
    // The edit box shows the chosen family only after this notice.
    const LRESULT chosen = SendMessageW(ComboBox1, CB_GETCURSEL, 0, 0);
    if (chosen == CB_ERR) {
        return;
    }
    std::wstring family(
        static_cast<std::size_t>(SendMessageW(ComboBox1, CB_GETLBTEXTLEN, chosen, 0)), L'\0');
    SendMessageW(ComboBox1, CB_GETLBTEXT, chosen, reinterpret_cast<LPARAM>(family.data()));
    SetWindowTextW(ComboBox1, family.c_str());
    form.ComboBox1Click();
}

std::wstring MainWindow::text(HWND control) const {
    std::wstring value(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    value.resize(static_cast<std::size_t>(
        GetWindowTextW(control, value.data(), static_cast<int>(value.size()))));
    return value;
}

HWND MainWindow::spinEdit(SpinBox box) const { return box == SpinBox::X ? XSpinEdit : YSpinEdit; }

void MainWindow::spinStep(HWND edit, int delta) {
    const int maximum = edit == XSpinEdit ? kScreenWidth : kScreenHeight;
    const int value = std::clamp(SpinEditValue(U16FromWide(text(edit)), 0), 0, maximum);
    SetWindowTextW(edit, std::to_wstring(std::clamp(value + delta, 0, maximum)).c_str());
}

void MainWindow::spinLeft(HWND edit) {
    // Leaving the box puts back its value in range, the minimum for a text that is no number.
    const int maximum = edit == XSpinEdit ? kScreenWidth : kScreenHeight;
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
    runControl(&TscrForm::ComboBox1Click);
}

} // namespace corvatine::win32
