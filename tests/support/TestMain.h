#pragma once

// Several QtTest classes share one executable per test folder, so a folder links once. The
// executable's first argument names the test (its file's base name, "tst_taskstore"); CTest
// runs each test in a process of its own, as before.

#include <QTest>

namespace WorkloomTest {

enum class App
{
    None,
    Core,
    Widgets
};

struct Entry
{
    const char* file;
    App app;
    void (*initMain)();
    int (*run)(int argc, char** argv);
};

bool add(const Entry& entry);

} // namespace WorkloomTest

#define WORKLOOM_TEST_JOIN2_(a, b) a##b
#define WORKLOOM_TEST_JOIN_(a, b) WORKLOOM_TEST_JOIN2_(a, b)
#define WORKLOOM_TEST_ENTRY_(TestObject, kind)                                                     \
    [[maybe_unused]] static const bool WORKLOOM_TEST_JOIN_(workloomTestRegistered_, TestObject) =  \
        WorkloomTest::add({__FILE__, kind, [] { QTest::Internal::callInitMain<TestObject>(); },    \
                           [](int argc, char** argv) {                                             \
                               TestObject tc;                                                      \
                               QTest::setMainSourcePath(__FILE__);                                 \
                               return QTest::qExec(&tc, argc, argv);                               \
                           }});

#define WORKLOOM_TEST_APPLESS_MAIN(TestObject)                                                     \
    WORKLOOM_TEST_ENTRY_(TestObject, WorkloomTest::App::None)
#define WORKLOOM_TEST_GUILESS_MAIN(TestObject)                                                     \
    WORKLOOM_TEST_ENTRY_(TestObject, WorkloomTest::App::Core)
#define WORKLOOM_TEST_MAIN(TestObject) WORKLOOM_TEST_ENTRY_(TestObject, WorkloomTest::App::Widgets)
