#include "main/win32/tray.hpp"

#include <shellapi.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "winapi/win32/win32.hpp"

namespace raz::app::win32 {
namespace {

using winapi::win32::u16;

// The window's class: the one name a second copy looks for.
constexpr wchar_t kClass[] = L"RAZEdevuradovBandeja";
constexpr UINT kIconMessage = WM_APP + 1;   // the icon's clicks
constexpr UINT kOpenMessage = WM_APP + 2;   // a second start: open the window
constexpr UINT kShowMessage = WM_APP + 3;   // show (wParam 1) or remove (0) the icon
constexpr UINT kShownMessage = WM_APP + 4;  // answers 1 while the notification area has the icon
constexpr UINT kIconId = 1;
constexpr UINT_PTR kBusyTimer = 1;
constexpr UINT kMenuOpen = 1;
constexpr UINT kMenuQuit = 2;
constexpr wchar_t kBlockReason[] = L"O RAZ Edevuradov está terminando uma ação.";

}  // namespace

struct RealTray::Impl {
    TrayEvents events;
    std::thread thread;
    HWND hwnd = nullptr;
    UINT taskbarCreated = 0;
    HICON icon = nullptr;
    std::mutex tipLock;
    std::wstring tip;  // what the icon shows while it is there
    bool shown = false;
    bool blocking = false;  // the end of session is held with a reason

    bool addIcon() {
        NOTIFYICONDATAW nid{};
        nid.cbSize = sizeof(nid);
        nid.hWnd = hwnd;
        nid.uID = kIconId;
        nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
        nid.uCallbackMessage = kIconMessage;
        nid.hIcon = icon;
        {
            const std::lock_guard<std::mutex> hold(tipLock);
            lstrcpynW(nid.szTip, tip.c_str(), ARRAYSIZE(nid.szTip));
        }
        if (!Shell_NotifyIconW(NIM_ADD, &nid)) return false;
        nid.uVersion = NOTIFYICON_VERSION_4;
        Shell_NotifyIconW(NIM_SETVERSION, &nid);
        return true;
    }
    void removeIcon() {
        NOTIFYICONDATAW nid{};
        nid.cbSize = sizeof(nid);
        nid.hWnd = hwnd;
        nid.uID = kIconId;
        Shell_NotifyIconW(NIM_DELETE, &nid);
    }

    void menu() {
        HMENU m = CreatePopupMenu();
        if (!m) return;
        AppendMenuW(m, MF_STRING, kMenuOpen, L"Abrir");
        AppendMenuW(m, MF_STRING, kMenuQuit, L"Sair");
        SetMenuDefaultItem(m, kMenuOpen, FALSE);
        POINT at{};
        GetCursorPos(&at);
        // The menu closes when the player clicks elsewhere only if our window is in front.
        SetForegroundWindow(hwnd);
        const UINT chosen = static_cast<UINT>(TrackPopupMenu(
            m, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd, nullptr));
        PostMessageW(hwnd, WM_NULL, 0, 0);
        DestroyMenu(m);
        command(chosen);
    }
    void command(UINT id) {
        if (id == kMenuOpen && events.open) events.open();
        if (id == kMenuQuit && events.quit) events.quit();
    }

