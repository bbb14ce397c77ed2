#pragma once

#include <QString>

// Why a reader found no line, in the few words a person reads after "首行为空或无法读取：". The
// readers tell it where they know it; whoever asked for the line collects it with a NoLineWhy
// that lives on its thread while the reader runs. The first reason told stands: the reader that
// knows most tells first, the dispatcher's guess comes last.
class NoLineWhy
{
public:
    NoLineWhy();
    ~NoLineWhy();
    NoLineWhy(const NoLineWhy&) = delete;
    NoLineWhy& operator=(const NoLineWhy&) = delete;

    const QString& text() const { return m_text; }

    // Tells the innermost collector of this thread, if there is one and it has no reason yet.
    static void tell(const QString& reason);
    // Replaces what the innermost collector holds when it holds `old_reason` (or nothing).
    static void replace(const QString& old_reason, const QString& reason);

    static const QString EMPTY_FILE;
    static const QString BLANK_FIRST_LINE;
    static const QString SCAN;
    static const QString SCAN_NOT_RECOGNISED;
    static const QString NO_TEXT;
    static const QString UNSUPPORTED_WPS;
    static const QString UNKNOWN_CONTENT;
    // "文件已损坏（<what>）".
    static QString damaged(const QString& what);

private:
    QString m_text;
    NoLineWhy* m_outer;
};
