#pragma once

#include <QString>
#include <QStringList>

class DocumentRenamerApp;

// Queues documents through the window's own choosers, answered by the dialog helper.
void add_files(DocumentRenamerApp& window, const QStringList& paths);
void add_folder(DocumentRenamerApp& window, const QString& folder);
