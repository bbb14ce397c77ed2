// The COM layer's calls, arguments, failures and references, against scripted IDispatch objects
// of our own in place of Word; and the fallback to the built-in reader where Word is absent.
#include "reader/file_reader.h"
#include "reader/word/doc_first_line.h"
#include "reader/word/word_automation_win.h"
#include "tests/support/stdout_capture.h"

#include <QMap>
#include <QRegularExpression>
#include <QtTest>

#include <oleauto.h>

#include <map>
#include <memory>

namespace {

// The expected Open record embeds this path unchanged, so the layer must hand it to Open as given,
// forward slashes included. The scripted objects only record it, so no such file has to exist.
const QString DOC_PATH = QStringLiteral("C:/报告/周报.doc");

enum class Failure {
    Exception, // DISP_E_EXCEPTION with an EXCEPINFO, as Word reports its errors
    Hresult, // a bare failed HRESULT (here RPC_E_DISCONNECTED: Word went away)
    UnknownName, // GetIDsOfNames does not know the member
    NoObject, // succeeds but gives no object
};

// Shows the type of an argument as well as its value, so that a wrong VARIANT type fails the
// comparison of calls. Zero as VT_I4 gives "0", as VT_BOOL "false", and as VT_I2 "vt=2".
QString text_of(const VARIANT& value)
{
    switch (value.vt) {
    case VT_BOOL:
        // VARIANT_TRUE is -1, not 1. A C++ true stored straight into boolVal would be 1 and show
        // up as "bool?".
        return value.boolVal == VARIANT_TRUE
            ? QStringLiteral("true")
            : (value.boolVal == VARIANT_FALSE ? QStringLiteral("false") : QStringLiteral("bool?"));
    case VT_I4:
        return QString::number(value.lVal);
    case VT_BSTR:
        return QLatin1Char('\'') + QString::fromWCharArray(value.bstrVal) + QLatin1Char('\'');
    default:
        return QStringLiteral("vt=%1").arg(value.vt);
    }
}

// Declared ahead because each class needs the other: ScriptedObject keeps a reference to its
// Script, and Script creates ScriptedObjects. For the same reason GetIDsOfNames and Invoke are
// defined after Script.
class Script;

// COM interfaces have no virtual destructor; objects are never deleted through one.
#ifdef __GNUC__
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif
// One object of the scripted Word: records each call to it in the script and answers as Word's
// object of that name would. Its references are counted and never free it, so a test can check
// that every one was released.
class ScriptedObject : public IDispatch
{
public:
    ScriptedObject(Script& script, QString name)
        : m_script(script)
        , m_name(std::move(name))
    {
    }
    virtual ~ScriptedObject() = default;
    ScriptedObject(const ScriptedObject&) = delete;
    ScriptedObject& operator=(const ScriptedObject&) = delete;

    long references() const { return m_references; }
    const QString& name() const { return m_name; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        // Only the two interfaces the object really has are granted. A granted one counts as a
        // reference like any other, so the caller has to release it before leaked() is asked.
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *object = static_cast<IDispatch*>(this);
        return S_OK;
    }
    // The count is a plain long, not an atomic one, so calls must not come from several threads at
    // once.
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_references); }
    // Releasing once too often takes the count below zero, which leaked() reports just as it
    // reports a reference still held.
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--m_references); }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id,
                                     REFIID,
                                     LCID,
                                     WORD flags,
                                     DISPPARAMS* parameters,
                                     VARIANT* result,
                                     EXCEPINFO* exception,
                                     UINT* bad_argument) override;

private:
    Script& m_script;
    QString m_name;
    // Starts at 0, not at the 1 usual for a new COM object: the Script owns the object, and only
    // references handed to the layer are counted. Zero therefore means that all of them came back.
    long m_references = 0;
};
#ifdef __GNUC__
#pragma GCC diagnostic pop
#endif

// The state shared by one scripted run: the test sets the failure, count and text, the objects
// append to calls, and the test then reads calls and leaked(). It owns the objects, and they and
// the factory point back to it, so it must outlive whatever uses them.
class Script
{
public:
    QStringList calls;
    // Compared as a prefix with the text of a record, so "PUT Application.Visible" matches "PUT
    // Application.Visible=false". For UnknownName it is compared with "Object.Member" without a
    // verb, because the name lookup comes before any record is made.
    QString fail_at; // the call whose record starts with this fails
    Failure failure = Failure::Exception;
    int count = 1;
    QString text = QStringLiteral("周报\r");

