/*
 * Attaches names, roles and descriptions to window controls through the system's annotation
 * service, for screen readers to pick up. AnnounceAs and DescribeAs share one service object, made
 * at the first call and held until ReleaseAnnouncements. Without that object they leave the
 * controls as they are.
 */
#include "app_win32/accessibility.h"

#include "engine/wide_text_win32.h"

#include <initguid.h>
#include <oleacc.h>

namespace vantrel {
namespace {

    // The class of the system's annotation service, as Windows registers it.
    const CLSID kAccPropServices = { 0xb5f8350b, 0x0548, 0x48b1, { 0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7 } };

    IAccPropServices* services = nullptr;

    // Made on first use, on the UI thread, once COM is up; null where the system has none.
    IAccPropServices* Services()
    {
        // A failed creation leaves the pointer null, so the next call tries again.
        if (services == nullptr) {
            CoCreateInstance(kAccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                reinterpret_cast<void**>(&services));
        }
        return services;
    }

    void SetText(HWND control, const MSAAPROPID& property, const std::string& text)
    {
        if (IAccPropServices* annotations = Services()) {
            const std::wstring wide = WideText(text);
            annotations->SetHwndPropStr(
                control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, property, wide.c_str());
        }
    }

} // namespace

void AnnounceAs(HWND control, const std::string& name, ReaderRole role)
{
    SetText(control, PROPID_ACC_NAME, name);
    // Services() being non-null here is what lets the last line use the pointer itself.
    if (role == ReaderRole::Unchanged || Services() == nullptr) {
        return;
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = role == ReaderRole::Link ? ROLE_SYSTEM_LINK : ROLE_SYSTEM_GRAPHIC;
    services->SetHwndProp(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_ROLE, value);
}

void DescribeAs(HWND control, const std::string& description)
{
    SetText(control, PROPID_ACC_DESCRIPTION, description);
}

void ReleaseAnnouncements()
{
    if (services != nullptr) {
        services->Release();
        // Null again, so a second release does nothing.
        services = nullptr;
    }
}

} // namespace vantrel
