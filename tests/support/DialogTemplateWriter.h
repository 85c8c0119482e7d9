#pragma once

#include <windows.h>

#include <vector>

// Builds an in-memory DLGTEMPLATE with its items for dialogs that tests make;
// the caller aligns each record on a DWORD.
class DialogTemplateWriter {
public:
    void Align() {
        while (m_words.size() % 2 != 0) {
            m_words.push_back(0);
        }
    }
    void Word(WORD value) { m_words.push_back(value); }
    void Dword(DWORD value) {
        Word(LOWORD(value));
        Word(HIWORD(value));
    }
    void Text(const wchar_t* text) {
        for (; *text != L'\0'; ++text) {
            Word(static_cast<WORD>(*text));
        }
        Word(0);
    }
    const DLGTEMPLATE* Template() const {
        return reinterpret_cast<const DLGTEMPLATE*>(m_words.data());
    }

private:
    std::vector<WORD> m_words;
};
