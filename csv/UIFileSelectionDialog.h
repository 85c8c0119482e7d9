#pragma once

#include <windows.h>
#include <commdlg.h>

#include <vector>

#include "platform/util/ByteBuffer.h"
#include "platform/util/CQuorvelString.h"

// The common open and save dialogs, for every place where the user picks a
// file. The caller fills in the kind, flags, filter list, default extension
// and title, runs it and reads the chosen path. The same object run again
// starts from the path and the filter the user chose before. Copies are
// independent: the pointers handed to the common dialog are set at each run.
class UIFileSelectionDialog {
public:
    // filterList: pairs of zero-terminated texts (description, pattern) ended
    // by one more zero; empty for no filter. OFN_EXPLORER is always added.
    UIFileSelectionDialog(bool save, const CQuorvelString& defaultExtension,
                          const CQuorvelString& initialFileName, DWORD flags,
                          const ByteBuffer& filterList, HWND owner);
    virtual ~UIFileSelectionDialog() = default;
    UIFileSelectionDialog(const UIFileSelectionDialog&) = default;
    UIFileSelectionDialog& operator=(const UIFileSelectionDialog&) = default;

    virtual void SetFlags(DWORD flags);
    // True when the user chose a file. Otherwise errorCode is the dialog's
    // error, 0 after a cancel, and nothing else changes.
    virtual bool Run(DWORD& errorCode);
    // Passed to the dialog as given (".xpb2"); empty for none.
    void SetDefaultExtension(const CQuorvelString& extension);
    // The full path chosen by an accepted run, otherwise empty.
    CQuorvelString GetFileName() const;
    // The position of the filter chosen in the last run, from 1; 0 before any.
    DWORD FilterIndex() const { return m_record.nFilterIndex; }

    // The dialog's caption; empty keeps the common dialog's own.
    CQuorvelString title;

protected:
    // Called once the user chose a file; its result becomes Run's.
    virtual bool OnFileAccepted(DWORD& errorCode);

private:
    OPENFILENAMEW m_record{};
    bool m_save;
    ByteBuffer m_filterList;
    // The initial name before a run, the chosen path after one.
    CQuorvelString m_fileName;
    // The chosen name without its folder; the dialog fills it, nothing reads it.
    CQuorvelString m_fileTitle;
    CQuorvelString m_initialFolder;
    CQuorvelString m_defaultExtension;
    bool m_accepted = false;
};

// A filter list: for each position the text of the id and the pattern at the
// same position.
ByteBuffer BuildFilterList(const std::vector<UINT>& textIds,
                           const std::vector<CQuorvelString>& patterns);
// The phonebook filter with one pattern ("*.xpb2").
ByteBuffer BuildSingleFilter(const CQuorvelString& pattern);
