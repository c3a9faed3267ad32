#include "TestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#ifdef WORKLOOM_TEST_WIDGETS
#include <QApplication>
#endif

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
// The sanitizer build's defaults, as the harness script sets them, for a test started by a bare
// `ctest`: no leak report (the toolkit keeps caches to the end), stop at undefined behaviour.
// ASAN_OPTIONS and UBSAN_OPTIONS in the environment still win.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0:abort_on_error=0:strict_string_checks=1";
}
extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
#endif

namespace WorkloomTest {
namespace {

std::vector<Entry>& entries()
{
    static std::vector<Entry> list;
    return list;
}

QByteArray testName(const char* file)
{
    QByteArray name(file);
    name = name.mid(name.lastIndexOf('/') + 1);
    if (name.endsWith(".cpp"))
        name.chop(4);
    return name;
}

// A test started by a bare `ctest` or straight from its executable gets what the harness
// script would give it: the offscreen platform unless one is named, no motion unless asked for,
// and a throwaway HOME, so it neither depends on nor writes into the developer's own files.
std::unique_ptr<QTemporaryDir> ownEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("WORKLOOM_TEST_ANIMATIONS"))
        qputenv("WORKLOOM_TEST_ANIMATIONS", "off");
    auto home =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/workloom-test-XXXXXX"));
    if (!home->isValid())
        return nullptr;
    const QByteArray path = QFile::encodeName(home->path());
    qputenv("HOME", path);
    qputenv("XDG_CONFIG_HOME", path + "/.config");
    qputenv("XDG_DATA_HOME", path + "/.local/share");
    qputenv("XDG_CACHE_HOME", path + "/.cache");
    return home;
}

} // namespace

bool add(const Entry& entry)
{
    entries().push_back(entry);
    return true;
}

} // namespace WorkloomTest

int main(int argc, char** argv)
{
    using namespace WorkloomTest;
    const Entry* entry = nullptr;
    if (argc >= 2) {
        for (const Entry& candidate : entries()) {
            if (testName(candidate.file) == argv[1])
                entry = &candidate;
        }
    }
    if (!entry) {
        std::fprintf(stderr, "usage: %s TEST [QtTest options]\ntests:", argv[0]);
        for (const Entry& candidate : entries())
            std::fprintf(stderr, " %s", testName(candidate.file).constData());
        std::fprintf(stderr, "\n");
        return 2;
    }

    // QtTest sees the test's own name as the program, so its settings and output look as
    // they did with one executable per test.
    const QByteArray name = testName(entry->file);
    std::vector<char*> args;
    args.push_back(const_cast<char*>(name.constData()));
    for (int i = 2; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    int count = argc - 1;
    char** vector = args.data();

    const std::unique_ptr<QTemporaryDir> home = ownEnvironment();
    entry->initMain();
    std::unique_ptr<QCoreApplication> app;
    switch (entry->app) {
    case App::None:
        break;
    case App::Core:
        app = std::make_unique<QCoreApplication>(count, vector);
        break;
    case App::Widgets:
#ifdef WORKLOOM_TEST_WIDGETS
        app = std::make_unique<QApplication>(count, vector);
        break;
#else
        std::fprintf(stderr, "%s needs a widgets test executable\n", name.constData());
        return 2;
#endif
    }
    if (app) {
        app->setAttribute(Qt::AA_Use96Dpi, true);
        QCoreApplication::setApplicationName(QString::fromLatin1(name));
    }
    return entry->run(count, vector);
}
