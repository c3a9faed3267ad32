# The money and profile stores, against the local server behind the recording proxy.
find_package(QCoro6 REQUIRED COMPONENTS Core Network)
foreach(test tst_settingsstore tst_invoicestore tst_recurringinvoicestore tst_expensepulsestores)
    workloom_add_test(${test} SOURCES ${test}.cpp MoneyFixture.h
        LIBS core_stores backend_test_proxy QCoro::Core)
    target_include_directories(${test} PRIVATE ${PROJECT_SOURCE_DIR}/tests/core/backend)
endforeach()
