#include "app/single_instance.h"

#include "app/document_renamer_app.h"
#include "app/user_choices.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QStatusBar>
#include <QThread>

#ifdef Q_OS_WIN
#include <atomic>
#include <string>
#include <thread>

#include <windows.h>
#else
#include <QLocalServer>
#include <QLocalSocket>
#endif

// The message: a 4-byte little-endian length, then the paths in UTF-8, each ended by a NUL (which
// no path holds). The window answers one byte once it has taken them.
namespace {

constexpr char TAKEN = 'k';
// A command line holds 32767 characters; a drop or a script may give more, not without end.
constexpr quint32 MAX_MESSAGE = 64u * 1024 * 1024;

QByteArray message_of(const QStringList& paths)
{
    QByteArray body;
    for (const QString& path : paths)
        body += path.toUtf8() + '\0';
    QByteArray message(4, '\0');
    const quint32 size = quint32(body.size());
    for (int i = 0; i < 4; ++i)
        message[i] = char((size >> (8 * i)) & 0xFF);
    return message + body;
}

// The length a message's first four bytes give.
quint32 length_of(const QByteArray& head)
{
    quint32 size = 0;
    for (int i = 0; i < 4; ++i)
        size |= quint32(quint8(head.at(i))) << (8 * i);
    return size;
}

QStringList paths_of(const QByteArray& body)
{
    QStringList paths;
    for (const QByteArray& part : body.split('\0')) {
        if (!part.isEmpty())
            paths << QString::fromUtf8(part);
    }
    return paths;
}

} // namespace

QString SingleInstance::channel_name()
{
    // The settings file names the user's profile (and a test's own folder); the session tells two
    // logons of one user apart.
    QString scope = user_choices_file();
#ifdef Q_OS_WIN
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    scope = scope.toCaseFolded() + QLatin1Char('|') + QString::number(session);
#endif
    const QByteArray digest = QCryptographicHash::hash(scope.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("corvanel-") + QString::fromLatin1(digest);
}

namespace {

QStringList absolute_paths(const QStringList& paths)
{
    QStringList absolute;
    for (const QString& path : paths)
        absolute << (path.isEmpty() ? path : QFileInfo(path).absoluteFilePath());
    return absolute;
}

} // namespace

SingleInstance::Start SingleInstance::start(const QStringList& paths)
{
    const QStringList absolute = absolute_paths(paths);
    // Explorer starts a process per document all at once: one of them becomes the window while
    // the others try to hand over before it listens. Each try is quick; the loop ends in seconds.
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (hand_over(absolute))
            return Start::HandedOver;
        if (listen())
            return Start::First;
        QThread::msleep(50);
    }
    return Start::Alone;
}

void queue_in_window(DocumentRenamerApp& window, const QStringList& paths)
{
    const int added = window.add_paths(paths).added.size();
    if (window.isMinimized())
        window.showNormal();
    window.raise();
    window.activateWindow();
    if (added > 0)
        window.statusBar()->showMessage(QStringLiteral("已添加 %1 个文件").arg(added));
}

#ifdef Q_OS_WIN

namespace {

std::wstring pipe_name()
{
    return (QStringLiteral("\\\\.\\pipe\\") + SingleInstance::channel_name()).toStdWString();
}

HANDLE make_pipe(const std::wstring& name, bool first)
{
    // PIPE_REJECT_REMOTE_CLIENTS: only this computer's programs hand documents over.
    return CreateNamedPipeW(name.c_str(),
                            PIPE_ACCESS_DUPLEX | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                            PIPE_UNLIMITED_INSTANCES,
                            64 * 1024,
                            64 * 1024,
                            0,
                            nullptr);
}

bool read_all(HANDLE pipe, char* data, quint32 size)
{
    while (size > 0) {
        DWORD got = 0;
        if (!ReadFile(pipe, data, size, &got, nullptr) || got == 0)
            return false;
        data += got;
        size -= got;
    }
    return true;
}

bool write_all(HANDLE pipe, const char* data, quint32 size)
{
    while (size > 0) {
        DWORD put = 0;
        if (!WriteFile(pipe, data, size, &put, nullptr) || put == 0)
            return false;
        data += put;
        size -= put;
    }
    return true;
}

} // namespace

// The documents on the command line, without Qt's own options ("-platform offscreen"): what
// QApplication would leave of it, worked out before there is one.
QStringList command_line_documents()
{
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    QStringList documents;
    static const QStringList with_value {QStringLiteral("-platform"),
                                         QStringLiteral("-style"),
                                         QStringLiteral("-stylesheet"),
                                         QStringLiteral("-qwindowgeometry"),
                                         QStringLiteral("-qwindowtitle"),
                                         QStringLiteral("-qwindowicon"),
                                         QStringLiteral("-platformpluginpath"),
                                         QStringLiteral("-platformtheme"),
                                         QStringLiteral("-plugin"),
                                         QStringLiteral("-session")};
    for (int i = 1; words && i < count; ++i) {
        const QString word = QString::fromWCharArray(words[i]);
        if (word.startsWith(QLatin1Char('-'))) {
            if (with_value.contains(word))
                ++i;
            continue;
        }
        documents << word;
    }
    LocalFree(words);
    return documents;
}

