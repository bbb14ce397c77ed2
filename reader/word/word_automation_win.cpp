// Microsoft Word through COM automation, by ActiveQt. Built on Windows only.
#include "reader/word/word_automation.h"

#include <ActiveQt/QAxObject>
#include <QVariant>

#include <objbase.h>
#include <oleauto.h>

#include <vector>

namespace word {
namespace {

// A COM object that turns every failure of a call into an AutomationError. ActiveQt reports a
// COM exception only by its exception signal, so the signal is caught for the length of a call.
class ComObject
{
public:
    explicit ComObject(QAxObject* object, const QString& name)
        : m_object(object)
        , m_name(name)
    {
        QObject::connect(m_object.get(),
                         &QAxObject::exception,
                         m_object.get(),
                         [this](int code, const QString& source, const QString& description, const QString&) {
                             m_exception = QStringLiteral("%1 (%2, code %3)").arg(description, source).arg(code);
                         });
    }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    QVariant get(const char* property)
    {
        m_exception.clear();
        const QVariant value = m_object->dynamicCall(property);
        check(QLatin1String(property), value.isValid());
        return value;
    }
    void set(const char* property, const QVariant& value)
    {
        m_exception.clear();
        const bool done = m_object->setProperty(property, value);
        check(QLatin1String(property), done);
    }
    void call(const char* method)
    {
        m_exception.clear();
        m_object->dynamicCall(method);
        check(QLatin1String(method), true);
    }
    std::unique_ptr<ComObject> sub(const char* member, const QVariant& argument = {})
    {
        m_exception.clear();
        QAxObject* object
            = argument.isValid() ? m_object->querySubObject(member, argument) : m_object->querySubObject(member);
        check(QLatin1String(member), object != nullptr);
        // querySubObject makes the new object a child; ownership moves to the caller instead.
        object->setParent(nullptr);
        return std::make_unique<ComObject>(object, m_name + QLatin1Char('.') + QLatin1String(member));
    }

