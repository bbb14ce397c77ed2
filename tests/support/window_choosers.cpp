/*
 * Drives the window's own choosers from tests: each helper creates a DialogHelper holding the
 * answer before calling the window, and keeps it in scope until that call returns. What was queued
 * is then read back from the list widget as text.
 */
#include "tests/support/window_choosers.h"

#include "app/document_renamer_app.h"
#include "tests/support/dialog_helper.h"

#include <QListWidget>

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

void choose_output_dir(DocumentRenamerApp& window, const QString& dir)
{
    DialogHelper chooser(QStringList {dir});
    window.select_output_dir();
}

QStringList row_texts(DocumentRenamerApp& window)
{
    QStringList texts;
    auto* list = field<QListWidget>(window, "file_list_widget");
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}
