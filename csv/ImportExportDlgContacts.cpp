// The import/export dialog's part for files of contacts: a file whose first
// line holds column titles (as mail programs and spreadsheets write them) and
// vCard files. The check box says whether the first line holds titles; the
// detection ticks it, and the user may change it. Before anything is written
// the dialog shows which columns fill which fields in place of the field list.

#include "csv/ImportExportDlg.h"

#include <algorithm>

#include "app/AppGlobals.h"
#include "controls/Gdi.h"
#include "csv/VCard.h"
#include "document/Phonebook.h"
#include "resources/TextIds.h"
#include "resources/resource.h"

namespace {

// Enough for any line of titles a mail program writes.
constexpr size_t kDetectionBytes = 64 * 1024;

} // namespace

void CImportExportDlg::DetectFileKind() {
    CQuorvelString fileName;
    fileName.GetWindowTextW(Item(IDC_EXCHANGE_FILE_NAME));
    m_detectedFile = fileName;
    m_detectedDelimiters = m_delimiters;
    const std::string start =
        fileName.IsEmpty() ? std::string() : FileStart(fileName, kDetectionBytes);
    m_mapping = contacts::ReadTitles(start, m_delimiters, m_utf8Chosen);
    if (IsVCardFileName(fileName) || contacts::StartsWithVCard(start)) {
        m_fileKind = FileKind::VCard;
    } else {
        // The first record, mapped above, tells whether it holds titles.
        m_fileKind =
            contacts::IsTitleLine(m_mapping, m_delimiters) ? FileKind::Titled : FileKind::Delimited;
        CheckDlgButton(m_window, IDC_TITLE_LINE,
                       m_fileKind == FileKind::Titled ? BST_CHECKED : BST_UNCHECKED);
    }
    ShowFileKind();
}

CImportExportDlg::FileKind CImportExportDlg::ChosenFileKind() const {
    if (m_fileKind == FileKind::VCard) {
        return FileKind::VCard;
    }
    return IsDlgButtonChecked(m_window, IDC_TITLE_LINE) == BST_CHECKED ? FileKind::Titled
                                                                       : FileKind::Delimited;
}

void CImportExportDlg::ShowFileKind() {
    const FileKind kind = ChosenFileKind();
    const bool vCard = kind == FileKind::VCard;
    if (vCard) {
        CheckDlgButton(m_window, IDC_TITLE_LINE, BST_UNCHECKED);
    }
    // vCard files have neither titles nor delimiters.
    for (const int id : {IDC_TITLE_LINE, IDC_RECORD_DELIMITER, IDC_FIELD_DELIMITER,
                         IDC_RECORD_DELIMITER_LABEL, IDC_FIELD_DELIMITER_LABEL}) {
        EnableWindow(Item(id), !vCard);
    }
    const bool mapped = kind != FileKind::Delimited;
    HWND mapping = Item(IDC_COLUMN_MAPPING);
    SendMessageW(mapping, LB_RESETCONTENT, 0, 0);
    if (mapped) {
        LONG widest = 0;
        const WindowDc dc(mapping);
        const SelectScope font(dc.Get(),
                               reinterpret_cast<HFONT>(SendMessageW(mapping, WM_GETFONT, 0, 0)));
        for (const CQuorvelString& line : MappingLines(vCard ? nullptr : &m_mapping)) {
            SendMessageW(mapping, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
            SIZE size{};
            GetTextExtentPoint32W(dc.Get(), line.c_str(), line.GetLength(), &size);
            widest = std::max(widest, size.cx);
        }
        // Long lists of titles scroll sideways.
        SendMessageW(mapping, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest + 8), 0);
    }
    // Focus on a control about to hide would leave the keyboard user nowhere.
    HWND focus = GetFocus();
    for (const int id : {IDC_FIELD_LIST, IDC_MOVE_FIELD_UP, IDC_MOVE_FIELD_DOWN}) {
        if (mapped && focus == Item(id)) {
            SetFocus(mapping);
        }
        ShowWindow(Item(id), mapped ? SW_HIDE : SW_SHOWNA);
    }
    if (!mapped && focus == mapping) {
        SetFocus(Item(IDC_FIELD_LIST));
    }
    ShowWindow(mapping, mapped ? SW_SHOWNA : SW_HIDE);
    SetDlgItemTextW(m_window, IDC_FIELDS_LABEL,
                    LoadText(!mapped ? IDS_FIELDS_LABEL
                             : vCard ? IDS_VCARD_MAPPING_LABEL
                                     : IDS_MAPPING_LABEL));
}

CImportExportDlg::OkStep CImportExportDlg::ImportContactsOnOk(const CQuorvelString& fileName) {
    if (fileName != m_detectedFile) {
        // A name typed and confirmed at once: the user sees what the file is first.
        DetectFileKind();
        if (ChosenFileKind() != FileKind::Delimited) {
            return OkStep::Stay;
        }
    }
    const FileKind kind = ChosenFileKind();
    if (kind == FileKind::Delimited) {
        return OkStep::NotContacts;
    }
    if (kind == FileKind::Titled && (!m_mapping.HasName() || !m_mapping.HasFaxNumber())) {
        ShowNotice(IDS_IMPORT_TITLE,
                   LoadText(m_mapping.HasName() ? IDS_IMPORT_FAX_FIELD_REQUIRED
                                                : IDS_IMPORT_NAME_FIELD_REQUIRED));
        SetFocus(Item(IDC_TITLE_LINE));
        return OkStep::Stay;
    }
    m_contactCounters = {};
    // The contacts go into the book as they are read, a window of the file at a time.
    FileSource file;
    if (!FileReadable(file.Open(fileName)) || document == nullptr) {
        return OkStep::Stay;
    }
    RunBusy([&] {
        m_contactCounters = ImportContacts(
            *document,
            [&](const contacts::ContactSink& sink) {
                if (kind == FileKind::VCard) {
                    contacts::ReadVCards(file, sink);
                } else {
                    contacts::ReadTitledContacts(file, m_delimiters, m_utf8Chosen, sink);
                }
            },
            maximum);
    });
    // A file that fails part way is told; what was read before it is in the
    // book. Where nothing was, the dialog stays as when the file would not open.
    if (!FileReadable(file.Result()) && m_contactCounters.processed == 0) {
        return OkStep::Stay;
    }
    const CQuorvelString summary = ContactSummaryText(m_contactCounters, maximum);
    if (!summary.IsEmpty()) {
        ShowNotice(IDS_IMPORT_TITLE, summary);
    }
    return OkStep::Imported;
}
