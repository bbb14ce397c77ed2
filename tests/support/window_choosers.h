#pragma once

#include "app/document_renamer_app.h"

#include <QString>
#include <QStringList>

// Queues documents through the window's own choosers, answered by the dialog helper.
void add_files(DocumentRenamerApp& window, const QStringList& paths);
void add_folder(DocumentRenamerApp& window, const QString& folder);

// The output directory chosen through the window's own chooser.
void choose_output_dir(DocumentRenamerApp& window, const QString& dir);

// The text of every row of the document list, first to last.
QStringList row_texts(DocumentRenamerApp& window);

// The window's widget of that object name; a test without it cannot go on.
template<typename T> T* field(DocumentRenamerApp& window, const char* name)
{
    T* widget = window.findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no widget named %s", name);
    return widget;
}
