# The work record stores: the shared store file and merge, and one store per record kind.
find_package(QCoro6 REQUIRED COMPONENTS Core)
target_sources(core_stores PRIVATE
    CalendarDays.cpp CalendarDays.h
    CalendarEventStore.cpp CalendarEventStore.h
    ClientStore.cpp ClientStore.h
    DocumentLinks.cpp
    DocumentStore.cpp DocumentStore.h
    ProjectStore.cpp ProjectStore.h
    RecordFile.h
    StoreMerge.cpp StoreMerge.h
    StoreRemote.cpp StoreRemote.h
    StoreSync.h
    StoreDiscards.cpp StoreDiscards.h
    TaskStore.cpp TaskStore.h
    TimeTrackingStore.cpp TimeTrackingStore.h
    UpdateDebouncer.cpp UpdateDebouncer.h
    WorkRows.h
)
target_link_libraries(core_stores PUBLIC core_backend QCoro::Core)
