/*
 * Answers the window's file and folder choosers with prepared paths, so tests queue documents the
 * way a user does.
 */
#include "tests/support/window_choosers.h"

#include "app/document_renamer_app.h"
#include "tests/support/dialog_helper.h"

void add_files(DocumentRenamerApp& window, const QStringList& paths)
{
    DialogHelper chooser(paths);
    window.select_files();
}

void add_folder(DocumentRenamerApp& window, const QString& folder)
{
    DialogHelper chooser(QStringList {folder});
    window.select_folder();
}
