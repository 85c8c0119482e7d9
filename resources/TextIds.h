#pragma once

// Ids of the user-visible texts in the text libraries (one qvtxtR2.dll per
// language). Every text is loaded by id at the moment it is shown. Texts marked
// "formatted" are format strings; their conversions, in order, are given in
// brackets and are the same in every language.

// Program, help and About box.
#define IDS_MAIN_CLASS_NAME 3182 // host window class and title, registry key name
#define IDS_HELP_BUTTON 1312     // help buttons, caption of the help warning
#define IDS_HELP_NO_INTERNET 1768
#define IDS_ABOUT_MENU_ITEM 3712 // system menu item; empty leaves it out
#define IDS_ABOUT_TITLE 3225
#define IDS_ABOUT_PRODUCT_NAME 412
#define IDS_ABOUT_VERSION_LABEL 3973 // a blank and the version number follow
#define IDS_ABOUT_RIGHTS 4619        // formatted [%s: first year]
#define IDS_ABOUT_TRADEMARK 4618
// The main window could not be made; the program ends.
#define IDS_START_FAILED 4700

// Main window.
#define IDS_MAIN_TITLE 1707
#define IDS_MAIN_TITLE_READ_ONLY 2579
#define IDS_SEARCH_PROMPT 4243
#define IDS_NEW_ENTRY 149 // button and tooltip, title of the entry dialog for a new entry
// Button and tooltip, title of the group dialog for a new group, and the base of
// generated group names (a number is appended, hence the trailing blank).
#define IDS_NEW_GROUP 582
#define IDS_EDIT_BUTTON 391
#define IDS_DELETE_BUTTON 993
// Copy button of a read-only book, and the entry dialog's check box.
#define IDS_ADD_TO_PERSONAL_PHONEBOOK 3469
#define IDS_FILE_BUTTON 3929
#define IDS_COLUMN_NAME 3801
#define IDS_COLUMN_FAX_NUMBER 3655

// File pop-up menu and file dialogs.
#define IDS_MENU_NEW 2870
#define IDS_MENU_OPEN 1968
#define IDS_MENU_SAVE_AS 602
#define IDS_MENU_IMPORT 2601
#define IDS_MENU_EXPORT 2416
#define IDS_NEW_PHONEBOOK_TITLE 522
#define IDS_OPEN_PHONEBOOK_TITLE 515
#define IDS_SAVE_PHONEBOOK_AS_TITLE 4345
#define IDS_PHONEBOOK_FILES_FILTER 4621
#define IDS_ALL_FILES_FILTER 3682

// Phonebook messages.
#define IDS_OPEN_FAILED_TITLE 2155
#define IDS_OPEN_FAILED 2462 // formatted [%s: path]
#define IDS_DUPLICATE_GROUP_TITLE 3457
#define IDS_DUPLICATE_GROUP 1798                // formatted [%s: group name]
#define IDS_DUPLICATE_ENTRY_OLD_BOOK_TITLE 3614 // book held through the narrow interface
#define IDS_DUPLICATE_ENTRY_TITLE 3148
#define IDS_DUPLICATE_ENTRY 1872 // formatted [%s: name, %s: fax number]
#define IDS_PHONEBOOK_FULL_TITLE 3605
#define IDS_PHONEBOOK_FULL 4324 // formatted [%u: record limit]
#define IDS_DELETE_ITEMS_TITLE 2034
#define IDS_DELETE_ITEMS_CONFIRM 4023 // formatted [%u: number of records]
#define IDS_DELETE_ITEM_TITLE 3035
#define IDS_DELETE_GROUP_CONFIRM 538 // formatted [%s: group name]
#define IDS_DELETE_ENTRY_CONFIRM 314 // formatted [%s: name, %s: fax number]
#define IDS_RENAME_GROUP_TITLE 4731
#define IDS_RENAME_GROUP_READ_ONLY 4732 // formatted [%s: new group name]
#define IDS_RENAME_GROUP_FAILED 4733    // formatted [%s: new group name]
#define IDS_COPY_FAILED_TITLE 4734
// Formatted [%s: target book path, %s: the records not copied, one a line].
#define IDS_COPY_TARGET_READ_ONLY 4735
#define IDS_COPY_FAILED 4736
#define IDS_COPY_MORE_RECORDS 4737 // formatted [%u: records not listed]

