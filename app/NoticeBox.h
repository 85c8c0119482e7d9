#pragma once

#include <windows.h>

#include "controls/Dialog.h"
#include "platform/util/CQuorvelString.h"

// The texts of a notice box, in the order of its parameter record.
struct NoticeTexts {
    CQuorvelString message;
    CQuorvelString caption;
    CQuorvelString buttonText;
};

// The small modal notice with texts handed in by the caller.
class TextNoticeBox : public Dialog {
public:
    enum class Closing {
        // Only its button ends it, with 0 (import, export).
        ButtonOnly,
        // Its button, the close box and Escape end it, with IDOK (the database).
        ButtonOrClose,
    };

    // A null record keeps the template's texts and shows no icon.
    TextNoticeBox(const NoticeTexts* texts, Closing closing) : m_texts(texts), m_closing(closing) {}
    INT_PTR Run(HWND owner);

protected:
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    const NoticeTexts* m_texts;
    Closing m_closing;
};

// The parameter record of the notice whose texts come by id; 0 and a null
// icon keep what the template holds.
struct NoticeIds {
    UINT captionId = 0;
    UINT messageId = 0;
    UINT buttonId = 0;
    HICON icon = nullptr;
};

// The small modal notice that loads its texts by id; returns IDCANCEL.
class IdNoticeBox : public Dialog {
public:
    explicit IdNoticeBox(const NoticeIds& ids) : m_ids(ids) {}
    INT_PTR Run(HWND owner);

protected:
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    NoticeIds m_ids;
};

// Line feeds become carriage return and line feed, as a multi-line edit needs.
CQuorvelString ExpandLineBreaks(const CQuorvelString& text);