    // Creates the object on first request and returns the same one for that name afterwards. Both
    // reads of Document.Paragraphs thus share one object and one count, and leaked() sees the sum
    // of their references.
    ScriptedObject& object(const QString& name)
    {
        std::unique_ptr<ScriptedObject>& slot = m_objects[name];
        if (!slot)
            slot = std::make_unique<ScriptedObject>(*this, name);
        return *slot;
    }
    // Objects some reference to which was not released.
    QStringList leaked() const
    {
        QStringList names;
        for (const auto& object : m_objects) {
            if (object.second->references() != 0)
                names << QStringLiteral("%1 (%2)").arg(object.first).arg(object.second->references());
        }
        return names;
    }
    // Numbers names from 1 in the order they are first asked for. The ids stay positive and so
    // cannot collide with the negative DISPID_UNKNOWN and DISPID_PROPERTYPUT. A name has the same
    // id on every object, and its letter case matters.
    DISPID id_of(const QString& name)
    {
        if (!m_ids.contains(name))
            m_ids.insert(name, m_ids.size() + 1);
        return m_ids.value(name);
    }
    QString name_of(DISPID id) const
    {
        // The reserved id of a property's value is never given out by id_of, so it has to be named
        // here before the reverse lookup.
        if (id == DISPID_PROPERTYPUT)
            return QStringLiteral("<value>");
        return m_ids.key(id, QStringLiteral("<id %1>").arg(id));
    }
    // The test for empty is needed because every string starts with the empty string; without it,
    // a script with no failure set would fail each call.
    bool fails(const QString& call) const { return !fail_at.isEmpty() && call.startsWith(fail_at); }

    // What the layer's factory does: "creates" the application, or fails as CoCreateInstance would.
    word::DispatchFactory factory(HRESULT creation = S_OK)
    {
        // The attempt is recorded before the outcome is decided, so even a failed creation leaves
        // its "create" line. The lambda captures this Script by address.
        return [this, creation](const QString& prog_id, IDispatch** created) {
            calls << QStringLiteral("create ") + prog_id;
            *created = nullptr;
            if (FAILED(creation))
                return creation;
            ScriptedObject& application = object(QStringLiteral("Application"));
            // This reference belongs to the caller, as with a real CoCreateInstance, and the layer
            // must release it.
            application.AddRef();
            *created = &application;
            return S_OK;
        };
    }

private:
    std::map<QString, std::unique_ptr<ScriptedObject>> m_objects;
    QMap<QString, DISPID> m_ids;
};

// Resolves a member together with the names of its arguments, if given. The lookup itself is not
// recorded. An unknown name gets DISPID_UNKNOWN in its own slot while the others are still
// resolved, and the call as a whole returns DISP_E_UNKNOWNNAME.
HRESULT ScriptedObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) {
        const QString name = QString::fromWCharArray(names[i]);
        if (m_script.failure == Failure::UnknownName && m_script.fails(m_name + QLatin1Char('.') + name)) {
            ids[i] = DISPID_UNKNOWN;
            result = DISP_E_UNKNOWNNAME;
        } else {
            ids[i] = m_script.id_of(name);
        }
    }
    return result;
}

