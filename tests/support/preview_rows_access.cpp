/*
 * Looks the list up by object name, which must match the one the window sets; predicted texts come
 * from the item data under TextRole.
 */
#include "tests/support/preview_rows_access.h"

#include "app/document_renamer_app.h"
#include "app/preview_rows.h"

#include <QListWidget>

QListWidget* rows_of(DocumentRenamerApp& window)
{
    return window.findChild<QListWidget*>(QStringLiteral("file_list_widget"));
}

QStringList predicted_texts(DocumentRenamerApp& window)
{
    QStringList texts;
    QListWidget* rows = rows_of(window);
    for (int row = 0; row < rows->count(); ++row)
        texts << rows->item(row)->data(preview_rows::TextRole).toString();
    return texts;
}
