#pragma once

#include "reader/title_finder.h"

#include <QDialog>
#include <QString>
#include <QVector>

class QComboBox;

// The small editor of one document's name: the name it will get, which the person may type over
// or pick from the titles the document offered. The extension is never part of it.
class NameDialog : public QDialog
{
    Q_OBJECT

public:
    NameDialog(const QString& document,
               const QString& current,
               const QVector<title_finder::Choice>& offered,
               QWidget* parent = nullptr);

    // The text as typed; empty gives the document back to its line.
    QString name() const;

private:
    QComboBox* m_name = nullptr;
};
