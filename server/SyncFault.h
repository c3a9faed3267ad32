#pragma once

// A disk that reports a failed sync, or a full one, for tests: the database's file layer is
// wrapped only when the test asks for it through the environment
// (WORKLOOM_TEST_STORAGE_FAIL_SYNC_AT, with WORKLOOM_TEST_STORAGE_FAILED_SYNCS syncs failing
// from there, 1 unless set; WORKLOOM_TEST_FULL_DISK_FLAG, a file that while it exists makes
// writes past a file's end fail as on a full disk, or on a full temporary folder alone when it
// holds "temp", or only the storage's object files when it holds "objects").
namespace SyncFault {

// Call before the database is opened.
void installIfAsked();
// Whether the flag says the disk the storage's objects are written to is full.
bool objectDiskFull();
// The next syncs of the database's log fail, their bytes written as they were.
void failNextLogSync();

} // namespace SyncFault
