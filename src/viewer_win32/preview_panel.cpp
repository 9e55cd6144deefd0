/*
 * Builds the panel's child controls, fills them from the one PreviewedMessage it owns, and answers
 * their notifications. Show replaces the message and refreshes everything; a change of charset
 * reads the same bytes again and refreshes all but the attachments. Filling first settles which
 * controls are shown, and Arrange then places them by that, so a change of visibility has to be
 * followed by Arrange. Window messages come through PanelProc to Handle, which passes them on to
 * HandleCommand and HandleNotify.
 */
#include "viewer_win32/preview_panel.h"

#include "app_win32/accessibility.h"
#include "engine/wide_text_win32.h"
#include "viewer/viewer_texts.h"
#include "viewer_win32/viewer_controls.h"
#include "viewer_win32/viewer_ids.h"

#include <algorithm>
#include <commctrl.h>

namespace vantrel {
namespace {

    const wchar_t* const kPanelClass = L"VantrelPreview";

    // The charsets offered for 8-bit text that declares none; the first is the header reader's own.
    constexpr const wchar_t* kCharsets[] = { L"Windows-1252", L"ISO-8859-1", L"ISO-8859-2", L"ISO-8859-15",
        L"Windows-1250", L"Windows-1251", L"KOI8-R", L"UTF-8", L"Shift_JIS", L"GB2312", L"Big5", L"EUC-KR" };

    // Empty fields give no line at all, and the lines are joined without a trailing break, since
    // LinesHeight measures this text to size the heading. Where heading.date tests false,
    // heading.dateText stands in for it.
    std::string HeadingText(const PreviewedMessage& message)
    {
        const MessageHeading& heading = message.Heading();
        std::string lines;
        auto add = [&](const char* label, const std::string& value) {
            if (!value.empty()) {
                lines += (lines.empty() ? "" : "\r\n") + std::string(label) + value;
            }
        };
        add("From: ", heading.from);
        add("To: ", heading.to);
        add("Cc: ", heading.cc);
        add("Date: ", heading.date ? LocalDateText(heading.date) : heading.dateText);
        add("Subject: ", heading.subject);
        return lines;
    }

    bool RegisterPanel(HINSTANCE instance, WNDPROC procedure)
    {
        WNDCLASSEXW panel {};
        panel.cbSize = sizeof panel;
        panel.lpfnWndProc = procedure;
        panel.hInstance = instance;
        panel.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // the arrow
        panel.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        panel.lpszClassName = kPanelClass;
        // The class is registered once per process, while each MessageWindow has a panel of its
        // own, so finding the class there already counts as success.
        return RegisterClassExW(&panel) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }

    // A multiline edit asks for every key, Tab too; a read-only one leaves Tab and Enter to the
    // dialog keys, so that the focus can leave it.
    LRESULT CALLBACK LeaveDialogKeys(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
    {
        LRESULT result = DefSubclassProc(edit, message, wParam, lParam);
        // Only the answer to WM_GETDLGCODE is altered, by clearing two bits; other wants, such as
        // the arrow keys, stay as the edit control reported them.
        return message == WM_GETDLGCODE ? result & ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB) : result;
    }

