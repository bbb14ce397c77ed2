// The window's Help menu services and its icon.
#include "app/document_renamer_app.h"

void DocumentRenamerApp::set_app_icon() { }
void DocumentRenamerApp::show_help() { }
void DocumentRenamerApp::show_about() { }
void DocumentRenamerApp::open_website(const QString&) { }
