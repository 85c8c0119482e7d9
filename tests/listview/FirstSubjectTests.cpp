#include <gtest/gtest.h>

#include "controls/Observer.h"

namespace {

// A process of its own, so that no other subject was made before.
TEST(FirstSubject, TheFirstSubjectOfAProcessIsNumberOne) {
    ObserverSubject first;
    ObserverSubject second;
    EXPECT_EQ(first.SubjectNumber(), 1);
    EXPECT_EQ(second.SubjectNumber(), 2);
}

} // namespace
