// The forms' dialog templates in the resource script and the ids of their
// controls, shared by the script and the code. The buttons' ids keep clear
// of IDOK and IDCANCEL, which the dialog manager sends for Enter on no
// button and for Escape: no form has a cancel button, and Escape does
// nothing.
#pragma once

#define IDD_MAIN_WINDOW 100
#define IDD_INSTALL_DIR_NOTICE 101

#define IDC_BANNER 200
#define IDC_START 201
#define IDC_EXIT 202  // both forms' 終了
#define IDC_PROGRESS 203
#define IDC_NOTICE_FIRST_LINE 204
#define IDC_NOTICE_SECOND_LINE 205
