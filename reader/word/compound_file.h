#pragma once

#include "reader/word/compound_storage.h"

#include <QByteArray>
#include <QFile>
#include <QVector>

namespace word {

// A reader of compound files of our own, needing nothing but QtCore. Every number the file holds
// is checked before it is used: sector numbers against the sectors the file has, sizes against
// the bytes the file holds, and every chain of sectors and the directory's tree for loops, so a
// hostile file costs at most a pass over its own bytes and never more memory than its size.
class CompoundFile : public CompoundStorage
{
public:
    // Reads the header, the allocation tables and the directory; false with error_string() set
    // when the file is no compound file, is damaged or cannot be read.
    bool open(const QString& path);
    const QString& error_string() const { return m_error; }

    std::unique_ptr<CompoundStream> open_stream(const QString& name, QString& error) override;

    // open() through the CompoundOpener signature.
    static std::unique_ptr<CompoundStorage> open_file(const QString& path, QString& error);

private:
    friend class CompoundFileStream;

    struct Chain
    {
        QVector<quint32> sectors;
        QString error; // empty when the chain is sound
    };

    bool fail(const QString& message);
    bool read_header_and_tables();
    // Reads bytes of the file; false when they lie beyond its end or cannot be read.
    bool read_at(qint64 offset, qint64 size, char* data, QString& error);
    // Follows `table` from `start`: `count` sectors, or to the end of the chain when count < 0.
    // `limit` is the number of sectors `container` (the file, or the mini stream) has.
    Chain follow(const QVector<quint32>& table,
                 quint32 start,
                 qint64 count,
                 quint32 limit,
                 const QString& what,
                 const QString& container) const;
    bool read_sectors(const QVector<quint32>& sectors, QByteArray& into, QString& error);
    bool load_mini_stream(QString& error);
    // Index of the root storage's child of this name; -1 when there is none.
    qint64 find_child(const QString& name, QString& error) const;

    QFile m_file;
    qint64 m_file_size = 0;
    int m_sector_shift = 9;
    bool m_version_4 = false;
    quint32 m_sector_count = 0; // sectors after the header that the file holds, the last maybe partly
    quint32 m_mini_cutoff = 4096;
    QVector<quint32> m_fat;
    QVector<quint32> m_mini_fat;
    QByteArray m_directory;
    // The mini stream is the root entry's stream; loaded on first use.
    bool m_mini_stream_loaded = false;
    QString m_mini_stream_error;
    QVector<quint32> m_mini_stream_sectors;
    qint64 m_mini_stream_size = 0;
    QString m_error;
};

} // namespace word
