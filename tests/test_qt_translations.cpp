/*
 * Checks that Qt's built-in strings come out in Chinese once install_qt_translations() has run on
 * the application object. The setup installs the translation for the whole process, and the
 * data-driven test then only looks texts up. Each row gives a context, a source text and the
 * English that the result must no longer equal.
 */
#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QtTest>

// Qt's own texts follow the Chinese interface once the translation is installed.
class TestQtTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void standard_texts_are_chinese_data();
    void standard_texts_are_chinese();
};

void TestQtTranslations::initTestCase()
{
    // Before installation the lookup gives back the source text; were Chinese already active here,
    // the later rows could pass without the installer doing anything.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
    QVERIFY(install_qt_translations(*QCoreApplication::instance()));
}

void TestQtTranslations::standard_texts_are_chinese_data()
{
    QTest::addColumn<QByteArray>("context");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("english");
    QTest::newRow("yes") << QByteArray("QPlatformTheme") << QByteArray("&Yes") << QStringLiteral("&Yes");
    QTest::newRow("no") << QByteArray("QPlatformTheme") << QByteArray("&No") << QStringLiteral("&No");
    QTest::newRow("cancel") << QByteArray("QPlatformTheme") << QByteArray("Cancel") << QStringLiteral("Cancel");
    QTest::newRow("file chooser") << QByteArray("QFileDialog") << QByteArray("Look in:") << QStringLiteral("Look in:");
}

void TestQtTranslations::standard_texts_are_chinese()
{
    QFETCH(QByteArray, context);
    QFETCH(QByteArray, source);
    QFETCH(QString, english);

    const QString translated = QCoreApplication::translate(context.constData(), source.constData());
    // translate() falls back to the source text when no entry matches, so equality means the
    // lookup failed.
    QVERIFY2(translated != english, qPrintable(translated));
    // Chinese text: at least one CJK ideograph.
    QVERIFY2(std::any_of(translated.cbegin(),
                         translated.cend(),
                         [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; }),
             qPrintable(translated));
}

QTEST_GUILESS_MAIN(TestQtTranslations)
#include "test_qt_translations.moc"
