#include "win32/ReadingsWindow.h"

#include "unicode/WideText.h"
#include "win32/Resources.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace corvatine::win32 {
namespace {

constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMilliseconds = 1000;
/// Posted by the in-place editor when it is to close: wParam is the editor, lParam its EditEnd.
constexpr UINT kEditEnded = WM_APP + 1;
constexpr int kEditorId = 1;
constexpr UINT_PTR kSubclassId = 1;
/// Rows measured for the columns' widths: enough for the usual texts, few enough that a
/// machine with thousands of readings opens the dialog at once.
constexpr int kRowsMeasured = 64;
/// The check box images of a list view's state image list.
constexpr UINT kUnchecked = 1;
constexpr UINT kChecked = 2;

enum class EditEnd { Commit, Cancel, CommitThenNext, CommitThenPrevious };

ReadingsColumn ColumnAt(int column) { return static_cast<ReadingsColumn>(column); }
int IndexOf(ReadingsColumn column) { return static_cast<int>(column); }

std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

class ReadingsWindow {
public:
    ReadingsWindow(HINSTANCE instance, ReadingsDialog& dialog)
        : instance_(instance), dialog_(dialog) {}

    static INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);

    /// What went wrong inside the dialog, to be thrown once it is closed.
    std::exception_ptr failure;
    bool made() const { return window_ != nullptr; }

private:
    static LRESULT CALLBACK ListProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR, DWORD_PTR self);
    static LRESULT CALLBACK EditorProcedure(HWND editor, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR, DWORD_PTR self);
    /// Runs `handle` and keeps what it throws: no exception may cross the system's frames.
    template <typename Handler> LRESULT guarded(Handler&& handle);

    INT_PTR dialogMessage(UINT message, WPARAM wParam, LPARAM lParam);
    std::optional<LRESULT> listMessage(UINT message, WPARAM wParam, LPARAM lParam);
    std::optional<LRESULT> editorMessage(HWND editor, UINT message, WPARAM wParam);

    void initialise(HWND window);
    void addColumns();
    void fillItem(LVITEMW& item) const;
    int rowCount() const { return static_cast<int>(dialog_.size()); }
    int selectedRow() const;
    void select(int row);
    void redrawRows(int first, int last);
    void toggle(int row);
    void moveSelected(bool up);
    /// Watches the rows on the screen now and shows their latest texts.
    void refreshLiveColumn();
    /// A mouse button on the list: a check box toggled, a cell to edit on a double-click.
    bool listClicked(LPARAM at, bool doubleClick);
    void beginEdit(int row, ReadingsColumn column);
    /// Closes the editor, its text taken when `commit` (when the dialog accepts it), the
    /// focus back on the list when `refocus`.
    void endEdit(bool commit, bool refocus);
    void editEnded(HWND editor, EditEnd end);

    HINSTANCE instance_;
    ReadingsDialog& dialog_;
    HWND window_ = nullptr;
    HWND list_ = nullptr;
    HWND editor_ = nullptr;
    int editedRow_ = -1;
    ReadingsColumn editedColumn_ = ReadingsColumn::Name;
    /// The column F2 edits: the editable one clicked last.
    ReadingsColumn currentColumn_ = ReadingsColumn::Name;
};

template <typename Handler> LRESULT ReadingsWindow::guarded(Handler&& handle) {
    try {
        return handle();
    } catch (...) {
        if (!failure) {
            failure = std::current_exception();
        }
        EndDialog(window_, IDCANCEL);
        return 0;
    }
}

INT_PTR CALLBACK ReadingsWindow::DialogProcedure(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<ReadingsWindow*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->window_ = window;
        self->guarded([&] {
            self->initialise(window);
            return LRESULT{0};
        });
        return FALSE; // the focus is on the list already
    }
    auto* self = reinterpret_cast<ReadingsWindow*>(GetWindowLongPtrW(window, DWLP_USER));
    if (self == nullptr) {
        return FALSE;
    }
    return self->guarded([&] { return self->dialogMessage(message, wParam, lParam); });
}

