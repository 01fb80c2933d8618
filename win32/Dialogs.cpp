#include "win32/Dialogs.h"

#include "picture/JpegDecoder.h"
#include "unicode/WideText.h"
#include "win32/Resources.h"
#include "win32/ScreenBitmap.h"

#include <commdlg.h>

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

namespace corvatine::win32 {

std::optional<COLORREF> ChooseTextColour(HWND owner, COLORREF initial) {
    static std::array<COLORREF, 16> customColours{};
    CHOOSECOLORW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.rgbResult = initial;
    dialog.lpCustColors = customColours.data();
    dialog.Flags = CC_FULLOPEN | CC_RGBINIT | CC_ANYCOLOR;
    if (!ChooseColorW(&dialog)) {
        return std::nullopt;
    }
    return dialog.rgbResult;
}

namespace {

constexpr int kPreviewSize = 176;

/// What the preview shows: the picture reduced to fit, or the text of its error.
struct Preview {
    ScreenBitmap picture;
    std::wstring error;
};

void ShowPreview(HWND hook, Preview& preview) {
    HWND dialog = GetParent(hook);
    std::vector<wchar_t> path(32768);
    const LRESULT length = SendMessageW(dialog, CDM_GETFILEPATH, static_cast<WPARAM>(path.size()),
                                        reinterpret_cast<LPARAM>(path.data()));
    preview.picture.resize(0, 0);
    preview.error.clear();
    const DWORD attributes = length > 0 ? GetFileAttributesW(path.data()) : INVALID_FILE_ATTRIBUTES;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        try {
            preview.picture.assign(
                DecodeJpegPreviewPixels(Utf8FromWide(path.data()), kPreviewSize, kPreviewSize));
        } catch (const std::exception& error) {
            preview.error = WideFromUtf8(error.what());
        }
    }
    InvalidateRect(GetDlgItem(hook, IDC_PICTURE_PREVIEW), nullptr, TRUE);
}

void DrawPreview(const DRAWITEMSTRUCT& item, Preview& preview) {
    const RECT& area = item.rcItem;
    FillRect(item.hDC, &area, GetSysColorBrush(COLOR_BTNFACE));
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (!preview.picture.empty()) {
        // Fitted with its shape kept, centred.
        const double scale = std::min(double(width) / preview.picture.width(),
                                      double(height) / preview.picture.height());
        const int shownWidth = std::max(1, static_cast<int>(preview.picture.width() * scale));
        const int shownHeight = std::max(1, static_cast<int>(preview.picture.height() * scale));
        SetStretchBltMode(item.hDC, HALFTONE);
        SetBrushOrgEx(item.hDC, 0, 0, nullptr);
        StretchBlt(item.hDC, area.left + (width - shownWidth) / 2,
                   area.top + (height - shownHeight) / 2, shownWidth, shownHeight,
                   preview.picture.dc(), 0, 0, preview.picture.width(), preview.picture.height(),
                   SRCCOPY);
    } else if (!preview.error.empty()) {
        RECT text = area;
        SetBkMode(item.hDC, TRANSPARENT);
        DrawTextW(item.hDC, preview.error.c_str(), static_cast<int>(preview.error.size()), &text,
                  DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    }
    FrameRect(item.hDC, &area, GetSysColorBrush(COLOR_BTNSHADOW));
}

UINT_PTR CALLBACK PreviewHook(HWND hook, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        const auto* options = reinterpret_cast<const OPENFILENAMEW*>(lParam);
        SetWindowLongPtrW(hook, DWLP_USER, static_cast<LONG_PTR>(options->lCustData));
        return TRUE;
    }
    case WM_NOTIFY: {
        const auto* notice = reinterpret_cast<const OFNOTIFYW*>(lParam);
        if (notice->hdr.code == CDN_SELCHANGE || notice->hdr.code == CDN_FOLDERCHANGE) {
            ShowPreview(hook, *reinterpret_cast<Preview*>(GetWindowLongPtrW(hook, DWLP_USER)));
        }
        return 0;
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->CtlID == IDC_PICTURE_PREVIEW) {
            DrawPreview(*item, *reinterpret_cast<Preview*>(GetWindowLongPtrW(hook, DWLP_USER)));
            return TRUE;
        }
        return FALSE;
    }
    default:
        return 0;
    }
}

} // namespace

std::optional<std::string> ChoosePicture(HWND owner, HINSTANCE instance) {
    static constexpr wchar_t kFilters[] =
        L"JPEG Image File (*.jpg)\0*.jpg\0JPEG Image File (*.jpeg)\0*.jpeg\0";
    // Long enough for any path the system allows.
    std::vector<wchar_t> file(32768, L'\0');
    Preview preview;
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.hInstance = instance;
    dialog.lpstrFilter = kFilters;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    // The current directory stays: relative picture paths in the settings are opened
    // against the directory the program started in.
    dialog.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ENABLESIZING |
                   OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
    dialog.lpfnHook = PreviewHook;
    dialog.lpTemplateName = MAKEINTRESOURCEW(IDD_PICTURE_PREVIEW);
    dialog.lCustData = reinterpret_cast<LPARAM>(&preview);
    if (!GetOpenFileNameW(&dialog)) {
        return std::nullopt;
    }
    return Utf8FromWide(file.data());
}

} // namespace corvatine::win32