    // While an action runs Windows is told why the session should not end yet.
    void watchBusy() {
        const bool busy = events.busy && events.busy();
        if (busy == blocking) return;
        blocking = busy;
        if (busy)
            ShutdownBlockReasonCreate(hwnd, kBlockReason);
        else
            ShutdownBlockReasonDestroy(hwnd);
    }

    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == taskbarCreated && taskbarCreated != 0) {
            // Explorer started again: its notification area has forgotten our icon.
            if (shown) addIcon();
            return 0;
        }
        switch (msg) {
            case kIconMessage:
                // NOTIFYICON_VERSION_4: the event is the low word of lParam.
                switch (LOWORD(lp)) {
                    case WM_CONTEXTMENU:
                    case WM_RBUTTONUP:
                        menu();
                        break;
                    case NIN_SELECT:
                    case NIN_KEYSELECT:
                    case WM_LBUTTONDBLCLK:
                        command(kMenuOpen);
                        break;
                }
                return 0;
            case kOpenMessage:
                command(kMenuOpen);
                return 0;
            case WM_COMMAND:  // the menu's items, also when sent rather than chosen
                command(LOWORD(wp));
                return 0;
            case kShownMessage:
                return shown ? 1 : 0;
            case kShowMessage:
                if (wp != 0 && !shown) shown = addIcon();
                if (wp == 0 && shown) {
                    removeIcon();
                    shown = false;
                }
                return 0;
            case WM_TIMER:
                if (wp == kBusyTimer) watchBusy();
                return 0;
            case WM_QUERYENDSESSION:
                watchBusy();
                return blocking ? FALSE : TRUE;
            case WM_ENDSESSION:
                if (wp != 0 && events.endSession) events.endSession();
                return 0;
            case WM_CLOSE:
                DestroyWindow(hwnd);
                return 0;
            case WM_DESTROY:
                KillTimer(hwnd, kBusyTimer);
                if (shown) removeIcon();
                shown = false;
                if (blocking) ShutdownBlockReasonDestroy(hwnd);
                PostQuitMessage(0);
                return 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_NCCREATE) {
            auto* self = static_cast<Impl*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
            self->hwnd = hwnd;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        return self ? self->handle(msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
    }

    // The window's thread: made, then its messages until it is destroyed.
    void run(std::promise<bool>& made) {
        const HINSTANCE self = GetModuleHandleW(nullptr);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = proc;
        wc.hInstance = self;
        wc.lpszClassName = kClass;
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            made.set_value(false);
            return;
        }
        // Top-level and never shown: a message-only window would not hear the taskbar.
        if (!CreateWindowExW(WS_EX_TOOLWINDOW, kClass, L"RAZ Edevuradov", WS_OVERLAPPED, 0, 0, 0, 0,
                             nullptr, nullptr, self, this)) {
            UnregisterClassW(kClass, self);
            made.set_value(false);
            return;
        }
        taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
        // An elevated process does not get messages from Explorer's lower level unless told.
        if (taskbarCreated != 0)
            ChangeWindowMessageFilterEx(hwnd, taskbarCreated, MSGFLT_ALLOW, nullptr);
        icon = static_cast<HICON>(LoadImageW(self, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
        SetTimer(hwnd, kBusyTimer, 1000, nullptr);
        made.set_value(true);
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        hwnd = nullptr;
        if (icon) DestroyIcon(icon);
        icon = nullptr;
        UnregisterClassW(kClass, self);
    }
};

RealTray::RealTray() : impl_(std::make_unique<Impl>()) {}

RealTray::~RealTray() {
    if (!impl_->thread.joinable()) return;
    if (impl_->hwnd) PostMessageW(impl_->hwnd, WM_CLOSE, 0, 0);
    impl_->thread.join();
}

bool RealTray::start(TrayEvents events) {
    if (impl_->thread.joinable()) return false;
    impl_->events = std::move(events);
    std::promise<bool> made;
    auto ready = made.get_future();
    impl_->thread = std::thread([this, &made] { impl_->run(made); });
    const bool ok = ready.get();
    if (!ok) impl_->thread.join();
    return ok;
}

void RealTray::showIcon(const std::string& tip) {
    if (!impl_->hwnd) return;
    {
        const std::lock_guard<std::mutex> hold(impl_->tipLock);
        impl_->tip = u16(tip).value_or(L"RAZ Edevuradov");
    }
    PostMessageW(impl_->hwnd, kShowMessage, 1, 0);
}

void RealTray::hideIcon() {
    if (impl_->hwnd) PostMessageW(impl_->hwnd, kShowMessage, 0, 0);
}

bool RealTray::handOver() {
    const HWND running = FindWindowW(kClass, nullptr);
    if (!running) return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(running, &pid);
    // The running copy may bring its window to the front.
    if (pid != 0) AllowSetForegroundWindow(pid);
    return PostMessageW(running, kOpenMessage, 0, 0) != 0;
}

}  // namespace raz::app::win32
