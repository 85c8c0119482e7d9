#pragma once

#include <windows.h>

#include "app/CommandLine.h"

// Runs the program: reads the options, loads the text library, creates the
// hidden host window and the main dialog, and runs the one message loop.
// Returns the process exit code: 0 after the main window closed; not 0 when
// the program could not start, which it has told the user.
int RunPhoneBook(HINSTANCE instance, const char* commandLine);

// Creates the main dialog over `host` and runs the message loop until it
// closes; returns the exit code as RunPhoneBook does.
int RunMainWindow(HWND host, const StartupOptions& options);