// Records "PUT Application.Visible=false", "GET Document.Paragraphs", "CALL Documents.Open('…',
// ReadOnly=true, Visible=false)": positional arguments in order, then named ones as given.
HRESULT ScriptedObject::Invoke(
    DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception, UINT*)
{
    const QString member = m_script.name_of(id);
    const UINT named = parameters->cNamedArgs;
    QStringList arguments;
    // COM passes arguments last to first, with the named ones at the front of rgvarg. For Open,
    // cArgs is 3 and cNamedArgs is 2: this loop reads only rgvarg[2], the path, and the next one
    // reads rgvarg[0] and rgvarg[1] beside their ids.
    for (UINT i = parameters->cArgs; i > named; --i)
        arguments << text_of(parameters->rgvarg[i - 1]);
    for (UINT i = 0; i < named; ++i) {
        arguments << m_script.name_of(parameters->rgdispidNamedArgs[i]) + QLatin1Char('=')
                + text_of(parameters->rgvarg[i]);
    }
    QString call = m_name + QLatin1Char('.') + member;
    if (flags == DISPATCH_PROPERTYPUT) {
        // Word takes a property's value only as the one argument named DISPID_PROPERTYPUT.
        if (parameters->cArgs != 1 || named != 1 || parameters->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
            m_script.calls
                << QStringLiteral("PUT %1 with arguments %2").arg(call, arguments.join(QStringLiteral(", ")));
            return DISP_E_PARAMNOTOPTIONAL;
        }
        call = QStringLiteral("PUT %1=%2").arg(call, text_of(parameters->rgvarg[0]));
    } else if (flags == DISPATCH_PROPERTYGET && parameters->cArgs == 0) {
        // The flags are compared as a whole, not bit by bit. A call that combines DISPATCH_METHOD
        // with DISPATCH_PROPERTYGET ends up as an "INVOKE" record, which matches none of the
        // expected calls.
        call = QStringLiteral("GET ") + call;
    } else if (flags == DISPATCH_METHOD) {
        call = QStringLiteral("CALL %1(%2)").arg(call, arguments.join(QStringLiteral(", ")));
    } else {
        call = QStringLiteral("INVOKE %1 flags %2 (%3)").arg(call).arg(flags).arg(arguments.join(QStringLiteral(", ")));
    }
    // Recorded before the failure is played, so a call that fails still appears in the log.
    m_script.calls << call;

    if (m_script.fails(call)) {
        switch (m_script.failure) {
        case Failure::Exception:
            *exception = {};
            // The strings pass to the caller, which must free them as the contract of Invoke asks.
            exception->bstrSource = SysAllocString(L"Microsoft Word");
            // SysAllocString copies the text before the temporary QString goes away. The cast
            // relies on wchar_t being 16 bits wide, as it is on Windows.
            exception->bstrDescription = SysAllocString(
                reinterpret_cast<const wchar_t*>((QStringLiteral("scripted failure of ") + m_script.fail_at).utf16()));
            exception->scode = E_FAIL;
            return DISP_E_EXCEPTION;
        case Failure::Hresult:
            return RPC_E_DISCONNECTED;
        // The result is left untouched, so the layer finds its VARIANT as it had set it up and
        // must check for an object despite the success code.
        case Failure::NoObject:
            return S_OK;
        // This failure is played in GetIDsOfNames; a call that gets this far is answered normally.
        case Failure::UnknownName:
            break;
        }
    }

    // Maps each member that yields an object to the name of that object: Open gives "Document",
    // Item gives "Paragraph". Members found neither here nor below, such as Visible, Close and
    // Quit, succeed without a result.
    static const QMap<QString, QString> objects {
        {QStringLiteral("Documents"), QStringLiteral("Documents")},
        {QStringLiteral("Open"), QStringLiteral("Document")},
        {QStringLiteral("Paragraphs"), QStringLiteral("Paragraphs")},
        {QStringLiteral("Item"), QStringLiteral("Paragraph")},
        {QStringLiteral("Range"), QStringLiteral("Range")},
    };
    if (objects.contains(member)) {
        ScriptedObject& object = m_script.object(objects.value(member));
        // The reference travels in the VARIANT and is the caller's to release, which clearing the
        // VARIANT does.
        object.AddRef();
        result->vt = VT_DISPATCH;
        result->pdispVal = &object;
    } else if (member == QLatin1String("Count")) {
        result->vt = VT_I4;
        result->lVal = m_script.count;
    } else if (member == QLatin1String("Text")) {
        result->vt = VT_BSTR;
        // The caller owns the new string. The default text ends in "\r", the paragraph mark, which
        // the expected line "周报" no longer has.
        result->bstrVal = SysAllocStringLen(reinterpret_cast<const wchar_t*>(m_script.text.utf16()),
                                            static_cast<UINT>(m_script.text.size()));
    }
    return S_OK;
}

// The complete sequence of a successful read. Document.Paragraphs is fetched twice, once for Count
// and once for Item. OPEN, COUNT, CLOSE and QUIT below are positions in this list and must be
// changed along with it.
const QStringList ALL_CALLS {
    QStringLiteral("create Word.Application"),
    QStringLiteral("PUT Application.Visible=false"),
    QStringLiteral("PUT Application.DisplayAlerts=0"),
    QStringLiteral("GET Application.Documents"),
    QStringLiteral("CALL Documents.Open('") + DOC_PATH + QStringLiteral("', ReadOnly=true, Visible=false)"),
    QStringLiteral("GET Document.Paragraphs"),
    QStringLiteral("GET Paragraphs.Count"),
    QStringLiteral("GET Document.Paragraphs"),
    QStringLiteral("CALL Paragraphs.Item(1)"),
    QStringLiteral("GET Paragraph.Range"),
    QStringLiteral("GET Range.Text"),
    QStringLiteral("CALL Document.Close(SaveChanges=false)"),
    QStringLiteral("CALL Application.Quit()"),
};

