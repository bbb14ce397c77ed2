// Renders the main window as a user sees it, for scripts/screenshot:
//     corvanel-snapshot OUTPUT.png [--output-dir DIR] [--run | --stop] [--undo] [--move] [--ocr] [--whole-screen]
//                       [--edit ROW] [--size WIDTHxHEIGHT] [--folder DIR] [--then-output-dir DIR] [--settle MS] FILE...
// The files are queued the way a user queues them, through the window's own file chooser; with
// --output-dir the output directory is picked through its chooser too, and --run starts a run
// and waits for its summary before taking the picture, with the details log open. --whole-screen shows the whole
// screen, to see how the window sits on it. --edit opens the name editor of that row (from 0) once
// the preview has settled, and the picture shows it open. --stop starts a run and stops it a moment later;
// --undo takes the run back afterwards; --move unticks "保留原文件". Questions before a run or an
// undo are answered Yes, the boxes after them by their default button. --size WIDTHxHEIGHT gives
// the window's client area that size; --folder DIR queues a folder's documents as a drop does;
// --then-output-dir DIR chooses another output directory after the run. --settle MS waits that much longer before
// the editor opens and the picture is taken, for a preview that takes its time (under Wine).
#include "app/document_renamer_app.h"
#include "app/high_dpi.h"
#include "app/qt_translations.h"
#include "bench/dialog_answerer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <optional>

namespace {

QString quoted(const QStringList& paths)
{
    QStringList parts;
    for (const QString& path : paths)
        parts << QLatin1Char('"') + path + QLatin1Char('"');
    return parts.join(QLatin1Char(' '));
}

// Answers every message box with Yes where it has one, otherwise with its default button.
class YesAnswerer
{
public:
    YesAnswerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            QAbstractButton* button = box->button(QMessageBox::Yes);
            if (!button)
                button = box->defaultButton() ? box->defaultButton() : box->escapeButton();
            if (button)
                button->click();
        });
        m_timer.start(20);
    }

private:
    QTimer m_timer;
};

void wait_for_status(DocumentRenamerApp& window, const QStringList& beginnings)
{
    const auto reached = [&] {
        for (const QString& beginning : beginnings) {
            if (window.statusBar()->currentMessage().startsWith(beginning))
                return true;
        }
        return false;
    };
    while (!reached())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
}

} // namespace

int main(int argc, char* argv[])
{
    enable_high_dpi_scaling();
    QApplication app(argc, argv);
    install_qt_translations(app);
    QStringList args = QApplication::arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(
            stderr,
            "usage: corvanel-snapshot OUTPUT.png [--output-dir DIR] [--run | --stop] [--undo] [--move] [--ocr] "
            "[--whole-screen] [--edit ROW] [--size WxH] [--folder DIR] [--then-output-dir DIR] [--settle MS] "
            "FILE...\n");
        return 2;
    }
    const QString png = args.takeFirst();
    QString output_dir;
    bool run = false;
    bool stop = false;
    bool undo = false;
    bool move = false;
    bool whole_screen = false;
    QSize size;
    QString folder;
    QString next_output_dir;
    bool ocr = false;
    int edit_row = -1;
    int settle_ms = 0;
    QStringList files;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--output-dir") && !args.isEmpty())
            output_dir = args.takeFirst();
        else if (arg == QLatin1String("--run"))
            run = true;
        else if (arg == QLatin1String("--stop"))
            run = stop = true;
        else if (arg == QLatin1String("--undo"))
            undo = true;
        else if (arg == QLatin1String("--move"))
            move = true;
        else if (arg == QLatin1String("--size") && !args.isEmpty()) {
            const QString wanted = args.takeFirst();
            size
                = QSize(wanted.section(QLatin1Char('x'), 0, 0).toInt(), wanted.section(QLatin1Char('x'), 1, 1).toInt());
        } else if (arg == QLatin1String("--then-output-dir") && !args.isEmpty()) {
            next_output_dir = args.takeFirst();
        } else if (arg == QLatin1String("--folder") && !args.isEmpty()) {
            folder = args.takeFirst();
        } else if (arg == QLatin1String("--ocr"))
            ocr = true;
        else if (arg == QLatin1String("--whole-screen"))
            whole_screen = true;
        else if (arg == QLatin1String("--edit") && !args.isEmpty())
            edit_row = args.takeFirst().toInt();
        else if (arg == QLatin1String("--settle") && !args.isEmpty())
            settle_ms = qMax(0, args.takeFirst().toInt());
        else
            files << arg;
    }

    DocumentRenamerApp window;
    window.show();
    // The client area a maximised window has, as on a screen with a taskbar.
    if (size.isValid()) {
        window.move(0, 0);
        window.resize(size);
    }
    std::optional<DialogAnswerer> answerer(std::in_place);
    if (!files.isEmpty()) {
        answerer->typed = quoted(files);
        window.select_files();
    }
    if (!output_dir.isEmpty()) {
        answerer->typed = output_dir;
        window.select_output_dir();
    }
    // A folder of many documents, queued as a drop queues it.
    if (!folder.isEmpty())
        window.add_paths({folder});
    answerer.reset();
    if (ocr && window.ocr_toggle()->isEnabled())
        window.ocr_toggle()->setChecked(true);
    if (move)
        window.findChild<QCheckBox*>(QStringLiteral("keep_original_cb"))->setChecked(false);
    std::optional<YesAnswerer> yes;
    if (run) {
        yes.emplace();
        window.start_rename();
        // Stopped a moment in, with part of the list done.
        if (stop)
            QTimer::singleShot(300, &window, [&window] { window.stop_rename(); });
        wait_for_status(window, {QStringLiteral("处理完成"), QStringLiteral("处理已停止")});
        if (undo) {
            window.undo_last_rename();
            wait_for_status(window, {QStringLiteral("已撤销")});
        } else if (!next_output_dir.isEmpty()) {
            // Another output directory after the run: the rows show the next run's predictions.
            yes.reset();
            DialogAnswerer chooser;
            chooser.typed = next_output_dir;
            window.select_output_dir();
            QEventLoop settle;
            QTimer::singleShot(1000, &settle, &QEventLoop::quit);
            settle.exec();
        } else if (auto* log_toggle = window.findChild<QToolButton*>(QStringLiteral("run_log_toggle"))) {
            // The picture of a finished run shows what the readers said, too.
            log_toggle->setChecked(true);
        }
    }

    // Let the window settle at its final size (and the preview, for the editor) before painting it.
    if (edit_row >= 0)
        QTimer::singleShot(1500 + settle_ms, &window, [&window, edit_row] { window.edit_name(edit_row); });
    QTimer::singleShot((edit_row >= 0 ? 2500 : 300) + settle_ms, &window, [&window, &png, whole_screen] {
        const QPixmap picture = whole_screen ? window.screen()->grabWindow(0) : window.grab();
        const bool saved = picture.save(png);
        if (!saved)
            std::fprintf(stderr, "cannot write %s\n", qPrintable(png));
        QApplication::exit(saved ? 0 : 1);
    });
    return QApplication::exec();
}