LRESULT CALLBACK ReadingsWindow::ListProcedure(HWND list, UINT message, WPARAM wParam,
                                               LPARAM lParam, UINT_PTR, DWORD_PTR self) {
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(list, ListProcedure, kSubclassId);
        return DefSubclassProc(list, message, wParam, lParam);
    }
    auto* window = reinterpret_cast<ReadingsWindow*>(self);
    std::optional<LRESULT> handled;
    window->guarded([&] {
        handled = window->listMessage(message, wParam, lParam);
        return LRESULT{0};
    });
    return handled ? *handled : DefSubclassProc(list, message, wParam, lParam);
}

LRESULT CALLBACK ReadingsWindow::EditorProcedure(HWND editor, UINT message, WPARAM wParam,
                                                 LPARAM lParam, UINT_PTR, DWORD_PTR self) {
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(editor, EditorProcedure, kSubclassId);
        return DefSubclassProc(editor, message, wParam, lParam);
    }
    if (message == WM_GETDLGCODE) {
        // Enter, Esc and Tab end the edit instead of working the dialog's buttons.
        return DefSubclassProc(editor, message, wParam, lParam) | DLGC_WANTALLKEYS;
    }
    const std::optional<LRESULT> handled =
        reinterpret_cast<ReadingsWindow*>(self)->editorMessage(editor, message, wParam);
    return handled ? *handled : DefSubclassProc(editor, message, wParam, lParam);
}

void ReadingsWindow::initialise(HWND window) {
    SetWindowTextW(window, WideFromUtf8(kReadingsDialogTitle).c_str());
    SetDlgItemTextW(window, IDC_READINGS_HELP, WideFromUtf8(kReadingsHelpText).c_str());
    SetDlgItemTextW(window, IDC_READINGS_UP, WideFromUtf8(kMoveUpText).c_str());
    SetDlgItemTextW(window, IDC_READINGS_DOWN, WideFromUtf8(kMoveDownText).c_str());
    list_ = GetDlgItem(window, IDC_READINGS_LIST);
    constexpr DWORD kListStyle =
        LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER;
    SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, kListStyle, kListStyle);
    // A virtual list keeps no states of its own: the check boxes are asked for with the texts.
    SendMessageW(list_, LVM_SETCALLBACKMASK, LVIS_STATEIMAGEMASK, 0);
    addColumns();
    SendMessageW(list_, LVM_SETITEMCOUNT, dialog_.size(), 0);
    SetWindowSubclass(list_, ListProcedure, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    if (rowCount() > 0) {
        select(0);
    }
    refreshLiveColumn();
    SetTimer(window, kRefreshTimer, kRefreshMilliseconds, nullptr);
    SetFocus(list_);
}

void ReadingsWindow::addColumns() {
    const UINT dpi = GetDpiForWindow(list_);
    const int padding = MulDiv(14, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
    const auto widthOf = [this](const std::wstring& text) {
        return static_cast<int>(
            SendMessageW(list_, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())));
    };
    const int measured = std::min(rowCount(), kRowsMeasured);
    int used = 0;
    for (int index = 0; index < static_cast<int>(kReadingsColumnCount); ++index) {
        const ReadingsColumn column = ColumnAt(index);
        std::wstring caption = WideFromUtf8(ReadingsColumnCaption(column));
        int width = widthOf(caption);
        if (column == ReadingsColumn::Shown) {
            width = std::max(width, GetSystemMetricsForDpi(SM_CXSMICON, dpi));
        } else {
            for (int row = 0; row < measured; ++row) {
                width = std::max(
                    width,
                    widthOf(WideFromUtf8(dialog_.cellText(static_cast<std::size_t>(row), column))));
            }
        }
        width += padding;
        RECT client{};
        GetClientRect(list_, &client);
        if (index + 1 == static_cast<int>(kReadingsColumnCount)) {
            // The last column takes the room left, beside the scroll bar.
            width = std::max(width, static_cast<int>(client.right) - used -
                                        GetSystemMetricsForDpi(SM_CXVSCROLL, dpi));
        }
        LVCOLUMNW added{};
        added.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        added.pszText = caption.data();
        added.cx = width;
        added.iSubItem = index;
        SendMessageW(list_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&added));
        used += width;
    }
}