// Conversion of an older phonebook.
#define IDS_CONVERT_TITLE 3808 // also the caption of its file messages
#define IDS_CONVERT_OLD_FORMAT 797
#define IDS_CONVERT_OLD_FORMAT_NOTE 1836
#define IDS_YES_BUTTON 1134
#define IDS_NO_BUTTON 1166
#define IDS_CONVERTING_TITLE 1692
// Shared with the export, which puts the file name label and the name before them.
#define IDS_REPLACE_EXISTING_FILE 938
#define IDS_EXISTING_FILE_READ_ONLY 1004
// A conversion that failed after the user agreed to it; the original stays.
#define IDS_CONVERT_FAILED 1694 // formatted [%s: path of the original]

// Entry dialog.
#define IDS_ENTRY_TITLE 4157
#define IDS_NAME_LABEL 3462
#define IDS_FAX_NUMBER_LABEL 3866
#define IDS_ORGANIZATION_LABEL 2725
#define IDS_PHONE_NUMBER_LABEL 2837
#define IDS_EMAIL_ADDRESS_LABEL 1231
#define IDS_MAILBOX_LABEL 2496
#define IDS_PREVIOUS_ENTRY 1033
#define IDS_NEXT_ENTRY 2788
#define IDS_OK_BUTTON 3705
#define IDS_CANCEL_BUTTON 2433
// Shown in empty required fields. Kept in parentheses: the fax field's filter
// leaves "()" of it, which the dialog also reads as empty.
#define IDS_REQUIRED_FIELD_PLACEHOLDER 1785
// Character lists in the filtered edit syntax ("0-9" is a range, "\-" a hyphen).
#define IDS_FAX_NUMBER_CHARACTERS 593
#define IDS_MAILBOX_CHARACTERS 2498
#define IDS_MISSING_VALUE_TITLE 3864
// Shown in the id-based notice box, which expands line feeds.
#define IDS_NAME_REQUIRED 3395
#define IDS_FAX_NUMBER_REQUIRED 1342
#define IDS_NOTICE_OK_BUTTON 2995
#define IDS_INVALID_EMAIL_ADDRESS 4595 // formatted [%s: address]
#define IDS_INVALID_EMAIL_ADDRESS_TITLE 4596

// Group and add-members dialogs.
#define IDS_GROUP_TITLE 3910
#define IDS_GROUP_NAME_LABEL 1570
#define IDS_ADD_MEMBERS 1461
#define IDS_REMOVE_MEMBERS 3435
#define IDS_GROUP_NAME_REQUIRED 2385
#define IDS_ADD_MEMBERS_TITLE 24
#define IDS_MEMBER_SEARCH_PROMPT 312
#define IDS_ADD_BUTTON 2107
#define IDS_ADD_SELECTED_ENTRIES 3567
// Members that the book did not take at OK; formatted [%s: group name, %s: the
// entries, one a line]. Shown together when both happened.
#define IDS_GROUP_MEMBERS_TITLE 4738
#define IDS_GROUP_MEMBERS_NOT_ADDED 4739
#define IDS_GROUP_MEMBERS_NOT_REMOVED 4740

