// Renders the main window as a user sees it, for scripts/screenshot:
//     corvanel-snapshot OUTPUT.png [--output-dir DIR] [--run] FILE...
// The files are queued the way a user queues them, through the window's own file chooser; with
// --output-dir the output directory is picked through its chooser too, and --run starts a run
// and waits for its summary before taking the picture.
#include "app/document_renamer_app.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <cstdio>

namespace {

// Answers every file chooser with `typed` and every message box with its default button, from
// inside the dialog's own event loop, for as long as it lives.
class DialogAnswerer
{
public:
    DialogAnswerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { answer(); });
        m_timer.start(20);
    }
    QString typed;

private:
    void answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto* chooser = qobject_cast<QFileDialog*>(modal)) {
            if (auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(typed);
            static_cast<QDialog*>(chooser)->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            QAbstractButton* button = box->defaultButton();
            if (!button)
                button = box->escapeButton();
            if (button)
                button->click();
        }
    }
    QTimer m_timer;
};

QString quoted(const QStringList& paths)
{
    QStringList parts;
    for (const QString& path : paths)
        parts << QLatin1Char('"') + path + QLatin1Char('"');
    return parts.join(QLatin1Char(' '));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QStringList args = QApplication::arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: corvanel-snapshot OUTPUT.png [--output-dir DIR] [--run] FILE...\n");
        return 2;
    }
    const QString png = args.takeFirst();
    QString output_dir;
    bool run = false;
    QStringList files;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--output-dir") && !args.isEmpty())
            output_dir = args.takeFirst();
        else if (arg == QLatin1String("--run"))
            run = true;
        else
            files << arg;
    }

    DocumentRenamerApp window;
    window.show();
    DialogAnswerer answerer;
    if (!files.isEmpty()) {
        answerer.typed = quoted(files);
        window.select_files();
    }
    if (!output_dir.isEmpty()) {
        answerer.typed = output_dir;
        window.select_output_dir();
    }
    if (run) {
        window.start_rename();
        // The summary box is answered by its default button; the status bar tells the run is over.
        while (!window.statusBar()->currentMessage().startsWith(QStringLiteral("处理完成")))
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }

    // Let the window settle at its final size before painting it.
    QTimer::singleShot(300, &window, [&window, &png] {
        const bool saved = window.grab().save(png);
        if (!saved)
            std::fprintf(stderr, "cannot write %s\n", qPrintable(png));
        QApplication::exit(saved ? 0 : 1);
    });
    return QApplication::exec();
}
