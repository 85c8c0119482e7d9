#pragma once

// Bitmaps of the image-button tests (made by make_test_bitmaps.py); read by
// windres and C++ alike.
#define IDB_TEST_RED 901
#define IDB_TEST_BLUE 902
#define IDB_TEST_ARROW 903
