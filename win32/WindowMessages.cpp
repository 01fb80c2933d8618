// The window's messages, each turned into one of the form's handlers, or drawn.

#include "win32/WindowMessages.h"

#include "app/IconEvents.h"
#include "win32/MainWindow.h"

#include <commctrl.h>

#include <iterator>

namespace corvatine::win32 {

namespace {

// Clicks count on the button's release. A double click arrives as up, double click, up, so
// LeftClick comes both before and after LeftDoubleClick.
IconMouseEvent IconEventOf(UINT mouseMessage) {
    switch (mouseMessage) {
    case WM_LBUTTONUP:
        return IconMouseEvent::LeftClick;
    case WM_LBUTTONDBLCLK:
        return IconMouseEvent::LeftDoubleClick;
    case WM_RBUTTONUP:
        return IconMouseEvent::RightClick;
    case WM_MBUTTONUP:
        return IconMouseEvent::MiddleClick;
    default:
        return IconMouseEvent::Other;
    }
}

} // namespace

LRESULT CALLBACK MainWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    // The object travels as CreateWindowEx's last argument. window_ is set here because the
    // handlers use it for messages sent before CreateWindowEx has returned.
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages, such as WM_GETMINMAXINFO, come before WM_NCCREATE, when no object is attached
    // yet.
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
    // The edit must take the character first, so that fontTyped() sees the new text.
    const LRESULT result = DefSubclassProc(edit, message, wParam, lParam);
    if (completes) {
        reinterpret_cast<MainWindow*>(self)->fontTyped();
    }
    return result;
}

// Tries the two registered messages, then the table, and leaves the rest to DefWindowProcW. A
// handler's result is the message's answer, so one that also wants the default handling must call
// DefWindowProcW itself, as onShowWindow does.
LRESULT MainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    struct Route {
        UINT message;
        MessageHandler handler;
    };
    static constexpr Route kRoutes[] = {
        {WM_COMMAND, &MainWindow::onCommand},
        {WM_NOTIFY, &MainWindow::onNotify},
        {WM_TIMER, &MainWindow::onTimer},
        {WM_CONTEXTMENU, &MainWindow::onContextMenu},
        {WM_PAINT, &MainWindow::onPaint},
        {WM_DRAWITEM, &MainWindow::onDrawItem},
        {WM_CTLCOLORSTATIC, &MainWindow::onControlColour},
        {WM_CTLCOLORBTN, &MainWindow::onControlColour},
        {kIconMessage, &MainWindow::onIcon},
        {WM_SIZE, &MainWindow::onSize},
        {kMinimised, &MainWindow::onMinimised},
        {kShowStartErrors, &MainWindow::onShowStartErrors},
        {WM_SHOWWINDOW, &MainWindow::onShowWindow},
        {WM_DPICHANGED, &MainWindow::onDpiChanged},
        {WM_CLOSE, &MainWindow::onClose},
        {WM_QUERYENDSESSION, &MainWindow::onQueryEndSession},
        {WM_ENDSESSION, &MainWindow::onEndSession},
        {WM_DESTROY, &MainWindow::onDestroy},
        {WM_NCDESTROY, &MainWindow::onNonClientDestroy},
    };
    // Registered at run time, so not in the table.
    if (message == taskbarCreated_ && taskbarCreated_ != 0) {
        return onTaskbarCreated(wParam, lParam);
    }
    if (message == restoreRequested_ && restoreRequested_ != 0) {
        return onRestoreRequested(wParam, lParam);
    }
    for (const Route& route : kRoutes) {
        if (route.message == message) {
            return (this->*route.handler)(wParam, lParam);
        }
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT MainWindow::onCommand(WPARAM wParam, LPARAM lParam) {
    const auto control = reinterpret_cast<HWND>(lParam);
    // lParam is the control's handle for a control's notification and null for a menu or an
    // accelerator. The high word tells those two apart: 0 for a menu, 1 for an accelerator.
    if (control != nullptr) {
        form.runControl([&] { controlCommand(LOWORD(wParam), HIWORD(wParam), control); });
    } else if (HIWORD(wParam) == 0 && LOWORD(wParam) == kReadingsMenuItem) {
        runControl(&TscrForm::ReadingsMenuItemClick);
    }
    return 0;
}

// The codes mean something only together with the identifier: BN_CLICKED and STN_CLICKED are both
// 0, so a test of the code alone would mix up buttons and the swatch. A pair that matches no
// branch is ignored.
void MainWindow::controlCommand(int id, int code, HWND control) {
    const bool clicked = code == BN_CLICKED;
    const bool spinBox = id == kXSpinEdit || id == kYSpinEdit;
    if ((id == kGraphRButton || id == kTXTRButton || id == kSTOPRButton) && clicked) {
        checkRadio(control);
    } else if (id == kShape1 && code == STN_CLICKED) {
        form.Shape1MouseUp();
    } else if (id == kComboBox1 && code == CBN_SELCHANGE) {
        fontChosen();
    } else if (spinBox && code == EN_CHANGE) {
        id == kXSpinEdit ? form.XSpinEditChange() : form.YSpinEditChange();
    } else if (spinBox && code == EN_KILLFOCUS) {
        spinLeft(control);
    } else if (id == kOpenBackButton && clicked) {
        form.OpenBackButtonClick();
    } else if (id == kCLRButton && clicked) {
        form.CLRButtonClick();
    }
}

LRESULT MainWindow::onNotify(WPARAM, LPARAM lParam) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Other notifications come here too, and only this code makes the cast to NMUPDOWN below
    // valid.
    if (header->code != UDN_DELTAPOS) {
        return 0;
    }
    const auto* step = reinterpret_cast<const NMUPDOWN*>(lParam);
    // The arrows are told apart by identifier, and anything but kXUpDown steps the Y box. iDelta
    // is signed, so one handler serves both directions.
    form.runControl(
        [&] { spinStep(header->idFrom == kXUpDown ? XSpinEdit : YSpinEdit, step->iDelta); });
    return TRUE; // the box's text is set here, not by the arrows
}

