#pragma once

#include <vector>

// Told by a subject that something changed; it asks the subject what.
class Observer {
public:
    Observer() = default;
    virtual ~Observer() = default;
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    // An observer may watch several subjects, so it first checks the number
    // against that of the subject it cares about.
    virtual void Update(int subjectNumber) = 0;
};

// Something that observers can watch. Each subject gets its own number, never
// reused in the process, so that one observer can tell its subjects apart.
class ObserverSubject {
public:
    ObserverSubject();
    virtual ~ObserverSubject() = default;
    ObserverSubject(const ObserverSubject&) = delete;
    ObserverSubject& operator=(const ObserverSubject&) = delete;

    // Not owned. An observer attached twice is told twice.
    void Attach(Observer* observer);
    // Tells every observer, in the order they were attached.
    void Notify();

    int SubjectNumber() const { return m_subjectNumber; }

private:
    std::vector<Observer*> m_observers;
    int m_subjectNumber;
};