// Import/export dialog, import and export.
#define IDS_IMPORT_TITLE 613
#define IDS_EXPORT_TITLE 1234
#define IDS_FILE_NAME_LABEL 1207
#define IDS_BROWSE 2619
#define IDS_RECORD_DELIMITER_LABEL 1142
#define IDS_FIELD_DELIMITER_LABEL 2333
#define IDS_FIELDS_LABEL 2460
#define IDS_MOVE_FIELD_UP 1939
#define IDS_MOVE_FIELD_DOWN 4031
#define IDS_USE_UTF8 1062
#define IDS_DELIMITER_CR 1955
#define IDS_DELIMITER_CRLF 2717
#define IDS_DELIMITER_FF 3515
#define IDS_DELIMITER_CUSTOM_RECORD 1036
#define IDS_DELIMITER_COMMA 1241
#define IDS_DELIMITER_TAB 2782
#define IDS_DELIMITER_CUSTOM_FIELD 954
// Field captions: the import and export recognise a field by its caption, so
// the eight differ from each other, also ignoring case.
#define IDS_FIELD_NAME 2728
#define IDS_FIELD_FIRST_NAME 66
#define IDS_FIELD_LAST_NAME 2395
#define IDS_FIELD_FAX_NUMBER 2690
#define IDS_FIELD_ORGANIZATION 996
#define IDS_FIELD_PHONE_NUMBER 1124
#define IDS_FIELD_EMAIL_ADDRESS 1416
#define IDS_FIELD_MAILBOX 2598
#define IDS_FILE_NAME_REQUIRED 4264
#define IDS_IMPORT_NAME_FIELD_REQUIRED 712
#define IDS_IMPORT_FAX_FIELD_REQUIRED 3262
#define IDS_FILE_OPEN_FAILED 3434
#define IDS_CSV_FILES_FILTER 2570
#define IDS_TEXT_FILES_FILTER 2818
#define IDS_IMPORT_BROWSE_TITLE 1630
#define IDS_EXPORT_BROWSE_TITLE 1425
// Import summary: formatted [%u: records not imported, %u: records processed].
#define IDS_IMPORT_SUMMARY 985
// Formatted [%u: records rejected, %u: records not imported]; the second form
// is used when duplicates are reported as well.
#define IDS_IMPORT_REJECTED 1791
#define IDS_IMPORT_REJECTED_WITH_DUPLICATES 877
#define IDS_IMPORT_DUPLICATES 1282 // formatted [%u: duplicates, %u: records not imported]
#define IDS_IMPORT_OVER_LIMIT 3269 // formatted [%u: records over the limit, %u: record limit]
#define IDS_IMPORT_FILE_TOO_LARGE 4701

// Contacts of mail programs: files with a line of column titles, and vCard.
#define IDS_TITLE_LINE 3900
#define IDS_VCARD_FILES_FILTER 3901
#define IDS_MAPPING_LABEL 3902
#define IDS_VCARD_MAPPING_LABEL 3903
#define IDS_FIELD_GROUPS 3904
#define IDS_MAPPING_UNUSED_COLUMNS 3905 // formatted [%u: columns not imported]
// Formatted [%u: contacts imported, %u: contacts read].
#define IDS_CONTACTS_SUMMARY 3906
// Formatted [%u: contacts without a fax number, %u: contacts not imported].
#define IDS_CONTACTS_NO_FAX_NUMBER 3907
#define IDS_CONTACTS_GROUPS_NOT_MADE 3908 // formatted [%u: groups not made]

