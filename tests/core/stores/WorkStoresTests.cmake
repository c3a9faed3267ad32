# The work record stores.
workloom_add_test(tst_storefile SOURCES tst_storefile.cpp LIBS core_stores)
add_executable(storefile_writer storefile_writer.cpp)
target_link_libraries(storefile_writer PRIVATE workloom_common core_stores)
add_dependencies(tst_storefile storefile_writer)
workloom_add_test(tst_storemerge SOURCES tst_storemerge.cpp LIBS core_stores)
workloom_add_test(tst_clientstore SOURCES tst_clientstore.cpp WorkStoreFixture.h
    LIBS core_stores test_support)
workloom_add_test(tst_taskstore SOURCES tst_taskstore.cpp WorkStoreFixture.h
    LIBS core_stores test_support)
workloom_add_test(tst_timetrackingstore SOURCES tst_timetrackingstore.cpp WorkStoreFixture.h
    LIBS core_stores test_support)
workloom_add_test(tst_documentstore SOURCES tst_documentstore.cpp WorkStoreFixture.h
    LIBS core_stores test_support)
