// Resource numbers, shared by corvatine.rc and the code (windres reads this file too).
#pragma once

#define IDI_CORVATINE 1
#define IDD_PICTURE_PREVIEW 100
#define IDC_PICTURE_PREVIEW 101
#define IDD_READINGS 110
#define IDC_READINGS_HELP 111
#define IDC_READINGS_LIST 112
#define IDC_READINGS_UP 113
#define IDC_READINGS_DOWN 114
