#pragma once

// Dialog templates; each right-to-left twin is the same dialog mirrored.
#define IDD_ABOUT 100
#define IDD_MAIN 103
#define IDD_NOTICE_TEXTS 187
#define IDD_NOTICE_IDS 243
#define IDD_ABOUT_RTL 32795
#define IDD_MAIN_RTL 32796
#define IDD_NOTICE_IDS_RTL 32801
#define IDD_NOTICE_TEXTS_RTL 32803
#define IDD_PROGRESS_WITH_MESSAGE 173
#define IDD_PROGRESS_BAR_ONLY 174
#define IDD_PROGRESS_WITH_MESSAGE_RTL 32804
#define IDD_PROGRESS_BAR_ONLY_RTL 32805
#define IDD_CONVERT_PHONEBOOK 245
#define IDD_CONVERT_PHONEBOOK_RTL 32798
#define IDD_IMPORT_EXPORT 156
#define IDD_IMPORT_EXPORT_RTL 32797

#define IDD_ENTRY 186
#define IDD_ENTRY_RTL 32802
#define IDD_GROUP 190
#define IDD_GROUP_RTL 32799
#define IDD_ADD_MEMBERS 191
#define IDD_ADD_MEMBERS_RTL 32800

#define IDR_ACCELERATORS 151

// Main window controls.
#define IDC_HELP_BUTTON 9
#define IDC_SEARCH_FIELD 1027
#define IDC_PHONEBOOK_LIST 1045
#define IDC_EDIT_BUTTON 1397
#define IDC_NEW_ENTRY_BUTTON 1398
#define IDC_NEW_GROUP_BUTTON 1399
#define IDC_DELETE_BUTTON 1400
#define IDC_FILE_BUTTON 1409
#define IDC_COPY_BUTTON 1410

// About box controls.
#define IDC_ABOUT_PRODUCT_NAME 135
#define IDC_ABOUT_VERSION 1286
#define IDC_ABOUT_RIGHTS 1288
#define IDC_ABOUT_PICTURE 1289
#define IDC_ABOUT_TRADEMARK 1395

// Notice box with given texts.
#define IDC_NOTICE_BUTTON 1257
#define IDC_NOTICE_MESSAGE 1258
#define IDC_NOTICE_ICON 1260

// Notice box with text ids (its button is IDCANCEL).
#define IDC_NOTICE_ID_MESSAGE 1398
#define IDC_NOTICE_ID_ICON 1399

// Progress window controls.
#define IDC_PROGRESS_BAR 1228
#define IDC_PROGRESS_MESSAGE 1229

// Offer to convert an older phonebook (its buttons are IDYES, IDNO and the help button).
#define IDC_CONVERT_NOTE 1402
#define IDC_CONVERT_MESSAGE 1403
#define IDC_CONVERT_PICTURE 1404

// Import/export dialog (its buttons are IDOK and IDCANCEL).
#define IDC_EXCHANGE_FILE_LABEL 1208
#define IDC_EXCHANGE_FILE_NAME 1210
#define IDC_RECORD_DELIMITER_LABEL 1213
#define IDC_FIELD_DELIMITER_LABEL 1215
#define IDC_RECORD_DELIMITER 1216
#define IDC_FIELD_DELIMITER 1217
#define IDC_FIELDS_LABEL 1218
#define IDC_FIELD_LIST 1219
#define IDC_MOVE_FIELD_UP 1221
#define IDC_MOVE_FIELD_DOWN 1222
#define IDC_EXCHANGE_BROWSE 1223
#define IDC_CUSTOM_RECORD_DELIMITER 1224
#define IDC_CUSTOM_FIELD_DELIMITER 1225
#define IDC_EXCHANGE_HELP 1396
#define IDC_UTF8 1400
#define IDC_EXCHANGE_PICTURE 1405
// Contacts of mail programs: the file's first line holds column titles, and
// which columns (or vCard properties) fill which fields.
#define IDC_TITLE_LINE 1480
#define IDC_COLUMN_MAPPING 1481

// Entry dialog: the six fields in the order of their values, their labels,
// the personal-copy check box and the arrows to the previous and next entry.
#define IDC_ENTRY_NAME 1226
#define IDC_ENTRY_FAX_NUMBER 1227
#define IDC_ENTRY_ORGANIZATION 1228
#define IDC_ENTRY_PHONE_NUMBER 1229
#define IDC_ENTRY_EMAIL_ADDRESS 1230
#define IDC_ENTRY_MAILBOX 1231
#define IDC_ENTRY_FAX_NUMBER_LABEL 1232
#define IDC_ENTRY_NAME_LABEL 1234
#define IDC_ENTRY_ORGANIZATION_LABEL 1236
#define IDC_ENTRY_PHONE_NUMBER_LABEL 1237
#define IDC_ENTRY_EMAIL_ADDRESS_LABEL 1238
#define IDC_ENTRY_MAILBOX_LABEL 1239
#define IDC_ENTRY_PERSONAL_COPY 1038
#define IDC_ENTRY_PREVIOUS 1248
#define IDC_ENTRY_NEXT 1250

// Group dialog: the name, its label and the members list.
#define IDC_GROUP_NAME 1259
#define IDC_GROUP_NAME_LABEL 1254
#define IDC_GROUP_MEMBERS 1262

// Add-members dialog: the search field, the book's entries and the chosen ones.
#define IDC_MEMBER_SEARCH 1027
#define IDC_AVAILABLE_ENTRIES 1279
#define IDC_CHOSEN_ENTRIES 1280

// Add and remove image buttons of the group and add-members dialogs.
#define IDC_MEMBERS_ADD 1046
#define IDC_MEMBERS_REMOVE 1018
