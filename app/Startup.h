#pragma once

#include <windows.h>

// Runs the program: reads the options, loads the text library, creates the
// hidden host window and the main dialog, and runs the one message loop.
// Returns the process exit code (always 0).
int RunPhoneBook(HINSTANCE instance, const char* commandLine);