#ifndef RC_INVOKED
// Every text id, for code that walks them all: X(IDS_NAME) for each.
#define PB_TEXT_IDS(X)                                                                             \
    X(IDS_MAIN_CLASS_NAME)                                                                         \
    X(IDS_HELP_BUTTON)                                                                             \
    X(IDS_HELP_NO_INTERNET)                                                                        \
    X(IDS_ABOUT_MENU_ITEM)                                                                         \
    X(IDS_ABOUT_TITLE)                                                                             \
    X(IDS_ABOUT_PRODUCT_NAME)                                                                      \
    X(IDS_ABOUT_VERSION_LABEL)                                                                     \
    X(IDS_ABOUT_RIGHTS)                                                                            \
    X(IDS_ABOUT_TRADEMARK)                                                                         \
    X(IDS_START_FAILED)                                                                            \
    X(IDS_MAIN_TITLE)                                                                              \
    X(IDS_MAIN_TITLE_READ_ONLY)                                                                    \
    X(IDS_SEARCH_PROMPT)                                                                           \
    X(IDS_NEW_ENTRY)                                                                               \
    X(IDS_NEW_GROUP)                                                                               \
    X(IDS_EDIT_BUTTON)                                                                             \
    X(IDS_DELETE_BUTTON)                                                                           \
    X(IDS_ADD_TO_PERSONAL_PHONEBOOK)                                                               \
    X(IDS_FILE_BUTTON)                                                                             \
    X(IDS_COLUMN_NAME)                                                                             \
    X(IDS_COLUMN_FAX_NUMBER)                                                                       \
    X(IDS_MENU_NEW)                                                                                \
    X(IDS_MENU_OPEN)                                                                               \
    X(IDS_MENU_SAVE_AS)                                                                            \
    X(IDS_MENU_IMPORT)                                                                             \
    X(IDS_MENU_EXPORT)                                                                             \
    X(IDS_NEW_PHONEBOOK_TITLE)                                                                     \
    X(IDS_OPEN_PHONEBOOK_TITLE)                                                                    \
    X(IDS_SAVE_PHONEBOOK_AS_TITLE)                                                                 \
    X(IDS_PHONEBOOK_FILES_FILTER)                                                                  \
    X(IDS_ALL_FILES_FILTER)                                                                        \
    X(IDS_OPEN_FAILED_TITLE)                                                                       \
    X(IDS_OPEN_FAILED)                                                                             \
    X(IDS_DUPLICATE_GROUP_TITLE)                                                                   \
    X(IDS_DUPLICATE_GROUP)                                                                         \
    X(IDS_DUPLICATE_ENTRY_OLD_BOOK_TITLE)                                                          \
    X(IDS_DUPLICATE_ENTRY_TITLE)                                                                   \
    X(IDS_DUPLICATE_ENTRY)                                                                         \
    X(IDS_PHONEBOOK_FULL_TITLE)                                                                    \
    X(IDS_PHONEBOOK_FULL)                                                                          \
    X(IDS_DELETE_ITEMS_TITLE)                                                                      \
    X(IDS_DELETE_ITEMS_CONFIRM)                                                                    \
    X(IDS_DELETE_ITEM_TITLE)                                                                       \
    X(IDS_DELETE_GROUP_CONFIRM)                                                                    \
    X(IDS_DELETE_ENTRY_CONFIRM)                                                                    \
    X(IDS_RENAME_GROUP_TITLE)                                                                      \
    X(IDS_RENAME_GROUP_READ_ONLY)                                                                  \
    X(IDS_RENAME_GROUP_FAILED)                                                                     \
    X(IDS_COPY_FAILED_TITLE)                                                                       \
    X(IDS_COPY_TARGET_READ_ONLY)                                                                   \
    X(IDS_COPY_FAILED)                                                                             \
    X(IDS_COPY_MORE_RECORDS)                                                                       \
    X(IDS_CONVERT_TITLE)                                                                           \
    X(IDS_CONVERT_OLD_FORMAT)                                                                      \
    X(IDS_CONVERT_OLD_FORMAT_NOTE)                                                                 \
    X(IDS_YES_BUTTON)                                                                              \
    X(IDS_NO_BUTTON)                                                                               \
    X(IDS_CONVERTING_TITLE)                                                                        \
    X(IDS_REPLACE_EXISTING_FILE)                                                                   \
    X(IDS_EXISTING_FILE_READ_ONLY)                                                                 \
    X(IDS_CONVERT_FAILED)                                                                          \
    X(IDS_ENTRY_TITLE)                                                                             \
    X(IDS_NAME_LABEL)                                                                              \
    X(IDS_FAX_NUMBER_LABEL)                                                                        \
    X(IDS_ORGANIZATION_LABEL)                                                                      \
    X(IDS_PHONE_NUMBER_LABEL)                                                                      \
    X(IDS_EMAIL_ADDRESS_LABEL)                                                                     \
    X(IDS_MAILBOX_LABEL)                                                                           \
    X(IDS_PREVIOUS_ENTRY)                                                                          \
    X(IDS_NEXT_ENTRY)                                                                              \
    X(IDS_OK_BUTTON)                                                                               \
    X(IDS_CANCEL_BUTTON)                                                                           \
    X(IDS_REQUIRED_FIELD_PLACEHOLDER)                                                              \
    X(IDS_FAX_NUMBER_CHARACTERS)                                                                   \
    X(IDS_MAILBOX_CHARACTERS)                                                                      \
    X(IDS_MISSING_VALUE_TITLE)                                                                     \
    X(IDS_NAME_REQUIRED)                                                                           \
    X(IDS_FAX_NUMBER_REQUIRED)                                                                     \
    X(IDS_NOTICE_OK_BUTTON)                                                                        \
    X(IDS_INVALID_EMAIL_ADDRESS)                                                                   \
    X(IDS_INVALID_EMAIL_ADDRESS_TITLE)                                                             \
    X(IDS_GROUP_TITLE)                                                                             \
    X(IDS_GROUP_NAME_LABEL)                                                                        \
    X(IDS_ADD_MEMBERS)                                                                             \
    X(IDS_REMOVE_MEMBERS)                                                                          \
    X(IDS_GROUP_NAME_REQUIRED)                                                                     \
    X(IDS_ADD_MEMBERS_TITLE)                                                                       \
    X(IDS_MEMBER_SEARCH_PROMPT)                                                                    \
    X(IDS_ADD_BUTTON)                                                                              \
    X(IDS_ADD_SELECTED_ENTRIES)                                                                    \
    X(IDS_GROUP_MEMBERS_TITLE)                                                                     \
    X(IDS_GROUP_MEMBERS_NOT_ADDED)                                                                 \
    X(IDS_GROUP_MEMBERS_NOT_REMOVED)                                                               \
    X(IDS_IMPORT_TITLE)                                                                            \
    X(IDS_EXPORT_TITLE)                                                                            \
    X(IDS_FILE_NAME_LABEL)                                                                         \
    X(IDS_BROWSE)                                                                                  \
    X(IDS_RECORD_DELIMITER_LABEL)                                                                  \
    X(IDS_FIELD_DELIMITER_LABEL)                                                                   \
    X(IDS_FIELDS_LABEL)                                                                            \
    X(IDS_MOVE_FIELD_UP)                                                                           \
    X(IDS_MOVE_FIELD_DOWN)                                                                         \
    X(IDS_USE_UTF8)                                                                                \
    X(IDS_DELIMITER_CR)                                                                            \
    X(IDS_DELIMITER_CRLF)                                                                          \
    X(IDS_DELIMITER_FF)                                                                            \
    X(IDS_DELIMITER_CUSTOM_RECORD)                                                                 \
    X(IDS_DELIMITER_COMMA)                                                                         \
    X(IDS_DELIMITER_TAB)                                                                           \
    X(IDS_DELIMITER_CUSTOM_FIELD)                                                                  \
    X(IDS_FIELD_NAME)                                                                              \
    X(IDS_FIELD_FIRST_NAME)                                                                        \
    X(IDS_FIELD_LAST_NAME)                                                                         \
    X(IDS_FIELD_FAX_NUMBER)                                                                        \
    X(IDS_FIELD_ORGANIZATION)                                                                      \
    X(IDS_FIELD_PHONE_NUMBER)                                                                      \
    X(IDS_FIELD_EMAIL_ADDRESS)                                                                     \
    X(IDS_FIELD_MAILBOX)                                                                           \
    X(IDS_FILE_NAME_REQUIRED)                                                                      \
    X(IDS_IMPORT_NAME_FIELD_REQUIRED)                                                              \
    X(IDS_IMPORT_FAX_FIELD_REQUIRED)                                                               \
    X(IDS_FILE_OPEN_FAILED)                                                                        \
    X(IDS_CSV_FILES_FILTER)                                                                        \
    X(IDS_TEXT_FILES_FILTER)                                                                       \
    X(IDS_IMPORT_BROWSE_TITLE)                                                                     \
    X(IDS_EXPORT_BROWSE_TITLE)                                                                     \
    X(IDS_IMPORT_SUMMARY)                                                                          \
    X(IDS_IMPORT_REJECTED)                                                                         \
    X(IDS_IMPORT_REJECTED_WITH_DUPLICATES)                                                         \
    X(IDS_IMPORT_DUPLICATES)                                                                       \
    X(IDS_IMPORT_OVER_LIMIT)                                                                       \
    X(IDS_IMPORT_FILE_TOO_LARGE)                                                                   \
    X(IDS_TITLE_LINE)                                                                              \
    X(IDS_VCARD_FILES_FILTER)                                                                      \
    X(IDS_MAPPING_LABEL)                                                                           \
    X(IDS_VCARD_MAPPING_LABEL)                                                                     \
    X(IDS_FIELD_GROUPS)                                                                            \
    X(IDS_MAPPING_UNUSED_COLUMNS)                                                                  \
    X(IDS_CONTACTS_SUMMARY)                                                                        \
    X(IDS_CONTACTS_NO_FAX_NUMBER)                                                                  \
    X(IDS_CONTACTS_GROUPS_NOT_MADE)
#endif