LRESULT MainWindow::onTimer(WPARAM wParam, LPARAM) {
    static constexpr void (TscrForm::*kTicks[])() = {&TscrForm::Timer1Timer, &TscrForm::Timer2Timer,
                                                     &TscrForm::Timer3Timer};
    // The timers' identifiers are their FormTimer's, counted from 1.
    if (wParam >= 1 && wParam <= std::size(kTicks)) {
        form.run([this, tick = kTicks[wParam - 1]] { (form.*tick)(); });
    }
    return 0;
}

LRESULT MainWindow::onIcon(WPARAM, LPARAM lParam) {
    // For the icon's message, the low word of lParam holds the mouse message.
    const IconMouseEvent event = IconEventOf(LOWORD(lParam));
    form.run([this, event] { form.WMIcon(event); });
    return 0;
}

LRESULT MainWindow::onSize(WPARAM wParam, LPARAM) {
    if (wParam == SIZE_MINIMIZED) {
        // Handled once the minimising has finished.
        PostMessageW(window_, kMinimised, 0, 0);
    }
    return 0;
}

LRESULT MainWindow::onMinimised(WPARAM, LPARAM) {
    // The message was posted, so the window may have been restored before it arrived; nothing is
    // done then.
    if (IsIconic(window_)) {
        runControl(&TscrForm::ApplicationEvents1Minimize);
    }
    return 0;
}

LRESULT MainWindow::onShowStartErrors(WPARAM, LPARAM) {
    // The list is taken out before the first box is shown, so a repeat of this message finds it
    // empty and shows nothing twice. The clear() is needed because a moved-from container need not
    // be empty.
    auto errors = std::move(startErrors_);
    startErrors_.clear();
    for (auto& [message, closed] : errors) {
        showErrorBox(message, std::move(closed));
    }
    return 0;
}

// Hiding skips the form, but the default handling runs either way.
LRESULT MainWindow::onShowWindow(WPARAM wParam, LPARAM lParam) {
    if (wParam != FALSE) {
        form.run([this] { form.FormShow(); });
    }
    return DefWindowProcW(window_, WM_SHOWWINDOW, wParam, lParam);
}

LRESULT MainWindow::onDpiChanged(WPARAM wParam, LPARAM lParam) {
    // Stored before the window is moved, because SetWindowPos sends messages to this window before
    // it returns. A value of 96 is 100% and 144 is 150%.
    dpi_ = HIWORD(wParam);
    const auto* suggested = reinterpret_cast<const RECT*>(lParam);
    SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                 suggested->right - suggested->left, suggested->bottom - suggested->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Follows the resize, so the controls are laid out in the window's new size, and the whole
    // window is then repainted with its background erased.
    layoutControls();
    InvalidateRect(window_, nullptr, TRUE);
    return 0;
}

LRESULT MainWindow::onClose(WPARAM, LPARAM) {
    // When the form refuses, returning 0 without destroying the window keeps it open, since
    // DefWindowProcW would have destroyed it.
    if (form.FormCloseQuery()) {
        DestroyWindow(window_);
    }
    return 0;
}

LRESULT MainWindow::onQueryEndSession(WPARAM, LPARAM) {
    // Done while the system is still asking: the session may yet be kept alive by another program,
    // so the window stays. TRUE agrees to the ending.
    form.FormCommitData();
    return TRUE;
}

LRESULT MainWindow::onEndSession(WPARAM wParam, LPARAM) {
    // FALSE means the ending was called off, and the program runs on. Otherwise the process may be
    // stopped any time after this returns, so the form's work is finished first.
    if (wParam != FALSE) {
        form.FormSessionEnd();
        DestroyWindow(window_);
    }
    return 0;
}

LRESULT MainWindow::onDestroy(WPARAM, LPARAM) {
    // The window's handle is still valid here, before WM_NCDESTROY. PostQuitMessage then ends the
    // message loop with the form's exit status.
    icon_->remove();
    PostQuitMessage(form.exitStatus());
    return 0;
}

LRESULT MainWindow::onNonClientDestroy(WPARAM, LPARAM) {
    // WM_NCDESTROY is the last message a window gets; the handle is dropped so that it is not used
    // once dead.
    window_ = nullptr;
    return 0;
}

LRESULT MainWindow::onTaskbarCreated(WPARAM, LPARAM) {
    // The shell announces a new taskbar after it restarts, and icons added to the old one are
    // gone.
    icon_->taskbarRecreated();
    return 0;
}

LRESULT MainWindow::onRestoreRequested(WPARAM, LPARAM) {
    // A closing program does not answer: the later start waits for it to end.
    if (form.closed()) {
        return 0;
    }
    form.run([this] { form.RestoreMainForm(); });
    // This answer tells the sender that the window is being restored, unlike the 0 above.
    return kRestoring;
}

} // namespace corvatine::win32
