/*
 * Writes test files and builds a one-page PDF in memory, with object offsets measured while the
 * bytes are appended so that the cross-reference table matches them.
 */
#include "tests/support/test_files.h"

#include <QFile>
#include <QtTest>

QString write_test_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // qFail marks the test as failed but does not leave this function, so the path is returned
    // even then.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        QTest::qFail(
            qPrintable(QStringLiteral("cannot write %1: %2").arg(path, file.errorString())), __FILE__, __LINE__);
    return path;
}

QByteArray pdf_with_page_content(const QByteArray& content, int references)
{
    const QByteArray compressed = qCompress(content, 9).mid(4); // a zlib stream without Qt's length
    // With references at 3 the page lists object 4 three times, so its content repeats while the
    // file stores it once.
    QByteArray uses;
    for (int i = 0; i < references; ++i)
        uses += "4 0 R ";
    // Position gives the object number, index 0 being object 1, so reordering breaks the
    // references inside.
    const QList<QByteArray> objects {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [" + uses + "] /Resources << >> >>",
        "<< /Length " + QByteArray::number(compressed.size()) + " /Filter /FlateDecode >>\nstream\n" + compressed
            + "\nendstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended; the first is 9, the length of the header line.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const int xref = pdf.size();
    // The count is 5 for four objects, since entry 0 heads the free list. Each entry must be
    // exactly 20 bytes, hence the space before the line end.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}