    HWND ReadOnlyEdit(HWND parent, int id, DWORD style)
    {
        HWND edit = MakeControl(parent, WC_EDITW, ES_MULTILINE | ES_READONLY | style, id);
        SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
        SetWindowSubclass(edit, LeaveDialogKeys, 0, 0);
        return edit;
    }

} // namespace

bool PreviewPanel::Create(HWND parent, int id)
{
    auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
    if (!RegisterPanel(instance, PanelProc)) {
        return false;
    }
    // The panel passes itself as the creation parameter, which PanelProc picks up in WM_NCCREATE.
    // It starts without a size; once it is given one, WM_SIZE runs Arrange.
    handle_ = CreateWindowExW(WS_EX_CONTROLPARENT, kPanelClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0,
        0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
    if (handle_ == nullptr) {
        return false;
    }
    CreateControls();
    // With no message this hides the note, the charset row, the attachments and the paging
    // controls, so the panel is in order before a first message arrives.
    Show(nullptr, {});
    return true;
}

// The order of creation is also the order in which Tab visits the controls. PanelProc starts
// forwarding to Handle as soon as heading_ is set, so notifications can arrive while later handles
// are still null.
void PreviewPanel::CreateControls()
{
    heading_ = ReadOnlyEdit(handle_, VIEWER_HEADING_ID, WS_TABSTOP);
    note_ = MakeControl(handle_, WC_STATICW, SS_LEFT | SS_NOPREFIX, VIEWER_NOTE_ID);
    charsetLabel_ = MakeControl(handle_, WC_STATICW, SS_LEFT | SS_NOPREFIX, VIEWER_CHARSET_LABEL_ID);
    SetWindowTextW(charsetLabel_, L"Text without a charset is read as:");
    charset_ = MakeControl(handle_, WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, VIEWER_CHARSET_ID);
    for (const wchar_t* charset : kCharsets) {
        SendMessageW(charset_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(charset));
    }
    // Setting the selection from code sends no CBN_SELCHANGE, so nothing is read again here; it
    // gives FallbackCharset a name to return before the user picks one.
    SendMessageW(charset_, CB_SETCURSEL, 0, 0);
    tabs_ = MakeControl(handle_, WC_TABCONTROLW, WS_TABSTOP, VIEWER_TABS_ID);
    TCITEMW tab {};
    tab.mask = TCIF_TEXT;
    tab.pszText = const_cast<wchar_t*>(L"Message");
    // ShowPage relies on these positions: 0 is the message, 1 the source.
    TabCtrl_InsertItem(tabs_, 0, &tab);
    tab.pszText = const_cast<wchar_t*>(L"Source");
    TabCtrl_InsertItem(tabs_, 1, &tab);
    body_ = ReadOnlyEdit(handle_, VIEWER_BODY_ID, WS_VSCROLL | WS_BORDER | WS_TABSTOP);
    source_
        = ReadOnlyEdit(handle_, VIEWER_SOURCE_ID, WS_VSCROLL | WS_HSCROLL | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP);
    attachments_ = MakeControl(handle_, WC_LISTVIEWW,
        LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, VIEWER_ATTACHMENTS_ID);
    ListView_SetExtendedListViewStyle(attachments_, LVS_EX_FULLROWSELECT);
    const wchar_t* columns[] = { L"Name", L"Type", L"Size" };
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNW column {};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = Scaled(i == 0 ? 260 : 140, DpiOf(handle_));
        column.pszText = const_cast<wchar_t*>(columns[i]);
        ListView_InsertColumn(attachments_, i, &column);
    }
    auto button = [this](const wchar_t* text, int id) {
        HWND made = MakeControl(handle_, WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP, id);
        SetWindowTextW(made, text);
        return made;
    };
    pageLabel_ = MakeControl(handle_, WC_STATICW, SS_LEFT | SS_NOPREFIX, VIEWER_SOURCE_PAGE_ID);
    previousPage_ = button(L"&Previous page", VIEWER_PREVIOUS_PAGE_ID);
    nextPage_ = button(L"&Next page", VIEWER_NEXT_PAGE_ID);
    save_ = button(L"&Save attachment...", VIEWER_SAVE_ATTACHMENT_ID);
    saveAll_ = button(L"Save &all...", VIEWER_SAVE_ALL_ID);
    open_ = button(L"&Open message", VIEWER_OPEN_MESSAGE_ID);
    AnnounceAs(heading_, "Heading");
    AnnounceAs(note_, "Note");
    AnnounceAs(charset_, "Charset");
    AnnounceAs(body_, "Message");
    AnnounceAs(source_, "Source");
    AnnounceAs(pageLabel_, "Source page");
    AnnounceAs(attachments_, "Attachments");
}

LRESULT CALLBACK PreviewPanel::PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* panel = static_cast<PreviewPanel*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        panel->handle_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(panel));
    }
    auto* panel = reinterpret_cast<PreviewPanel*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that arrive before the object is stored or before the first control exists go to
    // the default procedure, because Handle and Arrange work on the controls.
    return panel != nullptr && panel->heading_ != nullptr ? panel->Handle(message, wParam, lParam)
                                                          : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT PreviewPanel::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        Arrange();
        return 0;
    case WM_COMMAND:
        HandleCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_NOTIFY:
        return HandleNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_CTLCOLORSTATIC: // the page reads as a page, though it is read-only
        // A read-only edit asks for its colours with the message that static controls send, so the
        // two pages are told apart by handle; the heading and the labels keep the default colours.
        if (reinterpret_cast<HWND>(lParam) == body_ || reinterpret_cast<HWND>(lParam) == source_) {
            SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        }
        return DefWindowProcW(handle_, message, wParam, lParam);
    default:
        return DefWindowProcW(handle_, message, wParam, lParam);
    }
}

