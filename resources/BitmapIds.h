#pragma once

// Bitmap and icon resources, shared by the resource script and the code. The pictures are
// drawn by tools/bitmaps/generate_bitmaps.py. Buttons show RGB(0, 128, 0) as transparent.

// Main window buttons; each has a greyed twin for its disabled state.
#define IDB_NEW_ENTRY 256
#define IDB_NEW_ENTRY_DISABLED 257
#define IDB_NEW_GROUP 258
#define IDB_NEW_GROUP_DISABLED 259
#define IDB_EDIT 260
#define IDB_EDIT_DISABLED 261
#define IDB_DELETE 262
#define IDB_DELETE_DISABLED 263
#define IDB_FILE_MENU 264
#define IDB_FILE_MENU_DISABLED 265
#define IDB_COPY_TO_BOOK 266
#define IDB_COPY_TO_BOOK_DISABLED 267

// Help button of every dialog.
#define IDB_HELP 248

// Group dialog (add members, remove) and add-members dialog (add selected, remove).
#define IDB_REMOVE_MEMBERS_DISABLED 268
#define IDB_ADD_SELECTED_DISABLED 269
#define IDB_ADD_MEMBERS_DISABLED 270
#define IDB_REMOVE_MEMBERS 271
#define IDB_ADD_SELECTED 272
#define IDB_ADD_MEMBERS 273

// Entry dialog: previous and next entry, 14 x 10.
#define IDB_PREVIOUS_ENTRY 188
#define IDB_NEXT_ENTRY 189

// Import/export dialog: field order, file browsing and the mode pictures (32 x 32).
#define IDB_MOVE_DOWN 174
#define IDB_MOVE_UP 180
#define IDB_MOVE_UP_DISABLED 182
#define IDB_MOVE_DOWN_DISABLED 183
#define IDB_EXCHANGE_MODE 208
#define IDB_BROWSE 224
#define IDB_BROWSE_DISABLED 226
#define IDB_IMPORT_MODE 250
#define IDB_EXPORT_MODE 252

// Check list box strip: three 11 x 11 cells (unchecked, checked, indeterminate).
#define IDB_CHECK_STRIP 229

// Conversion dialog picture, 48 x 48.
#define IDB_CONVERT 247

// About box picture, 496 x 320; white text is laid over its left part.
#define IDB_ABOUT 255

// Program icon: 16, 32 and 48 pixels.
#define IDI_PHONEBOOK 212
