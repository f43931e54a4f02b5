#pragma once

class QTranslator;

// The steps of start-up that come before the main window, kept out of
// main() so the tests can run them too.

// Adds "QTDIR/plugins" beside the executable (as started, relative to the
// current directory) to the plug-in search path. Call before QApplication.
void addBundledPluginPath(const char *argv0);

// Registers the gauge font, then the text font, writing one
// "font-family:" debug line for each.
void registerApplicationFonts();

// Installs the translator the system locale asks for and returns it; it
// stays installed for the rest of the run.
QTranslator *installLocaleTranslator();
