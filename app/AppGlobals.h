#pragma once

#include <windows.h>

#include "platform/util/CQuorvelString.h"

class ResourceLoader;

// Process-wide values that start-up writes and the rest of the program reads.
HINSTANCE ModuleInstance();
void SetModuleInstance(HINSTANCE instance);

// The help path format (one %s for the topic), empty when there is none.
const CQuorvelString& HelpPath();
void SetHelpPath(const CQuorvelString& path);

// Text 3182: the host window's class name and title and the registry subkey
// of the stored window size.
const CQuorvelString& MainClassName();
void SetMainClassName(const CQuorvelString& name);

HWND HostWindow();
void SetHostWindow(HWND window);
HWND MainDialogWindow();
void SetMainDialogWindow(HWND window);

// The one resource loader of the run.
ResourceLoader& TheResourceLoader();

// A text of the loaded text library by id; empty when there is none.
CQuorvelString LoadText(UINT id);

// The program's icon in the system's large (SM_CXICON) or small (SM_CXSMICON)
// size, each drawn from its own image of the icon; shared, never destroyed.
HICON ProgramIcon(bool small);

// The dialog template to use: the right-to-left twin when the text language is
// written right to left.
int DialogTemplate(int leftToRightId, int rightToLeftId);

// MB_RTLREADING when the text language is written right to left.
UINT MessageBoxReadingFlags();