void PreviewPanel::HandleCommand(WORD id, WORD code)
{
    if (id == VIEWER_CHARSET_ID && code == CBN_SELCHANGE) {
        ReadAgainIn(FallbackCharset());
    } else if (id == VIEWER_SAVE_ATTACHMENT_ID && code == BN_CLICKED) {
        SaveAttachment();
    } else if (id == VIEWER_SAVE_ALL_ID && code == BN_CLICKED) {
        SaveAllAttachments();
    } else if (id == VIEWER_OPEN_MESSAGE_ID && code == BN_CLICKED) {
        OpenAttachedMessage();
    } else if (id == VIEWER_PREVIOUS_PAGE_ID && code == BN_CLICKED && page_ > 0) {
        ShowSource(page_ - 1);
    } else if (id == VIEWER_NEXT_PAGE_ID && code == BN_CLICKED) {
        ShowSource(page_ + 1);
    }
}

LRESULT PreviewPanel::HandleNotify(const NMHDR& notice)
{
    if (notice.hwndFrom == tabs_ && notice.code == TCN_SELCHANGE) {
        ShowPage();
    } else if (notice.hwndFrom == attachments_ && notice.code == LVN_ITEMCHANGED) {
        // The list reports a deselection too, and then ChosenAttachment gives -1. It also gives -1
        // when there is no message, so message_ is reached only when it is set.
        int chosen = ChosenAttachment();
        EnableWindow(open_, chosen >= 0 && message_->Attachments()[static_cast<size_t>(chosen)].message);
    } else if (notice.hwndFrom == attachments_ && notice.code == LVN_ITEMACTIVATE) {
        // Enter or a double click opens an attached message and saves another kind of attachment;
        // the button's state, set above, tells which.
        IsWindowEnabled(open_) ? OpenAttachedMessage() : SaveAttachment();
    }
    return 0;
}

std::string PreviewPanel::FallbackCharset() const
{
    return TextOf(charset_);
}

void PreviewPanel::Show(std::unique_ptr<PreviewedMessage> message, const std::string& note)
{
    message_ = std::move(message);
    noteText_ = note;
    if (message_ && message_->ReachedLimits()) {
        noteText_ += (noteText_.empty() ? "" : "\n") + LimitsNote();
    }
    ShowBody();
    ShowAttachments();
    // ShowBody has already arranged once, through ShowSource and ShowPage, but ShowAttachments has
    // since shown or hidden its controls, so the places are worked out again.
    Arrange();
}

// Shared by Show and ReadAgainIn. Writing noteText_ also replaces whatever Tell has put into the
// note meanwhile, and the source goes back to its first page.
void PreviewPanel::ShowBody()
{
    SetText(note_, noteText_);
    ShowWindow(note_, noteText_.empty() ? SW_HIDE : SW_SHOW);
    const bool charsetMatters = message_ && message_->CharsetMatters();
    ShowWindow(charsetLabel_, charsetMatters ? SW_SHOW : SW_HIDE);
    ShowWindow(charset_, charsetMatters ? SW_SHOW : SW_HIDE);
    SetWindowTextW(heading_, message_ ? WideText(HeadingText(*message_)).c_str() : L"");
    SetWindowTextW(body_, message_ ? EditText(message_->Text()).c_str() : L"");
    ShowSource(0);
}

// A page at a time: an edit control holding a whole large message takes many times its size.
void PreviewPanel::ShowSource(size_t page)
{
    // Without a message the count is 1, so that count - 1 does not wrap. With three pages, a
    // request for page 3 becomes 2, the last.
    const size_t count = message_ ? message_->SourcePageCount() : 1;
    page_ = std::min(page, count - 1);
    SetWindowTextW(source_, message_ ? ByteText(message_->SourcePage(page_)).c_str() : L"");
    SetText(pageLabel_, count > 1 ? SourcePageText(page_, count, message_->Source().size()) : std::string());
    EnableWindow(previousPage_, page_ > 0);
    EnableWindow(nextPage_, page_ + 1 < count);
    ShowPage();
}

// Runs when the user changes tabs and after each ShowSource, so the paging controls follow both
// the tab and the number of pages. One of body_ and source_ is hidden at a time, since they share
// the same area.
void PreviewPanel::ShowPage()
{
    const bool source = TabCtrl_GetCurSel(tabs_) == 1;
    const bool pages = source && message_ && message_->SourcePageCount() > 1;
    ShowWindow(body_, source ? SW_HIDE : SW_SHOW);
    ShowWindow(source_, source ? SW_SHOW : SW_HIDE);
    for (HWND control : { pageLabel_, previousPage_, nextPage_ }) {
        ShowWindow(control, pages ? SW_SHOW : SW_HIDE);
    }
    Arrange();
}

void PreviewPanel::ReadAgainIn(const std::string& charset)
{
    if (message_) {
        // The bytes are copied because the new message takes them over while the old one still
        // exists; the assignment then destroys the old one. The attachment list is left alone and
        // keeps its selection.
        std::string source = message_->Source();
        message_ = std::make_unique<PreviewedMessage>(std::move(source), charset);
        ShowBody();
        Arrange();
    }
}

