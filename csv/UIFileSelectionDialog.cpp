/*
 * Shows the system's open or save dialog and keeps what the user picked, and builds the filter
 * lists such a dialog takes. Run refreshes the record's pointers and sizes from the object's own
 * texts, then calls comdlg32 through a wrapper that enters the program's activation context. The
 * record lives as long as the object, so flags, owner and filter position carry over from one run
 * to the next. GetFileName has a path to give only after a run in which the user chose a file.
 */
#include "csv/UIFileSelectionDialog.h"

#include <algorithm>

#include "app/AppGlobals.h"
#include "resources/TextIds.h"

namespace {

// In characters, not bytes. The same constant sizes the buffer and is told to the dialog, so the
// two cannot drift apart.
constexpr int kFileNameChars = 261;
constexpr int kFileTitleChars = 513;

// The activation context of the program's own manifest, made on first use
// and released when the process ends.
class ProgramActivationContext {
public:
    static HANDLE Get() {
        // Built once per process, so a failed creation is remembered too and each later call gets
        // INVALID_HANDLE_VALUE.
        static const ProgramActivationContext context;
        return context.m_handle;
    }
    ~ProgramActivationContext() {
        // CreateActCtxW reports failure with INVALID_HANDLE_VALUE, not null, so that is the value
        // to test.
        if (m_handle != INVALID_HANDLE_VALUE) {
            ReleaseActCtx(m_handle);
        }
    }
    // A copy would release the same handle a second time.
    ProgramActivationContext(const ProgramActivationContext&) = delete;
    ProgramActivationContext& operator=(const ProgramActivationContext&) = delete;

private:
    ProgramActivationContext() {
        wchar_t path[MAX_PATH] = {};
        if (GetModuleFileNameW(ModuleInstance(), path, MAX_PATH) == 0) {
            return;
        }
        ACTCTXW request{};
        request.cbSize = sizeof(request);
        // Both flags are needed for the manifest to be taken from the resources of the module in
        // hModule; without them those fields are ignored.
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;
        request.lpSource = path;
        request.hModule = ModuleInstance();
        request.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
        m_handle = CreateActCtxW(&request);
    }

    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// A function of comdlg32, which is loaded on first use and stays.
template <class Function> Function CommonDialogFunction(const char* name) {
    // The search flag limits loading to the system folder, so a library of the same name beside
    // the program is not picked up.
    static const HMODULE library =
        LoadLibraryExW(L"comdlg32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return library != nullptr
               ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)))
               : nullptr;
}

// Calls the function inside the program's activation context, so that the
// dialog gets the program's common controls, and keeps the call's last-error
// value; 0 when the context cannot be entered or the function is missing.
template <class Function, class... Arguments>
auto CallInProgramContext(Function function, Arguments... arguments) {
    using Result = decltype(function(arguments...));
    ULONG_PTR cookie = 0;
    // Activation is tried last, so an early return leaves no context to deactivate.
    if (function == nullptr || ProgramActivationContext::Get() == INVALID_HANDLE_VALUE ||
        !ActivateActCtx(ProgramActivationContext::Get(), &cookie)) {
        return Result{};
    }
    const Result result = function(arguments...);
    // Read before the deactivation, which may itself change the last-error value.
    const DWORD error = GetLastError();
    DeactivateActCtx(0, cookie);
    SetLastError(error);
    return result;
}

using FileNameFunction = BOOL(WINAPI*)(OPENFILENAMEW*);
using ExtendedErrorFunction = DWORD(WINAPI*)();

BOOL ShowOpenDialog(OPENFILENAMEW* record) {
    static const auto function = CommonDialogFunction<FileNameFunction>("GetOpenFileNameW");
    return CallInProgramContext(function, record);
}

BOOL ShowSaveDialog(OPENFILENAMEW* record) {
    static const auto function = CommonDialogFunction<FileNameFunction>("GetSaveFileNameW");
    return CallInProgramContext(function, record);
}

DWORD DialogError() {
    static const auto function =
        CommonDialogFunction<ExtendedErrorFunction>("CommDlgExtendedError");
    return CallInProgramContext(function);
}

// The result points into the given text, which must stay unchanged while the dialog uses it.
const wchar_t* TextOrNull(const CQuorvelString& text) {
    return text.IsEmpty() ? nullptr : text.c_str();
}

