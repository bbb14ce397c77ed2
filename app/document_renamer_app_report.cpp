// The window's report export.
#include "app/document_renamer_app.h"

void DocumentRenamerApp::export_report() { }
