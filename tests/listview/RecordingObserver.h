#pragma once

#include <vector>

#include "controls/Observer.h"
#include "mainwindow/ListViewUIControl.h"

// What the list control said it decoded, as an owning dialog would read it.
struct Fact {
    bool doubleClicked;
    bool selectionChanged;
    bool columnClicked;
    int column;
    bool operator==(const Fact&) const = default;
};

// Watches one list control, as the main window and the group dialogs do.
class RecordingObserver : public Observer {
public:
    explicit RecordingObserver(const ListViewUIControl& list) : m_list(list) {}
    void Update(int subjectNumber) override {
        if (subjectNumber != m_list.SubjectNumber()) {
            return;
        }
        facts.push_back({m_list.WasDoubleClicked(), m_list.WasSelectionChanged(),
                         m_list.WasColumnClicked(),
                         m_list.WasColumnClicked() ? m_list.ClickedColumn() : 0});
    }
    std::vector<Fact> facts;

private:
    const ListViewUIControl& m_list;
};
