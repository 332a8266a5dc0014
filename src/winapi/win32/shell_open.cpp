// Opening an address as the player from this elevated process: the desktop's shell (Explorer,
// running with the player's own token) is asked to do it, through its window's
// IShellDispatch2::ShellExecute, the way Windows documents starting an unelevated program
// from an elevated one. Whatever it starts is a child of Explorer, not of us.
#include <exdisp.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include "winapi/win32/system.hpp"

namespace raz::winapi::win32 {
namespace {

// One COM interface pointer, released on every path.
template <class T>
class Com {
  public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (p_) p_->Release();
    }
    T** put() { return &p_; }
    void** putVoid() { return reinterpret_cast<void**>(&p_); }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    T* p_ = nullptr;
};

// A VARIANT cleared on every path.
struct Variant {
    VARIANT v;
    Variant() { VariantInit(&v); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(&v); }
};

Error comError(const char* step, HRESULT hr) {
    return Error{std::string("shell da área de trabalho: ") + step + " (" +
                 errorText(static_cast<DWORD>(hr)) + ")"};
}

Status shellExecuteAsDesktop(const std::wstring& file) {
    Com<IShellWindows> windows;
    HRESULT hr = CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER,
                                  IID_IShellWindows, windows.putVoid());
    if (FAILED(hr)) return comError("ShellWindows", hr);
    Variant location, empty;
    location.v.vt = VT_I4;
    location.v.lVal = CSIDL_DESKTOP;
    long hwnd = 0;
    Com<IDispatch> desktop;
    hr = windows->FindWindowSW(&location.v, &empty.v, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH,
                               desktop.put());
    if (hr != S_OK || !desktop) return comError("FindWindowSW", hr == S_FALSE ? E_FAIL : hr);
    Com<IServiceProvider> services;
    hr = desktop->QueryInterface(IID_IServiceProvider, services.putVoid());
    if (FAILED(hr)) return comError("IServiceProvider", hr);
    Com<IShellBrowser> browser;
    hr = services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.putVoid());
    if (FAILED(hr)) return comError("IShellBrowser", hr);
    Com<IShellView> view;
    hr = browser->QueryActiveShellView(view.put());
    if (FAILED(hr) || !view) return comError("IShellView", FAILED(hr) ? hr : E_FAIL);
    Com<IDispatch> background;
    hr = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.putVoid());
    if (FAILED(hr)) return comError("GetItemObject", hr);
    Com<IShellFolderViewDual> folderView;
    hr = background->QueryInterface(IID_IShellFolderViewDual, folderView.putVoid());
    if (FAILED(hr)) return comError("IShellFolderViewDual", hr);
    Com<IDispatch> application;
    hr = folderView->get_Application(application.put());
    if (FAILED(hr) || !application) return comError("Application", FAILED(hr) ? hr : E_FAIL);
    Com<IShellDispatch2> shell;
    hr = application->QueryInterface(IID_IShellDispatch2, shell.putVoid());
    if (FAILED(hr)) return comError("IShellDispatch2", hr);

    Variant args, dir, operation, show;
    operation.v.vt = VT_BSTR;
    operation.v.bstrVal = SysAllocString(L"open");
    show.v.vt = VT_I4;
    show.v.lVal = SW_SHOWNORMAL;
    BSTR target = SysAllocString(file.c_str());
    if (!target || !operation.v.bstrVal) {
        SysFreeString(target);
        return comError("SysAllocString", E_OUTOFMEMORY);
    }
    hr = shell->ShellExecute(target, args.v, dir.v, operation.v, show.v);
    SysFreeString(target);
    if (FAILED(hr)) return comError("ShellExecute", hr);
    return {};
}

}  // namespace

Status RealSystem::openAsDesktopUser(const std::string& address) {
    auto file = u16(address);
    if (!file) return fail("texto invalido");
    // The calling thread may already be in COM (another apartment kind): then it stays as it
    // is and is not left uninitialized here.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    Status result = shellExecuteAsDesktop(*file);
    if (SUCCEEDED(init)) CoUninitialize();
    return result;
}

}  // namespace raz::winapi::win32