INT_PTR ReadingsWindow::dialogMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->hwndFrom == list_ && header->code == LVN_GETDISPINFOW) {
            fillItem(reinterpret_cast<NMLVDISPINFOW*>(lParam)->item);
            return TRUE;
        }
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_READINGS_UP:
        case IDC_READINGS_DOWN:
            if (HIWORD(wParam) == BN_CLICKED) {
                endEdit(true, false);
                moveSelected(LOWORD(wParam) == IDC_READINGS_UP);
            }
            return TRUE;
        case IDOK:
            // What is typed in a cell still open counts, as when it is left by a click.
            endEdit(true, false);
            EndDialog(window_, IDOK);
            return TRUE;
        case IDCANCEL:
            endEdit(false, false);
            EndDialog(window_, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_TIMER:
        if (wParam == kRefreshTimer) {
            refreshLiveColumn();
        }
        return TRUE;
    case kEditEnded:
        editEnded(reinterpret_cast<HWND>(wParam), static_cast<EditEnd>(lParam));
        return TRUE;
    case WM_DESTROY:
        KillTimer(window_, kRefreshTimer);
        return FALSE;
    default:
        return FALSE;
    }
}

void ReadingsWindow::fillItem(LVITEMW& item) const {
    if (item.iItem < 0 || item.iItem >= rowCount()) {
        return;
    }
    const auto row = static_cast<std::size_t>(item.iItem);
    if ((item.mask & LVIF_TEXT) != 0 && item.pszText != nullptr && item.cchTextMax > 0) {
        const std::wstring text = WideFromUtf8(dialog_.cellText(row, ColumnAt(item.iSubItem)));
        const std::size_t length =
            std::min(text.size(), static_cast<std::size_t>(item.cchTextMax - 1));
        std::copy_n(text.data(), length, item.pszText);
        item.pszText[length] = L'\0';
    }
    if ((item.mask & LVIF_STATE) != 0) {
        item.state = (item.state & ~LVIS_STATEIMAGEMASK) |
                     INDEXTOSTATEIMAGEMASK(dialog_.isShown(row) ? kChecked : kUnchecked);
        item.stateMask |= LVIS_STATEIMAGEMASK;
    }
}

