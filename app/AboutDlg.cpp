/*
 * Shows a modal box whose texts are drawn over a picture stretched to the client area. At
 * WM_INITDIALOG the picture is loaded, the texts are set and each static gets its font; a later
 * WM_CTLCOLORSTATIC picks the same font again through FontFor. The bitmap and the three fonts
 * belong to the dialog object and live until WM_CLOSE or the destructor, whichever comes first.
 */
#include "app/AboutDlg.h"

#include <algorithm>
#include <cstdlib>

#include "app/AppGlobals.h"
#include "controls/Dpi.h"
#include "controls/Gdi.h"
#include "resources/BitmapIds.h"
#include "resources/TextIds.h"
#include "resources/resource.h"

namespace {

constexpr wchar_t kVersionText[] = L"5.382.4.0N 2014.07.16";
constexpr wchar_t kRightsYear[] = L"2000";

void DeleteFont(HFONT& font) {
    if (font != nullptr) {
        DeleteObject(font);
        font = nullptr;
    }
}

} // namespace

HFONT CreateAboutFont(HDC deviceContext, int points, int weight) {
    LOGFONTW font{};
    // A negative height sets the character height without internal leading: 24 points at 96 DPI
    // give MulDiv(24, 96, 72) = 32, so lfHeight is -32.
    font.lfHeight = -MulDiv(points, GetDeviceCaps(deviceContext, LOGPIXELSY), 72);
    font.lfWeight = weight;
    lstrcpynW(font.lfFaceName, L"Arial", LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

CAboutDlg::~CAboutDlg() {
    ReleaseResources();
}

INT_PTR CAboutDlg::Run(HWND owner) {
    return RunModal(owner, DialogTemplate(IDD_ABOUT, IDD_ABOUT_RTL));
}

// Runs at WM_CLOSE and again in the destructor; the nulled handles keep the second run from
// deleting anything twice.
void CAboutDlg::ReleaseResources() {
    if (m_bitmap != nullptr) {
        DeleteObject(m_bitmap);
        m_bitmap = nullptr;
    }
    DeleteFont(m_nameFont);
    DeleteFont(m_versionFont);
    DeleteFont(m_otherFont);
}

INT_PTR CAboutDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return TRUE;
    case WM_CTLCOLORSTATIC:
        // The dialog result for this message is the brush itself, not TRUE or FALSE.
        return reinterpret_cast<INT_PTR>(
            OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    case WM_CLOSE:
        ReleaseResources();
        EndDialog(m_window, IDOK);
        return TRUE;
    default:
        return FALSE;
    }
}

void CAboutDlg::OnInitDialog() {
    // The static only borrows the bitmap; deleting it stays the task of ReleaseResources.
    m_bitmap = PictureForClientArea();
    SendDlgItemMessageW(m_window, IDC_ABOUT_PICTURE, STM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(m_bitmap));
    SetWindowTextW(m_window, LoadText(IDS_ABOUT_TITLE));
    PlaceProductName();
    SetDlgItemTextW(m_window, IDC_ABOUT_VERSION,
                    LoadText(IDS_ABOUT_VERSION_LABEL) + L" " + kVersionText);
    CQuorvelString rights;
    rights.Format(LoadText(IDS_ABOUT_RIGHTS), kRightsYear);
    SetDlgItemTextW(m_window, IDC_ABOUT_RIGHTS, rights);
    SetDlgItemTextW(m_window, IDC_ABOUT_TRADEMARK, LoadText(IDS_ABOUT_TRADEMARK));

    // Statics draw with their own font after asking for colours, so each also
    // gets its font as its own.
    if (HDC dc = GetDC(m_window)) {
        for (int id :
             {IDC_ABOUT_PRODUCT_NAME, IDC_ABOUT_VERSION, IDC_ABOUT_RIGHTS, IDC_ABOUT_TRADEMARK}) {
            SendDlgItemMessageW(m_window, id, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(id, dc)),
                                FALSE);
        }
        ReleaseDC(m_window, dc);
    }
}