int PreviewPanel::LinesHeight(HWND control, int width) const
{
    // One character more than the length makes room for the terminator that GetWindowTextW writes;
    // the second resize cuts the string to the characters really copied.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    if (text.empty()) {
        return 0;
    }
    HDC context = GetDC(control);
    // A fresh device context has a default font, so the control's own is selected for measuring,
    // and the former one is put back before the release.
    HGDIOBJ font = SelectObject(context, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    // With DT_CALCRECT nothing is drawn: the text is wrapped at this width and the height it needs
    // comes back in box.bottom.
    RECT box { 0, 0, width, 0 };
    DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &box,
        DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    SelectObject(context, font);
    ReleaseDC(control, context);
    return box.bottom + Scaled(4, DpiOf(handle_));
}

// Works from both ends: the heading, note and charset row are stacked from the top, the
// attachments from the bottom, and the page takes what is left between.
void PreviewPanel::Arrange()
{
    RECT client {};
    GetClientRect(handle_, &client);
    const UINT dpi = DpiOf(handle_);
    const int width = client.right;
    const int gap = Scaled(4, dpi);
    const int row = Scaled(24, dpi);
    int top = 0;
    auto place = [&](HWND control, int height) {
        MoveWindow(control, 0, top, width, height, TRUE);
        // A control of no height takes no gap either, so an empty heading leaves the next control
        // at the very top.
        top += height + (height > 0 ? gap : 0);
    };
    // The text is measured a little narrower than the control, which errs towards one line more; a
    // long heading stops at 120 scaled units.
    place(heading_, std::min(LinesHeight(heading_, width - Scaled(8, dpi)), Scaled(120, dpi)));
    if (MarkedVisible(note_)) {
        place(note_, LinesHeight(note_, width));
    }
    if (MarkedVisible(charset_)) {
        const int label = Scaled(210, dpi);
        MoveWindow(charsetLabel_, 0, top + Scaled(4, dpi), label, row - Scaled(4, dpi), TRUE);
        // A combo box's height includes its dropped list, so 300 makes room for the choices while
        // the closed box takes one row.
        MoveWindow(charset_, label, top, Scaled(160, dpi), Scaled(300, dpi), TRUE);
        top += row + gap;
    }
    int bottom = client.bottom;
    if (MarkedVisible(attachments_)) {
        const int buttonWidth = Scaled(130, dpi);
        // At 96 dots per inch and a height of 600, the buttons start at 576, the list at 482, and
        // the page may reach down to 478.
        bottom -= row;
        MoveWindow(save_, 0, bottom, buttonWidth, row, TRUE);
        MoveWindow(saveAll_, buttonWidth + gap, bottom, buttonWidth, row, TRUE);
        MoveWindow(open_, 2 * (buttonWidth + gap), bottom, buttonWidth, row, TRUE);
        bottom -= gap + Scaled(90, dpi);
        MoveWindow(attachments_, 0, bottom, width, Scaled(90, dpi), TRUE);
        bottom -= gap;
    }
    // The tabs are a strip above the page, which they do not overlap: a sibling below them
    // would be painted over.
    RECT strip {};
    // The first tab's own rectangle gives the height of the strip, which follows the font.
    TabCtrl_GetItemRect(tabs_, 0, &strip);
    const int tabsHeight = strip.bottom + Scaled(2, dpi);
    MoveWindow(tabs_, 0, top, width, tabsHeight, TRUE);
    const int pageHeight = std::max(0, bottom - top - tabsHeight);
    MoveWindow(body_, 0, top + tabsHeight, width, pageHeight, TRUE);
    int sourceTop = top + tabsHeight;
    if (MarkedVisible(nextPage_)) {
        const int buttonWidth = Scaled(110, dpi);
        // At 96 dots per inch and a width of 500, the label runs from 4 to 272, the previous
        // button starts at 276 and the next one at 390.
        MoveWindow(pageLabel_, gap, sourceTop + Scaled(4, dpi), std::max(0, width - 2 * (buttonWidth + gap) - gap),
            row - Scaled(4, dpi), TRUE);
        MoveWindow(previousPage_, width - 2 * buttonWidth - gap, sourceTop, buttonWidth, row, TRUE);
        MoveWindow(nextPage_, width - buttonWidth, sourceTop, buttonWidth, row, TRUE);
        sourceTop += row + gap;
    }
    MoveWindow(source_, 0, sourceTop, width, std::max(0, bottom - sourceTop), TRUE);
}

} // namespace vantrel