std::optional<LRESULT> ReadingsWindow::listMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (listClicked(lParam, message == WM_LBUTTONDBLCLK)) {
            return 0;
        }
        return std::nullopt;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) {
            toggle(selectedRow());
            return 0;
        }
        if (wParam == VK_F2) {
            beginEdit(selectedRow(), currentColumn_);
            return 0;
        }
        return std::nullopt;
    case WM_CHAR:
        // The space toggles, it does not search the list.
        if (wParam == L' ') {
            return 0;
        }
        return std::nullopt;
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_MOUSEWHEEL:
        // The editor stays where it is while the rows move under it.
        endEdit(true, true);
        return std::nullopt;
    case WM_COMMAND:
        if (editor_ != nullptr && reinterpret_cast<HWND>(lParam) == editor_ &&
            HIWORD(wParam) == EN_KILLFOCUS) {
            // Closed after the focus has moved on, not inside the editor's own handling.
            PostMessageW(window_, kEditEnded, reinterpret_cast<WPARAM>(editor_),
                         static_cast<LPARAM>(EditEnd::Commit));
            return 0;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<LRESULT> ReadingsWindow::editorMessage(HWND editor, UINT message, WPARAM wParam) {
    if (message == WM_KEYDOWN) {
        std::optional<EditEnd> end;
        if (wParam == VK_RETURN) {
            end = EditEnd::Commit;
        } else if (wParam == VK_ESCAPE) {
            end = EditEnd::Cancel;
        } else if (wParam == VK_TAB) {
            end = GetKeyState(VK_SHIFT) < 0 ? EditEnd::CommitThenPrevious : EditEnd::CommitThenNext;
        }
        if (end) {
            PostMessageW(window_, kEditEnded, reinterpret_cast<WPARAM>(editor),
                         static_cast<LPARAM>(*end));
            return 0;
        }
    } else if (message == WM_CHAR && (wParam == L'\r' || wParam == L'\x1b' || wParam == L'\t')) {
        return 0; // no beep for the keys that end the edit
    }
    return std::nullopt;
}

bool ReadingsWindow::listClicked(LPARAM at, bool doubleClick) {
    LVHITTESTINFO hit{};
    hit.pt = {GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    SendMessageW(list_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    if (hit.iItem < 0 || hit.iItem >= rowCount()) {
        return false;
    }
    const ReadingsColumn column = ColumnAt(hit.iSubItem);
    if (column == ReadingsColumn::Shown && (hit.flags & LVHT_ONITEMSTATEICON) != 0) {
        endEdit(true, false);
        select(hit.iItem);
        toggle(hit.iItem);
        SetFocus(list_);
        return true;
    }
    if (!ReadingsDialog::isEditable(column)) {
        return false;
    }
    currentColumn_ = column;
    if (!doubleClick) {
        return false;
    }
    endEdit(true, false);
    select(hit.iItem);
    beginEdit(hit.iItem, column);
    return true;
}

int ReadingsWindow::selectedRow() const {
    return static_cast<int>(
        SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void ReadingsWindow::select(int row) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&state));
    SendMessageW(list_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

void ReadingsWindow::redrawRows(int first, int last) {
    SendMessageW(list_, LVM_REDRAWITEMS, static_cast<WPARAM>(first), last);
}

void ReadingsWindow::toggle(int row) {
    if (row < 0 || row >= rowCount()) {
        return;
    }
    const auto which = static_cast<std::size_t>(row);
    dialog_.setShown(which, !dialog_.isShown(which));
    redrawRows(row, row);
}

void ReadingsWindow::moveSelected(bool up) {
    const int row = selectedRow();
    if (row < 0) {
        return;
    }
    const auto from = static_cast<std::size_t>(row);
    const auto to = static_cast<int>(up ? dialog_.moveUp(from) : dialog_.moveDown(from));
    if (to != row) {
        select(to);
        redrawRows(std::min(row, to), std::max(row, to));
    }
}

void ReadingsWindow::refreshLiveColumn() {
    const int count = rowCount();
    if (count == 0) {
        return;
    }
    const int top = static_cast<int>(SendMessageW(list_, LVM_GETTOPINDEX, 0, 0));
    // The row cut off at the bottom is on the screen too.
    const int perPage = static_cast<int>(SendMessageW(list_, LVM_GETCOUNTPERPAGE, 0, 0)) + 1;
    const int shown = std::max(0, std::min(perPage, count - top));
    dialog_.watchRows(static_cast<std::size_t>(top), static_cast<std::size_t>(shown));
    if (shown == 0) {
        return;
    }
    RECT cell{};
    cell.top = IndexOf(ReadingsColumn::Now);
    cell.left = LVIR_BOUNDS;
    if (SendMessageW(list_, LVM_GETSUBITEMRECT, static_cast<WPARAM>(top),
                     reinterpret_cast<LPARAM>(&cell)) == FALSE) {
        return;
    }
    // Only the live column is drawn again, from the top row down.
    RECT client{};
    GetClientRect(list_, &client);
    const RECT live{cell.left, cell.top, cell.right, client.bottom};
    InvalidateRect(list_, &live, FALSE);
}

void ReadingsWindow::beginEdit(int row, ReadingsColumn column) {
    if (row < 0 || row >= rowCount() || !ReadingsDialog::isEditable(column)) {
        return;
    }
    endEdit(true, false);
    SendMessageW(list_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    RECT cell{};
    cell.top = IndexOf(column);
    cell.left = LVIR_BOUNDS;
    SendMessageW(list_, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&cell));
    // A cell scrolled out of sight to the side is brought in first.
    RECT client{};
    GetClientRect(list_, &client);
    int shift = 0;
    if (cell.right > client.right) {
        shift = cell.right - client.right;
    }
    if (cell.left - shift < 0) {
        shift = cell.left;
    }
    if (shift != 0) {
        SendMessageW(list_, LVM_SCROLL, static_cast<WPARAM>(shift), 0);
        OffsetRect(&cell, -shift, 0);
    }
    const std::wstring text = WideFromUtf8(dialog_.cellText(static_cast<std::size_t>(row), column));
    editor_ = CreateWindowExW(
        0, WC_EDITW, text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, cell.left,
        cell.top, cell.right - cell.left, cell.bottom - cell.top, list_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditorId)), instance_, nullptr);
    if (editor_ == nullptr) {
        return;
    }
    editedRow_ = row;
    editedColumn_ = column;
    currentColumn_ = column;
    SendMessageW(editor_, WM_SETFONT, SendMessageW(list_, WM_GETFONT, 0, 0), FALSE);
    SetWindowSubclass(editor_, EditorProcedure, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    SendMessageW(editor_, EM_SETSEL, 0, -1);
    SetFocus(editor_);
}

void ReadingsWindow::endEdit(bool commit, bool refocus) {
    if (editor_ == nullptr) {
        return;
    }
    // Taken first: the focus leaving the editor below must not end it a second time.
    HWND editor = std::exchange(editor_, nullptr);
    if (commit && !dialog_.setCellText(static_cast<std::size_t>(editedRow_), editedColumn_,
                                       Utf8FromWide(WindowText(editor)))) {
        MessageBeep(MB_OK); // not taken: the cell keeps its value
    }
    if (refocus) {
        SetFocus(list_);
    }
    DestroyWindow(editor);
    redrawRows(editedRow_, editedRow_);
}

void ReadingsWindow::editEnded(HWND editor, EditEnd end) {
    if (editor != editor_) {
        return; // an editor closed already
    }
    const int row = editedRow_;
    const ReadingsColumn column = editedColumn_;
    if (end == EditEnd::Cancel) {
        endEdit(false, true);
        return;
    }
    // Where the focus went, it stays, unless a key ended the edit.
    endEdit(true, GetFocus() == editor);
    if (end == EditEnd::Commit) {
        return;
    }
    // Tab goes on to the row's next editable cell, Shift+Tab back, round the row.
    const int step = end == EditEnd::CommitThenNext ? 1 : -1;
    const int count = static_cast<int>(kReadingsColumnCount);
    for (int index = (IndexOf(column) + step + count) % count; index != IndexOf(column);
         index = (index + step + count) % count) {
        if (ReadingsDialog::isEditable(ColumnAt(index))) {
            beginEdit(row, ColumnAt(index));
            return;
        }
    }
}

} // namespace

bool EditReadings(HWND owner, HINSTANCE instance, ReadingsDialog& dialog) {
    ReadingsWindow window(instance, dialog);
    const INT_PTR result =
        DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_READINGS), owner,
                        ReadingsWindow::DialogProcedure, reinterpret_cast<LPARAM>(&window));
    if (window.failure) {
        std::rethrow_exception(window.failure);
    }
    // A dialog closed with its owner, by the window's close, was made all the same.
    if (result == -1 && !window.made()) {
        throw std::runtime_error("The readings dialog cannot be made");
    }
    return result == IDOK;
}

} // namespace corvatine::win32
