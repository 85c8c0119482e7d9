#pragma once

// Command ids shared by buttons, menus and accelerators.
#define IDM_ABOUT 16
#define IDM_NEW_BOOK 32771
#define IDM_EXPORT 32772
#define IDM_OPEN_BOOK 32773
#define IDM_SAVE_AS 32774
#define IDM_IMPORT 32777
#define IDM_EDIT 32779
#define IDM_DELETE 32780
#define IDM_NEW_ENTRY 32781
#define IDM_NEW_GROUP 32782
#define IDM_HELP 32783