// ALL_CALLS up to and including the one at `last`, then those from `resume` on.
QStringList calls_until(int last, int resume)
{
    // For calls_until(COUNT, CLOSE), mid(0, 7) gives the creation up to Paragraphs.Count and
    // mid(11) gives Close and Quit, so entries 7 to 10, the reading of the paragraph, are left
    // out.
    return ALL_CALLS.mid(0, last + 1) + ALL_CALLS.mid(resume);
}

const int OPEN = 4;
const int COUNT = 6;
const int CLOSE = 11;
const int QUIT = 12;

} // namespace

// Lets QFETCH and addColumn carry the enum in a QVariant. The macro specialises a Qt template and
// so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Failure)

class TestWordAutomationWin : public QObject
{
    Q_OBJECT

private slots:
    void calls_and_clean_up_data();
    void calls_and_clean_up();
    void word_absent_data();
    void word_absent();
    void platform_layer_reads_a_document();
};

void TestWordAutomationWin::calls_and_clean_up_data()
{
    QTest::addColumn<QString>("fail_at");
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("expected"); // empty: no line
    QTest::addColumn<QString>("diagnostic"); // a wildcard pattern; empty: none

    // The count of 3 shows that only the first paragraph is fetched, however many there are.
    QTest::newRow("success") << "" << Failure::Exception << 3 << ALL_CALLS << "周报"
                             << "";
    // An empty document is not an error: Item(1) is never asked for, there is no line, and nothing
    // is printed.
    QTest::newRow("count 0: no paragraph read, closed and quit")
        << "" << Failure::Exception << 0 << calls_until(COUNT, CLOSE) << ""
        << "";
    QTest::newRow("Visible fails: Quit, no Close")
        << "PUT Application.Visible" << Failure::Exception << 1 << calls_until(1, QUIT) << ""
        << QStringLiteral("Word.Application.Visible: scripted failure of PUT Application.Visible (Microsoft Word)");
    // The lookup fails before Invoke, so the PUT leaves no record and the log stops at Visible,
    // entry 1. The code 0x80020006 is DISP_E_UNKNOWNNAME.
    QTest::newRow("DisplayAlerts unknown to Word")
        << "Application.DisplayAlerts" << Failure::UnknownName << 1 << calls_until(1, QUIT) << ""
        << QStringLiteral("Word.Application.DisplayAlerts: *(HRESULT 0x80020006)");
    QTest::newRow("Open fails: Quit, no Close")
        << "CALL Documents.Open" << Failure::Exception << 1 << calls_until(OPEN, QUIT) << ""
        << QStringLiteral("Word.Application.Documents.Open: scripted failure of CALL Documents.Open (Microsoft Word)");
    QTest::newRow("Open gives no document")
        << "CALL Documents.Open" << Failure::NoObject << 1 << calls_until(OPEN, QUIT) << ""
        << QStringLiteral("Word.Application.Documents.Open: gave no object");
    // Only the count fails in the script; Close and Quit must still be attempted after the
    // disconnection. The code 0x80010108 is RPC_E_DISCONNECTED.
    QTest::newRow("Word gone while counting")
        << "GET Paragraphs.Count" << Failure::Hresult << 1 << calls_until(COUNT, CLOSE) << ""
        << QStringLiteral("Document.Paragraphs.Count: *(HRESULT 0x80010108)");
    QTest::newRow("Text fails: closed and quit")
        << "GET Range.Text" << Failure::Exception << 1 << ALL_CALLS << ""
        << QStringLiteral("Document.Paragraphs(1).Range.Text: scripted failure of GET Range.Text (Microsoft Word)");
    // A failure while cleaning up must neither discard the line already read nor print a
    // diagnostic, as the next row also expects of Quit.
    QTest::newRow("Close fails: Quit still called, result stands")
        << "CALL Document.Close" << Failure::Exception << 1 << ALL_CALLS << "周报"
        << "";
    QTest::newRow("Quit fails: result stands")
        << "CALL Application.Quit" << Failure::Hresult << 1 << ALL_CALLS << "周报"
        << "";
}

