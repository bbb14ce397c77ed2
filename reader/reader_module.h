#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <variant>

// Readers whose library lives in a module (a shared library) of its own, loaded by name the first
// time a document needs it: a program that never reads such a document never loads the library,
// and one missing on the machine only makes that reader report itself unavailable.
namespace reader_module {

// Beside the executable (the build tree and a Windows installation), then the module directory of
// an installed Unix layout, relative to the executable.
QStringList default_search_dirs();

// The module's root object, from the first of `dirs` that holds the module, with its path in
// `module_path`; its failure in words when it is missing or the system or Qt refuses it. `name` is
// the file name without directory and suffix, e.g. "corvanel_pdf_poppler".
std::variant<QObject*, QString> load(const QString& name, const QStringList& dirs, QString& module_path);

// The same, as the module's interface, or why it is not one (`Interface::MODULE_KIND` names it).
template<typename Interface> std::variant<Interface*, QString> load_as(const QString& name, const QStringList& dirs)
{
    QString path;
    const std::variant<QObject*, QString> root = load(name, dirs, path);
    if (const auto* error = std::get_if<QString>(&root))
        return *error;
    if (auto* loaded = qobject_cast<Interface*>(std::get<QObject*>(root)))
        return loaded;
    return QStringLiteral("模块 %1 不是%2").arg(path, QString::fromUtf8(Interface::MODULE_KIND));
}

// The module's interface, loaded on first use and kept: Qt keeps a loaded module, and its root
// object, for the rest of the process. A failure is looked into again next time. Thread-safe.
template<typename Interface> class Cached
{
public:
    explicit Cached(QString name, std::optional<QStringList> dirs = std::nullopt)
        : m_name(std::move(name))
        , m_dirs(std::move(dirs))
    {
    }

    // The interface, or why there is none.
    std::variant<Interface*, QString> get()
    {
        if (Interface* loaded = m_loaded.load(std::memory_order_acquire))
            return loaded;
        const QMutexLocker lock(&m_loading);
        if (Interface* loaded = m_loaded.load(std::memory_order_relaxed))
            return loaded;
        std::variant<Interface*, QString> loaded = load_as<Interface>(m_name, m_dirs ? *m_dirs : default_search_dirs());
        if (auto* const* interface = std::get_if<Interface*>(&loaded))
            m_loaded.store(*interface, std::memory_order_release);
        return loaded;
    }

    const QString& name() const { return m_name; }

private:
    const QString m_name;
    const std::optional<QStringList> m_dirs;
    QMutex m_loading;
    std::atomic<Interface*> m_loaded {nullptr};
};

} // namespace reader_module
