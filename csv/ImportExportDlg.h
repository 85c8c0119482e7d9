#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <vector>

#include "controls/CheckListBox.h"
#include "controls/Dialog.h"
#include "controls/ImageButton.h"
#include "controls/TransparentBitmap.h"
#include "csv/ContactColumns.h"
#include "csv/ContactExchange.h"
#include "csv/CsvExchange.h"
#include "csv/CsvFormat.h"
#include "platform/util/CQuorvelString.h"

class CPhonebook;

// The modal dialog in which the user exchanges entries with a delimited text
// file: names the file, picks the delimiters, ticks and orders the fields and,
// for a book served by the wide interface, chooses UTF-8. OK imports the file
// into the document or exports the document's active list, and the dialog
// closes only when that worked.
class CImportExportDlg : public Dialog {
public:
    static constexpr int kImport = 1;
    static constexpr int kExport = 2;

    CImportExportDlg();
    ~CImportExportDlg() override;

    // Inputs: the document (not owned), whether UTF-8 is offered (the wide
    // interface serves the book), the book's record limit and the mode.
    CPhonebook* document = nullptr;
    bool utf8Offered = true;
    int maximum = 1000;
    int mode = 0;
    // The picture of the mode (import or export).
    void LoadModePicture(UINT bitmapId) { m_modePicture.Load(bitmapId); }

    INT_PTR Run(HWND owner);

    // What the last import did.
    const ImportCounters& Counters() const { return m_counters; }
    // What the last import of contacts (a file with titles, or vCard) did.
    const ContactCounters& ContactCountersOfImport() const { return m_contactCounters; }

protected:
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnInitDialog();
    void SetTexts();
    void FillLists();
    void OnPaint();
    void OnDrawItem(WPARAM id, LPARAM item);
    void OnCommand(WORD id, WORD code);
    void OnDelimiterChosen(bool record);
    void OnCustomDelimiterDone(bool record);
    void OnDelimitersChanged();
    void UpdateMoveButtons();
    void MoveField(int step);
    void Browse();
    void OnOk();
    bool Import(const CQuorvelString& fileName);
    bool Export(const CQuorvelString& fileName);
    // Whether the file was opened or read, after telling the user why not.
    bool FileReadable(FileReadResult read);
    // The work with the wait cursor, the list of the book not redrawing.
    void RunBusy(const std::function<void()>& work);

    // Files of contacts (ImportExportDlgContacts.cpp): a file whose first line
    // holds column titles, or vCard. Either shows its mapping before OK imports it.
    enum class FileKind {
        Delimited,
        Titled,
        VCard,
    };
    enum class OkStep {
        // A delimited file: the import as the field list says.
        NotContacts,
        // The user sees the mapping, or a refusal, first.
        Stay,
        Imported,
    };
    // Looks at the start of the named file: vCard by its name or first line,
    // or a first line of titles with the delimiters chosen.
    void DetectFileKind();
    void ShowFileKind();
    FileKind ChosenFileKind() const;
    OkStep ImportContactsOnOk(const CQuorvelString& fileName);

    // A notice owned by the dialog with the warning icon and the OK button text.
    void ShowNotice(UINT captionId, const CQuorvelString& message);
    int ShowMessage(UINT captionId, const CQuorvelString& message, UINT flags);
    void RefuseOk(UINT messageId, int fieldItem);
    int FindField(CsvField field) const;
    // The ticked fields in the list's order.
    std::vector<CsvField> TickedFields() const;
    const CQuorvelString& Caption(CsvField field) const;
    UINT Caption() const;

    CheckListBox m_fields;
    ImageButton m_browseButton;
    ImageButton m_upButton;
    ImageButton m_downButton;
    ImageButton m_helpButton;
    TransparentBitmap m_modePicture;
    ImportCounters m_counters;
    csv::Delimiters m_delimiters;
    bool m_utf8Chosen = true;
    // The captions by which the list's items are known, in CsvField order.
    std::array<CQuorvelString, 8> m_captions;
    FileKind m_fileKind = FileKind::Delimited;
    // The file whose kind the dialog shows, with the delimiters of that look.
    CQuorvelString m_detectedFile;
    csv::Delimiters m_detectedDelimiters;
    contacts::TitleMapping m_mapping;
    ContactCounters m_contactCounters;
};

// The main window's Import and Export commands: a full list refuses an import
// with a warning; otherwise the dialog runs for the document's book, and the
// list is filled again from the book afterwards, whatever the dialog did.
void ExchangeEntries(HWND owner, CPhonebook& document, int mode);
