// The main window on small screens: where it opens, and that a 1366×768 screen with a taskbar
// shows every control without scrolling.
#include "app/document_renamer_app.h"
#include "app/window_fit.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextEdit>
#include <QtTest>

class TestWindowFit : public QObject
{
    Q_OBJECT

private slots:
    void fit_to_available_data();
    void fit_to_available();
    void whole_window_on_1366_by_728();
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

void TestWindowFit::whole_window_on_1366_by_728()
{
    DocumentRenamerApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY2(window.minimumSizeHint().height() <= 680, qPrintable(QString::number(window.minimumSizeHint().height())));

    // The client area a maximised window gets on 1366×768 with Windows' 40-pixel taskbar and title bar.
    window.resize(1366, 728 - 40);
    QTRY_COMPARE(window.height(), 688);

    auto* area = window.findChild<QScrollArea*>();
    QVERIFY(area);
    QTRY_VERIFY(area->viewport()->height() > 500);
    QVERIFY2(area->widget()->height() <= area->viewport()->height(),
             qPrintable(QStringLiteral("%1 > %2").arg(area->widget()->height()).arg(area->viewport()->height())));
    QTRY_VERIFY(!area->verticalScrollBar()->isVisible());

    // Every control lies inside the window, none of them squeezed below its minimum.
    const QRect inside = window.rect();
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!qobject_cast<QPushButton*>(widget) && !qobject_cast<QLabel*>(widget) && widget != window.statusBar()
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
    }
    auto* stats = window.findChild<QTextEdit*>(QStringLiteral("stats_text"));
    QVERIFY(stats->height() > 20);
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