struct SingleInstance::Channel
{
    std::wstring name = pipe_name();
    std::thread listener;
    std::atomic<bool> stopping {false};

    ~Channel()
    {
        if (!listener.joinable())
            return;
        stopping = true;
        // The listener waits for a client: one that says nothing wakes it.
        for (int tries = 0; tries < 50; ++tries) {
            HANDLE wake
                = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (wake != INVALID_HANDLE_VALUE) {
                CloseHandle(wake);
                break;
            }
            if (GetLastError() != ERROR_PIPE_BUSY)
                break; // the listener has ended
            WaitNamedPipeW(name.c_str(), 100);
        }
        listener.join();
    }
};

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent)
    , m_channel(std::make_unique<Channel>())
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::hand_over_early()
{
    SingleInstance instance;
    return instance.hand_over(absolute_paths(command_line_documents()));
}

bool SingleInstance::hand_over(const QStringList& paths)
{
    const std::wstring& name = m_channel->name;
    for (int tries = 0; tries < 20; ++tries) {
        HANDLE pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) {
            // Busy with another start: its turn ends soon. Missing: no window runs.
            if (GetLastError() != ERROR_PIPE_BUSY)
                return false;
            WaitNamedPipeW(name.c_str(), 1000);
            continue;
        }
        // The window may come forward: this process is the one the person just started.
        AllowSetForegroundWindow(ASFW_ANY);
        const QByteArray message = message_of(paths);
        char answer = 0;
        const bool taken = write_all(pipe, message.constData(), quint32(message.size())) && read_all(pipe, &answer, 1)
            && answer == TAKEN;
        CloseHandle(pipe);
        return taken;
    }
    return false;
}

bool SingleInstance::listen()
{
    HANDLE first = make_pipe(m_channel->name, true);
    if (first == INVALID_HANDLE_VALUE)
        return false; // another start is the window
    Channel* channel = m_channel.get();
    m_channel->listener = std::thread([this, channel, first] {
        HANDLE pipe = first;
        for (;;) {
            const bool connected = ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
            if (channel->stopping) {
                CloseHandle(pipe);
                return;
            }
            // The next instance stands before this one goes, so the name never lapses.
            HANDLE next = make_pipe(channel->name, false);
            char head[4];
            QByteArray body;
            if (connected && read_all(pipe, head, 4)) {
                const quint32 size = length_of(QByteArray(head, 4));
                body.resize(int(size <= MAX_MESSAGE ? size : 0));
                if (size <= MAX_MESSAGE && read_all(pipe, body.data(), size)) {
                    const QStringList paths = paths_of(body);
                    QMetaObject::invokeMethod(
                        this, [this, paths] { emit paths_received(paths); }, Qt::QueuedConnection);
                    write_all(pipe, &TAKEN, 1);
                    FlushFileBuffers(pipe);
                }
            }
            DisconnectNamedPipe(pipe);
            CloseHandle(pipe);
            if (next == INVALID_HANDLE_VALUE)
                return;
            pipe = next;
        }
    });
    return true;
}

#else

struct SingleInstance::Channel
{
    QString name = SingleInstance::channel_name();
    QLocalServer server;
};

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent)
    , m_channel(std::make_unique<Channel>())
{
    m_channel->server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_channel->server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_channel->server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                const QByteArray head = socket->peek(4);
                if (head.size() < 4)
                    return;
                const quint32 size = length_of(head);
                if (size > MAX_MESSAGE) {
                    socket->abort();
                    return;
                }
                if (socket->bytesAvailable() < qint64(size) + 4)
                    return;
                socket->read(4);
                const QStringList paths = paths_of(socket->read(size));
                socket->write(&TAKEN, 1);
                socket->flush();
                emit paths_received(paths);
            });
        }
    });
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::hand_over_early()
{
    // A local socket needs the application's event dispatcher; start() hands over instead.
    return false;
}

bool SingleInstance::hand_over(const QStringList& paths)
{
    QLocalSocket socket;
    socket.connectToServer(m_channel->name);
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(message_of(paths));
    if (!socket.waitForBytesWritten(5000))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(10000))
            return false;
    }
    char answer = 0;
    return socket.read(&answer, 1) == 1 && answer == TAKEN;
}

bool SingleInstance::listen()
{
    if (m_channel->server.listen(m_channel->name))
        return true;
    if (m_channel->server.serverError() != QAbstractSocket::AddressInUseError)
        return false;
    // A socket nobody answers on is what a window that crashed left behind.
    QLocalSocket probe;
    probe.connectToServer(m_channel->name);
    if (probe.waitForConnected(500))
        return false;
    QLocalServer::removeServer(m_channel->name);
    return m_channel->server.listen(m_channel->name);
}

#endif
