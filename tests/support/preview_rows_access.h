#pragma once

#include <QStringList>

class DocumentRenamerApp;
class QListWidget;

// The window's document list, as the tests of its preview read it.
QListWidget* rows_of(DocumentRenamerApp& window);
// Each row's predicted text, in list order; empty for a row not predicted yet.
QStringList predicted_texts(DocumentRenamerApp& window);
