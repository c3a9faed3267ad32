#pragma once

// A disk that reports a failed sync, for tests: the database's file layer is wrapped only when
// the test asks for it through the environment (WORKLOOM_TEST_STORAGE_FAIL_SYNC_AT).
namespace SyncFault {

// Call before the database is opened.
void installIfAsked();
// The next sync of the database's log fails, its bytes written as they were.
void failNextLogSync();

} // namespace SyncFault