void AppendFilter(ByteBuffer& list, const CQuorvelString& description,
                  const CQuorvelString& pattern) {
    list.append(description);
    list.appendNullChar();
    list.append(pattern);
    list.appendNullChar();
}

} // namespace

UIFileSelectionDialog::UIFileSelectionDialog(bool save, const CQuorvelString& defaultExtension,
                                             const CQuorvelString& initialFileName, DWORD flags,
                                             const ByteBuffer& filterList, HWND owner)
    : m_save(save), m_filterList(filterList), m_fileName(initialFileName),
      m_defaultExtension(defaultExtension) {
    m_record.hwndOwner = owner;
    m_record.Flags = flags | OFN_EXPLORER;
}

// Replaces the earlier flags instead of adding to them; only OFN_EXPLORER is put back.
void UIFileSelectionDialog::SetFlags(DWORD flags) {
    m_record.Flags = flags | OFN_EXPLORER;
}

void UIFileSelectionDialog::SetDefaultExtension(const CQuorvelString& extension) {
    m_defaultExtension = extension;
}

CQuorvelString UIFileSelectionDialog::GetFileName() const {
    return m_accepted ? m_fileName : CQuorvelString();
}

bool UIFileSelectionDialog::OnFileAccepted(DWORD&) {
    return true;
}

// errorCode is written here only when no file was chosen; after a choice it is left to
// OnFileAccepted.
bool UIFileSelectionDialog::Run(DWORD& errorCode) {
    m_record.lStructSize = sizeof(OPENFILENAMEW);
    m_record.lpstrFileTitle = m_fileTitle.GetBufferSetLength(kFileTitleChars);
    m_record.nMaxFileTitle = kFileTitleChars;
    m_record.lpstrFilter = m_filterList.getDword() != 0
                               ? reinterpret_cast<LPCWSTR>(m_filterList.getLpbyte())
                               : nullptr;
    m_record.lpstrCustomFilter = nullptr;
    m_record.nMaxCustFilter = 0;
    // nFilterIndex stays: the filter the user chose in the last run.
    m_record.lpstrFile = m_fileName.GetBufferSetLength(kFileNameChars);
    m_record.nMaxFile = kFileNameChars;
    m_record.lpstrInitialDir = TextOrNull(m_initialFolder);
    m_record.lpstrTitle = TextOrNull(title);
    m_record.lpstrDefExt = TextOrNull(m_defaultExtension);
    // Template and hook fields survive only while their flag is set, so nothing stale stays in the
    // record once SetFlags drops it.
    if ((m_record.Flags & OFN_ENABLETEMPLATE) == 0) {
        m_record.hInstance = nullptr;
        m_record.lpTemplateName = nullptr;
    }
    if ((m_record.Flags & OFN_ENABLEHOOK) == 0) {
        m_record.lpfnHook = nullptr;
        m_record.lCustData = 0;
    }

    const BOOL chosen = m_save ? ShowSaveDialog(&m_record) : ShowOpenDialog(&m_record);
    // Needed on both paths: the dialog wrote through the raw buffer, and the text must take up its
    // real length again.
    m_fileName.ReleaseBuffer();
    if (!chosen) {
        errorCode = DialogError();
        return false;
    }
    // Set before the call, so that an override of OnFileAccepted can already ask GetFileName for
    // the path.
    m_accepted = true;
    return OnFileAccepted(errorCode);
}

ByteBuffer BuildFilterList(const std::vector<UINT>& textIds,
                           const std::vector<CQuorvelString>& patterns) {
    ByteBuffer list;
    // The shorter list decides: three ids with two patterns give two pairs, and the third id is
    // ignored.
    for (size_t i = 0; i < std::min(textIds.size(), patterns.size()); ++i) {
        AppendFilter(list, LoadText(textIds[i]), patterns[i]);
    }
    // Follows the last pattern's own zero, and the two zeros in a row tell the dialog where the
    // list ends.
    list.appendNullChar();
    return list;
}

ByteBuffer BuildSingleFilter(const CQuorvelString& pattern) {
    return BuildFilterList({IDS_PHONEBOOK_FILES_FILTER}, {pattern});
}