    // Calls a method with positional and named arguments straight through IDispatch, since
    // dynamicCall cannot pass arguments by name. Returns the result, which the caller clears.
    VARIANT
    invoke(const wchar_t* method, std::vector<VARIANT> positional, std::vector<std::pair<const wchar_t*, bool>> named)
    {
        IDispatch* dispatch = nullptr;
        if (FAILED(m_object->queryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch)
            fail(QString::fromWCharArray(method), QStringLiteral("no IDispatch interface"));
        std::vector<LPOLESTR> names {const_cast<LPOLESTR>(method)};
        for (const auto& argument : named)
            names.push_back(const_cast<LPOLESTR>(argument.first));
        std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
        HRESULT result = dispatch->GetIDsOfNames(
            IID_NULL, names.data(), static_cast<UINT>(names.size()), LOCALE_USER_DEFAULT, ids.data());
        // Named arguments come first in rgvarg, in the order of their ids; positional ones follow in reverse.
        std::vector<VARIANT> arguments;
        for (const auto& argument : named) {
            VARIANT value;
            VariantInit(&value);
            value.vt = VT_BOOL;
            value.boolVal = argument.second ? VARIANT_TRUE : VARIANT_FALSE;
            arguments.push_back(value);
        }
        arguments.insert(arguments.end(), positional.rbegin(), positional.rend());
        VARIANT value;
        VariantInit(&value);
        EXCEPINFO exception = {};
        if (SUCCEEDED(result)) {
            DISPPARAMS parameters = {
                arguments.data(), ids.data() + 1, static_cast<UINT>(arguments.size()), static_cast<UINT>(named.size())};
            UINT bad_argument = 0;
            result = dispatch->Invoke(
                ids[0], IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, &value, &exception, &bad_argument);
        }
        for (VARIANT& argument : arguments)
            VariantClear(&argument);
        dispatch->Release();
        if (FAILED(result)) {
            if (exception.pfnDeferredFillIn)
                exception.pfnDeferredFillIn(&exception);
            QString message = exception.bstrDescription
                ? QString::fromWCharArray(exception.bstrDescription)
                : QStringLiteral("HRESULT 0x%1").arg(static_cast<quint32>(result), 8, 16, QLatin1Char('0'));
            SysFreeString(exception.bstrSource);
            SysFreeString(exception.bstrDescription);
            SysFreeString(exception.bstrHelpFile);
            fail(QString::fromWCharArray(method), message);
        }
        return value;
    }

    const QString& name() const { return m_name; }

private:
    void check(const QString& member, bool succeeded)
    {
        if (!m_exception.isEmpty())
            fail(member, m_exception);
        if (!succeeded)
            fail(member, QStringLiteral("the call failed"));
    }
    [[noreturn]] void fail(const QString& member, const QString& message)
    {
        throw AutomationError(QStringLiteral("%1.%2: %3").arg(m_name, member, message));
    }

    std::unique_ptr<QAxObject> m_object;
    QString m_name;
    QString m_exception;
};

// Calls from a thread that has not joined a COM apartment fail; the worker thread has not.
class ComApartment
{
public:
    ComApartment()
        : m_joined(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
    {
    }
    ~ComApartment()
    {
        if (m_joined)
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool m_joined; // also after S_FALSE, which must be balanced too
};

class ComDocument : public WordDocument
{
public:
    explicit ComDocument(std::unique_ptr<ComObject> document)
        : m_document(std::move(document))
    {
    }

    int paragraphs_count() override { return m_document->sub("Paragraphs")->get("Count").toInt(); }
    QString paragraph_range_text(int index) override
    {
        return m_document->sub("Paragraphs")->sub("Item(int)", index)->sub("Range")->get("Text").toString();
    }
    void close(bool save_changes) override
    {
        VARIANT result = m_document->invoke(L"Close", {}, {{L"SaveChanges", save_changes}});
        VariantClear(&result);
    }

private:
    std::unique_ptr<ComObject> m_document;
};

class ComApplication : public WordApplication
{
public:
    ComApplication(std::unique_ptr<ComApartment> apartment, std::unique_ptr<ComObject> application)
        : m_apartment(std::move(apartment))
        , m_application(std::move(application))
    {
    }

    void set_visible(bool visible) override { m_application->set("Visible", visible); }
    void set_display_alerts(int alerts) override { m_application->set("DisplayAlerts", alerts); }
    std::unique_ptr<WordDocument> documents_open(const QString& file_name, bool read_only, bool visible) override
    {
        const std::unique_ptr<ComObject> documents = m_application->sub("Documents");
        VARIANT path;
        VariantInit(&path);
        path.vt = VT_BSTR;
        path.bstrVal = SysAllocString(reinterpret_cast<const OLECHAR*>(file_name.utf16()));
        VARIANT result = documents->invoke(L"Open", {path}, {{L"ReadOnly", read_only}, {L"Visible", visible}});
        if (result.vt != VT_DISPATCH || !result.pdispVal) {
            VariantClear(&result);
            throw AutomationError(QStringLiteral("%1.Open gave no document").arg(documents->name()));
        }
        auto* document = new QAxObject(result.pdispVal); // takes its own reference
        VariantClear(&result);
        return std::make_unique<ComDocument>(std::make_unique<ComObject>(document, QStringLiteral("Document")));
    }
    void quit() override { m_application->call("Quit()"); }

private:
    std::unique_ptr<ComApartment> m_apartment; // declared first: left last
    std::unique_ptr<ComObject> m_application;
};

class ComAutomation : public WordAutomation
{
public:
    std::unique_ptr<WordApplication> create_object(const QString& prog_id) override
    {
        auto apartment = std::make_unique<ComApartment>();
        auto object = std::make_unique<QAxObject>();
        if (!object->setControl(prog_id))
            throw AutomationError(
                QStringLiteral("%1 could not be created (is Microsoft Word installed?)").arg(prog_id));
        return std::make_unique<ComApplication>(std::move(apartment),
                                                std::make_unique<ComObject>(object.release(), prog_id));
    }
};

} // namespace

std::unique_ptr<WordAutomation> platform_word_automation()
{
    return std::make_unique<ComAutomation>();
}

} // namespace word
