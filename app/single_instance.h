#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class DocumentRenamerApp;

// One window per user: a second start hands the documents it was given to the window already
// running and ends. Explorer starts one process per document for a context-menu verb, so
// choosing "用 Corvanel 重命名" on 200 documents gives one window with 200 rows. The channel is
// a local socket (a named pipe on Windows) whose name belongs to the user's session and settings.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Start {
        First, // no window ran: this one is it, and receives what later starts hand over
        HandedOver, // a running window took the paths: this process ends
        Alone, // neither could be done (the channel failed): this window runs on its own
    };
    // Hands `paths` (made absolute here, as the working directories differ) to the running window,
    // or becomes the window later starts hand theirs to. Documents starting at the same moment
    // settle on one window among themselves.
    Start start(const QStringList& paths);

    // The channel's name, for this user session and settings folder.
    static QString channel_name();

    // Before any application object exists (so a start that only hands over loads no window
    // system: Explorer may start hundreds at once): hands the documents on this process's command
    // line to a running window, if there is one. Windows only; elsewhere false.
    static bool hand_over_early();

signals:
    // Paths another start handed over, on this object's thread.
    void paths_received(const QStringList& paths);

private:
    bool hand_over(const QStringList& paths);
    bool listen();

    struct Channel;
    std::unique_ptr<Channel> m_channel;
};

// Queues handed-over documents in the window as the command line would and brings it forward.
void queue_in_window(DocumentRenamerApp& window, const QStringList& paths);
