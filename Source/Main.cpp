// Entry point of the desktop application. The application object, the main
// window and the plug-in holder live in the program's library.
#include "shell/Vrn_StandaloneFilterApp.h"

START_JUCE_APPLICATION (VrnStandalone::StandaloneFilterApp)
