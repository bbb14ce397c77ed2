// Microsoft Word through plain COM automation: members reached by name through IDispatch, each
// reference held by an owner that releases it on every way out.
#include "reader/word/word_automation_win.h"

#include <oleauto.h>

#include <utility>
#include <vector>

namespace word {
namespace {

// Drives an automation server by member name. ComAutomation obtains the object from the factory;
// ComApplication and ComDocument then turn each interface member into property reads, property
// writes and method calls on a ComObject, which all pass through ComObject::invoke. There names
// become ids, arguments are laid out for COM, and a failed call becomes an AutomationError naming
// the path to the member. DispatchRef and Variant own what comes back, so an exception releases it
// too. Application and document share one ComApartment, which is left when the last of them goes.
const wchar_t* wide(const QString& text)
{
    // The cast holds because wchar_t is 16 bits wide on Windows. The pointer leads into the
    // QString's own buffer, so it is valid only while that string lives unchanged.
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

// Puts the system's message for the code before the code itself. Where the system knows no
// message, only the code is returned, so the result is never empty.
QString hresult_text(HRESULT result)
{
    QString text;
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the function expects the address of a pointer in the buffer argument,
    // hence the cast of &buffer. IGNORE_INSERTS leaves placeholders in the message alone, since no
    // arguments are passed for them.
    const DWORD length
        = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr,
                         static_cast<DWORD>(result),
                         0,
                         reinterpret_cast<wchar_t*>(&buffer),
                         0,
                         nullptr);
    if (length && buffer)
        text = QString::fromWCharArray(buffer, static_cast<int>(length)).trimmed() + QLatin1Char(' ');
    // LocalFree accepts null, so the case where nothing was allocated needs no check.
    LocalFree(buffer);
    // Printed as unsigned and padded to eight digits: E_POINTER gives "(HRESULT 0x80004003)".
    return text + QStringLiteral("(HRESULT 0x%1)").arg(static_cast<quint32>(result), 8, 16, QLatin1Char('0'));
}

// One reference to an object, released when the owner goes.
class DispatchRef
{
public:
    DispatchRef() = default;
    // Takes over the caller's reference without AddRef, so the caller must not release it
    // afterwards.
    explicit DispatchRef(IDispatch* adopted)
        : m_object(adopted)
    {
    }
    DispatchRef(DispatchRef&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    // The swap hands the old reference to `other`, whose destructor releases it.
    DispatchRef& operator=(DispatchRef&& other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    DispatchRef(const DispatchRef&) = delete;
    DispatchRef& operator=(const DispatchRef&) = delete;
    ~DispatchRef()
    {
        if (m_object)
            m_object->Release();
    }
    IDispatch* get() const { return m_object; }

private:
    IDispatch* m_object = nullptr;
};

// A VARIANT that clears itself, releasing what it holds.
class Variant
{
public:
    Variant() { VariantInit(&m_value); }
    Variant(Variant&& other) noexcept
        : m_value(other.m_value)
    {
        // The bits were copied, so both now name the same string or object. Emptying the source
        // leaves one owner; otherwise it would be freed twice.
        VariantInit(&other.m_value);
    }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    Variant& operator=(Variant&&) = delete;
    ~Variant() { VariantClear(&m_value); }

    static Variant boolean(bool value)
    {
        Variant v;
        v.m_value.vt = VT_BOOL;
        // VARIANT_TRUE is -1, not 1, so a C++ bool cannot be stored as it is.
        v.m_value.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        return v;
    }
    static Variant integer(int value)
    {
        Variant v;
        v.m_value.vt = VT_I4;
        v.m_value.lVal = value;
        return v;
    }
    static Variant string(const QString& value)
    {
        Variant v;
        v.m_value.vt = VT_BSTR;
        // The length is passed explicitly, and the copy belongs to the Variant: VariantClear frees
        // it.
        v.m_value.bstrVal = SysAllocStringLen(wide(value), static_cast<UINT>(value.size()));
        return v;
    }

    // For calls that fill in a result. Pass it only while the Variant is empty, because what it
    // held before would be overwritten without being released.
    VARIANT* get() { return &m_value; }
    const VARIANT& value() const { return m_value; }
    // Takes the object reference the VARIANT holds; an empty reference if it holds none.
    DispatchRef take_object()
    {
        // Only a non-null VT_DISPATCH counts as an object; a value of another type stays in the
        // Variant and is cleared with it.
        if (m_value.vt != VT_DISPATCH || !m_value.pdispVal)
            return DispatchRef();
        DispatchRef object(std::exchange(m_value.pdispVal, nullptr));
        // The reference has moved to `object`, so the Variant must no longer claim to hold one.
        m_value.vt = VT_EMPTY;
        return object;
    }

private:
    VARIANT m_value;
};

// The arguments of one call: positional ones in order, then named ones.
class Arguments
{
public:
    // Callable only on a temporary or a moved object, so that calls can be chained. The returned
    // reference is good until the end of the full expression, by which time the callee's by-value
    // parameter has taken the contents.
    Arguments&& add(Variant value) &&
    {
        m_positional.push_back(std::move(value));
        return std::move(*this);
    }
    Arguments&& add(const wchar_t* name, Variant value) &&
    {
        // Only the pointer is kept, so the name must outlive the call; the callers here pass
        // literals. GetIDsOfNames takes non-const strings, hence the const_cast.
        m_names.push_back(const_cast<LPOLESTR>(name));
        m_named.push_back(std::move(value));
        return std::move(*this);
    }

private:
    friend class ComObject;
    std::vector<Variant> m_positional;
    // m_names[i] belongs to m_named[i]; both grow together in add().
    std::vector<LPOLESTR> m_names;
    std::vector<Variant> m_named;
};

// EXCEPINFO's strings belong to the caller.
struct ExceptionInfo
{
    ExceptionInfo() = default;
    ExceptionInfo(const ExceptionInfo&) = delete;
    ExceptionInfo& operator=(const ExceptionInfo&) = delete;
    ~ExceptionInfo()
    {
        // SysFreeString ignores null, so strings the server left out need no check.
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
    }
    QString message(HRESULT result)
    {
        // A server may put off filling in the strings until asked, so this has to run before any
        // of them is read.
        if (info.pfnDeferredFillIn)
            info.pfnDeferredFillIn(&info);
        QString text = info.bstrDescription ? QString::fromWCharArray(info.bstrDescription).trimmed() : QString();
        // Without a description the text comes from scode if that holds a failure, else from the
        // result of the call.
        if (text.isEmpty())
            text = hresult_text(FAILED(info.scode) ? info.scode : result);
        const QString source = info.bstrSource ? QString::fromWCharArray(info.bstrSource).trimmed() : QString();
        // Both strings go in with one arg() call, so a "%2" inside the server's text is not taken
        // for a placeholder.
        return source.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, source);
    }
    EXCEPINFO info = {};
};

// An automation object, named for the messages by the path that reached it
// ("Word.Application.Documents").
class ComObject
{
public:
    ComObject(DispatchRef object, QString name)
        : m_object(std::move(object))
        , m_name(std::move(name))
    {
    }