// The picture is drawn for 96 DPI. On a finer screen the dialog units, and so
// the box and its lines of text, grow; the picture grows alike and always
// covers the client area, or the lower lines would stand on no background.
HBITMAP CAboutDlg::PictureForClientArea() const {
    HBITMAP picture = LoadBitmapW(ModuleInstance(), MAKEINTRESOURCEW(IDB_ABOUT));
    BITMAP info{};
    if (picture == nullptr || GetObjectW(picture, sizeof(info), &info) == 0) {
        return picture;
    }
    RECT client{};
    GetClientRect(m_window, &client);
    const int dpi = DpiOf(m_window);
    // Each axis takes the larger value: a scaled width of 600 against a client width of 620 gives
    // 620. The axes are compared separately, so the proportions can shift.
    const int width = std::max<int>(ScaleForDpi(info.bmWidth, dpi), client.right);
    const int height = std::max<int>(ScaleForDpi(info.bmHeight, dpi), client.bottom);
    if (width == info.bmWidth && height == info.bmHeight) {
        return picture;
    }
    GdiObject<HBITMAP> original(picture);
    WindowDc screen(nullptr);
    MemoryDc source(screen.Get());
    MemoryDc target(screen.Get());
    // Made from the screen context because a new memory context holds a monochrome bitmap, and a
    // bitmap compatible with it would be monochrome as well.
    GdiObject<HBITMAP> scaled(CreateCompatibleBitmap(screen.Get(), width, height));
    if (!source || !target || !scaled) {
        return nullptr;
    }
    {
        // The inner block ends the selections before the bitmaps are deleted or handed out; GDI
        // does not delete a bitmap that is still selected into a context.
        SelectScope from(source.Get(), original.Get());
        SelectScope to(target.Get(), scaled.Get());
        SetStretchBltMode(target.Get(), HALFTONE);
        SetBrushOrgEx(target.Get(), 0, 0, nullptr);
        StretchBlt(target.Get(), 0, 0, width, height, source.Get(), 0, 0, info.bmWidth,
                   info.bmHeight, SRCCOPY);
    }
    return scaled.Release();
}

HFONT CAboutDlg::FontFor(int controlId, HDC deviceContext) {
    HFONT* slot = &m_otherFont;
    int points = 9;
    int weight = FW_NORMAL;
    if (controlId == IDC_ABOUT_PRODUCT_NAME) {
        slot = &m_nameFont;
        points = 24;
        weight = FW_BOLD;
    } else if (controlId == IDC_ABOUT_VERSION) {
        slot = &m_versionFont;
        points = 10;
        weight = FW_BOLD;
    }
    // The context matters only on the first call for a slot; later calls return the stored font
    // until ReleaseResources clears it.
    if (*slot == nullptr) {
        *slot = CreateAboutFont(deviceContext, points, weight);
    }
    return *slot;
}

// The product name may wrap; its static grows upwards from a fixed bottom edge.
void CAboutDlg::PlaceProductName() {
    HWND name = Item(IDC_ABOUT_PRODUCT_NAME);
    RECT place{};
    GetWindowRect(name, &place);
    MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&place), 2);
    const CQuorvelString text = LoadText(IDS_ABOUT_PRODUCT_NAME);
    SetWindowTextW(name, text);

    RECT client{};
    GetClientRect(name, &client);
    // The width is the input and the height the result: DT_CALCRECT with DT_WORDBREAK moves the
    // bottom edge to fit the wrapped lines.
    RECT measured{0, 0, client.right, 0};
    if (HDC dc = GetDC(m_window)) {
        // Size and weight must match what FontFor gives the product name, or the measured height
        // would not fit the drawn text.
        HFONT font = CreateAboutFont(dc, 24, FW_BOLD);
        HGDIOBJ previous = SelectObject(dc, font);
        DrawTextW(dc, text, text.GetLength(), &measured, DT_CALCRECT | DT_WORDBREAK);
        SelectObject(dc, previous);
        DeleteObject(font);
        ReleaseDC(m_window, dc);
    }
    // In a mirrored dialog the mapped rectangle's edges swap.
    const int left = std::min(place.left, place.right);
    const int width = std::abs(place.right - place.left);
    const int height = measured.bottom - measured.top;
    // With a bottom edge at 100 and a measured height of 64, the top lands at 36.
    MoveWindow(name, left, place.bottom - height, width, height, TRUE);
}

HBRUSH CAboutDlg::OnCtlColorStatic(HDC deviceContext, HWND control) {
    SelectObject(deviceContext, FontFor(GetDlgCtrlID(control), deviceContext));
    SetTextColor(deviceContext, RGB(255, 255, 255));
    SetBkMode(deviceContext, TRANSPARENT);
    // The hollow brush and the transparent mode leave the picture visible behind the text; a stock
    // object needs no deletion.
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}
