#pragma once
// The resource ids of the settings window and its controls, shared by the resource script and the
// code; the program's icon.

#define IDI_PROGRAM 1
#define IDD_TFORM1 100

// In the order the window declares them.
#define IDC_LABEL1 1001
#define IDC_SPEEDBUTTON1 1002
#define IDC_LABEL2 1003
#define IDC_LABEL3 1004
#define IDC_LABEL4 1005
#define IDC_SPEEDBUTTON2 1006
#define IDC_LABEL6 1007
#define IDC_LABEL5 1008
#define IDC_LABEL7 1009
#define IDC_EDHORA 1010
#define IDC_EDBROK 1011
#define IDC_CKCOMP 1012
#define IDC_BUTTON1 1013
#define IDC_CKACTV 1014
#define IDC_CKLOGS 1015
#define IDC_BUTTON2 1016
#define IDC_CKVERB 1017
#define IDC_RBZIP 1018
#define IDC_RBCAB 1019
#define IDC_CBBD 1020
#define IDC_EDDESTINO 1021
#define IDC_EDINTERVALO 1022
#define IDC_EDHORA1 1023
#define IDC_EDARMAZENAR 1024
#define IDC_BUTTON3 1025

// The tray menu's items.
#define IDM_EXECUTARAGORA1 2001
#define IDM_CONFIGURAR1 2002
#define IDM_HISTORICO1 2003
#define IDM_SAIR1 2004