    Variant get(const wchar_t* property) { return invoke(property, DISPATCH_PROPERTYGET, Arguments()); }
    void put(const wchar_t* property, Variant value)
    {
        invoke(property, DISPATCH_PROPERTYPUT, Arguments().add(std::move(value)));
    }
    void call(const wchar_t* method, Arguments arguments = {})
    {
        invoke(method, DISPATCH_METHOD, std::move(arguments));
    }
    // The object a property or method gives, named `name` or else after the path to it.
    ComObject object(const wchar_t* member, WORD flags, Arguments arguments = {}, QString name = {})
    {
        Variant result = invoke(member, flags, std::move(arguments));
        DispatchRef object = result.take_object();
        // No ComObject is built around a null reference, which invoke() relies on when it calls
        // through m_object unchecked.
        if (!object.get())
            fail(member, QStringLiteral("gave no object"));
        if (name.isEmpty())
            name = m_name + QLatin1Char('.') + QString::fromWCharArray(member);
        return ComObject(std::move(object), std::move(name));
    }
    const QString& name() const { return m_name; }

    // Throws in every case; being noreturn, it lets callers go on without a return after it.
    [[noreturn]] void fail(const wchar_t* member, const QString& message) const
    {
        throw AutomationError(QStringLiteral("%1.%2: %3").arg(m_name, QString::fromWCharArray(member), message));
    }

private:
    Variant invoke(const wchar_t* member, WORD flags, Arguments arguments)
    {
        // GetIDsOfNames wants the member first and its argument names after it, so ids[0] is the
        // member and ids[1] onwards match m_named in order.
        std::vector<LPOLESTR> names {const_cast<LPOLESTR>(member)};
        names.insert(names.end(), arguments.m_names.begin(), arguments.m_names.end());
        std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
        HRESULT result = m_object.get()->GetIDsOfNames(
            IID_NULL, names.data(), static_cast<UINT>(names.size()), LOCALE_USER_DEFAULT, ids.data());
        if (FAILED(result))
            fail(member, hresult_text(result));

        // rgvarg holds the named arguments first, in the order of their ids, then the positional
        // ones from last to first. The value a property is set to is named DISPID_PROPERTYPUT.
        std::vector<VARIANT> values;
        // These are bitwise copies that own nothing. `arguments` keeps the strings alive until the
        // function returns and frees them once.
        for (Variant& value : arguments.m_named)
            values.push_back(value.value());
        // For Documents.Open the array becomes ReadOnly, Visible, file name: three values, of
        // which the first two are named.
        for (auto it = arguments.m_positional.rbegin(); it != arguments.m_positional.rend(); ++it)
            values.push_back(it->value());
        std::vector<DISPID> named_ids(ids.begin() + 1, ids.end());
        // A property write has one positional value and no named ones, so that value is values[0]
        // and this single id belongs to it.
        if (flags == DISPATCH_PROPERTYPUT)
            named_ids = {DISPID_PROPERTYPUT};
        DISPPARAMS parameters = {values.data(),
                                 named_ids.empty() ? nullptr : named_ids.data(),
                                 static_cast<UINT>(values.size()),
                                 static_cast<UINT>(named_ids.size())};
        Variant value;
        ExceptionInfo exception;
        UINT bad_argument = 0;
        result = m_object.get()->Invoke(
            ids[0], IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, value.get(), &exception.info, &bad_argument);
        // Tested before the general failure, since DISP_E_EXCEPTION is a failure too and only then
        // does `exception` carry the server's own description.
        if (result == DISP_E_EXCEPTION)
            fail(member, exception.message(result));
        if (FAILED(result))
            fail(member, hresult_text(result));
        return value;
    }

