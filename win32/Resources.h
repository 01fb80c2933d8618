// Resource numbers, shared by corvatine.rc and the code (windres reads this file too).
#pragma once

#define IDI_CORVATINE 1
#define IDD_PICTURE_PREVIEW 100
#define IDC_PICTURE_PREVIEW 101
