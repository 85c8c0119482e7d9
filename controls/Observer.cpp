#include "controls/Observer.h"

#include <atomic>

namespace {

// Only the user-interface thread makes subjects, but the count is kept atomic
// so a subject made elsewhere can never share a number.
std::atomic<int> g_lastSubjectNumber{0};

} // namespace

ObserverSubject::ObserverSubject() : m_subjectNumber(++g_lastSubjectNumber) {}

void ObserverSubject::Attach(Observer* observer) {
    m_observers.push_back(observer);
}

void ObserverSubject::Notify() {
    // By index: an observer may attach another one while being told.
    for (size_t i = 0; i < m_observers.size(); ++i) {
        m_observers[i]->Update(m_subjectNumber);
    }
}
