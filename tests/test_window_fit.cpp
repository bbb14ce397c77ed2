// The main window on small screens: where it opens, and that a 1366×768 screen with a taskbar,
// or a 1920×1080 one at 150 %, shows every control without scrolling.
#include "app/document_renamer_app.h"
#include "app/user_choices.h"
#include "app/window_fit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

class TestWindowFit : public QObject
{
    Q_OBJECT

private slots:
    void fit_to_available_data();
    void fit_to_available();
    void whole_window_on_small_screens_data();
    void whole_window_on_small_screens();
    void left_panel_scrolls_when_short();
};

void TestWindowFit::fit_to_available_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected");

    const QRect wanted(100, 100, 1000, 700);
    QTest::newRow("full hd") << QRect(0, 0, 1920, 1040) << wanted;
    QTest::newRow("exactly enough") << QRect(0, 0, 1108, 808) << wanted;
    // 1366×768 less a 40-pixel taskbar: full width, the height that is left, at the top.
    QTest::newRow("1366x728") << QRect(0, 0, 1366, 728) << QRect(183, 32, 1000, 688);
    QTest::newRow("800x600") << QRect(0, 0, 800, 600) << QRect(8, 32, 784, 560);
    // A taskbar at the top or on the left moves the available area; so does a second screen.
    QTest::newRow("taskbar on top") << QRect(0, 40, 1366, 728) << QRect(183, 72, 1000, 688);
    QTest::newRow("second screen") << QRect(1920, 0, 1024, 728) << QRect(1932, 32, 1000, 688);
}

void TestWindowFit::fit_to_available()
{
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    const QMargins frame(8, 32, 8, 8);
    const QRect fitted = window_fit::fit_to_available(QRect(100, 100, 1000, 700), available, frame);
    QCOMPARE(fitted, expected);
    QVERIFY(available.contains(fitted.marginsAdded(frame)));
}

void TestWindowFit::whole_window_on_small_screens_data()
{
    QTest::addColumn<QSize>("client"); // in device-independent pixels
    QTest::addColumn<QString>("output_dir");

    // The client area a maximised window gets on 1366×768 with Windows' 40-pixel taskbar and title bar.
    QTest::newRow("1366x728") << QSize(1366, 728 - 40) << QString();
    // 1920×1080 at 150 % with a 48-pixel taskbar: 1280×688 less a 46-pixel title bar, scaled.
    QTest::newRow("1920x1032 at 150%") << QSize(1280, 656) << QString();
    // A path long enough to wrap onto a second line of its label.
    QTest::newRow("1920x1032 at 150%, long output directory")
        << QSize(1280, 656) << QStringLiteral("OneDrive - 某某有限公司/文档/2024年度/项目资料");
}

void TestWindowFit::whole_window_on_small_screens()
{
    QFETCH(QSize, client);
    QFETCH(QString, output_dir);
    QTemporaryDir settings;
    qputenv("CORVANEL_SETTINGS_DIR", settings.path().toLocal8Bit());
    if (!output_dir.isEmpty()) {
        // As remembered from an earlier start; only a directory that exists is taken.
        QVERIFY(QDir().mkpath(settings.filePath(output_dir)));
        UserChoices remembered;
        remembered.output_dir = settings.filePath(output_dir);
        save_user_choices(remembered);
    }
    DocumentRenamerApp window;
    if (!output_dir.isEmpty())
        QCOMPARE(window.output_dir(), settings.filePath(output_dir));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY2(window.minimumSizeHint().height() <= client.height(),
             qPrintable(QString::number(window.minimumSizeHint().height())));

    window.resize(client);
    QTRY_COMPARE(window.size(), client);

    auto* area = window.findChild<QScrollArea*>();
    QVERIFY(area);
    QTRY_VERIFY(area->viewport()->height() > 500);
    QTRY_VERIFY2(area->widget()->height() <= area->viewport()->height(),
                 qPrintable(QStringLiteral("%1 > %2").arg(area->widget()->height()).arg(area->viewport()->height())));
    QTRY_VERIFY(!area->verticalScrollBar()->isVisible());

    // Every control lies inside the window, none of them squeezed below its minimum.
    const QRect inside = window.rect();
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QLabel*>(widget) && widget != window.statusBar()
            && !qobject_cast<QTextEdit*>(widget) && !qobject_cast<QListWidget*>(widget))
            continue;
        if (!widget->isVisible())
            continue;
        const QRect placed(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        QVERIFY2(inside.contains(placed),
                 qPrintable(widget->objectName() + QLatin1Char(' ')
                            + QString::fromLatin1(widget->metaObject()->className())));
        QVERIFY2(widget->height() >= widget->minimumSizeHint().height() || widget->minimumHeight() == 0,
                 qPrintable(widget->objectName()));
        // Nor cut off by the panel it stands in.
        if (area->widget()->isAncestorOf(widget)) {
            const QRect in_view(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
            QVERIFY2(area->viewport()->rect().contains(in_view), qPrintable(widget->objectName()));
        }
    }
    // The statistics box is as high as its line; the list has the room.
    auto* stats = window.findChild<QTextEdit*>(QStringLiteral("stats_text"));
    QVERIFY2(stats->height() > stats->fontMetrics().lineSpacing()
                 && stats->height() < 2 * stats->fontMetrics().lineSpacing() + 16,
             qPrintable(QString::number(stats->height())));
    auto* list = window.findChild<QListWidget*>(QStringLiteral("file_list_widget"));
    // At least nine rows show (a row is a line and its 5-pixel padding above and below).
    const int row_height = list->fontMetrics().lineSpacing() + 10;
    QVERIFY2(list->viewport()->height() >= 9 * row_height,
             qPrintable(QStringLiteral("%1 < 9 × %2").arg(list->viewport()->height()).arg(row_height)));
}

void TestWindowFit::left_panel_scrolls_when_short()
{
    DocumentRenamerApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resize(800, window.minimumSizeHint().height());
    auto* area = window.findChild<QScrollArea*>();
    QTRY_VERIFY(area->verticalScrollBar()->isVisible());

    // Tabbing to a control below the fold scrolls it into view.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* keep = window.findChild<QCheckBox*>(QStringLiteral("keep_original_cb"));
    auto* start_btn = window.findChild<QPushButton*>(QStringLiteral("start_btn"));
    keep->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(keep, Qt::Key_Tab);
    QTRY_VERIFY(start_btn->hasFocus());
    QVERIFY(area->verticalScrollBar()->value() > 0);
    const QRect shown(start_btn->mapTo(area->viewport(), QPoint(0, 0)), start_btn->size());
    QVERIFY(area->viewport()->rect().contains(shown));
}

QTEST_MAIN(TestWindowFit)
#include "test_window_fit.moc"
