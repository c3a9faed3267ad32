# Bank statements: the statement CSV reader and the store of imported statement lines.
target_sources(core_stores PRIVATE
    StatementCSV.cpp StatementCSV.h
)