    DispatchRef m_object;
    QString m_name;
};

int to_int(ComObject& owner, const wchar_t* member, Variant value)
{
    Variant number;
    // Converts other numeric types as well, such as a 16-bit count. `owner` and `member` serve
    // only the error message.
    if (FAILED(VariantChangeType(number.get(), value.get(), 0, VT_I4)))
        owner.fail(member, QStringLiteral("gave no whole number"));
    return number.value().lVal;
}

QString to_string(ComObject& owner, const wchar_t* member, Variant value)
{
    Variant text;
    if (FAILED(VariantChangeType(text.get(), value.get(), 0, VT_BSTR)))
        owner.fail(member, QStringLiteral("gave no text"));
    // A null BSTR is a valid empty string. SysStringLen gives the stored length, so a null
    // character within the text does not cut it short.
    const BSTR bstr = text.value().bstrVal;
    return bstr ? QString::fromWCharArray(bstr, static_cast<int>(SysStringLen(bstr))) : QString();
}

// COM calls need the thread in an apartment; the worker thread has joined none. Kept by every
// object that may still release a reference, so the apartment is left last.
class ComApartment
{
public:
    // Fails if the thread is already in a multithreaded apartment; m_joined is then false and the
    // destructor leaves that apartment alone.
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
    bool m_joined; // also after S_FALSE (joined already), which must be balanced too
};

// Holds its own share of the apartment, so it may outlive the application object. Destroying it
// releases the reference but does not call Close.
class ComDocument : public WordDocument
{
public:
    ComDocument(std::shared_ptr<ComApartment> apartment, ComObject document)
        : m_apartment(std::move(apartment))
        , m_document(std::move(document))
    {
    }

