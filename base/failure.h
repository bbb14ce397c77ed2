#pragma once

#include <QString>
#include <QStringList>

// What went wrong, as data: a kind the code decides on, the system's own code, the words for the
// person (the system's text and the paths involved) and the paths themselves. One type from the
// file layer up; the words are made once, where the failure happens.
struct Failure
{
    enum class Kind {
        Missing, // nothing at the path
        NotRegular, // a directory, FIFO, device, socket or dangling link
        Unencodable, // the name cannot be written in the file-name encoding
        System, // any other refusal by the system
        NameTaken, // something already stands at the target
        CrossDevice, // the two paths lie on different file systems
        Changed, // the file changed, or was replaced, while it was handled
        OverBudget, // a document past its memory or time budget, or one that ended its parser
    };
    Kind kind = Kind::System;
    int code = 0; // errno, or the Windows error code; 0 when no call failed
    QString message; // for the person
    QStringList paths; // the paths it concerns, first the one acted on
};

// The system's text for an error code (errno, or the Windows error code). For the common errors
// (not found, no permission, disk full, read-only, name too long, file in use) Chinese words come
// first, the system's own text after them in full-width brackets: "没有访问权限（Permission denied）".
QString system_text(int code);

// The kind of failure a system error code means.
Failure::Kind kind_of_system_code(int code);

// A path as a person can read it: a NUL is shown as "\0".
QString shown(const QString& path);

// Whether a path holds a NUL, which would silently cut it short at the system boundary.
bool has_nul(const QString& path);

// A failure on `from` (and `to`, when there is a target), worded as every file operation words
// it: the text, then the path or paths.
Failure
failure_for(Failure::Kind kind, const QString& text, const QString& from, const QString& to = QString(), int code = 0);
// The same with the system's text for `code`, and the kind that code means.
Failure system_failure(int code, const QString& from, const QString& to = QString());