void TestWordAutomationWin::calls_and_clean_up()
{
    QFETCH(QString, fail_at);
    QFETCH(Failure, failure);
    QFETCH(int, count);
    QFETCH(QStringList, calls);
    QFETCH(QString, expected);
    QFETCH(QString, diagnostic);

    Script script;
    script.fail_at = fail_at;
    script.failure = failure;
    script.count = count;
    // Declared after the script, so it is destroyed first and any release it still makes reaches
    // living objects.
    const std::unique_ptr<word::WordAutomation> automation = word::com_word_automation(script.factory());
    StdoutCapture capture;
    const std::optional<QString> line = word::read_doc_first_line(*automation, DOC_PATH);
    const QStringList lines = capture.lines();

    QCOMPARE(script.calls, calls);
    // Checked while the automation still exists, so the references must be gone when the read
    // returns, not merely when the automation is destroyed.
    QCOMPARE(script.leaked(), QStringList()); // every reference released, whatever failed
    // A failed read must give no value at all; an empty string would not pass.
    if (expected.isEmpty())
        QCOMPARE(line, std::nullopt);
    else
        QCOMPARE(line.value_or(QStringLiteral("<nothing>")), expected);
    if (diagnostic.isEmpty()) {
        QCOMPARE(lines, QStringList());
    } else {
        QCOMPARE(lines.size(), 1);
        // The pattern from wildcardToRegularExpression is anchored at both ends, so the whole
        // printed line has to match, not just a part of it.
        const QRegularExpression pattern(
            QRegularExpression::wildcardToRegularExpression(QStringLiteral("读取DOC文件失败: ") + diagnostic));
        QVERIFY2(pattern.match(lines.first()).hasMatch(), qPrintable(lines.first()));
    }
}

void TestWordAutomationWin::word_absent_data()
{
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<QString>("expected"); // empty: no line
    QTest::addColumn<QString>("diagnostic"); // a wildcard pattern; empty: none

    QTest::newRow("the built-in reader reads it") << true << QStringLiteral("季度工作总结：华东区") << "";
    // The "?" after "installed" is a wildcard too and matches any one character. The code
    // 0x80040154 is REGDB_E_CLASSNOTREG, the result given to the factory in the test.
    QTest::newRow("without a fallback: the failure line")
        << false << ""
        << "Word.Application could not be created (is Microsoft Word installed?): *(HRESULT 0x80040154)";
}

// CoCreateInstance failing as where Word is not installed: no call is made on any object.
void TestWordAutomationWin::word_absent()
{
    QFETCH(bool, fallback);
    QFETCH(QString, expected);
    QFETCH(QString, diagnostic);

    Script script;
    const std::unique_ptr<word::WordAutomation> automation
        = word::com_word_automation(script.factory(REGDB_E_CLASSNOTREG));
    const word::DocReader built_in = [](const QString& path) { return word::read_doc_first_line_built_in(path); };
    StdoutCapture capture;
    // A default-constructed DocReader stands for having no fallback. This path must name a real
    // file, since the built-in reader opens it.
    const std::optional<QString> line = word::read_doc_first_line(
        *automation, QStringLiteral(TEST_DATA_DIR "/doc/chinese_title.doc"), fallback ? built_in : word::DocReader());
    const QStringList lines = capture.lines();

    QCOMPARE(script.calls, QStringList {QStringLiteral("create Word.Application")});
    QCOMPARE(script.leaked(), QStringList());
    if (expected.isEmpty())
        QCOMPARE(line, std::nullopt);
    else
        QCOMPARE(line.value_or(QStringLiteral("<nothing>")), expected);
    if (diagnostic.isEmpty()) {
        QCOMPARE(lines, QStringList());
    } else {
        QCOMPARE(lines.size(), 1);
        const QRegularExpression pattern(
            QRegularExpression::wildcardToRegularExpression(QStringLiteral("读取DOC文件失败: ") + diagnostic));
        QVERIFY2(pattern.match(lines.first()).hasMatch(), qPrintable(lines.first()));
    }
}

// The application's own path: Word where it is installed, the built-in reader where it is not
// (as under Wine); either gives the document's first paragraph.
void TestWordAutomationWin::platform_layer_reads_a_document()
{
    StdoutCapture capture;
    const std::optional<QString> line
        = FileReader::read_first_line(QStringLiteral(TEST_DATA_DIR "/doc/chinese_title.doc"));
    // Falling back to the built-in reader must be silent: a machine without Word prints nothing
    // either.
    QCOMPARE(capture.lines(), QStringList());
    QCOMPARE(line.value_or(QStringLiteral("<nothing>")), QStringLiteral("季度工作总结：华东区"));
}

QTEST_GUILESS_MAIN(TestWordAutomationWin)
#include "test_word_automation_win.moc"