    int paragraphs_count() override
    {
        ComObject paragraphs = m_document.object(L"Paragraphs", DISPATCH_PROPERTYGET);
        return to_int(paragraphs, L"Count", paragraphs.get(L"Count"));
    }
    QString paragraph_range_text(int index) override
    {
        ComObject paragraphs = m_document.object(L"Paragraphs", DISPATCH_PROPERTYGET);
        // The explicit name puts the index into messages: a failure on the third paragraph reads
        // "Document.Paragraphs(3).Range: ...".
        ComObject paragraph = paragraphs.object(L"Item",
                                                DISPATCH_METHOD,
                                                Arguments().add(Variant::integer(index)),
                                                QStringLiteral("%1(%2)").arg(paragraphs.name()).arg(index));
        ComObject range = paragraph.object(L"Range", DISPATCH_PROPERTYGET);
        return to_string(range, L"Text", range.get(L"Text"));
    }
    void close(bool save_changes) override
    {
        m_document.call(L"Close", Arguments().add(L"SaveChanges", Variant::boolean(save_changes)));
    }

private:
    std::shared_ptr<ComApartment> m_apartment; // declared first: left last
    ComObject m_document;
};

class ComApplication : public WordApplication
{
public:
    ComApplication(std::shared_ptr<ComApartment> apartment, ComObject application)
        : m_apartment(std::move(apartment))
        , m_application(std::move(application))
    {
    }

    void set_visible(bool visible) override { m_application.put(L"Visible", Variant::boolean(visible)); }
    void set_display_alerts(int alerts) override { m_application.put(L"DisplayAlerts", Variant::integer(alerts)); }
    std::unique_ptr<WordDocument> documents_open(const QString& file_name, bool read_only, bool visible) override
    {
        ComObject documents = m_application.object(L"Documents", DISPATCH_PROPERTYGET);
        // The file name goes by position and the rest by name, so the optional parameters of Open
        // that are not given can be left out.
        ComObject document = documents.object(L"Open",
                                              DISPATCH_METHOD,
                                              Arguments()
                                                  .add(Variant::string(file_name))
                                                  .add(L"ReadOnly", Variant::boolean(read_only))
                                                  .add(L"Visible", Variant::boolean(visible)),
                                              QStringLiteral("Document"));
        return std::make_unique<ComDocument>(m_apartment, std::move(document));
    }
    void quit() override { m_application.call(L"Quit"); }

private:
    std::shared_ptr<ComApartment> m_apartment; // declared first: left last
    ComObject m_application;
};

class ComAutomation : public WordAutomation
{
public:
    explicit ComAutomation(DispatchFactory factory)
        : m_factory(std::move(factory))
    {
    }

    std::unique_ptr<WordApplication> create_object(const QString& prog_id) override
    {
        // Joined before the factory runs, as creating the object already needs an apartment. Being
        // declared before `object`, it is also left after the reference is released when this
        // function throws.
        auto apartment = std::make_shared<ComApartment>();
        IDispatch* created = nullptr;
        const HRESULT result = m_factory(prog_id, &created);
        DispatchRef object(created); // released even when the factory failed after setting it
        if (SUCCEEDED(result) && object.get())
            return std::make_unique<ComApplication>(std::move(apartment), ComObject(std::move(object), prog_id));
        // A factory that reports success but sets no object is reported as E_POINTER, so the
        // message does not show a success code.
        throw AutomationError(QStringLiteral("%1 could not be created (is Microsoft Word installed?): %2")
                                  .arg(prog_id, hresult_text(SUCCEEDED(result) ? E_POINTER : result)));
    }

private:
    DispatchFactory m_factory;
};

} // namespace

// The calling thread must already be in an apartment; ComAutomation::create_object sees to that.
// On success the caller owns the one reference placed in `object`.
HRESULT create_com_object(const QString& prog_id, IDispatch** object)
{
    *object = nullptr;
    CLSID clsid;
    const HRESULT result = CLSIDFromProgID(wide(prog_id), &clsid);
    if (FAILED(result))
        return result;
    return CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void**>(object));
}

// Nothing is created yet: the factory first runs in create_object, and again for each further call
// of it.
std::unique_ptr<WordAutomation> com_word_automation(DispatchFactory factory)
{
    return std::make_unique<ComAutomation>(std::move(factory));
}

} // namespace word
